/*
 * Checks named stopwatches, time budgets for work within a frame, and helpers that time a call.
 * Time comes from the fixture's fake clock, which moves only when a case advances it, so the
 * expected durations are exact and nothing sleeps. The named stopwatches are static and are reset
 * around each case. The timing helpers also act as an error barrier: a call that throws is logged
 * and gives a null result.
 */
#include "core/StopwatchHelper.h"

#include <gtest/gtest.h>

#include "core/tests/CoreFakes.h"
#include "engine/runtime/Log.h"

namespace {

class StopwatchHelperTest : public coretest::CoreTest {
 protected:
  void SetUp() override {
    coretest::CoreTest::SetUp();
    StopwatchHelper::ResetForTests();
  }
  // Mirrors SetUp in reverse, so the stopwatches are reset while the base fixture is still set up.
  void TearDown() override {
    StopwatchHelper::ResetForTests();
    coretest::CoreTest::TearDown();
  }
};

TEST_F(StopwatchHelperTest, NamedStopwatchesStartFromZero) {
  // Asking for a stopwatch that was never started gives zero, not an error.
  EXPECT_EQ(StopwatchHelper::ElapsedSeconds(StopwatchType::ExcelTools), 0.0f);
  StopwatchHelper::Stop("missing");  // ignored
  StopwatchHelper::Start(StopwatchType::SwitchSceneUseTime);
  clock().Advance(1.25);
  StopwatchHelper::Stop(StopwatchType::SwitchSceneUseTime);
  // These five seconds pass after Stop and must not show up in the result.
  clock().Advance(5);
  EXPECT_FLOAT_EQ(StopwatchHelper::ElapsedSeconds(StopwatchType::SwitchSceneUseTime), 1.25f);
  // Start does not resume. If it did, the next check would read 1.25 + 0.5 = 1.75 seconds.
  StopwatchHelper::Start(StopwatchType::SwitchSceneUseTime);  // zero again
  clock().Advance(0.5);
  EXPECT_FLOAT_EQ(StopwatchHelper::ElapsedSeconds(StopwatchType::SwitchSceneUseTime), 0.5f);
  StopwatchHelper::Reset(StopwatchType::SwitchSceneUseTime);
  EXPECT_FLOAT_EQ(StopwatchHelper::ElapsedSeconds(StopwatchType::SwitchSceneUseTime), 0.0f);
}

TEST_F(StopwatchHelperTest, BudgetsByUseType) {
  struct Case {
    StopwatchUseType type;
    int64_t budget;
  } cases[] = {{StopwatchUseType::OneFrame, 24}, {StopwatchUseType::TwoThirdOfTheFrame, 16},
               {StopwatchUseType::HalfTheFrame, 12}, {StopwatchUseType::OneThirdOfTheFrame, 8},
               {StopwatchUseType::OneFiveOfTheFrame, 4}, {static_cast<StopwatchUseType>(9), INT64_MAX}};
  for (const auto& c : cases) EXPECT_EQ(StopwatchItem(c.type, false).checkTime, c.budget);

  StopwatchItem running(StopwatchUseType::HalfTheFrame, true);
  StopwatchItem stopped(StopwatchUseType::HalfTheFrame, false);
  clock().Advance(0.011);
  EXPECT_FALSE(running.CheckTimeOver());
  // The budget is 12 ms: at 11 ms there is time left, and reaching 12 exactly already counts as
  // over.
  clock().Advance(0.001);
  EXPECT_TRUE(running.CheckTimeOver());
  EXPECT_FALSE(stopped.CheckTimeOver());
  running.ResetAndStart();
  EXPECT_FALSE(running.CheckTimeOver());
  running.Stop();
  clock().Advance(1);
  // A full second has passed, but the item was stopped right after its restart, so its own elapsed
  // time is still zero.
  EXPECT_FALSE(running.CheckTimeOver());
}

TEST_F(StopwatchHelperTest, TimedCallsReportTheirTimeAndSwallowErrors) {
  engine::LogCapture log;
  int64_t ms = -1;
  StopwatchHelper::StopwatchFunc(StopwatchHelper::StopwatchTestFunc([this] { clock().Advance(0.040); }), ms);
  EXPECT_EQ(ms, 40);
  EXPECT_EQ(StopwatchHelper::StopwatchFunc(StopwatchHelper::StopwatchTestReturnObjectFunc(), ms), Value(0));
  EXPECT_EQ(ms, 0);
  Value r = StopwatchHelper::StopwatchFunc(StopwatchHelper::StopwatchTestReturnObjectFunc([this]() -> Value {
                                             // The clock advances before the throw, so the 0
                                             // expected below shows that a failed call reports no
                                             // time instead of 500 ms.
                                             clock().Advance(0.5);
                                             errors::InvalidOperation("boom");
                                           }),
                                           ms);
  EXPECT_TRUE(r.isNull());
  EXPECT_EQ(ms, 0);
  // The two counts are added so that the case requires exactly one report without fixing which of
  // the two log types is used.
  EXPECT_EQ(log.Count(engine::LogType::Exception) + log.Count(engine::LogType::Error), 1u);
}

TEST_F(StopwatchHelperTest, ReflectiveCallsCollectOutParameters) {
  using P = StopwatchHelper::MethodInfo::Param;
  // The method writes its results back into the argument list by position: 7 / 2 = 3 goes into
  // slot 1 and 7 % 2 = 1 into slot 3.
  StopwatchHelper::MethodInfo mi{"Split", {P::In, P::Out, P::Ref, P::Out}, [this](const Value&, Args& a) -> Value {
                                    clock().Advance(0.003);
                                    a.at(1) = Value(a.at(0).asInt32() / 2);
                                    a.at(3) = Value(a.at(0).asInt32() % 2);
                                    return Value("done");
                                  }};
  Args outs;
  int64_t ms = 0;
  Value r = StopwatchHelper::StopwatchFunc(Value(), &mi, Args{Value(7), Value(), Value(1), Value()}, outs, ms);
  EXPECT_EQ(r, Value("done"));
  EXPECT_EQ(ms, 3);
  // Just the Out parameters are collected, in their order. The Ref argument in slot 2 is not part
  // of the result.
  EXPECT_EQ(outs, (Args{Value(3), Value(1)}));

  StopwatchHelper::StopwatchFunc(Value(), nullptr, Args::Empty(), outs, ms);
  // Without a method the previous contents of outs are replaced by a null list, so old results
  // cannot be mistaken for new ones.
  EXPECT_TRUE(outs.isNull());

  engine::LogCapture log;
  StopwatchHelper::MethodInfo bad{"Bad", {P::Out}, [](const Value&, Args&) -> Value { errors::Argument("no"); }};
  // Made non-null again first, otherwise the null check after the failing call would prove
  // nothing.
  outs = Args::Empty();
  EXPECT_TRUE(StopwatchHelper::StopwatchFunc(Value(), &bad, Args{Value()}, outs, ms).isNull());
  EXPECT_TRUE(outs.isNull());
  // Unlike the helper without reflection, this one reports the error as an ordinary log entry.
  EXPECT_EQ(log.Count(engine::LogType::Log), 1u);
  EXPECT_EQ(log.CountContaining("ArgumentException: no"), 1u);
}

}  // namespace
