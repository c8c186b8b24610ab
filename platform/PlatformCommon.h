#pragma once
// PlatformCommon: static device services over ExtendManager and AndroidPlatformTool:
// clipboard, notification permission and data, the low-end device test, the system UI, the
// store page, and the cached network and OS queries. PlatformService is its face on the
// core seam (Services::Platform), installed by PlatformCommon::Register.
#include <memory>
#include <string>

#include "core/Services.h"

class PlatformCommon {
 public:
  // Memory (MB) below which a device is low-end without asking the Java side.
  static constexpr int kLowMemoryMB = 4200;
  // Processor count below which a device is low-end.
  static constexpr int kLowCores = 5;

  static void SetStatusBarHidden(bool) {}
  // ExtendManager's country, "CN" while it is empty.
  static std::string GetCountry();
  static std::string GetNetwork();
  static std::string GetMac();
  static std::string GetOSVersion();
  // Opens the game's page in the app store.
  static void OpenComment();
  static void CopyText(const std::string& copyText);
  // The running activity's HideSystemUI(bHide).
  static void HideSystemUI(bool bHide);
  static void CheckNotificationAuthorization();
  // AddNotification(product name, title, body, int32 delay, type, int32 0).
  static void AddLocalNotification(const std::string& title, const std::string& body, int32_t delayTime,
                                   const std::string& typeString);
  static void ClearRemoteNotifications() {}
  // The type strings of the notifications that opened the app; "" when the Java side fails.
  static std::string GetNotificationsStringData();
  static bool IsPackageUseSDK();
  // Below 4200 MB; else fewer than 5 cores from the bridge (no bridge: 0 cores, low-end).
  static bool IsLowLevelDevice();

  // Registers PlatformService with Services::SetPlatform.
  static void Register();
};

class PlatformService : public IPlatformService {
 public:
  bool IsLowLevelDevice() override { return PlatformCommon::IsLowLevelDevice(); }
  std::string GetNotificationsStringData() override { return PlatformCommon::GetNotificationsStringData(); }
  // Tells the publisher platform layer's SDK, when a platform is selected.
  void SetLanaguage(const std::string& language) override;
  // The game-server client's analytics event and login end (HalcykInterface).
  void SendCustomEvent(const std::string& eventId, const std::string& eventKey, const std::string& eventValue) override;
  void SendCustomEventNew(const std::string& eventName, const std::string& other) override;
  void PlayerLoginEnd() override;
  void SendCmd(const std::string& cmd, const std::string& info) override;
};
