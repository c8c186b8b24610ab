/*
 * Holds the settings and the log sink in a single state object behind one mutex. Reads hand out
 * copies, so no caller keeps a reference that another thread could change.
 */
#include "engine/web/WebConfig.h"

#include <mutex>

namespace engine {
namespace {
struct ConfigState {
  std::mutex mu;
  WebSettings settings;
  WebLogSink sink;
};
ConfigState& State() {
  static ConfigState s;
  return s;
}
}  // namespace

WebSettings WebConfig::Get() {
  auto& s = State();
  std::lock_guard<std::mutex> lock(s.mu);
  return s.settings;
}

void WebConfig::Set(const WebSettings& v) {
  auto& s = State();
  std::lock_guard<std::mutex> lock(s.mu);
  s.settings = v;
}

void WebConfig::SetExtraCaFile(const std::string& path) {
  auto& s = State();
  std::lock_guard<std::mutex> lock(s.mu);
  s.settings.extraCaFile = path;
}

void WebConfig::SetLogSink(WebLogSink sink) {
  auto& s = State();
  std::lock_guard<std::mutex> lock(s.mu);
  s.sink = std::move(sink);
}

void WebConfig::Log(WebLogLevel level, const std::string& message) {
  WebLogSink sink;
  {
    auto& s = State();
    std::lock_guard<std::mutex> lock(s.mu);
    sink = s.sink;
  }
  // Called on the copy after the lock is released: a sink that itself uses WebConfig would
  // otherwise deadlock on the mutex.
  if (sink) sink(level, message);
}

void WebConfig::ResetForTests() {
  auto& s = State();
  std::lock_guard<std::mutex> lock(s.mu);
  s.settings = WebSettings{};
  s.sink = nullptr;
}

}  // namespace engine
