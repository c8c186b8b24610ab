/*
 * Replaces the ping factory with one that answers from a table on the frame clock. The table, the
 * factory and the pings work on one State: Answer and Never write its entries, and pings look
 * their host up whenever they are polled. Each ping also marks its own record in started when
 * destroyed.
 */
#include "engine/web/testing/SimulatedPing.h"

#include "engine/runtime/Time.h"

namespace engine::testing {

// Shared by the table and its pings, so a ping may outlive the table.
struct SimulatedPingTable::State {
  struct Entry {
    bool answers = false;
    int ms = -1;
    double after = 0;
  };
  std::map<std::string, Entry> table;
  std::vector<Started> started;
};

namespace {
class SimulatedPing final : public IPing {
 public:
  SimulatedPing(std::shared_ptr<SimulatedPingTable::State> state, size_t index, std::string host)
      : state_(std::move(state)), index_(index), host_(std::move(host)) {}
  bool isDone() const override {
    // After destruction the outcome is frozen, and later table changes or frames cannot alter it.
    if (destroyed_) return done_;
    auto it = state_->table.find(host_);
    if (it == state_->table.end() || !it->second.answers) return false;
    // Once reached, done_ stays set, so a longer delay given later does not undo it. A ping
    // started at 2.0 with a delay of 0.05 is done at the first frame time of at least 2.05.
    done_ = done_ || Time::timeAsDouble() >= state_->started[index_].startTime + it->second.after;
    return done_;
  }
  int time() const override {
    if (!isDone()) return -1;
    return state_->table.at(host_).ms;
  }
  const std::string& ip() const override { return host_; }
  // Polls once before setting destroyed_, so that an answer already due at this moment is still
  // kept in done_.
  void DestroyPing() override {
    (void)isDone();
    destroyed_ = true;
    state_->started[index_].destroyed = true;
  }
  ~SimulatedPing() override {
    if (!destroyed_) DestroyPing();
  }

 private:
  std::shared_ptr<SimulatedPingTable::State> state_;
  // An index, not a pointer, because started may reallocate as it grows; records are only
  // appended, so it stays valid.
  size_t index_;
  std::string host_;
  mutable bool done_ = false;
  bool destroyed_ = false;
};
}  // namespace

SimulatedPingTable::SimulatedPingTable() : state_(std::make_shared<State>()) {
  // The factory holds the state weakly and so does not keep it alive; once the state is gone it
  // returns null.
  std::weak_ptr<State> weak = state_;
  previous_ = SetPingFactory([weak](const std::string& host) -> std::unique_ptr<IPing> {
    auto state = weak.lock();
    if (!state) return nullptr;
    state->started.push_back({host, Time::timeAsDouble(), false});
    return std::make_unique<SimulatedPing>(state, state->started.size() - 1, host);
  });
}

// Puts back the factory that was installed before, so overlapping tables must end in reverse order
// of creation.
SimulatedPingTable::~SimulatedPingTable() { SetPingFactory(std::move(previous_)); }

// Also affects pings already running, as they read the table on each poll. Without afterSeconds,
// 50 ms gives a delay of 0.05 seconds.
void SimulatedPingTable::Answer(const std::string& host, int ms, std::optional<double> afterSeconds) {
  state_->table[host] = {true, ms, afterSeconds ? *afterSeconds : ms / 1000.0};
}

void SimulatedPingTable::Never(const std::string& host) { state_->table[host] = {false, -1, 0}; }

std::vector<SimulatedPingTable::Started> SimulatedPingTable::started() const { return state_->started; }

// A ping that has answered still counts until it is destroyed.
size_t SimulatedPingTable::live() const {
  size_t n = 0;
  for (const auto& s : state_->started) n += s.destroyed ? 0 : 1;
  return n;
}

}  // namespace engine::testing
