/*
 * Sends commands to the Java bridge through ExtendManager and turns the JSON answers into static
 * login state, calls on the root services and bus messages. Awake registers the callback before it
 * tells the bridge the callback's name, so an answer has somewhere to land. A login answer fills
 * the statics that GetServerListLoginJSON reads, and a device info answer fills deviceInfo for the
 * upload builders, which use defaults until then. The push token and the end of the game login may
 * come in either order; whichever is second passes the token to the host.
 */
#include "platform/HalcykInterface.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <random>

#include "core/GameUtils.h"
#include "core/Global.h"
#include "core/JsonMask.h"
#include "core/LanguageManager.h"
#include "core/Message.h"
#include "core/MsgCMD.h"
#include "core/Services.h"
#include "engine/runtime/Application.h"
#include "engine/runtime/Log.h"
#include "engine/runtime/PlayerPrefs.h"
#include "engine/runtime/Screen.h"
#include "platform/ExtendManager.h"

namespace {

using Json = HalcykInterface::Json;

// One generator for the process, seeded once: draws within one clock tick differ.
std::mt19937& Rng(std::unique_lock<std::mutex>& lock) {
  static std::mutex mutex;
  static std::mt19937 rng{std::random_device{}()};
  // The lock lives in the caller's variable, so the generator stays guarded until that variable
  // goes out of scope. A caller must not ask for the generator again while it holds the lock,
  // because std::mutex is not recursive.
  lock = std::unique_lock<std::mutex>(mutex);
  return rng;
}

std::string NewGuid() {
  std::unique_lock<std::mutex> lock;
  auto& rng = Rng(lock);
  std::uniform_int_distribution<int> hex(0, 15);
  static const char* digits = "0123456789abcdef";
  // Each x takes any hex digit, and y takes 8, 9, a or b: a draw of 13 gives digits[8 + 1], which
  // is 9. The 4 and the dashes stay as they are, which gives the form of a version 4 UUID.
  std::string g = "xxxxxxxx-xxxx-4xxx-yxxx-xxxxxxxxxxxx";
  for (char& c : g) {
    if (c == 'x') c = digits[hex(rng)];
    else if (c == 'y') c = digits[8 + hex(rng) % 4];
  }
  return g;
}

class DefaultHost : public IHalcykHost {
 public:
  std::string GetSubAppId() override { return subAppId_; }
  void SetSubAppId(const std::string& id) override { subAppId_ = id; }
  std::string GetGUID() override {
    // An empty guid_ means not loaded yet. The stored preference wins over a new id, and after the
    // first call the member answers without reading the preferences again.
    if (guid_.empty()) {
      guid_ = engine::PlayerPrefs::GetString("guid", "");
      if (guid_.empty()) {
        guid_ = NewGuid();
        engine::PlayerPrefs::SetString("guid", guid_);
      }
    }
    return guid_;
  }
  std::string ServerAddress() override { return ""; }
  int32_t ServerPort() override { return 0; }
  void PlayerSetDeviceTokenRequest(const std::string&) override {}

 private:
  std::string subAppId_, guid_;
};

std::shared_ptr<IHalcykHost>& HostSlot() {
  static std::shared_ptr<IHalcykHost> host = std::make_shared<DefaultHost>();
  return host;
}

// Weak, so the slot does not keep the component alive. Because someone else may still hold a
// destroyed component, instance() checks destroyed() as well as the lock.
std::weak_ptr<HalcykInterface>& InstanceSlot() {
  static std::weak_ptr<HalcykInterface> instance;
  return instance;
}

// "yyyy-MM-dd HH:mm:ss" / "yyyy-MM-dd" of the current UTC time.
std::string UtcNow(bool withTime) {
  std::time_t t = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  std::tm tm{};
  gmtime_r(&t, &tm);
  char buf[32];
  if (withTime) std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm);
  else std::strftime(buf, sizeof buf, "%Y-%m-%d", &tm);
  return buf;
}

// The text form of a JSON value as the answer reader sees it: strings as they are, null
// as "", integers as plain digits, booleans as the platform writes them, anything else as
// its JSON text.
std::string TextOf(const Json& v) {
  if (v.is_null()) return "";
  if (v.is_string()) return v.get<std::string>();
  if (v.is_boolean()) return v.get<bool>() ? "True" : "False";
  // Numbers, arrays and objects end up here, so 5 becomes "5" and an object becomes its JSON text.
  // The replace handler substitutes invalid UTF-8 where the default one would throw, and the other
  // dump calls here use it too.
  return v.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// A payload text: absent when it is not JSON; a JSON value that is not an object abandons
// the answer.
std::optional<Json> ParsePayload(const std::string& text) {
  // Parsing with exceptions off marks bad text as discarded. Empty text therefore gives nullopt,
  // while "5" or "null" is valid JSON and goes on to raise.
  Json j = Json::parse(text, nullptr, false);
  if (j.is_discarded()) return std::nullopt;
  if (!j.is_object()) errors::InvalidCast("SDK payload is not a JSON object: " + std::string(j.type_name()));
  return j;
}

// The pointer refers into the caller's optional, so the optional must be a variable that outlives
// each use of the pointer.
const Json* Ptr(const std::optional<Json>& j) { return j ? &*j : nullptr; }

std::vector<std::string> AnswerSecrets() {
  return {HalcykInterface::kAnswerSecretKeys[0], HalcykInterface::kAnswerSecretKeys[1]};
}

}  // namespace

// ---- life cycle ----------------------------------------------------------------------------

std::shared_ptr<HalcykInterface> HalcykInterface::instance() {
  auto p = InstanceSlot().lock();
  if (p && p->destroyed()) return nullptr;
  return p;
}

void HalcykInterface::SetHost(std::shared_ptr<IHalcykHost> host) {
  // A null host installs a fresh DefaultHost, so the slot is not left empty and Host() can
  // dereference it unchecked. A reference taken from Host() earlier may dangle once its host is
  // replaced.
  HostSlot() = host ? std::move(host) : std::make_shared<DefaultHost>();
}

IHalcykHost& HalcykInterface::Host() { return *HostSlot(); }

void HalcykInterface::ResetForTests() {
  InstanceSlot().reset();
  SetHost(nullptr);
  googlePushToken.clear();
  // These literals repeat the initialisers in the header, so a changed default has to be changed
  // in both places.
  platformId = "1";
  halcykSign = "ZB_MARK_VOID";
  osName = "Android";
  opType = "facebook注册";
  osVersion = "1";
  halcykLoginTime = "10000";
  logQueue.clear();
  deviceInfo.reset();
  platformHasLogin = false;
}

void HalcykInterface::Awake() {
  RegisterMethod("SDKCallBack", [this](const Value& v) { SDKCallBack(v.toString()); });
  Services::Root().SendGMLog(101002);
  InstanceSlot() = std::dynamic_pointer_cast<HalcykInterface>(shared_from_this());
  // ExtendManager has to be awake by now, otherwise the bridge is not told the callback name here.
  // The name must equal the one registered above.
  if (auto em = ExtendManager::Instance()) em->CallAndroidStaticInterface("SetSDKCallBack", Args{"SDKCallBack", "GameLooper"});
  SendCustomEvent("custom_loss", "start_update", "1");
}

void HalcykInterface::OnDestroy() {
  // The slot is cleared only if it still points to this component, so destroying an old one late
  // does not drop a newer one that has since woken.
  if (InstanceSlot().lock().get() == this) InstanceSlot().reset();
}

// ---- commands and answers ------------------------------------------------------------------

bool HalcykInterface::IsSendLog() {
  return engine::Application::isEditor() || Global::isDebug || !Global::isUseHalcyk || Global::debugPay;
}

void HalcykInterface::SendCmd(const std::string& cmd, const std::string& info) {
  if (!Global::isUseHalcyk) return;
  // Here a true IsSendLog() means keep analytics local, not send them. The test is on part of the
  // name, so "sdkcmd_customevent_analytics" is dropped while "sdkcmd_login" still goes out.
  if (cmd.find("analytics") != std::string::npos && IsSendLog()) return;
  if (cmd == "sdkcmd_login") {
    Services::Root().SendGMLog(101011);
    Services::Root().SendGameLogToServer(0, "");
  }
  GameUtils::Log("=================SendCmd:" + cmd + " info:" + info);
  if (auto em = ExtendManager::Instance()) em->CallAndroidStaticInterface("SendHALCYKCmd", Args{cmd, info});
}

void HalcykInterface::SDKCallBack(const std::string& jsonData) {
  Services::Root().SendGMLog(101015);
  Services::Root().SendGameLogToServer(1, "");
  // Logged before parsing, so an answer rejected below still leaves its text in the log. Only the
  // logged copy is masked; the parser gets the full text.
  engine::Debug::Log("SDKCallBack:" + JsonMask::Mask(jsonData, AnswerSecrets()));

  Json answer = Json::parse(jsonData, nullptr, false);
  if (answer.is_discarded() || !answer.is_object()) {
    GameUtils::LogError("SDKCallBack  JOSN Parse Wrong Data.");
    return;
  }
  if (!answer.contains("cmd") || !answer.contains("code") || !answer.contains("data")) {
    GameUtils::LogError("SDKCallBack  JOSN Parse No Enough Field");
    return;
  }
  std::string cmd = TextOf(answer["cmd"]);
  // Going through text makes the number 0 and the text "0" both count as success.
  const int32_t code = Global::ParseInt32(TextOf(answer["code"]));
  // Either a text holding JSON or a nested object works, since TextOf turns an object back into
  // the JSON text that ParsePayload expects.
  std::string data = TextOf(answer["data"]);

  if (cmd == "sdkcmd_login") {
    if (code != 0) {
      Services::Root().OnSDKLoginFail(code, data);
    } else {
      const std::optional<Json> login = ParsePayload(data);
      const Json* m = Ptr(login);
      platformId = GetStringFromJsonDic(m, "userId");
      Global::sdkAccountId = platformId;
      const std::string op = GetStringFromJsonDic(m, "op_type");
      // Only op_type keeps its earlier value when the answer lacks it. The other login fields are
      // overwritten, with "" for a missing key.
      if (!op.empty()) opType = op;
      halcykSign = GetStringFromJsonDic(m, "halcyk_sign");
      osName = GetStringFromJsonDic(m, "os_name");
      osVersion = GetStringFromJsonDic(m, "os_version");
      halcykLoginTime = GetStringFromJsonDic(m, "halcyk_login_time");
      Host().SetSubAppId(GetStringFromJsonDic(m, "sub_app_id"));
      // A missing bind_list is pushed as two quote characters, not as empty text, because Json("")
      // is a JSON string and is dumped with its quotes.
      Global::PushValue("bind_list", GetObjectJsonDic(m, "bind_list").dump(-1, ' ', false, Json::error_handler_t::replace));

      // The statics already hold the new answer's values when the flag is tested, so a repeated
      // login leaves the latest account behind. The return also skips the general callback
      // message.
      if (Global::isHALCYKLogin) {
        // A second accepted answer in one attempt: the root object restarts the game.
        Message::Instance().Send(MsgCMD::ReStartNewGame, Args{false});
        return;
      }
      // Set before the calls below, so that a login answer arriving while they run takes the
      // restart path.
      Global::isHALCYKLogin = true;
      SendCustomEvent("custom_loss", "success_sdk", "1");
      Services::Root().LoginServerListServer(0);
      SendCmd("sdkcmd_startpush", "");
      Message::Instance().Send(MsgCMD::HALCYKLoginSucess, Args::Empty());
    }
  } else if (cmd == "sdkcmd_getdeviceinfo" && code == 0) {
    SetDeviceInfo(data);
  } else if (cmd == "sdkcmd_startpush" && code == 0) {
    const std::optional<Json> push = ParsePayload(data);
    googlePushToken = GetStringFromJsonDic(Ptr(push), "googlePushToken");
    if (platformHasLogin) Host().PlayerSetDeviceTokenRequest(googlePushToken);
  } else if (cmd == "sdkcmd_call_custom_func_callback" && code == 0) {
    const std::optional<Json> call = ParsePayload(data);
    const std::string functionName = GetStringFromJsonDic(Ptr(call), "functionName");
    const std::string params = GetStringFromJsonDic(Ptr(call), "params");
    GameUtils::Log("------------------------------" + functionName + "," + params);
    // The inner function replaces the outer command for listeners: functionName "a" with params
    // "b" is sent on as ("a", 0, "b").
    cmd = functionName;
    data = params;
  }
  // Failed logins, unknown commands and non-zero codes reach this point too, so listeners must
  // look at the code themselves.
  Message::Instance().Send(MsgCMD::HalcykCallBack, Args{cmd, Value(code), data});
}

void HalcykInterface::SendCustomEventNew(const std::string& eventName, const std::string& other) {
  Json j;
  j["customeEventName"] = eventName;
  j["other"] = other;
  const std::string text = j.dump(-1, ' ', false, Json::error_handler_t::replace);
  // The text is logged even when SendCmd then drops the event as analytics.
  GameUtils::Log("=====SendCustomEventNew====" + text);
  SendCmd("sdkcmd_customevent_analytics", text);
}

void HalcykInterface::SendCustomEvent(const std::string& eventId, const std::string& eventKey,
                                      const std::string& eventValue) {
  if (eventId != "custom_loss") return;
  std::string key = eventKey;
  // Lowers ASCII letters only, so the bytes of UTF-8 characters stay intact. It must run before
  // the loop below, which looks for lower-case "new_" only.
  std::transform(key.begin(), key.end(), key.begin(),
                 [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c); });
  // Searches from the start after each removal, so "New_New_Step" ends as "step", and a "new_"
  // formed by a removal goes as well.
  for (size_t p; (p = key.find("new_")) != std::string::npos;) key.erase(p, 4);
  // This goes to the root services and not through SendCmd, so the IsSendLog() filter does not
  // apply here.
  Services::Root().Report({{"eventName", "custom_loss"}, {"eventKey", key}, {"eventValue", eventValue}});
}

void HalcykInterface::SendLoginAnalyticsEvent(const std::string& eventId) {
  const std::string pref = "loginEvent_" + eventId;
  // The mark is stored before the event is sent, so an event id passes once for as long as the
  // preference lasts, whatever becomes of the report.
  if (engine::PlayerPrefs::GetInt(pref, 0) == 1) return;
  engine::PlayerPrefs::SetInt(pref, 1);
  SendCustomEvent(eventId, "", "");
}

void HalcykInterface::PlayerLoginEnd() {
  platformHasLogin = true;
  if (!googlePushToken.empty()) Host().PlayerSetDeviceTokenRequest(googlePushToken);
}

// Text that is not JSON clears the earlier device info. JSON that is not an object raises before
// the assignment, so the earlier value stays.
void HalcykInterface::SetDeviceInfo(const std::string& info) { deviceInfo = ParsePayload(info); }

std::string HalcykInterface::GetOsLanguage() {
  return LanguageManager::Instance().GetCurLanguageCode(GetValueFromSdkUtil<std::string>("getOSLanguage"));
}

// ---- reading answers -----------------------------------------------------------------------

std::string HalcykInterface::GetStringFromJsonDic(const Json* map, const std::string& key) {
  // Accepting a null map lets callers pass Ptr() of an absent payload straight in and read "" for
  // each key.
  if (!map || key.empty() || !map->is_object()) return "";
  auto it = map->find(key);
  if (it == map->end()) return "";
  return TextOf(*it);
}

HalcykInterface::Json HalcykInterface::GetObjectJsonDic(const Json* map, const std::string& key) {
  if (!map || key.empty() || !map->is_object()) return Json("");
  auto it = map->find(key);
  // A JSON null reads like a missing key.
  if (it == map->end() || it->is_null()) return Json("");
  return *it;
}

std::string HalcykInterface::GetValueFromDic(const Json* map, const std::string& key, const std::string& defaultValue) {
  // The default covers a missing map only. Once device info has arrived, a key it lacks reads as
  // "" and not as the default.
  if (!map) return defaultValue;
  return GetStringFromJsonDic(map, key);
}

// ---- builders ------------------------------------------------------------------------------

int32_t HalcykInterface::NextUuid() {
  std::unique_lock<std::mutex> lock;
  auto& rng = Rng(lock);
  return std::uniform_int_distribution<int32_t>(0, 99999)(rng);
}

std::string HalcykInterface::GetServerListLoginJSON(int32_t zoneId, int32_t roleId) {
  // Read once, so that "guid" and "device_id" carry the same id.
  const std::string guid = Host().GetGUID();
  // Json keeps insertion order, so the order of these assignments is the order of the keys in the
  // text.
  Json j;
  j["plat"] = "HALCYK";
  j["puid"] = platformId;
  j["ptoken"] = halcykSign;
  j["encode"] = Global::SignEncode;
  j["guid"] = guid;
  Json params;
  params["sub_app_id"] = Host().GetSubAppId();
  params["op_type"] = opType;
  params["appVersion"] = engine::Application::version();
  params["halcykLoginTime"] = halcykLoginTime;
  params["sessionId"] = halcykSign;
  params["language"] = LanguageManager::Instance().GetCurLanguageCode("");
  params["appId"] = engine::Application::identifier();
  j["params"] = std::move(params);
  Json device;
  device["device_id"] = guid;
  device["os"] = osName;
  device["osVersion"] = osVersion;
  device["osLanguage"] = GetOsLanguage();
  device["ram"] = GetValueFromDic(Ptr(deviceInfo), "total_ram", "");
  device["platform"] = Global::platform;
  device["model"] = engine::SystemInfo::deviceName();
  j["device"] = std::move(device);
  j["clientVersion"] = Global::packageVersion();
  j["zoneId"] = zoneId;
  j["roleId"] = roleId;
  const std::string text = j.dump(-1, ' ', false, Json::error_handler_t::replace);
  // halcykSign is sent under both ptoken and sessionId, so both are masked. A secret added under
  // another key must join this list, while the returned text keeps the real values.
  GameUtils::Log("登录信息:" + JsonMask::Mask(text, {"ptoken", "sessionId", "encode"}));
  return text;
}

void HalcykInterface::GetCommonUploadInfo(Json& data, const std::string& type) {
  std::string s = Host().GetSubAppId();
  if (s.empty()) s = "0";
  data["type"] = type;
  // An id longer than four characters keeps its first four and gets "000": "1234567" gives bigplat
  // 1234000 and subplat 1234567. "1234" gives bigplat 0, and an empty id has become "0" above, so
  // both are 0.
  data["bigplat"] = s.size() <= 4 ? 0 : Global::ParseInt32(s.substr(0, 4) + "000");
  data["subplat"] = Global::ParseInt32(s);
  data["time"] = UtcNow(true);
  data["date"] = UtcNow(false);
  const int32_t port = Host().ServerPort();
  // The colon stays even when nothing is known: the default host gives ":" alone, because port 0
  // is written as empty text.
  data["pt_producer"] = Host().ServerAddress() + ":" + (port == 0 ? std::string() : std::to_string(port));
  data["pt_uuid"] = NextUuid();
}

void HalcykInterface::GetBaseDeviceInfo(Json& data) {
  const Json* info = Ptr(deviceInfo);
  data["os"] = osName;
  data["app_id"] = engine::Application::identifier();
  data["app_version"] = engine::Application::version();
  data["language"] = GetValueFromDic(info, "language", "");
  data["device_id"] = Host().GetGUID();
  data["ip"] = GetValueFromDic(info, "ip", "");
  data["account_id"] = Global::sdkAccountId;
  data["ram"] = GetValueFromDic(info, "total_ram", "");
}

std::string HalcykInterface::GetUploadInfo(const std::string& type) {
  Json j;
  Json properties;
  GetBaseDeviceInfo(properties);
  // Placed before the common fields, so "properties" is the first key here, whereas
  // GetLoadingUploadInfo puts it last.
  j["properties"] = std::move(properties);
  GetCommonUploadInfo(j, type);
  return j.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::string HalcykInterface::GetProcessDetailJson() {
  Json j;
  j["update_result"] = "success";
  j["reason"] = "更新";
  j["sever_app_version"] = engine::Application::version();
  j["network_speed"] = "";
  j["time_consuming"] = 0;
  j["resource_size"] = "";
  return j.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::string HalcykInterface::GetLoadingUploadInfo(int32_t step, const std::string&) {
  if (step < 0 || step > 7) errors::IndexOutOfRange();
  const Json* info = Ptr(deviceInfo);
  Json j;
  GetCommonUploadInfo(j, "loading");
  Json p;
  GetBaseDeviceInfo(p);
  // Keeps the low 32 bits and reads them as signed, so a large id wraps and does not raise:
  // 4294967301 becomes 5, and a low half of all ones becomes -1.
  p["user_id"] = static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(Global::ssoPlayerId) & 0xffffffffu));
  p["session_id"] = Global::sessionId;
  p["event"] = "loading";
  p["module"] = loadingUploadType[step];
  p["op_type"] = loadingUploadType[step];
  p["is_new_device"] = Global::isFirstRun ? 1 : 0;
  p["brand"] = GetValueFromDic(info, "brand", engine::SystemInfo::deviceModel());
  p["model"] = GetValueFromDic(info, "model", engine::SystemInfo::deviceModel());
  p["manufacturer"] = GetValueFromDic(info, "manufacturer", "");
  // The device info is read under "osVersion", while the login answer uses "os_version". Before
  // any device info arrives, the login value stands in.
  p["os_version"] = GetValueFromDic(info, "osVersion", osVersion);
  p["mobile_operator"] = GetValueFromDic(info, "mobile_operator", "");
  p["connection_type"] = GetValueFromDic(info, "connection_type", "");
  p["sdk_version"] = "";
  p["device_serial"] = GetValueFromDic(info, "device_serial", "");
  p["dpi"] = GetValueFromDic(info, "dpi", "");
  p["screen_resolution"] = GetValueFromDic(info, "screen_resolution", "");
  p["session_start_time"] = UtcNow(true);
  p["loading_step"] = step;
  // The builder returns text, so "detail" holds a string of escaped JSON and not a nested object.
  p["detail"] = GetProcessDetailJson();
  j["properties"] = std::move(p);
  return j.dump(-1, ' ', false, Json::error_handler_t::replace);
}
