/*
 * Runs the timeline clips on a real director, frame by frame, and checks what they do to agents,
 * sounds, the director's time and the game's services. Most tests build a timeline in code, give
 * it to NewDirector, set bindings, call Play and then step with Frames; the pause test goes
 * through TimelinePlayer instead. The first frame after Play shows time 0, so n frames of length s
 * reach (n - 1) * s. Sounds appear as scene roots named after their audio clip, which is how the
 * tests count them.
 */
#include "fx/TimelineClips.h"

#include <gtest/gtest.h>

#include "engine/runtime/Log.h"
#include "fx/TimelinePlayer.h"
#include "fx/tests/StoryTimelineTestSupport.h"

namespace {

using engine::GameObject;
using engine::PlayableDirector;
using engine::TimelineAsset;

class TimelineClipsTest : public fxtest::StoryTimelineTest {
 protected:
  // A director on a scene object playing a fixed-length timeline (not yet started).
  std::shared_ptr<PlayableDirector> NewDirector(const std::shared_ptr<TimelineAsset>& tl, double duration) {
    auto go = GameObject::Create("director");
    auto d = go->AddComponent<PlayableDirector>();
    // Play on awake is off so that a test can set its bindings before it calls Play itself.
    d->playOnAwake = false;
    tl->durationMode = TimelineAsset::DurationMode::FixedLength;
    tl->fixedDuration = duration;
    d->setPlayableAsset(tl);
    return d;
  }
  // Roots already marked destroyed are left out, so the count is right straight after a Pause,
  // with no frame in between.
  size_t RootsNamed(const std::string& name) {
    size_t n = 0;
    for (const auto& r : GameObject::SceneRoots())
      if (r->name() == name && !r->destroyed()) ++n;
    return n;
  }
  // Gives the first living root of that name, or null when there is none, so tests check the count
  // before they use the result.
  std::shared_ptr<engine::AudioSource> SourceOf(const std::string& name) {
    for (const auto& r : GameObject::SceneRoots())
      if (r->name() == name && !r->destroyed()) return r->GetComponent<engine::AudioSource>();
    return nullptr;
  }
};

// Clip a covers 0 to 2 s and clip b covers 1 to 3 s, so they overlap from 1 to 2 s. Each has its
// own speed and destination, which shows whose values reached the agent.
TEST_F(TimelineClipsTest, MoveTrackNamesItsClipsAndTheLaterPlayingClipWins) {
  auto tl = std::make_shared<TimelineAsset>("walk");
  auto track = tl->CreateTrack<MovePathTrack>("moves");
  auto a = std::make_shared<MovePathAsset>();
  a->m_destination = {1, 0, 0};
  a->speed = 2;
  auto b = std::make_shared<MovePathAsset>();
  b->m_destination = {5, 0, 5};
  b->speed = 7;
  track->CreateClip(a, 0, 2);
  track->CreateClip(b, 1, 2);
  auto d = NewDirector(tl, 5);
  auto walker = GameObject::Create("walker");
  auto agent = walker->AddComponent<engine::NavMeshAgent>();
  d->SetGenericBinding(track, walker);
  d->Play();
  // No frame has run yet, so the clips have their names by the time Play returns. The number is
  // the clip's index in the track.
  EXPECT_EQ(track->GetClips()[0].displayName, "destination0");
  EXPECT_EQ(track->GetClips()[1].displayName, "destination1");
  Frames(2, 0.25);  // 0.25 s: only the first clip
  EXPECT_FLOAT_EQ(agent->speed, 2);
  EXPECT_FLOAT_EQ(agent->destination().x, 1);
  Frames(4, 0.25);  // 1.25 s: both play; the later one wins
  EXPECT_FLOAT_EQ(agent->speed, 7);
  EXPECT_FLOAT_EQ(agent->destination().z, 5);
}

// A track may be left unbound or bound to something unsuitable; the mixer then finds no agent and
// its frames must pass without an exception.
TEST_F(TimelineClipsTest, MoveTrackWithoutAnAgentDoesNothing) {
  struct Case {
    const char* what;
    std::function<std::shared_ptr<engine::Object>()> binding;
  } cases[] = {
      {"no agent", [] { return std::static_pointer_cast<engine::Object>(GameObject::Create("plain")); }},
      {"nothing", [] { return std::shared_ptr<engine::Object>(); }},
      {"not a scene object", [] { return std::static_pointer_cast<engine::Object>(std::make_shared<TimelineAsset>("x")); }},
  };
  for (const auto& c : cases) {
    auto tl = std::make_shared<TimelineAsset>("walk");
    auto track = tl->CreateTrack<MovePathTrack>("moves");
    track->CreateClip(std::make_shared<MovePathAsset>(), 0, 2);
    auto d = NewDirector(tl, 5);
    auto bound = c.binding();
    // The "nothing" case skips this call, so it tests a missing binding and not one set to null.
    if (bound) d->SetGenericBinding(track, bound);
    d->Play();
    EXPECT_NO_THROW(Frames(3, 0.1)) << c.what;
    // Index 0 is the mixer of the only track. Its handle stays empty in all three cases.
    auto mixer = d->MixerPlayable(0).GetBehaviour<MovePathTrackBehvior>();
    ASSERT_TRUE(mixer) << c.what;
    EXPECT_FALSE(mixer->m_navMeshAgent.lock()) << c.what;
  }
}

// The clip covers 2 to 5 s of a 10 s timeline and names its director through an exposed reference,
// which the template sets to its own root's director.
TEST_F(TimelineClipsTest, PauseClipHoldsTheDirectorAndLogsEveryFrame) {
  engine::LogCapture log;
  AddTimeline("held", 10, [](TimelineAsset& tl, GameObject& root, PlayableDirector& d) {
    auto pause = std::make_shared<PauseAsset>();
    pause->m_director.exposedName = "director";
    tl.CreateTrack<engine::TrackAsset>("control")->CreateClip(pause, 2, 3);
    // The director references itself through its exposed name, as authored.
    d.SetReferenceValue("director", root.GetComponent<PlayableDirector>());
  });
  auto& player = *TimelinePlayer::Instance();
  int calls = 0;
  player.Play("held", [&](float) { ++calls; }, -1, false, nullptr, false);
  auto d = player._playableDirector.lock();
  ASSERT_TRUE(d);
  // Counted before any frame runs, so the graph start happens inside Play.
  EXPECT_EQ(log.CountContaining("PauseBehaviour OnGraphStart"), 1u);
  // Forty frames would bring a free-running timeline to 9.75 s, past the 9 s mark where the player
  // hides it and calls back.
  Frames(40, 0.25);
  EXPECT_NEAR(d->time(), 2.0, 0.26);  // stands at the clip's entry
  // The hold is not a director pause: the state stays Playing, so the clip goes on getting a frame
  // call each time.
  EXPECT_EQ(d->state(), engine::PlayState::Playing);
  EXPECT_EQ(calls, 0);  // the hide check never fires before the last second
  const size_t frames = log.CountContaining("PauseBehaviour ProcessFrame");
  // The clip is entered on the ninth frame, at 8 * 0.25 = 2 s, which leaves 32 of the 40 frames
  // inside it; 30 gives some slack.
  EXPECT_GE(frames, 30u);
  EXPECT_EQ(log.CountContaining("deltaTime: "), frames);
  // Each processed frame logs the full step of 0.25, so the hold stops the timeline's time but not
  // the delta it is given.
  EXPECT_EQ(log.CountContaining("deltaTime: 0.25"), frames);
  player.SkipToTime(6);  // past the clip: the timeline plays on
  Frames(4, 0.25);
  EXPECT_GT(d->time(), 6.5);
}

// A pause removes the object of a non-looping sound, while a looping one keeps its object. Both
// must be sounding again, with one object, after the resume. The sound lasts 20 s, so it cannot
// run out during the test.
TEST_F(TimelineClipsTest, AudioClipSoundsAcrossPauseAndResume) {
  auto clip = std::make_shared<engine::AudioClip>("voice", 44100, 1, 44100 * 20);
  struct Case {
    bool loop;
    size_t soundsAfterPause;
  } cases[] = {{false, 0}, {true, 1}};
  for (const auto& c : cases) {
    auto tl = std::make_shared<TimelineAsset>("audio");
    auto asset = std::make_shared<PlayAudioAsset>();
    asset->audioClip = clip;
    asset->loop = c.loop;
    tl->CreateTrack<engine::TrackAsset>("sound")->CreateClip(asset, 0, 8);
    auto d = NewDirector(tl, 10);
    d->Play();
    Frame(0.1);
    ASSERT_EQ(RootsNamed("voice"), 1u) << c.loop;
    auto first = SourceOf("voice");
    EXPECT_EQ(first->priority(), 255);
    EXPECT_FLOAT_EQ(first->spatialBlend(), 0);
    EXPECT_EQ(first->loop, c.loop);
    EXPECT_TRUE(first->isPlaying());
    EXPECT_EQ(asset->behaviour.lock()->audioSource.lock(), first);
    // Several rounds, because an object left behind by a resume would push the count above one.
    for (int round = 0; round < 3; ++round) {
      d->Pause();
      EXPECT_EQ(RootsNamed("voice"), c.soundsAfterPause) << c.loop << " round " << round;
      d->Resume();
      Frame(0.1);
      EXPECT_EQ(RootsNamed("voice"), 1u) << c.loop << " round " << round;
      EXPECT_TRUE(SourceOf("voice")->isPlaying());
    }
    // A looping sound is the same object throughout; a non-looping one is new each time.
    EXPECT_EQ(SourceOf("voice") == first, c.loop);
    // A stopped looping sound is started again at the next clip play.
    SourceOf("voice")->Stop();
    d->Pause();
    d->Resume();
    Frame(0.1);
    EXPECT_TRUE(SourceOf("voice")->isPlaying());
    EXPECT_EQ(RootsNamed("voice"), 1u);
    d->Stop();
    // Leftover sound objects are destroyed at once, since the next case counts roots under the
    // same name.
    for (const auto& r : GameObject::SceneRoots())
      if (r->name() == "voice") engine::Object::DestroyImmediate(r);
  }
}

// The behaviour is used on its own here, without a director, so its source handle is set by hand.
TEST_F(TimelineClipsTest, PauseAudioPausesAndResumesItsSource) {
  PlayAudioBehaviour b;
  b.PauseAudio(true);  // no source: nothing
  auto go = GameObject::Create("s");
  auto s = go->AddComponent<engine::AudioSource>();
  s->setClip(std::make_shared<engine::AudioClip>("c", 100, 1, 1000));
  s->Play();
  b.audioSource = engine::Handle<engine::AudioSource>(s);
  b.PauseAudio(true);
  EXPECT_FALSE(s->isPlaying());
  b.PauseAudio(false);
  EXPECT_TRUE(s->isPlaying());
}

// The two clips follow each other, at 1 to 2 s and 2 to 3 s, and reach different services: the
// first calls the root object, the second the script host.
TEST_F(TimelineClipsTest, FinishClipsEndTheSequence) {
  auto host = std::make_shared<coretest::FakeScriptHost>();
  Services::SetScript(host);
  auto tl = std::make_shared<TimelineAsset>("end");
  auto track = tl->CreateTrack<engine::TrackAsset>("end");
  track->CreateClip(std::make_shared<PlayFinishAsset>(), 1, 1);
  track->CreateClip(std::make_shared<COBFinishAsset>(), 2, 1);
  auto d = NewDirector(tl, 5);
  d->Play();
  // Five frames reach 1 s, the entry of the first clip; the four frames further on reach 2 s, the
  // entry of the second.
  Frames(5, 0.25);
  EXPECT_EQ(journal->journal, std::vector<std::string>{"BackFromCGScene"});
  EXPECT_EQ(host->CountOf("CityOutBattleView.BattleFinish"), 0u);
  Frames(4, 0.25);
  EXPECT_EQ(host->CountOf("CityOutBattleView.BattleFinish"), 1u);
  // Still one entry, although the first clip was active for several frames: it acts once for each
  // time it plays.
  EXPECT_EQ(journal->journal.size(), 1u);

  host->open = false;  // the script system is closed: nothing
  d->setTime(2);
  Frame(0.1);
  EXPECT_EQ(host->CountOf("CityOutBattleView.BattleFinish"), 1u);
}

// Timeline content names types and fields as text, so a member renamed in C++ alone would still
// compile but no longer match. These lookups catch that.
TEST_F(TimelineClipsTest, UseAssetsAndClipFieldsAreRegisteredUnderTheirNames) {
  auto& r = engine::TypeRegistry::Instance();
  for (const char* f : {"m_destination", "speed"}) EXPECT_TRUE(r.FindField("MovePathAsset", f)) << f;
  for (const char* f : {"m_director", "lastTime"}) EXPECT_TRUE(r.FindField("PauseAsset", f)) << f;
  for (const char* f : {"audioClip", "loop"}) EXPECT_TRUE(r.FindField("PlayAudioAsset", f)) << f;
  for (const char* f : {"winAsset", "loseAsset"}) EXPECT_TRUE(r.FindField("UseAssets", f)) << f;
  EXPECT_TRUE(r.Find("MovePathTrack"));
  EXPECT_TRUE(r.Find("PlayFinishAsset"));
  EXPECT_TRUE(r.Find("COBFinishAsset"));
}

}  // namespace
