#pragma once
// Named cost-time clocks: the seconds spent since a key's start point, written to the engine
// log. Start points are taken in every build; the logs are silent in release builds.
// Main thread only.
#include <map>
#include <optional>
#include <string>

class DebugToolsUtils {
 public:
  // Stores the real time since start-up under `key`, replacing an earlier start.
  static void StartRecordCostTime(const std::string& key);
  // "<logInfo or key> costTime:<seconds>"; the start point stays.
  static void LogTime(const std::string& key, const std::optional<std::string>& logInfo);
  // "<key> <logInfo> costTime:<seconds since the previous step>"; the start point moves to now.
  static void LogStepTime(const std::string& key, const std::optional<std::string>& logInfo);

  // The start points (real time since start-up, seconds).
  static const std::map<std::string, float>& recordTimeDic();
  static void ResetForTests();
};
