// The transition view: door-mode fades and their callbacks, the battle pictures by "IB", the
// blurred background over the map, and the checked argument arrays of Show and 1006.
#include "engine/render/Texture.h"
#include "engine/widgets/UILabel.h"
#include "engine/widgets/UITexture.h"
#include "engine/widgets/UITweener.h"
#include "shell/tests/SceneStatesTestSupport.h"

namespace {

using scenetest::Journal;

// Commands reach the view through the message bus, and only while it is shown. Callback tags go
// into the same journal as the fixture's own entries, such as "Hide ChangeSceneView" and "9060",
// so a test can compare their order.
class ChangeSceneViewTest : public scenetest::SceneTest {
 protected:
  void Command(Args data) { Message::Instance().Send(1006, data); }
  // The lambda captures this, so it must not run after the test has ended. It stands at index 0 of
  // the array, the place the command takes its callback from.
  Args WithCallback(const std::string& tag) {
    Callback cb = [this, tag](const Args&) -> Value {
      journal.push_back(tag);
      return Value();
    };
    return Args{Value(cb)};
  }
  // activeSelf is the object's own switch and ignores its parents, so a picture can read as active
  // under a root that is switched off.
  bool Active(const std::string& path) const { return changeView->GetChildGO(path)->activeSelf(); }
  std::string LabelText(const std::string& name) const {
    return changeView->GetComponent<engine::UILabel>("SwitchBattleRoot/labelRoot/" + name)->text();
  }
};

TEST_F(ChangeSceneViewTest, BeginMaskFadesInOnGameTimeThenRunsTheCallbackOnce) {
  views->Show("ChangeSceneView", Args::Empty());
  // The kind of animation is not part of the command, which carries just the callback. It has to
  // be set on csm before the command is sent.
  csm->animType(eChangeAnim::BeginMask);
  Command(WithCallback("done"));
  auto tween = changeView->tweenAlpha;
  EXPECT_TRUE(tween->enabled());
  EXPECT_FLOAT_EQ(tween->from, 0.0f);
  EXPECT_FLOAT_EQ(tween->to, 1.0f);
  // The fade follows scaled time, so it would stand still at a time scale of 0.
  EXPECT_FALSE(tween->ignoreTimeScale);
  // The callback must still be waiting after 0.3 s and must have run by 0.4 s.
  Run(0.3, 0.05);
  EXPECT_EQ(Count("done"), 0u);
  Run(0.1, 0.05);
  EXPECT_EQ(Count("done"), 1u);
  // The finished tween switches itself off but the view stays open, because a BeginMask keeps the
  // screen covered until an EndMask arrives.
  EXPECT_FALSE(tween->enabled());
  EXPECT_TRUE(views->IsShow("ChangeSceneView"));
  // A later command without data keeps no stale callback.
  Command(Args::Null());
  // Longer than the first fade needed, so a callback kept from it would have run a second time by
  // now.
  Run(0.5);
  EXPECT_EQ(Count("done"), 1u);
}

TEST_F(ChangeSceneViewTest, EndMaskDuringBeginMaskRestartsFromOpaqueAndCloses) {
  views->Show("ChangeSceneView", Args::Empty());
  csm->animType(eChangeAnim::BeginMask);
  Command(WithCallback("in"));
  // Too short for the fade to end, so "in" is still pending when the EndMask command replaces it.
  Run(0.1);
  csm->animType(eChangeAnim::EndMask);
  Command(WithCallback("out"));
  auto tween = changeView->tweenAlpha;
  EXPECT_FLOAT_EQ(tween->from, 1.0f);
  EXPECT_FLOAT_EQ(tween->to, 0.0f);
  // A factor of 0 with from at 1 means the fade starts at full cover, not at the alpha the
  // broken-off fade had reached.
  EXPECT_FLOAT_EQ(tween->tweenFactor(), 0.0f);
  Run(0.4);  // 0.1 s delay + most of the fade
  EXPECT_EQ(Count("out"), 0u);
  Run(0.1);
  EXPECT_EQ(Count("in"), 0u);  // replaced before it ran
  EXPECT_EQ(Count("out"), 1u);
  // The callback runs before the view closes, and closing is what adds "9060".
  EXPECT_LT(IndexOf("out"), IndexOf("9060"));
  EXPECT_FALSE(views->IsShow("ChangeSceneView"));
  // Closed: the view no longer listens.
  journal.clear();
  Command(WithCallback("late"));
  EXPECT_EQ(Count("late"), 0u);
}

TEST_F(ChangeSceneViewTest, BattleModesShowThePictureByIBAndActOnlyOnEndMask) {
  struct Case {
    int mode;
    const char* ib;
    bool inTex, outTex, other;
    const char* title;
    const char* doNotContent;
  };
  // With IB "1" the mode picks the picture: 2 gives switchInBattleBG and 3 gives
  // switchOutBattleBG. With IB "0" the "Other" object takes the place of the whole
  // SwitchBattleRoot, so that row has no texts to compare.
  const Case cases[] = {
      {2, "1", true, false, false, "story_loading_title_wasteland_survival", "story_loading_wasteland_survival_text_dont_1"},
      {3, "1", false, true, false, "story_loading_title_base_management", "story_loading_ base_management _text_dont_1"},
      {2, "0", false, false, true, nullptr, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.mode) + " IB " + c.ib);
    // Pushed before Show, because the picture is already chosen when Show returns. Each pass
    // overwrites the value of the one before.
    Global::PushValue("IB", std::string(c.ib));
    views->Show("ChangeSceneView", Args{Value(EnumValue{"ChangeSceneViewMode", c.mode})});
    EXPECT_EQ(changeView->curMode, static_cast<ChangeSceneViewMode>(c.mode));
    EXPECT_FALSE(Active("BlackMask"));
    EXPECT_FALSE(Active("Center"));
    EXPECT_FALSE(Active("Img_Bg"));
    EXPECT_TRUE(Active("SwitchBattleLeftBottom"));
    EXPECT_EQ(Active("Other"), c.other);
    EXPECT_EQ(Active("SwitchBattleRoot"), !c.other);
    // The guard is also needed for the null texts of the last row: passing a null pointer to
    // std::string::find is undefined behaviour.
    if (!c.other) {
      EXPECT_EQ(Active("SwitchBattleRoot/switchInBattleBG"), c.inTex);
      EXPECT_EQ(Active("SwitchBattleRoot/switchOutBattleBG"), c.outTex);
      EXPECT_NE(LabelText("titleLabel").find(c.title), std::string::npos) << LabelText("titleLabel");
      EXPECT_NE(LabelText("doNotConentLabel").find(c.doNotContent), std::string::npos);
      // The key holds the typographic apostrophe U+2019. An ASCII apostrophe would not match.
      EXPECT_NE(LabelText("doNotTitleLabel").find("story_loading_don\u2019t"), std::string::npos);
      EXPECT_NE(LabelText("doTitleLabel").find("story_loading_do"), std::string::npos);
    }
    journal.clear();
    csm->animType(eChangeAnim::BeginMask);
    Command(WithCallback("cb"));
    // More than twice the length of the mask fade, so a fade started by mistake would have run its
    // callback by now.
    Run(1.0);
    EXPECT_EQ(Count("cb"), 0u);  // the picture stays, no callback
    EXPECT_TRUE(views->IsShow("ChangeSceneView"));
    journal.clear();
    csm->animType(eChangeAnim::EndMask);
    Command(WithCallback("end"));
    // No time passes between the command and this check, so in the battle modes the callback and
    // the close happen inside Send. The view is hidden again for the next row.
    EXPECT_EQ(journal, (Journal{"1006 callback", "end", "Hide ChangeSceneView", "9060"}));
  }
}

TEST_F(ChangeSceneViewTest, OverTheMapTheBackgroundShowsTheCachedBlur) {
  // The map must be loaded before Show, since the background is decided while the view is being
  // shown.
  ASSERT_TRUE(engine::SceneLoader::LoadScene("Map"));
  auto bg = changeView->Img_Bg;
  // Without a cached texture the background is switched on and left as it is.
  views->Show("ChangeSceneView", Args::Empty());
  EXPECT_TRUE(bg->gameObject()->activeSelf());
  EXPECT_EQ(bg->mainTexture(), nullptr);
  views->Hide("ChangeSceneView");
  views->blur = std::make_shared<engine::Texture2D>(4, 4);
  views->Show("ChangeSceneView", Args::Empty());
  // Compares pointers: the view uses the cached texture object itself.
  EXPECT_EQ(bg->mainTexture(), views->blur);
  // Two units more than the design size in each direction, so a design width of 1000 would give
  // 1002.
  EXPECT_EQ(bg->width(), Global::designWidth + 2);
  EXPECT_EQ(bg->height(), Global::designHeight + 2);
  // The uncover drops it.
  csm->animType(eChangeAnim::EndMask);
  Command(Args::Null());
  // The texture is gone as soon as the command returns, before the fade has run.
  EXPECT_EQ(bg->mainTexture(), nullptr);
  // Elsewhere the background stays off.
  Run(1.0);
  ASSERT_TRUE(engine::SceneLoader::LoadScene("Home"));
  // The map part left the object on. It is switched off by hand so that the check below shows
  // whether Show turns it on outside the map.
  bg->gameObject()->SetActive(false);
  views->Show("ChangeSceneView", Args::Empty());
  EXPECT_FALSE(bg->gameObject()->activeSelf());
}

TEST_F(ChangeSceneViewTest, BadArgumentArraysAreCheckedErrorsForTheSender) {
  views->Show("ChangeSceneView", Args::Empty());
  // An empty array differs from Args::Null(): null means no callback and is accepted, while an
  // empty array lacks the element that is read.
  EXPECT_EQ(coretest::ErrorType([&] { Command(Args::Empty()); }), "ArgumentException");
  EXPECT_EQ(coretest::ErrorType([&] { Command(Args{Value(5)}); }), "InvalidCastException");
  EXPECT_EQ(coretest::ErrorType([&] { views->Show("ChangeSceneView", Args{Value("door")}); }),
            "InvalidCastException");
  // The number 7 can be read as a mode but names none, hence ArgumentException. The string above
  // fails earlier, at the cast.
  EXPECT_EQ(coretest::ErrorType([&] { views->Show("ChangeSceneView", Args{Value(7)}); }), "ArgumentException");
}

TEST_F(ChangeSceneViewTest, HideEndsTheSceneChange) {
  views->Show("ChangeSceneView", Args::Empty());
  // Set by hand, so only the hide can have cleared it. No command or fade is involved.
  csm->isChange = true;
  views->Hide("ChangeSceneView");
  EXPECT_FALSE(csm->isChange);
  EXPECT_EQ(journal.back(), "9060");
}

}  // namespace
