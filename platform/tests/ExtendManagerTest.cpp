/*
 * Checks the manager that calls static methods of the Java bridge class and stores the texts the
 * Java side sends back. Creating the looper opens the class into jc, so a test that changes which
 * classes exist does so before MakeLooper. For the way back, a test lets the fake send a text,
 * runs a Frame to have it delivered and then reads the manager's fields. The captured log is
 * checked too, because some texts go through a log that Global::isLog turns off and others do not.
 */
#include <cmath>
#include <limits>

#include "core/Global.h"
#include "engine/runtime/Screen.h"
#include "platform/PlatformCommon.h"
#include "platform/tests/PlatformTestSupport.h"

using namespace platformtest;
using coretest::ErrorType;

namespace {

class ExtendManagerTest : public PlatformTest {
 protected:
  // Changes a copy of the current profile and puts it back whole, so the other device values stay
  // as they were.
  void SetScreen(int height) {
    auto p = engine::DeviceProfile::Current();
    p.screenHeight = height;
    engine::DeviceProfile::SetCurrent(p);
  }
};

}  // namespace

TEST_F(ExtendManagerTest, CreationOpensTheBridgeAndChecksNotificationsTwiceWithTheShellsCall) {
  EXPECT_EQ(PlatformSettings::customInterfaceClass, fake->options().bridgeClass);
  EXPECT_EQ(PlatformSettings::playerClass, fake->options().playerClass);
  MakeLooper(false);
  ASSERT_NE(ExtendManager::Instance(), nullptr);
  ASSERT_NE(extend->jc, nullptr);
  EXPECT_EQ(extend->jo, nullptr);
  PlatformCommon::CheckNotificationAuthorization();
  // One call comes from creating the manager, the other from the line above.
  EXPECT_EQ(fake->CountOf("CheckNotificationAuthorization"), 2u);
}

TEST_F(ExtendManagerTest, WithoutTheBridgeClassUntypedCallsAreSilentAndTypedOnesLogAndGiveDefaults) {
  // Must come before MakeLooper, as the manager opens the class when it is created.
  fake->RemoveClass(fake->options().bridgeClass);
  engine::LogCapture log;
  MakeLooper(false);
  EXPECT_EQ(extend->jc, nullptr);
  extend->CallAndroidStaticInterface("CopyTextToClipboard", Args{"x"});
  EXPECT_EQ(log.CountContaining("CallAndroidStaticInterface"), 0u);
  EXPECT_FALSE(extend->CallAndroidStaticInterface<bool>("IsSdkPackage"));
  EXPECT_EQ(extend->CallAndroidStaticInterface<int32_t>("getNumberOfCPUCores"), 0);
  EXPECT_EQ(extend->CallAndroidStaticInterface<std::string>("GetNotificationsStringData"), "");
  EXPECT_EQ(log.CountContaining("CallAndroidStaticInterface jc == null  getNumberOfCPUCores"), 1u);
  EXPECT_EQ(log.CountContaining("CallAndroidStaticInterface jc == null  IsSdkPackage"), 1u);
  EXPECT_TRUE(fake->calls().empty());
  // jo is never opened: Call<T>, CallAndroid and OpenPhoto do nothing.
  EXPECT_EQ(extend->Call<int32_t>("GetKeyboardHeight"), 0);
  extend->CallAndroid("X");
  extend->OpenPhoto(true);
  EXPECT_TRUE(fake->calls().empty());
}

TEST_F(ExtendManagerTest, KeyboardHeightScalesToUiUnitsAndIgnoresBadTexts) {
  MakeLooper(false);
  Global::deviceHeight = 1920;
  engine::LogCapture log;
  SetScreen(2400);
  fake->SendKeyboardHeight("900");
  Frame();
  // 900 * 1920 / 2400 is exactly 720.
  EXPECT_EQ(extend->keyboardHeight, 720);
  EXPECT_EQ(log.CountContaining("keyboardHeight=720"), 1u);
  SetScreen(2340);
  fake->SendKeyboardHeight("700");
  Frame();
  // 700 * 1920 / 2340 is about 574.36, so the result is rounded up, not to the nearest whole
  // number.
  EXPECT_EQ(extend->keyboardHeight, 575);
  log.Clear();
  fake->SendKeyboardHeight("abc");
  Frame();
  EXPECT_EQ(extend->keyboardHeight, 575);
  EXPECT_TRUE(log.entries().empty());
  // A result outside int32 is logged and leaves the value as it was.
  SetScreen(100);
  // The text is still a valid int32, the largest one; scaling it by 1920 / 100 gives about 41.2
  // billion, which is what overflows.
  fake->SendKeyboardHeight("2147483647");
  Frame();
  EXPECT_EQ(extend->keyboardHeight, 575);
  EXPECT_EQ(log.CountContaining("OverflowException"), 1u);
}

TEST_F(ExtendManagerTest, KeyboardHeightWithAZeroScreenHeightRaisesTheCheckedError) {
  EXPECT_EQ(ExtendManager::KeyboardHeightOf(900, 2400, 1920), 720);
  // In floating point, the three divisions by zero would give plus infinity, NaN and minus
  // infinity; none may be turned into a height.
  EXPECT_EQ(ErrorType([] { ExtendManager::KeyboardHeightOf(900, 0, 1920); }), "OverflowException");
  EXPECT_EQ(ErrorType([] { ExtendManager::KeyboardHeightOf(0, 0, 1920); }), "OverflowException");
  EXPECT_EQ(ErrorType([] { ExtendManager::KeyboardHeightOf(-900, 0, 1920); }), "OverflowException");
  EXPECT_EQ(ExtendManager::KeyboardHeightOf(900, 2400, 0), 0);
}

TEST_F(ExtendManagerTest, DeviceCallbacksStoreAndLogTheirExactTexts) {
  MakeLooper(false);
  engine::LogCapture log;
  fake->SendDeviceCallbacks();
  fake->SendToGameLooper("GetAdTrackingEnabled", "");
  fake->SendToGameLooper("NotificationOpen", "daily");
  Frame();
  EXPECT_EQ(extend->systemSoftware, "Android OS 11 / API-30");
  EXPECT_EQ(extend->systemHardware, "Generic Android Phone");
  EXPECT_EQ(extend->telecomOper, "desktop");
  EXPECT_EQ(extend->network, "wifi");
  EXPECT_EQ(extend->density, "420");
  EXPECT_EQ(extend->mac, "02:00:00:00:00:00");
  EXPECT_EQ(extend->advertiser_id, "00000000-0000-4000-8000-000000000001");
  EXPECT_EQ(extend->appsflyerid, "1700000000000-0000001");
  EXPECT_EQ(extend->application_tracking_enabled, 0);  // "" after "1"
  for (const char* line : {"deviceId=0f1e2d3c4b5a69788796a5b4c3d2e1f0", "systemSoftware=Android OS 11 / API-30",
                           "systemHardware=Generic Android Phone", "telecomOper=desktop", "network=wifi",
                           "density=420", "mac=02:00:00:00:00:00", "application_tracking_enabled == 1",
                           "application_tracking_enabled == 0",
                           "advertiser_id== 00000000-0000-4000-8000-000000000001",
                           "appsflyerid== 1700000000000-0000001", "NotificationOpen daily"}) {
    // Exactly once each: zero would mean a lost callback, two a doubled log line.
    EXPECT_EQ(log.CountContaining(line), 1u) << line;
  }
  EXPECT_EQ(log.CountContaining("has no receiver"), 0u);

  // The identifiers go through the gated log; NotificationOpen goes to the engine log.
  log.Clear();
  Global::isLog = false;
  fake->SendDeviceCallbacks();
  fake->SendToGameLooper("NotificationOpen", "x");
  Frame();
  // With the gated log off, the device callbacks add no line and just the notification remains.
  EXPECT_EQ(log.lines().size(), 1u);
  EXPECT_EQ(log.CountContaining("NotificationOpen x"), 1u);
}

TEST_F(ExtendManagerTest, OpenUrlTrimsLogsAndOpens) {
  MakeLooper(false);
  engine::LogCapture log;
  extend->OpenUrl("  \thttps://example.com/page \n");
  // Spaces, tabs and line ends around the address are cut; the list holds one address, so it was
  // opened once.
  EXPECT_EQ(engine::Application::openedURLs(), (std::vector<std::string>{"https://example.com/page"}));
  EXPECT_EQ(log.CountContaining("OpenUrl===https://example.com/page"), 1u);
  PlatformCommon::OpenComment();
  EXPECT_EQ(engine::Application::openedURLs().back(),
            PlatformSettings::storePage + engine::Application::identifier());
  EXPECT_EQ(engine::Application::openedURLs().back().rfind("https://", 0), 0u);
}

TEST_F(ExtendManagerTest, ClearDisposesTheBridgeHandle) {
  MakeLooper(false);
  // Just the bridge class, since jo is not opened.
  EXPECT_EQ(fake->liveRefs(), 1u);
  extend->Clear();
  EXPECT_EQ(extend->jc, nullptr);
  EXPECT_EQ(fake->liveRefs(), 0u);
  // After Clear a typed call gives the default, the same as when the class was missing from the
  // start.
  EXPECT_FALSE(extend->CallAndroidStaticInterface<bool>("IsSdkPackage"));
}
