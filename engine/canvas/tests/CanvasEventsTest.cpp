/*
 * Checks the hover, drag, selection and move events of the event system, and the listener list of
 * CanvasEvent. The fixture builds a panel with two children, gives all three a logging component
 * that writes to one shared list, and replaces the raycast with hits chosen by the pointer's x.
 * The tests inject input, run a frame so that it is dispatched, and compare the list, so the order
 * of events across objects is checked too.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/canvas/CanvasTypes.h"
#include "engine/canvas/EventSystem.h"
#include "engine/object/GameObject.h"
#include "engine/object/TypeRegistry.h"
#include "engine/render/RenderTypes.h"
#include "engine/runtime/Input.h"
#include "engine/runtime/Screen.h"
#include "engine/runtime/TestSupport.h"
#include "engine/value/ScriptError.h"

namespace engine {
namespace {

// Logs every pointer, drag, selection and move event as "name:kind".
class AllEvents : public MonoBehaviour,
                  public IPointerEnterHandler,
                  public IPointerExitHandler,
                  public IPointerClickHandler,
                  public IBeginDragHandler,
                  public IDragHandler,
                  public IEndDragHandler,
                  public ISelectHandler,
                  public IDeselectHandler,
                  public IMoveHandler {
 public:
  // Must be set before the first event arrives, since Add uses it unchecked; Make does so right
  // after adding the component.
  std::vector<std::string>* log = nullptr;
  void OnPointerEnter(PointerEventData&) override { Add("enter"); }
  void OnPointerExit(PointerEventData&) override { Add("exit"); }
  void OnPointerClick(PointerEventData&) override { Add("click"); }
  void OnBeginDrag(PointerEventData&) override { Add("begindrag"); }
  void OnDrag(PointerEventData& e) override {
    // The casts cut off fractions, which keeps the entries comparable as text, such as "drag15,0".
    Add("drag" + std::to_string(static_cast<int>(e.delta.x)) + "," + std::to_string(static_cast<int>(e.delta.y)));
  }
  void OnEndDrag(PointerEventData&) override { Add("enddrag"); }
  void OnSelect(BaseEventData&) override { Add("select"); }
  void OnDeselect(BaseEventData&) override { Add("deselect"); }
  void OnMove(AxisEventData& e) override { Add("move" + std::to_string(static_cast<int>(e.moveDir))); }

 private:
  void Add(const std::string& kind) { log->push_back(gameObject()->name() + ":" + kind); }
};

class CanvasEventsTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    ResetRenderForTests();
    ResetCanvasForTests();
    Input::ResetForTests();
    RegisterCanvasTypes();
    Screen::SetResolution(1080, 1920, true);
    es = GameObject::Create("EventSystem")->AddComponent<EventSystem>();
    panel = Make("panel", nullptr);
    left = Make("left", panel);
    right = Make("right", panel);
    // Injected hits: x below 500 is over "left", above 600 over "right", between nothing.
    es->raycastOverride = [this](const PointerEventData& p) {
      std::vector<RaycastResult> hits;
      RaycastResult r;
      if (p.position.x < 500) r.gameObject = left;
      if (p.position.x > 600) r.gameObject = right;
      // An x from 500 to 600 sets no object, so the list stays empty and the pointer counts as
      // being over nothing.
      if (r.gameObject) hits.push_back(r);
      return hits;
    };
  }
  void TearDown() override {
    EngineTest::TearDown();
    ResetCanvasForTests();
    ResetRenderForTests();
    Input::ResetForTests();
    Screen::ResetForTests();
  }
  std::shared_ptr<GameObject> Make(const std::string& name, const std::shared_ptr<GameObject>& parent) {
    auto go = GameObject::Create(name);
    if (parent) go->transform()->SetParent(parent->transform(), false);
    go->AddComponent<AllEvents>()->log = &log;
    return go;
  }
  std::shared_ptr<EventSystem> es;
  std::shared_ptr<GameObject> panel, left, right;
  std::vector<std::string> log;
};

// The pointer goes from left to right to the gap. The panel is the parent of both children, so it
// gets no event when the pointer crosses between them, and leaves only at x 550, after its child.
TEST_F(CanvasEventsTest, EnterAndExitFollowThePointerAcrossTheHierarchy) {
  Input::Inject(InputEvent::MouseMove(100, 100));
  Frame();
  Input::Inject(InputEvent::MouseMove(700, 100));
  Frame();
  Input::Inject(InputEvent::MouseMove(550, 100));
  Frame();
  EXPECT_EQ(log, (std::vector<std::string>{"panel:enter", "left:enter", "left:exit", "right:enter", "right:exit",
                                           "panel:exit"}));
}

// The threshold is measured from the press at x 100, so 105 is too near and 120 starts the drag.
// The logged delta counts from the previous position instead: 120 - 105 = 15, then (10, 10). The
// exits come at the end because a lifted touch is over nothing.
TEST_F(CanvasEventsTest, DragsBeginPastTheThresholdAndAreNoClick) {
  Input::Inject(InputEvent::TouchDown(100, 100));
  Frame();
  Input::Inject(InputEvent::TouchMove(105, 100));  // under the threshold of 10
  Frame();
  Input::Inject(InputEvent::TouchMove(120, 100));
  Frame();
  Input::Inject(InputEvent::TouchMove(130, 110));
  Frame();
  Input::Inject(InputEvent::TouchUp());
  Frame();
  EXPECT_EQ(log, (std::vector<std::string>{"panel:enter", "left:enter", "left:select", "left:begindrag", "left:drag15,0",
                                           "left:drag10,10", "left:enddrag", "left:exit", "panel:exit"}));
  // A tap without moving clicks.
  log.clear();
  Input::Inject(InputEvent::TouchDown(100, 100));
  Frame();
  Input::Inject(InputEvent::TouchUp());
  Frame();
  EXPECT_EQ(std::count(log.begin(), log.end(), "left:click"), 1);
  EXPECT_EQ(std::count(log.begin(), log.end(), "left:begindrag"), 0);
}

// Selection outlives the release, so the second press finds "left" still selected and has to
// deselect it before selecting "right".
TEST_F(CanvasEventsTest, SelectionMovesWithPressesAndTakesMoveEvents) {
  Input::Inject(InputEvent::TouchDown(100, 100));
  Frame();
  Input::Inject(InputEvent::TouchUp());
  Frame();
  EXPECT_EQ(es->currentSelectedGameObject(), left);
  log.clear();
  Input::Inject(InputEvent::TouchDown(700, 100));
  Frame();
  Input::Inject(InputEvent::TouchUp());
  Frame();
  EXPECT_EQ(es->currentSelectedGameObject(), right);
  EXPECT_NE(std::find(log.begin(), log.end(), "left:deselect"), log.end());
  EXPECT_LT(std::find(log.begin(), log.end(), "left:deselect"), std::find(log.begin(), log.end(), "right:select"));
  log.clear();
  EXPECT_TRUE(es->SendMove(AxisEventData::MoveDirection::Up));
  // The 1 is the numeric value of MoveDirection::Up.
  EXPECT_EQ(log, (std::vector<std::string>{"right:move1"}));
  // A press on nothing clears the selection.
  Input::Inject(InputEvent::TouchDown(550, 100));
  Frame();
  EXPECT_EQ(es->currentSelectedGameObject(), nullptr);
  EXPECT_FALSE(es->SendMove(AxisEventData::MoveDirection::Left));
}

// The second listener adds another on every run. The first Invoke gives 1, 2 because the new one
// has to wait; with the first listener removed, the next gives 2, 3, and the listener added during
// that run stays silent.
TEST(CanvasEventTypeTest, ListenersRunInOrderAndChangesWaitForTheNextInvoke) {
  ClickEvent e;
  std::vector<int> got;
  const int a = e.AddListener([&] { got.push_back(1); });
  e.AddListener([&] {
    got.push_back(2);
    e.AddListener([&] { got.push_back(3); });
  });
  EXPECT_EQ(e.AddListener(nullptr), 0);
  e.Invoke();
  EXPECT_EQ(got, (std::vector<int>{1, 2}));
  EXPECT_TRUE(e.RemoveListener(a));
  // The id is used up by the first removal, so removing it again reports false.
  EXPECT_FALSE(e.RemoveListener(a));
  got.clear();
  e.Invoke();
  EXPECT_EQ(got, (std::vector<int>{2, 3}));
  e.RemoveAllListeners();
  EXPECT_EQ(e.listenerCount(), 0u);
  CanvasEvent<int> withArg;
  int seen = 0;
  withArg.AddListener([&](int v) { seen = v; });
  withArg.Invoke(5);
  EXPECT_EQ(seen, 5);
}

}  // namespace
}  // namespace engine
