/*
 * Exercises typewriter text, a font texture tracker, label refresh, screen scaling, target
 * following, texture cropping and a keyed object lookup through one shared fixture. Each test
 * builds its objects in code or from a JSON template, calls the component or steps frames, and
 * then reads the result from the engine objects. The typewriter tests go through a helper that
 * turns absolute clock times into frame lengths, so their expected strings read as a timeline.
 * Global settings, fonts and the tracker live in static state, which the fixture resets before and
 * after each test.
 */
#include <cmath>
#include <string>
#include <vector>

#include "core/Global.h"
#include "engine/canvas/CanvasUI.h"
#include "engine/object/ObjectTree.h"
#include "engine/render/Camera.h"
#include "engine/render/Font.h"
#include "engine/render/Material.h"
#include "engine/render/Texture.h"
#include "engine/runtime/Log.h"
#include "engine/value/ScriptError.h"
#include "engine/widgets/UILabel.h"
#include "engine/widgets/UISprite.h"
#include "engine/widgets/UITexture.h"
#include "engine/widgets/tests/WidgetTestUtil.h"
#include "ui/widgets2/DynamicFontTextureRebuildTracker.h"
#include "ui/widgets2/PlacementComponents.h"
#include "ui/widgets2/ReferenceCollector.h"
#include "ui/widgets2/UGUITypewriterEffect.h"
#include "ui/widgets2/Widgets2Types.h"

namespace {

using engine::GameObject;
using engine::Vector3;

// Holds the one text that the typewriter tests watch, a count of completions and the clock time
// reached so far. A test that makes a typewriter must do so before it asks for text at a time,
// because that is when the text pointer is set.
class TextComponentsTest : public engine::WidgetTest {
 protected:
  void SetUp() override {
    WidgetTest::SetUp();
    // The resets follow the base setup and precede the base teardown, so both run while the widget
    // environment exists. Without them a font or tracker left by one test would be seen by the
    // next.
    Global::ResetForTests();
    DynamicFontTextureRebuildTracker::ResetForTests();
    engine::Font::ResetForTests();
  }
  void TearDown() override {
    Global::ResetForTests();
    DynamicFontTextureRebuildTracker::ResetForTests();
    engine::Font::ResetForTests();
    WidgetTest::TearDown();
  }
  // A typewriter on a canvas text; `finished` counts onFinished.
  std::shared_ptr<UGUITypewriterEffect> Typewriter(bool rich) {
    auto go = GameObject::Create("Typer");
    text = go->AddComponent<engine::Text>();
    // Rich text support is chosen before the effect is added, so the effect finds the text already
    // configured when it wakes.
    text->supportRichText = rich;
    text->setText("placeholder");
    auto t = go->AddComponent<UGUITypewriterEffect>();
    // The handler captures the fixture, so completions add up over all the texts that a test
    // plays.
    t->onFinished.Add([this] { ++finished; });
    return t;
  }
  // Frames to the clock time `t` (seconds since the fixture began) and the text shown then.
  std::string At(double t) {
    // Steps by the difference from the last time asked for, so times must not go backwards.
    // At(1.0) followed by At(1.049) runs a frame of 0.049 s.
    Frame(t - now_);
    now_ = t;
    return text->text();
  }
  std::shared_ptr<engine::Text> text;
  int finished = 0;
  double now_ = 0;
};

// ---- typewriter -----------------------------------------------------------------------------------

TEST_F(TextComponentsTest, TypewriterTimingWithAPauseAfterASpace) {
  auto t = Typewriter(false);
  EXPECT_EQ(text->text(), "");  // emptied when it wakes
  t->WordByWord("ab cd");
  EXPECT_FALSE(t->isComplete);
  // The first frame after the start shows one character however long it is, and timing counts from
  // there. Later characters come 0.05 s apart, so the probes sit 1 ms either side of 1.05 and 1.10
  // to keep clear of rounding at the exact boundary.
  EXPECT_EQ(At(1.0), "a");
  EXPECT_EQ(At(1.049), "a");
  EXPECT_EQ(At(1.051), "ab");
  EXPECT_EQ(At(1.099), "ab");
  EXPECT_EQ(At(1.101), "ab ");
  EXPECT_EQ(At(2.149), "ab ");
  // The space appears at about 1.10 and adds a pause of 1 s to the usual 0.05 s, so the next
  // character is due at 2.15.
  EXPECT_EQ(At(2.151), "ab c");
  EXPECT_EQ(finished, 0);
  EXPECT_EQ(At(2.201), "ab cd");
  EXPECT_EQ(finished, 1);
  EXPECT_TRUE(t->isComplete);
  EXPECT_FALSE(t->isActive());
  // A further frame after completion must not raise the finished event again.
  At(3);
  EXPECT_EQ(finished, 1);
}

TEST_F(TextComponentsTest, TypewriterLongFrameRevealsSeveralCharactersAndCharsPerSecondIsAtLeastOne) {
  auto t = Typewriter(false);
  t->WordByWord("abcdefgh");
  EXPECT_EQ(At(1.0), "a");
  EXPECT_EQ(At(1.21), "abcde");  // 0.21 s: four more
  // The rate is corrected by the next frame, not by the assignment, so a frame has to run before
  // the value can be read back as 1.
  t->charsPerSecond = 0;
  At(1.25);
  EXPECT_EQ(t->charsPerSecond, 1);
}

TEST_F(TextComponentsTest, TypewriterRichTextStepsThroughTaggedRuns) {
  auto t = Typewriter(true);
  t->WordByWord("a<color=#ff0000>bc</color>d");
  std::vector<std::string> steps;
  // Steps of 0.06 s are a little longer than the 0.05 s interval, so each frame reveals exactly
  // one more visible character. The closing tag is present from the first character of the run on,
  // which keeps every intermediate string well formed.
  for (int i = 0; i < 4; ++i) steps.push_back(At(1.0 + 0.06 * i));
  EXPECT_EQ(steps, (std::vector<std::string>{"a", "a<color=#ff0000>b</color>", "a<color=#ff0000>bc</color>",
                                             "a<color=#ff0000>bc</color>d"}));
  EXPECT_EQ(finished, 1);
  // The reduction: inner characters keep their positions in the source.
  EXPECT_EQ(t->mFullText, u"abcd");
  // The opening tag is 15 characters long and starts at index 1, so 'b' sits at 1 + 15 = 16 in the
  // source. 'c' is at 17, the closing tag takes 18 to 25, and 'd' lands on 26.
  EXPECT_EQ(t->realPosList.at(1).realIdx, 16);
  // 'c' continues the tagged run begun by 'b', while 'd' stands outside it and so does not
  // continue anything.
  EXPECT_TRUE(t->realPosList.at(2).bCont);
  EXPECT_FALSE(t->realPosList.at(3).bCont);
  EXPECT_EQ(t->realPosList.at(3).realIdx, 26);
}

// Checks which tags are removed to get the visible characters, and that the finished text is still
// the source with its tags in place.
TEST_F(TextComponentsTest, TypewriterTagReductionCases) {
  struct Case {
    const char* val;
    std::u16string full;
  };
  const std::vector<Case> cases = {
      {"plain", u"plain"},
      {"<b>x</b><i>yz</i>!", u"xyz!"},
      {"<color=#fff>a\nb</color>", u"a\nb"},  // a run across a line break keeps its characters
      {"<unclosed>text", u"<unclosed>text"},
      {"<a><b>c</b>", u"<a>c"},  // the first '<' fails (its inner text meets "<b"), the second matches
      {"你<color=#0f0>好吗</color>", u"你好吗"},
  };
  auto t = Typewriter(true);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.val);
    t->WordByWord(c.val);
    // Two frames are needed: the short one starts the text and shows one character, and the long
    // one reveals the rest. A single 10 s frame would stop at the first character.
    At(now_ + 0.01);
    At(now_ + 10);
    EXPECT_EQ(t->mFullText, c.full);
    EXPECT_EQ(text->text(), c.val);
  }
  // A huge text of tag openers is scanned without recursion.
  std::string huge;
  for (int i = 0; i < 200000; ++i) huge += "<a>";
  huge += "x</a>";
  t->WordByWord(huge);
  At(now_ + 0.01);
  // Only the last opener pairs with the closing tag and is dropped. The other 199999 openers stay
  // as literal text of 3 characters each, and the 'x' adds one.
  EXPECT_EQ(t->mFullText.size(), 3u * 199999u + 1u);
}

TEST_F(TextComponentsTest, TypewriterPlainColourSymbolsAreSkippedAndAClosingOneFinishesTheText) {
  auto t = Typewriter(false);
  // With rich text off, a colour symbol is not typed letter by letter but passed over as a unit.
  t->WordByWord("ab<color=#ff0000ff>");
  EXPECT_EQ(At(1.0), "a");
  EXPECT_EQ(At(1.06), "ab");
  EXPECT_EQ(finished, 0);
  // The symbol has no visible character after it, so the step due at 1.10 takes it in whole and
  // reaches the end of the text.
  EXPECT_EQ(At(1.12), "ab<color=#ff0000ff>");
  EXPECT_EQ(finished, 1);
  // The offset counts source characters, symbols included: 2 letters plus the 17 of the colour
  // symbol.
  EXPECT_EQ(t->mCurrentOffset, 19);
  At(2);
  EXPECT_EQ(finished, 1);

  t->WordByWord("<color=#00ff00ff>x</color>y");
  // An opening symbol costs no step of its own when a character follows: it appears together with
  // 'x' in the first frame.
  EXPECT_EQ(At(3.0), "<color=#00ff00ff>x");
  EXPECT_EQ(At(3.06), "<color=#00ff00ff>x<");  // closing tags are not skipped
}

TEST_F(TextComponentsTest, WordByWordMidRunShowsThePreviousTextInFullOnce) {
  auto t = Typewriter(false);
  t->WordByWord("first");
  EXPECT_EQ(At(1.0), "f");
  t->WordByWord("second");
  // Starting a new text completes the running one at once, without a frame, and raises its
  // finished event. The new text begins with the next frame, which is why the flag is already
  // false again here.
  EXPECT_EQ(text->text(), "first");
  EXPECT_EQ(finished, 1);
  EXPECT_FALSE(t->isComplete);
  EXPECT_EQ(At(1.01), "s");
  // Completes the current text without waiting for its timing and raises the finished event, which
  // brings the count to two.
  t->QuickShow();
  EXPECT_EQ(text->text(), "second");
  EXPECT_EQ(finished, 2);
  t->Finish();  // not active: nothing
  EXPECT_EQ(finished, 2);
}

// ---- font tracker ---------------------------------------------------------------------------------

TEST_F(TextComponentsTest, FontTrackerPreloadsTheGameFontAndRebuildsTextsAfterATextureRebuild) {
  auto font = std::make_shared<engine::Font>("GameFont");
  Global::font = font;
  auto label = GameObject::Create("Label")->AddComponent<engine::Text>();
  label->setFont(font);
  // Capturing starts before the tracker is created, so messages logged while it wakes and starts
  // are included.
  engine::LogCapture log;
  auto tracker = GameObject::Create("Root")->AddComponent<DynamicFontTextureRebuildTracker>();
  EXPECT_EQ(DynamicFontTextureRebuildTracker::Instance(), tracker.get());
  // Read after the tracker has woken but before its first frame, so the difference below covers
  // just what that frame causes.
  const int dirtyBefore = label->dirtyCount();
  Frame();  // Start: the game font gets "A" at 512, which enlarges its texture
  EXPECT_EQ(log.CountContaining("Get RebuildForFont method is: "), 1u);
  engine::CharacterInfo info;
  EXPECT_TRUE(font->GetCharacterInfo(U'A', &info, 512));
  ASSERT_EQ(tracker->fontUpdateList.size(), 1u);
  EXPECT_FALSE(tracker->fontUpdateList[0].fontTextureRebuilt);  // rebuilt after the frame
  EXPECT_EQ(log.CountContaining("Texture of dynamic font \"GameFont\" is enlarged to " +
                                std::to_string(font->textureWidth()) + "x" + std::to_string(font->textureHeight()) + "."),
            1u);
  EXPECT_GE(label->dirtyCount(), dirtyBefore + 2);  // the preload and the frame's rebuild

  log.Clear();
  tracker->RefreshFont();
  EXPECT_EQ(log.CountContaining("Force rebuild text for font \"GameFont\"."), 1u);
  EXPECT_EQ(log.CountContaining("Force rebuild all text ok!"), 1u);

  // An absent font does nothing; a node whose font is gone only warns.
  EXPECT_NO_THROW(DynamicFontTextureRebuildTracker::InitCustomFont(nullptr, 512));
  // A node built without a font stands for one whose font has gone. Validating it must log and
  // leave the rebuilt flag unset rather than raise.
  DynamicFontTextureRebuildTracker::FontUpdateNode gone(nullptr);
  log.Clear();
  gone.Validate();
  EXPECT_FALSE(gone.fontTextureRebuilt);
  EXPECT_EQ(log.CountContaining("You need a actual font to validate!"), 1u);

  // Destroyed: no longer listening.
  GameObject::DestroyImmediate(tracker->gameObject());
  EXPECT_EQ(DynamicFontTextureRebuildTracker::Instance(), nullptr);
  auto other = std::make_shared<engine::Font>("Other");
  // A request on another font would reach any handler still attached to the static rebuild event.
  // The handler count of zero shows that the tracker removed its own.
  other->RequestCharactersInTexture("B", 1000);
  EXPECT_EQ(engine::Font::textureRebuilt.size(), 0u);
}

// ---- label refresh, adaptive screen --------------------------------------------------------------

TEST_F(TextComponentsTest, LabelRefreshMarksTheLabelOneFrameAfterEachEnable) {
  auto go = Child(rootGo, "Label");
  auto label = go->AddComponent<engine::UILabel>();
  go->AddComponent<UILabel_Refresh>();
  const int before = label->changeCount();
  EXPECT_EQ(label->changeCount(), before);
  Frame();
  EXPECT_GT(label->changeCount(), before);
  go->SetActive(false);
  go->SetActive(true);
  // Read after the object is switched back on, so changes made by the toggle itself are not
  // counted and the increase must come from the following frame.
  const int reEnabled = label->changeCount();
  Frame();
  EXPECT_GT(label->changeCount(), reEnabled);
}

TEST_F(TextComponentsTest, AdaptiveScreenScalesByTheDeviceToDesignRatio) {
  struct Case {
    engine::UIWidget::AspectRatioSource aspec;
    int devW, devH, designW, designH;
    int w, h;
  };
  using A = engine::UIWidget::AspectRatioSource;
  // On a 1080x2400 device with a 1080x1920 design the width ratio is 1 and the height ratio 1.25.
  // By height, 100x50 becomes 125x62.5, stored as 125x63; by width it stays as it is. On 540x960
  // both ratios are 0.5, which gives 50x25.
  const std::vector<Case> cases = {
      {A::Free, 1080, 2400, 1080, 1920, 125, 63},
      {A::BasedOnWidth, 1080, 2400, 1080, 1920, 100, 50},
      {A::BasedOnHeight, 1080, 2400, 1080, 1920, 125, 63},
      {A::Free, 540, 960, 1080, 1920, 50, 25},
      {A::Free, 1080, 2400, 0, 1920, 100, 50},  // a zero design side: error, no change
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.w);
    Global::deviceWidth = c.devW;
    Global::deviceHeight = c.devH;
    // The widget is set up under a valid design size, and the case's own values, which may hold a
    // zero, are put in just before the component is added.
    Global::designWidth = 1080;
    Global::designHeight = 1920;
    auto go = Child(rootGo, "W");
    auto w = go->AddComponent<engine::UIWidget>();
    w->SetDimensions(100, 50);
    Global::designWidth = c.designW;
    Global::designHeight = c.designH;
    engine::LogCapture log;
    auto a = go->AddComponent<AdaptiveScreen>();
    a->aspec = c.aspec;
    a->Adaptive();
    // The width from before scaling is kept, even in the case where the scaling is refused.
    EXPECT_EQ(a->sourceWdith, 100);
    EXPECT_EQ(w->width(), c.w);
    EXPECT_EQ(w->height(), c.h);
    // The zero design width must log an error, and the valid cases must log none.
    EXPECT_EQ(log.Count(engine::LogType::Error) > 0, c.designW == 0);
  }
}

// ---- follow position -----------------------------------------------------------------------------

TEST_F(TextComponentsTest, FollowPositionPlacesTheObjectOverTheTarget) {
  auto mainGo = GameObject::Create("Main");
  mainGo->setTag("MainCamera");
  mainGo->transform()->setPosition({0, 0, -10});
  auto mainCam = mainGo->AddComponent<engine::Camera>();
  auto targetGo = GameObject::Create("Hero");
  targetGo->transform()->setPosition({1, 2, 0});
  auto marker = Child(rootGo, "Marker", {5, 5, 5});

  // A UI target: the world point itself.
  auto fp = marker->AddComponent<FollowPosition>();
  fp->target = targetGo->transform();
  fp->offset = {0, 1, 0};
  fp->targetIsUI = true;
  // The frame moves the marker to the target's position plus the offset: (1, 2, 0) + (0, 1, 0) =
  // (1, 3, 0).
  Frame();
  EXPECT_EQ(marker->transform()->position(), Vector3(1, 3, 0));
  fp->target = {};
  // With the target cleared, the stored position is used instead. The offset is still (0, 1, 0)
  // but is not added, so the marker ends at (7, 8, 9).
  fp->position = {7, 8, 9};
  fp->SetUIPosition();
  EXPECT_LT(Vector3::Distance(marker->transform()->position(), Vector3(7, 8, 9)), 1e-4f);
  // Through the cameras without the UI manager's camera: a null reference.
  fp->targetIsUI = false;
  EXPECT_THROW(fp->SetPosition(), ScriptError);
  // Removed before the next component is added, since both would write the same marker's position
  // in a frame.
  GameObject::DestroyImmediate(fp);

  // UIFollowPosition: the engine's main camera and "UI Root/Camera".
  auto ufp = marker->AddComponent<UIFollowPosition>();
  ufp->SetPosition();  // no target: nothing
  EXPECT_LT(Vector3::Distance(marker->transform()->position(), Vector3(7, 8, 9)), 1e-4f);
  ufp->target = targetGo->transform();
  ufp->offset = {0, 1, 0};
  Frame();
  const Vector3 p = marker->transform()->position();
  EXPECT_EQ(p.z, 0);
  // The marker is right when the UI camera projects it to the same screen point at which the main
  // camera sees the target plus offset. The two are compared in screen units with a tolerance, as
  // the point has been converted between cameras.
  const Vector3 expected = mainCam->WorldToScreenPoint({1, 3, 0});
  const Vector3 back = camera->WorldToScreenPoint(p);
  EXPECT_NEAR(back.x, expected.x, 1e-2);
  EXPECT_NEAR(back.y, expected.y, 1e-2);
}

// ---- texture reduce, reference collector ---------------------------------------------------------

TEST_F(TextComponentsTest, TextureReduceRectSquareCircleAndClear) {
  auto go = Child(rootGo, "Tex");
  auto tex = go->AddComponent<engine::UITexture>();
  auto tr = go->AddComponent<TextureReduce>();
  EXPECT_THROW(tr->SetRect(200, 100, 20, 10, 100, 50), ScriptError);  // no material
  // The failed call must leave the widget at its old size, so the material is needed before
  // anything is resized.
  EXPECT_EQ(tex->width(), 100);
  tr->material = std::make_shared<engine::Material>("Reduce", "Unlit/Texture");
  auto texture = std::make_shared<engine::Texture2D>(64, 64);
  tr->SetTexture("unused", "pkg", "pic", texture, 2);
  EXPECT_EQ(tr->packageName, "pkg");
  EXPECT_EQ(tr->textureScale, 2);
  EXPECT_EQ(tex->mainTexture(), texture);
  tr->SetRect(200, 100, 20, 10, 100, 50);
  // The rectangle is stored as fractions of the full size, left and top edges first and then the
  // far edges: 20/200, 10/100, (20+100)/200 and (10+50)/100.
  EXPECT_EQ(tr->material->GetVector("_Rect"), engine::Vector4(0.1f, 0.1f, 0.6f, 0.6f));
  EXPECT_EQ(tex->width(), 200);
  EXPECT_EQ(tex->height(), 100);
  EXPECT_EQ(go->transform()->localScale(), Vector3(2, 2, 2));
  tr->SetSquare(300, 300, 1, 2, 3);
  EXPECT_EQ(go->transform()->localScale(), Vector3(0.4f, 0.38f, 1));
  EXPECT_EQ(go->transform()->localPosition(), Vector3(1, 1, 1));
  tr->SetCircle(400, 400, 0, 0, 100);
  EXPECT_FLOAT_EQ(tr->scale, 8);  // 2 / (100 / 400)
  // The preceding square left the object at (1, 1, 1), so the zero here shows that the circle sets
  // the position itself.
  EXPECT_EQ(go->transform()->localPosition(), Vector3(0, 0, 0));
  tr->Clear();
  EXPECT_EQ(tr->textureScale, 0);
  EXPECT_EQ(tr->textureName, "");
}

TEST_F(TextComponentsTest, ReferenceCollectorLookups) {
  auto go = Child(rootGo, "Item");
  auto icon = Child(go, "Icon");
  auto sprite = icon->AddComponent<engine::UIWidget>();
  auto other = Child(go, "Other");
  // The type registry must know these types before the call by method name further down can find
  // the collector's method.
  RegisterWidgets2Types();
  auto rc = go->AddComponent<ReferenceCollector>();
  auto entry = [](const char* key, const std::shared_ptr<engine::Object>& o) {
    return ReferenceCollectorData{key, engine::Handle<engine::Object>(o)};
  };
  // The list holds a duplicate key, a key for a plain object and one whose object is destroyed
  // later, so each lookup rule has its own entry.
  rc->SetData({entry("icon", sprite), entry("icon", other), entry("go", other), entry("dead", Child(go, "Dead"))});
  EXPECT_EQ(rc->GetObject("icon"), sprite);  // the first entry of a key
  EXPECT_EQ(rc->Get<engine::UIWidget>("icon"), sprite);
  EXPECT_EQ(rc->Get<engine::UIWidget>("go"), nullptr);  // another type
  EXPECT_EQ(rc->Get<GameObject>("go"), other);
  EXPECT_EQ(rc->GetObject("missing"), nullptr);
  // Entries hold handles, so a destroyed object reads as null although its entry is still in the
  // list.
  GameObject::DestroyImmediate(go->transform()->Find("Dead")->gameObject());
  EXPECT_EQ(rc->GetObject("dead"), nullptr);
  Value v;
  // The same lookup by method name, with boxed arguments and result, must find the same object as
  // the direct call.
  ASSERT_TRUE(engine::TypeRegistry::Instance().CallMethod(*rc, "GetObject", Args{Value(std::string("go"))}, &v));
  EXPECT_EQ(v.asObjectOf<GameObject>(), other);
}

TEST_F(TextComponentsTest, ReferenceCollectorFilledByATemplateAnswersForEveryClone) {
  RegisterWidgets2Types();
  // References name their object either by path from the root or by numeric id, as with id 2 for
  // "Name". With a component given the entry holds that component, otherwise the object itself.
  const char* kItem = R"({"name": "Item", "components": [{"type": "ReferenceCollector", "fields": {"data": [
      {"key": "icon", "gameObject": {"object": "Item/Icon", "component": "UISprite"}},
      {"key": "icon", "gameObject": {"object": "Item/Name"}},
      {"key": "name", "gameObject": {"object": 2}},
      {"key": "empty", "gameObject": null}]}}],
    "children": [{"name": "Icon", "components": [{"type": "UISprite"}]}, {"name": "Name", "id": 2}]})";
  auto roots = engine::ObjectTree::Read(kItem, "item.prefab");
  ASSERT_TRUE(roots);
  auto tpl = roots->front();
  // A template never wakes, yet its collector answers.
  auto rc = tpl->GetComponent<ReferenceCollector>();
  ASSERT_TRUE(rc);
  EXPECT_EQ(rc->Get<engine::UISprite>("icon"), tpl->transform()->Find("Icon")->gameObject()->GetComponent<engine::UISprite>());
  EXPECT_EQ(rc->Get<GameObject>("name"), tpl->transform()->Find("Name")->gameObject());
  EXPECT_EQ(rc->GetObject("empty"), nullptr);

  auto a = GameObject::Instantiate(tpl, rootGo->transform());
  auto b = GameObject::Instantiate(tpl, rootGo->transform());
  ASSERT_TRUE(a && b);
  for (const auto& clone : {a, b}) {
    auto c = clone->GetComponent<ReferenceCollector>();
    ASSERT_TRUE(c);
    // All four records are copied, including the duplicate key and the one with a null object.
    ASSERT_EQ(c->data.size(), 4u);
    // References inside the template must point at the clone's own children after copying, not
    // back at the template's.
    EXPECT_EQ(c->Get<engine::UISprite>("icon"), clone->transform()->Find("Icon")->gameObject()->GetComponent<engine::UISprite>());
    EXPECT_EQ(c->Get<GameObject>("name"), clone->transform()->Find("Name")->gameObject());
    EXPECT_EQ(c->Get<engine::UISprite>("name"), nullptr);  // another type
  }
  // Each clone's lookups are its own: destroying one clone's object leaves the other's.
  GameObject::DestroyImmediate(a->transform()->Find("Name")->gameObject());
  EXPECT_EQ(a->GetComponent<ReferenceCollector>()->GetObject("name"), nullptr);
  EXPECT_EQ(b->GetComponent<ReferenceCollector>()->Get<GameObject>("name"), b->transform()->Find("Name")->gameObject());
  EXPECT_EQ(rc->Get<GameObject>("name"), tpl->transform()->Find("Name")->gameObject());

  // A key whose object is not in the file fails the template, naming the record.
  engine::LogCapture capture;
  EXPECT_FALSE(engine::ObjectTree::Read(
      R"({"name": "Item", "components": [{"type": "ReferenceCollector", "fields": {"data": [{"key": "x", "gameObject": {"object": "Item/Gone"}}]}}]})",
      "broken.prefab"));
  ASSERT_EQ(capture.Count(engine::LogType::Error), 1u);
  EXPECT_NE(capture.entries()[0].condition.find("field 'data'[0].gameObject: the object 'Item/Gone' is not in the document"),
            std::string::npos)
      << capture.entries()[0].condition;
}

}  // namespace
