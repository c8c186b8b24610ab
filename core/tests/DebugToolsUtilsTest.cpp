/*
 * Checks the named stopwatches that log how long loading steps take. A start point is stored per
 * key; LogStepTime reports the time since it and moves it forward, while LogTime leaves it alone.
 * Log output is captured and time comes from the manual clock, so the printed seconds are exact.
 */
#include "core/DebugToolsUtils.h"

#include <gtest/gtest.h>

#include "core/tests/CoreFakes.h"
#include "engine/runtime/Log.h"

namespace {

class DebugToolsUtilsTest : public coretest::CoreTest {
 protected:
  void SetUp() override {
    coretest::CoreTest::SetUp();
    // The start points are static and outside what ResetCore clears, so this fixture resets them
    // itself on both sides of a test.
    DebugToolsUtils::ResetForTests();
  }
  void TearDown() override {
    DebugToolsUtils::ResetForTests();
    coretest::CoreTest::TearDown();
  }
};

// Steps fall at 1.0, 2.5 and 2.75 seconds after the start, giving 1, 1.5 and 0.25, because each
// LogStepTime restarts the measurement.
TEST_F(DebugToolsUtilsTest, StepsLogTheTimeSinceThePreviousStep) {
  engine::LogCapture log;
  DebugToolsUtils::StartRecordCostTime("LuaInitCost");
  clock().Advance(1.0);
  DebugToolsUtils::LogStepTime("LuaInitCost", std::string("OpenLibs"));
  clock().Advance(1.5);
  DebugToolsUtils::LogStepTime("LuaInitCost", std::nullopt);
  clock().Advance(0.25);
  DebugToolsUtils::LogTime("LuaInitCost", std::nullopt);
  DebugToolsUtils::LogTime("LuaInitCost", std::string("total"));
  const auto lines = log.entries();
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0].condition, "LuaInitCost OpenLibs costTime:1");
  EXPECT_EQ(lines[1].condition, "LuaInitCost costTime:1.5");
  EXPECT_EQ(lines[2].condition, "LuaInitCost costTime:0.25");
  EXPECT_EQ(lines[3].condition, "total costTime:0.25");  // LogTime keeps the start point
  EXPECT_EQ(lines[0].type, engine::LogType::Log);
}

TEST_F(DebugToolsUtilsTest, UnknownKeyIsReportedAndNotCreated) {
  engine::LogCapture log;
  DebugToolsUtils::LogStepTime("EnterHome", std::string("x"));
  DebugToolsUtils::LogTime("EnterHome", std::nullopt);
  EXPECT_EQ(log.Count(engine::LogType::Error), 2u);
  EXPECT_EQ(log.entries()[0].condition, "耗时统计key 未找到 key:EnterHome");
  // A lookup that inserted the missing key would leave an entry here and hide the next report.
  EXPECT_TRUE(DebugToolsUtils::recordTimeDic().empty());
}

TEST_F(DebugToolsUtilsTest, ReleaseBuildsAreSilentButStillRecord) {
  engine::LogCapture log;
  Global::_isRelease = true;
  // This key was not started, which gives an error in other builds; here even that is suppressed.
  DebugToolsUtils::LogTime("never", std::nullopt);
  DebugToolsUtils::StartRecordCostTime("LoadCostTime");
  DebugToolsUtils::LogStepTime("LoadCostTime", std::string("LoadNeedRes"));
  EXPECT_TRUE(log.entries().empty());
  EXPECT_EQ(DebugToolsUtils::recordTimeDic().count("LoadCostTime"), 1u);
}

}  // namespace
