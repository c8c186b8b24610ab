/*
 * Tests a scrolling list that lays out sized entries along one axis and gives pooled items to
 * those that meet the viewport. A test gets a list from List, loads it with SetData and moves the
 * viewport by a position, an entry, a drag or a glide that runs over frames. It then reads the
 * viewport start, the index range and itemDic, which maps an entry's id to its item. Horizontal
 * positions grow from 0 and vertical ones fall below it, so expectations are often mirrored. The
 * last test follows the items' calls into their Lua module.
 */
#include "ui/list/ScrollController.h"

#include <gtest/gtest.h>

#include <cmath>

#include "core/tests/CoreFakes.h"
#include "engine/lua/LuaState.h"
#include "engine/object/GameObject.h"
#include "engine/object/Transform.h"
#include "engine/widgets/UICamera.h"
#include "engine/widgets/UIPanel.h"
#include "engine/widgets/WidgetTypes.h"
#include "resources/PoolManager.h"
#include "ui/UITypes.h"
#include "ui/tests/UIManagerTestSupport.h"

namespace {

using Movement = engine::UIScrollView::Movement;

class ScrollControllerTest : public coretest::CoreTest {
 protected:
  // The pool and ScrollItem's cache of Lua functions outlive a single test, so both are emptied
  // before and after; the pool and cache counts checked below would otherwise include earlier
  // leftovers.
  void SetUp() override {
    coretest::CoreTest::SetUp();
    engine::RegisterWidgetTypes();
    RegisterUITypes();
    PoolManager::ResetForTests();
    ScrollItem::ClearAll();
  }
  void TearDown() override {
    ScrollItem::ClearAll();
    PoolManager::ResetForTests();
    coretest::CoreTest::TearDown();
  }
  // The viewport size comes from the panel's clip region: the default 150 covers one and a half
  // entries of size 100. The list's own object is also the parent of the items, and "Item" is the
  // key by which entries find the template.
  std::shared_ptr<ScrollController> List(Movement m, float view = 150) {
    auto go = engine::GameObject::Create("list");
    auto panel = go->AddComponent<engine::UIPanel>();
    panel->setClipping(engine::UIPanel::Clipping::SoftClip);
    panel->setBaseClipRegion({0, 0, view, view});
    auto ctrl = go->AddComponent<ScrollController>();
    ctrl->movement = m;
    ctrl->dragEffect = engine::UIScrollView::DragEffect::Momentum;
    ctrl->SetParent(go);
    auto tmpl = engine::GameObject::CreateTemplate("Item");
    tmpl->AddComponent<ScrollItem>();
    ctrl->AddPrefab("Item", tmpl);
    return ctrl;
  }
  // Width and height are equal, so the same entries serve both axes. The final 5 is the offset
  // across the scroll direction: the layout test finds it in y for a horizontal list and in x for
  // a vertical one.
  static std::vector<std::shared_ptr<ScrollData>> Entries(int n, float size = 100) {
    std::vector<std::shared_ptr<ScrollData>> out;
    for (int i = 0; i < n; ++i) out.push_back(ScrollData::Create("Item", size, size, Value(i), 5));
    return out;
  }
  static size_t ShownActive(const ScrollController& c) {
    size_t n = 0;
    for (const auto& [id, h] : c.itemDic) n += h && h->gameObject()->activeSelf() ? 1 : 0;
    return n;
  }
};

// In a view of 150, entries 0 and 1 are shown on either axis, yet the last index differs:
// horizontally it is the entry after the last one shown, vertically the last shown itself. An
// empty list reports -1 and is neither at the bottom nor full.
TEST_F(ScrollControllerTest, LayoutShowsTheEntriesInTheViewAndSetsTheIndexRange) {
  struct Case {
    Movement m;
    std::vector<float> positions;
    float size;
    int32_t last;
  };
  for (const Case& c : {Case{Movement::Horizontal, {0, 100, 200}, 300, 2}, Case{Movement::Vertical, {0, -100, -200}, -300, 1}}) {
    auto ctrl = List(c.m);
    EXPECT_FLOAT_EQ(ctrl->rect.width, 150);
    ctrl->SetData(Entries(3), true);
    std::vector<float> pos;
    for (auto& d : ctrl->datas) pos.push_back(d->position);
    EXPECT_EQ(pos, c.positions);
    EXPECT_FLOAT_EQ(ctrl->scrollSize, c.size);
    EXPECT_EQ(ctrl->FirstIndex(), 0);
    EXPECT_EQ(ctrl->LastIndex(), c.last);
    EXPECT_EQ(ShownActive(*ctrl), 2u);
    auto second = ctrl->itemDic.at(ctrl->datas[1]->id).lock();
    ASSERT_TRUE(second);
    EXPECT_EQ(second->data, ctrl->datas[1]);
    const engine::Vector3 expected = c.m == Movement::Horizontal ? engine::Vector3{100, 5, 0} : engine::Vector3{5, -100, 0};
    EXPECT_EQ(second->transform()->localPosition(), expected);
    EXPECT_EQ(second->transform()->parent(), ctrl->transform());
    EXPECT_EQ(ctrl->panelRef->clipping(), engine::UIPanel::Clipping::SoftClip);
  }
  auto empty = List(Movement::Horizontal);
  empty->SetData({}, true);
  EXPECT_EQ(empty->LastIndex(), -1);
  EXPECT_TRUE(empty->itemDic.empty());
  EXPECT_FALSE(empty->IsOnBottom());
  EXPECT_FALSE(empty->IsRectFull());
}

// The callback's bottom test uses the index range of the previous layout, so it comes one move
// late: the move that brings the last index to 5 does not call it, the next one does. A horizontal
// list counts as at the bottom once the last index is the final entry, although the view then ends
// at 450 of 600.
TEST_F(ScrollControllerTest, BottomTestUsesVerticalGeometryAlsoForHorizontalLists) {
  auto ctrl = List(Movement::Horizontal);
  auto view = std::make_shared<uimgrtest::FakeLuaView>();
  struct Counting : uimgrtest::FakeLuaView {
    int calls = 0;
    void ScrollCallBack() override { ++calls; }
  };
  auto counting = std::make_shared<Counting>();
  ctrl->NowView(counting);
  int moved = 0;
  ctrl->MoveCallBack([&] { ++moved; });
  ctrl->SetData(Entries(6), true);
  EXPECT_EQ(moved, 1);
  EXPECT_FALSE(ctrl->IsOnBottom());  // lastIndex 2 of 6
  // MoveRelative shifts the content, so the viewport moves the other way.
  ctrl->MoveRelative({-300, 0, 0});  // x = 300: entries 3..4 shown, lastIndex 5
  EXPECT_EQ(ctrl->LastIndex(), 5);
  EXPECT_TRUE(ctrl->IsOnBottom());
  EXPECT_EQ(counting->calls, 0);  // the test runs before the layout of this move
  ctrl->MoveRelative({-10, 0, 0});
  EXPECT_EQ(counting->calls, 1);
  EXPECT_FLOAT_EQ(ctrl->rect.y, 0);
  EXPECT_EQ(moved, 3);
}

TEST_F(ScrollControllerTest, ShortDragFlicksTwentyTimesTheDeltaClampedAndGlides) {
  auto ctrl = List(Movement::Horizontal);
  ctrl->SetData(Entries(3), true);
  Frame();  // Start hooks the drag-started notification
  ctrl->Press(true);
  ctrl->Drag({-10, 0});
  EXPECT_FLOAT_EQ(ctrl->rect.x, 10);
  EXPECT_EQ(engine::UICamera::onDragEnd.size(), 1u);
  // Dragging has subscribed an end handler. Invoked with no time passed, it treats this as a short
  // drag: 20 times the delta of 10 is added to 10, and 210 is cut to 300 - 150 = 150. The
  // subscription is gone afterwards.
  engine::UICamera::onDragEnd.Invoke(ctrl->gameObject());
  ctrl->Press(false);
  EXPECT_TRUE(engine::UICamera::onDragEnd.empty());
  EXPECT_TRUE(ctrl->isMove);
  EXPECT_FLOAT_EQ(ctrl->movePos, 150);  // 10 + 200, limited to S - W
  // A frame of 0.05 s covers half of the remaining way: 70 of the 140 from 10 to 150.
  Frame(0.05);
  EXPECT_NEAR(ctrl->rect.x, 10 + 140 * 0.5f, 1e-3);
  int frames = 0;
  while (ctrl->isMove && frames < 100) {
    Frame(0.05);
    ++frames;
  }
  EXPECT_FALSE(ctrl->isMove);
  EXPECT_FLOAT_EQ(ctrl->rect.x, 150);
  // Counting starts after the first frame with 70 left: 35, 17.5, 8.75, 4.4, 2.2, 1.1, and the
  // seventh step falls below 1 and snaps.
  EXPECT_EQ(frames, 7);  // the distance halves each frame: 70, 35, ... then below 1 it snaps

  // A long drag ends with the bound check only: inside the range nothing moves.
  ctrl->MoveToPosition(60, false);
  ctrl->Press(true);
  ctrl->Drag({-10, 0});
  // Half a second makes the drag too long for a flick, so the viewport stays at 70, inside 0 to
  // 150.
  clock().Advance(0.5);
  engine::UICamera::onDragEnd.Invoke(ctrl->gameObject());
  EXPECT_FALSE(ctrl->isMove);
  ctrl->Press(false);
  EXPECT_FLOAT_EQ(ctrl->rect.x, 70);
  // Past the end, the bound check brings it back and zeroes the wheel amount.
  ctrl->scrollAmount = 3;
  ctrl->MoveRelative({-200, 0, 0});
  EXPECT_TRUE(ctrl->RestrictWithinBounds(false, true, false));
  EXPECT_FLOAT_EQ(ctrl->scrollAmount, 0);
  EXPECT_TRUE(ctrl->isMove);
  EXPECT_FALSE(ctrl->RestrictWithinBounds(true, true, false));
}

// The list numbers entries from a counter as they are added: two from SetData and two more leave
// it at 4. Clear does not reset it, so the next entry gets 4 and cannot be confused with an
// earlier one. A vertical position is minus the sum of the sizes before the entry.
TEST_F(ScrollControllerTest, IdsAreNeverReusedAndSizeChangesMoveTheLaterEntries) {
  auto ctrl = List(Movement::Vertical);
  ctrl->SetData(Entries(2), true);
  auto a = ScrollData::Create("Item", 50, 50, Value(), 0);
  auto b = ScrollData::Create("Item", 50, 50, Value(), 0);
  ctrl->Insert(a, 1);
  ctrl->Add(b);
  EXPECT_NE(a->id, b->id);
  EXPECT_EQ(ctrl->dataId, 4);
  std::vector<float> pos;
  for (auto& d : ctrl->datas) pos.push_back(d->position);
  EXPECT_EQ(pos, (std::vector<float>{0, -100, -150, -250}));
  EXPECT_FLOAT_EQ(ctrl->scrollSize, -300);
  // Shrinking a from 50 to 20 moves the entries after it by 30: -150 becomes -120 and the total
  // -300 becomes -270.
  ctrl->SetSize(a, 20);
  EXPECT_FLOAT_EQ(ctrl->datas[2]->position, -120);
  EXPECT_FLOAT_EQ(ctrl->scrollSize, -270);
  ctrl->SetSize(ScrollData::Create("Item", 1, 1, Value(), 0), 99);  // not in the list: nothing
  EXPECT_FLOAT_EQ(ctrl->scrollSize, -270);
  ctrl->Clear(true);
  ctrl->Add(ScrollData::Create("Item", 1, 1, Value(), 0));
  EXPECT_EQ(ctrl->datas[0]->id, 4);
}

// Ten entries of 100 allow a furthest start of 1000 - 150 = 850, eight allow 650; the removals
// must pull the start back so that the view does not lie beyond the content.
TEST_F(ScrollControllerTest, RemovingAtTheEndOfAScrolledListPullsTheViewportBackOntoTheContent) {
  struct Case {
    Movement m;
    float end;    // the far end of ten entries of 100 in a view of 150
    float after;  // the viewport start once two entries at the end are gone
  };
  for (const Case& c : {Case{Movement::Horizontal, 850, 650}, Case{Movement::Vertical, -850, -650}}) {
    SCOPED_TRACE(c.m == Movement::Horizontal ? "horizontal" : "vertical");
    auto ctrl = List(c.m);
    ctrl->SetData(Entries(10), true);
    ctrl->MoveToPosition(c.end, false);
    ctrl->Remove(9);
    ctrl->Remove(8);
    const float start = c.m == Movement::Horizontal ? ctrl->rect.x : ctrl->rect.y;
    EXPECT_FLOAT_EQ(start, c.after);
    EXPECT_FLOAT_EQ(std::abs(ctrl->scrollSize), 800);
    EXPECT_EQ(ctrl->FirstIndex(), 6);
    EXPECT_EQ(ctrl->LastIndex(), 7);
    EXPECT_EQ(ShownActive(*ctrl), 2u);
    EXPECT_TRUE(ctrl->IsOnBottom());
    // A viewport still inside the content stays where it is.
    ctrl->MoveToPosition(c.end / 4.25f, false);  // 200 from the start
    ctrl->Remove(7);
    EXPECT_FLOAT_EQ(c.m == Movement::Horizontal ? ctrl->rect.x : ctrl->rect.y, c.end / 4.25f);
    // The view starts at 200, exactly where entry 1 ends. An entry that just touches the view
    // counts, so the first index is 1, not 2.
    EXPECT_EQ(ctrl->FirstIndex(), 1);
    // Content shorter than the view: back to the start.
    for (int i = 0; i < 6; ++i) ctrl->Remove(0);
    EXPECT_FLOAT_EQ(c.m == Movement::Horizontal ? ctrl->rect.x : ctrl->rect.y, 0);
    EXPECT_EQ(ctrl->LastIndex(), 0);
    EXPECT_EQ(ShownActive(*ctrl), 1u);
  }
}

TEST_F(ScrollControllerTest, BadIndicesAndEntriesRaiseAndChangeNothing) {
  auto ctrl = List(Movement::Horizontal);
  ctrl->SetData(Entries(4), true);
  // A start other than 0 makes an unwanted return to the beginning visible in the snapshot.
  ctrl->MoveToPosition(50, true);
  auto snapshot = [&] {
    std::vector<float> s{ctrl->rect.x, ctrl->scrollSize, static_cast<float>(ctrl->Length()),
                         static_cast<float>(ctrl->dataId), static_cast<float>(ctrl->itemDic.size())};
    return s;
  };
  const auto before = snapshot();
  struct Case {
    const char* name;
    std::function<void()> run;
    const char* type;
  };
  // Reading and removing accept 0 to count - 1, while inserting also accepts count, so 4 raises
  // for the former and 5 for the latter. In the SetDataLua row the first element is valid and the
  // second is not; the unchanged snapshot shows that nothing is taken unless the whole list
  // converts.
  const std::vector<Case> cases = {
      {"MoveTo(-1)", [&] { ctrl->MoveTo(-1, true); }, "ArgumentOutOfRangeException"},
      {"GetData(-1)", [&] { ctrl->GetData(-1); }, "ArgumentOutOfRangeException"},
      {"GetData(count)", [&] { ctrl->GetData(4); }, "ArgumentOutOfRangeException"},
      {"Insert(-1)", [&] { ctrl->Insert(ScrollData::Create("Item", 1, 1, Value(), 0), -1); }, "ArgumentOutOfRangeException"},
      {"Insert(count+1)", [&] { ctrl->Insert(ScrollData::Create("Item", 1, 1, Value(), 0), 5); }, "ArgumentOutOfRangeException"},
      {"Remove(-1)", [&] { ctrl->Remove(-1); }, "ArgumentOutOfRangeException"},
      {"Remove(count)", [&] { ctrl->Remove(4); }, "ArgumentOutOfRangeException"},
      {"SetDataLua(number)", [&] { ctrl->SetDataLua(Args{Value(ctrl->datas[0]), Value(3)}, true); }, "InvalidCastException"},
      {"SetDataIndexLua(string)", [&] { ctrl->SetDataIndexLua(Args{Value("x")}); }, "InvalidCastException"},
  };
  for (const auto& c : cases) {
    try {
      c.run();
      ADD_FAILURE() << c.name << " did not raise";
    } catch (const ScriptError& e) {
      EXPECT_EQ(e.typeName(), c.type) << c.name;
    }
    EXPECT_EQ(snapshot(), before) << c.name;
  }
  ctrl->MoveTo(4, true);  // an index at or past the count does nothing
  EXPECT_EQ(snapshot(), before);
  ctrl->MoveTo(2, true);
  EXPECT_FLOAT_EQ(ctrl->rect.x, 200);
  // Entries from a script list are taken in order; index k is set by SetDataIndexLua.
  auto e0 = ScrollData::Create("Item", 10, 10, Value(), 0), e1 = ScrollData::Create("Item", 10, 10, Value(), 0);
  ctrl->SetDataLua(Args{Value(std::shared_ptr<ScriptRef>(e0)), Value(std::shared_ptr<ScriptRef>(e1))}, false);
  EXPECT_EQ(ctrl->GetData(1), e1);
  EXPECT_FLOAT_EQ(ctrl->rect.x, 0);  // clamped into the valid range (content narrower than the view)
  // Sets the entries' index fields by argument order and leaves the list itself alone: e1 gets
  // index 0 but stays at position 1.
  ctrl->SetDataIndexLua(Args{Value(std::shared_ptr<ScriptRef>(e1)), Value(std::shared_ptr<ScriptRef>(e0))});
  EXPECT_EQ(e0->index, 1);
  EXPECT_EQ(e1->index, 0);
  EXPECT_EQ(ctrl->GetIndex(e1), 1);
}

TEST_F(ScrollControllerTest, ItemsAreRecycledThroughThePool) {
  auto ctrl = List(Movement::Horizontal);
  ctrl->SetData(Entries(20), true);
  EXPECT_EQ(ctrl->itemDic.size(), 2u);
  // At most three entries touch the view at any of these steps, so four items must suffice for all
  // 20. Later the pooled and the shown items must add up to those created; an item lost on the way
  // would break that sum.
  for (float x = 0; x <= 1850; x += 25) ctrl->MoveToPosition(x, false);
  size_t created = engine::Object::FindObjectsOfType<ScrollItem>(true).size();
  EXPECT_LE(created, 4u);
  EXPECT_EQ(ctrl->LastIndex(), 19);
  EXPECT_EQ(ShownActive(*ctrl), ctrl->itemDic.size());
  EXPECT_EQ(PoolManager::Instance().PoolCount("Item") + ctrl->itemDic.size(), created);
  ctrl->Clear(true);
  EXPECT_TRUE(ctrl->itemDic.empty());
  EXPECT_EQ(PoolManager::Instance().PoolCount("Item"), created);
  // An item destroyed by the engine is replaced at the next layout.
  ctrl->SetData(Entries(3), true);
  auto first = ctrl->itemDic.at(ctrl->datas[0]->id).lock();
  // The first item stays referenced, so its replacement cannot reuse the address and the
  // comparison below means something.
  engine::Object::DestroyImmediate(first->gameObject());
  ctrl->Refresh();
  auto again = ctrl->itemDic.at(ctrl->datas[0]->id).lock();
  ASSERT_TRUE(again);
  EXPECT_NE(again, first);
  // An unknown template yields no item.
  ctrl->SetData({ScrollData::Create("Nope", 10, 10, Value(), 0)}, true);
  EXPECT_TRUE(ctrl->itemDic.empty());
}

// Scrolling end to end, each layout shows exactly the entries in the view and hands every
// other item back: with a few items in view and with many (the layout checks the shown items
// against the laid-out entries in two ways, by view size).
TEST_F(ScrollControllerTest, EveryLayoutShowsExactlyTheEntriesInView) {
  struct Case {
    float view, size;
    int entries;
  };
  // The first row has 2 or 3 items in view, the second 81.
  for (const Case c : {Case{150, 100, 20}, Case{800, 10, 300}}) {
    SCOPED_TRACE(c.view);
    auto ctrl = List(Movement::Horizontal, c.view);
    ctrl->SetData(Entries(c.entries, c.size), true);
    // The loop starts at an eighth of the size and steps by a quarter: 12.5, 37.5, 62.5, 87.5 and
    // so on for size 100, which keeps both ends of the view off the edges. These values are exact
    // in binary, so the long run of additions collects no error.
    const float end = ctrl->scrollSize - c.view;
    // Never on an entry's edge: there either neighbour may be taken as the first in view.
    for (float x = c.size / 8; x <= end; x += c.size / 4) {
      ctrl->MoveToPosition(x, false);
      // The entries whose span meets [x, x + view].
      size_t inView = 0;
      for (const auto& d : ctrl->datas) {
        const bool shown = ctrl->itemDic.count(d->id) > 0;
        const bool meets = !(d->position + d->width < x || d->position > x + c.view);
        inView += meets ? 1 : 0;
        ASSERT_EQ(shown, meets) << "entry " << d->index << " at x " << x;
      }
      // Equal counts rule out items kept under ids that belong to no entry, which the loop over
      // datas cannot see.
      ASSERT_EQ(ctrl->itemDic.size(), inView);
      ASSERT_EQ(ShownActive(*ctrl), inView);
    }
    ctrl->Clear(true);
  }
}

// Top puts the entry's start at the view's start, limited by the content: entry 4 wants 400 but
// gets 500 - 150 = 350. Not top moves just far enough: entry 3 ends at 400, so 250, and an entry
// already in view moves nothing. Centre is the entry's middle minus 75, so entry 2 gives 250 - 75
// = 175. Bottom aligns the ends: 300 - 150 = 150.
TEST_F(ScrollControllerTest, MoveTargetsFollowTheFormulas) {
  struct Case {
    const char* name;
    Movement m;
    int n;         // entries of 100, view 150
    float start;   // viewport start before the move
    int entry;
    int kind;      // 0 MoveTo top, 1 MoveTo not top, 2 center, 3 bottom
    float target;
  };
  const std::vector<Case> cases = {
      {"h top middle", Movement::Horizontal, 5, 0, 2, 0, 200},
      {"h top near end", Movement::Horizontal, 5, 0, 4, 0, 350},
      {"h top short", Movement::Horizontal, 1, 0, 0, 0, 0},
      {"h view ends before", Movement::Horizontal, 5, 0, 3, 1, 250},
      {"h visible stays", Movement::Horizontal, 5, 100, 1, 1, 100},
      {"h short", Movement::Horizontal, 1, 0, 0, 1, 0},
      {"h center", Movement::Horizontal, 5, 0, 2, 2, 175},
      {"h center first", Movement::Horizontal, 5, 0, 0, 2, 0},
      {"h center last", Movement::Horizontal, 5, 0, 4, 2, 350},
      {"h bottom", Movement::Horizontal, 5, 0, 2, 3, 150},
      {"h bottom short", Movement::Horizontal, 1, 0, 0, 3, 0},
      {"v top middle", Movement::Vertical, 5, 0, 2, 0, -200},
      {"v top near end", Movement::Vertical, 5, 0, 4, 0, -350},
      {"v short", Movement::Vertical, 1, 0, 0, 0, 0},
      {"v below view", Movement::Vertical, 5, 0, 3, 1, -250},
      {"v visible stays", Movement::Vertical, 5, -100, 1, 1, -100},
      {"v center", Movement::Vertical, 5, 0, 2, 2, -175},
      {"v center first", Movement::Vertical, 5, 0, 0, 2, 0},
      {"v center last", Movement::Vertical, 5, 0, 4, 2, -350},
      {"v center short list", Movement::Vertical, 1, 0, 0, 2, 0},
      {"v bottom", Movement::Vertical, 5, 0, 2, 3, -150},
      {"v bottom short list", Movement::Vertical, 1, 0, 0, 3, 50},
  };
  for (const auto& c : cases) {
    auto ctrl = List(c.m);
    ctrl->SetData(Entries(c.n), true);
    (c.m == Movement::Horizontal ? ctrl->rect.x : ctrl->rect.y) = c.start;
    auto d = ctrl->datas[static_cast<size_t>(c.entry)];
    switch (c.kind) {
      case 0: ctrl->MoveTo(d, true, false, false); break;
      case 1: ctrl->MoveTo(d, false, false, false); break;
      case 2: ctrl->MoveToCenter(d, false, false); break;
      default: ctrl->MoveToBottom(d, false, false); break;
    }
    const float got = c.m == Movement::Horizontal ? ctrl->rect.x : ctrl->rect.y;
    EXPECT_FLOAT_EQ(got, c.target) << c.name;
    EXPECT_FALSE(ctrl->isMove) << c.name;
  }
  // Tweened: the target is stored and the glide takes it there.
  auto ctrl = List(Movement::Horizontal);
  ctrl->SetData(Entries(5), true);
  // isMoveRefresh is set along with the glide and cleared by its end. The 60 frames below are a
  // limit: 175 halved per frame falls below 1 at the eighth.
  ctrl->MoveToCenter(ctrl->datas[2], true, true);
  EXPECT_TRUE(ctrl->isMove);
  EXPECT_TRUE(ctrl->isMoveRefresh);
  EXPECT_FLOAT_EQ(ctrl->movePos, 175);
  for (int i = 0; i < 60 && ctrl->isMove; ++i) Frame(0.05);
  EXPECT_FLOAT_EQ(ctrl->rect.x, 175);
  EXPECT_FALSE(ctrl->isMoveRefresh);
}

// The item modules are called through the Lua state of the script host.
class LuaHost : public coretest::FakeScriptHost {
 public:
  // Not owned: the state must outlive its use through the host, so the Lua test takes the host out
  // of Services before either goes out of scope.
  engine::lua::LuaState* state = nullptr;
  engine::lua::LuaState* Lua() const override { return state; }
};

TEST_F(ScrollControllerTest, ItemsCallTheirLuaModuleAndMissesAreLookedUpAgain) {
  engine::lua::LuaState lua;
  auto host = std::make_shared<LuaHost>();
  host->state = &lua;
  Services::SetScript(host);
  // The module starts without Clear, so that clearing the list meets a function that does not
  // exist yet.
  lua.doString(R"(
    log = {}
    ItemView = {}
    function ItemView.Init(id, tf, ctrl) log[#log + 1] = "init " .. type(id) .. " " .. tostring(ctrl ~= nil) end
    function ItemView.SetData(id, data) log[#log + 1] = "set " .. tostring(data) end
  )");
  auto ctrl = List(Movement::Horizontal);
  auto tmpl = engine::GameObject::CreateTemplate("LuaItem");
  tmpl->AddComponent<ScrollItem>()->luaName = "ItemView";
  ctrl->AddPrefab("LuaItem", tmpl);
  ctrl->SetData({ScrollData::Create("LuaItem", 100, 100, Value("a"), 0), ScrollData::Create("LuaItem", 100, 100, Value("b"), 0)}, true);
  // An item is initialised before it gets its data. Init receives a numeric id and a controller
  // that is not nil.
  EXPECT_EQ(lua.doString("return table.concat(log, ',')")[0].asString(), "init number true,set a,init number true,set b");
  EXPECT_EQ(ScrollItem::CachedCount(), 2u);  // Init and SetData; Clear is missing and not cached
  ctrl->Clear(true);
  EXPECT_EQ(ScrollItem::CachedCount(), 2u);
  // Because the miss was not remembered, a Clear defined now is found at the next use and becomes
  // the third cached function.
  lua.doString(R"(function ItemView.Clear(id) log[#log + 1] = "clear" end)");
  ctrl->SetData({ScrollData::Create("LuaItem", 100, 100, Value("c"), 0)}, true);
  ctrl->Clear(true);
  EXPECT_EQ(ScrollItem::CachedCount(), 3u);
  EXPECT_EQ(lua.doString("return log[#log]")[0].asString(), "clear");
  ScrollItem::ClearAll();
  EXPECT_EQ(ScrollItem::CachedCount(), 0u);
  ScrollItem::CallFunc("ItemView", "SetData", Args{Value(1), Value("d")});
  EXPECT_EQ(ScrollItem::CachedCount(), 1u);
  lua.close();  // a closed state: nothing is called, nothing raised
  ScrollItem::CallFunc("ItemView", "SetData", Args{Value(1), Value("e")});
  ScrollItem::ClearAll();
  Services::SetScript(nullptr);
}

}  // namespace
