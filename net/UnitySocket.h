#pragma once
// The single game-server connection: a TCP stream (or, when switched to it, the reliable-UDP
// transport of engine/kcp) that writes frames from the main thread and cuts the incoming
// bytes into frames on a reader thread of its own, one per connection.
//
// Every connection has its own context (socket, frame buffer, stop flag) shared by the
// main thread and its reader. A reader serves only the connection it was started for and
// ends when that connection closes, even when a new Connect has already started the next
// one. Close shuts the socket down at once; the descriptor is closed only when no thread can
// use it any more. Close called by the reader itself does not wait for itself.
//
// Results and later connection errors go to the connect callback (possibly on the reader
// thread), called under the socket's lock: it stores the result and returns, and never calls
// back into the socket. A reader's error is reported only while its connection is the current
// one: once the owner closed it (Close) or a new Connect began, the report is dropped, so a
// late error of an old connection is never taken as the result of the next connect.
// Received packets go to the receive callback on the reader thread.
#include <atomic>
#include <cfloat>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <vector>

#include "engine/kcp/KcpSocket.h"
#include "net/Packet.h"

enum class ConnectState : int32_t { Connected = 1, ConnectTimeOut = 2, ConnectError = 3 };

// A game-server port given as text ("port parsed as a decimal integer"): the whole text must
// be a decimal number (FormatException otherwise) in 0..65535 (OverflowException otherwise);
// never a silent 0.
int32_t ParsePort(const std::string& text);

class UnitySocket {
 public:
  using ConnectCallBack = std::function<void(ConnectState)>;
  using RecvDataCallBack = std::function<void(std::shared_ptr<Packet>)>;
  // A sleep of the reader loop, in milliseconds (injectable so tests and benchmarks can run
  // the loop without the fixed pauses).
  using Sleeper = std::function<void(int32_t ms)>;

  static constexpr int32_t bufferSize = 2048;
  static constexpr float kNoTime = FLT_MAX;

  UnitySocket();
  ~UnitySocket();
  UnitySocket(const UnitySocket&) = delete;
  UnitySocket& operator=(const UnitySocket&) = delete;

  // Closes any previous connection and connects (blocking up to connectTimeout seconds);
  // the result goes to the connect callback.
  void Connect(const std::string& ip, int32_t port);
  // Frames and writes one packet (main thread); records the wait.
  void Send(const Packet& packet);
  void Close();
  bool IsConnected() const;
  bool IsRuning() const { return isRuning.load(); }
  // The heartbeat test: true when a heartbeat is due; reports the receive time-out.
  bool IsSendHeartBeat();
  void SetCheckTime(float time, bool isSend);
  void ResetWaitHeartBeatCheckTime();
  // The first registration of an id wins.
  void AddHandler(uint16_t id, ProtocolHandler handler);
  // An active probe of the TCP connection.
  bool GetConnectState();
  // Logs the message and closes.
  void Error(const std::string& message);

  bool isUsingKCP() const { return _isUsingKCP.load(); }
  // Closes first when the value changes.
  void setIsUsingKCP(bool value);
  bool isEncrypt() const { return isEncrypt_.load(); }
  // InvalidOperationException when switched on without a configured key.
  void setIsEncrypt(bool value);
  uint16_t lastPushSeq() const { return lastPushSeq_.load(); }
  void setLastPushSeq(uint16_t v) { lastPushSeq_.store(v); }

  void SetConnectCallBack(ConnectCallBack cb);
  void SetRecvDataCallBack(RecvDataCallBack cb);
  // Set before connecting: the pause at the end of every reader pass, after every handed-over
  // frame, and after the shutdown in Close (10 ms each by default).
  void SetSleeps(Sleeper pass, Sleeper frame, Sleeper close);

  // Fields, in the declared order where the system names them.
  std::string ip;
  int32_t port = 0;
  float connectTimeout = 5.0f;
  std::atomic<bool> isRuning{false};
  std::atomic<bool> threadState{false};
  std::atomic<float> sendTime{kNoTime};
  std::atomic<float> recvTime{kNoTime};
  int32_t kcpConnectTimer = -1;
  engine::kcp::KcpSettings kcpSettings;

 private:
  struct Connection;
  static bool PeerGone(int err);
  void ReaderLoop(std::shared_ptr<Connection> ctx);
  void Parse(Connection& ctx);
  // Handles a failure of the reader of `ctx`: when ctx is still the current connection it
  // is closed and ConnectError is reported, unless the owner closed the socket or a new
  // connect began before the report; a stale connection ends silently.
  void ReaderError(const std::shared_ptr<Connection>& ctx, const std::string& message, const std::string& detail);
  // Closes `expected` only while it is the current connection (null: whatever is current);
  // with discardReports, a report still pending from the closed connection's reader is dropped.
  bool CloseIf(const std::shared_ptr<Connection>* expected, bool discardReports);
  // Calls the connect callback; a report from a reader (`from`) only while its connection
  // may still report.
  void Report(ConnectState state, const Connection* from = nullptr);
  void JoinRetired();
  std::shared_ptr<Connection> Current() const;
  ProtocolHandler HandlerFor(uint16_t id) const;

  mutable std::mutex mutex_;  // conn_, kcpConn_, retired_, the serials, the callbacks
  std::shared_ptr<Connection> conn_;
  uint64_t lastSerial_ = 0;  // the serial of the latest connection
  uint64_t reporting_ = 0;   // the serial of the connection whose reader may report; 0: none
  std::shared_ptr<engine::kcp::KcpSocket> kcpSocket_;
  std::vector<std::shared_ptr<Connection>> retired_;  // closed by their own reader; joined later
  ConnectCallBack connectCallBack_;
  RecvDataCallBack recvDataCallBack_;

  mutable std::shared_mutex handlersMutex_;
  std::map<uint16_t, ProtocolHandler> handlerDic;

  std::atomic<uint16_t> lastPushSeq_{0};
  std::atomic<bool> isEncrypt_{false};
  std::atomic<bool> _isUsingKCP{false};
  Sleeper passSleep_, frameSleep_, closeSleep_;
};
