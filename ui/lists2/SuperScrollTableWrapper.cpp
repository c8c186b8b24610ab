/*
 * Lays out a fixed set of items end to end and reuses them while the panel scrolls. SpawnNewList
 * fills the pool, Resize moves as many items as the data needs into the active list, and Refresh
 * gives them consecutive data indices and positions. The active list is a ring: an item keeps its
 * slot, while _firstItem and _lastItem mark where the shown run starts and ends. OnMove turns the
 * ring by giving the item at one end the next data index at the other. Both paths call Fill before
 * placing an item, because placement needs its measured bounds.
 */
#include "ui/lists2/SuperScrollTableWrapper.h"

#include <algorithm>

#include "engine/render/Physics.h"
#include "engine/widgets/UICamera.h"
#include "engine/widgets/UIPanel.h"
#include "engine/widgets/UIScrollView.h"
#include "engine/widgets/UIWidget.h"
#include "ui/lists2/ListSupport.h"

using namespace engine;

std::shared_ptr<UIScrollView> SuperScrollTableWrapper::ScrollView() {
  if (auto s = _scrollView.lock()) return s;
  auto s = gameObject()->GetComponentInParent<UIScrollView>(true);
  _scrollView = s;
  return s;
}

std::shared_ptr<UIPanel> SuperScrollTableWrapper::Panel() {
  if (auto p = _panel.lock()) return p;
  auto s = ScrollView();
  auto p = s ? s->GetComponent<UIPanel>() : nullptr;
  _panel = p;
  return p;
}

bool SuperScrollTableWrapper::IsHorScroll() {
  // Reads the cached handle without looking the panel up, so a vertical list is recognised only
  // after Panel() has run, which Awake takes care of.
  if (!_panel.lock()) return true;
  auto s = ScrollView();
  return s && s->canMoveHorizontally();
}

void SuperScrollTableWrapper::Awake() {
  auto p = Panel();
  if (!p) return;
  // The handler holds a weak pointer, so the panel's subscription does not keep this wrapper
  // alive.
  std::weak_ptr<SuperScrollTableWrapper> weak = std::static_pointer_cast<SuperScrollTableWrapper>(shared_from_this());
  clipMoveId_ = p->onClipMove.Add([weak](UIPanel& panel) {
    auto self = weak.lock();
    if (!self || self->destroyed()) return;
    lists2::RunLogged("SuperScrollTableWrapper.OnMove", [&] { self->OnMove(panel); });
  });
  subscribedPanel_ = p;
}

void SuperScrollTableWrapper::OnDestroy() {
  // Removes the handler from the panel that received it, using the id Add returned, so other
  // subscribers stay in place.
  if (auto p = subscribedPanel_.lock()) p->onClipMove.Remove(clipMoveId_);
  subscribedPanel_.reset();
}

void SuperScrollTableWrapper::SpawnNewList(const std::shared_ptr<GameObject>& prefab, int32_t dataSize, int32_t start) {
  // Every later modulo runs over the active count: at least one item is required.
  if (maxItemCount < 1) errors::ArgumentOutOfRange("maxItemCount");
  // The count check comes before this, so a refused call leaves the old list intact. InitItems
  // must precede Resize, which draws its items from the pool.
  Clear();
  InitItems(prefab);
  Resize(dataSize, start);
}

void SuperScrollTableWrapper::Clear() {
  auto drop = [](std::vector<std::shared_ptr<Item>>& list) {
    for (auto& item : list) {
      if (auto go = item->go.lock()) {
        go->SetActive(false);
        Object::Destroy(go);
      }
    }
    list.clear();
  };
  drop(_itemPool);
  drop(_itemList);
  // The ends share ownership of their items, so they are dropped too; OnMove returns early while
  // they are null.
  _firstItem.reset();
  _lastItem.reset();
  dataSize_ = 0;
}

void SuperScrollTableWrapper::InitItems(const std::shared_ptr<GameObject>& prefab) {
  auto self = gameObject();
  std::weak_ptr<SuperScrollTableWrapper> weak = std::static_pointer_cast<SuperScrollTableWrapper>(shared_from_this());
  for (int32_t i = 0; i < maxItemCount; ++i) {
    auto item = std::make_shared<Item>();
    item->index = i;
    auto go = UITools::AddChild(self, prefab);
    if (go) {
      go->setName((prefab ? prefab->name() : go->name()) + std::to_string(i));
      item->go = go;
      item->tf = go->transform();
      item->collector = lists2::FindCollector(go);
      go->SetActive(false);
      if (go->GetComponent<Collider>()) {
        // The handler captures no data index, since the item will show other data after recycling;
        // OnClick_Item looks the index up at click time.
        UIEventListener::Get(go)->onClick = [weak](const std::shared_ptr<GameObject>& clicked) {
          auto w = weak.lock();
          if (!w || w->destroyed()) return;
          lists2::RunLogged("SuperScrollTableWrapper.OnClick_Item", [&] { w->OnClick_Item(clicked); });
        };
      }
    }
    // An item is pooled even when no object was created for it; Fill later returns false for it.
    _itemPool.push_back(std::move(item));
  }
  // Resize takes from the back, so reversing makes item 0 come out first. With 10 items the pool
  // runs 9 to 0, and onItemInitFinish receives the collectors in that order.
  std::reverse(_itemPool.begin(), _itemPool.end());
  if (onItemInitFinish) {
    Args collectors = Args::Empty();
    for (auto& item : _itemPool) collectors.push_back(lists2::CollectorValue(item->collector));
    onItemInitFinish(Args{Value(collectors)});
  }
}

void SuperScrollTableWrapper::Resize(int32_t size, int32_t start) {
  size = std::max(size, 0);
  dataSize_ = size;
  _firstItem.reset();
  _lastItem.reset();
  // Surplus items leave from the back, which keeps each remaining index equal to its slot.
  // Shrinking from 10 to 7 pools items 9, 8 and 7, and growing again takes 7 back first, restoring
  // the old order.
  while (static_cast<int32_t>(_itemList.size()) > dataSize_) {
    auto item = _itemList.back();
    if (auto go = item->go.lock()) go->SetActive(false);
    _itemPool.push_back(item);
    _itemList.pop_back();
  }
  while (!_itemPool.empty() && static_cast<int32_t>(_itemList.size()) < dataSize_) {
    auto item = _itemPool.back();
    _itemPool.pop_back();
    if (auto go = item->go.lock()) go->SetActive(true);
    item->index = static_cast<int32_t>(_itemList.size());
    _itemList.push_back(item);
  }
  Refresh(start);
}

std::shared_ptr<SuperScrollTableWrapper::Item> SuperScrollTableWrapper::GetNearbyItem(const Item& item,
                                                                                      int32_t offset) const {
  const int32_t n = static_cast<int32_t>(_itemList.size());
  if (n == 0) return nullptr;
  // One wrap is enough for offsets within the ring size: with 10 items, slot 9 plus 1 gives 0 and
  // slot 0 minus 1 gives 9.
  int32_t pos = item.index + offset;
  if (pos < 0) pos += n;
  else if (pos >= n) pos -= n;
  if (pos < 0 || pos >= n) return nullptr;
  return _itemList[static_cast<size_t>(pos)];
}

void SuperScrollTableWrapper::UpdateWidget(const std::shared_ptr<GameObject>& go) {
  _widgetList.clear();
  for (auto& w : go->GetComponentsInChildren<UIWidget>(true)) _widgetList.push_back(std::move(w));
  for (auto& w : _widgetList) {
    w->ResetAnchors();
    w->UpdateAnchors();
  }
  _widgetList.clear();
}

// The caller sets dataIndex first. The callback may change the content, so anchors are updated
// after it and the bounds measured last. The bounds are relative to the item's own transform and
// so can be taken before the item is placed.
bool SuperScrollTableWrapper::Fill(Item& item) {
  auto go = item.go.lock();
  auto tf = item.tf.lock();
  if (!go || !tf) return false;
  if (onItemRefresh) onItemRefresh(Args{lists2::CollectorValue(item.collector), Value(item.dataIndex)});
  if (!item.go.lock()) return false;  // the callback may destroy the object
  UpdateWidget(go);
  item.bounds = UITools::CalculateRelativeWidgetBounds(*tf);
  return true;
}

void SuperScrollTableWrapper::Refresh(int32_t start) {
  if (dataSize_ <= 0) return;
  const int32_t n = static_cast<int32_t>(_itemList.size());
  if (n == 0) return;  // no items were created: nothing to lay out (and no modulo by zero)
  std::shared_ptr<Item> first;
  if (start <= 0) {
    first = _itemList[0];
    first->dataIndex = 0;
  } else {
    // Any slot can start the ring, as the loop below wraps around. With 25 entries and 10 items
    // this picks slot 6 for data 15, and slot 5 ends up with data 24.
    first = _itemList[static_cast<size_t>((dataSize_ - n + 1) % n)];
    first->dataIndex = dataSize_ - n;
  }
  _firstItem = first;
  _lastItem.reset();
  for (int32_t k = 0; k < n; ++k) {
    std::shared_ptr<Item> p = k == 0 ? first : _itemList[static_cast<size_t>((first->index + k) % n)];
    p->dataIndex = first->dataIndex + k;
    if (k == 0) {
      if (auto tf = p->tf.lock()) tf->setLocalPosition(Vector3::zero());
    }
    if (!Fill(*p)) continue;  // an item whose object is gone is skipped
    auto tf = p->tf.lock();
    auto prevTf = _lastItem ? _lastItem->tf.lock() : nullptr;
    if (_lastItem && prevTf) {
      const Vector3 prev = prevTf->localPosition();
      if (IsHorScroll()) {
        // Offsets the item so that its near edge lies one padding past the previous far edge. With
        // the previous item at x 100, its max 50, padding 10 and a new min of -50, the item goes
        // to 210 and its left edge to 160.
        tf->setLocalPosition(prev + Vector3(_lastItem->bounds.max().x + padding - p->bounds.min().x, 0, 0));
      } else {
        tf->setLocalPosition(prev + Vector3(0, _lastItem->bounds.min().y - padding - p->bounds.max().y, 0));
      }
    }
    _lastItem = p;
  }
  if (auto s = ScrollView()) {
    // Stops leftover scrolling and discards the old content bounds before jumping to the start (0)
    // or the end (1).
    s->currentMomentum = Vector3::zero();
    s->InvalidateBounds();
    const float a = start > 0 ? 1.0f : 0.0f;
    s->SetDragAmount(a, a, false);
  }
}

void SuperScrollTableWrapper::OnMove(UIPanel& panel) {
  // Equal counts mean each data entry already has its own item, so nothing needs recycling.
  if (ignoreOnMove || dataSize_ == static_cast<int32_t>(_itemList.size())) return;
  if (!_firstItem || !_lastItem || _itemList.empty()) return;
  const auto corners = panel.worldCorners();
  // A corner of an item's bounds carried into world space by a transform.
  auto worldOf = [](const Transform* carrier, const Vector3& local) { return carrier->TransformPoint(local); };
  // Moves the last item in front of the first; false when an object is gone.
  auto moveBackward = [&](bool horizontal) {
    auto oldFirst = _firstItem;
    auto moved = _lastItem;
    auto oldFirstTf = oldFirst->tf.lock();
    if (!oldFirstTf || !moved->tf.lock()) return false;
    _firstItem = moved;
    // The item before the moved one in the ring becomes the new end. If the first showed 6 and the
    // last 15, the moved item now shows 5 and the new last shows 14.
    _lastItem = GetNearbyItem(*moved, -1);
    moved->dataIndex = oldFirst->dataIndex - 1;
    if (!Fill(*moved)) return false;
    const Vector3 at = oldFirstTf->localPosition();
    if (horizontal) {
      moved->tf->setLocalPosition(at + Vector3(oldFirst->bounds.min().x - padding - moved->bounds.max().x, 0, 0));
    } else {
      moved->tf->setLocalPosition(at + Vector3(0, oldFirst->bounds.max().y + padding - moved->bounds.min().y, 0));
    }
    return true;
  };
  // Moves the first item behind the last.
  auto moveForward = [&](bool horizontal) {
    auto oldLast = _lastItem;
    auto moved = _firstItem;
    auto oldLastTf = oldLast->tf.lock();
    if (!oldLastTf || !moved->tf.lock()) return false;
    _firstItem = GetNearbyItem(*moved, 1);
    _lastItem = moved;
    moved->dataIndex = oldLast->dataIndex + 1;
    if (!Fill(*moved)) return false;
    const Vector3 at = oldLastTf->localPosition();
    if (horizontal) {
      moved->tf->setLocalPosition(at + Vector3(oldLast->bounds.max().x + padding - moved->bounds.min().x, 0, 0));
    } else {
      moved->tf->setLocalPosition(at + Vector3(0, oldLast->bounds.min().y - padding - moved->bounds.max().y, 0));
    }
    return true;
  };
  auto nextAfterFirst = [&]() -> std::shared_ptr<Transform> {
    auto next = GetNearbyItem(*_firstItem, 1);
    return next ? next->tf.lock() : nullptr;
  };

  if (!IsHorScroll()) {
    const float top = corners[1].y;
    auto firstTf = _firstItem->tf.lock();
    if (!firstTf) return;
    // The first item's bottom edge is below the panel's top, so an earlier entry is needed above
    // it. A vertical list moves at most one item per call.
    if (_firstItem->dataIndex > 0 && worldOf(firstTf.get(), _firstItem->bounds.min()).y < top) {
      moveBackward(false);
    } else if (_lastItem->dataIndex < dataSize_ - 1) {
      auto carrier = nextAfterFirst();
      // The first item's bounds are tested at its neighbour's position. With equal sizes, the
      // second item must also be past the edge, so one hidden item stays in front and the list
      // does not flip back and forth.
      if (carrier && worldOf(carrier.get(), _firstItem->bounds.min()).y > top) moveForward(false);
    }
  } else {
    const float left = corners[0].x;
    bool movedBack = false;
    // Each pass moves one item; at most one pass per item and data entry keeps a broken
    // layout from spinning.
    for (int32_t guard = 0; _firstItem->dataIndex > 0 && guard <= dataSize_; ++guard) {
      auto firstTf = _firstItem->tf.lock();
      if (!firstTf || worldOf(firstTf.get(), _firstItem->bounds.max()).x <= left) break;
      if (!moveBackward(true)) break;
      movedBack = true;
    }
    // Forward moves are tried only when no item went backward, so one call turns the ring in a
    // single direction.
    if (!movedBack) {
      for (int32_t guard = 0; _lastItem->dataIndex < dataSize_ - 1 && guard <= dataSize_; ++guard) {
        auto carrier = nextAfterFirst();
        if (!carrier || worldOf(carrier.get(), _firstItem->bounds.max()).x >= left) break;
        if (!moveForward(true)) break;
      }
    }
  }
  if (auto s = ScrollView()) {
    // The scroll view is held within the panel only once the ring has reached either end of the
    // data.
    s->restrictWithinPanel = _firstItem->dataIndex == 0 || _lastItem->dataIndex == dataSize_ - 1;
  }
}

void SuperScrollTableWrapper::OnClick_Item(const std::shared_ptr<GameObject>& go) {
  if (!onItemClick || !go) return;
  for (auto& item : _itemList) {
    if (item->go.lock() == go) {
      onItemClick(Args{lists2::CollectorValue(item->collector), Value(item->dataIndex)});
      return;
    }
  }
}
