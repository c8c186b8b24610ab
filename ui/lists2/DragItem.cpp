/*
 * Slides a list row sideways to uncover a control and keeps at most one row open for each type.
 * Awake collects the row's parts, Init stores the type and connects the listeners, and drags then
 * run through OnDragItem and Slide to PlayTween. The rows share the static map of open rows and
 * the global scroll lock, so a drag or click on one row can close another. SetType must have added
 * the type before a drag or click can have an effect.
 */
#include "ui/lists2/DragItem.h"

#include <cmath>

#include "core/GameUtils.h"
#include "engine/render/Physics.h"
#include "engine/widgets/UICamera.h"
#include "engine/widgets/UIScrollView.h"
#include "engine/widgets/UITweener.h"
#include "ui/lists2/ListSupport.h"

using namespace engine;

// References and pointers to the map's entries stay valid while other types are added, which lets
// Slot hand out a pointer into it. Clearing the map ends them.
std::map<int32_t, std::shared_ptr<DragItem::Item>>& DragItem::tweenDic() {
  static std::map<int32_t, std::shared_ptr<Item>> dic;
  return dic;
}

// try_emplace leaves an existing entry alone, so setting up a type again does not forget its open
// row.
void DragItem::SetType(int32_t t) { tweenDic().try_emplace(t, nullptr); }

void DragItem::ResetForTests() { tweenDic().clear(); }

// Two levels of empty matter to callers: a null result means an unknown type, while a pointer to
// an empty shared_ptr means a known type with no open row.
std::shared_ptr<DragItem::Item>* DragItem::Slot(const char* what) {
  auto it = tweenDic().find(type);
  if (it == tweenDic().end()) {
    GameUtils::LogError(std::string("DragItem.") + what + ": type " + std::to_string(type) + " was not set up (SetType)");
    return nullptr;
  }
  return &it->second;
}

void DragItem::Awake() {
  auto t = transform()->Find("Item");
  itemTf = t;
  auto box = GetComponent<BoxCollider>();
  itemCollider = box;
  if (box) {
    startColliderX = checked::ToInt32(box->center.x);
    startColliderY = checked::ToInt32(box->center.y);
  }
  if (t) {
    auto tw = t->gameObject()->AddComponent<TweenPosition>();
    // Slide and Reset take an enabled tween for a running one, so it has to start disabled.
    tw->setEnabled(false);
    tw->setDuration(0.2f);
    tweenPos = tw;
  }
  originalXPos = 0;
  // Made once per Awake, since rows are told apart by comparing this pointer with the slot. Its
  // handles let another row close this one.
  dragItem_ = std::make_shared<Item>();
  dragItem_->transform = itemTf;
  dragItem_->tweenPos = tweenPos;
  dragItem_->collider = itemCollider;
}

void DragItem::OnEnable() {
  isDraging = false;
  if (dragDuration > 0) {
    if (auto tw = tweenPos.lock()) tw->setDuration(dragDuration);
  }
}

void DragItem::OnDisable() { ResetPosition(); }

void DragItem::Init(int32_t type_, float offsetX_, const Value& scrollCtl_, const std::shared_ptr<GameObject>& button_,
                    Callback callBack_) {
  type = type_;
  offsetX = offsetX_;
  scrollCtl = scrollCtl_;
  button = button_;
  callBack = std::move(callBack_);
  std::weak_ptr<DragItem> weak = std::static_pointer_cast<DragItem>(shared_from_this());
  // A destroyed component can still have owners, so a successful lock is not enough and
  // destroyed() is checked too.
  auto alive = [weak]() -> std::shared_ptr<DragItem> {
    auto s = weak.lock();
    return s && !s->destroyed() ? s : nullptr;
  };
  auto own = UIEventListener::Get(gameObject());
  own->onDragStart = [alive](const std::shared_ptr<GameObject>& go) {
    if (auto s = alive()) lists2::RunLogged("DragItem.OnDragStartItem", [&] { s->OnDragStartItem(go); });
  };
  own->onDrag = [alive](const std::shared_ptr<GameObject>& go, Vector2 d) {
    if (auto s = alive()) lists2::RunLogged("DragItem.OnDragItem", [&] { s->OnDragItem(go, d); });
  };
  if (button_) {
    UIEventListener::Get(button_)->onClick = [alive](const std::shared_ptr<GameObject>& go) {
      if (auto s = alive()) lists2::RunLogged("DragItem.OnClickItem", [&] { s->OnClickItem(go); });
    };
  }
}

void DragItem::OnDragStartItem(const std::shared_ptr<GameObject>&) {
  if (isDraging) return;
  auto* touch = UICamera::currentTouch();
  // Starts from the distance already covered, because the angle test works on the whole drag.
  dragPos = touch ? touch->totalDelta : Vector2::zero();
}

void DragItem::OnDragItem(const std::shared_ptr<GameObject>&, Vector2 delta) {
  if (isDraging) return;
  dragPos += delta;
  if (!isDrag || std::fabs(delta.x) < 5) return;
  const Vector2 dir = delta.x > 0 ? Vector2(1, 0) : Vector2(-1, 0);
  const float cosine = Vector2::Dot(dragPos.normalized(), dir);
  // Compares the whole drag with the horizontal direction of this step. A drag of (-40, 8) is
  // about 11 degrees off and passes; (-40, 12) is about 17 and does not. The clamp keeps rounding
  // from giving acos a value outside its range.
  const float angle = std::fabs(std::acos(std::fmax(-1.0f, std::fmin(1.0f, cosine))) * 57.29578f);
  if (angle > 15) return;
  auto* slot = Slot("OnDragItem");
  if (!slot) return;
  if (*slot && *slot != dragItem_) {
    Reset();
    return;
  }
  Slide(delta);
}

void DragItem::Slide(Vector2 delta) {
  auto tw = tweenPos.lock();
  auto t = itemTf.lock();
  if (!tw || !t || tw->enabled()) return;
  auto* slot = Slot("Slide");
  if (!slot) return;
  const Vector3 at = t->localPosition();
  const float y = at.y;
  auto box = itemCollider.lock();
  // Opening needs the row exactly at rest. With originalXPos 0 and offsetX 120 it slides from 0 to
  // -120, and the collider centre moves along by the same 120.
  if (delta.x < 0 && at.x == originalXPos && *slot != dragItem_) {
    PlayTween({originalXPos, y, 0}, {originalXPos - offsetX, y, 0}, true);
    if (box) box->center = Vector3(static_cast<float>(startColliderX) - offsetX, static_cast<float>(startColliderY), 0);
  } else if (delta.x > 0 && at.x == originalXPos - offsetX && (!*slot || *slot == dragItem_)) {
    PlayTween({at.x, y, 0}, {originalXPos, y, 0}, false);
    if (box) box->center = Vector3(static_cast<float>(startColliderX), static_cast<float>(startColliderY), 0);
  }
}

void DragItem::PlayTween(const Vector3& from, const Vector3& to, bool open) {
  auto* slot = Slot("PlayTween");
  if (!slot) return;
  // Handlers left from an earlier closing would otherwise empty the slot and release the scroll
  // lock when the next opening ends.
  if (auto own = tweenPos.lock()) own->onFinished.Clear();
  const int32_t t = type;
  if (open) {
    *slot = dragItem_;
    UIScrollView::IsLock = true;
  } else {
    if (!*slot) *slot = dragItem_;
    if (auto tw = (*slot)->tweenPos.lock()) {
      tw->onFinished.Add([] { UIScrollView::IsLock = false; });
      tw->onFinished.Add([t] {
        auto it = tweenDic().find(t);
        if (it != tweenDic().end()) it->second.reset();
      });
    }
  }
  std::weak_ptr<DragItem> weak = std::static_pointer_cast<DragItem>(shared_from_this());
  // Plays the tween of the row in the slot, which on a call from Reset may be another row, while
  // isDraging is set on the caller.
  auto tw = (*slot)->tweenPos.lock();
  if (!tw) return;  // the open row's object is gone
  tw->onFinished.Add([weak] {
    if (auto s = weak.lock()) s->isDraging = false;
  });
  isDraging = true;
  tw->from = {from.x, from.y, 0};
  tw->to = {to.x, to.y, 0};
  tw->ResetToBeginning();
  tw->PlayForward();
}

bool DragItem::Reset() {
  auto* slot = Slot("Reset");
  if (!slot || !*slot) return false;
  auto open = *slot;
  auto tw = open->tweenPos.lock();
  auto t = open->transform.lock();
  if (!tw || !t) {
    // The open row is gone: nothing to close, and it no longer holds the slot.
    slot->reset();
    UIScrollView::IsLock = false;
    return false;
  }
  if (tw->enabled()) return false;
  const Vector3 at = t->localPosition();
  if (auto box = open->collider.lock())
    box->center = Vector3(static_cast<float>(startColliderX), static_cast<float>(startColliderY), 0);
  // The open row may not be this one, yet offsetX and the collider start are this row's, so rows
  // of one type must share them.
  PlayTween(at, {at.x + offsetX, at.y, 0}, false);
  return true;
}

void DragItem::OnClickItem(const std::shared_ptr<GameObject>& go) {
  auto* slot = Slot("OnClickItem");
  if (!slot) return;
  // A click with a row open closes that row and goes no further. If its tween is still running,
  // Reset returns false but the slot is filled, so the click is dropped as well.
  if (Reset() || *slot) return;
  if (callBack) callBack(Args{Value(go)});
}

void DragItem::ResetPosition() {
  // Looks the type up directly, since Slot would log an error for each disabled row of an unknown
  // type.
  auto it = tweenDic().find(type);
  if (it == tweenDic().end() || !it->second) return;
  auto open = it->second;
  if (auto t = open->transform.lock()) t->setLocalPosition({originalXPos, t->localPosition().y, 0});
  if (auto box = open->collider.lock())
    box->center = Vector3(static_cast<float>(startColliderX), static_cast<float>(startColliderY), 0);
  it->second.reset();
  UIScrollView::IsLock = false;
}
