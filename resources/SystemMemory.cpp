/*
 * Reports the memory size from the test value when set, otherwise asking the engine on each call.
 */
#include "resources/SystemMemory.h"

#include "engine/runtime/Screen.h"

namespace {
std::optional<int64_t>& Override() {
  static std::optional<int64_t> mb;
  return mb;
}
}  // namespace

namespace SystemMemory {
int64_t MB() {
  if (Override()) return *Override();
  return static_cast<int64_t>(engine::SystemInfo::systemMemorySize());
}
void SetMBForTests(std::optional<int64_t> mb) { Override() = mb; }
// Exactly 5400 is not high; 5401 is.
bool IsHighMemery() { return MB() > 5400; }
}  // namespace SystemMemory
