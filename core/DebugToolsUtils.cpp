/*
 * Measures the time since named start points and writes it to the debug log. StartRecordCostTime
 * sets or overwrites a start point, LogTime reports the time since it and leaves it in place, and
 * LogStepTime also moves it to the present.
 */
#include "core/DebugToolsUtils.h"

#include "core/DotNetFormat.h"
#include "core/Global.h"
#include "engine/runtime/Log.h"
#include "engine/runtime/Time.h"

namespace {
std::map<std::string, float>& Records() {
  static std::map<std::string, float> records;
  return records;
}

// The start point of `key`, or null after logging the missing key.
float* Find(const std::string& key) {
  auto it = Records().find(key);
  if (it == Records().end()) {
    engine::Debug::LogError("耗时统计key 未找到 key:" + key);
    return nullptr;
  }
  // Stays valid while other keys are added, because std::map does not move its entries;
  // LogStepTime writes through it.
  return &it->second;
}
}  // namespace

void DebugToolsUtils::StartRecordCostTime(const std::string& key) {
  Records()[key] = engine::Time::realtimeSinceStartup();
}

void DebugToolsUtils::LogTime(const std::string& key, const std::optional<std::string>& logInfo) {
  if (Global::isRelease()) return;
  const float* start = Find(key);
  if (!start) return;
  const float elapsed = engine::Time::realtimeSinceStartup() - *start;
  engine::Debug::Log(logInfo.value_or(key) + " costTime:" + DotNetFormat::ToString(elapsed));
}

void DebugToolsUtils::LogStepTime(const std::string& key, const std::optional<std::string>& logInfo) {
  // Tested before the lookup, so a release build does not log missing keys either.
  if (Global::isRelease()) return;
  float* start = Find(key);
  if (!start) return;
  const float now = engine::Time::realtimeSinceStartup();
  // With a start at 10.0, calls at 12.5 and 13.0 log 2.5 and 0.5.
  const float elapsed = now - *start;
  *start = now;
  engine::Debug::Log((logInfo ? key + " " + *logInfo : key) + " costTime:" + DotNetFormat::ToString(elapsed));
}

const std::map<std::string, float>& DebugToolsUtils::recordTimeDic() { return Records(); }

void DebugToolsUtils::ResetForTests() { Records().clear(); }
