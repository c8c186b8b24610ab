#pragma once
// The ping seam: callers that choose a server by ping start their pings here instead of
// constructing engine::Ping, so that tests can put a simulated table of answers in place of
// the network. By default every ping is a real engine::Ping. Main thread: the factory is set
// and used on the main thread; the pings themselves may be polled from any thread.
#include <functional>
#include <memory>
#include <string>

namespace engine {

// One ping as its caller sees it: finished or not, the round-trip time in whole
// milliseconds (-1 until answered), the pinged address, and its release.
class IPing {
 public:
  virtual ~IPing() = default;
  virtual bool isDone() const = 0;
  virtual int time() const = 0;
  virtual const std::string& ip() const = 0;
  // Stops the probe; the ping keeps its result.
  virtual void DestroyPing() = 0;
};

using PingFactory = std::function<std::unique_ptr<IPing>(const std::string& address)>;

// Starts one ping to `address` through the installed factory (a real ping by default).
std::unique_ptr<IPing> StartPing(const std::string& address);
// Installs a factory; an empty one restores real pings. Returns the previous one.
PingFactory SetPingFactory(PingFactory factory);

}  // namespace engine
