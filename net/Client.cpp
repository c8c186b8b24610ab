/*
 * Runs the game's server connection from a per-frame Update: it sends heartbeats, dispatches
 * received packets and reacts to connection changes. Socket callbacks only store their result, in
 * the atomics or in the mutex-guarded addRecvList, and Update acts on it later. Each packet with a
 * body goes to its native handler, if it has one, and then to the Lua receiver. Requests are built
 * by the sender and pass through Client::Send, which starts a reconnect instead when the socket is
 * down.
 */
#include "net/Client.h"

#include "core/DatabaseManager.h"
#include "core/DotNetFormat.h"
#include "core/GameUtils.h"
#include "core/Global.h"
#include "core/Message.h"
#include "core/MsgCMD.h"
#include "core/Services.h"
#include "engine/runtime/Engine.h"
#include "engine/runtime/Time.h"
#include "net/NetServices.h"

using namespace quorvanes::protocol;

namespace {

// Real time since startup, so pausing or scaling game time does not distort the timings in
// Dispatch.
float Now() { return engine::Time::realtimeSinceStartup(); }

// A function-local static is built on first use, so the slot does not depend on the initialization
// order of other globals.
std::unique_ptr<Client>& InstanceSlot() {
  static std::unique_ptr<Client> c;
  return c;
}

// Script errors carry a fuller description than what(), so they are told apart by their dynamic
// type.
std::string ErrorText(const std::exception& e) {
  if (auto* se = dynamic_cast<const ScriptError*>(&e)) return se->describe();
  return e.what();
}

}  // namespace

// ---------------------------------------------------------------------------------------
// ClientSender

void ClientSender::SendMessage(uint16_t id, std::shared_ptr<const google::protobuf::Message> msg, bool isWait) {
  // The last argument keeps these requests out of cacheSendRequest; isWait is passed on to the
  // packet.
  client.Send(std::make_shared<Packet>(id, std::move(msg)), isWait, false);
}

// Only TEST mode fills the request; with any other mode it is sent with no field set. A missing
// token leaves its field unset.
void ClientSender::LoginAuthRequest(int32_t mode, const std::string& textName, const std::optional<std::string>& token) {
  auto req = std::make_shared<AuthRequest>();
  if (mode == TEST) {
    req->set_mode(TEST);
    auto* test = req->mutable_test();
    test->set_name(textName);
    if (token) test->set_token(*token);
  }
  SendMessage(AUTH_COMMAND, req, true);
}

void ClientSender::HalcykLoginAuthRequest(const std::string& platformId, const std::string& halcykSign,
                                          const std::string& halcykLoginTime,
                                          const std::optional<std::string>& googleDeviceToken) {
  auto req = std::make_shared<AuthRequest>();
  req->set_mode(HALCYK);
  auto* h = req->mutable_halcyk();
  h->set_userid(platformId);
  h->set_halcyksign(halcykSign);
  h->set_halcyklogintime(halcykLoginTime);
  if (googleDeviceToken) h->set_devicetoken(*googleDeviceToken);
  SendMessage(AUTH_COMMAND, req, true);
}

void ClientSender::SSOLoginAuthRequest(int64_t playerId, int32_t serverId, const std::string& token) {
  auto req = std::make_shared<AuthRequest>();
  req->set_mode(SSO);
  auto* sso = req->mutable_sso();
  sso->set_playerid(playerId);
  sso->set_serverid(serverId);
  sso->set_token(token);
  SendMessage(AUTH_COMMAND, req, true);
}

// seq comes from the caller here, unlike the heartbeat, which draws a new number from the packet
// counter.
void ClientSender::SSOReConnectAuthRequest(int64_t playerId, const std::string& sessionKey, int32_t seq) {
  auto req = std::make_shared<ReconnectRequest>();
  req->set_playerid(playerId);
  req->set_sessionkey(sessionKey);
  req->set_seq(seq);
  SendMessage(RECONNECT_COMMAND, req, true);
}

// Sent without isWait, so this periodic request is not marked as one to wait for.
void ClientSender::PlayerHeartBeatRequest() {
  auto req = std::make_shared<HeartBeatRequest>();
  req->set_seq(Packet::GetNextSeqId());
  SendMessage(HEARTBEAT_COMMAND, req, false);
}

void ClientSender::PlayerSetDeviceTokenRequest(const std::string& newToken) {
  auto req = std::make_shared<quorvanes::protocol::PlayerSetDeviceTokenRequest>();
  req->set_devicetoken(newToken);
  SendMessage(PLAYER_SET_DEVICE_TOKEN_COMMAND, req, true);
}

void ClientSender::PlayerEnterGameDelayRequest(int32_t, float) {}

// ---------------------------------------------------------------------------------------
// ClientReceiver

namespace {
struct HandlerEntry {
  uint16_t id;
  void (ClientReceiver::*method)(const Bytes&);
};
// The tagged handler methods, in place of attributes read by reflection.
constexpr HandlerEntry kHandlers[] = {
    {1001, &ClientReceiver::AuthResponse},
    {1002, &ClientReceiver::ReConectResponse},
    {1000, &ClientReceiver::ServerErrorInfo},
    {1003, &ClientReceiver::PlayerHeartBeatResponse},
};
// A handler is registered only if its id is also listed here, so a new entry in kHandlers needs
// its id added to this table too.
constexpr uint16_t kAdmittedIds[] = {1001, 1000, 1003, 1002};
}  // namespace

ClientReceiver::ClientReceiver(UnitySocket& socket) {
  for (const auto& h : kHandlers) {
    bool admitted = false;
    for (uint16_t id : kAdmittedIds) admitted = admitted || id == h.id;
    if (!admitted) continue;
    auto method = h.method;
    // The callback holds a raw this, so the receiver must outlive any packet dispatch that can
    // still call it.
    socket.AddHandler(h.id, [this, method](const Bytes& body) { (this->*method)(body); });
  }
}

// The session key, server time and new-player flag are stored before the platform and the Lua
// login request are called, so code started by those calls already finds them set.
void ClientReceiver::AuthResponse(const Bytes& body) {
  auto m = Packet::Deserialize<quorvanes::protocol::AuthResponse>(body);
  Services::Platform().SendCustomEvent("custom_loss", "auth_response", "1");
  NetServices::ConnectServer().ClearRetry();
  DatabaseManager::GetPlayerDatabase().sessionKey = m.sessionkey();
  Global::sessionId = m.sessionkey();
  DatabaseManager::SetSysTime(m.timestamp());
  Global::isNewPlayer = m.newbie();
  Global::playerCreatedAt = m.createdat();
  GameUtils::Log("========================= AuthResponse:createdAt " + std::to_string(m.createdat()));
  Services::Platform().PlayerLoginEnd();
  Services::Script().CallFunctionNoNeedReturnValue("LuaSender", "LoginRequest", Args::Empty());
}

void ClientReceiver::ReConectResponse(const Bytes& body) {
  auto m = Packet::Deserialize<ReconnectResponse>(body);
  NetServices::ConnectServer().ClearRetry();
  DatabaseManager::SetSysTime(m.timestamp());
  GameUtils::Log("OnReconnected:" + ReconnectResult_Name(m.result()));
  // Only RE_LOGIN forces a reload; after other results the game carries on with the retry state
  // cleared and the time updated.
  if (m.result() == RE_LOGIN) NetServices::ConnectServer().ReloadGame();
}

// The flag selects at most one action, and unknown flags select none. The langkey test after the
// switch is independent, so one message can trigger both.
void ClientReceiver::ServerErrorInfo(const Bytes& body) {
  auto m = Packet::Deserialize<ErrorMessage>(body);
  switch (m.flag()) {
    case 4: Message::Instance().Send(static_cast<int32_t>(MsgCMD::ReStartNewGame), Args()); break;
    case 3: NetServices::ConnectServer().KickOutByOtherDevice(); break;
    case 2:
      GameUtils::Log(DotNetFormat::Format("KICK BY SERVER AT:{0}  ServerTime:{1}",
                                          Args{Value(Now()), Value(DatabaseManager::SysTime())}));
      NetServices::ConnectServer().ChangeServers();
      break;
    default: break;
  }
  if (m.langkey() == "not_binded") {
    GameUtils::LogError(m.langkey());
    NetServices::ConnectServer().UnConnectTip();
  }
}

void ClientReceiver::PlayerHeartBeatResponse(const Bytes& body) {
  auto m = Packet::Deserialize<HeartBeatResponse>(body);
  DatabaseManager::SetSysTime(m.timestamp());
}

// ---------------------------------------------------------------------------------------
// Client

Client& Client::Instance() {
  auto& slot = InstanceSlot();
  if (!slot) slot = std::make_unique<Client>();
  return *slot;
}

// The new client is built before the old one is destroyed, so two exist for a moment. References
// taken earlier from Instance() become invalid.
void Client::ResetForTests() { InstanceSlot() = std::make_unique<Client>(); }

// The receiver registers its handlers on the socket while being built, so socket_ has to be
// declared before receiver_ in the class.
Client::Client()
    : appGoBackgroundTime(LocalSeconds()),
      socket_(std::make_unique<UnitySocket>()),
      receiver_(std::make_unique<ClientReceiver>(*socket_)),
      sender_(std::make_unique<ClientSender>(*this)) {}

// The socket is closed while the members still exist, because its callbacks hold a raw this.
Client::~Client() { socket_->Close(); }

// Wall-clock UTC in whole seconds, rounded down: 1999 ms gives 1.
int64_t Client::LocalSeconds() { return engine::Engine::Instance().clock().UtcMillis() / 1000; }

void Client::Update() {
  // The heartbeat test runs in every call, also on the calls that skip dispatch: it is the
  // only detector of a silently closed peer.
  if (engine::Time::frameCount() % 10 == 0 && socket_->IsSendHeartBeat()) sender_->PlayerHeartBeatRequest();
  // Dispatch and CheckState run once in messageStepMax + 1 calls. With a maximum of 2, two calls
  // are skipped after each run and the third runs again.
  if (messageStep > 0) {
    --messageStep;
    return;
  }
  messageStep = messageStepMax;
  const float now = Now();
  Dispatch(now);
  // Set after Dispatch, so during it lastUpdateTime still holds the time of the previous run,
  // which is what Wait().Remove receives.
  lastUpdateTime = now;
  CheckState();
}

// recvList is used without a lock, and the mutex is held only while packets are moved over, not
// while handlers run. New packets are fetched only when recvList is empty, which keeps the order
// of arrival.
void Client::Dispatch(float now) {
  if (recvList.empty()) {
    std::lock_guard<std::mutex> g(addRecvListMutex);
    for (auto& p : addRecvList) recvList.push_back(std::move(p));
    addRecvList.clear();
  }
  if (recvList.empty()) return;
  // Until the player has logged in, the check time is put 30 s ahead. It is set only when there is
  // a packet to handle.
  socket_->SetCheckTime(DatabaseManager::GetPlayerDatabase().hasLogin ? now : now + 30.0f, false);
  // One clock read per packet: the end of one Lua call is the start of the next, unless a
  // native handler ran in between.
  float mark = now;
  // At most maxParserCount packets are handled per run and the rest wait: with a limit of 2, five
  // packets take three runs. The list is tested again each time because a handler may call Close,
  // which empties it.
  for (int32_t i = 0; i < maxParserCount && !recvList.empty(); ++i) {
    // The packet is taken off the list before its handler runs, so one that throws is not handled
    // twice, and a handler that clears the list does not destroy it.
    auto packet = std::move(recvList.front());
    recvList.pop_front();
    // Comes before the body test so that packets without bytes are also reported here.
    NetServices::Wait().Remove(packet->id, packet->seq, now, lastUpdateTime);
    if (!packet->bytes) continue;
    try {
      if (packet->handler) {
        currentHandleDownPackageSeq = packet->seq;
        packet->handler(*packet->bytes);
        mark = Now();
      }
      NetServices::LuaReceiver().Handler(packet->seq, packet->id, *packet->bytes);
      const float end = Now();
      const float luaTime = end - mark;
      mark = end;
      // If the native handler ends at 10.05 s and Lua at 10.20 s, luaTime is 0.15 s and a warning
      // is logged. Release builds stay silent.
      if (luaTime > 0.1f && !Global::isRelease())
        GameUtils::LogWarning(DotNetFormat::Format("time:{0}", Args{Value(luaTime)}));
    } catch (const std::exception& e) {
      const std::string text = "Client,Packet Error,seq:" + std::to_string(packet->seq) +
                               " id:" + std::to_string(packet->id) + " \n " + ErrorText(e) + " ";
      // The exception ends only this packet: if the native handler threw, Lua does not get the
      // packet, but the loop goes on to the next one.
      GameUtils::LogError(text);
      if (exceptionCallBack) exceptionCallBack(text);
      mark = Now();
    }
  }
}

void Client::ShowWeakNetwork() { Services::View().Show("UI_WeakNetworkTips", Args{Value(WeakTypeTCPDisConnect)}); }

void Client::CheckState() {
  // The acquire load pairs with the release store in OnConnect, so the relaxed read of mainState
  // below sees the state stored with it.
  if (!isComplete.load(std::memory_order_acquire)) return;
  if (mainComplete) {
    // The callback is moved out and the member cleared before the call, so it runs once, and a
    // callback that calls Connect can install a new one without it being overwritten.
    auto cb = std::move(mainComplete);
    mainComplete = nullptr;
    const ConnectState state = mainState.load(std::memory_order_relaxed);
    if (state == ConnectState::ConnectTimeOut || state == ConnectState::ConnectError) {
      ShowWeakNetwork();
      // Must come before cb: if cb starts a new connection, clearing the flag afterwards could
      // erase that attempt's result.
      isComplete.store(false);
    } else if (state == ConnectState::Connected) {
      Message::Instance().Send(static_cast<int32_t>(MsgCMD::WeakNetworkTipsUIHideByType), Args{Value(WeakTypeTCPDisConnect)});
    }
    cb(state);
    return;
  }
  if (socket_->IsConnected()) return;
  GameUtils::Log("Client lost the connection");
  // With the flag cleared, a lost connection is reported once; later calls return early until
  // another connect result arrives.
  isComplete.store(false);
  ShowWeakNetwork();
  NetServices::ConnectServer().AutoReloadOrConnect();
}

// The old result is cleared and the callbacks are installed before the socket starts, so even an
// immediate result is neither missed nor mistaken for an earlier one.
void Client::Connect(const std::string& ip, int32_t port, UnitySocket::ConnectCallBack complete) {
  isComplete.store(false);
  mainComplete = std::move(complete);
  socket_->SetConnectCallBack([this](ConnectState s) { OnConnect(s); });
  socket_->SetRecvDataCallBack([this](std::shared_ptr<Packet> p) { OnRecvData(std::move(p)); });
  socket_->Connect(ip, port);
}

// The state is stored first and the flag last. No other work is done here, so the socket may call
// this from a thread other than the one running Update.
void Client::OnConnect(ConnectState state) {
  mainState.store(state, std::memory_order_relaxed);
  isComplete.store(true, std::memory_order_release);
}

void Client::OnRecvData(std::shared_ptr<Packet> packet) {
  std::lock_guard<std::mutex> g(addRecvListMutex);
  addRecvList.push_back(std::move(packet));
}

// Without a connection the packet is dropped, not queued; the caller has to send it again after
// the reconnect. A saved packet replaces an earlier one with the same seq.
void Client::Send(std::shared_ptr<Packet> packet, bool isWait, bool saveRequestData) {
  if (socket_->IsConnected()) {
    if (saveRequestData) cacheSendRequest[packet->seq] = packet;
    packet->isWait = isWait;
    socket_->Send(*packet);
  } else {
    GameUtils::Log("Client Send while not connected, id:" + std::to_string(packet->id));
    NetServices::ConnectServer().AutoReloadOrConnect();
  }
}

void Client::Close() {
  // Cleared first so CheckState does not take the deliberate close for a lost connection and
  // reconnect.
  isComplete.store(false);
  {
    std::lock_guard<std::mutex> g(addRecvListMutex);
    addRecvList.clear();
  }
  recvList.clear();
  socket_->Close();
  cacheSendRequest.clear();
}

bool Client::CheckPlayerLongTimeOffLine(float seconds) {
  const int64_t now = LocalSeconds();
  // The limit itself still passes: with 300 allowed, 300 s away keeps the session and 301 s
  // reloads the game. The start time is then moved to now, so the same absence does not trigger a
  // second reload.
  if (static_cast<float>(now - appGoBackgroundTime) > seconds) {
    NetServices::ConnectServer().ReloadGame();
    appGoBackgroundTime = now;
    return true;
  }
  socket_->ResetWaitHeartBeatCheckTime();
  return false;
}

// Both the running flag and the connect state must hold; if either fails, a reconnect is forced.
void Client::CheckConnect() {
  if (socket_->IsRuning() && socket_->GetConnectState()) return;
  GameUtils::PrintConnectInfo("Client", "CheckConnect", "reconnect");
  NetServices::ConnectServer().ForceReConnect();
}
