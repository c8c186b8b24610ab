#pragma once
// A simulated ping table for tests: host -> (reported round-trip time, delay until the answer
// arrives), or no answer at all. While a SimulatedPingTable lives it is the installed ping
// factory; the pings it hands out finish on the frame clock (engine::Time::timeAsDouble), at
// the first frame whose time has reached their start plus the delay. Hosts not in the table
// never answer. The table records every ping it started, in order.
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/web/PingFactory.h"

namespace engine::testing {

class SimulatedPingTable {
 public:
  struct Started {
    std::string host;
    double startTime = 0;
    bool destroyed = false;
  };

  SimulatedPingTable();
  ~SimulatedPingTable();
  SimulatedPingTable(const SimulatedPingTable&) = delete;
  SimulatedPingTable& operator=(const SimulatedPingTable&) = delete;

  // `host` answers with `ms` once `afterSeconds` of frame time have passed since its start
  // (by default the round-trip time itself).
  void Answer(const std::string& host, int ms, std::optional<double> afterSeconds = std::nullopt);
  // `host` never answers.
  void Never(const std::string& host);

  // Every ping started so far, in order.
  std::vector<Started> started() const;
  // Pings started and not yet destroyed.
  size_t live() const;

  struct State;

 private:
  std::shared_ptr<State> state_;
  PingFactory previous_;
};

}  // namespace engine::testing
