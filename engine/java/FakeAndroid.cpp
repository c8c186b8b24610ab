/*
 * Plays the Java side of the game in-process: it hands out numbered references, checks calls
 * against signature tables and returns scripted or built-in values. The SDK object is reached in
 * steps: FindClass on the player class, GetStatic for the activity, Get for its SDK member, then
 * Call. SDK commands take another path: CallStatic passes them to OnSdkCommand, which sends its
 * answer back through JavaInterop::SendMessage. SetSDKCallBack has to come before such commands,
 * since it stores the object and method that receive the answers.
 */
#include "engine/java/FakeAndroid.h"

#include <nlohmann/json.hpp>

#include "engine/runtime/DeviceProfile.h"

namespace engine::java {

namespace {

using K = Value::Kind;

// Argument kinds in call order, and the result type a caller has to ask for unless it asks for
// Void.
struct Signature {
  std::vector<K> args;
  JavaType result;
};

const std::map<std::string, Signature>& BridgeStatics() {
  static const std::map<std::string, Signature> m = {
      {"CheckNotificationAuthorization", {{}, JavaType::Void}},
      {"SetSDKCallBack", {{K::String, K::String}, JavaType::Void}},
      {"SendHALCYKCmd", {{K::String, K::String}, JavaType::Void}},
      {"CopyTextToClipboard", {{K::String}, JavaType::Void}},
      {"AddNotification", {{K::String, K::String, K::String, K::Int32, K::String, K::Int32}, JavaType::Void}},
      {"PushNotifictionToSystem", {{}, JavaType::Void}},
      {"ClearNotifiction", {{}, JavaType::Void}},
      {"GetNotificationsStringData", {{}, JavaType::String}},
      {"IsSdkPackage", {{}, JavaType::Bool}},
      {"getNumberOfCPUCores", {{}, JavaType::Int}},
  };
  return m;
}

// The publisher SDK object ("sdk" of the running activity).
const std::map<std::string, Signature>& SdkMethods() {
  static const std::map<std::string, Signature> m = {
      {"PerfStartTrace", {{K::String}, JavaType::Void}},
      {"PerfStopTrace", {{K::String}, JavaType::Void}},
      {"SdkInit", {{}, JavaType::Void}},
      {"SdkLogin", {{K::String}, JavaType::Void}},
      {"SdkLogout", {{}, JavaType::Void}},
      {"SdkRoleLogin", {{K::String}, JavaType::Void}},
      {"OpenAdsWall", {{K::Bool, K::Float, K::Float}, JavaType::Void}},
      {"SdkPay", {{K::String}, JavaType::Void}},
      {"SetSdkLanauge", {{K::String}, JavaType::Void}},
      {"SdkUserCenter", {{K::String}, JavaType::Void}},
      {"TrackCoustomEvent", {{K::String}, JavaType::Void}},
      {"TrackRoleEvent", {{K::String}, JavaType::Void}},
      {"GlobalPushNotifyState", {{}, JavaType::Bool}},
      {"GlobalPushNotifyStateWithIndentifier", {{K::String}, JavaType::Bool}},
      {"ChangeGlobalPushNotifyState", {{K::Bool}, JavaType::Void}},
      {"ChangeIndentifierGlobalPushState", {{K::Bool, K::String}, JavaType::Void}},
      {"PushActiveGroupWithName", {{K::String}, JavaType::Void}},
      {"QuitIndentifierGlobalPushState", {{K::String}, JavaType::Void}},
      {"LocalPushNotify", {{K::String}, JavaType::Void}},
      {"CancelLocalPushNotify", {{K::String}, JavaType::Void}},
      {"OpenAssit", {{}, JavaType::Void}},
      {"QueryStorePrice", {{K::String}, JavaType::Void}},
      {"SdkFaq", {{}, JavaType::Void}},
      {"OpenInternalWebView", {{K::String}, JavaType::Void}},
  };
  return m;
}

// Being noreturn, it can end CallStatic and stand before uses of a looked-up entry without a
// return after it.
[[noreturn]] void NoSuchMethod(const std::string& where, const std::string& method) {
  throw JavaException("java.lang.NoSuchMethodError", "no method " + method + " with this signature in " + where);
}

// Kinds must match exactly, with no numeric conversion: OpenAdsWall called with Bool, Int32, Float
// fails at the second argument. Asking for Void is accepted for any method, as a caller may drop
// the result, but asking a Void method for a String fails.
void CheckSignature(const std::string& where, const std::string& method, const Signature& sig, const Args& args,
                    JavaType result) {
  if (args.size() != sig.args.size()) NoSuchMethod(where, method);
  for (size_t i = 0; i < sig.args.size(); ++i) {
    const Value& a = args.at(i);
    // A null text argument is a Java null string.
    if (sig.args[i] == K::String && a.isNull()) continue;
    if (a.kind() != sig.args[i]) NoSuchMethod(where, method);
  }
  if (result != JavaType::Void && result != sig.result) NoSuchMethod(where, method);
}

// Answer of an SDK method that has no configured result: false, 0, empty text, or an empty Value
// for the other types.
Value DefaultOf(JavaType t) {
  switch (t) {
    case JavaType::Bool: return Value(false);
    case JavaType::Int: return Value(int32_t{0});
    case JavaType::String: return Value(std::string());
    default: return Value();
  }
}

const char* kActivity = "currentActivity";
const char* kSdkObject = "sdk";

}  // namespace

FakeAndroid::FakeAndroid(Options options) : options_(std::move(options)) {
  // FindClass knows just these names; any other class answers 0.
  classes_ = {options_.bridgeClass, kSdkUtilClass, kAppActivityClass, options_.playerClass};
}

std::shared_ptr<FakeAndroid> FakeAndroid::Install(Options options) {
  auto fake = std::make_shared<FakeAndroid>(std::move(options));
  // JavaInterop and the caller share the same object, so a test can go on scripting and inspecting
  // it after the install.
  JavaInterop::SetJavaSide(fake);
  return fake;
}

// Affects later FindClass calls only. References already handed out keep working, because Lookup
// reads refs_ and not classes_.
void FakeAndroid::RemoveClass(const std::string& className) { classes_.erase(className); }
// Keyed by method name alone, so the result applies to whichever class or object has a method of
// that name. Its kind is not checked against the requested type.
void FakeAndroid::SetResult(const std::string& method, Value result) { results_[method] = std::move(result); }
// Stays in force until ClearThrow. Field names work too, since GetStatic and Get pass theirs to
// MaybeThrow.
void FakeAndroid::ThrowOn(const std::string& method, const std::string& javaType, const std::string& message) {
  throws_[method] = {javaType, message};
}
void FakeAndroid::ClearThrow(const std::string& method) { throws_.erase(method); }
// Answers queue up per command and are used first in, first out, one for each answer the command
// would send.
void FakeAndroid::InjectAnswer(const std::string& cmd, const std::string& rawAnswer) {
  injected_[cmd].push_back(rawAnswer);
}

std::vector<JavaCall> FakeAndroid::CallsOf(const std::string& method) const {
  std::vector<JavaCall> out;
  for (const auto& c : calls_)
    if (c.method == method) out.push_back(c);
  return out;
}

const FakeAndroid::Ref& FakeAndroid::Lookup(int64_t ref) const {
  auto it = refs_.find(ref);
  if (it == refs_.end()) throw JavaException("java.lang.IllegalStateException", "stale Java reference");
  return it->second;
}

// Each call makes a new number, even for the same class or object, so every reference is released
// on its own. The counter only moves up here, so a released number is reported as stale by Lookup
// instead of reaching a newer object.
int64_t FakeAndroid::NewRef(const std::string& name, bool isClass) {
  int64_t id = nextRef_++;
  refs_[id] = {name, isClass};
  return id;
}

void FakeAndroid::MaybeThrow(const std::string& method) const {
  auto it = throws_.find(method);
  if (it != throws_.end()) throw JavaException(it->second.first, it->second.second);
}

Value FakeAndroid::Configured(const std::string& method, JavaType result, Value builtIn) const {
  // Comes first so that a configured result is ignored when the caller asks for Void.
  if (result == JavaType::Void) return Value();
  auto it = results_.find(method);
  return it != results_.end() ? it->second : builtIn;
}

int64_t FakeAndroid::FindClass(const std::string& className) {
  // Recorded before the check, so lookups of unknown classes are listed as well.
  opened_.push_back(className);
  if (!classes_.count(className)) return 0;
  return NewRef(className, true);
}

Value FakeAndroid::CallStatic(int64_t classRef, const std::string& method, const Args& args, JavaType result) {
  // Copied, not referenced, so the name stays valid even if the entry is erased while the call
  // runs.
  const std::string cls = Lookup(classRef).name;
  // Recorded before anything can throw, so CallsOf also lists failed calls. A configured exception
  // then wins over a signature error.
  calls_.push_back({JavaCall::Kind::Static, cls, method, args, result});
  MaybeThrow(method);
  // Read anew on each call, so a profile changed between two calls takes effect.
  const DeviceProfile profile = DeviceProfile::Current();
  if (cls == options_.bridgeClass) {
    auto it = BridgeStatics().find(method);
    if (it == BridgeStatics().end()) NoSuchMethod(cls, method);
    CheckSignature(cls, method, it->second, args, result);
    if (method == "SetSDKCallBack") {
      // The method name is the first argument and the object name the second, the reverse of the
      // order SendMessage takes. A later registration replaces the earlier one.
      callbackMethod_ = args.at(0).toString();
      callbackObject_ = args.at(1).toString();
    } else if (method == "SendHALCYKCmd") {
      // The command is handled inside this call, so its answers are passed to JavaInterop before
      // CallStatic returns.
      OnSdkCommand(args.at(0).toString(), args.at(1).toString());
    } else if (method == "CopyTextToClipboard") {
      clipboard_ = args.at(0).toString();
    } else if (method == "GetNotificationsStringData") {
      return Configured(method, result, Value(notificationsData));
    } else if (method == "IsSdkPackage") {
      return Configured(method, result, Value(isSdkPackage));
    } else if (method == "getNumberOfCPUCores") {
      // An explicit cpuCores wins over the profile: with 8 processors in the profile, an unset
      // cpuCores answers 8 and a cpuCores of 2 answers 2.
      return Configured(method, result, Value(int32_t{cpuCores.value_or(profile.processorCount)}));
    }
    // Bridge methods without a branch above, such as AddNotification, have no effect beyond the
    // record and the signature check.
    return Value();
  }
  if (cls == kSdkUtilClass && method == "getOSLanguage") {
    CheckSignature(cls, method, {{}, JavaType::String}, args, result);
    return Configured(method, result, Value(SystemLanguageName(profile.systemLanguage)));
  }
  if (cls == kAppActivityClass && method == "isDebug") {
    CheckSignature(cls, method, {{}, JavaType::Bool}, args, result);
    return Configured(method, result, Value(isDebug));
  }
  NoSuchMethod(cls, method);
}

Value FakeAndroid::Call(int64_t objectRef, const std::string& method, const Args& args, JavaType result) {
  const Ref target = Lookup(objectRef);
  calls_.push_back({JavaCall::Kind::Instance, target.name, method, args, result});
  MaybeThrow(method);
  // A class reference has no instance methods here; its methods go through CallStatic.
  if (target.isClass) NoSuchMethod(target.name, method);
  if (target.name == kActivity) {
    if (method != "HideSystemUI") NoSuchMethod(target.name, method);
    CheckSignature(target.name, method, {{K::Bool}, JavaType::Void}, args, result);
    return Value();
  }
  // The publisher SDK object: every call is recorded, checked against its signature and
  // answers its configured result.
  auto it = SdkMethods().find(method);
  // NewRef makes objects under two names only, so what is left after the activity is the SDK
  // object.
  if (it == SdkMethods().end()) NoSuchMethod(target.name, method);
  CheckSignature(target.name, method, it->second, args, result);
  // Until SetResult is used, GlobalPushNotifyState for example answers false.
  return Configured(method, result, DefaultOf(result));
}

// An object reference is passed on before anything is recorded, so such a read appears once in the
// calls, as a Get.
Value FakeAndroid::GetStatic(int64_t classRef, const std::string& field, JavaType type) {
  // Read through an object, a "static" member is the object's own member (handle chains).
  if (!Lookup(classRef).isClass) return Get(classRef, field, type);
  const std::string cls = Lookup(classRef).name;
  calls_.push_back({JavaCall::Kind::GetStatic, cls, field, Args::Empty(), type});
  MaybeThrow(field);
  if (cls == options_.playerClass && field == kActivity && type == JavaType::Object) {
    // Each read gives a fresh reference to the same activity, with its own entry in refs_ until it
    // is released.
    return Value(NewRef(kActivity, false));
  }
  throw JavaException("java.lang.NoSuchFieldError", "no static field " + field + " in " + cls);
}

Value FakeAndroid::Get(int64_t objectRef, const std::string& field, JavaType type) {
  const Ref target = Lookup(objectRef);
  calls_.push_back({JavaCall::Kind::Get, target.name, field, Args::Empty(), type});
  MaybeThrow(field);
  // The type must be Object as well; asking for the SDK member as a String ends in
  // NoSuchFieldError.
  if (target.name == kActivity && field == kSdkObject && type == JavaType::Object) {
    return Value(NewRef(kSdkObject, false));
  }
  throw JavaException("java.lang.NoSuchFieldError", "no field " + field + " in " + target.name);
}

std::string FakeAndroid::ToText(int64_t ref) {
  const Ref& r = Lookup(ref);
  // Reference 3 to the activity gives "currentActivity@3"; a class has "class " in front.
  return (r.isClass ? "class " : "") + r.name + "@" + std::to_string(ref);
}

// Releasing an unknown or already released number does nothing.
void FakeAndroid::Release(int64_t ref) { refs_.erase(ref); }

// ---- scripted SDK ------------------------------------------------------------------------

std::string FakeAndroid::Answer(const std::string& cmd, int32_t code, const std::string& data) const {
  // The ordered type keeps the keys in the order they are added. The data is itself JSON text
  // stored as a string, so a receiver has to parse twice; code 0 becomes 0, or "0" with
  // codeAsText.
  nlohmann::ordered_json j;
  j["cmd"] = cmd;
  if (sdk.codeAsText) j["code"] = std::to_string(code);
  else j["code"] = code;
  j["data"] = data;
  return j.dump();
}

std::string FakeAndroid::LoginData() const {
  nlohmann::ordered_json j;
  j["userId"] = sdk.userId;
  j["op_type"] = sdk.opType;
  j["halcyk_sign"] = sdk.sign;
  j["os_name"] = sdk.osName;
  j["os_version"] = sdk.osVersion;
  j["halcyk_login_time"] = sdk.loginTime;
  j["sub_app_id"] = sdk.subAppId;
  // Parsed so that the list is nested as JSON and not as quoted text, which means sdk.bindList has
  // to hold valid JSON. Malformed text does not throw here, as exceptions are turned off.
  j["bind_list"] = nlohmann::ordered_json::parse(sdk.bindList, nullptr, false);
  return j.dump();
}

std::string FakeAndroid::DeviceInfoData() const {
  const DeviceProfile p = DeviceProfile::Current();
  nlohmann::ordered_json j;
  j["total_ram"] = std::to_string(p.systemMemorySize);
  j["language"] = SystemLanguageName(p.systemLanguage);
  j["ip"] = sdk.ip;
  j["brand"] = p.deviceName;
  j["model"] = p.deviceModel;
  j["manufacturer"] = p.deviceName;
  j["osVersion"] = p.operatingSystem;
  j["mobile_operator"] = "desktop";
  j["connection_type"] = "wifi";
  j["device_serial"] = p.deviceUniqueIdentifier;
  // The fraction is cut off, not rounded: 320.7 becomes "320". Like total_ram, the number is sent
  // as text.
  j["dpi"] = std::to_string(static_cast<int>(p.dpi));
  j["screen_resolution"] = std::to_string(p.screenWidth) + "x" + std::to_string(p.screenHeight);
  return j.dump();
}

void FakeAndroid::SendSdkAnswer(const std::string& answer) {
  if (callbackObject_.empty() || callbackMethod_.empty()) return;  // no callback registered
  JavaInterop::SendMessage(callbackObject_, callbackMethod_, answer);
}

void FakeAndroid::OnSdkCommand(const std::string& cmd, const std::string& info) {
  // Recorded first, so commands that get no answer are listed too.
  commands_.push_back({cmd, info});
  // Sends one answer: the oldest injected one for this command if there is any, else the normal
  // one.
  auto send = [&](const std::string& normal) {
    auto it = injected_.find(cmd);
    if (it != injected_.end() && !it->second.empty()) {
      std::string raw = std::move(it->second.front());
      // Removed before sending, so a callback that issues the same command again during delivery
      // gets the next answer. The injected answer is used up even when no callback is registered.
      it->second.pop_front();
      SendSdkAnswer(raw);
    } else {
      SendSdkAnswer(normal);
    }
  };
  if (cmd == "sdkcmd_login") {
    // Login code 0 carries the user data; any other code carries failData instead.
    const std::string answer = sdk.loginCode == 0 ? Answer(cmd, 0, LoginData()) : Answer(cmd, sdk.loginCode, sdk.failData);
    // A count of 0 leaves the login unanswered and 2 repeats it. With 2 and one injected answer,
    // the injected text goes out first and the normal answer second.
    for (int i = 0; i < sdk.loginAnswers; ++i) send(answer);
  } else if (cmd == "sdkcmd_getdeviceinfo") {
    send(Answer(cmd, 0, DeviceInfoData()));
  } else if (cmd == "sdkcmd_startpush") {
    send(Answer(cmd, 0, nlohmann::ordered_json{{"googlePushToken", sdk.pushToken}}.dump()));
  } else if (cmd == "sdkcmd_call_custom_func_callback") {
    auto req = nlohmann::json::parse(info, nullptr, false);
    std::string fn, params;
    // Malformed info parses to a non-object, and names or parameters that are not strings are
    // skipped; the answer still goes out with those texts empty.
    if (req.is_object()) {
      if (req.contains("funcName") && req["funcName"].is_string()) fn = req["funcName"].get<std::string>();
      if (req.contains("funcParams") && req["funcParams"].is_string()) params = req["funcParams"].get<std::string>();
    }
    send(Answer(cmd, 0, nlohmann::ordered_json{{"functionName", fn}, {"params", params}}.dump()));
  } else if (injected_.count(cmd)) {
    // These commands are answered only after InjectAnswer has named them. The key stays when its
    // queue runs out, so a further command still comes here and gets the text passed on this line.
    send("");
  }
  // Analytics and custom functions without a callback get no answer.
}

// ---- callbacks on demand -----------------------------------------------------------------

void FakeAndroid::SendToGameLooper(const std::string& method, const std::string& text) {
  // Goes straight to its fixed receiver, without the registered SDK callback or the injected
  // answers.
  JavaInterop::SendMessage(kGameLooper, method, text);
}

void FakeAndroid::SendPublisherCallback(const std::string& method, const std::string& text) {
  JavaInterop::SendMessage(kPlatfromInstance, method, text);
}

void FakeAndroid::SendDeviceCallbacks() {
  // One snapshot serves all the messages, so they agree with each other. DeviceInfoData reports
  // several of the same facts, including "desktop" and "wifi", so a change here usually belongs
  // there too.
  const DeviceProfile p = DeviceProfile::Current();
  SendToGameLooper("GetDeviceId", p.deviceUniqueIdentifier);
  SendToGameLooper("GetSystemSoftware", p.operatingSystem);
  SendToGameLooper("GetSystemHardware", p.deviceModel);
  SendToGameLooper("GetTelecomOper", "desktop");
  SendToGameLooper("GetNetwork", "wifi");
  SendToGameLooper("GetDensity", std::to_string(static_cast<int>(p.dpi)));
  // From here on the values are fixed texts that do not depend on the profile.
  SendToGameLooper("GetMac", "02:00:00:00:00:00");
  SendToGameLooper("GetAdTrackingEnabled", "1");
  SendToGameLooper("GetAdvertisingId", "00000000-0000-4000-8000-000000000001");
  SendToGameLooper("GetAppFlyerUID", "1700000000000-0000001");
}

}  // namespace engine::java
