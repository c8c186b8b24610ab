#pragma once
// The engine's ping of an IP address: started on construction, polled for completion,
// round-trip time in whole milliseconds (-1 until answered). An ICMP echo is used when the
// process may open a ping socket; otherwise the time of a TCP connect to the configured
// port (WebConfig pingTcpPort): the connect's completion or its refusal by the host (a reset)
// is the answer. A host that answers neither never completes. The probe runs on a background
// thread of its own; the getters are safe from any thread.
#include <atomic>
#include <string>
#include <thread>

namespace engine {

enum class PingMethod { None, Icmp, Tcp };

class Ping {
 public:
  explicit Ping(std::string address);
  ~Ping();
  Ping(const Ping&) = delete;
  Ping& operator=(const Ping&) = delete;

  bool isDone() const { return done_.load(std::memory_order_acquire); }
  // Whole milliseconds, -1 until answered.
  int time() const { return isDone() ? timeMs_.load() : -1; }
  const std::string& ip() const { return address_; }
  // Stops the probe; the ping keeps its result.
  void DestroyPing();

  // The probe is over without an answer (bad address, unreachable host or network, timed-out
  // connect): it will never complete.
  bool gaveUp() const { return gaveUp_.load(std::memory_order_acquire); }
  PingMethod method() const { return method_.load(); }

 private:
  void Run();
  bool RunIcmp(int family, const void* addr, size_t addrLen);
  void RunTcp(int family, const void* addr, size_t addrLen, int port);
  // Waits for fd to be ready (events) or the stop signal; returns the poll revents, 0 on
  // time-out, -1 when stopped.
  int WaitFor(int fd, short events, int timeoutMs);

  std::string address_;
  std::atomic<bool> done_{false};
  std::atomic<int> timeMs_{-1};
  std::atomic<bool> gaveUp_{false};
  std::atomic<PingMethod> method_{PingMethod::None};
  int wakeFd_ = -1;
  std::thread thread_;
};

}  // namespace engine
