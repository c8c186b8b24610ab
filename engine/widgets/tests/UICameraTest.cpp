/*
 * Injects touches and mouse input at screen positions, runs frames so that UICamera handles them,
 * and checks which objects get which events and in what order. A hit is settled by panel depth,
 * then widget depth, and clipped, disabled or empty targets are passed over. The screen is 1080 by
 * 1920 with the UI origin at its centre, so a widget at (x, y) is touched at (540 + x, 960 + y).
 * Injected input takes effect in the next Frame, so the steps of a gesture are separated by
 * frames.
 */
#include "engine/widgets/UIProgressBar.h"
#include "engine/widgets/tests/WidgetTestUtil.h"

namespace engine {
namespace {

// Collects events from several objects in one log, so tests can compare the order across objects
// as well as the events themselves.
class UICameraTest : public WidgetTest {
 protected:
  // Records every event a listener of `go` receives, as "name:event".
  void Listen(const std::shared_ptr<GameObject>& go) {
    auto l = UIEventListener::Get(go);
    // The handlers run long after Listen has returned, so they keep their own copy of the name.
    const std::string n = go->name();
    l->onClick = [this, n](const std::shared_ptr<GameObject>&) { log.push_back(n + ":click"); };
    l->onPress = [this, n](const std::shared_ptr<GameObject>&, bool down) { log.push_back(n + (down ? ":down" : ":up")); };
    l->onDragStart = [this, n](const std::shared_ptr<GameObject>&) { log.push_back(n + ":dragstart"); };
    l->onDrag = [this, n](const std::shared_ptr<GameObject>&, Vector2 d) { log.push_back(n + ":drag" + ToString(d)); };
    l->onDragEnd = [this, n](const std::shared_ptr<GameObject>&) { log.push_back(n + ":dragend"); };
  }
  std::vector<std::string> log;
};

TEST_F(UICameraTest, ClickGoesToTheTopWidgetThroughOverlappingPanels) {
  // Two panels cover the same spot; the deeper panel is drawn on top even though it sits
  // further from the camera, and its button wins inside it despite a lower widget depth.
  auto under = Panel("Default", 51, -800);
  auto over = Panel("Tip", 251, 400);
  auto a = Sprite(under->gameObject(), "under_btn", atlasA, "btn", 90, {100, 200, 0}, true);
  auto b = Sprite(over->gameObject(), "over_btn", atlasA, "btn", 1, {100, 200, 0}, true);
  auto c = Sprite(under->gameObject(), "side_btn", atlasA, "btn", 1, {-300, 0, 0}, true);
  for (auto& s : {a, b, c}) Listen(s->gameObject());

  // Both overlapping buttons are centred here; panel depth 251 beats 51, although the widget
  // depths are 1 against 90.
  Tap(540 + 100, 960 + 200);
  EXPECT_EQ(log, (std::vector<std::string>{"over_btn:down", "over_btn:up", "over_btn:click"}));
  log.clear();
  // With the top panel switched off, the same spot reaches the button below.
  over->gameObject()->SetActive(false);
  // Off the centre by (30, 10), which is still inside the button.
  Tap(540 + 130, 960 + 210);
  EXPECT_EQ(log, (std::vector<std::string>{"under_btn:down", "under_btn:up", "under_btn:click"}));
  log.clear();
  // 25 above the centre is within the half height of 30.
  Tap(540 - 300, 960 + 25);
  EXPECT_EQ(log, (std::vector<std::string>{"side_btn:down", "side_btn:up", "side_btn:click"}));
  log.clear();
  Tap(540 - 300, 960 + 40);  // above the 60-high button
  EXPECT_TRUE(log.empty());
  // A collider that is disabled, or a zero-size widget, cannot be hit.
  c->gameObject()->GetComponent<BoxCollider>()->setEnabled(false);
  // under_btn loses its size while side_btn has lost its collider, and the Tip panel is still off,
  // so both taps below must find nothing.
  a->SetDimensions(0, 0);
  Tap(540 - 300, 960);
  Tap(540 + 100, 960 + 200);
  EXPECT_TRUE(log.empty());
}

TEST_F(UICameraTest, ClippedPartsOfAPanelDoNotTakeClicks) {
  auto back = Panel("back", 1);
  auto list = Panel("list", 10);
  list->setClipping(UIPanel::Clipping::SoftClip);
  // Centre and size: the region spans -200 to 200 on both axes, so the widgets at y 500 are
  // outside it and the one at 0 is inside.
  list->setBaseClipRegion({0, 0, 400, 400});
  auto hidden = Sprite(list->gameObject(), "hidden", atlasA, "btn", 5, {0, 500, 0}, true);
  auto shown = Sprite(list->gameObject(), "shown", atlasA, "btn", 5, {0, 0, 0}, true);
  auto behind = Sprite(back->gameObject(), "behind", atlasA, "btn", 5, {0, 500, 0}, true);
  for (auto& s : {hidden, shown, behind}) Listen(s->gameObject());
  // The list panel is deeper, but its widget here is clipped away, so the tap falls through to the
  // back panel.
  Tap(540, 960 + 500);
  Tap(540, 960);
  EXPECT_EQ(log, (std::vector<std::string>{"behind:down", "behind:up", "behind:click", "shown:down", "shown:up",
                                           "shown:click"}));
  log.clear();
  // The region now spans y 300 to 700, and the widget at 500 takes the tap ahead of the one behind
  // it.
  list->setClipOffset({0, 500});  // scrolled: now the other one shows
  Tap(540, 960 + 500);
  EXPECT_EQ(log, (std::vector<std::string>{"hidden:down", "hidden:up", "hidden:click"}));
}

TEST_F(UICameraTest, DragEventsTotalsAndGlobalNotifications) {
  auto p = Panel("p", 1);
  auto page = Sprite(p->gameObject(), "page", atlasA, "bg", 1, {}, true);
  Listen(page->gameObject());
  std::vector<std::string> global;
  // Add returns an id, which is what Remove needs later.
  int idStart = UICamera::onDragStart.Add([&](const std::shared_ptr<GameObject>& go) { global.push_back("start " + go->name()); });
  int idDrag = UICamera::onDrag.Add([&](const std::shared_ptr<GameObject>&, Vector2 d) { global.push_back("drag " + ToString(d)); });
  UICamera::onDragEnd.Add([&](const std::shared_ptr<GameObject>& go) { global.push_back("end " + go->name()); });
  Vector2 total;
  // The touch is read inside the callback, while it is the current one, and its total is copied
  // out for the check at the end.
  UICamera::onDragEnd.Add([&](const std::shared_ptr<GameObject>&) { total = UICamera::currentTouch()->totalDelta; });

  Input::Inject(InputEvent::TouchDown(540, 960));
  Frame();
  EXPECT_TRUE(UICamera::IsPressed(page->gameObject()));
  EXPECT_TRUE(UICamera::isOverUI());
  Input::Inject(InputEvent::TouchMove(570, 960));  // 30: under the touch threshold of 40
  Frame();
  // The first drag event carries this frame's move of (30, 10), not the 30 pixels that passed
  // before the threshold was crossed.
  Input::Inject(InputEvent::TouchMove(600, 970));  // total (60, 10): the drag starts
  Frame();
  Input::Inject(InputEvent::TouchMove(620, 970));
  Frame();
  // Takes away the global handler alone: the last move of (20, 0) still reaches the page's own
  // listener.
  UICamera::onDrag.Remove(idDrag);
  Input::Inject(InputEvent::TouchMove(640, 970));
  Frame();
  Input::Inject(InputEvent::TouchUp());
  Frame();
  EXPECT_FALSE(UICamera::IsPressed(page->gameObject()));
  // The drag ends before the release is reported.
  EXPECT_EQ(log, (std::vector<std::string>{"page:down", "page:dragstart", "page:drag" + ToString(Vector2(30, 10)),
                                           "page:drag" + ToString(Vector2(20, 0)), "page:drag" + ToString(Vector2(20, 0)),
                                           "page:dragend", "page:up"}));  // no click after a drag
  EXPECT_EQ(global, (std::vector<std::string>{"start page", "drag " + ToString(Vector2(30, 10)),
                                              "drag " + ToString(Vector2(20, 0)), "end page"}));
  // The total counts from the press, so it includes the first 30 pixels; the drag events
  // themselves add up to (70, 10).
  EXPECT_EQ(total, Vector2(100, 10));
  EXPECT_TRUE(UICamera::onDragStart.Remove(idStart));
  // A second removal of the same id finds nothing and returns false.
  EXPECT_FALSE(UICamera::onDragStart.Remove(idStart));
  Frame();
  EXPECT_TRUE(UICamera::isOverUI());  // the simulated mouse stays where the finger lifted
  Input::Inject(InputEvent::MouseMove(10, 10));
  Frame();
  EXPECT_FALSE(UICamera::isOverUI());
}

TEST_F(UICameraTest, MouseClicksWhenThereAreNoTouches) {
  auto p = Panel("p", 1);
  auto btn = Sprite(p->gameObject(), "btn", atlasA, "btn", 1, {}, true);
  Listen(btn->gameObject());
  // Keeps touch and mouse apart, so the events below come from the injected mouse alone.
  Input::setSimulateMouseWithTouches(false);
  Input::Inject(InputEvent::MouseMove(540, 960));
  Frame();
  // Hovering needs a move and a frame, but no button press.
  EXPECT_EQ(UICamera::hoveredObject(), btn->gameObject());
  EXPECT_TRUE(UICamera::isOverUI());
  Input::Inject(InputEvent::MouseDown(0, 540, 960));
  Frame();
  Input::Inject(InputEvent::MouseUp(0));
  Frame();
  EXPECT_EQ(log, (std::vector<std::string>{"btn:down", "btn:up", "btn:click"}));
  // A press that moves off the button releases without a click.
  log.clear();
  Input::Inject(InputEvent::MouseDown(0, 540, 960));
  Frame();
  // Far outside the button: 360 to the right of its centre and 540 above.
  Input::Inject(InputEvent::MouseMove(900, 1500));
  Frame();
  Input::Inject(InputEvent::MouseUp(0));
  Frame();
  // Guards front() and back(), which need a log that is not empty. Just the ends are compared, as
  // drag events may lie between them.
  ASSERT_GE(log.size(), 2u);
  EXPECT_EQ(log.front(), "btn:down");
  EXPECT_EQ(log.back(), "btn:up");
  EXPECT_EQ(std::count(log.begin(), log.end(), "btn:click"), 0);
}

TEST_F(UICameraTest, ListenerSlotsReplaceAndCarryAParameter) {
  auto p = Panel("p", 1);
  auto btn = Sprite(p->gameObject(), "btn", atlasA, "btn", 1, {}, true);
  auto l1 = UIEventListener::Get(btn->gameObject());
  auto l2 = UIEventListener::Get(btn->gameObject());
  EXPECT_EQ(l1, l2);  // added once
  EXPECT_EQ(btn->gameObject()->GetComponents<UIEventListener>().size(), 1u);
  EXPECT_THROW(UIEventListener::Get(nullptr), ScriptError);
  std::vector<std::string> got;
  // The parameter stays with the listener, and the handler gets it back through the object it is
  // passed.
  l1->parameter = Value(42);
  l1->onClick = [&](const std::shared_ptr<GameObject>&) { got.push_back("first"); };
  // Assignment replaces the earlier handler instead of adding to it, so "first" is never logged.
  l1->onClick = [&](const std::shared_ptr<GameObject>& go) {
    got.push_back("second " + UIEventListener::Get(go)->parameter.toString());
  };
  Tap(540, 960);
  EXPECT_EQ(got, (std::vector<std::string>{"second 42"}));
  // A handler that throws is logged; the frame goes on.
  l1->onClick = [](const std::shared_ptr<GameObject>&) { throw std::runtime_error("boom"); };
  Tap(540, 960);
  // An empty slot must be skipped when the tap arrives.
  l1->onClick = nullptr;
  Tap(540, 960);
}

TEST_F(UICameraTest, AHandlerMayReplaceItsOwnSlot) {
  auto p = Panel("p", 1);
  auto btn = Sprite(p->gameObject(), "btn", atlasA, "btn", 1, {}, true);
  auto l = UIEventListener::Get(btn->gameObject());
  std::vector<std::string> got;
  // The running closure owns `tag`; replacing the slot must not free it mid-call.
  const std::string tag(64, 'x');
  l->onClick = [&got, &l, tag](const std::shared_ptr<GameObject>&) {
    l->onClick = [&got](const std::shared_ptr<GameObject>&) { got.push_back("second"); };
    // Reads the captured tag after the slot was overwritten, which is the moment the old closure
    // has to be still alive.
    got.push_back(tag.substr(0, 5));
  };
  l->onPress = [&got, &l, tag](const std::shared_ptr<GameObject>&, bool) {
    // Cleared on the way down, so the release of the same tap finds no handler and "press x" is
    // logged once.
    l->onPress = nullptr;
    got.push_back("press " + tag.substr(0, 1));
  };
  Tap(540, 960);
  // The second tap reaches the replacement click handler and adds just "second".
  Tap(540, 960);
  EXPECT_EQ(got, (std::vector<std::string>{"press x", "xxxxx", "second"}));
}

TEST_F(UICameraTest, SliderFollowsPressAndDrag) {
  auto p = Panel("p", 1);
  auto go = Child(p->gameObject(), "slider");
  go->AddComponent<BoxCollider>();
  auto bg = go->AddComponent<UISprite>();
  bg->setAtlas(atlasA);
  bg->setSpriteName("bg");
  // Set before the size, so that the collider follows the widget to 400 by 40 and can be hit along
  // the whole bar.
  bg->autoResizeBoxCollider = true;
  bg->SetDimensions(400, 40);
  auto slider = go->AddComponent<UISlider>();
  // The foreground's width of 400 is the slider's range, from -200 to 200 around its centre.
  slider->foregroundWidget = Handle<UIWidget>(std::static_pointer_cast<UIWidget>(bg));
  auto thumb = Child(go, "thumb");
  slider->thumb = thumb->transform();
  // (100 + 200) / 400 = 0.75, and the thumb goes to the touched x of 100.
  Input::Inject(InputEvent::TouchDown(540 + 100, 960));  // three quarters along
  Frame();
  EXPECT_NEAR(slider->value(), 0.75f, 1e-4f);
  EXPECT_NEAR(thumb->transform()->localPosition().x, 100.0f, 1e-2f);
  // The press began on the slider, so it keeps following the finger beyond its edge, and the value
  // stops at 0 instead of going negative.
  Input::Inject(InputEvent::TouchMove(540 - 500, 960));  // past the left end
  Frame();
  EXPECT_EQ(slider->value(), 0.0f);
  Input::Inject(InputEvent::TouchUp());
  Frame();
}

}  // namespace
}  // namespace engine
