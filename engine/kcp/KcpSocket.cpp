/*
 * Runs one protocol object over a connected UDP socket. Connect starts a worker that sleeps in
 * poll, feeds waiting datagrams to the protocol, advances its clock and hands finished messages to
 * the handler. Callers' Send only queues; the datagrams leave from the worker when a flush is due.
 * mutex_ keeps callers and worker apart on the protocol object. Bind is optional and has to come
 * before Connect.
 */
#include "engine/kcp/KcpSocket.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <vector>

namespace engine::kcp {
namespace {

// Accepts numeric addresses only, IPv4 first and then IPv6; no name is looked up.
bool ToAddress(const std::string& host, uint16_t port, sockaddr_storage& out, socklen_t& len) {
  std::memset(&out, 0, sizeof out);
  auto* a4 = reinterpret_cast<sockaddr_in*>(&out);
  if (inet_pton(AF_INET, host.c_str(), &a4->sin_addr) == 1) {
    a4->sin_family = AF_INET;
    a4->sin_port = htons(port);
    len = sizeof(sockaddr_in);
    return true;
  }
  auto* a6 = reinterpret_cast<sockaddr_in6*>(&out);
  if (inet_pton(AF_INET6, host.c_str(), &a6->sin6_addr) == 1) {
    a6->sin6_family = AF_INET6;
    a6->sin6_port = htons(port);
    len = sizeof(sockaddr_in6);
    return true;
  }
  return false;
}

}  // namespace

KcpSocket::KcpSocket(const KcpSettings& settings, ReceiveHandler handler)
    : settings_(settings), handler_(std::move(handler)) {
  kcp_ = std::make_unique<Kcp>(settings_.conv, [this](const uint8_t* data, size_t size) {
    // Called under mutex_ from the protocol.
    if (filter_ && !filter_(data, size)) return;
    // The result is ignored because a datagram the system does not take is handled like one lost
    // on the way: retransmission repairs it.
    if (fd_ >= 0) ::send(fd_, data, size, MSG_DONTWAIT | MSG_NOSIGNAL);
  });
  kcp_->SetNoDelay(settings_.nodelay, settings_.interval, settings_.resend, settings_.nc);
  kcp_->SetWndSize(settings_.sndwnd, settings_.rcvwnd);
  kcp_->SetMtu(settings_.mtu);
  // Must follow SetNoDelay, which would cut a minimum above 30 back to 30.
  kcp_->SetMinRto(settings_.minrto);
}

// Destroying a std::thread that is still joinable ends the program, so the worker is joined first.
KcpSocket::~KcpSocket() { Close(); }

uint32_t KcpSocket::NowMs() {
  using namespace std::chrono;
  // The 32-bit value wraps after about 49.7 days, which the protocol's signed differences
  // tolerate. A steady clock ignores changes to the system time.
  return static_cast<uint32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

bool KcpSocket::Bind(const std::string& localAddress, uint16_t localPort) {
  sockaddr_storage addr;
  socklen_t len = 0;
  if (fd_ >= 0 || !ToAddress(localAddress, localPort, addr, len)) return false;
  fd_ = ::socket(addr.ss_family, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd_ < 0) return false;
  if (::bind(fd_, reinterpret_cast<sockaddr*>(&addr), len) != 0) {
    ::close(fd_);
    // Leaves the object as before the call, so Bind or Connect can open a new socket.
    fd_ = -1;
    return false;
  }
  return true;
}

uint16_t KcpSocket::LocalPort() const {
  sockaddr_storage addr{};
  socklen_t len = sizeof addr;
  if (fd_ < 0 || getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) return 0;
  if (addr.ss_family == AF_INET) return ntohs(reinterpret_cast<sockaddr_in*>(&addr)->sin_port);
  return ntohs(reinterpret_cast<sockaddr_in6*>(&addr)->sin6_port);
}

bool KcpSocket::Connect(const std::string& host, uint16_t port) {
  sockaddr_storage addr;
  socklen_t len = 0;
  if (worker_.joinable() || !ToAddress(host, port, addr, len)) return false;
  if (fd_ < 0) {
    fd_ = ::socket(addr.ss_family, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0) return false;
  }
  // On a datagram socket this sends nothing: it fixes the peer, so send needs no address and
  // datagrams from other senders are not delivered. A socket opened by Bind keeps its local port.
  if (::connect(fd_, reinterpret_cast<sockaddr*>(&addr), len) != 0) return false;
  connected_.store(true);
  worker_ = std::thread(&KcpSocket::Run, this);
  return true;
}

bool KcpSocket::Send(const uint8_t* data, size_t size) {
  if (!connected_.load()) return false;
  std::lock_guard<std::mutex> g(mutex_);
  return kcp_->Send(data, size);
}

bool KcpSocket::IsConnected() const {
  if (!connected_.load()) return false;
  std::lock_guard<std::mutex> g(mutex_);
  return !kcp_->dead();
}

size_t KcpSocket::WaitSnd() const {
  std::lock_guard<std::mutex> g(mutex_);
  return kcp_->WaitSnd();
}

void KcpSocket::SetOutputFilter(OutputFilter filter) {
  std::lock_guard<std::mutex> g(mutex_);
  filter_ = std::move(filter);
}

// The worker is joined before the descriptor is closed; otherwise it could poll or read a number
// already reused elsewhere. Must not be called from the receive handler, since a thread cannot
// join itself.
void KcpSocket::Close() {
  stop_.store(true);
  connected_.store(false);
  if (worker_.joinable()) worker_.join();
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
}

void KcpSocket::Run() {
  // Large enough for any UDP datagram, so none is cut short.
  std::vector<uint8_t> datagram(65536);
  std::vector<std::vector<uint8_t>> ready;
  while (!stop_.load()) {
    uint32_t now = NowMs();
    int waitMs;
    {
      std::lock_guard<std::mutex> g(mutex_);
      // Check returns now or a later time, so the difference stays correct across a wrap.
      waitMs = static_cast<int>(kcp_->Check(now) - now);
    }
    // Waits without the lock so callers can queue messages meanwhile. The cap of one interval also
    // bounds how long a message queued during the wait, or a stop request, goes unnoticed.
    pollfd p{fd_, POLLIN, 0};
    ::poll(&p, 1, std::max(0, std::min(waitMs, settings_.interval)));
    {
      std::lock_guard<std::mutex> g(mutex_);
      for (;;) {
        const ssize_t n = ::recv(fd_, datagram.data(), datagram.size(), MSG_DONTWAIT);
        if (n <= 0) break;  // nothing more (a refused port also lands here; the protocol retries)
        kcp_->Input(datagram.data(), static_cast<size_t>(n));
      }
      // Runs after the socket is drained, so a flush due now already acknowledges what was just
      // read. The time is read again because poll may have slept.
      kcp_->Update(NowMs());
      while (auto msg = kcp_->Recv()) ready.push_back(std::move(*msg));
    }
    // Delivered outside the lock so the handler may send.
    for (auto& m : ready)
      if (handler_) handler_(m.data(), m.size());
    ready.clear();
  }
}

}  // namespace engine::kcp
