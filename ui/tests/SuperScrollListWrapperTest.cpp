/*
 * Checks a scrolling list that shows many data entries with a small fixed set of item objects
 * grouped in lines. The first and last data lines stay pinned to their own items, while the lines
 * between form a ring that is renumbered as the panel's clip offset changes. Each test sets up the
 * scroll view and grid, registers callbacks, calls SpawnNewList and then moves the panel or calls
 * a refresh. Results are read from the recorded callbacks and from the items' positions. Moving
 * the clip offset updates the list within the same call, so no frame has to pass before the
 * checks.
 */
#include <string>
#include <vector>

#include "engine/widgets/UICamera.h"
#include "ui/lists2/SuperScrollListWrapper.h"
#include "ui/tests/Lists2TestSupport.h"

namespace {

using engine::UIScrollView;
using engine::Vector3;
using engine::Vector4;
using lists2test::OwnerName;

// Holds the arguments of one callback call, in callback order. The click test reuses it because
// clicks pass the same three values.
struct Refill {
  std::string item;
  int32_t dataIndex;
  int32_t itemIndex;
};

// A vertical list 800 high, cells 200 x -200, three per line.
class SuperScrollListWrapperTest : public lists2test::ListTest {
 protected:
  void SetUp() override {
    ListTest::SetUp();
    // The region is given as centre and size, so centre y -400 with height 800 puts the top edge
    // at 0, level with the first item.
    MakeScroll(UIScrollView::Movement::Vertical, {300, -400, 600, 800});
    wrapper = content->AddComponent<SuperScrollListWrapper>();
    // With three per line, item i lands in column i % 3 and row i / 3, so entries run across
    // before they run down.
    wrapper->Grid().arrangement = SuperScrollListWrapper::InternalGrid::Arrangement::Vertical;
    wrapper->Grid().setMaxPerLine(3);
    // Must be registered before SpawnNewList, because spawning already fills the items and the
    // tests count those calls.
    wrapper->SetRefreshCallback([this](const Args& a) {
      refills.push_back({OwnerName(a[0]), a[1].asInt32(), a[2].asInt32()});
      return Value();
    });
    prefab = MakeTemplate(200, 200);
  }
  // Lists the data line held by each ring slot in storage order, not in screen order. After
  // scrolling, the numbers therefore need not ascend.
  std::vector<int32_t> RingIndices() const {
    std::vector<int32_t> out;
    for (const auto& l : wrapper->scrollLines()) out.push_back(l.index);
    return out;
  }
  std::shared_ptr<SuperScrollListWrapper> wrapper;
  std::shared_ptr<engine::GameObject> prefab;
  std::vector<Refill> refills;
};

TEST_F(SuperScrollListWrapperTest, CreatesNineLinesOfThreeAndPinsTheEnds) {
  std::vector<std::string> initNames;
  wrapper->SetOnItemInitFinish([&](const Args& a) {
    for (const auto& v : a[0].asArray().items()) initNames.push_back(OwnerName(v));
    return Value();
  });
  wrapper->SpawnNewList(prefab, 100, 0);
  // Nine lines of three give 27 items, however many entries there are.
  ASSERT_EQ(wrapper->items().size(), 27u);
  EXPECT_EQ(wrapper->items().front()->gameObject()->name(), "Item00");
  EXPECT_EQ(wrapper->items().back()->gameObject()->name(), "Item26");
  ASSERT_EQ(initNames.size(), 27u);
  EXPECT_EQ(initNames[5], "Item05");
  // Item 4 is slot 1 of line 1.
  EXPECT_EQ(wrapper->items()[4]->localPosition(), Vector3(200, -200, 0));
  EXPECT_EQ(wrapper->DataLineSize(), 34);
  ASSERT_NE(wrapper->lastLine(), nullptr);
  EXPECT_EQ(wrapper->lastLine()->index, 33);
  EXPECT_EQ(wrapper->lastLine()->activeCount, 1);
  // The ring's 7 lines plus the two pinned ones make up the 9 item lines.
  EXPECT_EQ(wrapper->scrollLineSize(), 7);
  EXPECT_EQ(wrapper->ItemLineSize(), 9);
  // The last line sits where data line 33 belongs; only its first member is shown.
  const auto& last = wrapper->lastLine()->members;
  EXPECT_EQ(last[0].tf->localPosition(), Vector3(0, -200 * 33, 0));
  EXPECT_TRUE(last[0].tf->gameObject()->activeSelf());
  EXPECT_FALSE(last[1].tf->gameObject()->activeSelf());
  EXPECT_EQ(RingIndices(), (std::vector<int32_t>{1, 2, 3, 4, 5, 6, 7}));
  // Pinned lines first (entries 0-2 and 99), then the ring (entries 3-23).
  ASSERT_EQ(refills.size(), 3u + 1u + 21u);
  EXPECT_EQ(refills[3].dataIndex, 99);
  // Item and entry numbers differ here: the last line owns items 24 to 26 but shows entries from
  // 99 on.
  EXPECT_EQ(refills[3].item, "Item24");
  EXPECT_EQ(refills[3].itemIndex, 24);
  EXPECT_EQ(refills.back().dataIndex, 23);
}

TEST_F(SuperScrollListWrapperTest, FewEntriesUseNoRingLine) {
  // Five entries fill two lines: entries 0 to 2 in the first and 3 and 4 in the last. Both are
  // pinned, so nothing is left for the ring.
  wrapper->SpawnNewList(prefab, 5, 0);
  EXPECT_EQ(wrapper->scrollLineSize(), 0);
  EXPECT_EQ(wrapper->lastLine()->index, 1);
  EXPECT_EQ(wrapper->lastLine()->activeCount, 2);
  // An index of -1 marks a ring line that holds no data line.
  for (const auto& l : wrapper->scrollLines()) EXPECT_EQ(l.index, -1);
  refills.clear();
  panel->setClipOffset({0, -450});
  EXPECT_TRUE(refills.empty());
  EXPECT_EQ(wrapper->scrollLinesIndexStart(), -1);
}

TEST_F(SuperScrollListWrapperTest, ScrollingRenumbersOnlyTheLinesThatChanged) {
  wrapper->SpawnNewList(prefab, 100, 0);
  refills.clear();
  // The top clip edge 450 below the first item: the ring starts at data line 2.
  panel->setClipOffset({0, -450});
  EXPECT_EQ(wrapper->scrollLinesIndexStart(), 2);
  EXPECT_EQ(RingIndices(), (std::vector<int32_t>{8, 2, 3, 4, 5, 6, 7}));
  ASSERT_EQ(refills.size(), 3u);
  EXPECT_EQ(refills[0].dataIndex, 24);
  EXPECT_EQ(refills[0].item, "Item03");
  EXPECT_EQ(wrapper->items()[3]->localPosition(), Vector3(0, -1600, 0));
  // Far beyond the end the start stays at last line - ring size.
  refills.clear();
  panel->setClipOffset({0, -100000});
  EXPECT_EQ(wrapper->scrollLinesIndexStart(), 33 - 7);
  // Back above the top: line 1.
  panel->setClipOffset({0, 5000});
  EXPECT_EQ(wrapper->scrollLinesIndexStart(), 1);
  EXPECT_EQ(RingIndices(), (std::vector<int32_t>{1, 2, 3, 4, 5, 6, 7}));
}

TEST_F(SuperScrollListWrapperTest, RefreshSpecifiedItemOnlyRefillsWhatIsShown) {
  wrapper->SpawnNewList(prefab, 100, 0);
  struct Case {
    int32_t entry;
    size_t refills;
  } cases[] = {{50, 0}, {4, 1}, {99, 1}, {100, 0}, {-1, 0}, {0, 1}};
  for (const auto& c : cases) {
    refills.clear();
    wrapper->RefreshSpecifiedItem(c.entry);
    ASSERT_EQ(refills.size(), c.refills) << "entry " << c.entry;
    if (c.refills) {
      EXPECT_EQ(refills[0].dataIndex, c.entry);
    }
  }
  refills.clear();
  wrapper->RefreshAllItems();
  // 3 in the first line, 21 in the ring and 1 in the last; the two unused members of the last line
  // get no call.
  EXPECT_EQ(refills.size(), 25u);
}

TEST_F(SuperScrollListWrapperTest, ClicksReportEntryAndItem) {
  std::vector<Refill> clicks;
  wrapper->SetClickCallback([&](const Args& a) {
    clicks.push_back({OwnerName(a[0]), a[1].asInt32(), a[2].asInt32()});
    return Value();
  });
  wrapper->SpawnNewList(prefab, 100, 0);
  auto listener = wrapper->items()[25]->GetComponent<engine::UIEventListener>();
  ASSERT_NE(listener, nullptr);
  listener->onClick(wrapper->items()[25]->gameObject());  // member 1 of the last line
  listener = wrapper->items()[4]->GetComponent<engine::UIEventListener>();
  listener->onClick(wrapper->items()[4]->gameObject());
  ASSERT_EQ(clicks.size(), 1u);  // item 25 is an unused member of the last line
  EXPECT_EQ(clicks[0].dataIndex, 4);
  EXPECT_EQ(clicks[0].itemIndex, 4);
}

TEST_F(SuperScrollListWrapperTest, SecondSpawnInOneFrameSeesOnlyTheNewItems) {
  wrapper->SpawnNewList(prefab, 100, 0);
  // Keeps the old transform alive past the second spawn, so it can be compared with its
  // replacement and checked after the frame.
  auto oldFirst = wrapper->items()[0].lock();
  wrapper->SpawnNewList(prefab, 100, 0);
  ASSERT_EQ(wrapper->items().size(), 27u);
  EXPECT_FALSE(wrapper->items()[0] == engine::Handle<engine::Transform>(oldFirst));
  for (size_t i = 0; i < 27; ++i) {
    EXPECT_EQ(wrapper->items()[i]->gameObject()->name(), "Item" + std::string(i < 10 ? "0" : "") + std::to_string(i));
  }
  EXPECT_EQ(wrapper->items()[0]->localPosition(), Vector3(0, 0, 0));
  EXPECT_EQ(wrapper->items()[5]->localPosition(), Vector3(400, -200, 0));
  // The replaced items no longer count as children even before the frame ends, so code that walks
  // the children meets only the new ones.
  EXPECT_EQ(content->transform()->childCount(), 27);
  Frame();
  EXPECT_TRUE(oldFirst->destroyed());
  EXPECT_EQ(content->transform()->childCount(), 27);
}

TEST_F(SuperScrollListWrapperTest, MissingLinesMeanNothingToDo) {
  wrapper->SpawnNewList(prefab, 100, 0);
  wrapper->Clear();
  refills.clear();
  // The new size is stored even though there are no lines to lay out.
  wrapper->Resize(5);
  wrapper->RefreshAllItems();
  wrapper->RefreshSpecifiedItem(2);
  wrapper->LocateSpecifiedItem(2);
  EXPECT_TRUE(refills.empty());
  EXPECT_EQ(wrapper->DataSize(), 5);
  EXPECT_EQ(wrapper->firstLine(), nullptr);
}

TEST_F(SuperScrollListWrapperTest, ZeroCellAlongTheAxisIsACheckedError) {
  wrapper->SpawnNewList(prefab, 10, 0);
  // The view scrolls vertically, so the height is the cell side that matters here.
  wrapper->Grid().cellHeight = 0;
  try {
    wrapper->SpawnNewList(prefab, 50, 0);
    FAIL() << "no error";
  } catch (const ScriptError& e) {
    EXPECT_EQ(e.typeName(), "OverflowException");
  }
  // The error comes before the old list is touched: items, data size and objects are still those
  // of the first spawn.
  EXPECT_EQ(wrapper->items().size(), 27u);
  EXPECT_EQ(wrapper->DataSize(), 10);
  EXPECT_TRUE(wrapper->items()[0]);
}

TEST_F(SuperScrollListWrapperTest, ANonScrollingViewGetsNoLines) {
  // With no single scroll axis no lines are built, yet the data size is still recorded.
  view->movement = UIScrollView::Movement::Unrestricted;
  wrapper->SpawnNewList(prefab, 30, 0);
  EXPECT_TRUE(wrapper->items().empty());
  EXPECT_EQ(wrapper->DataSize(), 30);
  EXPECT_TRUE(refills.empty());
}

TEST_F(SuperScrollListWrapperTest, PivotShiftsTheGrid) {
  wrapper->Grid().pivot = engine::UIWidget::Pivot::Center;
  wrapper->Grid().setMaxPerLine(0);  // stored as 1
  EXPECT_EQ(wrapper->LineCapacity(), 1);
  int repositions = 0;
  wrapper->onReposition = [&] { ++repositions; };
  wrapper->SpawnNewList(prefab, 3, 0);
  // 9 items in one column: X 0, Y 8 -> the column is centred on y = -800.
  EXPECT_EQ(wrapper->items()[0]->localPosition(), Vector3(0, 800, 0));
  EXPECT_EQ(repositions, 1);
}

// A horizontal list 800 wide, one cell per line.
class SuperScrollListWrapperHorizontalTest : public lists2test::ListTest {};

TEST_F(SuperScrollListWrapperHorizontalTest, LocatingTheLastEntryLeavesNoGap) {
  MakeScroll(UIScrollView::Movement::Horizontal, {400, -100, 800, 200});
  auto wrapper = content->AddComponent<SuperScrollListWrapper>();
  wrapper->SpawnNewList(MakeTemplate(200, 200), 10, 0);
  ASSERT_EQ(wrapper->items().size(), 9u);
  EXPECT_EQ(wrapper->lastLine()->members[0].tf->localPosition(), Vector3(1800, 0, 0));
  // Sum that fixes where the clip region appears in the parent. Locating may move the panel and
  // its offset, but this sum has to stay the same or the view would jump.
  const float anchor = panel->transform()->localPosition().x + panel->clipOffset().x + panel->baseClipRegion().x;
  wrapper->LocateSpecifiedItem(9);
  EXPECT_EQ(panel->baseClipRegion().x, 0);
  const Vector4 r = panel->finalClipRegion();
  // Centring on the entry's x of 1800 would put the right edge at 2200, past the content. The
  // centre stops at 1600 instead, and 1600 + 400 is 2000.
  EXPECT_FLOAT_EQ(r.x + r.z * 0.5f, 2000);  // right edge on the content's right edge
  EXPECT_FLOAT_EQ(panel->transform()->localPosition().x + panel->clipOffset().x, anchor);
  // A middle entry is centred as it is.
  wrapper->LocateSpecifiedItem(4);
  // Entry 4 sits at 4 * 200 = 800 and has enough content on both sides to be centred there.
  EXPECT_FLOAT_EQ(panel->finalClipRegion().x, 800);
  EXPECT_FLOAT_EQ(panel->transform()->localPosition().x + panel->clipOffset().x, anchor);
}

}  // namespace

namespace {

TEST_F(SuperScrollListWrapperHorizontalTest, TheRingFollowsTheLeftEdge) {
  MakeScroll(engine::UIScrollView::Movement::Horizontal, {400, -100, 800, 200});
  auto wrapper = content->AddComponent<SuperScrollListWrapper>();
  std::vector<int32_t> refilled;
  wrapper->SetRefreshCallback([&](const Args& a) {
    refilled.push_back(a[1].asInt32());
    return Value();
  });
  wrapper->SpawnNewList(MakeTemplate(200, 200), 30, 0);
  EXPECT_EQ(wrapper->scrollLinesIndexStart(), 1);
  refilled.clear();
  panel->setClipOffset({650, 0});  // the left clip edge 650 right of the first item
  EXPECT_EQ(wrapper->scrollLinesIndexStart(), 3);
  EXPECT_EQ(refilled, (std::vector<int32_t>{8, 9}));  // only the two lines that changed
  EXPECT_EQ(wrapper->items()[1]->localPosition(), engine::Vector3(1600, 0, 0));
}

}  // namespace
