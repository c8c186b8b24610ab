/*
 * Creates pings through one replaceable process-wide factory, and wraps engine::Ping in the IPing
 * interface when none is installed.
 */
#include "engine/web/PingFactory.h"

#include "engine/web/Ping.h"

namespace engine {

namespace {
class RealPing final : public IPing {
 public:
  explicit RealPing(const std::string& address) : ping_(address) {}
  bool isDone() const override { return ping_.isDone(); }
  int time() const override { return ping_.time(); }
  const std::string& ip() const override { return ping_.ip(); }
  void DestroyPing() override { ping_.DestroyPing(); }

 private:
  Ping ping_;
};

// A function-local static, built on first use, so initialisation order does not matter.
PingFactory& Installed() {
  static PingFactory factory;
  return factory;
}
}  // namespace

std::unique_ptr<IPing> StartPing(const std::string& address) {
  if (const PingFactory& f = Installed()) return f(address);
  return std::make_unique<RealPing>(address);
}

PingFactory SetPingFactory(PingFactory factory) {
  PingFactory previous = std::move(Installed());
  // Assigned even when empty, since a moved-from std::function has an unspecified state.
  Installed() = std::move(factory);
  return previous;
}

}  // namespace engine
