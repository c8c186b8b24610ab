#pragma once
// The single game-server client: owns the socket, the builder of the native login messages
// (ClientSender) and their native handlers (ClientReceiver), and the two lists through which
// packets cross from the reader thread to the main thread. Update is called once per frame
// by the root object's tick; it sends the heartbeat when due, dispatches a bounded batch of
// received packets (native handler first, then always the Lua receiver) and turns connection
// results into actions of the connection manager.
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "engine/value/ScriptError.h"
#include "net/Packet.h"
#include "net/UnitySocket.h"
#include "net/protocol/login.pb.h"

class Client;

class ClientSender {
 public:
  explicit ClientSender(Client& c) : client(c) {}
  // Works for mode 1 (TEST) only; any other mode leaves `mode` unset, and the write fails.
  void LoginAuthRequest(int32_t mode, const std::string& textName, const std::optional<std::string>& token);
  void HalcykLoginAuthRequest(const std::string& platformId, const std::string& halcykSign,
                              const std::string& halcykLoginTime, const std::optional<std::string>& googleDeviceToken);
  void SSOLoginAuthRequest(int64_t playerId, int32_t serverId, const std::string& token);
  void SSOReConnectAuthRequest(int64_t playerId, const std::string& sessionKey, int32_t seq);
  // Two sequence numbers: one for the body's seq, the next for the frame.
  void PlayerHeartBeatRequest();
  void PlayerSetDeviceTokenRequest(const std::string& newToken);
  // The delay-statistics hook; sends nothing.
  void PlayerEnterGameDelayRequest(int32_t id, float delay);

 private:
  void SendMessage(uint16_t id, std::shared_ptr<const google::protobuf::Message> msg, bool isWait);
  Client& client;
};

class ClientReceiver {
 public:
  // Registers the native handlers of the fixed id list {1001, 1000, 1003, 1002}.
  explicit ClientReceiver(UnitySocket& socket);
  void AuthResponse(const Bytes& body);             // 1001
  void ReConectResponse(const Bytes& body);         // 1002
  void ServerErrorInfo(const Bytes& body);          // 1000
  void PlayerHeartBeatResponse(const Bytes& body);  // 1003
};

class Client {
 public:
  using ExceptionCallBack = std::function<void(const std::string&)>;

  static Client& Instance();
  // A fresh client (closes the old one's connection).
  static void ResetForTests();

  Client();
  ~Client();

  void Update();
  void Send(std::shared_ptr<Packet> packet, bool isWait, bool saveRequestData);
  void Connect(const std::string& ip, int32_t port, UnitySocket::ConnectCallBack mainComplete);
  void OnConnect(ConnectState state);
  void OnRecvData(std::shared_ptr<Packet> packet);
  void Close();
  bool CheckPlayerLongTimeOffLine(float seconds);
  void CheckConnect();

  // The cached request answered by the packet whose native handler runs now, once; null when
  // none was cached; InvalidCastException when the cached message is not a T.
  template <class T>
  std::shared_ptr<const T> GetRequestForCurrentResponse() {
    auto it = cacheSendRequest.find(currentHandleDownPackageSeq);
    if (it == cacheSendRequest.end()) return nullptr;
    auto packet = it->second;
    cacheSendRequest.erase(it);
    auto typed = std::dynamic_pointer_cast<const T>(packet->data);
    if (!typed) errors::InvalidCast();
    return typed;
  }

  ClientSender& clientSender() { return *sender_; }
  ClientReceiver& clientReceiver() { return *receiver_; }
  UnitySocket& mainSocket() { return *socket_; }

  // Whole seconds of the local clock (the background-time base).
  static int64_t LocalSeconds();

  // Fields.
  std::mutex addRecvListMutex;
  std::vector<std::shared_ptr<Packet>> addRecvList;  // under addRecvListMutex
  std::deque<std::shared_ptr<Packet>> recvList;      // main thread
  UnitySocket::ConnectCallBack mainComplete;
  std::atomic<ConnectState> mainState{ConnectState::ConnectError};
  std::atomic<bool> isComplete{false};
  float lastUpdateTime = 0;
  int64_t appGoBackgroundTime = 0;
  int32_t messageStepMax = 1;
  int32_t messageStep = 1;
  int32_t maxParserCount = 2;
  ExceptionCallBack exceptionCallBack;
  std::map<uint16_t, std::shared_ptr<Packet>> cacheSendRequest;
  uint16_t currentHandleDownPackageSeq = 0;

  // UI_WeakNetworkTips cause of a TCP disconnect.
  static constexpr int32_t WeakTypeTCPDisConnect = 2;

 private:
  void Dispatch(float now);
  void CheckState();
  void ShowWeakNetwork();

  std::unique_ptr<UnitySocket> socket_;
  std::unique_ptr<ClientReceiver> receiver_;
  std::unique_ptr<ClientSender> sender_;
};
