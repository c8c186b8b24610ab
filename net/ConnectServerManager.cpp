/*
 * Drives the connection to the game server as a chain of callbacks: Connect starts an attempt,
 * OnConnect receives its result, and a timer then runs either LoginStep or RetryStep. Both steps
 * share the one handle timeId and the counters sendNum and connectNum, which ClearRetry resets
 * together. When the chain gives up, UnConnectTip raises isUnConnectTip, and Connect does nothing
 * until ReStartGameCallback or ForceReConnect lowers it. Restarts store isReStartConnect first and
 * go through the login scene state, because ReStartGameCallback reads that flag to choose between
 * connecting and waiting. The countdown view at the end has a timer of its own.
 */
#include "net/ConnectServerManager.h"

#include <limits>

#include "core/DatabaseManager.h"
#include "core/DotNetFormat.h"
#include "core/GameUtils.h"
#include "core/GameUtilsScene.h"
#include "core/Global.h"
#include "core/LanguageId.h"
#include "core/LanguageManager.h"
#include "core/Message.h"
#include "core/MsgCMD.h"
#include "core/Services.h"
#include "core/TimerManager.h"
#include "engine/object/Transform.h"
#include "engine/runtime/PlayerPrefs.h"
#include "engine/runtime/Time.h"
#include "net/Client.h"

namespace {

// Returned by reference so that ResetForTests can replace the instance. The object must be held by
// a shared_ptr, since weak_from_this supplies the pointer the callbacks lock; callbacks left over
// from a replaced instance then fail to lock and do nothing.
std::shared_ptr<ConnectServerManager>& Slot() {
  static std::shared_ptr<ConnectServerManager> m = std::make_shared<ConnectServerManager>();
  return m;
}

constexpr const char* kPrefAccount = "Account";
constexpr const char* kPrefIP = "IP";
constexpr const char* kPrefPort = "PORT";
constexpr const char* kPrefAuthUrl = "authUrl";
constexpr const char* kPrefConnectSol = "Connect_Sol";

// GM step logs of the connection road.
constexpr int32_t kGMConnect = 101032;
constexpr int32_t kGMConnected = 101033;
// Sent once per retry, just before Connect sends its own kGMConnect.
constexpr int32_t kGMRetry = 101034;
constexpr int32_t kGMGiveUp = 101035;

const char* StateName(ConnectState s) {
  switch (s) {
    case ConnectState::Connected: return "Connected";
    case ConnectState::ConnectTimeOut: return "ConnectTimeOut";
    case ConnectState::ConnectError: return "ConnectError";
  }
  // Reached only by a value outside the three enumerators.
  return "ConnectError";
}

std::string Text(const char* key) { return LanguageManager::Instance().GetLanguage(key, false); }

void SendBus(int32_t cmd, const Args& data) { Message::Instance().Send(cmd, data); }

}  // namespace

ConnectServerManager& ConnectServerManager::Instance() { return *Slot(); }
std::shared_ptr<ConnectServerManager> ConnectServerManager::Shared() { return Slot(); }
void ConnectServerManager::ResetForTests() {
  Slot() = std::make_shared<ConnectServerManager>();
  // loginType and accountMode are static, so a new instance does not reset them.
  loginType = eLoginType::Visitors;
  accountMode = 1;
}

ConnectServerManager::~ConnectServerManager() = default;

// ---------------------------------------------------------------------------------------
// Properties

std::string ConnectServerManager::Account() {
  // An empty field means "not loaded yet", so the preference is read again on each call until one
  // of them holds a name.
  if (account.empty()) account = engine::PlayerPrefs::GetString(kPrefAccount);
  return account;
}
void ConnectServerManager::SetAccount(const std::string& v) {
  account = v;
  engine::PlayerPrefs::SetString(kPrefAccount, v);
}

std::string ConnectServerManager::IP() {
  if (ip.empty()) ip = engine::PlayerPrefs::GetString(kPrefIP);
  // The default is kept in the field but not written to the preference, so a later run can still
  // tell that no address was ever stored.
  if (ip.empty()) ip = kDefaultIP;
  return ip;
}
void ConnectServerManager::SetIP(const std::string& v) {
  ip = v;
  engine::PlayerPrefs::SetString(kPrefIP, v);
}

int32_t ConnectServerManager::PORT() {
  // Zero counts as unset in both the field and the preference: a stored 0 ends as 9301.
  if (port == 0) port = engine::PlayerPrefs::GetInt(kPrefPort);
  if (port == 0) port = kDefaultPort;
  return port;
}
void ConnectServerManager::SetPORT(int32_t v) {
  port = v;
  engine::PlayerPrefs::SetInt(kPrefPort, v);
}

std::string ConnectServerManager::AuthUrl() {
  if (authUrl.empty()) authUrl = engine::PlayerPrefs::GetString(kPrefAuthUrl);
  return authUrl;
}
void ConnectServerManager::SetAuthUrl(const std::string& v) {
  authUrl = v;
  engine::PlayerPrefs::SetString(kPrefAuthUrl, v);
}

std::string ConnectServerManager::AvatarUrl() {
  if (!avatarUrl.empty()) return avatarUrl;
  return DotNetFormat::Format("{0}:{1}", Args{Value(IP()), Value(kAvatarPort)});
}

// ---------------------------------------------------------------------------------------
// Setters of the login road

void ConnectServerManager::SetData(const std::string& accountName, const std::string& ipText, int32_t portNumber) {
  SetAccount(accountName);
  // An empty name selects Visitors, which makes ReStartGameCallback connect directly instead of
  // offering the login view.
  loginType = accountName.empty() ? eLoginType::Visitors : eLoginType::Account;
  SetIP(ipText);
  SetPORT(portNumber);
}

void ConnectServerManager::SetTestSDKLoginData(int64_t playerId, const std::string& ipText, int32_t portNumber,
                                               const std::string& avatar) {
  loginType = eLoginType::TestSdkLogin;
  avatarUrl = avatar;
  loginPlayerId = playerId;
  SetIP(ipText);
  SetPORT(portNumber);
}

void ConnectServerManager::SetServerData(const std::string& serverId, const std::string& name,
                                         const std::string& ipText, const std::string& portText,
                                         const std::string& avatar) {
  // Parsed first: a bad port text changes nothing.
  const int32_t portNumber = ParsePort(portText);
  loginType = eLoginType::Sdk;
  serverCode = serverId;
  serverName = name;
  avatarUrl = avatar;
  SetIP(ipText);
  SetPORT(portNumber);
}

void ConnectServerManager::SetTestSSOLoginData(const std::string& jwt, const std::string& serverId,
                                               const std::string& name, const std::string& ipText,
                                               const std::string& portText, const std::string& avatar) {
  const int32_t portNumber = ParsePort(portText);
  loginType = eLoginType::TestSSO;
  testSSOjwt = jwt;
  serverName = name;
  serverCode = serverId;
  avatarUrl = avatar;
  SetIP(ipText);
  SetPORT(portNumber);
}

// ---------------------------------------------------------------------------------------
// Flow

int32_t ConnectServerManager::SceneState() { return Global::sceneFSM ? Global::sceneFSM->GetState() : 0; }

// Passes the fields ip and port, not IP() and PORT(), so the preference and default fallbacks
// count only if a getter or setter has filled the fields before.
void ConnectServerManager::Connect(bool) {
  if (isUnConnectTip) return;
  NetServices::Wait().Clear();
  Services::Root().SendGMLog(kGMConnect);
  std::weak_ptr<ConnectServerManager> self = weak_from_this();
  Client::Instance().Connect(ip, port, [self](ConnectState state) {
    if (auto m = self.lock()) m->OnConnect(state);
  });
}

void ConnectServerManager::OnConnect(ConnectState state) {
  std::weak_ptr<ConnectServerManager> self = weak_from_this();
  if (state == ConnectState::Connected) {
    Services::Root().SendGMLog(kGMConnected);
    GameUtils::Log("ConnectServerManager connected to " + ip + ":" + std::to_string(port));
    DatabaseManager::UnLockClear();
    // Must come before the timer is added: it removes a retry timer still running and sets sendNum
    // to 0, which LoginStep reads in the immediate call made inside Add.
    ClearRetry();
    // LoginStep runs twice on this timer: at once, to send the request, and again after 8 s. If
    // nothing has cleared the timer by then, sendNum is 1 and the second call ends in
    // UnConnectTip.
    TimerManager::Instance().Add(
        timeId,
        [self](int32_t) {
          if (auto m = self.lock()) m->LoginStep();
        },
        kLoginReplySeconds, 1, true);
    return;
  }
  GameUtils::Log("ConnectServerManager connect failed: " + std::string(StateName(state)) + ",num=" +
                 std::to_string(connectNum) + " IP:" + ip + " Port:" + std::to_string(port));
  // The half second on top gives every attempt its full connect timeout before the next one
  // starts: a 5 s timeout makes a 5.5 s period.
  const float delay = Client::Instance().mainSocket().connectTimeout + 0.5f;
  TimerManager::Instance().Add(
      timeId,
      [self, state](int32_t) {
        if (auto m = self.lock()) m->RetryStep(state);
      },
      delay, std::numeric_limits<int32_t>::max(), false);
}

void ConnectServerManager::LoginStep() {
  Services::Platform().SendCustomEvent("custom_loss", "success_tcp", "1");
  if (NetServices::Shell().IsSceneChanging()) return;
  if (sendNum != 0) {
    UnConnectTip();
  } else {
    sendNum = 1;
    NetServices::Wait().Clear();
    if (useReConnect) {
      SendReconnectRequest();
      useReConnect = false;
    } else {
      SendLoginRequestNew();
    }
  }
  // In the immediate first call the handle is not stored yet (-1): the new timer keeps running.
  TimerManager::Instance().Remove(timeId);
}

// connectNum is read before it is incremented, so ticks that find 0, 1 and 2 retry and the fourth,
// finding 3, stops. firstFailure is the state captured when the timer was made and serves only the
// log.
void ConnectServerManager::RetryStep(ConnectState firstFailure) {
  const int32_t n = connectNum++;
  if (n >= ConnectRetryTime) {
    auto& socket = Client::Instance().mainSocket();
    if (socket.isUsingKCP()) {
      GameUtils::Log("Change socket to TCP");
      // Stops this timer and zeroes connectNum, so TCP gets three retries of its own before the
      // give-up branch is reached.
      ClearRetry();
      socket.setIsUsingKCP(false);
      Connect(false);
    } else {
      Services::Root().SendGMLog(kGMGiveUp);
      Services::Platform().SendCustomEvent("custom_loss", "fail_tcp", "1");
      // Also ends the retry timer, since both of its paths go through ClearRetry.
      UnConnectTip();
      GameUtils::Log("UnConnectTip! IP:" + ip + " Port:" + std::to_string(port));
    }
    return;
  }
  Services::Root().SendGMLog(kGMRetry);
  Services::Platform().SendCustomEvent("custom_loss", "failonce_tcp", "1");
  Connect(false);
  GameUtils::Log("OnConnect,ConnectState=" + std::string(StateName(firstFailure)) + ",num=" + std::to_string(connectNum));
}

// The identity comes from the Global sso values, which the setters above do not fill; they must be
// in place before the connection succeeds.
void ConnectServerManager::SendLoginRequestNew() {
  GameUtils::Log("============================SSOLoginAuthRequest :" + std::to_string(Global::ssoPlayerId));
  Client::Instance().clientSender().SSOLoginAuthRequest(Global::ssoPlayerId, Global::ssoServerId, Global::ssoServerToken);
}

void ConnectServerManager::SendReconnectRequest() {
  auto& client = Client::Instance();
  client.clientSender().SSOReConnectAuthRequest(Global::ssoPlayerId, DatabaseManager::GetPlayerDatabase().sessionKey,
                                                client.mainSocket().lastPushSeq());
}

void ConnectServerManager::ClearRetry() {
  useReConnect = false;
  sendNum = 0;
  connectNum = 0;
  TimerManager::Instance().RemoveRef(timeId);
  Services::View().Hide("ConnectWaitView");
  // Lowers the network mask that AutoReloadOrConnect raises under the same tag.
  SendBus(MsgCMD::NetMaskTag, Args{Value("tag"), Value(false), Value("Net_ReConnect")});
}

// Leaves address, account, loginType and isUnConnectTip alone, so a caller can connect again right
// afterwards, as ForceReConnect does.
void ConnectServerManager::ClearData() {
  ClearRetry();
  Client::Instance().Close();
  DatabaseManager::GetPlayerDatabase().hasLogin = false;
  NetServices::Wait().Clear();
  NetServices::Shell().ClearResourceHarvest();
  DatabaseManager::Clear();
  NetServices::Shell().ClearFlyEffects();
  NetServices::Shell().ClearAniPlay();
  GameUtils::GC(false);
}

void ConnectServerManager::UnConnectTip() {
  // During a match no dialog appears and the player data stays: the counters restart and a new
  // round of attempts begins at once.
  if (SceneState() == kStateMatch3) {
    ClearRetry();
    Connect(false);
    return;
  }
  isUnConnectTip = true;
  ClearData();
  const std::string title = Text(LanguageId::error_title_opps);
  const std::string text = Text(LanguageId::error_server_fail_retry);
  std::weak_ptr<ConnectServerManager> self = weak_from_this();
  std::function<void()> confirm;
  if (engine::PlayerPrefs::GetInt(kPrefConnectSol, 1) == 1) {
    // The first tip finds 0 and only counts; the second finds 1, sends ReStartNewGame at once and
    // starts over at 0. The dialog is shown in both cases.
    if (tipConnectCnt++ > 0) {
      SendBus(MsgCMD::ReStartNewGame, Args());
      tipConnectCnt = 0;
    }
    confirm = [self] {
      if (auto m = self.lock()) m->ReStartGame(true);
    };
  } else {
    confirm = [] { SendBus(MsgCMD::ReStartNewGame, Args()); };
  }
  Services::View().ReatartCallBack1(title, text, std::move(confirm));
}

void ConnectServerManager::KickOutByOtherDevice() {
  // Set before the dialog opens, so no connect can start while it waits; the data is cleared only
  // when the player confirms.
  isUnConnectTip = true;
  std::weak_ptr<ConnectServerManager> self = weak_from_this();
  Services::View().ReatartCallBack1(Text(LanguageId::error_kick_title), Text(LanguageId::error_kick_content), [self] {
    auto m = self.lock();
    if (!m) return;
    m->ClearData();
    if (!Global::isUseHalcyk)
      m->ReloadGame();
    else
      SendBus(MsgCMD::HALCYKReLogin, Args());
  });
}

void ConnectServerManager::ReStartGame(bool isConnect) {
  isReStartConnect = isConnect;
  // Already in the login state there is no state to enter, so the callback is called directly.
  // From elsewhere the data is cleared before the scene changes.
  if (SceneState() == kStateLogin) {
    ClearData();
    ReStartGameCallback();
  } else {
    Services::View().HideAll();
    ClearData();
    if (Global::sceneFSM) Global::sceneFSM->SetState(kStateLogin);
  }
  if (Services::View().IsShow("DialogView")) Services::View().Hide("DialogView");
}

void ConnectServerManager::ReStartGameCallback() {
  // Has to be lowered before the switch, because Connect returns at once while it is set.
  isUnConnectTip = false;
  // After ChangeServers, which passes false, Account opens the login view, Sdk and TestSSO wait
  // for a server choice made elsewhere, and the remaining types connect regardless.
  switch (loginType) {
    case eLoginType::Account:
      if (!isReStartConnect)
        Services::View().Show("LoginView", Args{Value(true)});
      else
        Connect(false);
      break;
    case eLoginType::Sdk:
    case eLoginType::TestSSO:
      if (isReStartConnect) {
        Connect(false);
        // The permission is used up here, so a further callback does not connect by itself.
        isReStartConnect = false;
      }
      break;
    default: Connect(false); break;
  }
  Services::View().Hide("LockTouchView");
  Services::View().SetLayerActive(UILayer::Default, true);
  Services::View().SetLayerActive(UILayer::Scene, true);
}

void ConnectServerManager::ChangeServers() {
  ReStartGame(false);
  // Shown after ReStartGame, whose HideAll would otherwise hide it again.
  Services::View().Show("LoadingView", Args{Value(true), Value(0.5f)});
}

void ConnectServerManager::AutoReloadOrConnect() {
  ClearRetry();
  Client::Instance().Close();
  isReStartConnect = true;
  useReConnect = true;
  Connect(false);
  // Raised last, because the ClearRetry at the top sends the same tag with false. The next
  // ClearRetry, such as the one on a successful connect, takes it down.
  SendBus(MsgCMD::NetMaskTag, Args{Value("tag"), Value(true), Value("Net_ReConnect")});
}

void ConnectServerManager::ReloadGame() {
  Services::View().HideAll();
  NetServices::Shell().ClearAllGuides();
  ClearData();
  // Lets an Account or Sdk login connect straight away in ReStartGameCallback, without the login
  // view.
  isReStartConnect = true;
  NetServices::Shell().SetChangeAnimNone();
  if (SceneState() == kStateLogin)
    ReStartGameCallback();
  else if (Global::sceneFSM)
    Global::sceneFSM->SetState(kStateLogin);
  Services::View().Show("LoadingView", Args{Value(true), Value(0.5f)});
}

// Reconnects without leaving the current scene, except in the login state, where ReStartGame
// applies the rules of the login type. Home and map also rebuild their main view first.
void ConnectServerManager::ForceReConnect() {
  if (isOnlineKicked) return;
  isUnConnectTip = false;
  const int32_t state = SceneState();
  if (state == kStateHome || state == kStateMap) {
    Services::View().HideAll();
    Services::View().ShowLuaNew("MainView", Args{Value(static_cast<int32_t>(UILayer::Default)), Value(false)});
    ClearData();
    Connect(false);
  } else if (state == kStateLogin) {
    ReStartGame(true);
  } else {
    ClearData();
    Connect(false);
  }
}

void ConnectServerManager::OnlineKicked() {
  isOnlineKicked = true;
  // Before isFinish is set only the flag is kept; CheckOnlineKicked calls this again, so the
  // clearing can still happen later.
  if (Global::isFinish) ClearData();
}

bool ConnectServerManager::CheckOnlineKicked() {
  if (!isOnlineKicked) return false;
  OnlineKicked();
  return true;
}

// ---------------------------------------------------------------------------------------
// ConnectWaitView

ConnectWaitView::ConnectWaitView(std::shared_ptr<engine::GameObject> root) : gameObject(std::move(root)) {
  // A null root or missing child leaves the pointers null, which Show and Tick check before use.
  if (!gameObject) return;
  if (auto t = gameObject->transform()->Find("Center/Loading")) loading = t->gameObject();
  if (auto t = gameObject->transform()->Find("Center/Label")) connectDecLab = t->gameObject()->GetComponent<engine::UILabel>();
}

// The timer callback holds a plain this pointer, so the timer must not outlive the view.
ConnectWaitView::~ConnectWaitView() { TimerManager::Instance().RemoveRef(timeId); }

void ConnectWaitView::Show(const Args& data) {
  connectNum = data.size() > 0 ? data[0].toInt32() : 0;
  startTime = engine::Time::realtimeSinceStartup();
  if (loading) loading->SetActive(false);
  if (connectDecLab) connectDecLab->setText("");
  // Showing the view again replaces the running timer instead of adding a second one.
  TimerManager::Instance().RemoveRef(timeId);
  // The first tick comes after half a second, so a wait shorter than that shows neither spinner
  // nor text.
  timeId = TimerManager::Instance().Add([this](int32_t) { Tick(); }, kTickSeconds, std::numeric_limits<int32_t>::max(), false);
}

void ConnectWaitView::Tick() {
  if (loading) loading->SetActive(true);
  if (!connectDecLab) return;
  // The cast drops the fraction: 2.7 s elapsed counts as 2, and the label shows 3.
  const int32_t elapsed = static_cast<int32_t>(engine::Time::realtimeSinceStartup() - startTime);
  std::string format = LanguageManager::Instance().GetLanguage(LanguageId::ReconnectTip, false);
  // The five-character break mark becomes two characters, so the search resumes at + 2, just
  // behind the inserted line break.
  for (size_t at = format.find("</br>"); at != std::string::npos; at = format.find("</br>", at + 2))
    format.replace(at, 5, "\r\n");
  connectDecLab->setText(DotNetFormat::Format(format, Args{Value(waitNextTime - elapsed)}));
}

void ConnectWaitView::Hide() { TimerManager::Instance().RemoveRef(timeId); }
