/*
 * Checks PlatformCommon against the fake Java side, partly by direct calls and partly through
 * Global, which reaches these functions once PlatformCommon::Register has run. Java answers are
 * set on fake, values delivered by callbacks live on extend, and ThrowOn makes a chosen Java
 * method raise. A looper has to exist before the bridge can be used, so its absence is a case of
 * its own.
 */
#include "core/Global.h"
#include "platform/PlatformCommon.h"
#include "platform/tests/PlatformTestSupport.h"

using namespace platformtest;
using coretest::ErrorType;

namespace {

class PlatformCommonTest : public PlatformTest {
 protected:
  // The memory size comes from the engine's profile and the core count from Java, so both sources
  // are set here. The profile is copied first, which leaves its other values as they were.
  void SetDevice(int memoryMB, int cores) {
    auto p = engine::DeviceProfile::Current();
    p.systemMemorySize = memoryMB;
    engine::DeviceProfile::SetCurrent(p);
    fake->cpuCores = cores;
  }
};

}  // namespace

TEST_F(PlatformCommonTest, LowLevelDeviceByMemoryThenCores) {
  MakeLooper(false);
  PlatformCommon::Register();
  struct Case {
    int memory, cores;
    bool low;
    size_t javaCalls;
  };
  // Memory is decided first: 4199 MB is low-end without asking Java, hence 0 calls. From 4200 MB
  // the cores decide, with 4 still low-end and 5 not.
  for (const Case& c : {Case{4199, 8, true, 0}, Case{4200, 4, true, 1}, Case{4200, 5, false, 1}, Case{6000, 8, false, 1}}) {
    SCOPED_TRACE(std::to_string(c.memory) + " MB, " + std::to_string(c.cores) + " cores");
    fake->ClearCalls();
    SetDevice(c.memory, c.cores);
    Global::CheckLowDevice();
    EXPECT_EQ(Global::isLowDevice, c.low);
    EXPECT_EQ(fake->CountOf("getNumberOfCPUCores"), c.javaCalls);
  }
}

TEST_F(PlatformCommonTest, NoBridgeCountsAsLowEnd) {
  // These values would rate as high-end, so a true result can only come from the missing bridge.
  SetDevice(8000, 8);
  EXPECT_TRUE(PlatformCommon::IsLowLevelDevice());  // no ExtendManager at all
  // Removed before the looper is made, so that it starts up without finding the bridge.
  fake->RemoveClass(fake->options().bridgeClass);
  MakeLooper(false);
  EXPECT_TRUE(PlatformCommon::IsLowLevelDevice());
  // The default device profile (4096 MB) rates low-end too.
  engine::DeviceProfile::ResetForTests();
  EXPECT_TRUE(PlatformCommon::IsLowLevelDevice());
}

TEST_F(PlatformCommonTest, NotificationArgumentsKeepTheirInt32Types) {
  MakeLooper(false);
  PlatformCommon::AddLocalNotification("t", "b", 3600, "d");
  auto calls = fake->CallsOf("AddNotification");
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].args, (Args{engine::Application::productName(), "t", "b", Value(int32_t{3600}), "d", Value(int32_t{0})}));
  // The kinds are checked on their own because Java methods are selected by argument type, where
  // an int and a wider number are not interchangeable.
  EXPECT_EQ(calls[0].args.at(3).kind(), Value::Kind::Int32);
  EXPECT_EQ(calls[0].args.at(5).kind(), Value::Kind::Int32);
}

TEST_F(PlatformCommonTest, ClipboardCountrySystemUiAndPackageQueries) {
  MakeLooper(false);
  PlatformCommon::CopyText("invite code 42");
  EXPECT_EQ(fake->clipboard(), "invite code 42");
  EXPECT_EQ(PlatformCommon::GetCountry(), "CN");
  // The country is read from this field at each call, so a change shows at once.
  extend->country = "DE";
  EXPECT_EQ(PlatformCommon::GetCountry(), "DE");
  PlatformCommon::HideSystemUI(true);
  auto hide = fake->CallsOf("HideSystemUI");
  ASSERT_EQ(hide.size(), 1u);
  // This request goes to the activity itself and not to the bridge object.
  EXPECT_EQ(hide[0].target, "currentActivity");
  EXPECT_EQ(hide[0].args, (Args{true}));
  EXPECT_TRUE(PlatformCommon::IsPackageUseSDK());
  fake->isSdkPackage = false;
  EXPECT_FALSE(PlatformCommon::IsPackageUseSDK());
  // The cached queries ask jo (never open) and return what the callbacks stored.
  EXPECT_EQ(PlatformCommon::GetNetwork(), "");
  EXPECT_EQ(PlatformCommon::GetMac(), "");
  // Despite its name this is the callback that stores the value; GetOSVersion then returns what it
  // stored.
  extend->GetSystemSoftware("Android 14");
  EXPECT_EQ(PlatformCommon::GetOSVersion(), "Android 14");
}

TEST_F(PlatformCommonTest, NotificationDataIsEmptyOnAJavaFailureAndOtherFailuresReachTheCaller) {
  MakeLooper(false);
  PlatformCommon::Register();
  fake->notificationsData = "daily";
  EXPECT_EQ(Global::GetAndClearNotificationTypeStrings(), "daily");
  // This query turns the Java exception into an empty string, the same answer as having no data.
  fake->ThrowOn("GetNotificationsStringData");
  EXPECT_EQ(Global::GetAndClearNotificationTypeStrings(), "");
  // Every other call family abandons the operation with the Java exception.
  fake->ThrowOn("getNumberOfCPUCores", "java.lang.IllegalStateException");
  // Without a type, ThrowOn raises java.lang.RuntimeException. The two calls given another type
  // show that the original Java type reaches the caller.
  fake->ThrowOn("CopyTextToClipboard");
  fake->ThrowOn("AddNotification");
  fake->ThrowOn("IsSdkPackage");
  fake->ThrowOn("HideSystemUI", "java.lang.SecurityException");
  EXPECT_EQ(ErrorType([] { PlatformCommon::IsLowLevelDevice(); }), "java.lang.IllegalStateException");
  EXPECT_EQ(ErrorType([] { PlatformCommon::CopyText("x"); }), "java.lang.RuntimeException");
  EXPECT_EQ(ErrorType([] { PlatformCommon::AddLocalNotification("t", "b", 1, "d"); }), "java.lang.RuntimeException");
  EXPECT_EQ(ErrorType([] { PlatformCommon::IsPackageUseSDK(); }), "java.lang.RuntimeException");
  EXPECT_EQ(ErrorType([] { PlatformCommon::HideSystemUI(false); }), "java.lang.SecurityException");
}
