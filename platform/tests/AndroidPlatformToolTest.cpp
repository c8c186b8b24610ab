/*
 * Checks how the Android tool opens Java classes, reads their members and keeps both as handles in
 * one dictionary, against a fake Java side that records opened classes, calls and live references.
 * A member is filed under its class name, a dot and the member name, and that key is accepted
 * where a class name is expected, so calls can walk from one object into another. The fake's
 * records tell a cached handle from a newly opened one.
 */
#include "platform/tests/PlatformTestSupport.h"

using namespace platformtest;
using coretest::ErrorType;

namespace {
class AndroidPlatformToolTest : public PlatformTest {};
}  // namespace

TEST_F(AndroidPlatformToolTest, OneKeySpaceOpensEachHandleOnceAndWalksChains) {
  auto& tool = AndroidPlatformTool::Instance();
  const std::string player = fake->options().playerClass;
  engine::LogCapture log;
  auto a1 = tool.GetAndroidJavaStaticObject(player, "currentActivity");
  auto a2 = tool.GetAndroidJavaStaticObject(player, "currentActivity");
  ASSERT_NE(a1, nullptr);
  EXPECT_EQ(a1, a2);
  EXPECT_EQ(fake->openedClasses(), (std::vector<std::string>{player}));
  size_t reads = 0;
  // The comparison counts as 1 or 0, so reads is the number of Java reads of the member; two
  // requests must cost one.
  for (const auto& c : fake->calls()) reads += c.method == "currentActivity";
  EXPECT_EQ(reads, 1u);
  EXPECT_EQ(tool.javaObject, a1);
  // The member key used as a class name returns the member itself.
  EXPECT_EQ(tool.GetAndroidJavaClass(player + ".currentActivity"), a1);
  EXPECT_EQ(tool.javaClass, a1);
  EXPECT_EQ(fake->openedClasses().size(), 1u);
  // ... and a member read through it is a member of the activity.
  auto sdk = tool.GetAndroidJavaObject(player + ".currentActivity", "sdk");
  ASSERT_NE(sdk, nullptr);
  EXPECT_EQ(tool.GetAndroidJavaStaticObject(player + ".currentActivity", "sdk"), sdk);
  // Two reads, the class lookup, the chain walk (class lookup and member) and the cached member.
  EXPECT_EQ(log.CountContaining(player + ".currentActivity"), 6u);
  EXPECT_EQ(log.CountContaining(player + ".currentActivity.sdksdk@"), 1u);
}

TEST_F(AndroidPlatformToolTest, CallFamiliesLogAndReturnTypedResults) {
  auto& tool = AndroidPlatformTool::Instance();
  const std::string player = fake->options().playerClass;
  engine::LogCapture log;
  fake->cpuCores = 6;
  EXPECT_EQ(tool.ClassCallStatic<int32_t>(fake->options().bridgeClass, "getNumberOfCPUCores"), 6);
  tool.ClassCallStatic(fake->options().bridgeClass, "CheckNotificationAuthorization");
  tool.StaticObjectCall(player, "currentActivity", "HideSystemUI", Args{false});
  // The first argument is a member key, not a class; the call above has already filed the activity
  // under it.
  tool.ObjectCall(player + ".currentActivity", "sdk", "SdkLogin", Args{"x"});
  fake->SetResult("GlobalPushNotifyState", Value(true));
  EXPECT_TRUE(tool.ObjectCall<bool>(player + ".currentActivity", "sdk", "GlobalPushNotifyState"));
  EXPECT_EQ(log.CountContaining("javacall:" + player + ".currentActivity.sdk.SdkLogin"), 1u);
  EXPECT_EQ(fake->CallsOf("SdkLogin").size(), 1u);
  EXPECT_EQ(fake->CallsOf("SdkLogin")[0].target, "sdk");
}

TEST_F(AndroidPlatformToolTest, MissingClassesAndJavaFailuresReachTheCallerAndNothingIsCached) {
  auto& tool = AndroidPlatformTool::Instance();
  EXPECT_EQ(ErrorType([&] { tool.GetAndroidJavaClass("no.such.Class"); }), "java.lang.ClassNotFoundException");
  // An entry left by a failed open would be found by the next request, which would then skip
  // opening the class.
  EXPECT_EQ(tool.javaObjectDic.count("no.such.Class"), 0u);
  fake->ThrowOn("currentActivity");
  EXPECT_EQ(ErrorType([&] { tool.StaticObjectCall(fake->options().playerClass, "currentActivity", "HideSystemUI", Args{true}); }),
            "java.lang.RuntimeException");
  EXPECT_EQ(tool.javaObjectDic.count(fake->options().playerClass + ".currentActivity"), 0u);
  // Cleared so the member read succeeds and the failure now comes from the method call itself.
  fake->ClearThrow("currentActivity");
  fake->ThrowOn("HideSystemUI");
  EXPECT_EQ(ErrorType([&] { tool.StaticObjectCall(fake->options().playerClass, "currentActivity", "HideSystemUI", Args{true}); }),
            "java.lang.RuntimeException");
}

TEST_F(AndroidPlatformToolTest, ClearDisposesEveryCachedHandle) {
  auto& tool = AndroidPlatformTool::Instance();
  auto activity = tool.GetAndroidJavaStaticObject(fake->options().playerClass, "currentActivity");
  // One for the class and one for the activity read from it.
  EXPECT_EQ(fake->liveRefs(), 2u);
  tool.Clear();
  EXPECT_TRUE(tool.javaObjectDic.empty());
  EXPECT_EQ(fake->liveRefs(), 0u);
  // The local handle keeps the wrapper object alive, so disposal can be seen after the dictionary
  // has let go of it.
  EXPECT_TRUE(activity->disposed());
  // Opened again on the next use.
  tool.GetAndroidJavaClass(fake->options().playerClass);
  // The list is a history that Clear leaves alone, so the second open makes two.
  EXPECT_EQ(fake->openedClasses().size(), 2u);
}
