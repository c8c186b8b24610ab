/*
 * Drives the interactive controls with injected touches and stepped frames, then checks the
 * callbacks, their order and the resulting widget state. Input is queued first and takes effect
 * when a frame runs, so tests alternate between the two. Most cases collect callback entries in a
 * string log and compare the whole sequence, which also catches extra or missing events. The later
 * cases cover labels, registry access and side anchors, where setters act without touches.
 */
#include <string>
#include <vector>

#include "engine/widgets/UIControls.h"
#include "engine/widgets/UILabel.h"
#include "engine/widgets/tests/WidgetTestUtil.h"

namespace engine {
namespace {

// Adds a logging listener to the shared widget fixture. Touch positions are screen pixels: a
// sprite at local x = 0 is hit at 540, one at -300 at 240 and one at 300 at 840.
class ControlsTest : public WidgetTest {
 protected:
  // A listener that logs every parameter slot as "slot:parameter".
  std::shared_ptr<UIEventListener> LogParams(const std::shared_ptr<GameObject>& go, std::vector<std::string>* log) {
    // The callbacks keep the raw log pointer, so the vector has to outlive the events sent to this
    // object.
    auto l = UIEventListener::Get(go);
    // Builds one callback per event name. The inner lambda copies the log pointer and the name,
    // because slot's own parameter is gone by the time the event fires.
    auto slot = [log](const char* name) {
      return [log, name](const std::shared_ptr<GameObject>& g, const Value& p) {
        log->push_back(g->name() + ":" + name + ":" + p.toString());
      };
    };
    l->onClickParam = slot("click");
    l->onDoubleClickParam = slot("double");
    l->onDragStartParam = slot("dragstart");
    l->onDragOverParam = slot("over");
    l->onDragOutParam = slot("out");
    l->onDragEndParam = slot("dragend");
    // Needs its own lambda because it also receives the down flag: pressing with parameter 7 logs
    // "btn:press1:7", releasing "btn:press0:7".
    l->onPressParam = [log](const std::shared_ptr<GameObject>& g, bool down, const Value& p) {
      log->push_back(g->name() + ":press" + (down ? "1" : "0") + ":" + p.toString());
    };
    // This callback gets no parameter, so its entries have two parts, as in "btn:long1".
    l->onLongPress = [log](const std::shared_ptr<GameObject>& g, bool down) {
      log->push_back(g->name() + ":long" + (down ? "1" : "0"));
    };
    // Returned so the caller can set the parameter afterwards; the callbacks receive it when an
    // event fires.
    return l;
  }
};

TEST_F(ControlsTest, DoubleClickWithinTheTimeOnTheSameObject) {
  auto p = Panel("p", 1);
  auto btn = Sprite(p->gameObject(), "btn", atlasA, "btn", 1, {}, true);
  std::vector<std::string> log;
  LogParams(btn->gameObject(), &log)->parameter = Value(7);
  Tap(540, 960);
  Tap(540, 960);  // 2 frames of 1/60 s later: a double click
  Tap(540, 960);  // a third click starts over
  Frame(0.3);
  Tap(540, 960);  // too late for a double click
  // Press and release entries are in the log as well, so they are filtered out before comparing.
  std::vector<std::string> clicks;
  for (auto& e : log)
    if (e.find("click") != std::string::npos || e.find("double") != std::string::npos) clicks.push_back(e);
  // Four taps give four clicks and one double. The double follows the second click and does not
  // replace it, and the third tap does not pair with the second.
  EXPECT_EQ(clicks, (std::vector<std::string>{"btn:click:7", "btn:click:7", "btn:double:7", "btn:click:7", "btn:click:7"}));
}

TEST_F(ControlsTest, LongPressFiresOnceAfterTheHoldAndAgainAtRelease) {
  auto p = Panel("p", 1);
  auto btn = Sprite(p->gameObject(), "btn", atlasA, "btn", 1, {}, true);
  std::vector<std::string> log;
  LogParams(btn->gameObject(), &log)->parameter = Value("x");
  // The touch is picked up in the next frame, so the hold is counted from there: 0.125, 0.25 and
  // 0.5 s after the following three frames. These steps are exact in binary, which keeps rounding
  // out of the time comparison.
  Input::Inject(InputEvent::TouchDown(540, 960));
  Frame(0.25);
  Frame(0.125);
  EXPECT_EQ(log, (std::vector<std::string>{"btn:press1:x"}));
  Frame(0.125);
  Frame(0.25);  // held 0.5 s
  EXPECT_EQ(log.back(), "btn:long1");
  EXPECT_EQ(std::count(log.begin(), log.end(), "btn:long1"), 1);
  Input::Inject(InputEvent::TouchUp());
  Frame();
  // Release reports the press first, then the end of the long press, then a click: a long press
  // does not suppress the click.
  EXPECT_EQ(log, (std::vector<std::string>{"btn:press1:x", "btn:long1", "btn:press0:x", "btn:long0", "btn:click:x"}));
  // A drag is no long press.
  log.clear();
  Input::Inject(InputEvent::TouchDown(540, 960));
  Frame();
  // Moves 20 pixels across and 50 up or down, enough to turn the press into a drag before the long
  // hold begins.
  Input::Inject(InputEvent::TouchMove(560, 1010));
  Frame();
  Frames(40, 0.25);
  Input::Inject(InputEvent::TouchUp());
  Frame();
  EXPECT_EQ(std::count(log.begin(), log.end(), "btn:long1"), 0);
}

TEST_F(ControlsTest, DragOverAndOutReachTheObjectsUnderThePointer) {
  auto p = Panel("p", 1);
  auto a = Sprite(p->gameObject(), "a", atlasA, "btn", 1, {0, 0, 0}, true);
  auto b = Sprite(p->gameObject(), "b", atlasA, "btn", 1, {200, 0, 0}, true);
  std::vector<std::string> log;
  LogParams(a->gameObject(), &log)->parameter = Value(1);
  LogParams(b->gameObject(), &log)->parameter = Value(2);
  Input::Inject(InputEvent::TouchDown(540, 960));
  Frame();
  // Starts the drag with a 50 pixel move. No "over" is logged for a, since the pointer has not
  // left it.
  Input::Inject(InputEvent::TouchMove(590, 960));  // past the threshold, still over a
  Frame();
  // Lands on b's centre: 540 + 200 = 740.
  Input::Inject(InputEvent::TouchMove(740, 960));  // onto b
  Frame();
  Input::Inject(InputEvent::TouchMove(540, 960));  // back onto a
  Frame();
  Input::Inject(InputEvent::TouchUp());
  Frame();
  // The object left is told before the one entered. Start, end and release go to a, where the
  // press began, and no click follows a drag.
  EXPECT_EQ(log, (std::vector<std::string>{"a:press1:1", "a:dragstart:1", "a:out:1", "b:over:2", "b:out:2", "a:over:1",
                                           "a:dragend:1", "a:press0:1"}));
}

TEST_F(ControlsTest, TogglesInAGroupKeepOneOn) {
  auto p = Panel("p", 1);
  auto markA = Sprite(p->gameObject(), "markA", atlasA, "btn", 2);
  auto a = Sprite(p->gameObject(), "a", atlasA, "btn", 1, {-300, 0, 0}, true)->gameObject()->AddComponent<UIToggle>();
  auto b = Sprite(p->gameObject(), "b", atlasA, "btn", 1, {300, 0, 0}, true)->gameObject()->AddComponent<UIToggle>();
  // A shared non-zero group number is what links the two toggles.
  a->group = b->group = 3;
  a->activeSprite = std::static_pointer_cast<UIWidget>(markA);
  std::vector<std::string> log;
  // Inside the callback UIToggle::current() is the toggle that changed, which lets the log record
  // its new value.
  a->onChange.Add([&] { log.push_back(std::string("a") + (UIToggle::current()->value() ? "1" : "0")); });
  b->onChange.Add([&] { log.push_back(std::string("b") + (UIToggle::current()->value() ? "1" : "0")); });
  Tap(240, 960);  // a on
  EXPECT_TRUE(a->value());
  EXPECT_EQ(markA->alpha(), 1);
  Tap(240, 960);  // the one that is on stays on
  EXPECT_TRUE(a->value());
  Tap(840, 960);  // b on, a off
  EXPECT_FALSE(a->value());
  EXPECT_TRUE(b->value());
  EXPECT_EQ(markA->alpha(), 0);
  EXPECT_EQ(UIToggle::GetActiveToggle(3), b);
  // The second tap on a left no entry, as nothing changed. Switching to b reports a going off
  // before b going on.
  EXPECT_EQ(log, (std::vector<std::string>{"a1", "a0", "b1"}));
  // A lone check box flips.
  auto c = Child(rootGo, "c")->AddComponent<UIToggle>();
  c->setValue(true);
  c->setValue(false);
  EXPECT_FALSE(c->value());
}

TEST_F(ControlsTest, InputFieldsSelectTypeSubmitAndDeselect) {
  auto p = Panel("p", 1);
  auto lbl = Child(rootGo, "label")->AddComponent<UILabel>();
  auto a = Sprite(p->gameObject(), "a", atlasA, "btn", 1, {-300, 0, 0}, true)->gameObject()->AddComponent<UIInput>();
  auto b = Sprite(p->gameObject(), "b", atlasA, "btn", 1, {300, 0, 0}, true)->gameObject()->AddComponent<UIInput>();
  a->label = lbl;
  a->defaultText = "name";
  a->characterLimit = 4;
  std::vector<std::string> log;
  a->onChange.Add([&] { log.push_back("change " + UIInput::current()->value()); });
  a->onSubmit.Add([&] { log.push_back("submit"); });
  a->onDeselect.Add([&] { log.push_back("deselect"); });
  Frame();
  EXPECT_EQ(lbl->text(), "name");
  a->Insert("ignored");  // not selected
  Tap(240, 960);
  EXPECT_TRUE(a->isSelected());
  a->Insert("ab");
  // "ab" plus "cdé" would be five characters, so the last one is dropped and the rest kept.
  a->Insert("cdé");  // limited to 4 characters
  EXPECT_EQ(a->value(), "abcd");
  EXPECT_EQ(lbl->text(), "abcd");
  a->Submit();
  Tap(840, 960);  // selecting another field deselects this one
  EXPECT_TRUE(b->isSelected());
  EXPECT_FALSE(a->isSelected());
  // One change per accepted Insert; the text inserted before selection left no entry.
  EXPECT_EQ(log, (std::vector<std::string>{"change ab", "change abcd", "submit", "deselect"}));
  a->setValue("");
  EXPECT_EQ(lbl->text(), "name");
}

TEST_F(ControlsTest, ButtonScaleUsesTheSharedDefaultPressScale) {
  auto p = Panel("p", 1);
  auto btn = Sprite(p->gameObject(), "btn", atlasA, "btn", 1, {}, true);
  auto scale = btn->gameObject()->AddComponent<UIButtonScale>();
  scale->duration = 0.25f;
  // This is static and affects buttons in other tests too, until ResetWidgetsForTests restores it.
  UIButtonScale::SetDefaultPressScale({0.5f, 0.5f, 1});
  Input::Inject(InputEvent::TouchDown(540, 960));
  // Two frames of 0.25 s leave room for the whole 0.25 s tween even if it starts counting after
  // the first.
  Frame(0.25);
  Frame(0.25);
  EXPECT_EQ(btn->transform()->localScale(), Vector3(0.5f, 0.5f, 1));
  Input::Inject(InputEvent::TouchUp());
  Frame(0.25);
  Frame(0.25);
  EXPECT_EQ(btn->transform()->localScale(), Vector3(1, 1, 1));
  // With the flag off, pressScale returns the button's own value in place of the shared one.
  scale->useDefaultPressScale = false;
  scale->pressed = {2, 2, 2};
  EXPECT_EQ(scale->pressScale(), Vector3(2, 2, 2));
}

TEST_F(ControlsTest, TypewriterTypesVisibleCharactersAndFinishesOnce) {
  auto lbl = Child(rootGo, "label")->AddComponent<UILabel>();
  lbl->setText("ab[ff0000]cd[-]");
  auto tw = lbl->gameObject()->AddComponent<TypewriterEffect>();
  // Four characters per second makes one visible character per 0.25 s frame. The colour symbols do
  // not count, so "abcd" takes four frames.
  tw->charsPerSecond = 4;
  int finished = 0;
  tw->onFinished.Add([&] {
    ++finished;
    EXPECT_EQ(TypewriterEffect::current(), tw.get());
  });
  Frame(0.25);  // Start: empty, then one character
  EXPECT_EQ(lbl->text(), "a");
  Frame(0.25);
  EXPECT_EQ(lbl->text(), "ab");
  Frame(0.25);  // the colour symbol comes whole with the next character
  EXPECT_EQ(lbl->text(), "ab[ff0000]c");
  Frame(0.25);
  // The closing symbol arrives with the last character, and onFinished fires in that same frame.
  EXPECT_EQ(lbl->text(), "ab[ff0000]cd[-]");
  EXPECT_EQ(finished, 1);
  EXPECT_FALSE(tw->isActive());
  Frame(0.25);
  EXPECT_EQ(finished, 1);
  tw->ResetToBeginning();
  EXPECT_EQ(lbl->text(), "");
  // Shows the rest of the text at once, and since the effect was reset it reports finishing a
  // second time.
  tw->Finish();
  EXPECT_EQ(lbl->text(), "ab[ff0000]cd[-]");
  EXPECT_EQ(finished, 2);
}

TEST_F(ControlsTest, LabelEffectsSpriteFlipAndRegistryFields) {
  auto lbl = Child(rootGo, "label")->AddComponent<UILabel>();
  // Taken as a baseline because creating and enabling the component may already have counted
  // changes.
  const int before = lbl->changeCount();
  lbl->setEffectStyle(UILabel::Effect::Outline);
  lbl->setEffectColor(Color(1, 0, 0, 1));
  lbl->setApplyGradient(true);
  lbl->setGradientTop(Color(0, 1, 0, 1));
  lbl->setGradientBottom(Color(0, 0, 1, 1));
  lbl->setFontStyle(UILabel::FontStyle::Bold);
  // Six setters with new values, one change each.
  EXPECT_EQ(lbl->changeCount(), before + 6);
  EXPECT_TRUE(lbl->isBold());
  auto& r = TypeRegistry::Instance();
  EXPECT_EQ(r.GetField(*lbl, "effectColor").asColor(), Color(1, 0, 0, 1));
  EXPECT_THROW(r.SetField(*lbl, "fontStyle", Value(9)), ScriptError);
  auto s = Sprite(rootGo, "s", atlasA, "btn", 0);
  s->setFlip(UISprite::Flip::Both);
  EXPECT_EQ(r.GetField(*s, "flip").toInt64(), 3);
  // The setter itself refuses 4, so the range also holds for calls that bypass the registry.
  EXPECT_THROW(s->setFlip(static_cast<UISprite::Flip>(4)), ScriptError);
}

TEST_F(ControlsTest, WidgetSidesFollowTheirAnchorTargets) {
  auto frame = Sprite(rootGo, "frame", atlasA, "bg", 0, {100, 50, 0});  // 300 x 300: -50..250, -100..200
  auto inner = Sprite(rootGo, "inner", atlasA, "btn", 1);
  // Offsets are given as left, bottom, right, top and take effect at once, with no frame in
  // between.
  inner->SetAnchor(frame->transform(), 10, 20, -30, -40);
  EXPECT_EQ(inner->width(), 260);   // (250 - 30) - (-50 + 10)
  EXPECT_EQ(inner->height(), 240);  // (200 - 40) - (-100 + 20)
  // The pivot is the centre, so the position is the middle of the new sides: x from -40 to 220
  // gives 90, y from -80 to 160 gives 40.
  EXPECT_NEAR(inner->transform()->localPosition().x, 90, 1e-3f);
  EXPECT_NEAR(inner->transform()->localPosition().y, 40, 1e-3f);
  // Half-way anchors move with the target.
  inner->leftAnchor.relative = 0.5f;
  inner->leftAnchor.absolute = 0;
  // The target now spans -150..150 across, so its half-way point is x = 0.
  frame->transform()->setLocalPosition({0, 0, 0});
  inner->UpdateAnchors();
  EXPECT_EQ(inner->width(), 120);  // 0 .. 150 - 30
}

}  // namespace
}  // namespace engine
