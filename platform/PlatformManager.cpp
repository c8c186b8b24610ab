/*
 * Connects the publisher SDK to the game. InitPlatfrom binds the Android objects and selects a
 * platform component, whose Init creates the sdk object that the requests go through. Requests
 * copy their arguments into records kept between calls and hand the JSON to sdk; callbacks enter
 * through the methods registered in Awake, are merged into records and are announced through
 * Message. A successful login also fills account, which AccountUserId reads.
 */
#include "platform/PlatformManager.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <span>

#include "core/Global.h"
#include "core/HashUtils.h"
#include "core/LanguageManager.h"
#include "core/Message.h"
#include "core/MsgCMD.h"
#include "engine/runtime/Log.h"
#include "platform/AndroidPlatformTool.h"
#include "platform/PlatformSettings.h"
#include "ui/UIHelper.h"

namespace SDKProtocol::Pelorinc {

// Strings are handled first because dump() would put quotes around them. The text "7" and the
// number 7 both give 7, and true gives "true". On false, out is left untouched.
bool FieldText(const Json& v, std::string& out) {
  if (v.is_string()) {
    out = v.get<std::string>();
    return true;
  }
  if (v.is_null() || v.is_object() || v.is_array()) return false;
  out = v.dump();
  return true;
}

}  // namespace SDKProtocol::Pelorinc

namespace {

using SDKProtocol::Pelorinc::Json;

std::unique_ptr<PlatformManager>& Slot() {
  static std::unique_ptr<PlatformManager> instance;
  return instance;
}

Json ParseObject(const std::string& text) {
  // Parsing with exceptions off gives a discarded value for malformed text. That, like an array or
  // a bare number, becomes an empty object, so a later Merge changes nothing.
  auto j = Json::parse(text, nullptr, false);
  return j.is_object() ? j : Json::object();
}

// Int32.TryParse of an error code.
bool TryParseInt(const std::string& text, int32_t& out) {
  // ParseInt32 reports bad text by throwing ScriptError; out then keeps the caller's value.
  try {
    out = Global::ParseInt32(text);
    return true;
  } catch (const ScriptError&) {
    return false;
  }
}

// A missing argument reads as empty text, so callers may pass fewer arguments than the record has
// fields.
std::string ArgText(const Args& args, size_t i) { return i < args.size() ? args.at(i).toString() : std::string(); }
// The argument when it is a text, else "".
std::string TextArg(const Args& args, size_t i) {
  return i < args.size() && args.at(i).kind() == Value::Kind::String ? args.at(i).toString() : std::string();
}

// float.TryParse: the whole text must be a finite number, else 0.
float ParseFloatOrZero(const std::string& text) {
  const char* begin = text.c_str();
  char* end = nullptr;
  // strtof sets errno on overflow but does not reset it on success, so an old ERANGE would reject
  // a good number. "2.5 " gives 2.5, while "2.5s" and "1e99" give 0.
  errno = 0;
  const float v = std::strtof(begin, &end);
  if (end == begin || errno == ERANGE || !std::isfinite(v)) return 0.0f;
  while (*end == ' ' || *end == '\t') ++end;
  return *end == '\0' ? v : 0.0f;
}

}  // namespace

// ---- PlatfromBase -------------------------------------------------------------------------

void PlatfromBase::Awake() {
  // Wraps a member function as a callback that takes a Value and passes on its text. The callbacks
  // capture this, so they must not be called after the component is gone.
  auto text = [this](void (PlatfromBase::*fn)(const std::string&)) {
    return [this, fn](const Value& v) { (this->*fn)(v.toString()); };
  };
  RegisterMethod("OnSdkInit", text(&PlatfromBase::OnSdkInit));
  RegisterMethod("OnSdkLogin", text(&PlatfromBase::OnSdkLogin));
  RegisterMethod("OnSdkPay", text(&PlatfromBase::OnSdkPay));
  RegisterMethod("OnSdkRoleLogin", text(&PlatfromBase::OnSdkRoleLogin));
  RegisterMethod("OnSdkLogout", text(&PlatfromBase::OnSdkLogout));
  RegisterMethod("OnQueryStorePrice", text(&PlatfromBase::OnQueryStorePrice));
  // These callbacks are registered with empty handlers, so their names are known but nothing
  // happens on them.
  RegisterMethod("OnAdsWallClose", [](const Value&) {});
  RegisterMethod("OnAdsWallClosed", [](const Value&) {});
  RegisterMethod("OnInternalWebViewClosed", [](const Value&) {});
}

void PlatfromBase::Init() {
  // One of the three flags is enough for the Android SDK; U3dSdkBase is used when all are false.
  // sdk is empty until this runs and the request methods use it without a test, so Init has to
  // come first.
  if (Global::isLog || Global::isRelease() || Global::isUseSdk) {
    sdk = std::make_unique<U3dSdkAndroid>();
  } else {
    engine::Debug::LogError("Use U3dSdkBase");
    sdk = std::make_unique<U3dSdkBase>();
    sdkRoleLoginedComplate = false;
  }
}

std::string PlatfromBase::CurrentLanguage() { return LanguageManager::Instance().language.value_or(""); }

void PlatfromBase::SdkInit() {
  engine::Debug::Log("PlatfromBase SdkInit");
  sdk->SdkInit();
  // The language goes to the SDK after its own init call.
  SetLanaguage(CurrentLanguage());
}

void PlatfromBase::OnSdkInit(const std::string&) {
  loginProtocol.lanauge = CurrentLanguage();
  // The "1" becomes isShowNotice in PelorinPlatform::SdkLogin. isSdkInit is set afterwards, so it
  // stays unset if the login request throws.
  SdkLogin(Args{CurrentLanguage(), "1"});
  isSdkInit = true;
}

// Sends nothing; PelorinPlatform has the version that builds the login request.
void PlatfromBase::SdkLogin(const Args&) {}

void PlatfromBase::OnSdkLogin(const std::string& loginJson) {
  // The shell counts these entries to report a double login. The payload carries the
  // account's sign and is not logged.
  Global::sdkLoginReport.push_back("OnSdkLogin: \r\nat PlatfromBase.OnSdkLogin (sdk callback)");
  onLoginProtocol.Merge(ParseObject(loginJson));
  int32_t error = 0;
  // "0" and "-1" pass; "1" or text that is not a number stops here. account then keeps its earlier
  // values and no message is sent, though onLoginProtocol has already taken the new fields.
  if (!TryParseInt(onLoginProtocol.error, error) || error >= 1) return;
  account.userid = onLoginProtocol.userid;
  account.iconUrl = onLoginProtocol.iconUrl;
  account.loginTypeStr = onLoginProtocol.loginTypeStr;
  account.sex = onLoginProtocol.sex;
  account.sign = onLoginProtocol.sign;
  account.thirdId = onLoginProtocol.thirdId;
  account.timestamp = onLoginProtocol.timestamp;
  // The ticket is the MD5 of userid followed directly by timestamp: "42" and "1000" are hashed as
  // "421000". It is set before the message goes out, so listeners find account complete.
  const std::string joined = account.userid + account.timestamp;
  account.ticket = HashUtils::MD5(std::span(reinterpret_cast<const uint8_t*>(joined.data()), joined.size()));
  Message::Instance().Send(MsgCMD::SdkLoginSucess, Args::Empty());
}

// Arguments are product, role level, remark, price and stone amount, in that order. All five
// fields are overwritten, so nothing from an earlier payment stays in the request.
void PlatfromBase::SdkPay(const Args& args) {
  sdkPayProtocol.productID = ArgText(args, 0);
  sdkPayProtocol.roleLevel = ArgText(args, 1);
  sdkPayProtocol.remark = ArgText(args, 2);
  sdkPayProtocol.price = ArgText(args, 3);
  sdkPayProtocol.payStone = ArgText(args, 4);
  sdk->SdkPay(sdkPayProtocol.Dump());
}

void PlatfromBase::OnSdkPay(const std::string& json) {
  onSdkPayProtocol.Merge(ParseObject(json));
  // Sent for failed payments as well; listeners judge the two texts themselves. A JSON number 1
  // also matches the test below, since the merge stores it as "1".
  Message::Instance().Send(MsgCMD::OnSdkPay, Args{onSdkPayProtocol.error, onSdkPayProtocol.payReslut});
  if (onSdkPayProtocol.payReslut == "1") UIHelper::Tip(LanguageManager::Instance().GetLanguage("PaySuccess", false), false);
}

void PlatfromBase::SdkRoleLogin(const Args& args) {
  sdkRoleLoginProtocol.roleID = ArgText(args, 0);
  sdkRoleLoginProtocol.roleName = ArgText(args, 1);
  sdkRoleLoginProtocol.roleLevel = ArgText(args, 2);
  sdkRoleLoginProtocol.serverCode = ArgText(args, 3);
  sdkRoleLoginProtocol.serverName = ArgText(args, 4);
  sdkRoleLoginProtocol.vipLevel = ArgText(args, 5);
  sdk->SdkRoleLogin(sdkRoleLoginProtocol.Dump());
  // Marks the role login as open until OnSdkRoleLogin receives a code of 0 or below.
  sdkRoleLoginedComplate = false;
}

void PlatfromBase::OnSdkRoleLogin(const std::string& result) {
  SDKProtocol::Pelorinc::ReturnErrorCode code;
  code.Merge(ParseObject(result));
  int32_t error = 0;
  // A failed or unreadable code leaves the flag as it was. The message is sent either way and
  // carries the raw error text.
  if (TryParseInt(code.error, error) && error <= 0) sdkRoleLoginedComplate = true;
  Message::Instance().Send(MsgCMD::OnSdkRoleLogin, Args{code.error});
}

// Only announces the logout; account keeps the data of the last login.
void PlatfromBase::OnSdkLogout(const std::string& result) {
  SDKProtocol::Pelorinc::OnSdkLogoutProtocol logout;
  logout.Merge(ParseObject(result));
  Message::Instance().Send(MsgCMD::OnSdkLogout, Args{logout.error, logout.logoutType});
}

void PlatfromBase::SdkAdsWall(bool isBulletinBoard, float bRatio, float fBillBoardRatio) {
  sdk->SdkAdsWall(isBulletinBoard, bRatio, fBillBoardRatio);
}
bool PlatfromBase::GlobalPushNotifyState() { return sdk->GlobalPushNotifyState(); }
bool PlatfromBase::GlobalPushNotifyStateWithIndentifier(const std::string& guilID) {
  return sdk->GlobalPushNotifyStateWithIndentifier(guilID);
}
void PlatfromBase::ChangeGlobalPushState(bool state) { sdk->ChangeGlobalPushState(state); }
void PlatfromBase::ChangeIndentifierGlobalPushState(bool state, const std::string& guilID) {
  sdk->ChangeIndentifierGlobalPushState(state, guilID);
}
void PlatfromBase::PushActiveGroupWithName(const std::string& activeName) { sdk->PushActiveGroupWithName(activeName); }
void PlatfromBase::CancleLoclPushNotify(const std::string& localID) { sdk->CancleLoclPushNotify(localID); }
void PlatfromBase::OpenAssist() { sdk->OpenAssist(); }

// Takes image address, image type and role level by position; a missing one clears the value of
// the previous call.
void PlatfromBase::OpenUserCenter(const Args& args) {
  userCenterProtocol.imageUrl = ArgText(args, 0);
  userCenterProtocol.imageType = ArgText(args, 1);
  userCenterProtocol.roleLevel = ArgText(args, 2);
  sdk->SdkOpenUserSetting(userCenterProtocol.Dump());
}

void PlatfromBase::SetLanaguage(const std::string& lanaguage) { sdk->SdkSetLanguage(lanaguage); }
void PlatfromBase::SdkFaq(const std::string& json) { sdk->SdkFaq(json); }
void PlatfromBase::OpenSDKInternalWebView(const std::string& url) { sdk->OpenSDKInternalWebView(url); }
// Clears the shared AndroidPlatformTool, not this component's account, records or sdk.
void PlatfromBase::Clear() { AndroidPlatformTool::Instance().Clear(); }

// ---- PelorinPlatform ----------------------------------------------------------------------

void PelorinPlatform::SdkLogin(const Args& args) {
  // With one argument isShowNotice becomes "", not "0"; the "0" applies only to a call without
  // arguments. A first argument that is not a text gives an empty language.
  if (args.size() > 0) {
    loginProtocol.lanauge = TextArg(args, 0);
    loginProtocol.isShowNotice = ArgText(args, 1);
  } else {
    loginProtocol.lanauge = CurrentLanguage();
    loginProtocol.isShowNotice = "0";
  }
  sdk->SdkLogin(loginProtocol.Dump());
  sdkRoleLoginedComplate = false;
}

void PelorinPlatform::TrackCoustomEvent(const Args& args) {
  // Set on each call, so a call without arguments sends an empty name, whereas TrackRoleEvent then
  // repeats its last one.
  trackCoustomProtocol.eventName = TextArg(args, 0);
  sdk->TrackCoustomEvent(trackCoustomProtocol.Dump());
}

void PelorinPlatform::TrackRoleEvent(const Args& args) {
  if (args.size() > 0) trackRoleProtocol.eventName = TextArg(args, 0);
  sdk->TrackRoleEvent(trackRoleProtocol.Dump());
}

void PelorinPlatform::TrackPurchaseEvent(const Args& args) {
  // The three fields change together: passing just a name empties price and productID instead of
  // keeping the old ones.
  if (args.size() > 0) {
    trackPurchaseProtocol.eventName = TextArg(args, 0);
    trackPurchaseProtocol.price = TextArg(args, 1);
    trackPurchaseProtocol.productID = TextArg(args, 2);
  }
  sdk->TrackPurchaseEvent(trackPurchaseProtocol.Dump());
}

void PelorinPlatform::LocalPushNotify(const Args& args) {
  // "30" goes through; "0", "-5", "soon" and a missing delay all end in the error branch, before
  // the record is touched.
  const float delay = ParseFloatOrZero(ArgText(args, 3));
  if (delay <= 0) {
    engine::Debug::LogError("LocalPushNotify error!title = " + ArgText(args, 1) + ",time =" + ArgText(args, 3));
    return;
  }
  localPushNotifyProtocol.localID = ArgText(args, 0);
  localPushNotifyProtocol.title = ArgText(args, 1);
  localPushNotifyProtocol.body = ArgText(args, 2);
  localPushNotifyProtocol.time = ArgText(args, 3);
  sdk->LocalPushNotify(localPushNotifyProtocol.Dump());
}

void PelorinPlatform::QueryStorePrice(const Args& args) {
  // The record is kept between calls, so without this the ids of earlier queries would be sent
  // again.
  queryStorePriceProtocol.productIds.clear();
  for (size_t i = 0; i < args.size(); ++i) queryStorePriceProtocol.productIds.push_back(args.at(i).toString());
  sdk->QueryStorePrice(queryStorePriceProtocol.Dump());
}

void PelorinPlatform::PerfStartTrace(const std::string& traceName) { sdk->PerfStartTrace(traceName); }
void PelorinPlatform::PerfStopTrace(const std::string& traceName) { sdk->PerfStopTrace(traceName); }

// ---- PlatformManager ----------------------------------------------------------------------

PlatformManager& PlatformManager::Instance() {
  auto& s = Slot();
  if (!s) s = std::make_unique<PlatformManager>();
  return *s;
}

void PlatformManager::ResetForTests() {
  Slot().reset();
  // platfrom is static and not owned by the instance, so resetting the slot alone would leave it
  // selected.
  platfrom.reset();
  OSPlatfrom.clear();
}

void PlatformManager::InitPlatfrom(PlatfromType type) {
  auto& tool = AndroidPlatformTool::Instance();
  // The second lookup uses this key to reach the activity's "sdk" field, so the activity has to be
  // fetched first. The same pair then becomes the current call target, set before the platform
  // component is created.
  const std::string activityKey = PlatformSettings::playerClass + ".currentActivity";
  tool.GetAndroidJavaStaticObject(PlatformSettings::playerClass, "currentActivity");
  tool.GetAndroidJavaStaticObject(activityKey, "sdk");
  AndroidPlatformTool::curCallClass = activityKey;
  AndroidPlatformTool::curCallObject = "sdk";
  OSPlatfrom = "android";
  SelectPlatfrom(type);
}

void PlatformManager::SelectPlatfrom(PlatfromType type) {
  // The object is looked up by name so that a repeated selection reuses it; DontDestroyOnLoad
  // carries it and its platform component across scene changes.
  platfromGo = engine::GameObject::Find("PlatfromInstance");
  if (!platfromGo) {
    platfromGo = engine::GameObject::Create("PlatfromInstance");
    engine::Object::DontDestroyOnLoad(platfromGo);
  }
  // Another type leaves the object in place but selects nothing: platfrom and platfromType keep
  // their values.
  if (type != PlatfromType::Pelorinc) return;
  auto existing = platfromGo->GetComponent<PelorinPlatform>();
  // A component found here is reused without a second Init, which would replace its sdk object;
  // Init runs only for a newly added one.
  if (existing) {
    platfrom = existing;
  } else {
    auto added = platfromGo->AddComponent<PelorinPlatform>();
    platfrom = added;
    added->Init();
  }
  platfromType = PlatfromType::Pelorinc;
  engine::Debug::Log("platfromInit");
}

void PlatformManager::Clear() {
  if (platfrom) platfrom->Clear();
}

std::string PlatformManager::AccountUserId() { return platfrom ? platfrom->account.userid : std::string(); }

// For callers that cannot go on without a platform: it raises an error where AccountUserId returns
// "" and Clear does nothing.
PlatfromBase& PlatformManager::Active() {
  if (!platfrom) errors::NullReference("PlatformManager.platfrom: no publisher platform is selected");
  return *platfrom;
}
