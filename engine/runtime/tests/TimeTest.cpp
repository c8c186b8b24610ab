// Time values published by the frame loop from the injected clock.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <thread>

#include "engine/value/ScriptError.h"

#include "engine/runtime/TestSupport.h"
#include "engine/runtime/Time.h"

using namespace engine;

class TimeTest : public EngineTest {};

// A one-second frame counts as 1/3 s of game time, while the unscaled values keep the full second.
TEST_F(TimeTest, LongFrameIsCappedOnlyInScaledDelta) {
  Frame(1.0);
  EXPECT_FLOAT_EQ(Time::deltaTime(), 1.0f / 3.0f);
  EXPECT_FLOAT_EQ(Time::unscaledDeltaTime(), 1.0f);
  EXPECT_FLOAT_EQ(Time::time(), 1.0f / 3.0f);
  EXPECT_FLOAT_EQ(Time::unscaledTime(), 1.0f);
  EXPECT_EQ(Time::frameCount(), 1);
}

TEST_F(TimeTest, TimeScaleScalesDeltaAndTheCap) {
  struct Case {
    float scale;
    double dt;
    float delta;
  };
  // The cap applies to the raw frame length before scaling. With scale 0.5 a 1.0 s frame is cut to
  // 1/3 and then halved to 1/6; with scale 2 a 0.25 s frame gives 0.5, which is above 1/3 and
  // still allowed.
  for (const Case& c : {Case{0.5f, 0.1, 0.05f}, Case{0.5f, 1.0, 1.0f / 6.0f}, Case{2.0f, 0.25, 0.5f}, Case{0.0f, 0.1, 0.0f}}) {
    // A fresh engine per case makes time() equal that single frame's delta. The scale is set after
    // the reset, because a reset restores it to 1.
    Engine::ResetForTests(clock_ = std::make_shared<ManualClock>());
    Time::setTimeScale(c.scale);
    Frame(c.dt);
    EXPECT_FLOAT_EQ(Time::deltaTime(), c.delta) << c.scale << " " << c.dt;
    EXPECT_FLOAT_EQ(Time::unscaledDeltaTime(), static_cast<float>(c.dt));
    EXPECT_FLOAT_EQ(Time::time(), c.delta);
  }
}

TEST_F(TimeTest, TimesAccumulateAndRealtimeReadsTheClockNow) {
  Frame(0.25);
  Time::setTimeScale(0.5f);
  Frame(0.25);
  EXPECT_DOUBLE_EQ(Time::timeAsDouble(), 0.375);  // 0.25 + 0.5 * 0.25
  EXPECT_FLOAT_EQ(Time::unscaledTime(), 0.5f);
  EXPECT_EQ(Time::frameCount(), 2);
  clock().Advance(0.125);  // between frames: only real time moves
  EXPECT_DOUBLE_EQ(Time::realtimeSinceStartupAsDouble(), 0.625);
  EXPECT_FLOAT_EQ(Time::unscaledTime(), 0.5f);
}

TEST_F(TimeTest, FramesReadTheClockSetLast) {
  Frame(0.25);
  auto other = std::make_shared<ManualClock>();
  // The new clock already reads 10 when it is installed. That reading becomes the starting point,
  // so the next frame measures 0.5 s, not 10.5 s.
  other->Set(10.0);
  Engine::Instance().SetClock(other);
  clock().Advance(5.0);  // the replaced clock no longer counts
  other->Advance(0.5);
  Engine::Instance().Step();
  EXPECT_FLOAT_EQ(Time::time(), 1.0f / 3.0f);  // SetClock restarts time; 0.5 s, capped
  EXPECT_FLOAT_EQ(Time::unscaledDeltaTime(), 0.5f);
  // Going back to the first clock also starts from its present reading, so the 5 s it gained while
  // replaced do not appear in the 0.125 s delta.
  Engine::Instance().SetClock(clock_);
  clock().Advance(0.125);
  Engine::Instance().Step();
  EXPECT_FLOAT_EQ(Time::unscaledDeltaTime(), 0.125f);
}

TEST_F(TimeTest, FixedTimeAdvancesInWholeStepsUpToGameTime) {
  Time::setFixedDeltaTime(0.25f);
  // Fixed time is the largest multiple of 0.25 not above game time, which runs 0.1, 0.2, up to
  // 0.8: at 0.3 it is 0.25, at 0.5 it is 0.5 and at 0.8 it is 0.75.
  const double expected[] = {0, 0, 0.25, 0.25, 0.5, 0.5, 0.5, 0.75};
  for (double want : expected) {
    Frame(0.1);
    EXPECT_NEAR(Time::fixedTime(), want, 1e-6) << Time::time();
    EXPECT_LE(Time::fixedTime(), Time::time());
  }
  // A long frame catches up over several steps at once; a new step size counts from there.
  Frame(0.3);  // time 1.1
  EXPECT_NEAR(Time::fixedTime(), 1.0, 1e-6);
  Time::setFixedDeltaTime(0.02f);
  Frame(0.05);  // time 1.15: two steps of 0.02
  // Counting on from 1.0, seven steps of 0.02 reach 1.14; an eighth would give 1.16 and pass 1.15.
  EXPECT_NEAR(Time::fixedTime(), 1.14, 1e-5);
  // Scaled time: a paused game keeps its fixed clock.
  Time::setTimeScale(0);
  Frame(0.2);
  EXPECT_NEAR(Time::fixedTime(), 1.14, 1e-5);
  Engine::ResetForTests(clock_ = std::make_shared<ManualClock>());
  EXPECT_EQ(Time::fixedTime(), 0.0f);
}

TEST_F(TimeTest, SmoothDeltaFollowsDeltaGradually) {
  Frame(0.1);
  // The first frame has no history to blend with, so the smoothed value equals its delta.
  EXPECT_FLOAT_EQ(Time::smoothDeltaTime(), 0.1f);
  Frame(0.2);
  const float s = Time::smoothDeltaTime();
  EXPECT_GT(s, 0.1f);
  EXPECT_LT(s, 0.2f);
  for (int i = 0; i < 100; ++i) Frame(0.2);
  EXPECT_NEAR(Time::smoothDeltaTime(), 0.2f, 1e-4f);
}

TEST_F(TimeTest, BadSettingsRaiseAndDefaultsRestoreOnReset) {
  EXPECT_FLOAT_EQ(Time::fixedDeltaTime(), 0.02f);
  for (float bad : {-1.0f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
    EXPECT_THROW(Time::setTimeScale(bad), ScriptError);
    EXPECT_THROW(Time::setFixedDeltaTime(bad), ScriptError);
  }
  // Zero is refused for the step size, though it is a valid time scale that pauses the game.
  EXPECT_THROW(Time::setFixedDeltaTime(0.0f), ScriptError);
  Time::setTimeScale(3);
  Time::setFixedDeltaTime(0.05f);
  Frame(0.1);
  Engine::ResetForTests();
  EXPECT_FLOAT_EQ(Time::timeScale(), 1.0f);
  EXPECT_FLOAT_EQ(Time::fixedDeltaTime(), 0.02f);
  EXPECT_EQ(Time::frameCount(), 0);
  EXPECT_FLOAT_EQ(Time::time(), 0.0f);
}

TEST_F(TimeTest, GameTimeIsReadableFromAnotherThread) {
  std::atomic<bool> stop{false};
  std::atomic<double> lastSeen{0};
  std::thread reader([&] {
    while (!stop.load()) {
      double t = Time::timeAsDouble();
      // A step backwards aborts the whole test process. lastSeen is written by this thread alone,
      // so the load and the later store need no combined atomic operation.
      if (t < lastSeen.load()) std::abort();  // game time never goes back
      lastSeen.store(t);
      (void)Time::frameCount();
      (void)Time::realtimeSinceStartup();
    }
  });
  for (int i = 0; i < 200; ++i) Frame(0.01);
  stop.store(true);
  // The join must come before the locals captured by reference go out of scope.
  reader.join();
  EXPECT_NEAR(Time::timeAsDouble(), 2.0, 1e-4);
}
