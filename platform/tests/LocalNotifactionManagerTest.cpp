/*
 * Checks what LocalNotifactionManager hands to the Java side and to Lua. Java calls are recorded
 * by fake and Lua calls by script, so the tests drive the manager and then count or read those
 * records. The fixture clears the calls made while the looper starts, which would otherwise mix
 * with those under test.
 */
#include "platform/LocalNotifactionManager.h"

#include "engine/runtime/Log.h"
#include "platform/tests/PlatformTestSupport.h"

namespace {

using platformtest::PlatformTest;

class LocalNotifactionManagerTest : public PlatformTest {
 protected:
  void SetUp() override {
    PlatformTest::SetUp();
    UseScript();
    MakeLooper(false);
    fake->ClearCalls();
  }
  LocalNotifactionManager& mgr() { return LocalNotifactionManager::Instance(); }
};

TEST_F(LocalNotifactionManagerTest, AddLocalNotificationTruncatesTheDelayAndLogsItAsHoursMinutesSeconds) {
  engine::LogCapture log;
  // 3725.9 is cut to 3725 seconds, which is 1 * 3600 + 2 * 60 + 5 and is therefore logged as
  // 01:02:05.
  mgr().AddLocalNotification("Troops", "Your army is back", 3725.9, "march");
  auto calls = fake->CallsOf("AddNotification");
  ASSERT_EQ(calls.size(), 1u);
  const Args& a = calls[0].args;
  ASSERT_EQ(a.size(), 6u);
  EXPECT_EQ(a.at(0).toString(), engine::Application::productName());
  EXPECT_EQ(a.at(1).toString(), "Troops");
  EXPECT_EQ(a.at(2).toString(), "Your army is back");
  EXPECT_EQ(a.at(3).kind(), Value::Kind::Int32);
  EXPECT_EQ(a.at(3).toInt32(), 3725);
  EXPECT_EQ(a.at(4).toString(), "march");
  EXPECT_EQ(log.CountContaining("添加本地推送 title = Troops ,body = Your army is back ,delay = 01:02:05"), 1u);
}

TEST_F(LocalNotifactionManagerTest, DelaysTruncateTowardZeroAndOutOfRangeDelaysRaise) {
  // 59.999 giving 59 rules out rounding, and -1.5 giving -1 rules out rounding down to -2. The
  // last case is the largest int32 value, which must still pass.
  const std::vector<std::pair<double, int32_t>> cases = {{0.9, 0}, {59.999, 59}, {-1.5, -1}, {2147483647.0, 2147483647}};
  for (const auto& [delay, seconds] : cases) {
    fake->ClearCalls();
    mgr().AddLocalNotification("t", "b", delay, "x");
    ASSERT_EQ(fake->CountOf("AddNotification"), 1u) << delay;
    EXPECT_EQ(fake->CallsOf("AddNotification")[0].args.at(3).toInt32(), seconds) << delay;
  }
  fake->ClearCalls();
  // One above the int32 maximum, and NaN below, have no int32 value. The error is raised before
  // Java is called, so the count stays 0.
  EXPECT_THROW(mgr().AddLocalNotification("t", "b", 2147483648.0, "x"), ScriptError);
  EXPECT_THROW(mgr().AddLocalNotification("t", "b", std::nan(""), "x"), ScriptError);
  EXPECT_EQ(fake->CountOf("AddNotification"), 0u);
}

TEST_F(LocalNotifactionManagerTest, SetDataAsksLuaThenPushesToTheSystem) {
  mgr().SetData();
  EXPECT_EQ(script->CountOf("LocalNotifactionManager.CreateLocalNotifaction"), 1u);
  EXPECT_EQ(fake->CountOf("PushNotifictionToSystem"), 1u);
}

TEST_F(LocalNotifactionManagerTest, AJavaFailureOfThePushIsSwallowed) {
  fake->ThrowOn("PushNotifictionToSystem");
  EXPECT_NO_THROW(mgr().SetData());
  // The failing call is still recorded, so a count of 1 shows that the push was attempted and its
  // error absorbed.
  EXPECT_EQ(fake->CountOf("PushNotifictionToSystem"), 1u);
  EXPECT_EQ(script->CountOf("LocalNotifactionManager.CreateLocalNotifaction"), 1u);
}

TEST_F(LocalNotifactionManagerTest, ClearClearsTheSystemNotificationsAndTheIds) {
  mgr().localNotifyIDs["a"] = "b";
  mgr().Clear();
  EXPECT_EQ(fake->CountOf("ClearNotifiction"), 1u);
  EXPECT_TRUE(mgr().localNotifyIDs.empty());
}

TEST_F(LocalNotifactionManagerTest, WithoutTheBridgeNothingReachesJava) {
  // The fixture's looper already started with the bridge, so the class is removed first and the
  // looper and ExtendManager are then rebuilt to start without it.
  fake->RemoveClass(fake->options().bridgeClass);
  looper.reset();
  ExtendManager::ResetForTests();
  MakeLooper(false);
  fake->ClearCalls();
  mgr().SetData();
  mgr().Clear();
  mgr().AddLocalNotification("t", "b", 10, "x");
  EXPECT_TRUE(fake->calls().empty());
  // Lua is still asked once by SetData; only the Java half of the work drops out.
  EXPECT_EQ(script->CountOf("LocalNotifactionManager.CreateLocalNotifaction"), 1u);
}

}  // namespace
