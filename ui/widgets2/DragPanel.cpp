/*
 * Runs a carousel by giving the first and last child the role of hidden spares and moving the rest
 * through fixed slots. Init builds the items and tweens, a data setter must follow, and
 * SetItemData then fills the slots around one entry. Drags, clicks and TurnNext all lead to Turn,
 * which rotates the item lists at once and leaves the tweens to catch up visually. The first
 * position tween to finish calls NextDrag, which parks the spares, reopens input through isDragEnd
 * and reports the selection. At the end, DragRotate turns its own object from mouse movement and
 * shares nothing with the carousel.
 */
#include "ui/widgets2/DragPanel.h"

#include <cmath>

#include "core/GameUtils.h"
#include "engine/runtime/Input.h"
#include "engine/value/ScriptError.h"
#include "engine/widgets/UICamera.h"
#include "engine/widgets/UIPanel.h"
#include "engine/widgets/UITweener.h"

using namespace engine;

namespace {

constexpr float kTweenDuration = 0.5f;
constexpr float kDragThreshold = 10;

// Restarts a tween with new end points and skips an item whose tween is gone. The end points are
// written first so that the restart uses them and not those of the previous turn.
template <class Tw, class V>
void PlayTween(const Handle<Tw>& h, const V& from, const V& to) {
  auto t = h.lock();
  if (!t) return;
  t->from = from;
  t->to = to;
  t->Play(true);
  t->ResetToBeginning();
}

// Changes the depth relative to the current one, so Turn relies on the depths that ApplyDepths or
// the previous turn left behind.
void AddDepth(const DragPanel::Item& item, int32_t d) {
  if (auto p = item.panel.lock()) p->setDepth(p->depth() + d);
}
void SetDepth(const DragPanel::Item& item, int32_t d) {
  if (auto p = item.panel.lock()) p->setDepth(d);
}
void SetAlpha(const DragPanel::Item& item, float a) {
  if (auto p = item.panel.lock()) p->setAlpha(a);
}
void Place(const DragPanel::Item& item, const DragPanel::Grid& g) {
  if (auto t = item.transform.lock()) {
    t->setLocalPosition(g.position);
    t->setLocalScale(g.scale);
  }
}
// Stops the item's tweens where they stand.
void StopTweens(const DragPanel::Item& item) {
  if (auto t = item.tweenPos.lock()) t->setEnabled(false);
  if (auto t = item.tweenScale.lock()) t->setEnabled(false);
  if (auto t = item.tweenAlpha.lock()) t->setEnabled(false);
}

}  // namespace

void DragPanel::Init(Callback setDataCb, Callback finishCb) {
  auto self = transform();
  const int n = self->childCount();
  // Two children become spares and at least one must remain as a visible slot. The check comes
  // before any member is written.
  if (n < 3) {
    errors::InvalidOperation("DragPanel.Init: " + gameObject()->name() + " needs at least 3 children, has " +
                             std::to_string(n));
  }
  mTrans = self;
  setDataCallBack = std::move(setDataCb);
  finishCallBack = std::move(finishCb);
  itemList.clear();
  showItemList.clear();
  showItemGrid.clear();
  showItemDepth.clear();
  // The handlers live on the children, so they hold the panel weakly: a strong pointer would keep
  // the panel alive for as long as a listener exists.
  std::weak_ptr<DragPanel> weak = std::static_pointer_cast<DragPanel>(shared_from_this());
  for (int i = 0; i < n; ++i) {
    auto child = self->GetChild(i);
    auto go = child->gameObject();
    auto listener = UIEventListener::Get(go);
    listener->onDrag = [weak](const std::shared_ptr<GameObject>& g, Vector2 delta) {
      if (auto p = weak.lock()) p->OnDragItem(g, delta);
    };
    listener->onClick = [weak](const std::shared_ptr<GameObject>& g) {
      if (auto p = weak.lock()) p->OnClickItem(g);
    };
    Item item;
    item.gameObject = go;
    item.transform = child;
    // A second Init reuses the tweens of the first.
    auto pos = go->GetComponent<TweenPosition>();
    if (!pos) pos = go->AddComponent<TweenPosition>();
    auto scale = go->GetComponent<TweenScale>();
    if (!scale) scale = go->AddComponent<TweenScale>();
    auto alpha = go->GetComponent<TweenAlpha>();
    if (!alpha) alpha = go->AddComponent<TweenAlpha>();
    for (UITweener* tw : {static_cast<UITweener*>(pos.get()), static_cast<UITweener*>(scale.get()),
                          static_cast<UITweener*>(alpha.get())}) {
      tw->setEnabled(false);
      tw->style = UITweener::Style::Once;
      tw->setDuration(kTweenDuration);
    }
    // Equal end points make the tween rest at the child's own pose until Turn gives it a real
    // path.
    pos->from = pos->to = child->localPosition();
    scale->from = scale->to = child->localScale();
    // NextDrag ignores every finish after the first of a turn, so one handler per Init is enough.
    pos->onFinished.Clear();
    pos->onFinished.Add([weak] {
      if (auto p = weak.lock()) p->NextDrag();
    });
    item.tweenPos = pos;
    item.tweenScale = scale;
    item.tweenAlpha = alpha;
    auto panel = go->GetComponent<UIPanel>();
    if (!panel) panel = go->AddComponent<UIPanel>();
    item.panel = panel;
    itemList.push_back(item);
    // The pose found here becomes the slot's fixed geometry. Items later move between slots, but
    // the grids never change.
    const Grid g{child->localPosition(), child->localScale()};
    if (i == 0) {
      leftItem = item;
      leftGrid = g;
    } else if (i == n - 1) {
      rightItem = item;
      rightGrid = g;
    } else {
      showItemList.push_back(item);
      showItemGrid.push_back(g);
      showItemDepth.push_back(0);
    }
  }
  const int32_t shown = static_cast<int32_t>(showItemList.size());
  // Half of the visible slots, rounded up: 5 slots give itemCount 3 and middleItemIndex 2. It
  // counts the slots from the left end up to and including the middle.
  itemCount = shown % 2 + shown / 2;
  middleItemIndex = itemCount - 1;
  for (int32_t i = 0; i < shown; ++i) {
    const size_t k = static_cast<size_t>(i);
    // Depth climbs to the middle and falls after it. With minDepth 111 and 5 slots the result is
    // 111, 112, 113, 112, 111.
    showItemDepth[k] = i <= middleItemIndex ? minDepth + i : showItemDepth[k - 1] - 1;
  }
  SetAlpha(leftItem, 0);
  SetAlpha(rightItem, 0);
  ApplyDepths();
  isDragEnd = true;
}

// Sets absolute depths by slot, which also discards the relative changes made by earlier turns.
void DragPanel::ApplyDepths() {
  for (size_t i = 0; i < showItemList.size() && i < showItemDepth.size(); ++i) SetDepth(showItemList[i], showItemDepth[i]);
  SetDepth(leftItem, minDepth);
  SetDepth(rightItem, minDepth);
}

void DragPanel::SetLuaData(const Value& table) {
  if (table.isNull()) errors::ArgumentNull("table");
  if (!table.is(Value::Kind::Array)) errors::InvalidCast("DragPanel.SetLuaData: the data must be a table");
  const auto& items = table.asArray().items();
  // Replaces the whole list but leaves the visible items and the flank indices alone; SetItemData
  // brings them in line with the new entries.
  dataList = std::vector<Value>(items.begin(), items.end());
}

// An empty list counts as no data. This matters for the step functions, since StepDown would turn
// 0 into -1 on an empty list.
void DragPanel::RequireData(const char* what) const {
  if (showItemList.empty()) errors::InvalidOperation(std::string("DragPanel.") + what + ": Init has not built the items");
  if (!dataList || dataList->empty())
    errors::InvalidOperation(std::string("DragPanel.") + what + ": no data (SetLuaData first)");
}

// Wraps past the last entry: with 7 entries, 6 goes to 0. With a single entry it stays at 0.
int32_t DragPanel::StepUp(int32_t i) const {
  ++i;
  return i > static_cast<int32_t>(dataList->size()) - 1 ? 0 : i;
}
// Wraps below the first entry: with 7 entries, 0 goes to 6.
int32_t DragPanel::StepDown(int32_t i) const {
  --i;
  return i < 0 ? static_cast<int32_t>(dataList->size()) - 1 : i;
}

// The entry is used unchecked, so callers pass an index already wrapped or validated. If the
// item's object is gone, the callback still runs and gets a null value in its place.
void DragPanel::CallSetData(const Item& item, int32_t entry) {
  if (!setDataCallBack) return;
  auto go = item.gameObject.lock();
  setDataCallBack(Args{go ? Value(go) : Value(), (*dataList)[static_cast<size_t>(entry)]});
}

void DragPanel::CallFinish() {
  // The data can be dropped or replaced by a shorter list while a turn is running, so the index is
  // checked again here and a stale one is not reported.
  if (!finishCallBack || !dataList || middleFlankIndex < 0 ||
      middleFlankIndex >= static_cast<int32_t>(dataList->size()) ||
      middleItemIndex >= static_cast<int32_t>(showItemList.size())) {
    return;
  }
  auto go = showItemList[static_cast<size_t>(middleItemIndex)].gameObject.lock();
  finishCallBack(Args{go ? Value(go) : Value(), (*dataList)[static_cast<size_t>(middleFlankIndex)]});
}

void DragPanel::SetItemData(int32_t m) {
  RequireData("SetItemData");
  if (m < 0 || m >= static_cast<int32_t>(dataList->size())) errors::ArgumentOutOfRange("index");
  const size_t mid = static_cast<size_t>(middleItemIndex);
  // Collects slot and entry pairs outwards from the middle. With 7 entries, 5 slots and m = 0,
  // slots 1 and 0 get entries 6 and 5, and slots 3 and 4 get 1 and 2. A list shorter than the row
  // repeats its entries.
  std::vector<std::pair<size_t, int32_t>> filled{{mid, m}};
  int32_t left = m, right = m;
  for (int32_t i = 1; i < itemCount; ++i) {
    left = StepDown(left);
    right = StepUp(right);
    filled.emplace_back(mid - static_cast<size_t>(i), left);
    filled.emplace_back(mid + static_cast<size_t>(i), right);
  }
  // The indices are stored before any callback runs, so GetSelectIndex already returns m inside
  // the callbacks.
  leftFlankIndex = left;
  rightFlankIndex = right;
  middleFlankIndex = m;
  for (const auto& [slot, entry] : filled) CallSetData(showItemList[slot], entry);
  CallFinish();
}

void DragPanel::TurnNext(bool leftOright) {
  RequireData("TurnNext");
  Turn(leftOright);
}

// Moves the row by one slot. It checks nothing itself: each caller runs RequireData first. The
// lists describe the new arrangement when it returns, while the items are still tweening towards
// it.
void DragPanel::Turn(bool next) {
  isDragEnd = false;
  const size_t n = showItemList.size();
  const int32_t mid = middleItemIndex;
  bool moved = false;  // a position tween plays (it ends the turn)
  if (next) {
    // All three indices step together so the window keeps its width. With 7 entries, flanks 5 and
    // 2 around 0 become 6 and 3 around 1, and entry 3 goes to the entering spare.
    leftFlankIndex = StepUp(leftFlankIndex);
    rightFlankIndex = StepUp(rightFlankIndex);
    middleFlankIndex = StepUp(middleFlankIndex);
    CallSetData(rightItem, rightFlankIndex);
    for (size_t i = 0; i < n; ++i) {
      const Item& item = showItemList[i];
      if (i == 0) {
        // The item in the first slot has no neighbour to move to, so it shrinks and fades in
        // place, dropping two depths to sink behind the row.
        PlayTween(item.tweenScale, showItemGrid[0].scale, Vector3::zero());
        PlayTween(item.tweenAlpha, 1.0f, 0.0f);
        AddDepth(item, -2);
        continue;
      }
      PlayTween(item.tweenPos, showItemGrid[i].position, showItemGrid[i - 1].position);
      PlayTween(item.tweenScale, showItemGrid[i].scale, showItemGrid[i - 1].scale);
      // Items right of the middle rise and the others sink. Depths 112, 113, 112, 111 in slots 1
      // to 4 become 111, 112, 113, 112, which is what slots 0 to 3 require.
      AddDepth(item, static_cast<int32_t>(i) > mid ? 1 : -1);
      moved = true;
    }
    // A copy, because rightItem is reassigned below before the spare is appended to the row.
    const Item spare = rightItem;
    if (auto t = spare.transform.lock()) {
      t->setLocalPosition(showItemGrid[n - 1].position);
      t->setLocalScale(Vector3::zero());
    }
    SetAlpha(spare, 1);
    // The spare grows from nothing at the last slot instead of sliding in from its parking place.
    PlayTween(spare.tweenScale, Vector3::zero(), showItemGrid[n - 1].scale);
    SetDepth(spare, minDepth);
    if (!moved) {
      // A single slot has no position tween: the entering spare ends the turn.
      if (auto s = spare.tweenScale.lock()) {
        std::weak_ptr<DragPanel> weak = std::static_pointer_cast<DragPanel>(shared_from_this());
        s->onFinished.AddOneShot([weak] {
          if (auto p = weak.lock()) p->NextDrag();
        });
      }
    }
    const Item leaving = showItemList[0];
    // The roles rotate: the old left spare becomes the right one and the leaving item becomes the
    // left one. NextDrag later moves both to their parking places.
    rightItem = leftItem;
    leftItem = leaving;
    showItemList.erase(showItemList.begin());
    showItemList.push_back(spare);
  } else {
    // Mirror image of the branch above: the window steps back and the left spare enters at the
    // first slot.
    leftFlankIndex = StepDown(leftFlankIndex);
    rightFlankIndex = StepDown(rightFlankIndex);
    middleFlankIndex = StepDown(middleFlankIndex);
    CallSetData(leftItem, leftFlankIndex);
    for (size_t i = 0; i < n; ++i) {
      const Item& item = showItemList[i];
      if (i == n - 1) {
        PlayTween(item.tweenScale, showItemGrid[i].scale, Vector3::zero());
        PlayTween(item.tweenAlpha, 1.0f, 0.0f);
        AddDepth(item, -2);
        continue;
      }
      PlayTween(item.tweenPos, showItemGrid[i].position, showItemGrid[i + 1].position);
      PlayTween(item.tweenScale, showItemGrid[i].scale, showItemGrid[i + 1].scale);
      // Depths 111, 112, 113, 112 in slots 0 to 3 become 112, 113, 112, 111, matching slots 1 to
      // 4.
      AddDepth(item, static_cast<int32_t>(i) < mid ? 1 : -1);
      moved = true;
    }
    const Item spare = leftItem;
    if (auto t = spare.transform.lock()) {
      t->setLocalPosition(showItemGrid[0].position);
      t->setLocalScale(Vector3::zero());
    }
    SetAlpha(spare, 1);
    PlayTween(spare.tweenScale, Vector3::zero(), showItemGrid[0].scale);
    SetDepth(spare, minDepth);
    if (!moved) {
      if (auto s = spare.tweenScale.lock()) {
        std::weak_ptr<DragPanel> weak = std::static_pointer_cast<DragPanel>(shared_from_this());
        s->onFinished.AddOneShot([weak] {
          if (auto p = weak.lock()) p->NextDrag();
        });
      }
    }
    const Item leaving = showItemList[n - 1];
    // The old right spare moves to the left side, and the item leaving at the end becomes the
    // right spare.
    leftItem = rightItem;
    rightItem = leaving;
    showItemList.pop_back();
    showItemList.insert(showItemList.begin(), spare);
  }
}

void DragPanel::NextDrag() {
  if (isDragEnd) return;  // only the first finished tween of a turn ends it
  // The spares' tweens stop so that their parking places hold.
  StopTweens(leftItem);
  StopTweens(rightItem);
  Place(leftItem, leftGrid);
  Place(rightItem, rightGrid);
  SetAlpha(leftItem, 0);
  SetAlpha(rightItem, 0);
  // Set before the callback, so a finish callback that starts another turn does not have its
  // isDragEnd = false overwritten.
  isDragEnd = true;
  CallFinish();
}

// Searches by object because each turn shifts the slot of every item. The null test is needed
// since a dead handle also locks to null and would otherwise match a null argument.
int DragPanel::SlotOf(const std::shared_ptr<GameObject>& go) const {
  for (size_t i = 0; i < showItemList.size(); ++i)
    if (go && showItemList[i].gameObject.lock() == go) return static_cast<int>(i);
  return -1;
}

void DragPanel::OnDragItem(const std::shared_ptr<GameObject>&, Vector2 delta) {
  // Ignores drags during a turn and horizontal steps of 10 or less. The negated comparison also
  // rejects a NaN delta.
  if (!isDragEnd || !(std::fabs(delta.x) > kDragThreshold)) return;
  try {
    RequireData("OnDragItem");
  } catch (const std::exception& e) {
    GameUtils::LogError(e.what());
    return;
  }
  // Dragging left, a negative x, brings in the next entry from the right.
  Turn(delta.x < 0);
}

void DragPanel::OnClickItem(const std::shared_ptr<GameObject>& go) {
  if (!isDragEnd) return;
  try {
    RequireData("OnClickItem");
  } catch (const std::exception& e) {
    GameUtils::LogError(e.what());
    return;
  }
  const int slot = SlotOf(go);
  // The middle item is already the selection, so clicking it neither turns the row nor calls the
  // finish callback.
  if (slot == middleItemIndex) return;
  // Not a visible item: counts as right of the middle.
  Turn(slot < 0 || slot > middleItemIndex);
}

void DragPanel::Reset() {
  dataList.reset();
  if (itemList.size() < 3) {
    isDragEnd = true;
    return;
  }
  // itemList keeps the order of the children, so rebuilding from it undoes the rotation of all
  // past turns.
  leftItem = itemList.front();
  rightItem = itemList.back();
  showItemList.assign(itemList.begin() + 1, itemList.end() - 1);
  for (size_t i = 0; i < showItemList.size() && i < showItemGrid.size(); ++i) {
    const Item& item = showItemList[i];
    StopTweens(item);
    // The start values are set to the resting pose as well, so the stopped tweens no longer hold
    // the start of an interrupted turn.
    if (auto a = item.tweenAlpha.lock()) a->from = 1;
    if (auto p = item.tweenPos.lock()) p->from = showItemGrid[i].position;
    if (auto s = item.tweenScale.lock()) s->from = showItemGrid[i].scale;
    SetAlpha(item, 1);
    Place(item, showItemGrid[i]);
  }
  for (const auto& [item, grid] : {std::pair<const Item&, const Grid&>{leftItem, leftGrid},
                                   std::pair<const Item&, const Grid&>{rightItem, rightGrid}}) {
    StopTweens(item);
    if (auto a = item.tweenAlpha.lock()) a->from = 0;
    if (auto p = item.tweenPos.lock()) p->from = grid.position;
    if (auto s = item.tweenScale.lock()) s->from = grid.scale;
    Place(item, grid);
    SetAlpha(item, 0);
  }
  // An interrupted turn ends here without the finish callback. The flank indices keep their values
  // until the next SetItemData.
  isDragEnd = true;
  ApplyDepths();
}

// ---- DragRotate -------------------------------------------------------------------------------

void DragRotate::Update() {
  if (UICamera::isOverUI()) return;
  // Taking the press position as the start makes the offset zero in that frame, so the object does
  // not jump.
  if (Input::GetMouseButtonDown(0)) previousPosition = Input::mousePosition();
  if (!Input::GetMouseButton(0)) return;
  const Vector3 mouse = Input::mousePosition();
  offset = mouse - previousPosition;
  previousPosition = mouse;
  // The length of the whole movement sets the angle and the sign of x only the direction: a move
  // of (30, 40) has length 50 and turns 10 degrees. A purely vertical move turns nothing.
  const float angle = offset.magnitude() / 5.0f;
  if (offset.x > 0) {
    transform()->Rotate(Vector3::down(), angle, Space::World);
  } else if (offset.x < 0) {
    transform()->Rotate(Vector3::up(), angle, Space::World);
  }
}
