// Kept in its own file: only programs that run the engine frame loop pull it in.
#include "engine/runtime/Engine.h"
#include "engine/runtime/Log.h"
#include "engine/runtime/Time.h"
#include "engine/web/WebConfig.h"
#include "engine/web/WebDriver.h"

namespace engine {

void AttachWebToEngine() {
  static bool attached = false;
  WebDriver::Instance().SetClockSource([] { return Time::realtimeSinceStartupAsDouble(); });
  WebConfig::SetLogSink([](WebLogLevel level, const std::string& message) {
    switch (level) {
      case WebLogLevel::Info: Debug::Log(message); break;
      case WebLogLevel::Warning: Debug::LogWarning(message); break;
      case WebLogLevel::Error: Debug::LogError(message); break;
    }
  });
  if (attached) return;
  attached = true;
  Engine::Instance().AddServiceHook(FramePhase::Begin, [] { WebDriver::Instance().Tick(); });
}

}  // namespace engine
