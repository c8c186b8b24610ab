/*
 * Turns a login-service reply into a game-server connection. A request goes out through
 * SendAuthLogin, its callback checks the payload, and ResetLoginDataFromServer copies the session
 * into Global. The first accepted login may stop at an agreement or notice view. Otherwise it goes
 * on to the version check and, with autoConnect set, the ping routine. Both end in Connect, which
 * acts only when resFlag, severFlag and UpdateFlag are all up, so they may finish in either order.
 * Once loginServerCnt is above zero, an accepted login skips those steps and leads to a game
 * restart.
 */
#include "shell/login/GameLogin.h"

#include <cfloat>
#include <charconv>

#include "core/DatabaseManager.h"
#include "core/DotNetFormat.h"
#include "core/GameConfig.h"
#include "core/GameUtils.h"
#include "core/Global.h"
#include "core/JsonMask.h"
#include "core/LanguageManager.h"
#include "core/Message.h"
#include "core/MsgCMD.h"
#include "core/Services.h"
#include "engine/object/GameObject.h"
#include "engine/runtime/Application.h"
#include "engine/runtime/PlayerPrefs.h"
#include "engine/value/ScriptError.h"
#include "net/ConnectServerManager.h"
#include "net/HttpManager.h"
#include "platform/HalcykInterface.h"
#include "resources/update/GameUpdateManager.h"
#include "resources/update/ResourcesUpdateManager.h"
#include "shell/login/ServerMgr.h"
#include "ui/UIManager.h"

// ---- the host's manager calls -----------------------------------------------------------

void IGameLoginHost::CopyCodeRes() { ResourcesUpdateManager::Instance().CopyCodeRes(); }
void IGameLoginHost::AssetVersionUpdateCheck(int32_t assetVersion, const std::string& cdn,
                                             std::function<void()> continuation) {
  GameUpdateManager::AssetVersionUpdateCheck(assetVersion, cdn, std::move(continuation));
}
void IGameLoginHost::SendSDKCmd(const std::string& cmd, const std::string& info) { HalcykInterface::SendCmd(cmd, info); }
void IGameLoginHost::ClearRetry() { ConnectServerManager::Instance().ClearRetry(); }
void IGameLoginHost::ClearConnectData() { ConnectServerManager::Instance().ClearData(); }
void IGameLoginHost::ReStartGameCallback() { ConnectServerManager::Instance().ReStartGameCallback(); }
void IGameLoginHost::ConnectServer() { ConnectServerManager::Instance().Connect(false); }
void IGameLoginHost::HideMask() {
  // With no UI manager created yet there is no mask to hide, and asking must not create one.
  if (UIManager* ui = UIManager::InstanceIfExists()) ui->HideMask();
}
void IGameLoginHost::DestroyAllHideView(const std::vector<std::string>& ignore) {
  UIManager* ui = UIManager::InstanceIfExists();
  if (!ui) return;
  Args names = Args::Empty();
  for (const auto& n : ignore) names.push_back(Value(n));
  ui->DestroyAllHideView(names);
}

// ---- helpers ------------------------------------------------------------------------------

namespace {

// The keys whose values never reach the log: the SDK sign (sent as "ptoken" and as
// "sessionId"), the developer login signature ("encode") and the session token.
const std::vector<std::string> kRequestSecrets = {"ptoken", "sessionId", "encode"};
const std::vector<std::string> kReplySecrets = {"token"};

std::string Trim(const std::string& s) {
  const char* ws = " \t\r\n\v\f";
  size_t b = s.find_first_not_of(ws);
  if (b == std::string::npos) return "";
  size_t e = s.find_last_not_of(ws);
  return s.substr(b, e - b + 1);
}

// A decimal integer with optional white space and sign (long.Parse); nullopt when the text is
// not one or is out of range.
std::optional<int64_t> ParseLong(const std::string& text) {
  std::string t = Trim(text);
  // std::from_chars takes a leading minus but rejects a plus, so the plus is removed first: "+15"
  // parses as 15.
  if (!t.empty() && t[0] == '+') t.erase(0, 1);
  if (t.empty()) return std::nullopt;
  int64_t v = 0;
  auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
  // The whole text must be consumed. "12a" stops at the "a" and is refused, and a number too large
  // for 64 bits is refused through ec.
  if (ec != std::errc() || p != t.data() + t.size()) return std::nullopt;
  return v;
}

std::optional<int32_t> ParseInt(const std::string& text) {
  std::optional<int64_t> v = ParseLong(text);
  // The range is tested before narrowing: "2147483648" fits 64 bits but would not survive the
  // cast, so it counts as not an integer.
  if (!v || *v < INT32_MIN || *v > INT32_MAX) return std::nullopt;
  return static_cast<int32_t>(*v);
}

// A flag read as bool: a JSON boolean, or the text "true"/"false" in any case.
std::optional<bool> ReadBool(const GameLogin::Json* map, const std::string& key) {
  if (!map || !map->is_object()) return std::nullopt;
  auto it = map->find(key);
  if (it == map->end()) return std::nullopt;
  if (it->is_boolean()) return it->get<bool>();
  if (it->is_string()) {
    std::string t = Trim(it->get<std::string>());
    // std::tolower is undefined for negative values, and char may be signed, hence the detour
    // through unsigned char.
    for (char& c : t) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (t == "true") return true;
    if (t == "false") return false;
  }
  // Numbers, null and other texts end here too, so a flag sent as 1 is not read as true.
  // CheckReply refuses such a reply, while CheckShowAgreeNotice falls back to false.
  return std::nullopt;
}

std::string Masked(const std::string& text, const std::vector<std::string>& keys) { return JsonMask::Mask(text, keys); }

std::string PreText(const std::string& id) { return LanguageManager::Instance().GetPreLanguage(id); }

}  // namespace

std::string GameLogin::GetStringFromJsonDic(const Json* map, const std::string& key) {
  return HalcykInterface::GetStringFromJsonDic(map, key);
}

GameLogin::GameLogin(IGameLoginHost& host) : host_(host) {}

GameLogin::~GameLogin() {
  // The routines are member coroutines that use this object after each wait, so none may resume
  // once it is gone.
  for (const auto& c : routines_) engine::Routines::Stop(c);
}

void GameLogin::KeepRoutine(engine::Coroutine c) {
  // Ended routines are dropped only when a new one is added, which keeps the list from growing
  // with each ping.
  std::erase_if(routines_, [](const engine::Coroutine& r) { return !r.running(); });
  routines_.push_back(std::move(c));
}

void GameLogin::Funnel(const std::string& key, const std::string& value) {
  Services::Root().ReportKeyed(key, value, {});
}

std::optional<GameLogin::Json> GameLogin::ParseReply(const std::string& text) {
  // The false argument turns exceptions off: malformed text comes back as a discarded value and is
  // handled by the next line.
  Json j = Json::parse(text, nullptr, false);
  if (j.is_discarded() || !j.is_object()) return std::nullopt;
  return j;
}

std::string GameLogin::ReplyCode(const Json& reply) { return GetStringFromJsonDic(&reply, "code"); }

// The pointer leads into the reply itself, so the reply must outlive its use. A payload that is
// present but not an object counts as missing.
const GameLogin::Json* GameLogin::Payload(const Json& reply) {
  auto it = reply.find("payload");
  if (it == reply.end() || !it->is_object()) return nullptr;
  return &*it;
}

// Guards the unchecked optional dereferences that follow in the callers: a field they dereference
// after parsing has to be tested here with the same parser. Code "201" needs only its two time
// fields, any other code the account fields. The log names just the first field that fails.
bool GameLogin::CheckReply(const Json& reply, const std::string& code) {
  const Json* p = Payload(reply);
  std::string fault;
  if (!p) {
    fault = "no payload";
  } else if (code == "201") {
    if (!ParseInt(GetStringFromJsonDic(p, "finishedAt")))
      fault = "finishedAt";
    else if (!ParseLong(GetStringFromJsonDic(p, "serverTime")))
      fault = "serverTime";
  } else {
    if (!ReadBool(p, "agreementOpen"))
      fault = "agreementOpen";
    else if (!ReadBool(p, "agreementConfirm"))
      fault = "agreementConfirm";
    else if (!ParseLong(GetStringFromJsonDic(p, "pid")))
      fault = "pid";
    else if (!ParseInt(GetStringFromJsonDic(p, "sid")))
      fault = "sid";
    else if (!ParseLong(GetStringFromJsonDic(p, "userId")))
      fault = "userId";
  }
  if (fault.empty()) return true;
  GameUtils::LogError("login reply unusable (code " + code + "): " + fault);
  return false;
}

// ---- the request ---------------------------------------------------------------------------

void GameLogin::LoginServerListServer(int32_t /*timeId*/) {
  // The counter stays at zero until a login has been accepted and UpdataEnd has run, so failed
  // attempts repeat this music check.
  if (loginServerCnt == 0) PlayerDatabase::CheckSceneMusic();
  const std::string url = ServerMgr::curServerNode()->loginUrl;
  // Without a login URL nothing is sent, and the reply handler is not called either.
  if (url.empty()) return;
  SendAuthLogin(url, [this](const std::optional<std::string>& data) { LoginServerListServerBack(data); }, 0, 0);
}

void GameLogin::SendAuthLogin(const std::string& url, std::function<void(const std::optional<std::string>&)> callBack,
                              int32_t zoneId, int32_t roleId) {
  const std::string json = HalcykInterface::GetServerListLoginJSON(zoneId, roleId);
  // Only the logged copy is masked; the request below sends the full text.
  GameUtils::LogWarning("登录信息请求==============：" + Masked(json, kRequestSecrets));
  HttpRequestManager::Instance().Send(url, nullptr, json, std::move(callBack),
                                      HttpHeaders{{"Content-Type", "application/json"}});
}

// ---- the reply -----------------------------------------------------------------------------

void GameLogin::LoginServerListServerBack(const std::optional<std::string>& data) {
  // A failed request is reported and logged, but no dialog is shown and no new attempt starts from
  // here.
  if (!data) {
    Services::Root().SendGMLog(kGMHttpFail);
    Funnel("doorserver_httpfail");
    GameUtils::LogError("登录服访问失败,重新连接\n" + ServerMgr::curServerNode()->ToJson().dump());
    return;
  }
  Services::Root().SendGMLog(kGMReply);
  GameUtils::Log("登录信息返回:" + Masked(*data, kReplySecrets));
  std::optional<Json> reply = ParseReply(*data);
  if (!reply) {
    GameUtils::LogError("login reply unusable: not a JSON object");
    ShowLoginFailedDialog("");
    return;
  }
  const std::string code = ReplyCode(*reply);
  // Tested ahead of the code, so a differing client version wins over success, stop and error
  // replies alike. A reply without a payload passes through to the branches below.
  if (CheckShowForceUpdate(*reply)) return;
  if (code == "0") {
    // Must come before the take-over, which dereferences the parsed numbers without testing them.
    if (!CheckReply(*reply, code)) {
      ShowLoginFailedDialog(code);
      return;
    }
    ResetLoginDataFromServer(*reply, true);
  } else if (code == "201") {
    if (!CheckReply(*reply, code)) {
      ShowLoginFailedDialog(code);
      return;
    }
    const Json* p = Payload(*reply);
    Services::Root().SendGMLog(kGMReplyStop);
    Funnel("doorserver_stopserver");
    Global::isHALCYKLogin = false;
    // Both dereferences hold because CheckReply has just parsed the same two fields with the same
    // functions.
    const int32_t finishedAt = *ParseInt(GetStringFromJsonDic(p, "finishedAt"));
    const int64_t serverTime = *ParseLong(GetStringFromJsonDic(p, "serverTime"));
    DatabaseManager::SetSysTime(serverTime);
    // A repeated stop reply leaves the open view alone, but the close time below is still sent
    // again.
    if (!Services::View().IsShow("LoginNoticeView")) Services::View().Show("LoginNoticeView", Args::Null());
    Message::Instance().Send(MsgCMD::SetServerCloseViewTime, Args{Value(finishedAt)});
  } else if (code == "102") {
    if (!Services::View().IsShow("ServerToShopView")) Services::View().Show("ServerToShopView", Args::Null());
  } else {
    ShowLoginFailedDialog(code);
  }
}

// The code is put into the dialog text and is empty when the reply was not a JSON object. The
// retry button goes through AgreeReConnect to the host's LoadUpdate, so the road is run from the
// top instead of just repeating the request.
void GameLogin::ShowLoginFailedDialog(const std::string& code) {
  Services::Root().SendGMLog(kGMReplyError);
  Global::isHALCYKLogin = false;
  Funnel("doorserver_errorcode");
  Callback retry = [this](const Args&) {
    AgreeReConnect();
    return Value();
  };
  Services::View().Show("LoadingOneButtonConfirmView",
                        Args{Value(PreText("account_login_failed_title")),
                             Value(DotNetFormat::Format(PreText("account_login_failed_description"), Args{Value(code)})),
                             Value(PreText("connection_uppercase_retry_button")), Value(std::move(retry))});
}

bool GameLogin::CheckShowForceUpdate(const Json& response) {
  const Json* p = Payload(response);
  const std::string lastVersion = GetStringFromJsonDic(p, "lastVersion");
  // Versions are compared as text for equality, not order: with a client at "1.3.0", both "1.4.0"
  // and "1.2.0" bring up the view. An absent or empty lastVersion asks for nothing.
  if (lastVersion.empty() || lastVersion == Services::Resources().ClientVersion()) return false;
  // The empty second value keeps the URL in third place, since the Notice mode uses the second
  // place for its text.
  Services::View().Show("LoginNoticeView", Args{Value(ForceUpdate), Value(), Value(GetStringFromJsonDic(p, "url"))});
  return true;
}

// The reply must have passed CheckReply for code "0"; otherwise the dereferences below have no
// value to read. Both callers make sure of that.
void GameLogin::ResetLoginDataFromServer(const Json& response, bool autoConnectArg) {
  const Json* p = Payload(response);
  Funnel("login_doorserver");
  const std::string pid = GetStringFromJsonDic(p, "pid");
  Global::gameAccountId = *ParseLong(GetStringFromJsonDic(p, "userId"));
  Global::ssoPlayerId = *ParseLong(pid);
  Global::ssoServerId = *ParseInt(GetStringFromJsonDic(p, "sid"));
  Global::ssoServerToken = GetStringFromJsonDic(p, "token");
  if (Global::isRelease()) ConnectServerManager::Instance().SetAccount(pid);
  const std::string cdn = GetStringFromJsonDic(p, "cdn");
  // An empty cdn leaves the current path as it is.
  if (!cdn.empty()) Services::Root().SetCdnFullPath(cdn);
  Global::isReviewVersion = GetStringFromJsonDic(p, "isReview") == "1";
  // On a later login only the session values above are renewed. The stored payload, autoConnect,
  // the notices, the version check and the server choice are left alone, and UpdataEnd leads on to
  // the restart.
  if (loginServerCnt > 0) {
    UpdataEnd();
    return;
  }
  // Stored before the checks, because they and CheckUpdateAndConnect read the payload from this
  // member, not from the reply.
  curPlayInfo = *p;
  autoConnect = autoConnectArg;
  // At most one view opens, the agreement before the notices. Either one ends the call here, so
  // the version check and ping do not start until CheckUpdateAndConnect is called separately.
  if (CheckShowAgreeNotice()) return;
  if (CheckShowLoginNotice()) return;
  CheckUpdateAndConnect();
}

bool GameLogin::CheckShowAgreeNotice() {
  const Json* p = curPlayInfo ? &*curPlayInfo : nullptr;
  const bool open = ReadBool(p, "agreementOpen").value_or(false);
  const bool confirmed = ReadBool(p, "agreementConfirm").value_or(false);
  // The view appears only for open = true with confirm = false; an unreadable flag counts as
  // false.
  if (!open || confirmed) return false;
  Services::View().Show("LoginNoticeView", Args{Value(Agreement)});
  return true;
}

bool GameLogin::CheckShowLoginNotice() {
  if (!curPlayInfo) return false;
  auto it = curPlayInfo->find("noticeContents");
  // An absent, empty or non-object notice list means there is nothing to show, and the login goes
  // on.
  if (it == curPlayInfo->end() || !it->is_object() || it->empty()) return false;
  // The notices travel as their JSON text.
  Services::View().Show("LoginNoticeView", Args{Value(Notice), Value(it->dump())});
  return true;
}

void GameLogin::AgreeReConnect() { host_.LoadUpdate(); }

// ---- SDK login failures ----------------------------------------------------------------------

void GameLogin::OnSDKLoginFail(int32_t code, const std::string& msg) {
  Services::Root().SendGMLog(kGMSdkFail);
  GameUtils::LogError("SDK LOGIN FAIL code:" + std::to_string(code) + " MSG:" + msg);
  // Matches the start of the message only. Such a failure ends here: it neither counts towards the
  // retries nor starts a new SDK login.
  if (msg.rfind("[-900410", 0) == 0) {
    Services::Root().SendGMLog(kGMSdkBan);
    Funnel("sdk_ban", "");
    return;
  }
  ++sdk_retry;
  Funnel("sdk_failed", "");
  // Failures one and two start the SDK login again at once. The third resets the counter and shows
  // the dialog, so after a press on retry there are again two silent attempts before the next
  // dialog.
  if (sdk_retry < 3) {
    DelaySDKReLogin();
    return;
  }
  Services::Root().SendGMLog(kGMSdkFailTip);
  sdk_retry = 0;
  Funnel("sdk_failed_tip", "");
  Callback retry = [this](const Args&) {
    DelaySDKReLogin();
    return Value();
  };
  Services::View().Show("LoadingOneButtonConfirmView",
                        Args{Value(PreText("account_login_failed_title")), Value(PreText("error_login_Lumo_common")),
                             Value(PreText("connection_uppercase_retry_button")), Value(std::move(retry))});
}

// The command goes out immediately; there is no wait here.
void GameLogin::DelaySDKReLogin() { host_.SendSDKCmd("sdkcmd_login", ""); }

// ---- re-login paths --------------------------------------------------------------------------

void GameLogin::CreateNew(bool newUser, int32_t zoneId, int32_t roleId) {
  auto node = ServerMgr::curServerNode();
  const std::string url = newUser ? node->newUrl : node->loginUrl;
  if (url.empty()) {
    // An empty URL is expected only in the editor or with debugPay set; elsewhere it is just
    // logged. In those two modes an existing user gets a restart, while a new user has the
    // connection data cleared before the restart callback runs and the mask is hidden.
    if (!engine::Application::isEditor() && !Global::debugPay) {
      GameUtils::LogError("不应该执行到这里的");
    } else if (!newUser) {
      host_.SwitchNewRestart();
    } else {
      host_.ClearConnectData();
      host_.ReStartGameCallback();
      host_.HideMask();
    }
    return;
  }
  host_.ClearRetry();
  SendAuthLogin(url, [this](const std::optional<std::string>& data) { CreateNewCallBack(data); }, zoneId, roleId);
}

// First of two requests: this one goes to createUrl with the given ids, then NewRoleCallBack logs
// in through loginUrl, and CreateNewCallBack handles that second reply.
void GameLogin::CreateNewByRole(int32_t zoneId, int32_t playerId) {
  const std::string url = ServerMgr::curServerNode()->createUrl;
  if (url.empty()) return;
  SendAuthLogin(url, [this](const std::optional<std::string>& data) { NewRoleCallBack(data); }, zoneId, playerId);
}

// The creation reply is not looked at, so the login follows even when that request failed. Zone
// and role are sent as 0 here.
void GameLogin::NewRoleCallBack(const std::optional<std::string>& /*data*/) {
  const std::string url = ServerMgr::curServerNode()->loginUrl;
  if (url.empty()) return;
  SendAuthLogin(url, [this](const std::optional<std::string>& data) { CreateNewCallBack(data); }, 0, 0);
}

// Unlike CreateNewByRole there is no creation step: the ids go straight into a single login
// request.
void GameLogin::CreateNewByChangeRole(int32_t zoneId, int32_t playerId) {
  const std::string url = ServerMgr::curServerNode()->loginUrl;
  if (url.empty()) return;
  SendAuthLogin(url, [this](const std::optional<std::string>& data) { CreateNewCallBack(data); }, zoneId, playerId);
}

void GameLogin::CreateNewCallBack(const std::optional<std::string>& data) {
  // Sent before the null test, so that a failed request releases this tag as well.
  Message::Instance().Send(MsgCMD::NetMaskTag, Args{Value("tag"), Value(false), Value("UI_PlayersTip")});
  if (!data) return;
  GameUtils::LogWarning("重新登录返回================:" + Masked(*data, kReplySecrets));
  std::optional<Json> reply = ParseReply(*data);
  const std::string code = reply ? ReplyCode(*reply) : "";
  if (reply && code == "0" && CheckReply(*reply, code)) {
    // The old connection data has to go first, because the take-over can reach Connect before it
    // returns.
    host_.ClearConnectData();
    ResetLoginDataFromServer(*reply, false);
  } else if (reply && (code == "102" || code == "201")) {
    // These codes share the views of the first login. The text is parsed again there, and the
    // return keeps the hidden views from being dropped.
    LoginServerListServerBack(data);
    return;
  } else {
    if (!reply) GameUtils::LogError("login reply unusable: not a JSON object");
    // Any other code, an unusable payload or unreadable text leads back to the SDK login instead
    // of the failure dialog.
    host_.HALCYKLogin();
  }
  host_.DestroyAllHideView(kKeptViews);
}

// ---- version check, ping and connect -----------------------------------------------------------

void GameLogin::CheckUpdateAndConnect() {
  const Json* p = curPlayInfo ? &*curPlayInfo : nullptr;
  const std::string cdn = GetStringFromJsonDic(p, "cdn");
  if (GameConfigManager::Instance().IsCheckUpdate) {
    std::optional<int32_t> md5 = ParseInt(GetStringFromJsonDic(p, "md5"));
    // Returning here also skips the ping, so severFlag is not raised and no connect follows from
    // this call.
    if (!md5) {
      GameUtils::LogError("login payload: \"md5\" is not an integer; no version check and no connect");
      return;
    }
    // UpdataEnd is handed over as the continuation. The ping below does not wait for it; whichever
    // finishes last gets through Connect.
    host_.AssetVersionUpdateCheck(*md5, cdn, [this] { UpdataEnd(); });
  } else {
    UpdataEnd();
  }
  if (autoConnect) {
    // Lowered until the ping routine has stored an address, so an update that finishes in the
    // meantime cannot connect to an earlier choice.
    severFlag = false;
    SendPing(p && p->contains("addr") ? (*p)["addr"] : Json());
  }
}

void GameLogin::UpdataEnd() {
  host_.CopyCodeRes();
  // Has to be raised before Connect, which reads it.
  UpdateFlag = true;
  Connect();
  LoginServerListServerSucess();
}

void GameLogin::LoginServerListServerSucess() {
  // The value before the increment decides: the first pass sees 0 and loads the start-up
  // resources, the second sees 1 and restarts the game. The raised counter also puts later logins
  // on the short path in ResetLoginDataFromServer.
  const int32_t before = loginServerCnt++;
  if (before == 0)
    host_.LoadResGroup();
  else
    host_.SwitchNewRestart();
}

void GameLogin::Connect() {
  GameUtils::Log(std::string("============================ Start Connect:") + (Global::isUseHalcyk ? "True" : "False"));
  // Callers raise their own flag and then call this, so early calls simply return. The flags are
  // not lowered here: a further call with all three up connects again.
  if (!(resFlag && severFlag && UpdateFlag)) return;
  Funnel("game_start_connect", "");
  host_.ConnectServer();
}

void GameLogin::SendPing(const Json& addr) {
  auto host = host_.RoutineHost();
  // With no behaviour to run on, no server is chosen and severFlag stays down.
  if (!host) return;
  KeepRoutine(host->StartCoroutine(SendPingRoutine(addr)));
}

// One finished ping is enough, even if its time turns out to be unusable; FindFastServer sorts
// that out. An empty list is never finished.
bool GameLogin::pingFinish(const PingList& list) {
  for (const auto& [entry, ping] : list)
    if (ping && ping->isDone()) return true;
  return false;
}

// Only pings finished by now compete. For times of 80, 45 and 45 the second entry wins, as a tie
// does not replace the earlier one. The returned ping pointer is still owned by the list and is
// valid only as long as the list is.
std::pair<GameLogin::Json, engine::IPing*> GameLogin::FindFastServer(const PingList& list, bool& isSuc) {
  isSuc = false;
  float best = FLT_MAX;
  std::pair<Json, engine::IPing*> fastest{Json(), nullptr};
  for (const auto& [entry, ping] : list) {
    const int ms = ping ? ping->time() : -1;
    if (ping && ping->isDone() && ms >= 0 && static_cast<float>(ms) < best) {
      best = static_cast<float>(ms);
      fastest = {entry, ping.get()};
      isSuc = true;
    }
    // Reported for every entry, winner or not; an entry without a ping object reports -1.
    Services::Root().Report({{"eventName", "custom_loss"},
                             {"eventKey", "PING"},
                             {"eventValue", std::to_string(ms)},
                             {"eventIP", GetStringFromJsonDic(&entry, "host")}});
  }
  return fastest;
}

void GameLogin::SetServerInfo(const Json& serverInfo, bool setCache) {
  const std::string host = GetStringFromJsonDic(&serverInfo, "host");
  std::optional<int32_t> port = ParseInt(GetStringFromJsonDic(&serverInfo, "port"));
  // Thrown before anything is written, so a bad port leaves the current address and the stored one
  // untouched.
  if (!port) throw ScriptError("FormatException", "Input string was not in a correct format.");
  ConnectServerManager::Instance().SetIP(host);
  ConnectServerManager::Instance().SetPORT(*port);
  // SendPingRoutine passes true only for a server that answered, so a random pick is used but not
  // remembered.
  if (setCache) {
    engine::PlayerPrefs::SetString("loginIP", host);
    engine::PlayerPrefs::SetInt("Port", *port);
    engine::PlayerPrefs::SetInt("serverTime", DatabaseManager::SysTime());
  }
}

// The list is taken by value because the routine outlives the call that started it and reads the
// list again after its waits.
engine::Routine GameLogin::SendPingRoutine(Json addr) {
  if (!addr.is_array() || addr.empty()) {
    GameUtils::LogError("login payload: no game-server address in \"addr\"; no connect");
    co_return;
  }
  PingList list;
  // All pings start before the first wait, so they run side by side and the total wait does not
  // grow with the number of servers.
  for (const auto& entry : addr) list.emplace_back(entry, engine::StartPing(GetStringFromJsonDic(&entry, "host")));
  float t = 0;
  while (!pingFinish(list)) {
    co_await engine::WaitForSeconds{0.1f};
    t += 0.1f;
    // After about two seconds without any finished ping the wait is given up. That is not the end
    // of the routine: the choice falls through to the random pick.
    if (t > 2.0f) {
      GameUtils::LogError("都ping不同");
      break;
    }
  }
  bool isSuc = false;
  std::pair<Json, engine::IPing*> fastest = FindFastServer(list, isSuc);
  Json chosen;
  if (!isSuc) {
    GameUtils::LogError("全部失败，进入随机选服");
    // Both bounds are inclusive, so three addresses give an index from 0 to 2. The test at the top
    // rules out an empty list, for which size() - 1 would wrap around.
    std::uniform_int_distribution<size_t> pick(0, addr.size() - 1);
    chosen = addr[pick(random)];
  } else {
    chosen = fastest.first;
  }
  bool ok = true;
  try {
    SetServerInfo(chosen, isSuc);
  } catch (const ScriptError& e) {
    GameUtils::LogError("login payload: the chosen address's \"port\" is not an integer (" + std::string(e.what()) + "); no connect");
    ok = false;
  }
  // The pings are released whether or not the address was usable, which is why the failure is kept
  // in a flag until after this loop.
  for (auto& [entry, ping] : list)
    if (ping) ping->DestroyPing();
  if (!ok) co_return;
  // Raised only once the address is set, since Connect may start the connection straight away.
  severFlag = true;
  Connect();
}

void GameLogin::TestPing() {
  AddPing(1, testPingHost, 2.0f, [this](PingNode& node) {
    // pingTime is in seconds, so an answer after 85 ms is reported as about 0.085.
    Funnel(node.isOk ? "ping_amazon_2ok" : "ping_amazon_2fail", DotNetFormat::ToString(node.pingTime));
  });
}

void GameLogin::AddPing(int32_t id, const std::string& ip, float timeout, std::function<void(PingNode&)> callback) {
  if (!callback) return;
  auto node = std::make_shared<PingNode>(id, ip, timeout);
  node->callback = std::move(callback);
  // A second ping with the same id replaces the entry here, while the earlier routine keeps its
  // own node alive and still calls back. If there is no routine host, the entry stays and its
  // callback is not called.
  pingDic[id] = node;
  auto host = host_.RoutineHost();
  if (!host) return;
  KeepRoutine(host->StartCoroutine(PingRoutine(node)));
}

engine::Routine GameLogin::PingRoutine(std::shared_ptr<PingNode> node) {
  std::unique_ptr<engine::IPing> ping = engine::StartPing(node->ip);
  float waited = 0;
  while (true) {
    node->pingTime = static_cast<float>(ping->time()) * 0.001f;
    // Tested before isDone, so an answer that took 2100 ms against a limit of 2.0 seconds counts
    // as a failure although it arrived.
    if (node->timeout <= node->pingTime) {
      node->isOk = false;
      break;
    }
    if (ping->isDone()) {
      node->isOk = true;
      break;
    }
    // A silent host: give up once the waits add up to the time-out.
    if (waited >= node->timeout) {
      node->isOk = false;
      break;
    }
    co_await engine::WaitForSeconds{0.05f};
    waited += 0.05f;
  }
  // Every way out of the loop comes through here: the ping is released first, then the callback
  // runs once with isOk and pingTime settled.
  ping->DestroyPing();
  node->callback(*node);
}
