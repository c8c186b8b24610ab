#pragma once
// The device's system memory for the release rule: above 5400 MB loaded assets are never
// released. Read from the engine's device profile; tests set a value instead.
#include <cstdint>
#include <optional>

namespace SystemMemory {
// Megabytes: the test value when set, else engine::SystemInfo::systemMemorySize().
int64_t MB();
// Null restores the engine's value.
void SetMBForTests(std::optional<int64_t> mb);
// More than 5400 MB (CustomQualitySetting.IsHighMemery).
bool IsHighMemery();
}  // namespace SystemMemory
