#pragma once
// The desktop Android side: the game's Java bridge class, the SDK utility and activity
// classes, the engine's player class with its running activity, and a scripted account SDK
// behind the bridge. It answers every call the game makes, records each call with its typed
// arguments, returns configured results, raises a Java exception on request, and sends the
// Java side's callbacks by send-message. Its device answers come from the device profile
// in use (engine/runtime/DeviceProfile.h). Main thread only.
//
// Classes (every one can be removed to act as a missing class):
//   bridge class (Options::bridgeClass), static:
//     CheckNotificationAuthorization(), SetSDKCallBack(method, object),
//     SendHALCYKCmd(cmd, json), CopyTextToClipboard(text),
//     AddNotification(product, title, body, int delay, type, int 0),
//     PushNotifictionToSystem(), ClearNotifiction(), GetNotificationsStringData() -> text,
//     IsSdkPackage() -> bool, getNumberOfCPUCores() -> int
//   "org.Engine.Util.SdkUtil": getOSLanguage() -> English language name
//   "org.Engine.Util.AppActivity": isDebug() -> bool
//   player class (Options::playerClass): static member "currentActivity", the activity with
//     instance method HideSystemUI(bool) and member "sdk", the publisher SDK object:
//     PerfStartTrace(text), PerfStopTrace(text), SdkInit(), SdkLogin(json), SdkLogout(),
//     SdkRoleLogin(json), OpenAdsWall(bool, float, float), SdkPay(json), SetSdkLanauge(text),
//     SdkUserCenter(json), TrackCoustomEvent(json), TrackRoleEvent(json),
//     GlobalPushNotifyState() -> bool, GlobalPushNotifyStateWithIndentifier(text) -> bool,
//     ChangeGlobalPushNotifyState(bool), ChangeIndentifierGlobalPushState(bool, text),
//     PushActiveGroupWithName(text), QuitIndentifierGlobalPushState(text),
//     LocalPushNotify(json), CancelLocalPushNotify(text), OpenAssit(), QueryStorePrice(json),
//     SdkFaq(), OpenInternalWebView(url)
// Arguments are checked against these signatures (an int must be an int32); a mismatch or an
// unknown method raises java.lang.NoSuchMethodError, as the real bridge would.
//
// The scripted SDK answers SendHALCYKCmd through the registered callback (SetSDKCallBack) with
// {"cmd": cmd, "code": code, "data": "<payload JSON as a text>"}; the answer is queued on the
// send-message queue and so arrives on a later frame.
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "engine/java/JavaInterop.h"

namespace engine::java {

struct JavaCall {
  enum class Kind { Static, Instance, GetStatic, Get };
  Kind kind;
  std::string target;  // class name, or the object's name ("currentActivity", "sdk")
  std::string method;  // method or member name
  Args args;
  JavaType result;
};

// The class names the fake answers under (the bridge's package path is a build setting).
struct FakeAndroidOptions {
  std::string bridgeClass = "org.Engine.Util.CustomInterface";
  std::string playerClass = "org.Engine.Player.EnginePlayer";
};

class FakeAndroid : public IJavaSide {
 public:
  using Options = FakeAndroidOptions;

  // The scripted account SDK.
  struct Sdk {
    // Login answer: code 0 sends the login object, another code sends `failData`.
    int32_t loginCode = 0;
    std::string failData = "login cancelled";
    std::string userId = "test_10001";
    std::string opType = "guest";
    std::string sign = "sig-7f3a9c1e5b2d4680";
    std::string osName = "Android";
    std::string osVersion = "11";
    std::string loginTime = "1700000000";
    std::string subAppId = "20001";
    std::string bindList = "[]";  // JSON text
    // How many answers each "sdkcmd_login" gets (2 or more: duplicates).
    int loginAnswers = 1;
    std::string pushToken = "push-token-0001";
    std::string ip = "127.0.0.1";
    // Send "code" as a text ("0") instead of a number.
    bool codeAsText = false;
  };

  static constexpr const char* kSdkUtilClass = "org.Engine.Util.SdkUtil";
  static constexpr const char* kAppActivityClass = "org.Engine.Util.AppActivity";
  static constexpr const char* kGameLooper = "GameLooper";
  static constexpr const char* kPlatfromInstance = "PlatfromInstance";

  explicit FakeAndroid(Options options = {});
  // Creates a fake and installs it as the Java side.
  static std::shared_ptr<FakeAndroid> Install(Options options = {});

  const Options& options() const { return options_; }
  Sdk sdk;

  // ---- configuration -------------------------------------------------------------------
  void RemoveClass(const std::string& className);
  // The result of `method` (any class) from now on; overrides the built-in answer.
  void SetResult(const std::string& method, Value result);
  // Every later call of `method` (or read of member `method`) raises the Java exception.
  void ThrowOn(const std::string& method, const std::string& javaType = "java.lang.RuntimeException",
               const std::string& message = "injected failure");
  void ClearThrow(const std::string& method);
  // Answer text used, once, for the next answer to `cmd` (malformed JSON, a missing key...).
  void InjectAnswer(const std::string& cmd, const std::string& rawAnswer);
  bool isDebug = false;
  bool isSdkPackage = true;
  std::string notificationsData;
  // getNumberOfCPUCores; unset: the device profile's processor count (8 by default).
  std::optional<int32_t> cpuCores;

  // ---- recording -----------------------------------------------------------------------
  const std::vector<JavaCall>& calls() const { return calls_; }
  std::vector<JavaCall> CallsOf(const std::string& method) const;
  size_t CountOf(const std::string& method) const { return CallsOf(method).size(); }
  // Classes opened so far (FindClass), in order, with repeats.
  const std::vector<std::string>& openedClasses() const { return opened_; }
  const std::string& clipboard() const { return clipboard_; }
  // SendHALCYKCmd pairs, in order.
  const std::vector<std::pair<std::string, std::string>>& commands() const { return commands_; }
  // References handed out and not yet released.
  size_t liveRefs() const { return refs_.size(); }
  void ClearCalls() { calls_.clear(); }

  // ---- callbacks on demand (queued; delivered at the next frame) -----------------------
  // The device callbacks of the bridge to "GameLooper" (device id, system software and
  // hardware, operator, network, density, mac, ad tracking, advertising id, attribution id).
  void SendDeviceCallbacks();
  void SendToGameLooper(const std::string& method, const std::string& text);
  void SendPhoto(const std::string& path) { SendToGameLooper("GetPhoto", path); }
  void SendKeyboardHeight(const std::string& pixels) { SendToGameLooper("GetKeyboardHeight", pixels); }
  void SendPublisherCallback(const std::string& method, const std::string& text);
  // Sends one SDK answer through the registered callback, as the SDK would.
  void SendSdkAnswer(const std::string& answer);
  // Builds an answer {"cmd", "code", "data"} (data as a JSON text).
  std::string Answer(const std::string& cmd, int32_t code, const std::string& data) const;
  // The payloads the scripted SDK sends.
  std::string LoginData() const;
  std::string DeviceInfoData() const;

  // ---- IJavaSide -------------------------------------------------------------------------
  int64_t FindClass(const std::string& className) override;
  Value CallStatic(int64_t classRef, const std::string& method, const Args& args, JavaType result) override;
  Value Call(int64_t objectRef, const std::string& method, const Args& args, JavaType result) override;
  Value GetStatic(int64_t classRef, const std::string& field, JavaType type) override;
  Value Get(int64_t objectRef, const std::string& field, JavaType type) override;
  std::string ToText(int64_t ref) override;
  void Release(int64_t ref) override;

 private:
  struct Ref {
    std::string name;  // class name or object name
    bool isClass;
  };
  const Ref& Lookup(int64_t ref) const;
  int64_t NewRef(const std::string& name, bool isClass);
  void MaybeThrow(const std::string& method) const;
  Value Configured(const std::string& method, JavaType result, Value builtIn) const;
  void OnSdkCommand(const std::string& cmd, const std::string& info);

  Options options_;
  std::set<std::string> classes_;
  std::map<int64_t, Ref> refs_;
  int64_t nextRef_ = 1;
  std::map<std::string, Value> results_;
  std::map<std::string, std::pair<std::string, std::string>> throws_;
  std::map<std::string, std::deque<std::string>> injected_;
  std::vector<JavaCall> calls_;
  std::vector<std::string> opened_;
  std::vector<std::pair<std::string, std::string>> commands_;
  std::string clipboard_;
  std::string callbackMethod_, callbackObject_;
};

}  // namespace engine::java
