#pragma once
// HalcykInterface: the native face of the publisher's account and analytics SDK. Commands go
// to the Java bridge as (command name, command JSON text) through SendHALCYKCmd; every answer
// comes back as one JSON text {"cmd", "code", "data"} to SDKCallBack on "GameLooper", where
// "data" is a text that holds the payload's JSON. The class keeps the SDK login state in
// static fields, routes answers into the root object's login road and onto the message bus
// (1099 for every answer, 1308 for the first accepted login, 1303 for a second one), and
// builds the login, analytics and loading-funnel JSON texts in their key order.
//
// Failures in an answer or a builder (a "code" that is not an int32, a payload that is JSON
// but not an object, a funnel step outside 0..7, a non-numeric or out-of-range sub_app_id)
// raise ScriptError; an answer delivered by send-message is then logged by the queue and no
// bus command goes out. A JSON null under a read key reads as "".
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "engine/object/Component.h"
#include "engine/value/Value.h"
#include "platform/AndroidPlatformTool.h"
#include "platform/PlatformSettings.h"

// What the SDK interface reads from the layers above it: the script facade's
// sub-application id and install id, the connection manager's game server, and the
// game-server request that registers the push token. The default keeps the sub-application
// id in memory, reads the install id from the preference "guid" (creating it on first use),
// knows no game server and sends nothing.
class IHalcykHost {
 public:
  virtual ~IHalcykHost() = default;
  virtual std::string GetSubAppId() = 0;
  virtual void SetSubAppId(const std::string& id) = 0;
  virtual std::string GetGUID() = 0;
  virtual std::string ServerAddress() = 0;  // "" when none is known
  virtual int32_t ServerPort() = 0;         // 0 when none is known
  virtual void PlayerSetDeviceTokenRequest(const std::string& token) = 0;
};

class HalcykInterface : public engine::MonoBehaviour {
 public:
  using Json = nlohmann::ordered_json;

  // The loading-funnel step names, by step (sent as "module" and "op_type").
  static constexpr const char* loadingUploadType[8] = {
      "SDK登录", "SDK登录返回", "确定热更", "热更完成", "开始加载needRes资源", "完成加载needRes资源", "开始加载场景资源", "完成加载场景资源"};
  // The keys masked in logged copies of SDK answers and of the login JSON.
  static constexpr const char* kAnswerSecretKeys[2] = {"halcyk_sign", "googlePushToken"};

  static std::shared_ptr<HalcykInterface> instance();
  static inline std::string googlePushToken;
  static inline bool isUseSDK = false;  // the developer login screen turns it off
  static inline std::string platformId = "1";
  static inline std::string halcykSign = "ZB_MARK_VOID";
  static inline std::string osName = "Android";
  static inline std::string opType = "facebook注册";
  static inline std::string osVersion = "1";
  static inline std::string halcykLoginTime = "10000";
  static inline std::deque<std::string> logQueue;
  static inline std::optional<Json> deviceInfo;
  static inline bool platformHasLogin = false;

  static void SetHost(std::shared_ptr<IHalcykHost> host);  // null: the default
  static IHalcykHost& Host();
  // Restores every static default.
  static void ResetForTests();

  void Awake() override;
  void OnDestroy() override;

  static void SendCmd(const std::string& cmd, const std::string& info);
  void SDKCallBack(const std::string& jsonData);
  static void SendCustomEventNew(const std::string& eventName, const std::string& other);
  static void SendCustomEvent(const std::string& eventId, const std::string& eventKey, const std::string& eventValue);
  static void SendLoginAnalyticsEvent(const std::string& eventId);
  static void PlayerLoginEnd();
  static void SetDeviceInfo(const std::string& info);
  static std::string GetOsLanguage();
  // A static call of org.Engine.Util.SdkUtil; any failure gives the default value.
  template <class T>
  static T GetValueFromSdkUtil(const std::string& methodName, const Args& args = Args::Empty()) {
    try {
      return AndroidPlatformTool::Instance().GetAndroidJavaClass(PlatformSettings::sdkUtilClass)->CallStatic<T>(methodName, args);
    } catch (const ScriptError&) {
      return T{};
    }
  }

  static std::string GetServerListLoginJSON(int32_t zoneId, int32_t roleId);
  static std::string GetUploadInfo(const std::string& type);
  static std::string GetLoadingUploadInfo(int32_t step, const std::string& result);
  static void GetCommonUploadInfo(Json& data, const std::string& type);
  static void GetBaseDeviceInfo(Json& data);
  static std::string GetProcessDetailJson();
  static std::string GetStringFromJsonDic(const Json* map, const std::string& key);
  static Json GetObjectJsonDic(const Json* map, const std::string& key);
  static std::string GetValueFromDic(const Json* map, const std::string& key, const std::string& defaultValue);

  // LuaUtils.IsSendLog: analytics stay local in the editor, in debug builds, with the SDK
  // off and in debug-pay mode.
  static bool IsSendLog();
  // A uniformly drawn pt_uuid in 0..99999 from the one process-wide generator.
  static int32_t NextUuid();
};
