#pragma once
// The reliable-UDP transport over a datagram socket: one Kcp control block driven by a worker
// thread of its own, which reads datagrams, runs the protocol every `interval` ms and hands
// each whole received message to the receive handler (on the worker thread). Send may be
// called from any thread.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "engine/kcp/Kcp.h"

namespace engine::kcp {

struct KcpSettings {
  uint32_t conv = 1;
  int nodelay = 1;
  int interval = 10;
  int resend = 2;
  bool nc = true;  // congestion window off
  uint32_t sndwnd = 128;
  uint32_t rcvwnd = 128;
  uint32_t minrto = 30;
  uint32_t mtu = 1400;
};

class KcpSocket {
 public:
  using ReceiveHandler = std::function<void(const uint8_t* data, size_t size)>;
  // Decides per outgoing datagram whether it is sent (tests drop datagrams to model loss).
  using OutputFilter = std::function<bool(const uint8_t* data, size_t size)>;

  KcpSocket(const KcpSettings& settings, ReceiveHandler handler);
  ~KcpSocket();
  KcpSocket(const KcpSocket&) = delete;
  KcpSocket& operator=(const KcpSocket&) = delete;

  // Binds a local loopback/any port (0 picks one) without a peer; false on failure.
  bool Bind(const std::string& localAddress, uint16_t localPort);
  uint16_t LocalPort() const;
  // Sends to and receives from host:port (an IPv4 or IPv6 address text) and starts the
  // worker; false on failure.
  bool Connect(const std::string& host, uint16_t port);
  // Queues one message; false when closed or the message is too large.
  bool Send(const uint8_t* data, size_t size);
  // A peer was set, the socket is open and the link is not dead.
  bool IsConnected() const;
  void Close();
  void SetOutputFilter(OutputFilter filter);
  size_t WaitSnd() const;

 private:
  void Run();
  static uint32_t NowMs();

  KcpSettings settings_;
  ReceiveHandler handler_;
  int fd_ = -1;
  mutable std::mutex mutex_;  // kcp_, filter_
  std::unique_ptr<Kcp> kcp_;
  OutputFilter filter_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> connected_{false};
  std::thread worker_;
};

}  // namespace engine::kcp
