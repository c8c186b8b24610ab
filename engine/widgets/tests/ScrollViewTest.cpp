/*
 * Exercises scrolling and the layout helpers around it with positions that can be worked out by
 * hand. A scroll view moves its panel one way and the clip offset the other, so the visible region
 * stays put while the content slides through it. Drags, momentum, springs, scroll bars and wrapped
 * content all act on that pair. Time passes only through Frame(), and an explicit step makes each
 * decay a known exponential. The later tests cover grids, tables, position springs and widget
 * bounds without a scroll view.
 */
#include <cmath>
#include <string>
#include <vector>

#include "engine/widgets/UILayout.h"
#include "engine/widgets/UIScrollView.h"
#include "engine/widgets/tests/WidgetTestUtil.h"

namespace engine {
namespace {

// Widget bounds pass through world space (the UI root's scale), so they are compared to a
// thousandth of a pixel.
void ExpectNear(const Vector3& got, const Vector3& want) {
  EXPECT_NEAR(got.x, want.x, 1e-3f);
  EXPECT_NEAR(got.y, want.y, 1e-3f);
  EXPECT_NEAR(got.z, want.z, 1e-3f);
}

// A vertical scroll view whose soft-clipped region is 300 x 200 around the panel's origin
// (no softness), with three 300 x 100 rows at y 50, -50 and -150: the content spans y -200 to
// 100, so its top meets the region's top and it can move up by 100.
class ScrollViewTest : public WidgetTest {
 protected:
  void SetUp() override {
    WidgetTest::SetUp();
    panel = Panel("Scroll", 1);
    panel->setClipping(UIPanel::Clipping::SoftClip);
    panel->setBaseClipRegion({0, 0, 300, 200});
    panel->clipSoftness = {0, 0};
    // Added after the clip region is set and before the rows exist; the tests read the bounds only
    // once SetUp has finished, so the rows are counted.
    view = panel->gameObject()->AddComponent<UIScrollView>();
    view->movement = UIScrollView::Movement::Vertical;
    for (int i = 0; i < 3; ++i) {
      auto s = Sprite(panel->gameObject(), "row" + std::to_string(i), atlasA, "bg", 1, {0, 50.0f - 100.0f * i, 0}, true);
      s->SetDimensions(300, 100);
      // Passes touches on a row to the scroll view; the injected touch test depends on it.
      s->gameObject()->AddComponent<UIDragScrollView>();
      rows.push_back(s);
    }
  }
  float y() const { return panel->transform()->localPosition().y; }
  // The content position and the clip offset always move together.
  void ExpectContentAt(float expectedY) {
    EXPECT_NEAR(y(), expectedY, 1e-4f);
    // The opposite sign is what keeps the clipped region fixed on screen while the panel moves.
    EXPECT_NEAR(panel->clipOffset().y, -expectedY, 1e-4f);
  }
  std::shared_ptr<UIPanel> panel;
  std::shared_ptr<UIScrollView> view;
  std::vector<std::shared_ptr<UISprite>> rows;
};

TEST_F(ScrollViewTest, BoundsDragAmountAndResetPosition) {
  const Bounds& b = view->bounds();
  // The lowest row is centred at -150 and reaches 50 further down, to -200. The highest is centred
  // at 50 and reaches up to 100.
  EXPECT_EQ(b.min(), Vector3(-150, -200, 0));
  EXPECT_EQ(b.max(), Vector3(150, 100, 0));
  EXPECT_TRUE(view->canMoveVertically());
  EXPECT_FALSE(view->canMoveHorizontally());
  view->SetDragAmount(0, 1, false);  // bottom edges meet
  ExpectContentAt(100);
  // The amount is a share of the hidden 100 px, so 0.5 puts the content at 50.
  view->SetDragAmount(0.25f, 0.5f, false);  // x ignored: the view does not move sideways
  ExpectContentAt(50);
  EXPECT_EQ(panel->transform()->localPosition().x, 0);
  // Set by hand to show that a reset also stops a glide in progress.
  view->currentMomentum = {0, 5, 0};
  view->ResetPosition();
  ExpectContentAt(0);
  EXPECT_EQ(view->currentMomentum, Vector3::zero());
  // Bounds are cached until invalidated.
  rows[2]->transform()->setLocalPosition({0, -250, 0});
  // The row now reaches down to -250 - 50 = -300, yet the old value is returned until the bounds
  // are invalidated.
  EXPECT_EQ(view->bounds().min().y, -200);
  view->InvalidateBounds();
  EXPECT_EQ(view->bounds().min().y, -300);
}

TEST_F(ScrollViewTest, RestrictWithinBoundsAtEachEdge) {
  struct Case {
    const char* name;
    float startY;   // content position before
    bool changed;   // whether it had to move
    float resultY;  // after an instant restriction
  };
  // The allowed positions run from 0 to 100, both ends included. A start beyond either end is
  // brought back to that end.
  const std::vector<Case> cases = {
      {"inside", 40, false, 40},
      {"at the top edge", 0, false, 0},
      {"at the bottom edge", 100, false, 100},
      {"pulled below the top", -30, true, 0},
      {"pushed past the bottom", 130, true, 100},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Starts each case from position 0, because MoveRelative adds to wherever the last case left
    // the content.
    view->ResetPosition();
    view->MoveRelative({0, c.startY, 0});
    // Gives the restriction a speed to cancel. It must be zero after a correction, or the content
    // would drift straight out again.
    view->currentMomentum = {0, 3, 0};
    EXPECT_EQ(view->RestrictWithinBounds(true), c.changed);
    ExpectContentAt(c.resultY);
    if (c.changed) {
      EXPECT_EQ(view->currentMomentum, Vector3::zero());
    }
  }
  // Content smaller than the region keeps its top at the region's top.
  rows[0]->gameObject()->SetActive(false);
  rows[1]->gameObject()->SetActive(false);
  view->ResetPosition();  // the last row alone, 200 below the region's top
  ExpectContentAt(200);
}

TEST_F(ScrollViewTest, ReleasedOutsideTheBoundsSpringsBackExactly) {
  view->Press(true);
  view->Drag({0, -60});  // inside before the move: the whole delta
  ExpectContentAt(-60);
  // The test for being outside looks at the position before the move, so this drag is halved to
  // -10 and ends at -70.
  view->Drag({0, -20});  // outside now: half of it
  ExpectContentAt(-70);
  view->Press(false);
  // Releasing the press outside the bounds adds the spring to the panel, aimed at the nearest
  // allowed position.
  auto spring = panel->GetComponent<SpringPanel>();
  ASSERT_TRUE(spring);
  EXPECT_TRUE(spring->enabled());
  EXPECT_EQ(spring->target, Vector3::zero());
  // The spring covers 1 - exp(-8 dt) of the way left each frame.
  view->currentMomentum = Vector3::zero();
  Frame(0.25);
  // With strength 8 and a step of 0.25 the factor is 1 - exp(-2), about 0.865, so one frame goes
  // from -70 to about -9.5.
  const float f = SpringFactor(8, 0.25f);
  ExpectContentAt(-70 + 70 * f);
  int frames = 1;
  // The frame limit ends the loop if the spring fails to settle, and the check after it then
  // reports the failure.
  while (spring->enabled() && frames < 100) {
    Frame(0.25);
    ++frames;
  }
  EXPECT_FALSE(spring->enabled());
  // Compared exactly, since easing alone would only come close to the target; the spring must
  // place the panel on it before switching off.
  EXPECT_EQ(y(), 0.0f);  // snapped onto the target
  EXPECT_EQ(panel->clipOffset().y, 0.0f);
}

TEST_F(ScrollViewTest, MomentumGlidesTheRestOfTheWayAfterRelease) {
  view->Press(true);
  view->Drag({0, 30});
  // The drag blends 30 x 0.35 = 10.5 into a momentum of zero with a weight of 0.67, giving about
  // 7.035.
  const float m = (30 * 0.35f) * 0.67f;
  EXPECT_NEAR(view->currentMomentum.y, m, 1e-5f);
  view->Press(false);
  Frame(0.25);
  // Momentum decays by exp(-9 dt). After 0.25 it is down to about a tenth, 0.74, and the other
  // 6.29 has been added to the position.
  EXPECT_NEAR(view->currentMomentum.y, m * std::exp(-9.0f * 0.25f), 1e-4f);
  // The momentum is the distance still to glide.
  EXPECT_NEAR(y() + view->currentMomentum.y, 30 + m, 1e-4f);
  // Five seconds are enough for the momentum to be cut to exactly zero. The small remainder
  // dropped by that cut is why the position is checked only to a hundredth.
  Frames(20, 0.25);
  EXPECT_EQ(view->currentMomentum, Vector3::zero());
  EXPECT_NEAR(y(), 30 + m, 1e-2f);
}

TEST_F(ScrollViewTest, MomentumOnlyViewsStayWithinBoundsAndLockStopsDrags) {
  view->dragEffect = UIScrollView::DragEffect::Momentum;
  view->Press(true);
  view->Drag({0, -40});
  // This drag effect has no spring to bring the content back, so the drag itself is clamped: -40
  // stops at 0 and +150 stops at 100.
  ExpectContentAt(0);
  view->Drag({0, 150});
  ExpectContentAt(100);
  view->Press(false);
  UIScrollView::IsLock = true;
  view->Press(true);
  view->Drag({0, -50});
  ExpectContentAt(100);
  EXPECT_FALSE(view->isDragging());
  view->Press(false);
  // The lock is static and shared by all scroll views, so leaving it set would stop drags in later
  // tests.
  UIScrollView::IsLock = false;
}

TEST_F(ScrollViewTest, InjectedTouchesDragThroughTheRowsAndReportTheStartOnce) {
  int started = 0, finished = 0;
  view->onDragStarted = [&] { ++started; };
  view->onDragFinished = [&] { ++finished; };
  // Runs a frame before the first touch, so the view and its rows are set up when the input
  // arrives.
  Frame();
  Input::Inject(InputEvent::TouchDown(540, 960));
  // A frame after each event has the view handle them one at a time, as a real drag would arrive.
  Frame();
  Input::Inject(InputEvent::TouchMove(540, 1010));  // 50 up: past the threshold of 40
  Frame();
  Input::Inject(InputEvent::TouchMove(540, 1030));
  Frame();
  EXPECT_TRUE(view->isDragging());
  // Both moves count in full, 50 + 20 = 70; the threshold decides when the drag starts and is not
  // taken off the distance.
  ExpectContentAt(70);
  Input::Inject(InputEvent::TouchUp());
  // Changed before the frame that handles the release, which is when momentum or a spring would
  // otherwise take over.
  view->dragEffect = UIScrollView::DragEffect::None;  // no glide: the position stays exact
  Frame();
  EXPECT_EQ(started, 1);
  EXPECT_EQ(finished, 1);
  ExpectContentAt(70);
}

TEST_F(ScrollViewTest, ScrollBarsFollowTheContentAndMoveIt) {
  auto bar = Child(rootGo, "bar")->AddComponent<UIScrollBar>();
  view->verticalScrollBar = bar;
  Frame();  // Start links the bar
  // The bar's size is the visible share of the content, 200 of 300 px.
  EXPECT_NEAR(bar->barSize(), 200.0f / 300.0f, 1e-6f);
  EXPECT_EQ(bar->value(), 0);
  view->MoveRelative({0, 50, 0});
  // The value is the share of the hidden 100 px already scrolled, so 50 gives 0.5.
  EXPECT_NEAR(bar->value(), 0.5f, 1e-6f);
  // The link works both ways: setting the bar to its end scrolls the content to its bottom limit.
  bar->setValue(1);
  ExpectContentAt(100);
}

// ---- wrap content ------------------------------------------------------------------------------

class WrapContentTest : public ScrollViewTest {
 protected:
  void SetUp() override {
    ScrollViewTest::SetUp();
    // The base fixture's rows would add to the content and its bounds, so they are removed at
    // once, and the pointers with them.
    for (auto& r : rows) Object::DestroyImmediate(r->gameObject());
    rows.clear();
    content = Child(panel->gameObject(), "content");
    wrap = content->AddComponent<UIWrapContent>();
    wrap->itemSize = 100;
    for (int i = 0; i < 4; ++i) {
      auto s = Sprite(content, "item" + std::to_string(i), atlasA, "btn", 1, {0, -100.0f * i, 0});
      items.push_back(s->gameObject());
    }
    // Records each fill as "name:wrapIndex:realIndex", so a test can check which child was filled,
    // in what order and how often.
    wrap->onInitializeItem = [this](const std::shared_ptr<GameObject>& go, int wrapIndex, int realIndex) {
      filled.push_back(go->name() + ":" + std::to_string(wrapIndex) + ":" + std::to_string(realIndex));
    };
  }
  std::vector<float> Ys() const {
    std::vector<float> out;
    for (auto& i : items) out.push_back(i->transform()->localPosition().y);
    return out;
  }
  std::shared_ptr<GameObject> content;
  std::shared_ptr<UIWrapContent> wrap;
  std::vector<std::shared_ptr<GameObject>> items;
  std::vector<std::string> filled;
};

TEST_F(WrapContentTest, ChildrenWrapAroundTheRegionWithTheirRealIndex) {
  Frame();  // Start: sorted, placed, the child beyond half the span wraps, all filled
  // Four items of 100 span 400, so a child may lie at most 200 from the region's centre. item3
  // starts 300 below it, moves up by the whole span to 100 and gets the real index -1.
  EXPECT_EQ(Ys(), (std::vector<float>{0, -100, -200, 100}));
  // item3 is listed twice, once when it wraps and once when all the children are filled, so a
  // handler must cope with repeated calls for the same index.
  EXPECT_EQ(filled, (std::vector<std::string>{"item0:0:0", "item1:1:1", "item2:2:2", "item3:3:-1", "item3:3:-1"}));
  // Culling: one item beyond the region on each side stays; -200 is exactly one item out.
  EXPECT_FALSE(items[2]->activeSelf());
  // With no index range the content has no end, so the view must not be held to any bounds.
  EXPECT_FALSE(view->restrictWithinPanel);
  filled.clear();
  view->MoveRelative({0, 150, 0});  // the region moves down to -250..-50
  // The region's centre is now -150. item3 at 100 is 250 away, more than half the span, and drops
  // by 400 to -300; item0 is only 150 away and stays.
  EXPECT_EQ(Ys(), (std::vector<float>{0, -100, -200, -300}));
  EXPECT_EQ(filled, (std::vector<std::string>{"item3:3:3"}));
  EXPECT_TRUE(items[2]->activeSelf());
}

TEST_F(WrapContentTest, AnIndexRangeKeepsChildrenAndRestrictsTheView) {
  wrap->minIndex = 0;
  wrap->maxIndex = 3;
  Frame();
  EXPECT_EQ(Ys(), (std::vector<float>{0, -100, -200, -300}));  // -1 is out of range
  EXPECT_TRUE(view->restrictWithinPanel);
  filled.clear();
  view->MoveRelative({0, 250, 0});  // region -350..-150: item0 would become index 4
  // The region's centre is -250, so item0 is 250 away and would move to -400. That is index 4,
  // above the maximum of 3, so it stays and nothing is filled.
  EXPECT_EQ(Ys(), (std::vector<float>{0, -100, -200, -300}));
  EXPECT_TRUE(filled.empty());
  wrap->SortAlphabetically();
  EXPECT_EQ(Ys(), (std::vector<float>{0, -100, -200, -300}));
}

// ---- tables, grids, springs and helpers ---------------------------------------------------------

TEST_F(WidgetTest, GridPlacesCellsByArrangementSortingAndLineLength) {
  struct Case {
    const char* name;
    UIGrid::Arrangement arrangement;
    int maxPerLine;
    UIGrid::Sorting sorting;
    std::vector<Vector3> expected;  // for children c, a, b in creation order
  };
  // In "by name" the order is a, b, c at x 0, 50 and 100. The expected list follows creation
  // order, so c comes first with 100.
  const std::vector<Case> cases = {
      {"one row", UIGrid::Arrangement::Horizontal, 0, UIGrid::Sorting::None, {{0, 0, 0}, {50, 0, 0}, {100, 0, 0}}},
      {"rows of two", UIGrid::Arrangement::Horizontal, 2, UIGrid::Sorting::None, {{0, 0, 0}, {50, 0, 0}, {0, -40, 0}}},
      {"columns of two", UIGrid::Arrangement::Vertical, 2, UIGrid::Sorting::None, {{0, 0, 0}, {0, -40, 0}, {50, 0, 0}}},
      {"by name", UIGrid::Arrangement::Horizontal, 0, UIGrid::Sorting::Alphabetic, {{100, 0, 0}, {0, 0, 0}, {50, 0, 0}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new parent for each case keeps the children of earlier cases out of the grid.
    auto go = Child(rootGo, c.name);
    std::vector<std::shared_ptr<GameObject>> kids = {Child(go, "c"), Child(go, "a"), Child(go, "b")};
    auto grid = go->AddComponent<UIGrid>();
    grid->cellWidth = 50;
    grid->cellHeight = 40;
    grid->arrangement = c.arrangement;
    grid->maxPerLine = c.maxPerLine;
    grid->sorting = c.sorting;
    grid->Reposition();
    for (size_t i = 0; i < kids.size(); ++i) EXPECT_EQ(kids[i]->transform()->localPosition(), c.expected[i]) << i;
  }
  // Custom order, inactive children skipped.
  auto go = Child(rootGo, "custom");
  auto a = Child(go, "a");
  auto b = Child(go, "b");
  // Its odd position would be overwritten if the grid gave it a cell, so finding it unchanged
  // proves that it was skipped.
  auto hidden = Child(go, "hidden", {7, 7, 0});
  hidden->SetActive(false);
  auto grid = go->AddComponent<UIGrid>();
  grid->cellWidth = 10;
  grid->sorting = UIGrid::Sorting::Custom;
  // A negative result puts x first, so the larger name leads and b is placed before a.
  grid->onCustomSort = [](const std::shared_ptr<Transform>& x, const std::shared_ptr<Transform>& y) {
    return x->gameObject()->name() > y->gameObject()->name() ? -1 : 1;
  };
  int repositioned = 0;
  grid->onReposition = [&] { ++repositioned; };
  grid->Reposition();
  EXPECT_EQ(b->transform()->localPosition(), Vector3(0, 0, 0));
  EXPECT_EQ(a->transform()->localPosition(), Vector3(10, 0, 0));
  EXPECT_EQ(hidden->transform()->localPosition(), Vector3(7, 7, 0));
  EXPECT_EQ(repositioned, 1);
}

TEST_F(WidgetTest, TableSizesColumnsAndRowsByTheirWidgets) {
  auto go = Child(rootGo, "table");
  auto table = go->AddComponent<UITable>();
  table->columns = 2;
  // Padding is added on both sides of a cell: 10 px to each column's width and 4 px to each row's
  // height.
  table->padding = {5, 2};
  // Cells: 120 x 60 (btn), 64 x 64 (icon), 300 x 300 (bg) with centred pivots.
  auto a = Sprite(go, "a", atlasA, "btn", 0);
  auto b = Sprite(go, "b", atlasB, "icon", 0);
  auto c = Sprite(go, "c", atlasA, "bg", 0);
  table->Reposition();
  // Column widths 300 (a, c) and 64 (b); row heights 64 and 300.
  ExpectNear(a->transform()->localPosition(), Vector3(5 + 60, -2 - 30, 0));
  // The first column takes 300 + 10, then come 5 of padding and half of the icon's 64, which gives
  // x = 347. The pivot is centred, so the position is the middle of the widget.
  ExpectNear(b->transform()->localPosition(), Vector3(300 + 10 + 5 + 32, -2 - 32, 0));
  ExpectNear(c->transform()->localPosition(), Vector3(5 + 150, -(64 + 4 + 2) - 150, 0));
  // Rows now stack upwards, so the second row's offset of 220 turns from negative to positive.
  table->direction = UITable::Direction::Up;
  table->Reposition();
  ExpectNear(c->transform()->localPosition(), Vector3(5 + 150, 64 + 4 + 2 + 150, 0));
}

TEST_F(WidgetTest, SpringPositionEasesToItsTargetAndFinishes) {
  auto go = Child(rootGo, "s");
  auto sp = SpringPosition::Begin(go, {100, 0, 0}, 4);
  int finished = 0;
  sp->onFinished.Add([&] {
    ++finished;
    // The current spring is set while its callbacks run, so a handler can tell which one has
    // finished.
    EXPECT_EQ(SpringPosition::current(), sp.get());
  });
  Frame(0.25);
  const float f = SpringFactor(4, 0.25f);
  EXPECT_NEAR(go->transform()->localPosition().x, 100 * f, 1e-4f);
  Frame(0.25);
  // Each frame covers the same share of what is left, not of the whole way. The factor is 1 -
  // exp(-1), about 0.632, so x goes to about 63.2 and then to about 86.5.
  EXPECT_NEAR(go->transform()->localPosition().x, 100 * f + (100 - 100 * f) * f, 1e-3f);
  Frames(40, 0.25);
  EXPECT_EQ(go->transform()->localPosition(), Vector3(100, 0, 0));
  EXPECT_FALSE(sp->enabled());
  // The count stays at one although frames go on running after the spring arrives.
  EXPECT_EQ(finished, 1);
  EXPECT_EQ(SpringFactor(4, 0), 0);
}

TEST_F(WidgetTest, AddChildAndRelativeWidgetBounds) {
  auto tmpl = GameObject::CreateTemplate("Cell");
  auto inner = GameObject::CreateTemplate("Inner");
  inner->transform()->SetParent(tmpl->transform(), false);
  tmpl->transform()->setLocalPosition({3, 4, 0});
  auto parent = Child(rootGo, "parent");
  auto copy = UITools::AddChild(parent, tmpl);
  ASSERT_TRUE(copy);
  EXPECT_EQ(copy->name(), "Cell");
  EXPECT_EQ(copy->transform()->parent(), parent->transform());
  // The layer must also reach the nested child, or part of the copied cell would be on another
  // layer than the rest.
  EXPECT_EQ(copy->layer(), kUI);
  EXPECT_EQ(copy->transform()->GetChild(0)->gameObject()->layer(), kUI);
  EXPECT_EQ(copy->transform()->localPosition(), Vector3(3, 4, 0));
  // With no template, a new empty child is made under the parent.
  auto empty = UITools::AddChild(parent, nullptr);
  EXPECT_EQ(empty->transform()->parent(), parent->transform());

  // The holder sits far from the origin, so bounds that were not relative to it would be off by
  // 1000 in x.
  auto holder = Child(rootGo, "holder", {1000, 0, 0});
  Sprite(holder, "a", atlasA, "btn", 0, {0, 0, 0});
  auto far = Sprite(holder, "b", atlasB, "icon", 0, {200, 100, 0});
  far->gameObject()->SetActive(false);
  Bounds all = UITools::CalculateRelativeWidgetBounds(*holder->transform());  // inactive included
  ExpectNear(all.min(), Vector3(-60, -30, 0));
  // The icon is 64 px wide and high around (200, 100), so its far corner is (232, 132). The near
  // corner of the union comes from the 120 x 60 button.
  ExpectNear(all.max(), Vector3(232, 132, 0));
  // Passing false leaves out the inactive icon, and what remains is the button's own box.
  Bounds active = UITools::CalculateRelativeWidgetBounds(*holder->transform(), *holder->transform(), false);
  ExpectNear(active.center, Vector3(0, 0, 0));
  ExpectNear(active.extents, Vector3(60, 30, 0));
  // This parent has children but no widgets, and the result is an empty box of zero size.
  Bounds none = UITools::CalculateRelativeWidgetBounds(*parent->transform());
  EXPECT_EQ(none.size(), Vector3::zero());
}

}  // namespace
}  // namespace engine
