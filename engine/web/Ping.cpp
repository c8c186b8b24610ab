/*
 * Probes one IP address on a background thread and publishes the outcome through atomics. Run
 * parses the address, tries ICMP echoes unless the settings ask for TCP only, and otherwise times
 * a TCP connect. Both probes block only in WaitFor, which also watches an eventfd that DestroyPing
 * writes to, so a stop interrupts a wait. The time is stored before done_ is released, so a reader
 * that sees done_ set also sees the time.
 */
#include "engine/web/Ping.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/ip_icmp.h>
#include <netinet/icmp6.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "engine/web/WebConfig.h"

namespace engine {

namespace {
using SteadyClock = std::chrono::steady_clock;

// Truncates to whole milliseconds, so 1999 microseconds give 1, and clamps to the range of a
// non-negative int.
int ElapsedMs(SteadyClock::time_point since) {
  auto us = std::chrono::duration_cast<std::chrono::microseconds>(SteadyClock::now() - since).count();
  if (us < 0) us = 0;
  long long ms = us / 1000;
  return ms > 0x7fffffff ? 0x7fffffff : static_cast<int>(ms);
}

// Internet checksum: adds big-endian 16-bit words, folds the carries back in and complements the
// result. An odd last byte counts as the high half of a word. Bytes 08 00 00 01 sum to 0x0801 and
// give 0xf7fe.
uint16_t Checksum(const uint8_t* data, size_t len) {
  uint32_t sum = 0;
  for (size_t i = 0; i + 1 < len; i += 2) sum += static_cast<uint32_t>(data[i] << 8 | data[i + 1]);
  if (len & 1) sum += static_cast<uint32_t>(data[len - 1] << 8);
  while (sum >> 16) sum = (sum & 0xffff) + (sum >> 16);
  return static_cast<uint16_t>(~sum);
}

// The resend interval in whole milliseconds: 1 s for values that are not a usable interval
// (NaN, zero, negative), at most a day so that the conversion stays in range.
int ResendMs(double seconds) {
  // Negated so that NaN, which fails every comparison, also lands here. Anything that passes is
  // above one millisecond, so the cast below never yields 0.
  if (!(seconds > 0.001)) return 1000;
  if (seconds > 86400.0) return 86400 * 1000;
  return static_cast<int>(seconds * 1000.0);
}

// Closes the socket on every return path of a probe. Copying is deleted because two owners would
// close the same descriptor twice.
struct Fd {
  int fd = -1;
  explicit Fd(int f) : fd(f) {}
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
};
}  // namespace

Ping::Ping(std::string address) : address_(std::move(address)) {
  // Must exist before the thread starts, because the probe polls it.
  wakeFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  thread_ = std::thread([this] { Run(); });
}

Ping::~Ping() {
  DestroyPing();
  // Closed only after the join, while no thread can still be polling it.
  if (wakeFd_ >= 0) ::close(wakeFd_);
}

void Ping::DestroyPing() {
  // Makes a repeated call harmless, such as the destructor's after an explicit stop.
  if (!thread_.joinable()) return;
  uint64_t one = 1;
  if (wakeFd_ >= 0) {
    // The counter is never read back, so the eventfd stays readable and each later WaitFor reports
    // the stop as well.
    ssize_t w = ::write(wakeFd_, &one, sizeof one);
    (void)w;
  }
  thread_.join();
}

int Ping::WaitFor(int fd, short events, int timeoutMs) {
  pollfd fds[2] = {{fd, events, 0}, {wakeFd_, POLLIN, 0}};
  int n = ::poll(fds, 2, timeoutMs);
  // An interrupted poll counts as a time-out; the callers loop and wait again.
  if (n < 0) return errno == EINTR ? 0 : -1;
  // Tested before the socket, so a stop wins even when a reply is ready too.
  if (fds[1].revents) return -1;
  return fds[0].revents;
}

void Ping::Run() {
  sockaddr_storage ss{};
  size_t len = 0;
  int family = AF_UNSPEC;
  auto* v4 = reinterpret_cast<sockaddr_in*>(&ss);
  auto* v6 = reinterpret_cast<sockaddr_in6*>(&ss);
  if (::inet_pton(AF_INET, address_.c_str(), &v4->sin_addr) == 1) {
    v4->sin_family = AF_INET;
    family = AF_INET;
    len = sizeof(sockaddr_in);
  } else if (::inet_pton(AF_INET6, address_.c_str(), &v6->sin6_addr) == 1) {
    v6->sin6_family = AF_INET6;
    family = AF_INET6;
    len = sizeof(sockaddr_in6);
  } else {
    WebConfig::Log(WebLogLevel::Warning, "ping: not an IP address: " + address_);
    gaveUp_.store(true, std::memory_order_release);
    return;
  }
  WebSettings cfg = WebConfig::Get();
  if (cfg.pingMode != PingMode::TcpOnly && RunIcmp(family, &ss, len)) return;
  // ICMP was refused and this mode allows no fallback; Auto goes on to TCP.
  if (cfg.pingMode == PingMode::Icmp) {
    gaveUp_.store(true, std::memory_order_release);
    return;
  }
  RunTcp(family, &ss, len, cfg.pingTcpPort);
}

// Returns false when ICMP cannot be used here (no ping socket allowed), so that the caller
// falls back to TCP; true when the ICMP probe ran (answered or stopped).
bool Ping::RunIcmp(int family, const void* addr, size_t addrLen) {
  int proto = family == AF_INET ? static_cast<int>(IPPROTO_ICMP) : static_cast<int>(IPPROTO_ICMPV6);
  Fd s(::socket(family, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, proto));
  if (s.fd < 0) return false;
  method_.store(PingMethod::Icmp);
  const int resendMs = ResendMs(WebConfig::Get().pingResendInterval);

  uint16_t seq = 0;
  constexpr unsigned kSlots = 64;
  SteadyClock::time_point sentAt[kSlots];  // send times by sequence number modulo the table
  for (;;) {
    ++seq;
    uint8_t pkt[16] = {};
    pkt[0] = static_cast<uint8_t>(family == AF_INET ? static_cast<int>(ICMP_ECHO) : static_cast<int>(ICMP6_ECHO_REQUEST));
    pkt[6] = static_cast<uint8_t>(seq >> 8);
    pkt[7] = static_cast<uint8_t>(seq & 0xff);
    std::memcpy(pkt + 8, "gamecore", 8);
    // Computed while the checksum field is still zero, as the algorithm needs. For ICMPv6 the
    // kernel fills it in.
    if (family == AF_INET) {
      uint16_t c = Checksum(pkt, sizeof pkt);
      pkt[2] = static_cast<uint8_t>(c >> 8);
      pkt[3] = static_cast<uint8_t>(c & 0xff);
    }
    sentAt[seq % kSlots] = SteadyClock::now();
    if (::sendto(s.fd, pkt, sizeof pkt, 0, static_cast<const sockaddr*>(addr), static_cast<socklen_t>(addrLen)) < 0) {
      // Only a permission error on the first send leads to the TCP fallback. Other send errors are
      // ignored and the next round tries again.
      if (seq == 1 && (errno == EPERM || errno == EACCES)) {
        method_.store(PingMethod::None);
        return false;
      }
    }
    auto roundStart = SteadyClock::now();
    for (;;) {
      // Recomputed on each pass, so unrelated packets cannot stretch the round beyond the resend
      // interval.
      int left = resendMs - ElapsedMs(roundStart);
      if (left <= 0) break;
      int ev = WaitFor(s.fd, POLLIN, left);
      if (ev < 0) return true;  // stopped
      if (ev == 0) continue;
      uint8_t buf[256];
      ssize_t n = ::recv(s.fd, buf, sizeof buf, 0);
      // An echo header is 8 bytes; anything shorter has no complete one.
      if (n < 8) continue;
      uint8_t replyType = static_cast<uint8_t>(family == AF_INET ? static_cast<int>(ICMP_ECHOREPLY) : static_cast<int>(ICMP6_ECHO_REPLY));
      if (buf[0] != replyType) continue;
      uint16_t rseq = static_cast<uint16_t>(buf[6] << 8 | buf[7]);
      // Drops replies whose send time has been overwritten. With seq at 70, reply 7 is 63 behind
      // and still has its slot, but reply 6 is 64 behind and its slot now holds the time of
      // request 70.
      if (rseq == 0 || rseq > seq || static_cast<unsigned>(seq - rseq) >= kSlots) continue;
      // Measured from the send of the request that was answered, so a late reply to an earlier
      // echo still gives its true round trip.
      timeMs_.store(ElapsedMs(sentAt[rseq % kSlots]));
      done_.store(true, std::memory_order_release);
      return true;
    }
  }
}

void Ping::RunTcp(int family, const void* addr, size_t addrLen, int port) {
  method_.store(PingMethod::Tcp);
  if (port <= 0 || port > 65535) {
    gaveUp_.store(true, std::memory_order_release);
    return;
  }
  sockaddr_storage ss{};
  // The caller's address is const and has no port, so the port goes into a copy.
  std::memcpy(&ss, addr, addrLen);
  if (family == AF_INET) {
    reinterpret_cast<sockaddr_in*>(&ss)->sin_port = htons(static_cast<uint16_t>(port));
  } else {
    reinterpret_cast<sockaddr_in6*>(&ss)->sin6_port = htons(static_cast<uint16_t>(port));
  }
  Fd s(::socket(family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (s.fd < 0) {
    gaveUp_.store(true, std::memory_order_release);
    return;
  }
  auto start = SteadyClock::now();
  int err = 0;
  if (::connect(s.fd, reinterpret_cast<sockaddr*>(&ss), static_cast<socklen_t>(addrLen)) != 0) err = errno;
  if (err == EINPROGRESS) {
    int ev = 0;
    // A time-out here only starts another wait; the kernel decides when the connect has failed.
    while ((ev = WaitFor(s.fd, POLLOUT, 1000)) == 0) {
    }
    if (ev < 0) return;  // stopped
    socklen_t el = sizeof err;
    // Replaces EINPROGRESS with the final result of the connect, 0 on success.
    if (::getsockopt(s.fd, SOL_SOCKET, SO_ERROR, &err, &el) != 0) err = errno;
  }
  // A refusal (the host's reset) is an answer from the host too: its round trip is the ping
  // time. Time-outs and unreachable hosts or networks give no time, so no answer.
  if (err != 0 && err != ECONNREFUSED) {
    gaveUp_.store(true, std::memory_order_release);
    return;
  }
  timeMs_.store(ElapsedMs(start));
  done_.store(true, std::memory_order_release);
}

}  // namespace engine
