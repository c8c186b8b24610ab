/*
 * Checks a list whose rows may differ in size, built from at most maxItemCount reusable items, and
 * the facades that start such lists. SpawnNewList creates the items, lays out as many as there are
 * entries and keeps the rest in a pool. Moving the panel takes an item from one end, refills it
 * through the refresh callback and places it at the other end. Rows get their size inside that
 * callback, so positions depend on filling first and measuring afterwards. The facade tests cover
 * how callbacks, errors and indexes pass from a facade to its wrapper.
 */
#include <string>
#include <vector>

#include "engine/runtime/Log.h"
#include "engine/widgets/UICamera.h"
#include "engine/widgets/UILayout.h"
#include "ui/lists2/SuperScrollFacades.h"
#include "ui/lists2/SuperScrollTableWrapper.h"
#include "ui/tests/Lists2TestSupport.h"

namespace {

using engine::UIScrollView;
using engine::Vector3;
using lists2test::OwnerName;

// One refresh or click call: the item's object name and the entry it was given.
struct Fill {
  std::string item;
  int32_t dataIndex;
};

// A list on a 600 x 800 clip region whose top edge is at y 0 and left edge at x 0; rows are
// top-left pivoted widgets whose height (or width) the refresh callback sets per entry.
class SuperScrollTableWrapperTest : public lists2test::ListTest {
 protected:
  // Has to run before anything else in a test. maxItems limits the item objects, not the entries.
  void Build(UIScrollView::Movement movement, int32_t maxItems = 10) {
    MakeScroll(movement, {300, -400, 600, 800});
    wrapper = content->AddComponent<SuperScrollTableWrapper>();
    wrapper->maxItemCount = maxItems;
    wrapper->SetRefreshCallback([this](const Args& a) {
      fills.push_back({OwnerName(a[0]), a[1].asInt32()});
      // Read at call time, so a test may set sizeOf after Build. While it is empty, rows keep the
      // template's 100 x 100.
      if (sizeOf) {
        auto w = a[0].asObjectOf<engine::Component>()->GetComponent<engine::UIWidget>();
        // Sets both sides to the same length, so one size function serves vertical and horizontal
        // lists.
        if (w) w->SetDimensions(sizeOf(a[1].asInt32()), sizeOf(a[1].asInt32()));
      }
      return Value();
    });
    prefab = MakeTemplate(100, 100, true, "Row");
  }
  // Bounds of an item in the wrapper's space.
  engine::Bounds ItemBounds(const SuperScrollTableWrapper::Item& item) {
    return engine::UITools::CalculateRelativeWidgetBounds(*content->transform(), *item.tf.lock(), true);
  }
  std::shared_ptr<SuperScrollTableWrapper> wrapper;
  std::shared_ptr<engine::GameObject> prefab;
  std::vector<Fill> fills;
  std::function<int(int32_t)> sizeOf;
};

TEST_F(SuperScrollTableWrapperTest, FewEntriesLeaveTheRestInThePoolAndNeverMove) {
  Build(UIScrollView::Movement::Vertical);
  std::vector<std::string> initOrder;
  wrapper->SetOnItemInitFinish([&](const Args& a) {
    for (const auto& v : a[0].asArray().items()) initOrder.push_back(OwnerName(v));
    return Value();
  });
  wrapper->SpawnNewList(prefab, 3, 0);
  ASSERT_EQ(initOrder.size(), 10u);
  // The init callback gets the items from the highest number down, while the laid out list starts
  // with Row0.
  EXPECT_EQ(initOrder.front(), "Row9");
  EXPECT_EQ(initOrder.back(), "Row0");
  EXPECT_EQ(wrapper->itemList().size(), 3u);
  // 10 items minus 3 entries leaves 7, and pooled items are inactive.
  EXPECT_EQ(wrapper->itemPool().size(), 7u);
  EXPECT_EQ(wrapper->itemList()[0]->go->name(), "Row0");
  EXPECT_FALSE(wrapper->itemPool()[0]->go->activeSelf());
  ASSERT_EQ(fills.size(), 3u);
  fills.clear();
  panel->setClipOffset({0, -2000});
  // With every entry already laid out there is nothing to exchange, however far the panel moves.
  EXPECT_TRUE(fills.empty());
}

TEST_F(SuperScrollTableWrapperTest, ShrinkingReturnsItemsFromTheLastPositionDown) {
  Build(UIScrollView::Movement::Vertical);
  wrapper->SpawnNewList(prefab, 25, 0);
  EXPECT_TRUE(wrapper->itemPool().empty());
  wrapper->Resize(5, 0);
  std::vector<int32_t> pool;
  for (const auto& item : wrapper->itemPool()) pool.push_back(item->index);
  // Items are given back from the end of the list, so the pool order is the reverse of the layout
  // order and item 0 keeps entry 0.
  EXPECT_EQ(pool, (std::vector<int32_t>{9, 8, 7, 6, 5}));
  EXPECT_EQ(wrapper->DataSize(), 5);
  EXPECT_EQ(wrapper->firstItem()->dataIndex, 0);
  wrapper->Resize(-4, 0);  // negative behaves as 0: every item back, nothing laid out
  EXPECT_EQ(wrapper->DataSize(), 0);
  EXPECT_EQ(wrapper->itemPool().size(), 10u);
  EXPECT_EQ(wrapper->firstItem(), nullptr);
}

TEST_F(SuperScrollTableWrapperTest, StartAboveZeroShowsTheEnd) {
  Build(UIScrollView::Movement::Vertical);
  // A start value above 0 lays out the last ten entries, 15 to 24, instead of the first ten.
  wrapper->SpawnNewList(prefab, 25, 1);
  // Item index and entry are independent: entry 15 sits on item 6 and entry 24 on item 5. Code
  // must read dataIndex and not work it out from index.
  EXPECT_EQ(wrapper->firstItem()->index, 6);
  EXPECT_EQ(wrapper->firstItem()->dataIndex, 15);
  EXPECT_EQ(wrapper->lastItem()->dataIndex, 24);
  EXPECT_EQ(wrapper->lastItem()->index, 5);
  // Drag amount (1, 1): the content's bottom meets the region's bottom.
  const auto b = view->bounds();
  const auto r = panel->finalClipRegion();
  // The region holds centre and size, with w as the height, so y minus half of w is its bottom
  // edge.
  EXPECT_NEAR(b.min().y, r.y - r.w * 0.5f, 1e-3f);
}

TEST_F(SuperScrollTableWrapperTest, ItemsOfDifferentSizesKeepExactlyThePadding) {
  for (auto movement : {UIScrollView::Movement::Vertical, UIScrollView::Movement::Horizontal}) {
    SCOPED_TRACE(static_cast<int>(movement));
    // The fixture is already set up when the test starts, so each direction first tears that scene
    // down and builds its own.
    TearDown();
    SetUp();
    Build(movement);
    wrapper->padding = 7;
    // Gives sizes 60, 85 and 110 in turn, so neighbours always differ and a layout based on one
    // fixed row size would miss the gap.
    sizeOf = [](int32_t d) { return 60 + 25 * (d % 3); };
    wrapper->SpawnNewList(prefab, 6, 0);
    const auto& items = wrapper->itemList();
    ASSERT_EQ(items.size(), 6u);
    for (size_t i = 1; i < items.size(); ++i) {
      const auto prev = ItemBounds(*items[i - 1]);
      const auto cur = ItemBounds(*items[i]);
      if (movement == UIScrollView::Movement::Vertical) {
        // Y falls down the list, so the gap is the previous row's lower edge minus the current
        // row's upper edge. Horizontally the order is reversed.
        EXPECT_NEAR(prev.min().y - cur.max().y, 7, 1e-3f) << i;
      } else {
        EXPECT_NEAR(cur.min().x - prev.max().x, 7, 1e-3f) << i;
      }
    }
  }
}

TEST_F(SuperScrollTableWrapperTest, VerticalFlingMovesOneItemPerNotification) {
  Build(UIScrollView::Movement::Vertical);
  wrapper->SpawnNewList(prefab, 25, 0);
  EXPECT_TRUE(view->restrictWithinPanel);
  fills.clear();
  panel->setClipOffset({0, -2000});  // far past several rows at once
  // A vertical list moves a single item per offset change, even when the jump passes many rows.
  // Row0 goes from entry 0 to entry 10, placed below ten rows of 100 at y -1000.
  ASSERT_EQ(fills.size(), 1u);
  EXPECT_EQ(fills[0].dataIndex, 10);
  EXPECT_EQ(fills[0].item, "Row0");
  EXPECT_EQ(wrapper->firstItem()->dataIndex, 1);
  EXPECT_EQ(wrapper->itemList()[0]->tf->localPosition(), Vector3(0, -1000, 0));
  EXPECT_FALSE(view->restrictWithinPanel);  // in the middle: no spring-back
  // Each step changes the offset slightly to cause another notification. Going from last entry 10
  // to 24 takes 14 moves; the remaining steps must not run past the end.
  for (int i = 0; i < 20; ++i) panel->setClipOffset({0, -2000.0f - static_cast<float>(i)});
  EXPECT_EQ(wrapper->lastItem()->dataIndex, 24);
  EXPECT_TRUE(view->restrictWithinPanel);  // the last entry is shown
  // Back to the top, one item per notification.
  fills.clear();
  panel->setClipOffset({0, 0});
  ASSERT_EQ(fills.size(), 1u);
  // Going back, the refilled item is put in front and becomes the first one.
  EXPECT_EQ(fills[0].dataIndex, wrapper->firstItem()->dataIndex);
}

TEST_F(SuperScrollTableWrapperTest, HorizontalFlingMovesAllThatAreNeededAtOnce) {
  Build(UIScrollView::Movement::Horizontal);
  wrapper->SpawnNewList(prefab, 40, 0);
  fills.clear();
  panel->setClipOffset({850, 0});  // the region's left edge at x 850
  // Items 100 wide move until only one is left of the edge at 850. Entries 0 to 6 give their items
  // to 10 to 16, and entry 7, spanning 700 to 800, stays as the spare one.
  EXPECT_EQ(fills.size(), 7u);
  EXPECT_EQ(wrapper->firstItem()->dataIndex, 7);
  EXPECT_EQ(wrapper->lastItem()->dataIndex, 16);
  EXPECT_FALSE(view->restrictWithinPanel);
  // Back: items come in front until the first one is left of the edge again.
  fills.clear();
  panel->setClipOffset({250, 0});
  // Edge 250 cuts entry 2, so entry 1 is the spare item to its left. Going from first entry 7 back
  // to 1 refills six items.
  EXPECT_EQ(wrapper->firstItem()->dataIndex, 1);
  EXPECT_EQ(fills.size(), 6u);
  panel->setClipOffset({0, 0});
  EXPECT_EQ(wrapper->firstItem()->dataIndex, 0);
  // With entry 0 shown again, the view may spring back to its edge.
  EXPECT_TRUE(view->restrictWithinPanel);
}

TEST_F(SuperScrollTableWrapperTest, ClicksNeedACollider) {
  Build(UIScrollView::Movement::Vertical);
  std::vector<Fill> clicks;
  wrapper->SetClickCallback([&](const Args& a) {
    clicks.push_back({OwnerName(a[0]), a[1].asInt32()});
    return Value();
  });
  wrapper->SpawnNewList(prefab, 3, 0);
  auto row = wrapper->itemList()[2]->go.lock();
  engine::UIEventListener::Get(row)->onClick(row);
  ASSERT_EQ(clicks.size(), 1u);
  EXPECT_EQ(clicks[0].dataIndex, 2);
  // The third argument leaves out the collider, and such items get no listener at all.
  wrapper->SpawnNewList(MakeTemplate(100, 100, false, "Bare"), 3, 0);
  EXPECT_EQ(wrapper->itemList()[0]->go->GetComponent<engine::UIEventListener>(), nullptr);
}

TEST_F(SuperScrollTableWrapperTest, NoItemsIsACheckedErrorBeforeAnythingIsMade) {
  Build(UIScrollView::Movement::Vertical, 0);
  EXPECT_THROW(wrapper->SpawnNewList(prefab, 5, 0), ScriptError);
  // The item count is checked first, so a failed spawn leaves no children and the data size stays
  // 0.
  EXPECT_EQ(content->transform()->childCount(), 0);
  EXPECT_EQ(wrapper->DataSize(), 0);
  // No items ever made: refreshes and moves have nothing to lay out.
  wrapper->Resize(5, 1);
  panel->setClipOffset({0, -500});
  EXPECT_TRUE(fills.empty());
}

TEST_F(SuperScrollTableWrapperTest, ItemsDestroyedByOthersAreSkipped) {
  Build(UIScrollView::Movement::Vertical);
  wrapper->SpawnNewList(prefab, 25, 0);
  // Removes one of the ten items behind the wrapper's back, so its list now holds a handle to a
  // dead object.
  engine::Object::DestroyImmediate(wrapper->itemList()[3]->go.lock());
  fills.clear();
  wrapper->Refresh(0);
  // Nine of ten: the dead item is passed over and the others are still refilled.
  EXPECT_EQ(fills.size(), 9u);
  // Scrolls with the dead item still in the list, so moving items to the end has to cope with it
  // too.
  for (int i = 0; i < 30; ++i) panel->setClipOffset({0, -100.0f * static_cast<float>(i)});
  wrapper->SpawnNewList(prefab, 4, 0);  // Clear skips the dead object
  EXPECT_EQ(wrapper->itemList().size(), 4u);
}

// ---- facades --------------------------------------------------------------------------------

TEST_F(SuperScrollTableWrapperTest, TableFacadeLogsWhatGoesWrong) {
  Build(UIScrollView::Movement::Vertical);
  auto facade = content->AddComponent<SuperScrollTableFacade>();
  facade->wrapper = wrapper;
  facade->elementPrefab = prefab;
  Callback refresh = [this](const Args& a) {
    fills.push_back({OwnerName(a[0]), a[1].asInt32()});
    return Value();
  };
  int inits = 0;
  facade->SetInit(4, refresh, [&](const Args&) { return Value(++inits); }, nullptr);
  // The init callback runs once for the whole spawn, while the refresh callback runs once per
  // entry.
  EXPECT_EQ(inits, 1);
  EXPECT_EQ(fills.size(), 4u);
  // Passing nullptr as the click callback leaves the wrapper's callback empty.
  EXPECT_FALSE(static_cast<bool>(wrapper->onItemClick));
  wrapper->maxItemCount = 0;
  engine::LogCapture log;
  // The same wrapper error that SpawnNewList throws directly is caught by this facade and written
  // to the log.
  EXPECT_NO_THROW(facade->Init(4, refresh));
  EXPECT_EQ(log.Count(engine::LogType::Error), 2u);
  EXPECT_EQ(log.CountContaining("ArgumentOutOfRangeException"), 1u);
}

TEST_F(SuperScrollTableWrapperTest, TableAndListFacadeChecksItsIndexes) {
  Build(UIScrollView::Movement::Vertical);
  auto facade = content->AddComponent<SuperScrollTableAndListFacade>();
  auto tableGo = Child(rootGo, "Table");
  auto table = tableGo->AddComponent<engine::UITable>();
  int repositions = 0;
  table->onReposition = [&] { ++repositions; };
  facade->tables.push_back(table);
  auto listGo = Child(panel->gameObject(), "List");
  auto list = listGo->AddComponent<SuperScrollListWrapper>();
  auto record = std::make_shared<ScrollListWrapper>();
  record->wrapper = list;
  record->wrapperPrefab = prefab;
  // The list is still empty, so index 1 would leave a hole and is refused, as is a negative index.
  // Index 0 is accepted.
  EXPECT_THROW(facade->SetWrapper(1, record), ScriptError);
  EXPECT_THROW(facade->SetWrapper(-1, record), ScriptError);
  facade->SetWrapper(0, nullptr);
  // Setting the same index again inserts instead of replacing: the record takes slot 0 and the
  // empty entry moves to slot 1. That is why the size is 2.
  facade->SetWrapper(0, record);
  ASSERT_EQ(facade->scrollListWrapper.size(), 2u);
  // An index outside the list: an error, and the tables stay where they are.
  EXPECT_THROW(facade->SetInit(2, 5, {}, {}, {}), ScriptError);
  // The index is checked before the tables are touched, so a failed call has no side effect on
  // them.
  EXPECT_EQ(repositions, 0);
  // The empty slot skips the list but repositions the tables.
  facade->SetInit(1, 5, {}, {}, {});
  EXPECT_EQ(repositions, 1);
  facade->SetInit(0, 5, {}, {}, {});
  EXPECT_EQ(repositions, 2);
  EXPECT_EQ(list->DataSize(), 5);
  // There is only one table, so index 3 is ignored without an error and just the call for index 0
  // adds to the count.
  facade->RepositionTable(3);
  facade->RepositionTable(0);
  EXPECT_EQ(repositions, 3);
}

TEST_F(SuperScrollTableWrapperTest, ListFacadeStartsItsWrapper) {
  Build(UIScrollView::Movement::Vertical);
  auto listGo = Child(panel->gameObject(), "List");
  auto list = listGo->AddComponent<SuperScrollListWrapper>();
  auto facade = listGo->AddComponent<SuperScrollListFacade>();
  facade->wrapper = list;
  facade->elementPrefab = prefab;
  int refreshes = 0, inits = 0;
  facade->SetInit(3, [&](const Args&) { return Value(++refreshes); }, [&](const Args&) { return Value(++inits); },
                  {});
  EXPECT_EQ(list->DataSize(), 3);
  // One refresh for each of the 3 entries; items without an entry are not refreshed.
  EXPECT_EQ(refreshes, 3);
  EXPECT_EQ(inits, 1);
  // The view is switched to horizontal below, which makes the width the side along the scroll
  // axis, so a zero there raises the error.
  list->Grid().cellWidth = 0;
  view->movement = UIScrollView::Movement::Horizontal;
  EXPECT_THROW(facade->Init(3, {}), ScriptError);  // the list facade passes errors on
}

}  // namespace
