#pragma once
// SuperScrollTableWrapper: a recycled list whose items may differ in size. maxItemCount items
// are laid out one after another along the scroll direction, each at its measured size, with
// `padding` between neighbouring bounds; items that leave one end are moved to the other end
// and refilled. Vertical lists grow downwards, horizontal ones to the right.
//
// Callbacks are script functions held as Callbacks: onItemRefresh and onItemClick receive
// (collector, data index), onItemInitFinish the array of item collectors (pool order). The
// collector is the item's "ReferenceCollector" component (null when it has none).
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/math/Math.h"
#include "engine/object/Component.h"
#include "engine/object/GameObject.h"
#include "engine/value/Value.h"

namespace engine {
class UIPanel;
class UIScrollView;
class UIWidget;
}  // namespace engine

class SuperScrollTableWrapper : public engine::MonoBehaviour {
 public:
  struct Item {
    int32_t index = 0;
    int32_t dataIndex = 0;
    engine::Bounds bounds;
    engine::Handle<engine::GameObject> go;
    engine::Handle<engine::Transform> tf;
    engine::Handle<engine::Component> collector;
  };

  std::string typeName() const override { return "SuperScrollTableWrapper"; }

  int32_t maxItemCount = 10;
  float padding = 0;
  Callback onItemRefresh;
  Callback onItemClick;
  Callback onItemInitFinish;
  // While set, scrolling recycles nothing.
  bool ignoreOnMove = false;

  std::shared_ptr<engine::UIScrollView> ScrollView();
  std::shared_ptr<engine::UIPanel> Panel();
  // True while the panel is not looked up yet, else whether the scroll view moves sideways.
  bool IsHorScroll();
  int32_t DataSize() const { return dataSize_; }

  // Clear, create maxItemCount items, Resize. ArgumentOutOfRangeException (nothing created)
  // when maxItemCount < 1.
  void SpawnNewList(const std::shared_ptr<engine::GameObject>& prefab, int32_t dataSize, int32_t start);
  void Resize(int32_t size, int32_t start);
  // Refills and lays out every active item: start <= 0 shows the beginning, start > 0 the end.
  void Refresh(int32_t start);
  void SetRefreshCallback(Callback cb) { onItemRefresh = std::move(cb); }
  void SetClickCallback(Callback cb) { onItemClick = std::move(cb); }
  void SetOnItemInitFinish(Callback cb) { onItemInitFinish = std::move(cb); }

  // The clip-move handler.
  void OnMove(engine::UIPanel& panel);

  // Read-only views for tests.
  const std::vector<std::shared_ptr<Item>>& itemList() const { return _itemList; }
  const std::vector<std::shared_ptr<Item>>& itemPool() const { return _itemPool; }
  std::shared_ptr<Item> firstItem() const { return _firstItem; }
  std::shared_ptr<Item> lastItem() const { return _lastItem; }

  void Awake() override;
  void OnDestroy() override;

 private:
  void Clear();
  void InitItems(const std::shared_ptr<engine::GameObject>& prefab);
  void UpdateWidget(const std::shared_ptr<engine::GameObject>& go);
  std::shared_ptr<Item> GetNearbyItem(const Item& item, int32_t offset) const;
  // Refill, re-anchor and measure; false for an item whose object is gone.
  bool Fill(Item& item);
  void OnClick_Item(const std::shared_ptr<engine::GameObject>& go);

  int32_t dataSize_ = 0;
  engine::Handle<engine::UIScrollView> _scrollView;
  engine::Handle<engine::UIPanel> _panel;
  std::vector<std::shared_ptr<Item>> _itemList;
  std::vector<std::shared_ptr<Item>> _itemPool;
  std::shared_ptr<Item> _firstItem;
  std::shared_ptr<Item> _lastItem;
  std::vector<std::shared_ptr<engine::UIWidget>> _widgetList;
  engine::Handle<engine::UIPanel> subscribedPanel_;
  int clipMoveId_ = 0;
};
