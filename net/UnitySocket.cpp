/*
 * Keeps the client's connection to the server, over TCP or a KCP transport, and turns its byte
 * stream into packets. Each attempt has its own Connection; conn_ holds the current one and
 * changes under mutex_. A TCP reader thread feeds received bytes to FrameReader, and Parse
 * decrypts each body, finds its handler and calls the data callback on that thread. Failures and
 * closes meet in CloseIf, which takes the connection away once and stops its reader, while serial
 * numbers decide whether a late failure is still reported. Connect must run on a thread other than
 * a reader's, because it joins old readers.
 */
#include "net/UnitySocket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include "core/DatabaseManager.h"
#include "core/DotNetFormat.h"
#include "core/GameConfig.h"
#include "core/GameUtils.h"
#include "core/Global.h"
#include "core/TimerManager.h"
#include "engine/runtime/Time.h"
#include "engine/value/ScriptError.h"
#include "net/Cryptography.h"
#include "net/FrameReader.h"
#include "net/NetServices.h"

namespace {

float Now() { return engine::Time::realtimeSinceStartup(); }

std::string ErrText(int err) { return std::strerror(err); }

void RealSleep(int32_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// The connection whose reader runs on this thread (null elsewhere).
thread_local const void* tlReaderOf = nullptr;

}  // namespace

// Both ends are allowed: "0" and "65535" pass, while "65536" goes to errors::Overflow.
int32_t ParsePort(const std::string& text) {
  const int32_t port = Global::ParseInt32(text);
  if (port < 0 || port > 65535) errors::Overflow("The port " + std::to_string(port) + " is outside 0..65535.");
  return port;
}

// State of one connection attempt, held by shared_ptr. The reader thread has its own reference, so
// a close on another thread cannot free the buffers under it. The descriptor is closed with the
// last reference, which keeps its number from being reused while a late send still holds it.
struct UnitySocket::Connection {
  Connection(int fd_, int32_t port_) : fd(fd_), port(port_), reader(bufferSize), recvBuffer(bufferSize) {}
  ~Connection() {
    if (fd >= 0 && ::close(fd) != 0)
      GameUtils::LogError("socket close exception ====" + std::to_string(port) + "===" + ErrText(errno));
  }
  const int fd;  // -1 for the reliable-UDP transport
  const int32_t port;
  std::atomic<bool> stop{false};
  std::atomic<bool> connected{true};
  FrameReader reader;  // the frame buffer
  std::vector<uint8_t> recvBuffer;
  std::mutex parseMutex;  // the reliable-UDP worker and a closing thread never parse at once
  std::thread thread;     // written and joined by the connecting/closing (main) thread only
  uint64_t serial = 0;    // set under the socket's lock when the connection becomes current
};

UnitySocket::UnitySocket() : passSleep_(RealSleep), frameSleep_(RealSleep), closeSleep_(RealSleep) {}

// Readers must be joined before the members go: destroying a std::thread that is still joinable
// ends the process.
UnitySocket::~UnitySocket() {
  Close();
  JoinRetired();
}

// An empty function selects the real sleep. Set these before Connect, as the reader thread reads
// them without a lock.
void UnitySocket::SetSleeps(Sleeper pass, Sleeper frame, Sleeper close) {
  passSleep_ = pass ? std::move(pass) : RealSleep;
  frameSleep_ = frame ? std::move(frame) : RealSleep;
  closeSleep_ = close ? std::move(close) : RealSleep;
}

void UnitySocket::SetConnectCallBack(ConnectCallBack cb) {
  std::lock_guard<std::mutex> g(mutex_);
  connectCallBack_ = std::move(cb);
}

void UnitySocket::SetRecvDataCallBack(RecvDataCallBack cb) {
  std::lock_guard<std::mutex> g(mutex_);
  recvDataCallBack_ = std::move(cb);
}

void UnitySocket::Report(ConnectState state, const Connection* from) {
  {
    // Under the lock that replaces the connection: once the owner's Close or a new connect
    // has run, the old reader's report can no longer reach the callback.
    std::lock_guard<std::mutex> g(mutex_);
    if (!from || from->serial == reporting_) {
      // Runs with mutex_ held, so the connect callback must not call methods that take this lock,
      // such as Close, Connect or IsConnected.
      if (connectCallBack_) connectCallBack_(state);
      return;
    }
  }
  GameUtils::Log("UnitySocket: the failed connection was closed or replaced meanwhile; its error is not reported");
}

// Returns a counted copy, so the caller can use the connection after the lock is released even if
// it is closed meanwhile.
std::shared_ptr<UnitySocket::Connection> UnitySocket::Current() const {
  std::lock_guard<std::mutex> g(mutex_);
  return conn_;
}

void UnitySocket::AddHandler(uint16_t id, ProtocolHandler handler) {
  std::unique_lock<std::shared_mutex> g(handlersMutex_);
  handlerDic.emplace(id, std::move(handler));  // keeps the first registration
}

ProtocolHandler UnitySocket::HandlerFor(uint16_t id) const {
  std::shared_lock<std::shared_mutex> g(handlersMutex_);
  auto it = handlerDic.find(id);
  return it == handlerDic.end() ? ProtocolHandler() : it->second;
}

// The old transport is closed before the flag changes, because Send and IsConnected choose the
// transport by it.
void UnitySocket::setIsUsingKCP(bool value) {
  if (_isUsingKCP.load() == value) return;
  Close();
  _isUsingKCP.store(value);
}

void UnitySocket::setIsEncrypt(bool value) {
  if (value && !Cryptography::HasKey())
    errors::InvalidOperation("Frame encryption needs the configured key Cryptography.AESKEY.");
  isEncrypt_.store(value);
}

// Lists errors that mean the connection itself is lost. EAGAIN, which a send gives after its
// two-second limit, is not among them and leaves the connection marked as up.
bool UnitySocket::PeerGone(int err) {
  return err == EPIPE || err == ECONNRESET || err == ENOTCONN || err == ESHUTDOWN || err == ECONNABORTED ||
         err == ETIMEDOUT || err == EHOSTUNREACH || err == ENETUNREACH || err == EBADF;
}

// ---------------------------------------------------------------------------------------
// Connect

void UnitySocket::Connect(const std::string& ipText, int32_t portNumber) {
  GameUtils::Log("UnitySocket Connect");
  Close();
  JoinRetired();
  ip = ipText;
  port = portNumber;
  try {
    if (portNumber < 0 || portNumber > 65535) errors::ArgumentOutOfRange("port");
    sockaddr_storage addr{};
    socklen_t addrLen = 0;
    std::string addrText;
    // Text that IsIP accepts is read as IPv4. Other text goes to the resolver, which blocks this
    // thread, and its first address is used, IPv4 or IPv6.
    if (GameUtils::IsIP(ipText)) {
      auto* a4 = reinterpret_cast<sockaddr_in*>(&addr);
      a4->sin_family = AF_INET;
      if (inet_pton(AF_INET, ipText.c_str(), &a4->sin_addr) != 1) errors::Format("An invalid IP address was specified.");
      addrLen = sizeof(sockaddr_in);
    } else {
      addrinfo hints{};
      hints.ai_socktype = SOCK_STREAM;
      addrinfo* res = nullptr;
      const int rc = getaddrinfo(ipText.c_str(), nullptr, &hints, &res);
      if (rc != 0 || !res) throw ScriptError("SocketException", gai_strerror(rc));
      std::memcpy(&addr, res->ai_addr, res->ai_addrlen);
      addrLen = static_cast<socklen_t>(res->ai_addrlen);
      freeaddrinfo(res);
    }
    char text[INET6_ADDRSTRLEN] = {0};
    auto* a4 = reinterpret_cast<sockaddr_in*>(&addr);
    auto* a6 = reinterpret_cast<sockaddr_in6*>(&addr);
    if (addr.ss_family == AF_INET) {
      a4->sin_port = htons(static_cast<uint16_t>(portNumber));
      inet_ntop(AF_INET, &a4->sin_addr, text, sizeof text);
    } else {
      a6->sin6_port = htons(static_cast<uint16_t>(portNumber));
      inet_ntop(AF_INET6, &a6->sin6_addr, text, sizeof text);
    }
    addrText = text;
    GameUtils::LogWarning("connect ip=" + addrText + " port=" + std::to_string(portNumber));
    TimerManager::Instance().RemoveRef(kcpConnectTimer);

    if (_isUsingKCP.load()) {
      // The reliable-UDP transport never reports a completed connect to this class, so the
      // connect always ends with the time-out (the connection manager then falls back to TCP).
      GameUtils::Log("Using KCP");
      // KCP uses the port after the given one, 9001 for 9000, so 65535 has no valid partner.
      if (portNumber + 1 > 65535) errors::ArgumentOutOfRange("port");
      auto ctx = std::make_shared<Connection>(-1, portNumber);
      // A weak pointer, so the receive callback does not keep a closed connection alive; data
      // arriving after that is dropped.
      std::weak_ptr<Connection> weak = ctx;
      auto kcp = std::make_shared<engine::kcp::KcpSocket>(kcpSettings, [this, weak](const uint8_t* data, size_t n) {
        auto c = weak.lock();
        if (!c || c->stop.load()) return;
        std::lock_guard<std::mutex> pg(c->parseMutex);
        try {
          c->reader.Append(data, static_cast<int32_t>(n));
          Parse(*c);
        } catch (const std::exception& e) {
          // Only logged here, whereas the same failure in the TCP reader closes the connection.
          GameUtils::LogError(e.what());
        }
      });
      kcp->Connect(addrText, static_cast<uint16_t>(portNumber + 1));
      {
        std::lock_guard<std::mutex> g(mutex_);
        ctx->serial = ++lastSerial_;
        conn_ = ctx;
        reporting_ = ctx->serial;
        kcpSocket_ = kcp;
      }
      TimerManager::Instance().Add(
          kcpConnectTimer,
          [this](int32_t) {
            TimerManager::Instance().RemoveRef(kcpConnectTimer);
            Error("Connect timeout");
            Report(ConnectState::ConnectTimeOut);
          },
          connectTimeout, 1, false);
      return;
    }

    isRuning.store(false);
    GameUtils::Log("Using TCP");
    const int fd = ::socket(addr.ss_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) throw ScriptError("SocketException", ErrText(errno));
    auto guard = std::make_shared<Connection>(fd, portNumber);  // closes fd on every early return
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    // The socket is blocking again once connected; this limits how long a send can wait for buffer
    // space to two seconds.
    timeval sndTimeout{2, 0};
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &sndTimeout, sizeof sndTimeout);
    const int flags = fcntl(fd, F_GETFL, 0);
    // Non-blocking for the connect alone, so that the wait is done by poll and can be limited by
    // connectTimeout.
    fcntl(fd, F_SETFL, flags | O_NONBLOCK);
    int err = 0;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), addrLen) != 0) {
      err = errno;
      if (err == EINPROGRESS) {
        pollfd p{fd, POLLOUT, 0};
        int rc;
        do {
          rc = ::poll(&p, 1, static_cast<int>(connectTimeout * 1000.0f));
        } while (rc < 0 && errno == EINTR);
        if (rc == 0) {
          Error("Connect timeout");
          Report(ConnectState::ConnectTimeOut);
          return;
        }
        socklen_t len = sizeof err;
        // A failed connect also makes the socket writable, so the outcome has to be read from
        // SO_ERROR, which sets err to 0 on success.
        if (rc < 0 || getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0) err = errno;
      }
    }
    if (err != 0) {
      // Only a completed connect starts the reader; a failed one is reported once.
      Error("OnConnect:" + ErrText(err));
      Report(ConnectState::ConnectError);
      return;
    }
    fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    {
      // Held until the thread is stored, so a close on another thread cannot take the connection
      // before there is a thread to join.
      std::lock_guard<std::mutex> g(mutex_);
      guard->serial = ++lastSerial_;
      conn_ = guard;
      reporting_ = guard->serial;
      isRuning.store(true);
      threadState.store(true);
      // Lies 50 seconds ahead. As IsSendHeartBeat waits for 20 seconds since sendTime, a heartbeat
      // is due 70 seconds after connecting unless sendTime is set again.
      sendTime.store(Now() + 50.0f);
      // Reported before the reader starts, so that a failure of the new reader always comes
      // after it.
      if (connectCallBack_) connectCallBack_(ConnectState::Connected);
      guard->thread = std::thread(&UnitySocket::ReaderLoop, this, guard);
    }
  } catch (const std::exception& e) {
    Error("Connect:" + std::string(e.what()));
    Report(ConnectState::ConnectError);
  }
}

// ---------------------------------------------------------------------------------------
// Reader

void UnitySocket::ReaderLoop(std::shared_ptr<Connection> ctx) {
  tlReaderOf = ctx.get();
  while (!ctx->stop.load()) {
    // Send clears this flag when it finds the peer gone; the reader then closes and reports on its
    // next pass.
    if (!ctx->connected.load()) {
      ReaderError(ctx, "OnRead IsConnected Error.", "");
      break;
    }
    int available = 0;
    // Receives only when bytes are waiting, so the thread does not block in recv and sees stop
    // within about one pass.
    if (ioctl(ctx->fd, FIONREAD, &available) == 0 && available > 0) {
      const ssize_t n = ::recv(ctx->fd, ctx->recvBuffer.data(), ctx->recvBuffer.size(), 0);
      if (n <= 0) {
        if (ctx->stop.load()) break;
        ctx->connected.store(false);
        ReaderError(ctx, "OnRead Socket Receive Error.", "");
        break;
      }
      try {
        ctx->reader.Append(ctx->recvBuffer.data(), static_cast<int32_t>(n));
        Parse(*ctx);
      } catch (const std::exception& e) {
        ReaderError(ctx, "OnRead Socket Receive Error.", e.what());
        break;
      }
    }
    if (ctx->stop.load()) break;
    passSleep_(10);
  }
  tlReaderOf = nullptr;
}

void UnitySocket::Parse(Connection& ctx) {
  ctx.reader.Parse([this, &ctx](uint16_t seq, uint16_t id, std::shared_ptr<Bytes> body) {
    // An id of 50000 stores its sequence number here; the ids in ProtoId end at 10000 and do not.
    if (id > 49999) lastPushSeq_.store(seq);
    if (isEncrypt_.load()) *body = Cryptography::AESDecrypt(*body, Cryptography::AESKEY());
    if (ctx.stop.load()) return false;  // closed meanwhile: nothing more from this stream
    GameUtils::Log("recv,seq:" + std::to_string(seq) + " id:" + std::to_string(id));
    auto packet = std::make_shared<Packet>(seq, id, std::move(body), HandlerFor(id));
    RecvDataCallBack cb;
    {
      std::lock_guard<std::mutex> g(mutex_);
      // Copied under the lock and called outside it, so unlike the connect callback this one may
      // call Send or Close.
      cb = recvDataCallBack_;
    }
    if (cb) cb(std::move(packet));
    // With the default sleep this limits a stream to about 100 frames a second.
    frameSleep_(10);
    return true;
  });
}

void UnitySocket::ReaderError(const std::shared_ptr<Connection>& ctx, const std::string& message,
                              const std::string& detail) {
  // A stale connection (closed by another thread, maybe already followed by a new one) ends
  // silently and never touches its successor.
  if (!CloseIf(&ctx, false)) return;
  GameUtils::LogError(message);
  if (!detail.empty()) GameUtils::LogError(detail);
  // Dropped when the connection was replaced meanwhile (the client's watch may already have
  // reconnected): the error belongs to the old connection, not to the new connect.
  Report(ConnectState::ConnectError, ctx.get());
}

// ---------------------------------------------------------------------------------------
// Send

void UnitySocket::Send(const Packet& packet) {
  // A packet for a dead connection is dropped and the socket closed; the caller gets no result.
  if (!IsConnected()) {
    Error("Send IsConnected Error.");
    return;
  }
  Bytes frame;
  try {
    frame = Packet::GetBuffer(packet, isEncrypt_.load());
  } catch (const std::exception& e) {
    GameUtils::LogError(e.what());
    return;
  }
  if (_isUsingKCP.load()) {
    std::shared_ptr<engine::kcp::KcpSocket> kcp;
    {
      std::lock_guard<std::mutex> g(mutex_);
      kcp = kcpSocket_;
    }
    if (!kcp || !kcp->Send(frame.data(), frame.size())) {
      GameUtils::LogError("Send failed on the reliable-UDP transport.");
      return;
    }
  } else {
    auto ctx = Current();
    if (!ctx) return;
    size_t sent = 0;
    int err = 0;
    // send may take part of a frame: if 600 of 1000 bytes went out, the next call starts at byte
    // 600 with 400 left.
    while (sent < frame.size()) {
      // MSG_NOSIGNAL turns a lost peer into EPIPE; otherwise SIGPIPE would by default end the
      // process.
      const ssize_t n = ::send(ctx->fd, frame.data() + sent, frame.size() - sent, MSG_NOSIGNAL);
      if (n < 0) {
        if (errno == EINTR) continue;
        err = errno;
        break;
      }
      sent += static_cast<size_t>(n);
    }
    if (err != 0) {
      if (PeerGone(err)) ctx->connected.store(false);
      if (sent == 0) {
        GameUtils::LogError("Send error:" + ErrText(err));
      } else {
        // Part of the frame is out: the stream is no longer framed.
        Error("Send incomplete frame (" + std::to_string(sent) + " of " + std::to_string(frame.size()) +
              " bytes):" + ErrText(err));
      }
      return;
    }
  }
  const float now = Now();
  // With IsSendHeartBeat's 20 seconds, the next heartbeat is due 20 seconds after this send once
  // logged in, and 50 seconds before login.
  sendTime.store(DatabaseManager::GetPlayerDatabase().hasLogin ? now : now + 30.0f);
  // Reached only when the whole frame was handed over, so a failed send leaves no entry waiting
  // for a reply.
  if (packet.isWait)
    NetServices::Wait().Add(packet.seq, packet.id, true);
  else
    NetServices::Wait().AddNetDelyListenr(packet.seq, packet.id);
  GameUtils::Log("Send,seq:" + std::to_string(packet.seq) + " id:" + std::to_string(packet.id));
}

bool UnitySocket::IsConnected() const {
  if (_isUsingKCP.load()) {
    std::lock_guard<std::mutex> g(mutex_);
    return kcpSocket_ && kcpSocket_->IsConnected() && isRuning.load();
  }
  auto ctx = Current();
  return ctx && ctx->connected.load() && !ctx->stop.load();
}

// ---------------------------------------------------------------------------------------
// Heartbeat

bool UnitySocket::IsSendHeartBeat() {
  if (!isRuning.load()) return false;
  const float now = Now();
  const float recv = recvTime.load(), send = sendTime.load();
  // This query also acts: after more than 30 seconds without recvTime being renewed it closes the
  // socket and reports ConnectError.
  if (now - recv > 30.0f) {
    Error(DotNetFormat::Format("HeartBeat,timeout..... lastSendTime: {0},lastRecvTime:{1} curTime:{2} / {3}",
                               Args{Value(send), Value(recv), Value(now), Value(DatabaseManager::SysTime())}));
    Report(ConnectState::ConnectError);
    return false;
  }
  return now - send >= 20.0f;
}

void UnitySocket::SetCheckTime(float time, bool isSend) { (isSend ? sendTime : recvTime).store(time); }

// Restarts both clocks, so that a pause of 60 seconds, for example, is not taken for 30 seconds of
// silence. A sendTime not above 0 is left alone.
void UnitySocket::ResetWaitHeartBeatCheckTime() {
  if (sendTime.load() > 0) {
    const float now = Now();
    sendTime.store(now);
    recvTime.store(now);
  }
}

// ---------------------------------------------------------------------------------------
// Close

void UnitySocket::Error(const std::string& message) {
  GameUtils::LogError(message);
  CloseIf(nullptr, false);
}

void UnitySocket::Close() { CloseIf(nullptr, true); }

// With expected set, closes only if that connection is still current and otherwise returns false;
// null means whatever is current.
bool UnitySocket::CloseIf(const std::shared_ptr<Connection>* expected, bool discardReports) {
  std::shared_ptr<Connection> ctx;
  std::shared_ptr<engine::kcp::KcpSocket> kcp;
  {
    std::lock_guard<std::mutex> g(mutex_);
    if (expected && conn_ != *expected) return false;
    // Closed by the owner (or by the next connect): no report of the closed connection's
    // reader goes out any more. A failure found by the socket itself (a reader closing its own
    // connection, a send finding it gone) leaves the pending report alone.
    if (discardReports) reporting_ = 0;
    // Moved out under the lock, so of two threads closing at once only one gets the connection to
    // shut down and join.
    ctx = std::move(conn_);
    conn_.reset();
    kcp = std::move(kcpSocket_);
    kcpSocket_.reset();
    isRuning.store(false);
    threadState.store(false);
    sendTime.store(kNoTime);
    recvTime.store(kNoTime);
  }
  GameUtils::Log("UnitySocket Close");
  if (ctx) {
    // Set before the shutdown, so a reader woken by it sees stop and leaves without reporting an
    // error.
    ctx->stop.store(true);
    const bool wasConnected = ctx->connected.exchange(false);
    if (ctx->fd >= 0 && wasConnected) {
      if (::shutdown(ctx->fd, SHUT_RDWR) != 0 && errno != ENOTCONN)
        GameUtils::LogError("socket shutdown exception ====" + std::to_string(ctx->port) + "===" + ErrText(errno));
      closeSleep_(10);
    }
  }
  if (kcpConnectTimer > 0 && tlReaderOf == nullptr) TimerManager::Instance().RemoveRef(kcpConnectTimer);
  if (kcp) kcp->Close();
  if (ctx) {
    if (tlReaderOf == ctx.get()) {
      // Closed by its own reader: joined by the next close or connect of another thread.
      std::lock_guard<std::mutex> g(mutex_);
      retired_.push_back(std::move(ctx));
    } else if (ctx->thread.joinable()) {
      // Joined without mutex_, which the reader may need to finish. A data callback must not wait
      // for the closing thread, or neither would go on.
      ctx->thread.join();
    }
  }
  if (tlReaderOf == nullptr) JoinRetired();
  return true;
}

void UnitySocket::JoinRetired() {
  std::vector<std::shared_ptr<Connection>> done;
  {
    std::lock_guard<std::mutex> g(mutex_);
    // Taken out under the lock and joined outside it, so that a reader still needing mutex_ can
    // end.
    done.swap(retired_);
  }
  for (auto& c : done)
    if (c->thread.joinable()) c->thread.join();
}

// ---------------------------------------------------------------------------------------
// Probe

bool UnitySocket::GetConnectState() {
  if (!RunPlatformHelper::isNetReachable()) return false;
  if (_isUsingKCP.load()) return true;
  auto ctx = Current();
  // Without a connection there is nothing to test, and the answer is true as long as the network
  // is reachable.
  if (!ctx) return true;
  // A zero-byte non-blocking send: "would block" still counts as connected; any other error
  // reaches the caller.
  if (::send(ctx->fd, nullptr, 0, MSG_DONTWAIT | MSG_NOSIGNAL) < 0) {
    const int err = errno;
    if (err != EAGAIN && err != EWOULDBLOCK) throw ScriptError("SocketException", ErrText(err));
  }
  pollfd p{ctx->fd, POLLIN, 0};
  if (::poll(&p, 1, 1) > 0 && (p.revents & (POLLIN | POLLHUP))) {
    int available = 0;
    // Readable with no bytes waiting means that the peer has ended the stream.
    if (ioctl(ctx->fd, FIONREAD, &available) == 0 && available == 0) return false;
  }
  return ctx->connected.load();
}
