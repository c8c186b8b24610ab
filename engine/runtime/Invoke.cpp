#include "engine/runtime/Invoke.h"

#include <algorithm>
#include <vector>

#include "engine/object/Component.h"
#include "engine/runtime/Log.h"
#include "engine/runtime/Time.h"

namespace engine {

namespace {

struct Entry {
  std::weak_ptr<MonoBehaviour> host;
  const MonoBehaviour* raw;
  std::string method;
  double due;
  double rate;  // <= 0: once
  bool cancelled = false;
};

struct State {
  std::vector<Entry> entries;
  int stepping = 0;
  bool anyCancelled = false;  // some entry is cancelled and still in `entries`
};

State& S() {
  static State s;
  return s;
}

void Sweep() {
  auto& s = S();
  if (s.stepping > 0 || !s.anyCancelled) return;
  std::erase_if(s.entries, [](const Entry& e) { return e.cancelled || e.host.expired(); });
  s.anyCancelled = false;
}

}  // namespace

void Invokes::Schedule(const std::shared_ptr<MonoBehaviour>& host, const std::string& method, double delay,
                       double rate) {
  if (!host) errors::ArgumentNull("host");
  S().entries.push_back({host, host.get(), method, Time::timeAsDouble() + delay, rate});
}

void Invokes::Cancel(const MonoBehaviour* host) {
  for (auto& e : S().entries) {
    if (e.raw == host) e.cancelled = S().anyCancelled = true;
  }
  Sweep();
}

void Invokes::Cancel(const MonoBehaviour* host, const std::string& method) {
  for (auto& e : S().entries) {
    if (e.raw == host && e.method == method) e.cancelled = S().anyCancelled = true;
  }
  Sweep();
}

bool Invokes::IsInvoking(const MonoBehaviour* host) {
  for (const auto& e : S().entries) {
    if (e.raw == host && !e.cancelled && !e.host.expired()) return true;
  }
  return false;
}

bool Invokes::IsInvoking(const MonoBehaviour* host, const std::string& method) {
  for (const auto& e : S().entries) {
    if (e.raw == host && e.method == method && !e.cancelled && !e.host.expired()) return true;
  }
  return false;
}

size_t Invokes::Count() {
  size_t n = 0;
  for (const auto& e : S().entries) n += (!e.cancelled && !e.host.expired()) ? 1 : 0;
  return n;
}

void Invokes::Step() {
  auto& s = S();
  if (s.entries.empty()) return;
  ++s.stepping;
  const double now = Time::timeAsDouble();
  // Calls scheduled while firing wait for a later frame (an Invoke(…, 0) from an invoked method
  // cannot loop inside one frame).
  const size_t n = s.entries.size();
  for (size_t i = 0; i < n; ++i) {
    Entry& e = s.entries[i];
    if (e.cancelled) continue;
    auto host = e.host.lock();
    if (!host || host->destroyed()) {
      e.cancelled = s.anyCancelled = true;
      continue;
    }
    if (now < e.due) continue;
    // A single call is over before it runs (IsInvoking is false inside it); a repeating one
    // moves to its next time, at most one call per frame.
    if (e.rate > 0) {
      e.due += e.rate;
    } else {
      e.cancelled = s.anyCancelled = true;
    }
    const std::string method = e.method;  // `e` may move when the call schedules more
    try {
      if (!host->CallMethod(method)) {
        Debug::LogError("Trying to Invoke method: " + host->typeName() + "." + method + " couldn't be called.");
        s.entries[i].cancelled = s.anyCancelled = true;
      }
    } catch (const std::exception& ex) {
      Debug::LogException(ex, "in " + host->typeName() + "." + method + " (Invoke)");
    }
  }
  --s.stepping;
  Sweep();
}

void Invokes::ResetForTests() {
  S().entries.clear();
  S().anyCancelled = false;
  S().stepping = 0;
}

}  // namespace engine
