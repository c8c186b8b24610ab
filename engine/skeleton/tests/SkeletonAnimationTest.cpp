/*
 * Drives a SkeletonAnimation component through simulated frames and compares the order of its
 * callbacks with the expected sequence. The fixture hooks listeners for the four kinds of callback
 * onto the component's state, and they append short strings to a shared log. Tests start
 * animations through the state, step frames of 0.25 s, then check the log and the track queries.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/object/GameObject.h"
#include "engine/runtime/TestSupport.h"
#include "engine/skeleton/SkeletonAnimation.h"

namespace engine::skeleton {
namespace {

using ::testing::ElementsAre;

// The "end" event lies exactly on the duration of "attack" to exercise the inclusive last step,
// and "pose" has no duration, which loads as 0.
constexpr const char* kHero = R"({"name": "hero", "animations": {
  "idle": {"duration": 1.0, "events": [{"name": "blink", "time": 0.5}]},
  "attack": {"duration": 0.5, "events": [{"name": "hit", "time": 0.25}, {"name": "end", "time": 0.5}]},
  "pose": {}
}})";

class SkeletonTest : public EngineTest {
 protected:
  void SetUp() override {
    // The base set-up has to run first, since the lines below create engine objects.
    EngineTest::SetUp();
    data = SkeletonData::FromJson(kHero);
    skel = GameObject::Create("spine")->AddComponent<SkeletonAnimation>();
    // AnimationName is still empty here, so nothing starts by itself. The listeners belong to the
    // state made by this call and would be lost if the data were set again.
    skel->setSkeletonData(data);
    auto* st = skel->state();
    st->events.Start.push_back([this](TrackEntry& e) { log.push_back("start " + e.animation().name); });
    st->events.End.push_back([this](TrackEntry& e) { log.push_back("end " + e.animation().name); });
    st->events.Complete.push_back([this](TrackEntry& e) { log.push_back("complete " + e.animation().name); });
    st->events.Event.push_back([this](TrackEntry&, const EventData& ev) { log.push_back("event " + ev.name); });
  }
  std::shared_ptr<SkeletonData> data;
  std::shared_ptr<SkeletonAnimation> skel;
  std::vector<std::string> log;
};

TEST_F(SkeletonTest, DurationsComeFromTheData) {
  ASSERT_EQ(data->animations().size(), 3u);
  EXPECT_FLOAT_EQ(data->FindAnimation("idle")->duration, 1.0f);
  EXPECT_FLOAT_EQ(data->FindAnimation("pose")->duration, 0.0f);
  EXPECT_EQ(data->FindAnimation("run"), nullptr);
  EXPECT_THROW(SkeletonData::FromJson("[1, 2]"), ScriptError);
  EXPECT_THROW(SkeletonData::FromJson("{\"animations\": 3}"), ScriptError);
}

TEST_F(SkeletonTest, LoopingTrackCompletesEveryPassAndFiresItsEvents) {
  auto* e = skel->state()->SetAnimation(0, "idle", true);
  Frames(7, 0.25);  // 1.75 s
  // The track time goes from 0 to 1.75: blink at 0.5, the end of the first pass at 1.0, then blink
  // again at 1.5. The second pass is 0.75 in, so there is one completion.
  EXPECT_THAT(log, ElementsAre("start idle", "event blink", "complete idle", "event blink"));
  EXPECT_FLOAT_EQ(e->AnimationTime(), 0.75f);
  EXPECT_EQ(skel->state()->GetCurrent(0), e);
}

TEST_F(SkeletonTest, OneShotCompletesOnceThenTheQueuedEntryStarts) {
  auto* attack = skel->state()->SetAnimation(1, "attack", false);
  int entryCompletes = 0;
  attack->events.Complete.push_back([&](TrackEntry&) { ++entryCompletes; });
  // A delay of 0 places the start at the end of "attack", at 0.5.
  skel->state()->AddAnimation(1, "idle", true, 0.0f);
  Frame(0.25);
  Frame(0.25);
  EXPECT_EQ(entryCompletes, 1);
  // The first frame stops at 0.25 without firing "hit", because the upper bound is exclusive. The
  // second frame fires both events, completes the entry and hands over to "idle".
  EXPECT_THAT(log, ElementsAre("start attack", "event hit", "event end", "complete attack", "end attack", "start idle"));
  EXPECT_EQ(skel->state()->GetCurrent(1)->animation().name, "idle");
  // Using track 1 also creates track 0, which exists but holds no entry.
  EXPECT_EQ(skel->state()->GetCurrent(0), nullptr);
}

TEST_F(SkeletonTest, ListenerMaySetTheNextAnimationFromComplete) {
  skel->state()->events.Complete.push_back([this](TrackEntry& e) {
    if (e.animation().name == "attack") skel->state()->SetAnimation(0, "idle", true);
  });
  skel->state()->SetAnimation(0, "attack", false);
  Frames(3, 0.25);
  EXPECT_EQ(skel->state()->GetCurrent(0)->animation().name, "idle");
  // "attack" completes in the second frame, where the listener installs "idle". Advance then
  // stops, so the new entry gets no time from that frame and has just the third frame's 0.25.
  EXPECT_FLOAT_EQ(skel->state()->GetCurrent(0)->trackTime(), 0.25f);
}

TEST_F(SkeletonTest, BadInputGetsCheckedErrorsOrNeutralResults) {
  EXPECT_THROW(skel->state()->SetAnimation(0, "run", true), ScriptError);
  EXPECT_THROW(skel->state()->SetAnimation(-1, "idle", true), ScriptError);
  EXPECT_EQ(skel->state()->GetCurrent(9), nullptr);
  skel->state()->ClearTrack(9);
  skel->state()->SetAnimation(0, "pose", false);  // zero duration: completes at once, once
  Frames(2, 0.25);
  // The log begins with "pose", which also shows that the two refused calls above started nothing.
  EXPECT_THAT(log, ElementsAre("start pose", "complete pose"));
  skel->state()->Update(-1.0f);
  skel->state()->ClearTracks();
  // ClearTracks sends End even to an entry that has already completed.
  EXPECT_EQ(log.back(), "end pose");
}

TEST_F(SkeletonTest, InitialAnimationAndTimeScale) {
  auto other = GameObject::Create("other")->AddComponent<SkeletonAnimation>();
  // The name and loop flag must be in place before setSkeletonData, which starts the initial
  // animation.
  other->AnimationName = "idle";
  other->loop = true;
  other->timeScale = 2.0f;
  other->setSkeletonData(data);
  Frame(0.25);
  // One 0.25 s frame at the component's timeScale of 2 moves the track by 0.5 s.
  EXPECT_FLOAT_EQ(other->state()->GetCurrent(0)->trackTime(), 0.5f);
}

}  // namespace
}  // namespace engine::skeleton
