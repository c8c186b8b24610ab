/*
 * Plays a small timeline of recording clips through a PlayableDirector, frame by frame, and
 * compares the shared callback log, the director's time and its play state with expected values.
 * The fixture builds the timeline, the director and one bound object; the clips, the mixer and the
 * tests share a single log. Take empties that log, so an assertion sees just the callbacks since
 * the previous Take, and moving a Take changes what the next one must list. Behaviours are created
 * when Play builds a graph, so a clip's hook has to be set before Play to reach them.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/object/GameObject.h"
#include "engine/object/Transform.h"
#include "engine/render/RenderTypes.h"
#include "engine/render/timeline/PlayableDirector.h"
#include "engine/render/timeline/TimelineTesting.h"
#include "engine/runtime/TestSupport.h"
#include "engine/runtime/Time.h"

namespace engine {
namespace {

using ::testing::ElementsAre;
using testing::RecordingClip;
using testing::RecordingTrack;
using testing::TimelineLog;

// One track "t" with clips a [0, 1) and b [1, 2), bound to a scene object.
class TimelineTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    log = std::make_shared<TimelineLog>();
    timeline = std::make_shared<TimelineAsset>("story");
    track = timeline->CreateTrack<RecordingTrack>("t", log);
    a = std::make_shared<RecordingClip>("a", log);
    b = std::make_shared<RecordingClip>("b", log);
    track->CreateClip(a, 0.0, 1.0);
    track->CreateClip(b, 1.0, 1.0);
    auto go = GameObject::Create("timeline");
    director = go->AddComponent<PlayableDirector>();
    // Tests that need a graph call Play themselves, so the GraphStart lines land at a known point
    // in the log.
    director->playOnAwake = false;
    director->setPlayableAsset(timeline);
    bound = GameObject::Create("actor");
    director->SetGenericBinding(track, bound);
  }
  std::shared_ptr<TimelineLog> log;
  std::shared_ptr<TimelineAsset> timeline;
  std::shared_ptr<RecordingTrack> track;
  std::shared_ptr<RecordingClip> a, b;
  std::shared_ptr<PlayableDirector> director;
  std::shared_ptr<GameObject> bound;
};

TEST_F(TimelineTest, PlayStartsTheGraphAndEvaluatesTheFirstFrameWithoutAdvancing) {
  // The duration is the end of the last clip: b starts at 1.0 and lasts 1.0, which gives 2.0.
  EXPECT_DOUBLE_EQ(director->duration(), 2.0);
  director->Play();
  EXPECT_THAT(log->Take(), ElementsAre("t.mixer:GraphStart", "a:GraphStart", "b:GraphStart"));
  // The first frame after Play evaluates at the start time, so its 0.25 s are not added and the
  // clip sees a delta of 0.
  Frame(0.25);
  EXPECT_DOUBLE_EQ(director->time(), 0.0);
  // Play-state changes come first, then Prepare runs from the mixer down to the clip, and Process
  // runs from the clip up to the mixer. Clip b is not active at 0, so it logs nothing.
  EXPECT_THAT(log->Take(), ElementsAre("a:Play", "t.mixer:Prepare", "a:Prepare", "a:Process", "t.mixer:Process"));
  EXPECT_FLOAT_EQ(a->created[0]->lastDelta, 0.0f);
  EXPECT_EQ(a->created[0]->lastBinding, bound);
  // The four frames land on 0.25, 0.5, 0.75 and 1.0. Clip a covers [0, 1), so at exactly 1.0 only
  // b is active.
  Frames(4, 0.25);  // crosses into b at 1.0
  EXPECT_DOUBLE_EQ(director->time(), 1.0);
  auto lines = log->Take();
  // Stops the test here if the log is short, because end() - 6 below would otherwise point before
  // the first line. The six lines are those of the frame at 1.0; the three frames before it logged
  // their own Prepare and Process lines.
  ASSERT_GE(lines.size(), 6u);
  EXPECT_THAT(std::vector<std::string>(lines.end() - 6, lines.end()),
              ElementsAre("a:Pause", "b:Play", "t.mixer:Prepare", "b:Prepare", "b:Process", "t.mixer:Process"));
  auto clips = director->ClipPlayables(0);
  ASSERT_EQ(clips.size(), 2u);
  EXPECT_EQ(clips[0].GetPlayState(), PlayState::Paused);
  EXPECT_EQ(clips[1].GetPlayState(), PlayState::Playing);
  EXPECT_EQ(director->MixerPlayable(0).GetInputCount(), 2);
  EXPECT_FLOAT_EQ(director->MixerPlayable(0).GetInputWeight(1), 1.0f);
  // The two clips are inputs 0 and 1, so index 2 is out of range and gives an invalid playable.
  EXPECT_FALSE(director->MixerPlayable(0).GetInput(2).IsValid());
}

TEST_F(TimelineTest, PauseResumeAndSeekKeepTheCallbackOrder) {
  director->Play();
  Frames(3, 0.25);  // 0, 0.25, 0.5
  log->Take();
  director->Pause();
  // Pause logs from within the call itself; no frame has to pass.
  EXPECT_THAT(log->Take(), ElementsAre("a:Pause"));
  Frames(2, 0.25);
  EXPECT_TRUE(log->Take().empty());
  EXPECT_DOUBLE_EQ(director->time(), 0.5);
  director->Resume();
  Frame(0.25);  // resumes where it stood
  EXPECT_DOUBLE_EQ(director->time(), 0.5);
  EXPECT_THAT(log->Take(), ElementsAre("a:Play", "t.mixer:Prepare", "a:Prepare", "a:Process", "t.mixer:Process"));
  director->setTime(1.25);  // seek into b
  Frame(0.25);
  // The seek moves the time to 1.25 and the next frame still advances from there: 1.25 + 0.25 =
  // 1.5.
  EXPECT_DOUBLE_EQ(director->time(), 1.5);
  EXPECT_THAT(log->Take(), ElementsAre("a:Pause", "b:Play", "t.mixer:Prepare", "b:Prepare", "b:Process", "t.mixer:Process"));
  director->Stop();
  // Stop first pauses the clip that is playing, then sends GraphStop in the same order as
  // GraphStart, to b as well as to a.
  EXPECT_THAT(log->Take(), ElementsAre("b:Pause", "t.mixer:GraphStop", "a:GraphStop", "b:GraphStop"));
  EXPECT_DOUBLE_EQ(director->time(), 0.0);
  EXPECT_EQ(director->state(), PlayState::Paused);
  director->Play();  // a new graph: new behaviours
  EXPECT_EQ(a->created.size(), 2u);
}

TEST_F(TimelineTest, BehaviourHoldingTheTimeKeepsTheDirectorStanding) {
  auto hold = std::make_shared<RecordingClip>("hold", log);
  track->CreateClip(hold, 2.0, 1.0);
  double enter = -1;
  // The first call stores the time at which the clip was entered; every later call puts the
  // director back there. The start value of -1 marks "not entered yet".
  hold->onProcess = [&](const Playable&, const FrameData&, const std::shared_ptr<Object>&) {
    if (enter < 0) enter = director->time();
    director->setTime(enter);
  };
  director->setTime(1.9);
  director->Play();
  // The frames evaluate 1.9, then 2.15, where the hold clip [2, 3) is entered. Each of the other
  // four advances to 2.4 and is set back to 2.15 by the hook.
  Frames(6, 0.25);
  // Compared with a tolerance because 1.9 has no exact binary value.
  EXPECT_NEAR(enter, 2.15, 1e-6);
  EXPECT_NEAR(director->time(), 2.15, 1e-6);
  EXPECT_EQ(director->state(), PlayState::Playing);
}

TEST_F(TimelineTest, EndOfTimelineHoldsLoopsOrStops) {
  struct Case {
    DirectorWrapMode mode;
    double time;
    PlayState state;
  };
  // With a duration of 2.0, the last frame would stand at 2.5. Hold stays at 2.0, Loop wraps to
  // 2.5 - 2.0 = 0.5, and None stops, which resets the time to 0 and the state to Paused.
  for (const Case& c : {Case{DirectorWrapMode::Hold, 2.0, PlayState::Playing},
                        Case{DirectorWrapMode::Loop, 0.5, PlayState::Playing},
                        Case{DirectorWrapMode::None, 0.0, PlayState::Paused}}) {
    // Clears what the previous case left behind. The start time has to be set after this, since
    // Stop puts the time back to 0.
    director->Stop();
    director->extrapolationMode = c.mode;
    director->setTime(1.75);
    director->Play();
    Frames(4, 0.25);  // 1.75, 2.0, 2.25, 2.5
    EXPECT_DOUBLE_EQ(director->time(), c.time) << static_cast<int>(c.mode);
    EXPECT_EQ(director->state(), c.state) << static_cast<int>(c.mode);
  }
}

TEST_F(TimelineTest, UnscaledModeIgnoresTimeScaleAndManualModeWaitsForEvaluate) {
  Time::setTimeScale(0.5f);
  director->Play();
  Frames(2, 0.25);
  // The first frame does not advance; the second adds 0.25 * 0.5 = 0.125.
  EXPECT_DOUBLE_EQ(director->time(), 0.125);
  director->timeUpdateMode = DirectorUpdateMode::UnscaledGameTime;
  Frame(0.25);
  // The unscaled frame adds its full 0.25 to 0.125.
  EXPECT_DOUBLE_EQ(director->time(), 0.375);
  director->timeUpdateMode = DirectorUpdateMode::Manual;
  log->Take();
  Frame(0.25);
  EXPECT_TRUE(log->Take().empty());
  director->Evaluate();
  // Evaluate runs a whole pass within the call. Clip a was already playing, so no Play line
  // appears.
  EXPECT_THAT(log->Take(), ElementsAre("t.mixer:Prepare", "a:Prepare", "a:Process", "t.mixer:Process"));
}

TEST_F(TimelineTest, BadInputAndMissingBindingsGetNeutralResults) {
  director->setTime(-4.0);
  EXPECT_DOUBLE_EQ(director->time(), 0.0);
  director->setTime(std::nan(""));
  EXPECT_DOUBLE_EQ(director->time(), 0.0);
  track->CreateClip(nullptr, -1.0, -2.0);  // no asset, clamped to [0, 0)
  EXPECT_DOUBLE_EQ(track->GetClips().back().duration, 0.0);
  // The binding was made in SetUp and is still set; since its object is destroyed, the behaviour
  // receives null.
  Object::DestroyImmediate(bound);
  director->Play();
  Frame(0.25);
  EXPECT_EQ(a->created[0]->lastBinding, nullptr);
  EXPECT_TRUE(director->ClipPlayables(7).empty());
  EXPECT_FALSE(director->MixerPlayable(-1).IsValid());
  EXPECT_EQ(Playable().GetPlayState(), PlayState::Paused);
  EXPECT_THROW(director->SetGenericBinding(nullptr, bound), ScriptError);
}

TEST_F(TimelineTest, OutputsNameTheirTracksInOrder) {
  // Both tracks are named "t" on purpose: the outputs must be told apart by sourceObject, and the
  // binding made through the second output must reach the second track.
  auto second = timeline->CreateTrack<RecordingTrack>("t", log);
  auto outs = timeline->outputs();
  ASSERT_EQ(outs.size(), 2u);
  EXPECT_EQ(outs[0].streamName, "t");
  EXPECT_EQ(outs[0].sourceObject, track);
  EXPECT_EQ(outs[1].sourceObject, second);
  director->SetGenericBinding(outs[1].sourceObject, bound);
  EXPECT_EQ(director->GetGenericBinding(second), bound);
}

TEST_F(TimelineTest, ExposedReferencesResolveThroughTheDirector) {
  auto target = GameObject::Create("target");
  director->SetReferenceValue("dirRef", target);
  ExposedReference<GameObject> ref{"dirRef", {}};
  EXPECT_EQ(ref.Resolve(director.get()), target);
  // An unknown name falls back to the reference's own default handle.
  ExposedReference<GameObject> missing{"nope", Handle<GameObject>(bound)};
  EXPECT_EQ(missing.Resolve(director.get()), bound);
  // The name is found but holds a GameObject, so resolving it as a PlayableDirector gives null.
  ExposedReference<PlayableDirector> wrongType{"dirRef", {}};
  EXPECT_EQ(wrongType.Resolve(director.get()), nullptr);
}

TEST_F(TimelineTest, CopiesKeepReferencesAndNamedBindingsPointingIntoTheCopy) {
  RegisterRenderTypes();
  auto actor = GameObject::Create("actor2");
  // As a child of the director's object, the actor is copied along with it, so the copy has an
  // actor of its own to point to.
  actor->transform()->SetParent(director->gameObject()->transform(), false);
  director->SetReferenceValue("self", director);
  director->SetReferenceValue("actor", actor);
  // SetUp bound this track in code, and such a binding wins over a named entry, so it has to go
  // first.
  director->ClearGenericBinding(track);
  director->m_SceneBindings.push_back({"t", Handle<Object>(actor)});  // as a file names it
  // The entry binds only the first track of its name.
  auto twin = timeline->CreateTrack<RecordingTrack>("t", log);
  EXPECT_EQ(director->GetGenericBinding(track), actor);
  EXPECT_EQ(director->GetGenericBinding(twin), nullptr);
  auto copy = GameObject::Instantiate(director->gameObject());
  ASSERT_TRUE(copy);
  auto d2 = copy->GetComponent<PlayableDirector>();
  auto actorCopy = copy->transform()->GetChild(0)->gameObject();
  EXPECT_EQ(d2->GetReferenceValue("self"), d2);
  EXPECT_EQ(d2->GetReferenceValue("actor"), actorCopy);
  // Both directors play the same track asset, yet each resolves it to the actor in its own
  // hierarchy.
  EXPECT_EQ(d2->GetGenericBinding(track), actorCopy);  // through the track's name
  EXPECT_EQ(director->GetGenericBinding(track), actor);
  d2->ClearReferenceValue("actor");
  EXPECT_EQ(d2->GetReferenceValue("actor"), nullptr);
  EXPECT_EQ(d2->m_ExposedReferences.size(), 1u);
  // A binding made in code wins over the named entry of another director's copy.
  d2->SetGenericBinding(track, bound);
  EXPECT_EQ(d2->GetGenericBinding(track), bound);
  d2->Play();
  Frame(0.1);
  EXPECT_EQ(a->created.back()->lastBinding, bound);
}

TEST_F(TimelineTest, StopOrDestroyFromInsideACallbackEndsTheGraphAfterTheEvaluation) {
  // Stop is called in the middle of an evaluation. The mixer's Process still follows, and only
  // then come the Pause and GraphStop lines.
  a->onProcess = [&](const Playable&, const FrameData&, const std::shared_ptr<Object>&) { director->Stop(); };
  director->Play();
  Frame(0.25);
  EXPECT_THAT(log->Take(), ElementsAre("t.mixer:GraphStart", "a:GraphStart", "b:GraphStart", "a:Play", "t.mixer:Prepare",
                                       "a:Prepare", "a:Process", "t.mixer:Process", "a:Pause", "t.mixer:GraphStop",
                                       "a:GraphStop", "b:GraphStop"));
  a->onProcess = nullptr;
  auto fresh = std::make_shared<RecordingClip>("c", log);
  auto tl = std::make_shared<TimelineAsset>("other");
  tl->CreateTrack<RecordingTrack>("u", log)->CreateClip(fresh, 0.0, 1.0);
  director->Play(tl);
  Frame(0.25);
  log->Take();
  // No evaluation is running here, so destroying the object tears the graph down within the call.
  Object::DestroyImmediate(director->gameObject());
  EXPECT_THAT(log->Take(), ElementsAre("c:Pause", "u.mixer:GraphStop", "c:GraphStop"));
}

}  // namespace
}  // namespace engine
