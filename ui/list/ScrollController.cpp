/*
 * Lays list entries end to end along one axis and shows those under the viewport with a few pooled
 * items. Edits update datas, the positions and scrollSize; moves and drags change rect; SetItems
 * then runs Layout, which matches the items in itemDic to entries by id. Jumps set rect at once,
 * while tweens and flicks set movePos and let LateUpdate glide there. SetParent has to come before
 * the first data, since it gives rect its size.
 */
#include "ui/list/ScrollController.h"

#include <algorithm>
#include <cmath>

#include "engine/object/Transform.h"
#include "engine/runtime/Time.h"
#include "engine/value/ScriptError.h"
#include "engine/widgets/UICamera.h"
#include "resources/PoolManager.h"
#include "ui/LuaViewHost.h"

namespace {

void CheckIndex(int32_t index, size_t count, const char* what) {
  if (index < 0 || static_cast<size_t>(index) >= count) errors::ArgumentOutOfRange(what);
}

std::shared_ptr<ScrollData> AsScrollData(const Value& v, size_t k) {
  std::shared_ptr<ScrollData> d;
  if (v.is(Value::Kind::Script)) d = std::dynamic_pointer_cast<ScrollData>(v.asScript());
  if (!d) {
    throw ScriptError("InvalidCastException",
                      "element " + std::to_string(k) + " is a " + v.typeName() + ", not a ScrollData");
  }
  return d;
}

}  // namespace

// Puts the viewport back at the start and takes its size from the panel on go; without a panel it
// is 0 by 0.
void ScrollController::SetParent(const std::shared_ptr<engine::GameObject>& go) {
  if (!go || go->destroyed()) errors::ArgumentNull("parent");
  parent = go;
  parentTf = go->transform();
  auto p = go->GetComponent<engine::UIPanel>();
  panelRef = p;
  const engine::Vector2 view = p ? p->GetViewSize() : engine::Vector2{};
  rect = {0, 0, view.x, view.y};
}

// emplace keeps the first object stored under a name, so a second call with the same prefab name
// changes nothing.
void ScrollController::AddPrefab(const std::string& prefab, const std::shared_ptr<engine::GameObject>& obj) {
  prefabDic.emplace(prefab, obj);
}

// The new entry starts where the content ends: in a vertical list, heights 100 and 50 give
// positions 0 and -100 and a scrollSize of -150.
void ScrollController::Add(const std::shared_ptr<ScrollData>& data, bool refresh) {
  if (!data) errors::ArgumentNull("data");
  data->id = dataId++;
  data->position = scrollSize;
  datas.push_back(data);
  scrollSize += Horizontal() ? data->width : -data->height;
  if (refresh) SetItems(false);
}

// Nulls are refused before Clear, so a bad list leaves the old entries in place. Pass a separate
// vector, not datas itself, because Clear empties datas before list is read again.
void ScrollController::SetData(const std::vector<std::shared_ptr<ScrollData>>& list, bool resetRect) {
  for (const auto& d : list) {
    if (!d) errors::ArgumentNull("data");
  }
  Clear(resetRect);
  for (const auto& d : list) Add(d, false);
  if (!resetRect) ClampIntoRange();
  SetItems(true);
}

void ScrollController::SetDataLua(const Args& table, bool resetRect) {
  // All elements are converted before SetData clears anything; a null table empties the list.
  std::vector<std::shared_ptr<ScrollData>> list;
  if (!table.isNull()) {
    for (size_t k = 0; k < table.size(); ++k) list.push_back(AsScrollData(table[k], k));
  }
  SetData(list, resetRect);
}

void ScrollController::SetDataIndexLua(const Args& table) {
  std::vector<std::shared_ptr<ScrollData>> list;
  if (!table.isNull()) {
    for (size_t k = 0; k < table.size(); ++k) list.push_back(AsScrollData(table[k], k));
  }
  for (size_t k = 0; k < list.size(); ++k) list[k]->index = static_cast<int32_t>(k);
}

void ScrollController::Recompute() {
  float total = 0;
  for (const auto& d : datas) {
    d->position = total;
    total += Horizontal() ? d->width : -d->height;
  }
  scrollSize = total;
}

void ScrollController::Insert(const std::shared_ptr<ScrollData>& data, int32_t index) {
  if (!data) errors::ArgumentNull("data");
  // An index equal to the size is allowed and appends.
  if (index < 0 || static_cast<size_t>(index) > datas.size()) errors::ArgumentOutOfRange("index");
  data->id = dataId++;
  datas.insert(datas.begin() + index, data);
  Recompute();
  SetItems(true);
}

void ScrollController::Remove(int32_t index) {
  CheckIndex(index, datas.size(), "index");
  datas.erase(datas.begin() + index);
  Recompute();
  // The content may now end before the viewport: pull the viewport back into range so the
  // remaining entries show at once, as a reload without reset does.
  ClampIntoRange();
  SetItems(true);
}

// Shifts the later entries by the difference: in a vertical list a height going from 100 to 150
// gives a delta of -50 and moves them down. No layout runs here, so the new size shows at the next
// one.
void ScrollController::SetSize(const std::shared_ptr<ScrollData>& data, float size) {
  const int32_t i = GetIndex(data);
  if (i < 0) return;
  float delta;
  if (Horizontal()) {
    delta = size - data->width;
    data->width = size;
  } else {
    delta = data->height - size;
    data->height = size;
  }
  for (size_t k = static_cast<size_t>(i) + 1; k < datas.size(); ++k) datas[k]->position += delta;
  scrollSize += delta;
}

std::shared_ptr<ScrollData> ScrollController::GetData(int32_t index) const {
  CheckIndex(index, datas.size(), "index");
  return datas[static_cast<size_t>(index)];
}

int32_t ScrollController::GetIndex(const std::shared_ptr<ScrollData>& data) const {
  if (!data) return -1;
  auto it = std::find(datas.begin(), datas.end(), data);
  return it == datas.end() ? -1 : static_cast<int32_t>(it - datas.begin());
}

// Relies on lastIndex from the latest layout, which can lie past the end after Clear, hence the
// upper check. With rect.y at -200 and a height of 300, a last entry ending at -500 or higher
// counts as bottom.
bool ScrollController::IsOnBottom() const {
  const int32_t count = Length();
  if (count == 0 || lastIndex < count - 1 || lastIndex >= count) return false;
  // Vertical geometry for both orientations: in a horizontal list rect.y stays 0.
  const auto& d = datas[static_cast<size_t>(lastIndex)];
  return d->position - d->height >= rect.y - rect.height;
}

// -1 means before the viewport, 1 after it and 0 in it, where touching an edge is enough. With
// rect.y at -100, an entry spanning 0 to -50 gives -1.
int32_t ScrollController::GetDataPos(const std::shared_ptr<ScrollData>& d) const {
  if (!d) errors::ArgumentNull("data");
  if (Horizontal()) {
    if (d->position + d->width < rect.x) return -1;
    if (d->position > rect.x + rect.width) return 1;
    return 0;
  }
  if (d->position - d->height > rect.y) return -1;
  if (d->position < rect.y - rect.height) return 1;
  return 0;
}

// Needs the whole entry inside, where GetDataPos accepts a partial overlap.
bool ScrollController::IsDataInRect(const std::shared_ptr<ScrollData>& d) const {
  if (!d) errors::ArgumentNull("data");
  if (Horizontal()) return d->position >= rect.x && d->position + d->width <= rect.x + rect.width;
  if (movement == Movement::Vertical) return d->position <= rect.y && d->position - d->height >= rect.y - rect.height;
  return false;
}

bool ScrollController::IsRectFull() const {
  if (datas.empty()) return false;
  const auto& d = datas.back();
  if (Horizontal()) return scrollSize <= d->position - rect.x + d->width;
  return scrollSize >= d->position - rect.y - d->height;
}

// A vertical scrollSize of -1000 with a height of 300 allows -700 to 0. The inner max and min
// shrink the range to 0 when the content is shorter than the viewport; without them std::clamp
// would get a low bound above its high bound, which it does not allow.
void ScrollController::ClampIntoRange() {
  const float S = scrollSize;
  if (Horizontal()) {
    rect.x = std::clamp(rect.x, 0.0f, std::max(0.0f, S - rect.width));
  } else {
    rect.y = std::clamp(rect.y, std::min(0.0f, S + rect.height), 0.0f);
  }
}

void ScrollController::MoveToPosition(float position, bool isRefresh) {
  Start1() = position;
  ClampIntoRange();
  SetItems(isRefresh);
}

void ScrollController::MoveTo(int32_t index, bool isRefresh) {
  if (index < 0) errors::ArgumentOutOfRange("index");
  if (static_cast<size_t>(index) >= datas.size()) return;
  Start1() = datas[static_cast<size_t>(index)]->position;
  SetItems(isRefresh);
}

// A jump lays out at once and cancels a glide in progress. A tween leaves rect alone and records
// the target, and LateUpdate applies isRefresh on each step.
void ScrollController::ApplyMove(float target, bool isTween, bool isRefresh) {
  if (!isTween) {
    Start1() = target;
    isMove = false;
    isMoveRefresh = false;
    SetItems(isRefresh);
    return;
  }
  movePos = target;
  isMove = true;
  isMoveRefresh = isRefresh;
}

// isTop puts the entry at the viewport start, or the content end at the viewport end if too little
// follows: with scrollSize 1000 and width 300, position 400 gives 400 and position 800 gives 700.
// Without isTop, an entry cut off at the far edge is scrolled just into view: from 0, one at 400
// that is 100 wide gives 200.
void ScrollController::MoveTo(const std::shared_ptr<ScrollData>& d, bool isTop, bool isTween, bool isRefresh) {
  if (!d) errors::ArgumentNull("data");
  const float S = scrollSize, W = rect.width, H = rect.height, p = d->position;
  float T;
  if (Horizontal()) {
    const float x = rect.x;
    if (isTop) {
      T = S - W < 0 ? 0 : (p + W < S ? p : S - W);
    } else if (S < W) {
      T = 0;
    } else if (p + d->width > x + W) {
      T = p + d->width - W;
    } else if (p + d->width > S) {
      T = S - W;
    } else {
      T = std::min(x, S - W);
    }
  } else {
    const float y = rect.y;
    if (S + H > 0) {
      T = 0;
    } else if (isTop) {
      T = p - H < S ? S + H : p;
    } else if (p - d->height < y - H) {
      T = p - d->height + H;
    } else if (p - d->height < S) {
      T = S + H;
    } else {
      T = std::max(y, S + H);
    }
  }
  ApplyMove(T, isTween, isRefresh);
}

// A centre within half a viewport of the content's start or end pins the view there. With
// scrollSize 1000 and width 300, an entry at 400 that is 100 wide has its centre at 450 and gives
// 300.
void ScrollController::MoveToCenter(const std::shared_ptr<ScrollData>& d, bool isTween, bool isRefresh) {
  if (!d) errors::ArgumentNull("data");
  const float S = scrollSize, W = rect.width, H = rect.height;
  float T;
  if (Horizontal()) {
    const float c = d->position + d->width / 2;
    if (S <= W || c <= W / 2) {
      T = 0;
    } else if (c >= S - W / 2) {
      T = S - W;
    } else {
      T = c - W / 2;
    }
  } else {
    const float c = d->position - d->height / 2;
    if (-c <= H / 2) {
      T = 0;
    } else if (c <= S + H / 2) {
      T = S + H;
    } else {
      T = c + H / 2;
    }
  }
  ApplyMove(T, isTween, isRefresh);
}

// Aligns the entry's end with the viewport's end: a vertical entry at -500, 100 high, in a
// viewport of 300 gives -300, which shows -300 to -600.
void ScrollController::MoveToBottom(const std::shared_ptr<ScrollData>& d, bool isTween, bool isRefresh) {
  if (!d) errors::ArgumentNull("data");
  const float S = scrollSize, W = rect.width, H = rect.height;
  float T;
  if (Horizontal()) {
    T = (S <= W || d->width > W) ? 0 : d->position + d->width - W;
  } else {
    T = d->height > H ? 0 : d->position - d->height + H;
  }
  ApplyMove(T, isTween, isRefresh);
}

void ScrollController::Clear(bool resetRect) {
  scrollSize = 0;
  if (resetRect) {
    rect.x = 0;
    rect.y = 0;
  }
  direction = engine::Vector3{};
  isMove = false;
  datas.clear();
  // ReturnItem can run Lua, which may call back into the list, so the loop walks a local map that
  // such calls cannot change.
  auto items = std::move(itemDic);
  itemDic.clear();
  for (auto& [id, h] : items) {
    if (auto item = h.lock()) ReturnItem(item);
  }
}

void ScrollController::Dispose() {
  Clear(true);
  Unhook();
  datas.clear();
  moveCallBack = nullptr;
  nowView.reset();
  parent.reset();
  parentTf.reset();
  itemDic.clear();
  prefabDic.clear();
}

void ScrollController::CallLuaFunction() {
  // The copy keeps the view alive even if the callback replaces or drops nowView.
  if (auto v = nowView) v->ScrollCallBack();
}

// ---- layout --------------------------------------------------------------------------------------

int32_t ScrollController::Search(float v) const {
  // Entries lie edge to edge, so bisection finds the one covering v: with five entries 100 wide,
  // 350 tries entry 2, which ends at 300, then hits entry 3. A v that no entry covers gives 0.
  int32_t hi = Length() - 1;
  if (hi < 1) return 0;
  int32_t lo = 0;
  const bool horizontal = Horizontal();
  while (lo <= hi) {
    const int32_t mid = (lo + hi) / 2;
    const auto& d = *datas[static_cast<size_t>(mid)];
    if (horizontal) {
      if (d.position <= v && v <= d.position + d.width) return mid;
      if (v < d.position) {
        hi = mid - 1;
      } else {
        lo = mid + 1;
      }
    } else {
      if (d.position - d.height <= v && v <= d.position) return mid;
      // Vertical positions fall as the index grows, so the halves swap compared with the
      // horizontal case.
      if (d.position > v) {
        lo = mid + 1;
      } else {
        hi = mid - 1;
      }
    }
  }
  return 0;
}

// moveCallBack runs after the layout and sees the new firstIndex and lastIndex; a callback that
// asks for another layout re-enters this method.
void ScrollController::SetItems(bool refresh) {
  ++layouts_;
  auto p = panelRef.lock();
  if (p) p->setClipping(engine::UIPanel::Clipping::ConstrainButDontClip);
  Layout(refresh);
  if (p) p->setClipping(engine::UIPanel::Clipping::SoftClip);
  if (moveCallBack) moveCallBack();
}

void ScrollController::Layout(bool refresh) {
  // Shown items that this layout does not lay out go back to the pool after it.
  laidOut_.clear();

  const bool horizontal = Horizontal();
  const int32_t count = Length();
  const float x = rect.x, y = rect.y, W = rect.width, H = rect.height;
  firstIndex = Search(horizontal ? x : y);
  lastIndex = 0;
  int32_t i = firstIndex;
  bool stopped = false;
  for (; i < count; ++i) {
    const auto& d = datas[static_cast<size_t>(i)];
    // Strict comparisons keep an entry that only touches an edge. Of ten entries 100 wide, x at
    // 100 and W at 300 lay out indexes 1 to 4; entry 5 starts at 500 and ends the loop, as later
    // entries lie further on.
    const bool outside = horizontal ? (d->position + d->width < x || d->position > x + W)
                                    : (d->position - d->height > y || d->position < y - H);
    if (outside) {
      stopped = true;
      break;
    }
    std::shared_ptr<ScrollItem> item;
    if (auto it = itemDic.find(d->id); it != itemDic.end()) item = it->second.lock();
    laidOut_.push_back(d->id);
    if (item) {
      if (refresh) item->SetData(d);
    } else {
      // An item the engine destroyed: forget it and take a new one.
      itemDic.erase(d->id);
      item = TakeItem(d->prefab);
      // Nothing is stored in itemDic for this entry, so the next layout that reaches it tries
      // again.
      if (!item) continue;
      item->SetData(d);
      itemDic[d->id] = item;
    }
    if (horizontal) {
      // Items are placed relative to the viewport start: an entry at 400 with x at 250 sits at
      // 150.
      item->SetPosition(d->position - x, d->axisPos);
    } else {
      item->SetPosition(d->axisPos, d->position - y);
    }
  }
  if (stopped) {
    lastIndex = horizontal ? (i < count - 1 ? i - 1 : i) : i - 1;
    if (lastIndex == 0) lastIndex = i;
  } else {
    // An empty list ends here with -1.
    lastIndex = i == count ? count - 1 : i;
  }
  leaving_.clear();
  // A view shows a handful of items: a plain scan beats sorting them; many are sorted first.
  constexpr size_t kScanned = 32;
  const bool scan = laidOut_.size() <= kScanned;
  if (!scan) std::sort(laidOut_.begin(), laidOut_.end());
  for (const auto& [id, h] : itemDic) {
    const bool laid = scan ? std::find(laidOut_.begin(), laidOut_.end(), id) != laidOut_.end()
                           : std::binary_search(laidOut_.begin(), laidOut_.end(), id);
    if (!laid) leaving_.push_back(id);
  }
  // Erasing waits until the map has been walked. Each id is looked up afresh and erased before its
  // item goes back, because ReturnItem can run Lua that changes itemDic.
  for (int32_t id : leaving_) {
    auto it = itemDic.find(id);
    if (it == itemDic.end()) continue;
    auto item = it->second.lock();
    itemDic.erase(it);
    if (item) ReturnItem(item);
  }
}

std::shared_ptr<ScrollItem> ScrollController::TakeItem(const std::string& prefab) {
  auto self = std::static_pointer_cast<ScrollController>(shared_from_this());
  auto parentT = parentTf.lock();
  // A pooled instance first; then the list's own template; only then the pool's registry load.
  auto& pool = PoolManager::Instance();
  auto it = prefabDic.find(prefab);
  const bool own = it != prefabDic.end() && it->second && !it->second->destroyed();
  if (auto go = (pool.IsHasPool(prefab) || !own) ? pool.GetAtPool(prefab, parentT) : nullptr) {
    auto item = go->GetComponent<ScrollItem>();
    if (!item) {
      pool.AddToPool(prefab, go);
      return nullptr;
    }
    // ReturnItem leaves scrollCtrl set, so an item coming back to the same list skips Init and its
    // Lua call.
    if (item->scrollCtrl.get() != this) item->Init(self);
    return item;
  }
  if (!own) return nullptr;
  auto go = InstantiateTemplateObject(it->second);
  if (!go) return nullptr;
  // ReturnItem uses the object's name as the pool key, so a clone must carry the prefab name to be
  // found again.
  go->setName(prefab);
  auto tf = go->transform();
  if (parentT) tf->SetParent(parentT, false);
  tf->setLocalPosition({0, 0, 0});
  tf->setLocalRotation(engine::Quaternion::identity());
  tf->setLocalScale({1, 1, 1});
  if (auto par = parent.lock()) go->setLayer(par->layer());
  auto item = go->GetComponent<ScrollItem>();
  if (!item) return nullptr;
  item->Init(self);
  return item;
}

void ScrollController::ReturnItem(const std::shared_ptr<ScrollItem>& item) {
  auto go = item->ownerUnchecked();
  if (!go || go->destroyed()) return;
  item->Clear();
  PoolManager::Instance().AddToPool(go->name(), go);
}

// ---- drags and moves -------------------------------------------------------------------------------

void ScrollController::Start() {
  UIScrollView::Start();
  onDragStarted = [this] { OnDragStart(); };
}

void ScrollController::OnDragStart() {
  startTime = engine::Time::realtimeSinceStartup();
  if (dragEndId_ != 0) return;
  // The event is shared and can outlive the list, so the handler holds a handle to lock rather
  // than this.
  engine::Handle<ScrollController> self(std::static_pointer_cast<ScrollController>(shared_from_this()));
  dragEndId_ = engine::UICamera::onDragEnd.Add([self](std::shared_ptr<engine::GameObject>) {
    if (auto s = self.lock()) s->OnDragEnd();
  });
}

// An id of 0 means not registered, so repeated calls do nothing.
void ScrollController::Unhook() {
  if (dragEndId_ != 0) engine::UICamera::onDragEnd.Remove(dragEndId_);
  dragEndId_ = 0;
}

// A quick release glides on; a slower one starts a glide only if the viewport was dragged to or
// past an end.
void ScrollController::OnDragEnd() {
  Unhook();
  if (engine::Time::realtimeSinceStartup() - startTime <= kFlickTime) {
    SetMovePos(true);
  } else {
    RestrictWithinBounds(false, Horizontal(), !Horizontal());
  }
}

void ScrollController::OnDestroy() {
  Unhook();
  // The view usually owns the list's object: holding it past the object would keep both.
  nowView.reset();
  moveCallBack = nullptr;
}

// The viewport moves against the content: a drag of -5 in x adds 5 to rect.x. It may pass the ends
// here, since rect is not clamped during the drag, and the delta is kept for a flick.
void ScrollController::MoveRelative(const engine::Vector3& relative) {
  isMove = false;
  direction = relative;
  if (Horizontal()) {
    rect.x -= relative.x;
  } else {
    rect.y -= relative.y;
  }
  // Comes before the new layout, so lastIndex is still the one from the previous layout.
  if (IsOnBottom()) CallLuaFunction();
  SetItems(false);
}

// With scrollSize 1000 and width 300, a rect.x of 350 gives false, while 0, 700 or -40 starts a
// glide and gives true. An instant request does nothing.
bool ScrollController::RestrictWithinBounds(bool instant, bool horizontal, bool vertical) {
  (void)horizontal;
  (void)vertical;
  if (instant) return false;
  const float S = scrollSize;
  if (Horizontal()) {
    if (0 < rect.x && rect.x < S - rect.width) return false;
  } else {
    if (S + rect.height < rect.y && rect.y < 0) return false;
  }
  SetMovePos(true);
  scrollAmount = 0;
  return true;
}

// kFlickFactor is negative because the viewport moves against the drag. With scrollSize 1000 and
// width 300, a delta of -5 at 400 gives 500, and a delta of -20 asks for 800 but is held at 700.
// Content shorter than the viewport goes to 0.
void ScrollController::SetMovePos(bool isSpeed) {
  const float S = scrollSize;
  float target;
  if (Horizontal()) {
    if (S - rect.width < 0) {
      target = 0;
    } else {
      float t = rect.x;
      if (isSpeed) t += direction.x * kFlickFactor;
      target = std::min(std::max(t, 0.0f), S - rect.width);
    }
  } else {
    if (S + rect.height > 0) {
      target = 0;
    } else {
      float t = rect.y;
      if (isSpeed) t += direction.y * kFlickFactor;
      target = std::max(std::min(t, 0.0f), S + rect.height);
    }
  }
  movePos = target;
  isMove = true;
}

void ScrollController::LateUpdate() {
  if (!isMove) return;
  // Read before the last step clears isMoveRefresh, so the final layout still refreshes.
  const bool refresh = isMoveRefresh;
  float& start = Start1();
  // Covers a share of what remains: at 0.02 s per frame a fifth, so a distance of 100 becomes 80,
  // then 64. The cap at 1 keeps frames longer than 0.1 s from overshooting.
  start = start + (movePos - start) * std::min(1.0f, engine::Time::deltaTime() * 10.0f);
  if (std::fabs(movePos - start) < 1) {
    start = movePos;
    isMove = false;
    isMoveRefresh = false;
  }
  SetItems(refresh);
}
