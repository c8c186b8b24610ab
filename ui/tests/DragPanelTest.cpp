/*
 * Exercises a carousel whose row of slots turns by one entry on a drag, a click or a direct call,
 * and a second component that rotates a model with the mouse. The fixture creates the children,
 * Build connects the callbacks, Data supplies the entries and SetItemData fills the slots; filling
 * without data raises, so that order matters. A turn then runs over engine frames, which
 * FinishTurn plays out before the helpers read back entries, depths and positions. Records are
 * keyed by object name, since objects change slots while keeping their entry.
 */
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "engine/runtime/Input.h"
#include "engine/runtime/Log.h"
#include "engine/value/ScriptError.h"
#include "engine/widgets/UITweener.h"
#include "engine/widgets/tests/WidgetTestUtil.h"
#include "ui/widgets2/DragPanel.h"

namespace {

using engine::GameObject;
using engine::Input;
using engine::InputEvent;
using engine::Vector2;
using engine::Vector3;

// A carousel of five visible slots 200 apart (scales 0.6, 0.8, 1, 0.8, 0.6) between a left
// spare "L" and a right spare "R"; its callbacks record which entry each object was given
// and every selection report.
class DragPanelTest : public engine::WidgetTest {
 protected:
  // Stops before Init, so a test can still set the minimum depth first. The children are created
  // in row order, and the tests expect Init to take the outer two as spares.
  void SetUp() override {
    WidgetTest::SetUp();
    carousel = Child(rootGo, "Carousel");
    const float scales[5] = {0.6f, 0.8f, 1.0f, 0.8f, 0.6f};
    Child(carousel, "L", {-600, 0, 0});
    for (int i = 0; i < 5; ++i) {
      auto s = Child(carousel, "S" + std::to_string(i), {-400.0f + 200.0f * static_cast<float>(i), 0, 0});
      s->transform()->setLocalScale({scales[i], scales[i], 1});
    }
    Child(carousel, "R", {600, 0, 0});
    panel = carousel->AddComponent<DragPanel>();
  }
  void Build() {
    panel->Init(
        [this](const Args& a) {
          shown[a[0].asObjectOf<GameObject>()->name()] = a[1].toInt32();
          ++fills;
          return Value();
        },
        [this](const Args& a) {
          reports.push_back(a[0].asObjectOf<GameObject>()->name() + ":" + std::to_string(a[1].toInt32()));
          return Value();
        });
  }
  // Entry k holds the value k, so an entry and its index read the same in the expectations. With n
  // = 0 the panel gets an empty table, not a missing one.
  void Data(int n) {
    Args a = Args::Empty();
    for (int i = 0; i < n; ++i) a.push_back(Value(i));
    panel->SetLuaData(Value(a));
  }
  // Entries shown by the visible slots, left to right.
  std::vector<int> Slots() {
    // operator[] yields 0 for an object that was never filled, so a missing fill looks like entry
    // 0 here; the fills counter tells the two apart.
    std::vector<int> out;
    for (auto& item : panel->showItemList) out.push_back(shown[item.gameObject.lock()->name()]);
    return out;
  }
  std::vector<int> Depths() {
    std::vector<int> out;
    for (auto& item : panel->showItemList) out.push_back(item.panel.lock()->depth());
    return out;
  }
  std::vector<float> Xs() {
    std::vector<float> out;
    for (auto& item : panel->showItemList) out.push_back(item.transform.lock()->localPosition().x);
    return out;
  }
  // The object's turn about world Y in (-180, 180].
  static float Yaw(const std::shared_ptr<GameObject>& go) {
    float y = go->transform()->eulerAngles().y;
    return y > 180 ? y - 360 : y;
  }
  std::shared_ptr<GameObject> SlotObject(int i) { return panel->showItemList[static_cast<size_t>(i)].gameObject.lock(); }
  // 40 frames of 1/60 s are about 0.67 s. This has to outlast a turn, because the final positions
  // and the selection report come at its end.
  void FinishTurn() { Frames(40, 1.0 / 60.0); }

  std::shared_ptr<GameObject> carousel;
  std::shared_ptr<DragPanel> panel;
  std::map<std::string, int> shown;
  std::vector<std::string> reports;
  int fills = 0;
};

// The minimum depth goes to both ends and rises by one per slot towards the middle. Five visible
// slots give itemCount 3 and middle index 2. The grid keeps the starting places and scales, to
// which the slots settle after a turn.
TEST_F(DragPanelTest, InitDerivesSlotsDepthsAndHidesTheSpares) {
  panel->SetMinDepth(111);
  Build();
  EXPECT_EQ(panel->itemCount, 3);
  EXPECT_EQ(panel->middleItemIndex, 2);
  EXPECT_EQ(panel->showItemDepth, (std::vector<int32_t>{111, 112, 113, 112, 111}));
  EXPECT_EQ(Depths(), (std::vector<int>{111, 112, 113, 112, 111}));
  EXPECT_EQ(panel->leftItem.panel.lock()->alpha(), 0.0f);
  EXPECT_EQ(panel->rightItem.panel.lock()->alpha(), 0.0f);
  EXPECT_EQ(panel->leftItem.panel.lock()->depth(), 111);
  EXPECT_EQ(panel->leftGrid.position, Vector3(-600, 0, 0));
  ASSERT_EQ(panel->showItemGrid.size(), 5u);
  EXPECT_EQ(panel->showItemGrid[1].scale, Vector3(0.8f, 0.8f, 1));
  // A second Init reuses the tweens and panels.
  Build();
  EXPECT_EQ(SlotObject(0)->GetComponents<engine::TweenPosition>().size(), 1u);
  EXPECT_EQ(SlotObject(0)->GetComponents<engine::UIPanel>().size(), 1u);
}

// Slot s shows entry (0 + s - 2) mod 8, so slot 0 gets -2, which wraps to 6, and slot 4 gets 2.
// All five slots are filled, but the middle object alone is reported. The flank indices are the
// entries at the two ends.
TEST_F(DragPanelTest, FillingShowsTheEntriesAroundTheMiddleCyclically) {
  Build();
  Data(8);
  panel->SetItemData(0);
  EXPECT_EQ(Slots(), (std::vector<int>{6, 7, 0, 1, 2}));
  EXPECT_EQ(fills, 5);
  EXPECT_EQ(reports, (std::vector<std::string>{"S2:0"}));
  EXPECT_EQ(panel->GetSelectIndex(), 0);
  EXPECT_EQ(panel->leftFlankIndex, 6);
  EXPECT_EQ(panel->rightFlankIndex, 2);
}

TEST_F(DragPanelTest, ALeftDragTurnsTowardsTheNextEntriesAndTheSparePopsInAtTheRight) {
  Build();
  Data(8);
  panel->SetItemData(0);
  reports.clear();
  auto middle = SlotObject(2);
  panel->OnDragItem(middle, {-10.5f, 0});
  EXPECT_FALSE(panel->isDragEnd);
  // The right flank was entry 2, so the incoming spare is filled with 3 at once, while the report
  // waits for the end of the turn.
  EXPECT_EQ(shown["R"], 3);
  EXPECT_TRUE(reports.empty());
  // The spare enters at the last slot at scale zero and is now the last visible item.
  EXPECT_EQ(SlotObject(4)->name(), "R");
  EXPECT_EQ(SlotObject(4)->transform()->localPosition(), Vector3(400, 0, 0));
  // The roles rotate with the turn: S0 leaves on the left and becomes the left spare, and the old
  // left spare L becomes the right one.
  EXPECT_EQ(panel->leftItem.gameObject.lock()->name(), "S0");
  EXPECT_EQ(panel->rightItem.gameObject.lock()->name(), "L");
  // Gestures during the turn are dropped.
  panel->OnDragItem(middle, {-50, 0});
  panel->OnClickItem(SlotObject(4));
  FinishTurn();
  EXPECT_TRUE(panel->isDragEnd);
  EXPECT_EQ(Slots(), (std::vector<int>{7, 0, 1, 2, 3}));
  // S3 has moved into the middle with the entry 1 it already had. A single report shows that the
  // gestures made during the turn started nothing.
  EXPECT_EQ(reports, (std::vector<std::string>{"S3:1"}));
  EXPECT_EQ(Xs(), (std::vector<float>{-400, -200, 0, 200, 400}));
  EXPECT_EQ(SlotObject(4)->transform()->localScale(), Vector3(0.6f, 0.6f, 1));
  EXPECT_EQ(SlotObject(2)->transform()->localScale(), Vector3(1, 1, 1));
  // Both spares are parked, hidden.
  EXPECT_EQ(panel->leftItem.transform.lock()->localPosition(), Vector3(-600, 0, 0));
  EXPECT_EQ(panel->rightItem.transform.lock()->localPosition(), Vector3(600, 0, 0));
  EXPECT_EQ(panel->leftItem.panel.lock()->alpha(), 0.0f);
  EXPECT_EQ(panel->rightItem.panel.lock()->alpha(), 0.0f);
  EXPECT_EQ(panel->GetSelectIndex(), 1);
}

TEST_F(DragPanelTest, DragThresholdAndClickSides) {
  struct Case {
    const char* name;
    float dx;     // a drag with this delta, or (NaN) a click on `clickSlot`
    int clickSlot;
    std::vector<int> slots;  // after the turn (or unchanged)
  };
  const float kClick = std::nanf("");
  const std::vector<Case> cases = {
      {"drag of exactly 10 does nothing", -10, 0, {6, 7, 0, 1, 2}},
      {"drag of 10.5 turns", -10.5f, 0, {7, 0, 1, 2, 3}},
      {"right drag turns back", 30, 0, {5, 6, 7, 0, 1}},
      {"click two left of the middle turns back one slot", kClick, 0, {5, 6, 7, 0, 1}},
      {"click right of the middle turns on", kClick, 3, {7, 0, 1, 2, 3}},
      {"click on the middle does nothing", kClick, 2, {6, 7, 0, 1, 2}},
      {"click on a spare counts as right", kClick, -1, {7, 0, 1, 2, 3}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Build();
    Data(8);
    panel->SetItemData(0);
    if (std::isnan(c.dx)) {
      panel->OnClickItem(c.clickSlot < 0 ? panel->leftItem.gameObject.lock() : SlotObject(c.clickSlot));
    } else {
      // The vertical 3 takes no part: a delta of (-10, 3) is about 10.4 long, yet the first row
      // expects no turn, so the threshold applies to x.
      panel->OnDragItem(SlotObject(2), {c.dx, 3});
    }
    FinishTurn();
    EXPECT_EQ(Slots(), c.slots);
    // Puts the objects back into their first slots for the next row. It also drops the data, which
    // is why Data runs again in each pass.
    panel->Reset();
    FinishTurn();
  }
}

// With 3 entries for 5 slots the entries repeat: entry 1 in the middle gives 2, 0, 1, 2, 0. Four
// turns forward and four back, in mixed order, pass the start on both sides, and the depths must
// settle to one pattern although the objects trade slots.
TEST_F(DragPanelTest, DepthsReturnToTheRestingDepthsAfterAnyTurns) {
  panel->SetMinDepth(20);
  Build();
  Data(3);
  panel->SetItemData(1);
  const std::vector<bool> turns = {true, true, false, true, false, false, false, true};
  for (bool next : turns) {
    panel->TurnNext(next);
    FinishTurn();
    EXPECT_EQ(Depths(), (std::vector<int>{20, 21, 22, 21, 20}));
  }
  // As many turns back as forward: entry 1 is selected again.
  EXPECT_EQ(panel->GetSelectIndex(), 1);
  EXPECT_EQ(Slots(), (std::vector<int>{2, 0, 1, 2, 0}));
  panel->TurnNext(true);
  FinishTurn();
  EXPECT_EQ(Slots(), (std::vector<int>{0, 1, 2, 0, 1}));
}

// Unlike a drag or click, a direct TurnNext is accepted in mid-turn. The row ends two entries on,
// with S4 and entry 2 in the middle, and the interrupted turn's report of entry 1 does not appear.
TEST_F(DragPanelTest, TurnNextDoesNotWaitForARunningTurnAndTheFirstTweenEndsIt) {
  Build();
  Data(8);
  panel->SetItemData(0);
  reports.clear();
  panel->TurnNext(true);
  Frames(3);
  panel->TurnNext(true);
  FinishTurn();
  EXPECT_EQ(Slots(), (std::vector<int>{0, 1, 2, 3, 4}));
  EXPECT_EQ(reports, (std::vector<std::string>{"S4:2"}));
  EXPECT_EQ(Xs(), (std::vector<float>{-400, -200, 0, 200, 400}));
}

// Reset in mid-turn abandons the turn, so no selection report may arrive in the later frames. S4
// was leaving on the right to become a spare, so its alpha has to return to 1.
TEST_F(DragPanelTest, ResetPutsItemsBackAndDropsTheData) {
  Build();
  Data(8);
  panel->SetItemData(0);
  panel->TurnNext(false);
  Frames(5);  // mid-turn
  reports.clear();
  panel->Reset();
  FinishTurn();
  EXPECT_TRUE(panel->isDragEnd);
  EXPECT_FALSE(panel->dataList.has_value());
  EXPECT_TRUE(reports.empty());
  EXPECT_EQ(panel->leftItem.gameObject.lock()->name(), "L");
  EXPECT_EQ(panel->rightItem.gameObject.lock()->name(), "R");
  EXPECT_EQ(SlotObject(0)->name(), "S0");
  EXPECT_EQ(Xs(), (std::vector<float>{-400, -200, 0, 200, 400}));
  EXPECT_EQ(SlotObject(0)->transform()->localScale(), Vector3(0.6f, 0.6f, 1));
  EXPECT_EQ(Depths(), (std::vector<int>{111, 112, 113, 112, 111}));
  EXPECT_EQ(SlotObject(4)->GetComponent<engine::UIPanel>()->alpha(), 1.0f);
  EXPECT_EQ(panel->leftItem.panel.lock()->alpha(), 0.0f);
}

TEST_F(DragPanelTest, CheckedErrorsLeaveTheStateUnchanged) {
  struct Case {
    const char* name;
    std::function<void()> setup;
    std::function<void()> call;
    bool throws;  // a script call raises; a toolkit event logs
  };
  const std::vector<Case> cases = {
      {"fill without data", [] {}, [this] { panel->SetItemData(0); }, true},
      {"fill with an empty table", [this] { Data(0); }, [this] { panel->SetItemData(0); }, true},
      {"fill below the list", [this] { Data(8); }, [this] { panel->SetItemData(-1); }, true},
      {"fill past the list", [this] { Data(8); }, [this] { panel->SetItemData(8); }, true},
      {"turn without data", [] {}, [this] { panel->TurnNext(true); }, true},
      {"turn after Reset dropped the data", [this] { Data(8); panel->Reset(); }, [this] { panel->TurnNext(false); }, true},
      {"drag without data", [] {}, [this] { panel->OnDragItem(SlotObject(2), {-40, 0}); }, false},
      {"click without data", [] {}, [this] { panel->OnClickItem(SlotObject(0)); }, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Build();
    panel->dataList.reset();
    c.setup();
    const auto before = Xs();
    const int fillsBefore = fills;
    engine::LogCapture log;
    if (c.throws) {
      EXPECT_THROW(c.call(), ScriptError);
    } else {
      EXPECT_NO_THROW(c.call());
      EXPECT_EQ(log.Count(engine::LogType::Error), 1u);
    }
    EXPECT_TRUE(panel->isDragEnd);
    EXPECT_EQ(fills, fillsBefore);
    EXPECT_EQ(SlotObject(0)->name(), "S0");
    // Running the frames shows that no tween was left behind to move the row later.
    FinishTurn();
    EXPECT_EQ(Xs(), before);
  }
  // A carousel needs three children.
  auto small = Child(rootGo, "Small");
  Child(small, "a");
  Child(small, "b");
  auto p = small->AddComponent<DragPanel>();
  EXPECT_THROW(p->Init(nullptr, nullptr), ScriptError);
  EXPECT_TRUE(p->itemList.empty());
  EXPECT_EQ(p->itemCount, 0);
}

// The one slot is the middle and both ends of the row. Replacing panel makes the helpers act on
// this carousel. The first fill has already reported S, so the last report is the one compared.
TEST_F(DragPanelTest, ASingleSlotCarouselStillEndsItsTurn) {
  auto one = Child(rootGo, "One");
  Child(one, "L", {-200, 0, 0});
  Child(one, "S", {0, 0, 0});
  Child(one, "R", {200, 0, 0});
  panel = one->AddComponent<DragPanel>();
  Build();
  Data(2);
  panel->SetItemData(0);
  panel->TurnNext(true);
  FinishTurn();
  EXPECT_TRUE(panel->isDragEnd);
  EXPECT_EQ(Slots(), (std::vector<int>{1}));
  EXPECT_EQ(reports.back(), "R:1");
}

// Goes through the listeners that Init hooked to the items. Slot 2 is looked up again for the
// drag, because the first turn moved another object there, and that turn must end first, since
// gestures are dropped while one runs.
TEST_F(DragPanelTest, ItemListenersTurnTheRowThroughTheToolkitEvents) {
  Build();
  Data(8);
  panel->SetItemData(0);
  auto listener = engine::UIEventListener::Get(SlotObject(1));
  ASSERT_TRUE(listener->onClick);
  listener->onClick(SlotObject(1));
  FinishTurn();
  EXPECT_EQ(Slots(), (std::vector<int>{5, 6, 7, 0, 1}));
  engine::UIEventListener::Get(SlotObject(2))->onDrag(SlotObject(2), {-20, 0});
  FinishTurn();
  EXPECT_EQ(Slots(), (std::vector<int>{6, 7, 0, 1, 2}));
}

// ---- DragRotate ---------------------------------------------------------------------------------

TEST_F(DragPanelTest, DragRotateTurnsAboutTheWorldVerticalByAFifthOfTheOffset) {
  // The angle is the length of the frame's mouse offset divided by 5, and its sign comes from x:
  // (30, 40) is 50 long and gives 10 degrees. With x = 0 nothing turns, whatever the length.
  auto model = GameObject::Create("Model");
  auto rot = model->AddComponent<DragRotate>();
  Input::Inject(InputEvent::MouseDown(0, 100, 100));
  Frame();
  EXPECT_NEAR(Yaw(model), 0.0f, 1e-3f);
  Input::Inject(InputEvent::MouseMove(130, 140));
  Frame();
  // (+30, +40): 10 degrees about the world down axis.
  EXPECT_NEAR(Yaw(model), -10.0f, 1e-3f);
  EXPECT_EQ(rot->offset, Vector3(30, 40, 0));
  Input::Inject(InputEvent::MouseMove(130, 240));
  Frame();
  EXPECT_NEAR(Yaw(model), -10.0f, 1e-3f);  // purely vertical
  // The offset runs from the previous frame's mouse position, 130 to 80, not from the press at
  // 100; that gives -50 and undoes the first turn.
  Input::Inject(InputEvent::MouseMove(80, 240));
  Frame();
  EXPECT_NEAR(Yaw(model), 0.0f, 1e-3f);  // -50: 10 degrees back about up
  Input::Inject(InputEvent::MouseUp(0));
  Frame();
  Input::Inject(InputEvent::MouseMove(300, 240));
  Frame();
  EXPECT_NEAR(Yaw(model), 0.0f, 1e-3f);  // released: nothing
}

}  // namespace
