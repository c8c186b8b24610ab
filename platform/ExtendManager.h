#pragma once
// ExtendManager: the Java bridge component on the root object's scene object "GameLooper".
// At creation it opens the game's bridge class (PlatformSettings::customInterfaceClass) and
// asks it to check the notification permission; it makes static calls into the bridge by
// name, receives the device callbacks the Java side sends to "GameLooper" by method name,
// and opens URLs. The instance handle `jo` is never opened in this build, so every call
// through it does nothing.
#include <cstdint>
#include <memory>
#include <string>

#include "core/GameUtils.h"
#include "engine/java/JavaInterop.h"
#include "engine/object/Component.h"
#include "engine/value/Value.h"

class ExtendManager : public engine::MonoBehaviour {
 public:
  using JavaHandle = engine::java::JavaHandle;

  // The one component (null until one wakes, and after it is destroyed).
  static std::shared_ptr<ExtendManager> Instance();
  static void ResetForTests();

  // Java method names.
  static constexpr const char* And_AddNotification = "AddNotification";
  static constexpr const char* And_CheckNotificationAuthorization = "CheckNotificationAuthorization";
  static constexpr const char* And_PushNotifictionToSystem = "PushNotifictionToSystem";
  static constexpr const char* And_ClearNotification = "ClearNotifiction";
  static constexpr const char* And_GetNotificationsStringData = "GetNotificationsStringData";
  // Photo sources.
  static inline std::string And_Select_Photo = "savePhoto";
  static inline std::string And_Take_Photo = "takePhoto";

  JavaHandle jc;  // the bridge class; null when it could not be opened
  JavaHandle jo;  // never opened in this build
  std::string systemSoftware, systemHardware, telecomOper, network, density, mac;
  int32_t keyboardHeight = 0;
  std::string appsflyerid;
  int32_t application_tracking_enabled = 0;
  std::string advertiser_id;
  std::string country;

  void Awake() override;
  void OnDestroy() override;

  // Static call of the bridge: logs "CallAndroidStaticInterface <name>" and calls it; does
  // nothing (and logs nothing) while the bridge class is not open.
  void CallAndroidStaticInterface(const std::string& methodName, const Args& args = Args::Empty());
  // Typed form (bool, int32_t, std::string): without the bridge class it logs
  // "CallAndroidStaticInterface jc == null  <name>" and returns false, 0 or "".
  template <class T>
  T CallAndroidStaticInterface(const std::string& methodName, const Args& args = Args::Empty()) {
    if (!jc) {
      GameUtils::Log("CallAndroidStaticInterface jc == null  " + methodName);
      return T{};
    }
    GameUtils::Log("CallAndroidStaticInterface " + methodName);
    return jc->CallStatic<T>(methodName, args);
  }
  // Calls through `jo` ("call android <name>" / "Call<T> android <name>"); nothing while it
  // is not open.
  void CallAndroid(const std::string& methodName, const Args& args = Args::Empty());
  template <class T>
  T Call(const std::string& methodName, const Args& args = Args::Empty()) {
    if (!jo) return T{};
    GameUtils::Log("Call<T> android " + methodName);
    return jo->Call<T>(methodName, args);
  }
  // Does nothing.
  void Call(const std::string& methodName, const Args& args = Args::Empty());
  // Asks for a photo from the camera ("takePhoto") or the gallery ("savePhoto") through Call.
  void OpenPhoto(bool isPhotograph);
  void GetEventInfo() {}
  // Trims white space at both ends, logs "OpenUrl===<url>" and has the engine open it.
  void OpenUrl(const std::string& url);
  // Disposes and forgets `jo` and `jc`.
  void Clear();

  // Callbacks from the Java side (registered by name at creation).
  void GetKeyboardHeight(const std::string& text);
  void GetDeviceId(const std::string& text);
  void GetSystemSoftware(const std::string& text);
  void GetSystemHardware(const std::string& text);
  void GetTelecomOper(const std::string& text);
  void GetNetwork(const std::string& text);
  void GetDensity(const std::string& text);
  void GetMac(const std::string& text);
  void GetAdTrackingEnabled(const std::string& text);
  void GetAdvertisingId(const std::string& text);
  void GetAppFlyerUID(const std::string& text);
  void NotificationOpen(const std::string& text);
  // The picked photo's path: logged with the persistent data folder, then handed to
  // HeadIconManager::GainPhotoTexture.
  void GetPhoto(const std::string& path);

  // ceiling(pixels / screenHeight * deviceHeight) in single precision, through the checked
  // float-to-int conversion: a zero screen height or a result outside int32 raises
  // OverflowException.
  static int32_t KeyboardHeightOf(int32_t pixels, int32_t screenHeight, int32_t deviceHeight);
};
