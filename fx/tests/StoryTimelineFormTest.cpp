// Story timelines as content: a timeline entry with the game's clips and their fields, a
// template whose director names it with its exposed references and track bindings, and a
// video clip entry, loaded from a bundle and played.
#include <gtest/gtest.h>

#include "core/Global.h"
#include "engine/assets/AssetBundle.h"
#include "engine/assets/Assets.h"
#include "engine/assets/BundleFormat.h"
#include "engine/assets/Stream.h"
#include "engine/runtime/Log.h"
#include "engine/widgets/UICamera.h"
#include "fx/StoryDialogs.h"
#include "fx/TimelineClips.h"
#include "fx/TimelinePlayer.h"
#include "fx/VideoPlayerCtr.h"
#include "fx/tests/StoryTimelineTestSupport.h"

namespace {

using engine::bundle::AssetKind;
using engine::bundle::EntryInput;
using engine::bundle::TextEncoding;

// Copies the characters alone, with no terminating zero, since an entry's length comes from the
// vector.
std::vector<uint8_t> Bytes(const std::string& s) { return {s.begin(), s.end()}; }

// The test reads tracks and clips by index, so their order matters: track 1 clip 1 is the step
// dialog, track 2 clip 1 the pause. The starts are spaced for the run as well: the dialog at 1 s
// and the pause at 4 s each hold the timeline, and both come before 5 s, where a 6 s timeline is
// hidden.
const char* kTimeline = R"({"durationMode": "FixedLength", "fixedDuration": 6, "tracks": [
  {"type": "MovePathTrack", "name": "walk", "clips": [
    {"type": "MovePathAsset", "start": 0, "duration": 2, "fields": {"m_destination": [3, 0, 1], "speed": 2.5}}]},
  {"type": "TrackAsset", "name": "dialog", "clips": [
    {"type": "UIDialogLogicAsset", "start": 1, "duration": 1, "fields": {"m_director": "director", "dialog": "dialog",
      "stepData": {"isLeft": true, "name": "who", "content": "hello"}, "lastTime": 100}},
    {"type": "UIStepDialogAsset", "start": 3, "duration": 0.5, "fields": {"m_director": "director",
      "select_Buttons_Labels": ["a", "b"], "caseDatas": [{"stepDatas": [{"content": "x"}]}], "lastTime": 0}}]},
  {"type": "TrackAsset", "name": "sound", "clips": [
    {"type": "PlayAudioAsset", "start": 0, "duration": 3,
     "fields": {"audioClip": {"asset": "audioclip", "bundle": "story.ab", "name": "assets/voice.wav"}}},
    {"type": "PauseAsset", "start": 4, "duration": 0.5, "fields": {"m_director": "director", "lastTime": 2}}]}]})";

// Names tie this text to the timeline. A clip's "director" or "dialog" is looked up in
// m_ExposedReferences, and the binding finds its track by the name "walk". Object paths start at
// the root's own name. The Dialog object starts inactive, so finding it active later shows that
// the clip opened it.
const char* kTemplate = R"({"name": "story_timeline", "components": [{"type": "PlayableDirector", "fields": {
    "playOnAwake": false,
    "playableAsset": {"asset": "timeline", "bundle": "story.ab", "name": "assets/story_timeline.playable"},
    "m_ExposedReferences": [
      {"name": "director", "value": {"object": "story_timeline", "component": "PlayableDirector"}},
      {"name": "dialog", "value": {"object": "story_timeline/Scenes/Dialog", "component": "CGDialogView"}}],
    "m_SceneBindings": [{"track": "walk", "value": {"object": "story_timeline/Scenes/Hero"}}]}}],
  "children": [{"name": "Scenes", "children": [
    {"name": "Hero", "components": [{"type": "NavMeshAgent"}]},
    {"name": "Dialog", "active": false, "components": [{"type": "CGDialogView", "fields": {
       "nextButton": {"object": "story_timeline/Scenes/Dialog/Next"}}}], "children": [{"name": "Next"}]}]}]})";

class StoryTimelineFormTest : public fxtest::StoryTimelineTest {
 protected:
  // Every test loads its bundle under the same name, so the static bundle state is cleared first.
  // Asset references are installed before any content that uses them is read.
  void SetUp() override {
    StoryTimelineTest::SetUp();
    engine::AssetBundle::ResetForTests();
    engine::InstallAssetReferences();
  }
  // Undoes the set-up in reverse: bundles go first, the base fixture last.
  void TearDown() override {
    engine::AssetBundle::ResetForTests();
    StoryTimelineTest::TearDown();
  }
  // Builds a bundle from two variable texts, the timeline and the video clip, plus a fixed sound
  // and template. The name "story.ab" has to equal the "bundle" value in the JSON references, or
  // they would point to no loaded bundle. The sound is 80000 samples at 8000 Hz, thus 10 s, longer
  // than the 3 s clip that plays it.
  std::shared_ptr<engine::AssetBundle> Bundle(const std::string& timeline, const std::string& video) {
    std::vector<EntryInput> entries;
    entries.push_back({"assets/voice.wav", AssetKind::AudioClip, TextEncoding::None, "",
                       engine::EncodeAudioClip(8000, 1, 8000 * 10, {})});
    entries.push_back({"assets/story_timeline.playable", AssetKind::Timeline, TextEncoding::Utf8, "", Bytes(timeline)});
    entries.push_back({"assets/story_timeline.prefab", AssetKind::Template, TextEncoding::Utf8, "", Bytes(kTemplate)});
    entries.push_back({"assets/intro.video", AssetKind::VideoClip, TextEncoding::Utf8, "", Bytes(video)});
    return engine::AssetBundle::LoadFromStream(
        std::make_shared<engine::MemoryStream>(engine::bundle::WriteBundle(std::move(entries))), "story.ab");
  }
};

// Checks the content twice: first the loaded objects and their fields, then what the same clips do
// when the player runs a clone of the template.
TEST_F(StoryTimelineFormTest, ALoadedStoryTimelinePlaysItsClipsWithTheirFields) {
  auto ab = Bundle(kTimeline, R"({"frameCount": 90, "frameRate": 30})");
  ASSERT_TRUE(ab);
  auto tpl = ab->LoadAsset<engine::Template>("assets/story_timeline.prefab");
  ASSERT_TRUE(tpl);
  // Only the template was asked for; the timeline comes with it through the director's
  // playableAsset reference.
  auto timeline = tpl->gameObject()->GetComponent<engine::PlayableDirector>()->playableAsset();
  ASSERT_TRUE(std::dynamic_pointer_cast<engine::TimelineAsset>(timeline));
  auto tracks = std::static_pointer_cast<engine::TimelineAsset>(timeline)->GetOutputTracks();
  ASSERT_EQ(tracks.size(), 3u);
  auto step = std::dynamic_pointer_cast<UIStepDialogAsset>(tracks[1]->GetClips()[1].asset);
  ASSERT_TRUE(step);
  EXPECT_EQ(step->select_Buttons_Labels, (std::vector<std::string>{"a", "b"}));
  // The size is asserted before the element is read, so a failed load ends the test instead of
  // indexing an empty vector.
  ASSERT_EQ(step->caseDatas.size(), 1u);
  EXPECT_EQ(step->caseDatas[0].stepDatas[0].content, "x");
  auto pause = std::dynamic_pointer_cast<PauseAsset>(tracks[2]->GetClips()[1].asset);
  ASSERT_TRUE(pause);
  // The clip asset holds just the name; the object behind it belongs to a director's reference
  // table, so clones can resolve it to their own parts.
  EXPECT_EQ(pause->m_director.exposedName, "director");
  EXPECT_DOUBLE_EQ(pause->lastTime, 2);

  AddTemplateResource(TimelinePlayer::kStoryTimeline, tpl->gameObject());
  std::vector<float> calls;
  auto& player = *TimelinePlayer::Instance();
  // A target of -1 means the end of the timeline, which is why the callback later gets the full
  // duration, 6.
  player.Play(TimelinePlayer::kStoryTimeline, [&](float t) { calls.push_back(t); }, -1, false, nullptr, false);
  auto d = player._playableDirector.lock();
  ASSERT_TRUE(d);
  // The root is held by a shared pointer because the player keeps only a weak handle to its
  // director.
  auto root = d->gameObject();
  // The first frame shows time 0, so six frames of 0.25 s reach 5 * 0.25 = 1.25 s. By then the
  // walk, dialog and voice clips have all been entered.
  Frames(6, 0.25);  // 1.25 s
  auto agent = root->transform()->Find("Scenes/Hero")->gameObject()->GetComponent<engine::NavMeshAgent>();
  EXPECT_FLOAT_EQ(agent->speed, 2.5f);
  EXPECT_FLOAT_EQ(agent->destination().x, 3);
  auto dialog = root->transform()->Find("Scenes/Dialog")->gameObject()->GetComponent<CGDialogView>();
  EXPECT_TRUE(dialog->gameObject()->activeSelf());  // the clone's own view
  // The playing sound has a scene object of its own, a root named after the audio clip, so it is
  // searched for among the roots and not under the timeline.
  bool voice = false;
  for (const auto& r : engine::GameObject::SceneRoots())
    if (r->name() == "assets/voice.wav" && !r->destroyed()) voice = true;
  EXPECT_TRUE(voice);
  // Two more seconds would bring a free-running timeline to about 3.25 s. The tolerance of 0.26
  // allows for one frame of 0.25 s.
  Frames(8, 0.25);
  EXPECT_NEAR(d->time(), 1.0, 0.26);  // held by the dialog
  auto next = dialog->nextButton.lock();
  ASSERT_TRUE(next);
  // The click is what releases the hold; without it the timeline would stay at the dialog clip.
  engine::UIEventListener::Get(next)->onClick(next);
  // Three seconds from about 1 s just reach 4 s, so the expected time leaves no room for a hold at
  // the step dialog at 3 s.
  Frames(12, 0.25);  // on to the pause clip at 4 s, which holds
  EXPECT_NEAR(d->time(), 4.0, 0.26);
  // 5.2 + 1 is past the duration of 6, so the next frame hides the timeline even though the pause
  // clip was holding it.
  player.SkipToTime(5.2f);
  Frame(0.1);
  EXPECT_FALSE(player._playableDirector.lock());  // in the last second: hidden
  EXPECT_EQ(calls, std::vector<float>{6});
  EXPECT_TRUE(Global::IsPlayTimeLine1);
}

// A refused asset loads as null and leaves one log line that says where the fault is. The cases go
// from the clip type through the track type and the fields to the clip's times.
TEST_F(StoryTimelineFormTest, MalformedTimelinesAndVideoClipsAreRefusedNamingTheClipAndField) {
  // The error is a part of the expected log line, so a case can give the whole position, such as
  // "track 0 clip 0", or just the field.
  struct Case {
    const char* what;
    std::string timeline;
    const char* error;
  } cases[] = {
      {"unknown clip type", R"({"tracks": [{"type": "TrackAsset", "clips": [{"type": "NoSuchAsset"}]}]})",
       "track 0 clip 0: \"type\" must name a registered clip asset type"},
      {"a track as a clip", R"({"tracks": [{"type": "TrackAsset", "clips": [{"type": "MovePathTrack"}]}]})",
       "must name a registered clip asset type"},
      {"unknown track type", R"({"tracks": [{"type": "PauseAsset"}]})", "track 0: \"type\" must name a registered track type"},
      {"unknown field", R"({"tracks": [{"type": "TrackAsset", "clips": [{"type": "PauseAsset", "fields": {"bogus": 1}}]}]})",
       "track 0 clip 0 (PauseAsset): unknown field 'bogus'"},
      {"wrong value", R"({"tracks": [{"type": "TrackAsset", "clips": [{"type": "MovePathAsset", "fields": {"speed": "x"}}]}]})",
       "field 'speed'"},
      {"object reference",
       R"({"tracks": [{"type": "TrackAsset", "clips": [{"type": "PlayAudioAsset", "fields": {"audioClip": {"object": "x"}}}]}]})",
       "field 'audioClip': only asset references can stand here"},
      {"missing asset",
       R"({"tracks": [{"type": "TrackAsset", "clips": [{"type": "PlayAudioAsset", "fields": {"audioClip":
           {"asset": "audioclip", "bundle": "story.ab", "name": "assets/none.wav"}}}]}]})",
       "field 'audioClip': the audioclip 'assets/none.wav' cannot be loaded"},
      {"negative start", R"({"tracks": [{"type": "TrackAsset", "clips": [{"type": "PauseAsset", "start": -1}]}]})",
       "\"start\" and \"duration\" must be numbers >= 0"},
  };
  for (const auto& c : cases) {
    // Each case reuses the bundle name, so the bundle of the case before has to go first.
    engine::AssetBundle::ResetForTests();
    auto ab = Bundle(c.timeline, R"({"frameCount": 1, "frameRate": 30})");
    // The bundle itself loads even with a malformed timeline: the text is judged when the asset is
    // asked for.
    ASSERT_TRUE(ab) << c.what;
    // A new capture for each case keeps the counts below to that case's own lines.
    engine::LogCapture log;
    EXPECT_FALSE(ab->LoadAsset("assets/story_timeline.playable", "TimelineAsset")) << c.what;
    EXPECT_EQ(log.CountContaining(c.error), 1u) << c.what << "\n" << (log.lines().empty() ? "" : log.lines().front());
    EXPECT_EQ(log.CountContaining("assets/story_timeline.playable"), 1u) << c.what;
  }
  // One capture spans both video clips, so the expected count is two, one line for each. The first
  // text lacks the frame rate, the second has a negative frame count.
  engine::LogCapture log;
  for (const char* video : {R"({"frameCount": 10})", R"({"frameCount": -2, "frameRate": 30})"}) {
    engine::AssetBundle::ResetForTests();
    auto ab = Bundle(kTimeline, video);
    EXPECT_FALSE(ab->LoadAsset("assets/intro.video", "VideoClip")) << video;
  }
  EXPECT_EQ(log.CountContaining("video clip 'assets/intro.video'"), 2u);
}

TEST_F(StoryTimelineFormTest, ALoadedVideoClipPlaysFullScreen) {
  auto ab = Bundle(kTimeline, R"({"frameCount": 90, "frameRate": 30})");
  auto clip = std::dynamic_pointer_cast<engine::VideoClip>(ab->LoadAsset("assets/intro.video", "VideoClip"));
  ASSERT_TRUE(clip);
  EXPECT_EQ(clip->frameCount(), 90u);
  EXPECT_DOUBLE_EQ(clip->frameRate(), 30);
  AddResource("intro", clip);
  auto ctr = VideoPlayerCtr::Instance();
  Frame(0.01);
  int ended = 0;
  // Adds 1 only when the callback gets -1, so other values leave the count alone.
  ctr->Play("intro", [&](int32_t v) { ended += v == -1; });
  // 90 frames at 30 per second last 3 s, and the loop runs 4 s. The extra second would show a
  // second end callback.
  Frames(40, 0.1);
  EXPECT_EQ(ended, 1);
}

}  // namespace
