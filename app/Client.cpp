#include "app/Client.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <map>
#include <mutex>
#include <ostream>
#include <sstream>
#include <thread>

#include <nlohmann/json.hpp>

#include "app/LoopHeartbeat.h"
#include "engine/value/ScriptError.h"
#include "engine/assets/SceneLoader.h"
#include "engine/canvas/CanvasTypes.h"
#include "engine/object/GameObject.h"
#include "engine/runtime/Application.h"
#include "engine/runtime/DeviceProfile.h"
#include "engine/runtime/Engine.h"
#include "engine/runtime/Input.h"
#include "engine/runtime/Log.h"
#include "engine/runtime/PlayerPrefs.h"
#include "engine/runtime/SceneManager.h"
#include "engine/runtime/Screen.h"
#include "engine/render/RenderTypes.h"
#include "engine/runtime/Time.h"
#include "engine/web/WebDriver.h"
#include "engine/widgets/WidgetTypes.h"

namespace fs = std::filesystem;

namespace app {

// ---------------------------------------------------------------- package

PackageInfo ReadPackageInfo(const std::string& folder) {
  std::error_code ec;
  if (!fs::is_directory(folder, ec)) errors::IO("package folder '" + folder + "' does not exist");
  fs::path file = fs::path(folder) / "package.json";
  std::ifstream in(file, std::ios::binary);
  if (!in) errors::IO("cannot read '" + file.string() + "'");
  std::stringstream ss;
  ss << in.rdbuf();
  nlohmann::json j = nlohmann::json::parse(ss.str(), nullptr, false);
  if (j.is_discarded() || !j.is_object()) errors::Format("'" + file.string() + "' is not a JSON object");
  PackageInfo p;
  auto text = [&](const char* key, std::string& out, bool required) {
    if (!j.contains(key)) {
      if (required) errors::Format("'" + file.string() + "' has no \"" + key + "\"");
      return;
    }
    if (!j[key].is_string() || j[key].get<std::string>().empty())
      errors::Format("'" + file.string() + "': \"" + key + "\" must be a non-empty string");
    out = j[key].get<std::string>();
  };
  text("productName", p.productName, false);
  text("identifier", p.identifier, false);
  text("version", p.version, false);
  text("startScene", p.startScene, true);
  text("sceneFolder", p.sceneFolder, false);
  text("platform", p.platform, false);
  if (j.contains("targetFrameRate")) {
    if (!j["targetFrameRate"].is_number_integer() || j["targetFrameRate"].get<int64_t>() < 1 ||
        j["targetFrameRate"].get<int64_t>() > 240)
      errors::Format("'" + file.string() + "': \"targetFrameRate\" must be a whole number from 1 to 240");
    p.targetFrameRate = j["targetFrameRate"].get<int>();
  }
  if (!engine::ParseRuntimePlatform(p.platform))
    errors::Format("'" + file.string() + "': unknown platform '" + p.platform + "'");
  return p;
}

// ---------------------------------------------------------------- stop conditions

namespace {
struct ConditionEntry {
  std::string help;
  StopConditions::Test test;
};
std::map<std::string, ConditionEntry>& Conditions() {
  static std::map<std::string, ConditionEntry> table;
  return table;
}
std::mutex gLogSeenMutex;
std::vector<std::string> gLogSeen;  // log texts seen since the last check, for "log=TEXT"

void RegisterBuiltInConditions() {
  auto& t = Conditions();
  if (!t.count("scene"))
    t["scene"] = {"scene=NAME: the active scene is NAME",
                  [](const std::string& arg) { return engine::SceneManager::GetActiveScene().name == arg; }};
  if (!t.count("quit"))
    t["quit"] = {"quit: the application asked to quit", [](const std::string&) { return engine::Application::quitting(); }};
  if (!t.count("log"))
    t["log"] = {"log=TEXT: a log line contains TEXT", [](const std::string& arg) {
                  std::lock_guard<std::mutex> lock(gLogSeenMutex);
                  for (const auto& s : gLogSeen)
                    if (s.find(arg) != std::string::npos) return true;
                  return false;
                }};
}
}  // namespace

void StopConditions::Register(const std::string& name, const std::string& help, Test test) {
  Conditions()[name] = {help, std::move(test)};
}
bool StopConditions::Has(const std::string& name) {
  RegisterBuiltInConditions();
  return Conditions().count(name) > 0;
}
std::vector<std::pair<std::string, std::string>> StopConditions::List() {
  RegisterBuiltInConditions();
  std::vector<std::pair<std::string, std::string>> out;
  for (const auto& [k, v] : Conditions()) out.emplace_back(k, v.help);
  return out;
}
void StopConditions::ResetForTests() {
  Conditions().clear();
  std::lock_guard<std::mutex> lock(gLogSeenMutex);
  gLogSeen.clear();
}

void RegisterClientTypes() {
  // Scene and template files create components by registered name.
  engine::RegisterRenderTypes();
  engine::RegisterWidgetTypes();
  engine::RegisterCanvasTypes();
  RegisterLoopHeartbeat();
}

// ---------------------------------------------------------------- timeline

namespace {

class Timeline {
 public:
  explicit Timeline(std::ostream& out) : out_(out) {}
  void Line(const std::string& category, const std::string& text) {
    std::lock_guard<std::mutex> lock(mutex_);
    std::ostringstream s;
    s << "[" << std::fixed << std::setprecision(3) << std::setw(9) << engine::Time::timeAsDouble() << " f"
      << std::setw(6) << std::left << engine::Time::frameCount() << std::right << "] " << std::setw(9) << std::left
      << category << std::right << " " << text << "\n";
    out_ << s.str() << std::flush;
  }

 private:
  std::ostream& out_;
  std::mutex mutex_;
};

struct ParsedCondition {
  std::string raw, name, arg;
};

std::string OneLine(std::string s) {
  for (auto& c : s)
    if (c == '\n' || c == '\r') c = ' ';
  return s;
}

}  // namespace

RunSummary RunClient(const ClientOptions& options, std::ostream& out, std::ostream& err) {
  RunSummary summary;
  RegisterBuiltInConditions();
  RegisterClientTypes();

  // Stop conditions are checked before anything starts, so a typo fails fast.
  std::vector<ParsedCondition> conditions;
  for (const auto& u : options.until) {
    ParsedCondition c{u, u, ""};
    if (auto eq = u.find('='); eq != std::string::npos) {
      c.name = u.substr(0, eq);
      c.arg = u.substr(eq + 1);
    }
    if (!StopConditions::Has(c.name)) {
      err << "client: unknown stop condition '" << u << "'\n";
      summary.exitCode = 2;
      return summary;
    }
    conditions.push_back(c);
  }
  auto level = engine::Debug::ParseLogLevel(options.logLevel);
  if (!level) {
    err << "client: unknown log level '" << options.logLevel << "'\n";
    summary.exitCode = 2;
    return summary;
  }

  PackageInfo package;
  try {
    package = ReadPackageInfo(options.packageFolder);
    engine::DeviceProfile profile =
        engine::DeviceProfile::LoadFile((fs::path(options.packageFolder) / engine::DeviceProfile::kFileName).string());
    for (const auto& o : options.deviceOverrides) profile.ApplyOverride(o);
    engine::DeviceProfile::SetCurrent(profile);
    std::error_code ec;
    fs::create_directories(options.dataFolder, ec);
    if (!fs::is_directory(options.dataFolder, ec)) errors::IO("cannot create data folder '" + options.dataFolder + "'");
  } catch (const ScriptError& e) {
    err << "client: " << e.what() << "\n";
    summary.exitCode = 1;
    return summary;
  }

  // The clock: a manual one stepped by the fixed step, or real time.
  std::shared_ptr<engine::ManualClock> manual;
  std::shared_ptr<engine::Clock> clock;
  if (options.fixedStep > 0) {
    manual = std::make_shared<engine::ManualClock>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch()).count());
    clock = manual;
  } else {
    clock = std::make_shared<engine::RealClock>();
  }
  engine::Engine::Instance().SetClock(clock);
  engine::Debug::SetMainThread();
  engine::AttachWebToEngine();

  Timeline timeline(out);
  // The timeline shows every log message that passes the chosen level; the standard-error
  // sink is quieted so that nothing prints twice.
  engine::Debug::SetLogLevel(engine::LogLevel::None);
  std::atomic<size_t> warnings{0}, errorsSeen{0};
  const engine::LogLevel shown = *level;
  // Log texts are kept for the frame's condition check only when a "log=" condition asks for them.
  const bool keepLogTexts =
      std::any_of(conditions.begin(), conditions.end(), [](const ParsedCondition& c) { return c.name == "log"; });
  int logHook = engine::Debug::AddLogMessageReceivedThreaded(
      [&](const std::string& condition, const std::string&, engine::LogType type) {
        if (type == engine::LogType::Warning) ++warnings;
        if (type == engine::LogType::Error || type == engine::LogType::Exception || type == engine::LogType::Assert)
          ++errorsSeen;
        if (keepLogTexts) {
          std::lock_guard<std::mutex> lock(gLogSeenMutex);
          gLogSeen.push_back(condition);
        }
        if (engine::Debug::Passes(type, shown)) timeline.Line(engine::Debug::LevelName(type), OneLine(condition));
      });
  int sceneHook = engine::SceneManager::AddSceneLoaded([&](const engine::Scene& s, engine::LoadSceneMode mode) {
    timeline.Line("scene", "loaded '" + s.name + "'" + (mode == engine::LoadSceneMode::Additive ? " (additive)" : ""));
  });

  auto cleanup = [&] {
    engine::SceneManager::RemoveSceneLoaded(sceneHook);
    engine::Debug::RemoveLogMessageReceivedThreaded(logHook);
    engine::Debug::SetLogLevel(engine::LogLevel::Info);
  };

  engine::ApplicationConfig config;
  config.packageFolder = options.packageFolder;
  config.persistentFolder = options.dataFolder;
  config.version = package.version;
  config.productName = package.productName;
  config.identifier = package.identifier;
  config.platform = *engine::ParseRuntimePlatform(package.platform);
  try {
    engine::Application::Configure(config);
    engine::Application::setTargetFrameRate(package.targetFrameRate);
    engine::Application::setIsPlaying(true);
    if (!options.inputScript.empty()) engine::Input::LoadScript(options.inputScript);
  } catch (const ScriptError& e) {
    err << "client: " << e.what() << "\n";
    cleanup();
    summary.exitCode = 1;
    return summary;
  }

  timeline.Line("client", "package '" + package.productName + "' " + package.version + " (" + package.platform + "), " +
                              std::to_string(engine::Screen::width()) + "x" + std::to_string(engine::Screen::height()) +
                              ", " + (manual ? "fixed step" : "real time"));

  const std::string sceneFolder = (fs::path(options.packageFolder) / package.sceneFolder).string();
  engine::SceneManager::SetSceneFolder(sceneFolder);
  // Scenes are looked up in loaded bundles first, then as files of the package.
  engine::SceneLoader::Install(sceneFolder);
  if (!engine::SceneManager::LoadScene(package.startScene)) {
    err << "client: cannot open the start scene '" << package.startScene << "' of package '" << options.packageFolder
        << "'\n";
    engine::Application::Shutdown();
    cleanup();
    summary.exitCode = 1;
    return summary;
  }

  auto realStart = std::chrono::steady_clock::now();
  auto nextFrame = realStart;
  std::string reason;
  try {
    while (reason.empty()) {
      if (options.frames && summary.frames >= *options.frames) {
        reason = "frames=" + std::to_string(*options.frames);
        break;
      }
      if (manual) {
        manual->Advance(options.fixedStep);
      } else {
        int fps = engine::Application::targetFrameRate();
        if (fps <= 0) fps = 30;
        nextFrame += std::chrono::microseconds(1000000 / fps);
        std::this_thread::sleep_until(nextFrame);
        if (std::chrono::steady_clock::now() - nextFrame > std::chrono::seconds(1))
          nextFrame = std::chrono::steady_clock::now();  // do not race to catch up after a stall
      }
      engine::Engine::Instance().Step();
      ++summary.frames;
      if (engine::Engine::Instance().quitRequested()) reason = "quit";
      if (reason.empty() && options.seconds && engine::Time::timeAsDouble() >= *options.seconds - 1e-9)
      {
        std::ostringstream r;
        r << "seconds=" << *options.seconds;
        reason = r.str();
      }
      for (const auto& c : conditions) {
        if (!reason.empty()) break;
        if (Conditions()[c.name].test(c.arg)) reason = c.raw;
      }
      if (keepLogTexts) {
        std::lock_guard<std::mutex> lock(gLogSeenMutex);
        gLogSeen.clear();
      }
    }
  } catch (const std::exception& e) {
    timeline.Line("client", std::string("frame loop failed: ") + OneLine(e.what()));
    reason = "failure";
    summary.exitCode = 3;
  }

  if (!engine::Application::quitting()) engine::Application::Shutdown();
  summary.gameTime = engine::Time::timeAsDouble();
  summary.realTime = std::chrono::duration<double>(std::chrono::steady_clock::now() - realStart).count();
  summary.stopReason = reason;
  summary.warnings = warnings;
  summary.errors = errorsSeen;
  timeline.Line("client", "stopped: " + reason);
  cleanup();

  std::ostringstream s;
  s << "summary: frames=" << summary.frames << " game-time=" << std::fixed << std::setprecision(3) << summary.gameTime
    << "s real-time=" << summary.realTime << "s warnings=" << summary.warnings << " errors=" << summary.errors
    << " stop=" << reason << "\n";
  out << s.str() << std::flush;
  return summary;
}

}  // namespace app
