/*
 * Shows a long run of pages with three reused page objects that stand left, centre and right and
 * are refilled through a data callback. SetData stores the settings and must come before SetPage,
 * which subscribes to the camera's drag events and fills the pages. A drag runs through the start,
 * drag and end handlers and finishes in PlayTween or ResetTween; both lead to OnTweenEnd, which
 * refills the outer pages. AutoTick flips pages by time. UIDragDragPage passes the drags of a
 * control inside a page on to the same handlers, and the global scroll lock keeps lists and pages
 * from moving together.
 */
#include "ui/lists2/DragPage.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "core/GameUtils.h"
#include "core/Services.h"
#include "core/TimerManager.h"
#include "engine/render/Physics.h"
#include "engine/runtime/Input.h"
#include "engine/runtime/Time.h"
#include "engine/widgets/UICamera.h"
#include "engine/widgets/UIPanel.h"
#include "engine/widgets/UIScrollView.h"
#include "engine/widgets/UITweener.h"
#include "engine/widgets/UIWidget.h"
#include "ui/lists2/ListSupport.h"

using namespace engine;

// ---- entity ---------------------------------------------------------------------------------

std::shared_ptr<DragPageEntity> DragPageEntity::Create(const Value& panels, Callback endCb, Callback dataCb) {
  auto e = std::make_shared<DragPageEntity>();
  // Null panels leave panelList unset, and SetPanelsClipping then does nothing.
  if (!panels.isNull()) {
    if (!panels.is(Value::Kind::Array)) errors::InvalidCast("DragPageEntity.Create: the panels must be a table");
    std::vector<Handle<UIPanel>> list;
    for (const auto& v : panels.asArray().items()) {
      // A null element is kept as an empty handle, which SetPanelsClipping skips; an element of
      // another type raises an error before the list is stored.
      auto p = v.isNull() ? nullptr : v.asObjectOf<UIPanel>();
      if (!v.isNull() && !p) errors::InvalidCast("DragPageEntity.Create: an element is not a UIPanel");
      list.emplace_back(p);
    }
    e->panelList = std::move(list);
  }
  e->endCallBack = std::move(endCb);
  e->dataCallBack = std::move(dataCb);
  return e;
}

// ---- page container -------------------------------------------------------------------------

void DragPage::Awake() {
  mGameObject = gameObject();
  auto t = transform();
  if (t->childCount() < 3) {
    // Marks the container as unusable instead of raising, so later calls log through Usable and
    // return.
    broken_ = true;
    GameUtils::LogError("DragPage: " + mGameObject->name() + " needs three page objects, has " +
                        std::to_string(t->childCount()));
    return;
  }
  // The first three children become left, centre and right in that order. Children after them are
  // not touched.
  for (int i = 0; i < 3; ++i) {
    Page p;
    auto child = t->GetChild(i);
    auto go = child->gameObject();
    p.gameObject = go;
    p.transform = child;
    auto tw = go->AddComponent<TweenPosition>();
    tw->setEnabled(false);
    tw->setDuration(duration);
    p.tweenPos = tw;
    p.widget = go->GetComponent<UIWidget>();
    pages_.push_back(p);
  }
}

void DragPage::OnDestroy() {
  Unsubscribe();
  // A timeId_ of -1 means that no timer was made.
  if (timeId_ != -1) TimerManager::Instance().RemoveRef(timeId_);
}

bool DragPage::Usable(const char* what) const {
  if (!broken_ && pages_.size() == 3) return true;
  GameUtils::LogError(std::string("DragPage.") + what + ": no page objects");
  return false;
}

void DragPage::SetData(std::shared_ptr<DragPageEntity> entity, int32_t maxPage_, int32_t pageWidth_, bool loop,
                       bool autoPlay) {
  // Both checks come before the first assignment, so a refused entity leaves the earlier settings
  // as they were.
  if (!entity) errors::ArgumentNull("entity");
  if (!entity->dataCallBack) errors::ArgumentNull("dataCallBack");
  pageParam = std::move(entity);
  maxPage = maxPage_;
  pageWidth = pageWidth_;
  loopDragMode = loop;
  autoPlayMode = autoPlay;
  float y = 0;
  if (pages_.size() == 3) {
    // Keeps the height at which the centre page stands now, so the slots differ in x only.
    if (auto c = pages_[1].transform.lock()) y = c->localPosition().y;
  }
  const float w = static_cast<float>(pageWidth);
  // With a pageWidth of 600 and y at 20 the slots are (-600, 20), (0, 20) and (600, 20). Nothing
  // moves yet; SetPage places the pages.
  pagePos_ = {Vector2(-w, y), Vector2(0, y), Vector2(w, y)};
}

void DragPage::SetDataLua(const Value& entity, int32_t maxPage_, int32_t pageWidth_, bool loop, bool autoPlay) {
  std::shared_ptr<DragPageEntity> e;
  if (entity.is(Value::Kind::Script)) e = std::dynamic_pointer_cast<DragPageEntity>(entity.asScript());
  // Null passes this check on purpose and is refused in SetData as a missing argument, so scripts
  // can tell it from an object of the wrong type.
  if (!e && !entity.isNull()) errors::InvalidCast("DragPage.SetDataLua: the entity is not a DragPageEntity");
  SetData(std::move(e), maxPage_, pageWidth_, loop, autoPlay);
}

// Both wrap around: with maxPage 5, Next(4) is 0 and Previous(0) is 4. SetPageTween, SetPageNo and
// AutoTick turn a maxPage below 1 away before they call these.
int32_t DragPage::Next(int32_t page) const { return page + 1 >= maxPage ? 0 : page + 1; }
int32_t DragPage::Previous(int32_t page) const { return page - 1 < 0 ? maxPage - 1 : page - 1; }

// Id 0 stands for no subscription, so a second call removes nothing.
void DragPage::Unsubscribe() {
  if (dragStartId_) UICamera::onDragStart.Remove(dragStartId_);
  if (dragId_) UICamera::onDrag.Remove(dragId_);
  if (dragEndId_) UICamera::onDragEnd.Remove(dragEndId_);
  dragStartId_ = dragId_ = dragEndId_ = 0;
}

void DragPage::SetPage(int32_t index) {
  if (!Usable("SetPage") || !pageParam) return;
  // The engine's clamp: lower bound first, then the upper one (defined when maxPage is 0).
  if (index < 0) index = 0;
  else if (index > maxPage - 1) index = maxPage - 1;
  currentPage = index;
  // SetPage can run many times; without this each call would add another set of handlers.
  Unsubscribe();
  std::weak_ptr<DragPage> weak = std::static_pointer_cast<DragPage>(shared_from_this());
  auto alive = [weak]() -> std::shared_ptr<DragPage> {
    auto s = weak.lock();
    return s && !s->destroyed() ? s : nullptr;
  };
  // These events report drags of other objects too. OnPageDragStart checks the object, and the
  // later handlers rely on isDrag_, which it sets.
  dragStartId_ = UICamera::onDragStart.Add([alive](std::shared_ptr<GameObject> go) {
    if (auto s = alive()) lists2::RunLogged("DragPage.OnPageDragStart", [&] { s->OnPageDragStart(go); });
  });
  dragId_ = UICamera::onDrag.Add([alive](std::shared_ptr<GameObject> go, Vector2 d) {
    if (auto s = alive()) lists2::RunLogged("DragPage.OnPageDrag", [&] { s->OnPageDrag(go, d); });
  });
  dragEndId_ = UICamera::onDragEnd.Add([alive](std::shared_ptr<GameObject> go) {
    if (auto s = alive()) lists2::RunLogged("DragPage.OnPageDragEnd", [&] { s->OnPageDragEnd(go); });
  });
  SetShowPage();
  if (autoPlayMode) {
    autoStartTime_ = Time::realtimeSinceStartup() + autoSpace;
    // One timer serves all later SetPage calls, which only move the deadline. AutoTick compares
    // the time with that deadline itself.
    if (timeId_ == -1) {
      timeId_ = TimerManager::Instance().Add(
          [alive](int32_t) {
            if (auto s = alive()) lists2::RunLogged("DragPage.AutoTick", [&] { s->AutoTick(); });
          },
          1.0f, INT32_MAX, false);
    }
  }
}

void DragPage::SetShowPage() {
  if (!Usable("SetShowPage") || !pageParam) return;
  // The neighbours may fall outside the range here: on page 0 the left slot is asked for page -1,
  // which SetPageData wraps or passes on.
  SetPageData(0, currentPage - 1);
  SetPageData(1, currentPage);
  SetPageData(2, currentPage + 1);
  if (pageParam->endCallBack) pageParam->endCallBack(Args::Empty());
}

void DragPage::CallData(const Page& page, int32_t current, int32_t original) {
  // Raises when there is no data callback, so SetData must have run before RefreshData or Clear is
  // used on working pages.
  if (!pageParam || !pageParam->dataCallBack) errors::ArgumentNull("dataCallBack");
  auto t = page.transform.lock();
  pageParam->dataCallBack(Args{t ? Value(t) : Value(), Value(current), Value(original)});
}

void DragPage::MoveToSlot(Page& page, int32_t slot) {
  auto t = page.transform.lock();
  if (!t || slot < 0 || slot >= static_cast<int32_t>(pagePos_.size())) return;
  const Vector2 p = pagePos_[static_cast<size_t>(slot)];
  // Only x and y come from the slot; z stays, so the depth set on the page survives.
  t->setLocalPosition({p.x, p.y, t->localPosition().z});
}

void DragPage::SetPageData(int32_t slot, int32_t page) {
  if (!Usable("SetPageData") || slot < 0 || slot > 2) return;
  // With maxPage 5, page -1 becomes 4 and page 5 becomes 0. Without loop or auto play the number
  // goes to the callback unchanged, which then has to deal with a page that does not exist.
  if (loopDragMode || autoPlayMode) {
    if (page == -1) page = maxPage - 1;
    else if (page == maxPage) page = 0;
  }
  Page& p = pages_[static_cast<size_t>(slot)];
  MoveToSlot(p, slot);
  // Reports a page only when its number changes. A page that PlayTween has rotated into a
  // neighbouring slot keeps its content without a new call.
  if (page != p.index) {
    const int32_t old = p.index;
    // Stored before the callback, so a callback that leads back here finds the new number and does
    // not load the page twice.
    p.index = page;
    CallData(p, page, old);
  }
}

void DragPage::RefreshData() {
  if (!Usable("RefreshData")) return;
  for (int32_t i = 0; i < 3; ++i) {
    Page& p = pages_[static_cast<size_t>(i)];
    MoveToSlot(p, i);
    // Passing the same number twice lets the callback tell a refresh from a change of page.
    CallData(p, p.index, p.index);
  }
}

void DragPage::SetPageTween(bool isLeft) {
  // The wait starts again even when the flip is refused below.
  autoStartTime_ = Time::realtimeSinceStartup() + autoSpace;
  if (!Usable("SetPageTween") || isMoving_ || maxPage < 1) return;
  currentPage = isLeft ? Next(currentPage) : Previous(currentPage);
  // Outside loop mode a flip past an end brings in the hidden slot (page -1 or maxPage): it is
  // given the new current page before it slides into the centre, so the centre is never empty.
  Page& incoming = pages_[isLeft ? 2 : 0];
  // Inside the range the incoming slot already holds this page from the last OnTweenEnd, and no
  // call is made.
  if (incoming.index != currentPage) {
    const int32_t old = incoming.index;
    incoming.index = currentPage;
    CallData(incoming, currentPage, old);
  }
  PlayTween(isLeft);
}

// Changes the number alone: no page moves and no data is asked for. The slots follow at the next
// SetShowPage, or in part at OnTweenEnd, which refills the outer two.
void DragPage::SetPageNo(bool isLeft) {
  if (maxPage < 1) return;
  currentPage = isLeft ? Next(currentPage) : Previous(currentPage);
}

void DragPage::Adaptive(int32_t width, int32_t height) {
  for (auto& p : pages_) {
    if (auto w = p.widget.lock()) w->SetDimensions(width, height);
  }
}

std::shared_ptr<Transform> DragPage::CurrentPageTF() const {
  // PlayTween rotates the list as soon as a slide starts, so during a flip this is already the
  // incoming page.
  return pages_.size() == 3 ? pages_[1].transform.lock() : nullptr;
}

void DragPage::Clear() {
  Unsubscribe();
  if (timeId_ != -1) TimerManager::Instance().RemoveRef(timeId_);
  // Back to -1 so that a later SetPage makes a new timer.
  timeId_ = -1;
  ResetPage();
}

void DragPage::ResetPage() {
  isLock_ = isMoving_ = isDrag_ = false;
  if (!Usable("ResetPage")) return;
  for (int32_t i = 0; i < 3; ++i) {
    Page& p = pages_[static_cast<size_t>(i)];
    MoveToSlot(p, i);
    // The callback gets -1 as the current page and the old number as the original, so it must run
    // before the index is overwritten. With the index at -1, the next SetPage loads each real page
    // again.
    CallData(p, -1, p.index);
    p.index = -1;
  }
  SetPanelsClipping(false);
}

bool DragPage::IsDragTarget(const std::shared_ptr<GameObject>& go) { return go && !go->destroyed() && go->CompareTag("DragPage"); }

Vector2 DragPage::Pointer() const {
  // The first touch wins over the mouse position.
  if (Input::touchCount() > 0) return Input::GetTouch(0).position;
  const Vector3 m = Input::mousePosition();
  return {m.x, m.y};
}

float DragPage::Scale() const {
  // The UI camera's orthographic size; 1 while there is no UI camera.
  return Services::View().UICameraOrthographicSize().value_or(1.0f);
}

void DragPage::OnPageDragStart(const std::shared_ptr<GameObject>& go) {
  // A second start during a drag is ignored, which keeps the first down position and start time.
  if (!IsDragTarget(go) || isDrag_) return;
  isDrag_ = true;
  downPos = currentPos = Pointer();
  startTime = Time::realtimeSinceStartup();
}

void DragPage::OnPageDrag(const std::shared_ptr<GameObject>&, Vector2) {
  if (!isDrag_ || isMoving_ || isLock_) return;
  const Vector2 now = Pointer();
  // The movement is worked out from the pointer, not from the event's delta. A pointer step of 100
  // at a camera size of 1.5 moves the pages by 150.
  const Vector2 step = (now - currentPos) * Scale();
  currentPos = now;
  const Vector2 total = now - downPos;
  // A zero vector has no direction, so LockCheck could not get an angle from it.
  if (total == Vector2::zero()) return;
  LockCheck(total);
  if (!isLock_) MoveBy(step);
}

// Decides once per drag who may move. Near horizontal, the scroll lock is set and the pages
// follow; otherwise isLock_ holds the pages still until the drag ends. If the scroll lock is
// already set, no choice is made and the pages may move.
void DragPage::LockCheck(const Vector2& total) {
  if (UIScrollView::IsLock || isLock_) return;
  const float cosine = std::clamp(Vector2::Dot(total.normalized(), Vector2(1, 0)), -1.0f, 1.0f);
  const float angle = std::acos(cosine) * kRad2Deg;
  // acos gives 0 to 180, so up and down count alike and leftward drags lie near 180. A drag of
  // (50, 20) is about 22 degrees and moves the pages; (30, 40) is about 53 and does not.
  if ((angle >= 0 && angle <= 30) || (angle >= 150 && angle <= 180)) {
    UIScrollView::IsLock = true;
  } else if (!UIScrollView::IsLock) {
    isLock_ = true;
  }
}

void DragPage::SetPanelsClipping(bool constrainOnly) {
  if (!pageParam || !pageParam->panelList) return;
  for (auto& h : *pageParam->panelList) {
    if (auto p = h.lock())
      p->setClipping(constrainOnly ? UIPanel::Clipping::ConstrainButDontClip : UIPanel::Clipping::SoftClip);
  }
}

void DragPage::MoveBy(const Vector2& step) {
  if (!Usable("OnPageDrag")) return;
  SetPanelsClipping(true);
  for (int32_t i = 0; i < 3; ++i) {
    if (!loopDragMode) {
      // On the last page the right slot stays where it is while the other two follow the finger,
      // so no page is drawn in from beyond the end. The next line does the same for the first
      // page.
      if (i == 2 && step.x < 0 && currentPage == maxPage - 1) continue;
      if (i == 0 && step.x > 0 && currentPage == 0) continue;
    }
    if (auto t = pages_[static_cast<size_t>(i)].transform.lock()) {
      Vector3 p = t->localPosition();
      p.x += step.x;
      t->setLocalPosition(p);
    }
  }
  SetPanelsClipping(false);
}

void DragPage::OnPageDragEnd(const std::shared_ptr<GameObject>&) {
  // Drag ends that belong to other objects arrive here as well and stop at this test.
  if (!isDrag_) return;
  isDrag_ = false;
  const float now = Time::realtimeSinceStartup();
  autoStartTime_ = now + autoSpace;
  if (!Usable("OnPageDragEnd")) return;
  const float dx = ((currentPos - downPos) * Scale()).x;
  const bool atLast = currentPage == maxPage - 1, atFirst = currentPage == 0;
  // Only loopDragMode lets a drag pass an end; auto play alone does not. A locked drag also goes
  // back, since ResetTween leads to the clean-up in OnTweenEnd.
  if (isLock_ || (!loopDragMode && ((dx < 0 && atLast) || (dx >= 0 && atFirst)))) {
    ResetTween();
    return;
  }
  const float ad = std::fabs(dx);
  // Flips on distance or on speed. With pageWidth 600 and pageOffWidth 3 the distance is 200; a
  // move of 30 flips only if the drag took less than half a second, and after 0.8 seconds it
  // slides back.
  if (ad >= static_cast<float>(pageWidth) / pageOffWidth || (now - startTime < 0.5f && ad > 10)) {
    startTime = 0;
    // A move to the left brings the next page. The number must change before PlayTween, because
    // OnTweenEnd works out the neighbours from it.
    currentPage = dx < 0 ? Next(currentPage) : Previous(currentPage);
    PlayTween(dx < 0);
  } else {
    ResetTween();
  }
}

void DragPage::TweenTo(Page& page, const Vector2& target) {
  auto tw = page.tweenPos.lock();
  auto t = page.transform.lock();
  if (!tw || !t) return;
  // Starts where the page is now, so the slide goes on from the point where the finger let go.
  tw->from = t->localPosition();
  tw->to = Vector3(target.x, target.y, t->localPosition().z);
  tw->setDuration(duration);
  tw->ResetToBeginning();
  tw->PlayForward();
}

// Expects currentPage to hold the new page already. Example for a left flip from page 4: the slots
// hold 3, 4, 5, the page with 3 jumps to the right side, and after the rotation they hold 4, 5, 3.
// OnTweenEnd then asks for one page only, 6 in place of 3.
void DragPage::PlayTween(bool isLeft) {
  isMoving_ = true;
  if (isLeft) {
    MoveToSlot(pages_[0], 2);
    TweenTo(pages_[1], pagePos_[0]);
    TweenTo(pages_[2], pagePos_[1]);
    std::rotate(pages_.begin(), pages_.begin() + 1, pages_.end());  // left, centre, right <- centre, right, left
  } else {
    MoveToSlot(pages_[2], 0);
    TweenTo(pages_[0], pagePos_[1]);
    TweenTo(pages_[1], pagePos_[2]);
    std::rotate(pages_.begin(), pages_.begin() + 2, pages_.end());  // <- right, left, centre
  }
  std::weak_ptr<DragPage> weak = std::static_pointer_cast<DragPage>(shared_from_this());
  // After the rotation index 1 is the incoming page, and its tween alone reports the end. The
  // handler is one-shot because each slide adds its own.
  if (auto tw = pages_[1].tweenPos.lock()) {
    tw->onFinished.AddOneShot([weak] {
      if (auto s = weak.lock(); s && !s->destroyed()) s->OnTweenEnd();
    });
  } else {
    // Without a tween no end would be reported, and isMoving_ would go on blocking drags and
    // flips.
    OnTweenEnd();
  }
}

// Slides the pages back to their own slots without a change of page. isMoving_ keeps new drag
// steps out until OnTweenEnd clears it.
void DragPage::ResetTween() {
  isLock_ = false;
  isMoving_ = true;
  isDrag_ = false;
  for (int32_t i = 0; i < 3; ++i) TweenTo(pages_[static_cast<size_t>(i)], pagePos_[static_cast<size_t>(i)]);
  std::weak_ptr<DragPage> weak = std::static_pointer_cast<DragPage>(shared_from_this());
  if (auto tw = pages_[1].tweenPos.lock()) {
    tw->onFinished.AddOneShot([weak] {
      if (auto s = weak.lock(); s && !s->destroyed()) s->OnTweenEnd();
    });
  } else {
    OnTweenEnd();
  }
}

void DragPage::OnTweenEnd() {
  isLock_ = isMoving_ = isDrag_ = false;
  UIScrollView::IsLock = false;
  // The centre page was filled before the slide and is left alone. After ResetTween the numbers
  // normally still match, so SetPageData makes no data call.
  SetPageData(0, currentPage - 1);
  SetPageData(2, currentPage + 1);
  if (pageParam && pageParam->endCallBack) pageParam->endCallBack(Args::Empty());
}

void DragPage::AutoTick() {
  const float now = Time::realtimeSinceStartup();
  if (!mGameObject || !mGameObject->activeInHierarchy() || isDrag_ || isMoving_) {
    // While the page is hidden, dragged or moving the deadline keeps moving, so a full autoSpace
    // passes afterwards before the next flip.
    autoStartTime_ = now + autoSpace;
    return;
  }
  if (now < autoStartTime_ || !Usable("AutoTick") || maxPage < 1) return;
  autoStartTime_ = now + autoSpace;
  // Goes from the last page to the first even without loopDragMode; SetPageData wraps for auto
  // play too, so the right slot already holds page 0.
  currentPage = Next(currentPage);
  PlayTween(true);
}

// ---- forwarder ------------------------------------------------------------------------------

void UIDragDragPage::Start() {
  mStarted = true;
  Setup();
}

void UIDragDragPage::OnEnable() {
  // Before Start has run this does nothing, because Start does the first Setup. Later it finds the
  // page again, since OnDisable dropped both handles.
  if (mStarted && (!mDragPage || !mPage)) Setup();
}

void UIDragDragPage::OnDisable() {
  mDragPage.reset();
  mPage.reset();
  Unsubscribe();
}

void UIDragDragPage::OnDestroy() { Unsubscribe(); }

void UIDragDragPage::Unsubscribe() {
  if (dragStartId_) UICamera::onDragStart.Remove(dragStartId_);
  if (dragId_) UICamera::onDrag.Remove(dragId_);
  if (dragEndId_) UICamera::onDragEnd.Remove(dragEndId_);
  dragStartId_ = dragId_ = dragEndId_ = 0;
}

void UIDragDragPage::Setup() {
  mTrans = transform();
  auto page = gameObject()->GetComponentInParent<DragPage>(true);
  std::shared_ptr<BoxCollider> box;
  // The search starts at the parent, so the control's own collider is not taken for the page's.
  if (auto parent = transform()->parent()) box = parent->gameObject()->GetComponentInParent<BoxCollider>(true);
  mDragPage = page;
  mPage = box ? box->gameObject() : nullptr;
  Unsubscribe();
  // The old subscriptions are gone by now, so a control without a page, or whose collider lies
  // outside it, forwards nothing.
  if (!page || !box || !box->transform()->IsChildOf(page->transform())) return;
  std::weak_ptr<UIDragDragPage> weak = std::static_pointer_cast<UIDragDragPage>(shared_from_this());
  // Only the drags of this control's own object are forwarded.
  auto mine = [weak](const std::shared_ptr<GameObject>& go) -> std::shared_ptr<UIDragDragPage> {
    auto s = weak.lock();
    if (!s || s->destroyed() || !go || go != s->gameObject()) return nullptr;
    return s;
  };
  dragStartId_ = UICamera::onDragStart.Add([mine](std::shared_ptr<GameObject> go) {
    if (auto s = mine(go)) {
      auto p = s->mDragPage.lock();
      // Hands over the collider's object instead of the control, because OnPageDragStart accepts
      // only objects tagged DragPage.
      if (p) lists2::RunLogged("UIDragDragPage", [&] { p->OnPageDragStart(s->mPage.lock()); });
    }
  });
  dragId_ = UICamera::onDrag.Add([mine](std::shared_ptr<GameObject> go, Vector2 d) {
    if (auto s = mine(go)) {
      auto p = s->mDragPage.lock();
      if (p) lists2::RunLogged("UIDragDragPage", [&] { p->OnPageDrag(s->mPage.lock(), d); });
    }
  });
  dragEndId_ = UICamera::onDragEnd.Add([mine](std::shared_ptr<GameObject> go) {
    if (auto s = mine(go)) {
      auto p = s->mDragPage.lock();
      // The page's own subscription may receive the same event. Whichever call comes first clears
      // isDrag_, and the other returns at once.
      if (p) lists2::RunLogged("UIDragDragPage", [&] { p->OnPageDragEnd(s->mPage.lock()); });
    }
  });
}
