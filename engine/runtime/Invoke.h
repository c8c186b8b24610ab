#pragma once
// Delayed and repeating calls of a behaviour's method by name (MonoBehaviour::Invoke and
// friends forward here). Engine::Step fires them in its routine step, in the order they were
// scheduled.
#include <cstddef>
#include <memory>
#include <string>

namespace engine {

class MonoBehaviour;

class Invokes {
 public:
  // `rate` <= 0 schedules a single call.
  static void Schedule(const std::shared_ptr<MonoBehaviour>& host, const std::string& method, double delay,
                       double rate);
  static void Cancel(const MonoBehaviour* host);
  static void Cancel(const MonoBehaviour* host, const std::string& method);
  static bool IsInvoking(const MonoBehaviour* host);
  static bool IsInvoking(const MonoBehaviour* host, const std::string& method);
  static size_t Count();

  static void Step();  // fires what is due at the current game time
  static void ResetForTests();
};

}  // namespace engine
