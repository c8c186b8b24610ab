/*
 * Routes each message to the installed sink, or by level to the engine's Debug log when none is
 * set, with one mutex guarding the sink.
 */
#include "engine/assets/AssetLog.h"

#include <mutex>

#include "engine/runtime/Log.h"

namespace engine {
namespace {
std::mutex g_mu;
AssetLogSink& Sink() {
  static AssetLogSink sink;
  return sink;
}
void Emit(AssetLogLevel level, const std::string& message) {
  AssetLogSink sink;
  {
    // The lock covers just the copy; the sink runs unlocked, so it may itself log or install
    // another sink without deadlock.
    std::lock_guard<std::mutex> lock(g_mu);
    sink = Sink();
  }
  if (sink) {
    sink(level, message);
  } else if (level == AssetLogLevel::Error) {
    Debug::LogError(message);
  } else if (level == AssetLogLevel::Warning) {
    Debug::LogWarning(message);
  } else {
    Debug::Log(message);
  }
}
}  // namespace

void SetAssetLogSink(AssetLogSink sink) {
  std::lock_guard<std::mutex> lock(g_mu);
  Sink() = std::move(sink);
}
void AssetLogError(const std::string& message) { Emit(AssetLogLevel::Error, message); }
void AssetLogInfo(const std::string& message) { Emit(AssetLogLevel::Info, message); }

}  // namespace engine
