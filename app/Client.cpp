#include "app/Client.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cmath>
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
#include "core/EditorServerList.h"
#include "core/FPS.h"
#include "core/LanguageComponents.h"
#include "core/LogViewer.h"
#include "core/ScreenShot.h"
#include "core/testUgui.h"
#include "core/test_uv.h"
#include "engine/object/TypeRegistry.h"
#include "scenes/ScenesTypes.h"
#include "scripting/lua/LuaManager.h"
#include "shell/fsm/ChangeSceneManager.h"
#include "shell/game/Game.h"
#include "shell/login/LoginBindings.h"
#include "shell/views/cinematic/AnimSecneLogic.h"
#include "shell/views/devlogin/LoginView.h"
#include "shell/views/launcher/SkipView.h"
#include "shell/views/loading/LoadingViews.h"
#include "shell/views/notice/NoticeViews.h"
#include "engine/value/ScriptError.h"
#include "engine/assets/AssetBundle.h"
#include "engine/audio/AudioTypes.h"
#include "engine/assets/PathGuard.h"
#include "engine/assets/Resources.h"
#include "engine/assets/SceneLoader.h"
#include "engine/canvas/CanvasTypes.h"
#include "engine/java/FakeAndroid.h"
#include "engine/raster/Frame.h"
#include "engine/render/ScreenCapture.h"
#include "engine/object/GameObject.h"
#include "engine/runtime/Application.h"
#include "engine/runtime/DeviceProfile.h"
#include "engine/runtime/Engine.h"
#include "engine/runtime/Input.h"
#include "engine/runtime/Log.h"
#include "engine/runtime/PlayerPrefs.h"
#include "engine/runtime/SceneManager.h"
#include "engine/skeleton/SkeletonAnimation.h"
#include "fx/FxTypes.h"
#include "ui/UITypes.h"
#include "engine/video/VideoPlayer.h"
#include "engine/runtime/Screen.h"
#include "engine/render/RenderTypes.h"
#include "engine/runtime/Time.h"
#include "engine/web/WebDriver.h"
#include "engine/widgets/UICamera.h"
#include "engine/widgets/WidgetTypes.h"
#include "engine/object/Transform.h"
#include "engine/render/Camera.h"
#include "engine/render/Physics.h"
#include "ui/UIManager.h"
#include "ui/View.h"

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
  engine::RegisterAudioTypes();
  engine::RegisterVideoTypes();
  engine::skeleton::RegisterSkeletonTypes();
  RegisterUITypes();
  RegisterFxTypes();  // the shader holder and the effect components of templates
  RegisterScenesTypes();
  RegisterLoopHeartbeat();
  RegisterLanguageComponents();
  // The developer tools of core, so that templates and component-by-name calls find them.
  auto& reg = engine::TypeRegistry::Instance();
  reg.Register<LogViewer>("LogViewer", "MonoBehaviour");
  reg.Register<FPS>("FPS", "MonoBehaviour");
  reg.Register<EditorServerList>("EditorServerList", "MonoBehaviour").Field("intervalAngle", &EditorServerList::intervalAngle);
  reg.Register<ScreenShot>("ScreenShot", "MonoBehaviour");
  reg.Register<testUgui>("testUgui", "MonoBehaviour");
  reg.Register<test_uv>("test_uv", "MonoBehaviour").Field("x1speed", &test_uv::x1speed).Field("y1speed", &test_uv::y1speed);
  // The shell's components: the root object and the scene-change sequencer it adds.
  RegisterGameType();
  reg.Register<ChangeSceneManager>("ChangeSceneManager", "MonoBehaviour");
  // The views of the road from start-up to the game, and the cinematic's and launcher's types.
  RegisterLoadingViews();
  RegisterNoticeViews();
  RegisterDevLoginViews();
  RegisterLauncherTypes();
  RegisterCinematicTypes();
  // The Lua binding sets of the libraries above the script host join the host's own (engine,
  // UI and script host), so that every state the host starts registers them all.
  AddLoginBindings(LuaManager::HostBindings());
}

// ---------------------------------------------------------------- buttons on the screen

std::vector<ScreenButton> ViewButtons(const std::string& viewName) {
  std::vector<ScreenButton> out;
  auto* ui = UIManager::InstanceIfExists();
  auto view = ui ? ui->GetView(viewName) : nullptr;
  auto root = view && view->IsShow() ? view->mTransform.lock() : nullptr;
  if (!root || !root->gameObject()->activeInHierarchy()) return out;
  for (const auto& collider : root->gameObject()->GetComponentsInChildren<engine::Collider>(false)) {
    if (!collider->isLive()) continue;
    auto go = collider->gameObject();
    const auto& parts = go->components();
    if (std::none_of(parts.begin(), parts.end(), [](const auto& c) {
          auto behaviour = std::dynamic_pointer_cast<engine::MonoBehaviour>(c);
          return behaviour && behaviour->HasMethod("OnClick");
        }))
      continue;
    auto camera = engine::UICamera::FindCameraForLayer(go->layer());
    if (!camera) continue;
    ScreenButton b;
    for (auto t = go->transform(); t && t != root; t = t->parent())
      b.path = t->gameObject()->name() + (b.path.empty() ? "" : "/" + b.path);
    const engine::Bounds bounds = collider->bounds();
    const engine::Vector3 lo = camera->WorldToScreenPoint(bounds.min()), hi = camera->WorldToScreenPoint(bounds.max());
    b.xMin = std::min(lo.x, hi.x);
    b.xMax = std::max(lo.x, hi.x);
    b.yMin = std::min(lo.y, hi.y);
    b.yMax = std::max(lo.y, hi.y);
    engine::RaycastHit hit;
    if (!engine::UICamera::Raycast({b.centreX(), b.centreY()}, &hit)) {
      b.coveredBy = "nothing";
    } else if (hit.gameObject() != go) {
      b.coveredBy = hit.gameObject()->name();
    }
    out.push_back(std::move(b));
  }
  return out;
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

// Where the start scene's file stands: "<package>/<sceneFolder>/<startScene>.json", both names
// checked by the path guard so that a package cannot point the client at files outside itself.
struct SceneFiles {
  std::string folder;     // the package's scene folder
  std::string startFile;  // the start scene's file in it
};

SceneFiles LocateScenes(const PackageInfo& package, const std::string& packageFolder) {
  const std::string file = (fs::path(packageFolder) / "package.json").string();
  std::string why;
  auto folder = engine::SafeJoin(packageFolder, package.sceneFolder, &why);
  if (!folder)
    errors::Format("'" + file + "': \"sceneFolder\" must be a folder inside the package, not '" +
                   OneLine(package.sceneFolder) + "' (" + why + ")");
  auto start = engine::SafeJoin(*folder, package.startScene + ".json", &why);
  if (!start)
    errors::Format("'" + file + "': \"startScene\" must be the name of a scene in the folder '" +
                   package.sceneFolder + "', not '" + OneLine(package.startScene) + "' (" + why + ")");
  return {folder->string(), start->string()};
}

// An input script must be a file; the input layer's own read would take a folder for an
// empty script.
void LoadInputScript(const std::string& path) {
  std::error_code ec;
  if (fs::exists(path, ec) && !fs::is_regular_file(path, ec))
    errors::IO("input script '" + path + "' is not a regular file");
  engine::Input::LoadScript(path);
}

// One run of the client, in the order RunClient takes its steps. Every step returns false
// when the run ends there (summary.exitCode says how); the destructor removes what the run
// hooked into the engine.
class ClientRun {
 public:
  ClientRun(const ClientOptions& options, std::ostream& out, std::ostream& err)
      : options_(options), out_(out), err_(err), timeline_(out) {}
  ~ClientRun() { RemoveHooks(); }
  ClientRun(const ClientRun&) = delete;
  ClientRun& operator=(const ClientRun&) = delete;

  // Stop conditions and the log level are checked before anything starts, so a typo fails fast.
  bool Parse() {
    for (const auto& u : options_.until) {
      ParsedCondition c{u, u, ""};
      if (auto eq = u.find('='); eq != std::string::npos) {
        c.name = u.substr(0, eq);
        c.arg = u.substr(eq + 1);
      }
      if (!StopConditions::Has(c.name)) return UsageError("unknown stop condition '" + u + "'");
      conditions_.push_back(c);
    }
    // "debug" is the info level plus the client's own lines for a person driving it: the
    // buttons of every view that opens, with their rectangles on the screen.
    std::string level = options_.logLevel;
    std::transform(level.begin(), level.end(), level.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    debugViews_ = level == "debug";
    auto parsed = engine::Debug::ParseLogLevel(debugViews_ ? "info" : level);
    if (!parsed) return UsageError("unknown log level '" + options_.logLevel + "'");
    shown_ = *parsed;
    // Log texts are kept for the frame's condition check only when a "log=" condition asks for them.
    keepLogTexts_ =
        std::any_of(conditions_.begin(), conditions_.end(), [](const ParsedCondition& c) { return c.name == "log"; });
    return true;
  }

  // The package description, its device profile, its scene files and the data folder.
  bool OpenPackage() {
    try {
      package_ = ReadPackageInfo(options_.packageFolder);
      scenes_ = LocateScenes(package_, options_.packageFolder);
      engine::DeviceProfile profile = engine::DeviceProfile::LoadFile(
          (fs::path(options_.packageFolder) / engine::DeviceProfile::kFileName).string());
      for (const auto& o : options_.deviceOverrides) profile.ApplyOverride(o);
      engine::DeviceProfile::SetCurrent(profile);
      std::error_code ec;
      fs::create_directories(options_.dataFolder, ec);
      if (!fs::is_directory(options_.dataFolder, ec))
        errors::IO("cannot create data folder '" + options_.dataFolder + "'");
    } catch (const ScriptError& e) {
      return Failure(e.what());
    }
    return true;
  }

  // The clock, the engine's log and scene hooks, the application and the input script.
  bool SetUpServices() {
    // The clock: a manual one stepped by the fixed step, or real time.
    std::shared_ptr<engine::Clock> clock;
    if (options_.fixedStep > 0) {
      manual_ = std::make_shared<engine::ManualClock>(
          std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
              .count());
      clock = manual_;
    } else {
      clock = std::make_shared<engine::RealClock>();
    }
    engine::Engine::Instance().SetClock(clock);
    engine::Debug::SetMainThread();
    engine::AttachWebToEngine();
    // Frames are drawn in software whenever something asks for pixels.
    engine::raster::Install();

    // The timeline shows every log message that passes the chosen level; the standard-error
    // sink is quieted so that nothing prints twice.
    engine::Debug::SetLogLevel(engine::LogLevel::None);
    logHook_ = engine::Debug::AddLogMessageReceivedThreaded(
        [this](const std::string& condition, const std::string&, engine::LogType type) {
          if (type == engine::LogType::Warning) ++warnings_;
          if (type == engine::LogType::Error || type == engine::LogType::Exception || type == engine::LogType::Assert)
            ++errorsSeen_;
          if (keepLogTexts_) {
            std::lock_guard<std::mutex> lock(gLogSeenMutex);
            gLogSeen.push_back(condition);
          }
          if (engine::Debug::Passes(type, shown_)) timeline_.Line(engine::Debug::LevelName(type), OneLine(condition));
        });
    sceneHook_ = engine::SceneManager::AddSceneLoaded([this](const engine::Scene& s, engine::LoadSceneMode mode) {
      timeline_.Line("scene", "loaded '" + s.name + "'" + (mode == engine::LoadSceneMode::Additive ? " (additive)" : ""));
    });
    hooked_ = true;

    engine::ApplicationConfig config;
    config.packageFolder = options_.packageFolder;
    config.persistentFolder = options_.dataFolder;
    config.version = package_.version;
    config.productName = package_.productName;
    config.identifier = package_.identifier;
    config.platform = *engine::ParseRuntimePlatform(package_.platform);
    try {
      engine::Application::Configure(config);
      // The desktop Android side answers the Java bridge; it reads the device profile that
      // the package's device.json and --device set.
      engine::java::FakeAndroid::Install();
      engine::Application::setTargetFrameRate(package_.targetFrameRate);
      engine::Application::setIsPlaying(true);
      if (!options_.inputScript.empty()) LoadInputScript(options_.inputScript);
    } catch (const ScriptError& e) {
      RemoveHooks();
      return Failure(e.what());
    }
    return true;
  }

  bool LoadStartScene() {
    timeline_.Line("client", "package '" + package_.productName + "' " + package_.version + " (" + package_.platform +
                                 "), " + std::to_string(engine::Screen::width()) + "x" +
                                 std::to_string(engine::Screen::height()) + ", " +
                                 (manual_ ? "fixed step" : "real time"));
    engine::SceneManager::SetSceneFolder(scenes_.folder);
    // Scenes are looked up in loaded bundles first, then as files of the package.
    engine::SceneLoader::Install(scenes_.folder);
    // The start scene comes from the package's bundle when it holds it, otherwise from its
    // file in the scene folder; never from a path of its own.
    engine::Resources::EnsureMounted();
    bool inBundle = false;
    for (const auto& b : engine::AssetBundle::GetAllLoadedAssetBundles())
      if (b->FindScene(package_.startScene)) inBundle = true;
    if (!engine::SceneManager::LoadScene(inBundle ? package_.startScene : scenes_.startFile)) {
      engine::Application::Shutdown();
      RemoveHooks();
      return Failure("cannot open the start scene '" + package_.startScene + "' of package '" +
                     options_.packageFolder + "'");
    }
    return true;
  }

  // Steps frames until a stop condition holds or a frame fails.
  void Run() {
    realStart_ = std::chrono::steady_clock::now();
    auto nextFrame = realStart_;
    try {
      while (reason_.empty()) {
        if (options_.frames && summary_.frames >= *options_.frames) {
          reason_ = "frames=" + std::to_string(*options_.frames);
          break;
        }
        if (manual_) {
          manual_->Advance(options_.fixedStep);
        } else {
          int fps = engine::Application::targetFrameRate();
          if (fps <= 0) fps = 30;
          nextFrame += std::chrono::microseconds(1000000 / fps);
          std::this_thread::sleep_until(nextFrame);
          if (std::chrono::steady_clock::now() - nextFrame > std::chrono::seconds(1))
            nextFrame = std::chrono::steady_clock::now();  // do not race to catch up after a stall
        }
        engine::Engine::Instance().Step();
        ++summary_.frames;
        if (debugViews_) ReportOpenedViews();
        if (engine::Engine::Instance().quitRequested()) reason_ = "quit";
        if (reason_.empty() && options_.seconds && engine::Time::timeAsDouble() >= *options_.seconds - 1e-9) {
          std::ostringstream r;
          r << "seconds=" << *options_.seconds;
          reason_ = r.str();
        }
        for (const auto& c : conditions_) {
          if (!reason_.empty()) break;
          if (Conditions()[c.name].test(c.arg)) reason_ = c.raw;
        }
        if (keepLogTexts_) {
          std::lock_guard<std::mutex> lock(gLogSeenMutex);
          gLogSeen.clear();
        }
      }
    } catch (const std::exception& e) {
      const std::string what = OneLine(e.what());
      timeline_.Line("client", "frame loop failed: " + what);
      err_ << "client: frame loop failed: " << what << "\n";
      reason_ = "failure";
      summary_.exitCode = 1;
    }
  }

  // The picture of the last frame, before anything is shut down.
  void Capture() {
    if (options_.capture.empty()) return;
    const int w = options_.captureWidth > 0 ? options_.captureWidth : engine::Screen::width();
    const int h = options_.captureHeight > 0 ? options_.captureHeight : engine::Screen::height();
    std::string error;
    if (engine::ScreenCapture::CaptureScreenshot(options_.capture, w, h, &error)) {
      timeline_.Line("client", "capture: " + options_.capture + " (" + std::to_string(w) + "x" + std::to_string(h) + ")");
    } else {
      timeline_.Line("client", "capture failed: " + error);
      err_ << "client: capture failed: " << error << "\n";
      if (summary_.exitCode == 0) summary_.exitCode = 1;
    }
  }

  // Shuts the application down and prints the summary line.
  void Report() {
    Capture();
    if (!engine::Application::quitting()) engine::Application::Shutdown();
    summary_.gameTime = engine::Time::timeAsDouble();
    summary_.realTime = std::chrono::duration<double>(std::chrono::steady_clock::now() - realStart_).count();
    summary_.stopReason = reason_;
    summary_.warnings = warnings_;
    summary_.errors = errorsSeen_;
    timeline_.Line("client", "stopped: " + reason_);
    RemoveHooks();

    std::ostringstream s;
    s << "summary: frames=" << summary_.frames << " game-time=" << std::fixed << std::setprecision(3)
      << summary_.gameTime << "s real-time=" << summary_.realTime << "s warnings=" << summary_.warnings
      << " errors=" << summary_.errors << " stop=" << reason_ << "\n";
    out_ << s.str() << std::flush;
  }

  const RunSummary& summary() const { return summary_; }

 private:
  bool UsageError(const std::string& message) {
    err_ << "client: " << message << "\n\n" << ClientUsage();
    summary_.exitCode = 2;
    return false;
  }
  bool Failure(const std::string& message) {
    err_ << "client: " << message << "\n";
    summary_.exitCode = 1;
    return false;
  }
  // Prints each view that opened since the last frame with its buttons where they stand on
  // the screen, so that a person can write taps for them.
  void ReportOpenedViews() {
    auto* ui = UIManager::InstanceIfExists();
    std::vector<std::string> shown = ui ? ui->ShownViewNames() : std::vector<std::string>{};
    auto px = [](float v) { return std::to_string(static_cast<long>(std::lround(v))); };
    for (const auto& name : shown) {
      if (std::find(shownViews_.begin(), shownViews_.end(), name) != shownViews_.end()) continue;
      const auto buttons = ViewButtons(name);
      timeline_.Line("debug", "view '" + name + "' opened on a " + std::to_string(engine::Screen::width()) + "x" +
                                  std::to_string(engine::Screen::height()) + " screen, " +
                                  std::to_string(buttons.size()) + " button(s)");
      for (const auto& b : buttons) {
        timeline_.Line("debug", "  button '" + name + "/" + b.path + "' x " + px(b.xMin) + ".." + px(b.xMax) + " y " +
                                    px(b.yMin) + ".." + px(b.yMax) + ": tap " + px(b.centreX()) + " " +
                                    px(b.centreY()) + (b.coveredBy.empty() ? "" : ", but a tap there reaches " + b.coveredBy));
      }
    }
    shownViews_ = std::move(shown);
  }
  void RemoveHooks() {
    if (!hooked_) return;
    hooked_ = false;
    engine::SceneManager::RemoveSceneLoaded(sceneHook_);
    engine::Debug::RemoveLogMessageReceivedThreaded(logHook_);
    engine::Debug::SetLogLevel(engine::LogLevel::Info);
  }

  const ClientOptions& options_;
  std::ostream& out_;
  std::ostream& err_;
  RunSummary summary_;
  std::vector<ParsedCondition> conditions_;
  engine::LogLevel shown_ = engine::LogLevel::Info;
  bool keepLogTexts_ = false;
  bool debugViews_ = false;
  std::vector<std::string> shownViews_;  // the views shown at the last frame (debug level)
  PackageInfo package_;
  SceneFiles scenes_;
  std::shared_ptr<engine::ManualClock> manual_;
  Timeline timeline_;
  std::atomic<size_t> warnings_{0}, errorsSeen_{0};
  int logHook_ = 0, sceneHook_ = 0;
  bool hooked_ = false;
  std::chrono::steady_clock::time_point realStart_ = std::chrono::steady_clock::now();
  std::string reason_;
};

}  // namespace

RunSummary RunClient(const ClientOptions& options, std::ostream& out, std::ostream& err) {
  RegisterBuiltInConditions();
  RegisterClientTypes();
  ClientRun run(options, out, err);
  if (run.Parse() && run.OpenPackage() && run.SetUpServices() && run.LoadStartScene()) {
    run.Run();
    run.Report();
  }
  return run.summary();
}

}  // namespace app
