/*
 * Checks tweens and sequences through real engine frames: a test creates tweens whose setters
 * append to local vectors, steps the engine with Frame or Frames, and compares the recorded values
 * with the expected ones. Frame lengths are mostly sums of powers of two, which float and double
 * hold exactly, so values can be compared for equality without a tolerance. Tween state is shared
 * by the whole process, so the fixture clears it and restores the time scale around each test.
 */
#include "engine/tween/Tween.h"

#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/runtime/Engine.h"
#include "engine/runtime/TestSupport.h"
#include "engine/runtime/Time.h"
#include "engine/value/ScriptError.h"

namespace engine::tween {
namespace {

class TweenTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    Tweens::ResetForTests();
    Time::setTimeScale(1);
  }
  void TearDown() override {
    // Drops leftover tweens before the engine is torn down; their setters still point at vectors
    // of the test that has ended.
    Tweens::ResetForTests();
    Time::setTimeScale(1);
    EngineTest::TearDown();
  }
  // A float tween that records every value it is given.
  std::shared_ptr<FloatTween> Recorded(double from, double to, double d, std::vector<double>* out) {
    // The setter keeps the bare pointer, so `out` has to outlive the last frame that plays the
    // tween.
    return Tweens::To(from, to, d, [out](double v) { out->push_back(v); });
  }
};

// One row of the value table: a tween's settings and, frame by frame, what its setter should
// receive.
struct FloatCase {
  const char* name;
  double from, to, duration;
  int loops;
  LoopType type;
  std::vector<double> frames;    // frame lengths
  std::vector<double> expected;  // the value after each frame
};

TEST_F(TweenTest, FloatTweenValuesPerFrameAreExact) {
  const double big = 9007199254740992.0;  // 2^53
  // The Yoyo row reaches times 0.25, 0.5, 0.625, 0.75 and 1. The second run starts at 0.5, so
  // 0.625 is a quarter of the way back from 4, which is 3, and the last frame ends at 0. In the
  // Restart row, time 0.5 reports 4 and not 0, because a boundary belongs to the run before it.
  const std::vector<FloatCase> cases = {
      {"linear quarters", 0, 10, 1, 1, LoopType::Restart, {0.25, 0.25, 0.25, 0.25}, {2.5, 5, 7.5, 10}},
      {"overshoot reports the end", 2, -6, 0.5, 1, LoopType::Restart, {0.25, 0.25}, {-2, -6}},
      {"double precision to 2^53", 0, big, 1, 1, LoopType::Restart, {0.25, 0.25, 0.3125, 0.25}, {big / 4, big / 2, big * 0.8125, big}},
      {"large offsets keep units", big - 8, big, 1, 1, LoopType::Restart, {0.25, 0.25, 0.25, 0.25}, {big - 6, big - 4, big - 2, big}},
      {"restart loops end each run exactly", 0, 4, 0.5, 2, LoopType::Restart, {0.25, 0.25, 0.25, 0.25}, {2, 4, 2, 4}},
      {"yoyo runs back", 0, 4, 0.5, 2, LoopType::Yoyo, {0.25, 0.25, 0.125, 0.125, 0.25}, {2, 4, 3, 2, 0}},
      {"zero duration ends at once", 3, 7, 0, 1, LoopType::Restart, {0.25}, {7}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The rows share one test, so tweens of the row before are cleared here.
    Tweens::ResetForTests();
    std::vector<double> got;
    Recorded(c.from, c.to, c.duration, &got)->SetLoops(c.loops, c.type);
    for (double dt : c.frames) Frame(dt);
    EXPECT_EQ(got, c.expected);
  }
}

TEST_F(TweenTest, TheCompletingUpdateReportsTheEndValueOnceThenTheTweenIsKilled) {
  std::vector<double> got;
  int updates = 0, completes = 0;
  auto t = Recorded(1, 2, 1, &got);
  t->OnUpdate([&] { ++updates; }).OnComplete([&] {
    ++completes;
    // The setter has already run when completion is reported, so the end value is the last one
    // recorded.
    EXPECT_EQ(got.back(), 2.0);
  });
  // 0.1f summed ten times passes 1 slightly: the tenth frame completes.
  Frames(10, 0.1);
  // Ten frames give ten values: the completing frame applies the end in place of an intermediate
  // value, not in addition to it.
  EXPECT_EQ(got.size(), 10u);
  EXPECT_EQ(got.back(), 2.0);
  EXPECT_EQ(updates, 10);
  EXPECT_EQ(completes, 1);
  EXPECT_FALSE(t->IsActive());
  EXPECT_TRUE(t->IsComplete());
  EXPECT_EQ(Tweens::ActiveCount(), 0u);
  Frames(3, 0.1);
  EXPECT_EQ(got.size(), 10u);
}

TEST_F(TweenTest, WithoutAutoKillACompletedTweenStaysAndStops) {
  std::vector<double> got;
  auto t = Recorded(0, 1, 0.5, &got);
  t->SetAutoKill(false);
  Frames(4, 0.25);
  // The tween is over after two of the four frames; Update skips a completed tween, so the other
  // two add nothing.
  EXPECT_EQ(got, (std::vector<double>{0.5, 1}));
  EXPECT_TRUE(t->IsActive());
  EXPECT_TRUE(t->IsComplete());
  EXPECT_FALSE(t->IsPlaying());
  // Completion alone leaves the tween active, so the first Kill still succeeds and the second
  // finds nothing to kill.
  EXPECT_TRUE(t->Kill());
  EXPECT_FALSE(t->Kill());
}

TEST_F(TweenTest, DelayHoldsTheStartAndCountsIntoTheFrameThatEndsIt) {
  std::vector<double> got;
  auto t = Recorded(0, 8, 1, &got);
  t->SetDelay(0.5);
  Frame(0.25);
  EXPECT_TRUE(got.empty());
  Frame(0.3125);  // 0.25 of delay left, 0.0625 played
  // 0.0625 of a run of 1 from 0 to 8 is 0.5.
  EXPECT_EQ(got, (std::vector<double>{0.5}));
  Frame(0.1875);
  EXPECT_EQ(got, (std::vector<double>{0.5, 2}));
  EXPECT_EQ(t->Elapsed(), 0.25);
  EXPECT_THROW(t->SetDelay(-1), ScriptError);
}

TEST_F(TweenTest, TimeScaleIndependentTweensUseUnscaledTime) {
  std::vector<double> scaled, unscaled;
  Recorded(0, 1, 1, &scaled);
  Recorded(0, 1, 1, &unscaled)->SetUpdate(true);
  Time::setTimeScale(0);
  Frame(0.25);
  Time::setTimeScale(0.5);
  Frame(0.25);
  // At time scale 0 the scaled tween is still updated, with a delta of 0, and reports its start
  // value. At 0.5 the same frame of 0.25 moves it by 0.125.
  EXPECT_EQ(scaled, (std::vector<double>{0, 0.125}));
  EXPECT_EQ(unscaled, (std::vector<double>{0.25, 0.5}));
}

TEST_F(TweenTest, KillByIdWithAndWithoutCompletion) {
  std::vector<double> a, b, c;
  int completesA = 0, completesB = 0;
  Recorded(0, 10, 1, &a)->SetId("fade").OnComplete([&] { ++completesA; });
  Recorded(0, 20, 1, &b)->SetId("fade").OnComplete([&] { ++completesB; });
  auto other = Recorded(0, 30, 1, &c);
  other->SetId("other");
  Frame(0.25);
  EXPECT_TRUE(Tweens::IsTweening("fade"));
  // Completion already kills both tweens through auto-kill, yet each still counts as killed by
  // this call.
  EXPECT_EQ(Tweens::Kill("fade", true), 2);
  EXPECT_EQ(a.back(), 10.0);
  EXPECT_EQ(b.back(), 20.0);
  EXPECT_EQ(completesA + completesB, 2);
  EXPECT_FALSE(Tweens::IsTweening("fade"));
  EXPECT_EQ(Tweens::Kill("other", false), 1);
  // Without completion no further value is applied: a quarter of 30 is the last one.
  EXPECT_EQ(c, (std::vector<double>{7.5}));
  EXPECT_EQ(Tweens::Kill("none"), 0);
  Frame(0.25);
  EXPECT_EQ(c.size(), 1u);
  EXPECT_EQ(Tweens::ActiveCount(), 0u);
}

TEST_F(TweenTest, EndlessLoopsNeverCompleteAndKillWithCompletionEndsTheCurrentRun) {
  std::vector<double> got;
  int completes = 0;
  auto t = Recorded(0, 4, 1, &got);
  t->SetLoops(-1).OnComplete([&] { ++completes; });
  Frames(9, 0.25);  // two runs and a quarter
  // Nine frames reach 2.25, a quarter into the third run: 4 * 0.25 = 1.
  EXPECT_EQ(got.back(), 1.0);
  EXPECT_EQ(t->CompletedLoops(), 2);
  EXPECT_EQ(completes, 0);
  EXPECT_TRUE(std::isinf(t->Duration()));
  EXPECT_TRUE(t->Kill(true));
  // The kill moves from 2.25 to 3, which is the end of the third run and not the start of a
  // fourth, so the value is 4.
  EXPECT_EQ(got.back(), 4.0);
  EXPECT_EQ(completes, 1);
  EXPECT_THROW(t->SetLoops(0), ScriptError);
}

TEST_F(TweenTest, TweensCreatedInsideAnUpdateStartWithTheNextOne) {
  std::vector<double> inner;
  std::vector<double> outer;
  // The inner tween is created while the update is running, so it waits in the pending list and
  // gets no value from this frame.
  Recorded(0, 1, 0.25, &outer)->OnComplete([&] { Recorded(0, 1, 0.5, &inner); });
  Frame(0.25);
  EXPECT_TRUE(inner.empty());
  Frame(0.25);
  EXPECT_EQ(inner, (std::vector<double>{0.5}));
}

TEST_F(TweenTest, VectorTweenInterpolatesEveryComponentAndEndsExactly) {
  std::vector<Vector3> got;
  Tweens::To(Vector3(0, 10, -4), Vector3(8, 0, 4), 1, [&](const Vector3& v) { got.push_back(v); });
  Frames(2, 0.25);
  Frames(2, 0.3125);
  ASSERT_EQ(got.size(), 4u);
  EXPECT_EQ(got[0], Vector3(2, 7.5f, -2));
  EXPECT_EQ(got[1], Vector3(4, 5, 0));
  // Time is 0.8125 here: x = 8 * 0.8125 = 6.5, y = 10 - 8.125 = 1.875 and z = -4 + 6.5 = 2.5. The
  // next frame would reach 1.125 and is held at the end.
  EXPECT_EQ(got[2], Vector3(6.5f, 1.875f, 2.5f));
  EXPECT_EQ(got[3], Vector3(8, 0, 4));
}

TEST_F(TweenTest, PauseAndPlay) {
  std::vector<double> got;
  auto t = Recorded(0, 1, 1, &got);
  Frame(0.25);
  t->Pause();
  Frame(0.25);
  t->Play();
  Frame(0.25);
  // The paused frame is not made up for: after three frames the position is 0.5, not 0.75.
  EXPECT_EQ(got, (std::vector<double>{0.25, 0.5}));
}

// ---- sequences -------------------------------------------------------------------------------

TEST_F(TweenTest, SequenceAppendJoinAndInsertPlaceContent) {
  std::vector<double> a, b, c, d;
  auto seq = Tweens::NewSequence();
  auto ta = Recorded(0, 1, 0.5, &a);
  auto tb = Recorded(0, 1, 0.5, &b);
  auto tc = Recorded(0, 1, 0.25, &c);
  auto td = Recorded(0, 1, 0.5, &d);
  // tb follows ta at 0.5, tc joins at the start of the tween added last, also 0.5, and td covers
  // 0.25 to 0.75. The latest end is that of tb, at 1.0.
  seq->Append(ta).Append(tb).Join(tc).Insert(0.25, td);
  EXPECT_EQ(seq->StartOf(*ta), 0);
  EXPECT_EQ(seq->StartOf(*tb), 0.5);
  EXPECT_EQ(seq->StartOf(*tc), 0.5);
  EXPECT_EQ(seq->StartOf(*td), 0.25);
  EXPECT_EQ(seq->Duration(), 1.0);
  Frames(4, 0.25);
  EXPECT_EQ(a, (std::vector<double>{0.5, 1}));
  EXPECT_EQ(b, (std::vector<double>{0.5, 1}));
  // At 0.5 the sequence only stands on the start of tc; at 0.75 all of its 0.25 has passed, so its
  // single value is the end.
  EXPECT_EQ(c, (std::vector<double>{1}));
  EXPECT_EQ(d, (std::vector<double>{0.5, 1}));  // reached once passed, not on its start
  EXPECT_FALSE(seq->IsActive());  // auto-kill
  EXPECT_FALSE(ta->IsActive());
  // Nested tweens are driven by the sequence only.
  EXPECT_FALSE(tb->Kill());
}

TEST_F(TweenTest, OneLongFrameFinishesContentInTimelineOrder) {
  std::vector<std::string> order;
  auto seq = Tweens::NewSequence();
  auto late = Tweens::To(0, 1, 0.0625, nullptr);
  late->OnComplete([&] { order.push_back("late"); });
  auto early = Tweens::To(0, 1, 0.25, nullptr);
  early->OnComplete([&] { order.push_back("early"); });
  // Added in reverse order on purpose: completion has to follow the start positions, not the order
  // of the calls.
  seq->Insert(0.25, late).Insert(0, early);
  seq->OnComplete([&] { order.push_back("sequence"); });
  Frame(0.3125);
  // The sequence applies its content before it reports its own completion, so it comes last.
  EXPECT_EQ(order, (std::vector<std::string>{"early", "late", "sequence"}));
  EXPECT_EQ(late->value(), 1.0);
}

TEST_F(TweenTest, AppendOnAnIdleOrFinishedSequenceStartsAtOnceElseAfterTheContent) {
  auto seq = Tweens::NewSequence();
  // With auto-kill on, the sequence would be killed at its end and the later Append would be
  // refused.
  seq->SetAutoKill(false);
  std::vector<double> a, b, c;
  // Idle: at once.
  seq->Append(Recorded(0, 1, 0.5, &a));
  Frame(0.25);
  EXPECT_EQ(a, (std::vector<double>{0.5}));
  // Playing: after the current content.
  seq->Append(Recorded(10, 20, 0.5, &b));
  Frame(0.25);
  EXPECT_EQ(a.back(), 1.0);
  EXPECT_TRUE(b.empty());
  Frames(2, 0.25);
  // b starts at 0.5, so time 0.75 gives 15 and time 1.0 gives 20.
  EXPECT_EQ(b, (std::vector<double>{15, 20}));
  EXPECT_TRUE(seq->IsComplete());
  EXPECT_TRUE(seq->IsActive());
  // Finished long ago: at once, not back in time.
  Frames(8, 0.25);
  auto late = Recorded(100, 200, 0.5, &c);
  seq->Append(late);
  EXPECT_FALSE(seq->IsComplete());
  // The eight idle frames did not move the position, so the new start is the old end, 1.0, and one
  // frame later c is halfway at 150.
  EXPECT_EQ(seq->StartOf(*late), 1.0);
  Frame(0.25);
  EXPECT_EQ(c, (std::vector<double>{150}));
  Frame(0.25);
  EXPECT_EQ(c.back(), 200.0);
  EXPECT_EQ(b.size(), 2u);  // finished content is not played again
  EXPECT_TRUE(seq->IsComplete());
}

TEST_F(TweenTest, RestartLoopsOfASequenceReplayItsContent) {
  std::vector<double> got;
  int childCompletes = 0, completes = 0;
  auto seq = Tweens::NewSequence();
  auto child = Recorded(0, 2, 0.5, &got);
  child->OnComplete([&] { ++childCompletes; });
  seq->Append(child).SetLoops(2).OnComplete([&] { ++completes; });
  Frame(0.25);
  Frame(0.3125);  // crosses into the second run: the first run ends first
  // The second frame reaches 0.5625. The first run is finished with 2, the child is rewound, and
  // the remaining 0.0625 of 0.5 gives 2 * 0.125 = 0.25.
  EXPECT_EQ(got, (std::vector<double>{1, 2, 0.25}));
  EXPECT_EQ(childCompletes, 1);
  Frame(0.25);
  // Time 0.8125 is 0.3125 into the second run: 2 * 0.625 = 1.25.
  EXPECT_EQ(got.back(), 1.25);
  Frame(0.25);
  EXPECT_EQ(got.back(), 2.0);
  EXPECT_EQ(childCompletes, 2);
  EXPECT_EQ(completes, 1);
  EXPECT_THROW(seq->SetLoops(2, LoopType::Yoyo), ScriptError);
}

TEST_F(TweenTest, KillingASequenceWithCompletionCompletesItsContent) {
  std::vector<double> a, b;
  auto seq = Tweens::NewSequence();
  seq->Append(Recorded(0, 1, 1, &a)).Append(Recorded(5, 6, 1, &b));
  Frame(0.25);
  EXPECT_TRUE(seq->Kill(true));
  // Completing jumps the sequence to 2.0, and each child is driven to its own end on the way,
  // including the second, which had not been reached.
  EXPECT_EQ(a.back(), 1.0);
  EXPECT_EQ(b.back(), 6.0);
  EXPECT_FALSE(seq->IsActive());
}

TEST_F(TweenTest, SequenceRefusesContentItCannotPlay) {
  auto seq = Tweens::NewSequence();
  auto t = Tweens::To(0, 1, 1, nullptr);
  seq->Append(t);
  EXPECT_THROW(seq->Append(t), ScriptError);                                           // nested already
  EXPECT_THROW(seq->Append(nullptr), ScriptError);                                     // null
  EXPECT_THROW(seq->Append(seq), ScriptError);                                         // itself
  // SetLoops returns a plain reference, so shared_from_this recovers the pointer that Append
  // takes.
  EXPECT_THROW(seq->Append(Tweens::To(0, 1, 1, nullptr)->SetLoops(-1).shared_from_this()), ScriptError);  // endless
  EXPECT_THROW(seq->Insert(-1, Tweens::To(0, 1, 1, nullptr)), ScriptError);
  auto outer = Tweens::NewSequence();
  outer->Append(seq);
  auto inner2 = Tweens::NewSequence();
  // outer is not nested itself; the refusal comes from Contains, which finds seq among its items.
  EXPECT_THROW(seq->Append(outer), ScriptError);  // would contain itself
  auto played = Tweens::To(0, 1, 1, nullptr);
  Frame(0.25);
  EXPECT_THROW(inner2->Append(played), ScriptError);  // has played
  auto killed = Tweens::To(0, 1, 1, nullptr);
  killed->Kill();
  EXPECT_THROW(inner2->Append(killed), ScriptError);
  EXPECT_THROW(Tweens::To(0, 1, -1, nullptr), ScriptError);
  // NaN fails the duration test just as a negative number does.
  EXPECT_THROW(Tweens::To(0, 1, NAN, nullptr), ScriptError);
}

}  // namespace
}  // namespace engine::tween
