/*
 * Tests the subtitle screen and the video player by stepping frames of fixed length and checking
 * what each has done by then. Subtitle texts are put into Lua tables that a fake script host
 * returns, the screen splits them into groups of lines on its first frame, and later frames drive
 * waits, fades, logged steps and voices. Groups must therefore be set before the screen is made.
 * Skip tests place a story timeline at a chosen time and check the jump and the dropped group.
 * Video tests register clips as resources and follow them through playing, ending, replacement and
 * release.
 */
#include "fx/MovieText.h"

#include <gtest/gtest.h>

#include "engine/lua/LuaRef.h"
#include "engine/lua/LuaState.h"
#include "engine/runtime/Log.h"
#include "engine/tween/Tween.h"
#include "fx/TimelinePlayer.h"
#include "fx/VideoPlayerCtr.h"
#include "fx/tests/StoryTimelineTestSupport.h"

namespace {

using engine::GameObject;
using engine::tween::Tweens;

// A script host whose LuaUIHelper.GetMovieTextConfig answers the Lua table `configs[key]`.
class MovieTextHost : public coretest::FakeScriptHost {
 public:
  std::map<std::string, Value> configs;
  // Records the call before looking for an answer, so calls that get none are counted too. A key
  // missing from configs gives nullopt, which the screen has to take as an empty group.
  std::optional<Value> CallFunction(const std::string& name, const std::string& func, const Args& data) override {
    calls.push_back({name, func, data});
    if (name + "." + func != "LuaUIHelper.GetMovieTextConfig") return std::nullopt;
    auto it = configs.find(data.at(0).asString());
    if (it == configs.end()) return std::nullopt;
    return it->second;
  }
};

class MovieTextTest : public fxtest::StoryTimelineTest {
 protected:
  void SetUp() override {
    StoryTimelineTest::SetUp();
    host = std::make_shared<MovieTextHost>();
    Services::SetScript(host);
  }
  // Group n of the subtitles: a Lua table {txt = text} (nil text: a table without "txt").
  void Group(int n, const std::optional<std::string>& txt) {
    // Lua long brackets keep the $ and ; separators free of escaping; a text containing ]] would
    // end the string early.
    lua.doString(txt ? "T = {txt = [[" + *txt + "]]}" : "T = {other = 1}");
    // Each run of the chunk assigns a new table to T, so groups stored earlier keep their own
    // text.
    host->configs["dialog_timeline_1_" + std::to_string(n)] = lua.getGlobal("T");
  }
  // The subtitle screen, started (its first frame runs the set-up).
  std::shared_ptr<MovieText> Screen() {
    auto go = GameObject::Create("MovieText");
    auto m = go->AddComponent<MovieText>();
    m->Titles = engine::Handle<engine::Text>(go->AddComponent<engine::Text>());
    auto img = GameObject::Create("bg");
    m->bg = engine::Handle<engine::Image>(img->AddComponent<engine::Image>());
    // This frame counts towards later times: a first line with a wait of 1 s is still hidden after
    // three more frames of 0.3 s, at 0.91 s.
    Frame(0.01);
    return m;
  }
  float TextAlpha(const MovieText& m) { return m.Titles.lock()->color.a; }
  // A bound story timeline of 40 s standing at `t`.
  std::shared_ptr<engine::PlayableDirector> StoryAt(double t) {
    // The timeline is added and played only while no director is bound; later calls in the same
    // test just move the bound one.
    if (!TimelinePlayer::Instance()->_playableDirector.lock()) {
      AddTimeline(TimelinePlayer::kStoryTimeline, 40);
      TimelinePlayer::Instance()->Play(TimelinePlayer::kStoryTimeline, nullptr, 39, false, nullptr, false);
    }
    auto d = TimelinePlayer::Instance()->_playableDirector.lock();
    d->setTime(t);
    return d;
  }
  // Members are destroyed in reverse order, so the state outlives this fixture's hold on host,
  // whose configs contain tables made in it.
  engine::lua::LuaState lua;
  std::shared_ptr<MovieTextHost> host;
  engine::LogCapture quiet;
};

TEST_F(MovieTextTest, ShowsEachLineAfterItsWaitFadesAndReportsItsSteps) {
  // Semicolons separate lines and $ separates fields: line_a waits 1 s, stays 2 s, logs step 101
  // when shown and 102 when gone. The seven $ after line_b make eight fields, the last being the
  // voice.
  Group(1, "line_a$1$2$101$102;line_b$$$$$$$voice_b");
  Group(2, "line_c$0.5$1");
  Group(3, "");
  auto m = Screen();  // started at 0.01 s
  ASSERT_EQ(m->strList.size(), 3u);
  EXPECT_EQ(m->strList[0], (std::vector<std::string>{"line_a$1$2$101$102", "line_b$$$$$$$voice_b"}));
  EXPECT_EQ(m->strList[2], std::vector<std::string>{});
  EXPECT_EQ(m->Titles.lock()->text(), "");
  EXPECT_FLOAT_EQ(TextAlpha(*m), 0);
  Frames(3, 0.3);  // 0.91 s: still waiting
  EXPECT_EQ(m->Titles.lock()->text(), "");
  Frame(0.3);  // 1.21 s: shown, fading in over 2 s
  EXPECT_EQ(m->Titles.lock()->text(), "line_a");
  EXPECT_EQ(journal->gmLogs, std::vector<int32_t>{101});
  EXPECT_TRUE(Tweens::IsTweening("MovieText_Tween"));
  EXPECT_TRUE(Tweens::IsTweening("MovieImage_Tween"));
  Frames(3, 0.3);  // 2.11 s
  // 0.9 s of a 2 s fade gives 0.45. One frame more or less shifts that by 0.15, which the
  // tolerance of 0.16 allows.
  EXPECT_NEAR(TextAlpha(*m), 0.45f, 0.16f);
  EXPECT_NEAR(m->bg.lock()->color.a, 0.45f, 0.16f);
  EXPECT_TRUE(m->_beforeSound.empty());  // fewer than 8 fields: no voice
  Frames(4, 0.3);  // 3.31 s: the stay ended: fade out, the gone step, the next line at once
  EXPECT_EQ(journal->gmLogs, (std::vector<int32_t>{101, 102}));
  EXPECT_EQ(m->Titles.lock()->text(), "line_b");
  EXPECT_EQ(m->_beforeSound, "voice_b");  // 8 fields
  // Without waits the fade out replaced the fade in at once: from full alpha, over 1 s.
  EXPECT_GT(TextAlpha(*m), 0.6f);
  Frames(2, 0.3);  // 3.91 s
  EXPECT_EQ(m->Titles.lock()->text(), "line_c");
  EXPECT_EQ(m->_beforeSound, "voice_b");  // kept from the line before
  Frames(30, 0.3);
  EXPECT_FLOAT_EQ(TextAlpha(*m), 0);
}

// The waits of 100 s keep the first two groups from showing text by themselves. A director exactly
// on a section start, as at 10.0, goes on to the following section at 20.0.
TEST_F(MovieTextTest, SkipJumpsToTheNextSectionAndDropsTheFirstGroup) {
  Group(1, "g1$100");
  Group(2, "g2$100");
  Group(3, "g3$0");
  auto m = Screen();
  struct Case {
    double at;
    double to;
    int32_t gm;
  } cases[] = {{0, 10.0, 201005}, {10.0, 20.0, 201010}, {25, 31.8, 201015}};
  size_t groups = 3;
  for (const auto& c : cases) {
    auto d = StoryAt(c.at);
    // Cleared after StoryAt, so that only steps logged by the skip itself are compared.
    journal->gmLogs.clear();
    m->OnSkipClick();
    EXPECT_NEAR(d->time(), c.to, 1e-5) << c.at;
    EXPECT_EQ(journal->gmLogs, std::vector<int32_t>{c.gm}) << c.at;
    EXPECT_EQ(m->strList.size(), --groups) << c.at;
  }
  EXPECT_EQ(host->CountOf("LGameUtils.DaDian"), 3u);
  Frame(0.01);
  EXPECT_EQ(m->Titles.lock()->text(), "");  // no group left to show
  // At or after the last section nothing happens.
  StoryAt(31.8);
  journal->gmLogs.clear();
  m->OnSkipClick();
  EXPECT_TRUE(journal->gmLogs.empty());
  TimelinePlayer::Instance()->Hide(true);
  m->OnSkipClick();  // no bound director: ignored
  EXPECT_TRUE(journal->gmLogs.empty());
}

TEST_F(MovieTextTest, ASkipStopsTheLastVoiceAndShowsNothingAtOnce) {
  Group(1, "a$$10$$$$$voice_a");
  Group(2, "b$5$10");
  Group(3, "c");
  auto m = Screen();
  EXPECT_EQ(m->_beforeSound, "voice_a");
  EXPECT_EQ(m->Titles.lock()->text(), "a");
  StoryAt(1);
  m->OnSkipClick();
  EXPECT_TRUE(m->_beforeSound.empty());
  EXPECT_EQ(m->Titles.lock()->text(), "");
  EXPECT_FLOAT_EQ(TextAlpha(*m), 0);
  EXPECT_FALSE(Tweens::IsTweening("MovieText_Tween"));
  // Six seconds in all, past b's wait of 5 s and well within its stay of 10 s.
  Frames(24, 0.25);
  EXPECT_EQ(m->Titles.lock()->text(), "b");  // group 1 dropped: group 2 plays from its start
}

TEST_F(MovieTextTest, MissingConfigGivesEmptyGroupsSoTheRoutineEndsAndSkipsStillWork) {
  Group(2, std::nullopt);  // a table without "txt"; groups 1 and 3 have no function answer
  auto m = Screen();
  EXPECT_EQ(m->strList, (std::vector<std::vector<std::string>>{{}, {}, {}}));
  EXPECT_EQ(host->CountOf("LuaUIHelper.GetMovieTextConfig"), 3u);
  StoryAt(0);
  m->OnSkipClick();
  EXPECT_EQ(m->strList.size(), 2u);
  // No StoryAt is needed in between: the first skip left the director at 10.0, from where another
  // section follows.
  m->OnSkipClick();
  EXPECT_EQ(m->strList.size(), 1u);
}

// No frame runs between the first calls, so the starting alpha must be set inside BeginAction: 0
// for a fade to 1, and 1 for a fade to 0.5. The final 2 s are twice the fade time, and ending on
// 0.5 shows that the earlier fade to 1 no longer acts.
TEST_F(MovieTextTest, FadesStartFromTheOppositeAlphaUnderTheirIds) {
  auto go = GameObject::Create("t");
  auto m = go->AddComponent<MovieText>();
  auto text = go->AddComponent<engine::Text>();
  m->BeginAction(text, 0, 0);  // a time of 0 sets the end alpha at once
  EXPECT_FLOAT_EQ(text->color.a, 0);
  m->BeginAction(text, 1, 1);
  EXPECT_FLOAT_EQ(text->color.a, 0);
  EXPECT_TRUE(Tweens::IsTweening("MovieText_Tween"));
  m->BeginAction(text, 0.5f, 1);
  EXPECT_FLOAT_EQ(text->color.a, 1);
  Frames(8, 0.25);
  EXPECT_FLOAT_EQ(text->color.a, 0.5f);
}

class VideoPlayerCtrTest : public fxtest::StoryTimelineTest {
 protected:
  void TearDown() override {
    // Layers are reached through static calls and shared between tests, so they are reset after
    // each one.
    engine::LayerMask::ResetForTests();
    StoryTimelineTest::TearDown();
  }
  void AddVideo(const std::string& key, uint64_t frames) {
    // At 30 frames per second, 60 frames last 2 s and 600 would last 20 s.
    AddResource(key, std::make_shared<engine::VideoClip>(key, frames, 30.0));
  }
  std::vector<int32_t> calls;
};

TEST_F(VideoPlayerCtrTest, InstanceMakesThePlayerAndItsBlackTimelineCamera) {
  auto ctr = VideoPlayerCtr::Instance();
  EXPECT_EQ(ctr->gameObject()->name(), "VideoPlayer");
  EXPECT_EQ(VideoPlayerCtr::Instance(), ctr);
  auto p = VideoPlayerCtr::_videoPlayer.lock();
  ASSERT_TRUE(p);
  EXPECT_FALSE(p->playOnAwake);
  EXPECT_FALSE(p->isLooping);
  EXPECT_EQ(p->renderMode, engine::VideoRenderMode::CameraFarPlane);
  EXPECT_EQ(p->aspectRatio, engine::VideoAspectRatio::FitHorizontally);
  EXPECT_EQ(p->audioOutputMode, engine::VideoAudioOutputMode::Direct);
  auto cam = VideoPlayerCtr::_videoCamera.lock();
  ASSERT_TRUE(cam);
  EXPECT_EQ(cam->gameObject()->name(), "VideoCamera");
  EXPECT_EQ(cam->clearFlags(), engine::CameraClearFlags::SolidColor);
  EXPECT_EQ(cam->backgroundColor(), engine::Color::black());
  // Checked first with an ASSERT because a negative layer must not reach the shift below.
  ASSERT_GE(engine::LayerMask::NameToLayer("Timeline"), 0);
  EXPECT_EQ(cam->cullingMask(), 1 << engine::LayerMask::NameToLayer("Timeline"));
  EXPECT_FLOAT_EQ(cam->fieldOfView(), 60);
  EXPECT_FLOAT_EQ(cam->depth(), 100);
  EXPECT_FALSE(cam->gameObject()->activeSelf());
  EXPECT_TRUE(ctr->_isCompelet);
}

TEST_F(VideoPlayerCtrTest, VideosEndAtTheirLastFrameOrAtFrame300) {
  struct Case {
    uint64_t frames;
    double endsAfter;  // seconds
  } cases[] = {{600, 10}, {60, 2}};
  // The same clip name loaded again after the first video ended plays again.
  for (const auto& c : cases) {
    calls.clear();
    // Added again on each pass, since the ending of a video releases its resource.
    AddVideo("movie", c.frames);
    auto ctr = VideoPlayerCtr::Instance();
    Frame(0.01);  // started
    ctr->Play("movie", [&](int32_t v) { calls.push_back(v); });
    auto cam = VideoPlayerCtr::_videoCamera.lock();
    EXPECT_TRUE(cam->gameObject()->activeSelf());
    EXPECT_FALSE(ctr->_isCompelet);
    // Stops two frames early: 98 frames reach 9.8 s for the long clip and 18 reach 1.8 s for the
    // short one. The four frames after that cross the end.
    const int before = static_cast<int>(c.endsAfter / 0.1) - 2;
    Frames(before, 0.1);
    EXPECT_TRUE(calls.empty()) << c.frames;
    Frames(4, 0.1);
    EXPECT_EQ(calls, std::vector<int32_t>{-1}) << c.frames;
    EXPECT_TRUE(ctr->_isCompelet);
    EXPECT_FALSE(cam->gameObject()->activeSelf());
    EXPECT_EQ(VideoPlayerCtr::_videoPlayer.lock()->frame(), -1);  // stopped: the end step runs once
    EXPECT_FALSE(ResourceManager::Instance().HasResource("movie"));
    Frames(20, 0.1);
    EXPECT_EQ(calls.size(), 1u) << c.frames;
  }
}

// Clip a would need 10 s but is replaced after 0.5 s, and b ends after 1 s, well inside the 3 s
// that follow. The list first stays empty for both the missing clip and the replaced one.
TEST_F(VideoPlayerCtrTest, ASecondPlayReplacesTheClipAndDropsTheFirstCallback) {
  AddVideo("a", 600);
  AddVideo("b", 30);
  auto ctr = VideoPlayerCtr::Instance();
  Frame(0.01);
  std::vector<int32_t> first;
  ctr->Play("missing", [&](int32_t v) { first.push_back(v); });  // not loaded: nothing
  EXPECT_TRUE(ctr->_isCompelet);
  ctr->Play("a", [&](int32_t v) { first.push_back(v); });
  Frames(5, 0.1);
  ctr->Play("b", [&](int32_t v) { calls.push_back(v); });
  EXPECT_FALSE(ResourceManager::Instance().HasResource("a"));
  Frames(30, 0.1);
  EXPECT_TRUE(first.empty());
  EXPECT_EQ(calls, std::vector<int32_t>{-1});
}

// The end step must not undo what the callback started: only the finished clip is released, and
// the camera and the playing state stay as the nested Play set them.
TEST_F(VideoPlayerCtrTest, ACallbackThatPlaysTheNextVideoKeepsItsClip) {
  AddVideo("first", 30);
  AddVideo("next", 60);
  auto ctr = VideoPlayerCtr::Instance();
  Frame(0.01);
  ctr->Play("first", [&](int32_t v) {
    calls.push_back(v);
    // The factor of 10 tells the two endings apart: -1 from the first video, -10 from the next.
    ctr->Play("next", [&](int32_t w) { calls.push_back(w * 10); });
  });
  // The first clip ends at about 1 s, so at 1.5 s the next, 2 s long, is still playing; the 25
  // frames further on carry it past its end.
  Frames(15, 0.1);
  EXPECT_EQ(calls, std::vector<int32_t>{-1});
  EXPECT_FALSE(ResourceManager::Instance().HasResource("first"));
  EXPECT_TRUE(ResourceManager::Instance().HasResource("next"));
  EXPECT_FALSE(ctr->_isCompelet);
  EXPECT_TRUE(VideoPlayerCtr::_videoCamera.lock()->gameObject()->activeSelf());
  Frames(25, 0.1);
  EXPECT_EQ(calls, (std::vector<int32_t>{-1, -10}));
}

}  // namespace
