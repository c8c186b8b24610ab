/*
 * Holds the process-wide application state and ties it to the frame loop, the preference store and
 * the URL opener processes. The state lives in one AppState behind a mutex, except for two atomics
 * that are read without it. The mutex is released before calls into the engine, the log or the
 * preference store, so code reached from there can use Application again without deadlock. Quit
 * only raises a flag and asks the loop to stop; the end-of-frame hook sees the flag and runs
 * Shutdown, which a client may also call directly.
 */
#include "engine/runtime/Application.h"

#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <mutex>

#include "engine/value/ScriptError.h"
#include "engine/runtime/Engine.h"
#include "engine/runtime/Input.h"
#include "engine/runtime/Log.h"
#include "engine/runtime/PlayerPrefs.h"

// Passed to posix_spawnp so that the opener inherits this process's environment. POSIX leaves the
// declaration to the program.
extern char** environ;

namespace engine {
namespace {

struct AppState {
  std::mutex mutex;
  ApplicationConfig config;
  // Read on every bus send and call by name; written only at start and stop. A flag of its
  // own (nothing else is published through it), so reads take no lock.
  std::atomic<bool> isPlaying{true};
  int targetFrameRate = -1;
  bool runInBackground = false;
  std::vector<std::string> openedUrls;
  // Processes started by OpenURL and not yet collected. Each needs a waitpid, or it stays behind
  // as a zombie after it exits.
  std::vector<pid_t> openers;
  bool quitting = false;
  // Set by the first Shutdown. Separate from quitting because Shutdown can run without Quit and
  // can run more than once, while the quit event must go out once.
  bool quitSent = false;
  std::atomic<int> reachability{static_cast<int>(NetworkReachability::ReachableViaLocalAreaNetwork)};
};

// The static is built on the first call, and C++ makes that initialisation thread-safe.
AppState& A() {
  static AppState s;
  return s;
}

// Used for both directions, so a name that is printed parses back to the same value. An enum value
// without a row prints as "Unknown" and cannot be parsed.
constexpr std::pair<RuntimePlatform, const char*> kPlatforms[] = {
    {RuntimePlatform::OSXEditor, "OSXEditor"},         {RuntimePlatform::OSXPlayer, "OSXPlayer"},
    {RuntimePlatform::WindowsPlayer, "WindowsPlayer"}, {RuntimePlatform::WindowsEditor, "WindowsEditor"},
    {RuntimePlatform::IPhonePlayer, "IPhonePlayer"},   {RuntimePlatform::Android, "Android"},
    {RuntimePlatform::LinuxPlayer, "LinuxPlayer"},     {RuntimePlatform::LinuxEditor, "LinuxEditor"},
};

bool IsWebUrl(const std::string& url) {
  // Eight characters are enough for the longer of the two prefixes, and substr copes with shorter
  // input. Lowering the case makes an upper-case scheme match too.
  std::string lower = url.substr(0, 8);
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return lower.rfind("http://", 0) == 0 || lower.rfind("https://", 0) == 0;
}

// Collects opener processes that have finished.
void ReapOpeners(bool wait) {
  auto& s = A();
  std::vector<pid_t> pids;
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    // Takes the list out under the lock so that a waitpid that may block runs without it, and two
    // callers never wait for the same process.
    pids.swap(s.openers);
  }
  std::vector<pid_t> running;
  for (pid_t pid : pids) {
    int status = 0;
    pid_t r;
    // A signal can interrupt the wait, which says nothing about the child, so the call is
    // repeated.
    do {
      r = ::waitpid(pid, &status, wait ? 0 : WNOHANG);
    } while (r < 0 && errno == EINTR);
    // With WNOHANG, 0 means still running. A collected process returns its pid and a failed wait
    // returns -1; both drop off the list.
    if (r == 0) running.push_back(pid);
  }
  if (!running.empty()) {
    std::lock_guard<std::mutex> lock(s.mutex);
    // Appends instead of assigning, because OpenURL may have added processes while the list was
    // out.
    s.openers.insert(s.openers.end(), running.begin(), running.end());
  }
}

}  // namespace

std::string RuntimePlatformName(RuntimePlatform p) {
  for (const auto& [v, n] : kPlatforms) {
    if (v == p) return n;
  }
  return "Unknown";
}

std::optional<RuntimePlatform> ParseRuntimePlatform(std::string_view name) {
  for (const auto& [v, n] : kPlatforms) {
    if (name == n) return v;
  }
  return std::nullopt;
}

void Application::Configure(const ApplicationConfig& config) {
  auto& s = A();
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    s.config = config;
  }
  // The config only supplies the starting value. Later setInternetReachability calls change the
  // atomic and leave the stored config as it was.
  s.reachability.store(static_cast<int>(config.internetReachability));
  InstallServiceHooks();
  if (!config.persistentFolder.empty()) PlayerPrefs::Open(config.persistentFolder);
}

ApplicationConfig Application::config() {
  auto& s = A();
  std::lock_guard<std::mutex> lock(s.mutex);
  return s.config;
}

std::string Application::dataPath() {
  auto& s = A();
  std::lock_guard<std::mutex> lock(s.mutex);
  return s.config.packageFolder;
}

std::string Application::streamingAssetsPath() {
  auto& s = A();
  std::lock_guard<std::mutex> lock(s.mutex);
  if (!s.config.streamingAssetsPath.empty()) return s.config.streamingAssetsPath;
  // Without a package folder the result stays empty; appending anyway would give
  // "/StreamingAssets" at the file system root.
  if (s.config.packageFolder.empty()) return {};
  return s.config.packageFolder + "/StreamingAssets";
}

std::string Application::persistentDataPath() {
  auto& s = A();
  std::lock_guard<std::mutex> lock(s.mutex);
  return s.config.persistentFolder;
}

std::string Application::temporaryCachePath() {
  auto& s = A();
  std::lock_guard<std::mutex> lock(s.mutex);
  if (!s.config.temporaryCachePath.empty()) return s.config.temporaryCachePath;
  if (s.config.persistentFolder.empty()) return {};
  return s.config.persistentFolder + "/cache";
}

std::string Application::version() {
  auto& s = A();
  std::lock_guard<std::mutex> lock(s.mutex);
  return s.config.version;
}

std::string Application::productName() {
  auto& s = A();
  std::lock_guard<std::mutex> lock(s.mutex);
  return s.config.productName;
}

std::string Application::identifier() {
  auto& s = A();
  std::lock_guard<std::mutex> lock(s.mutex);
  return s.config.identifier;
}

RuntimePlatform Application::platform() {
  auto& s = A();
  std::lock_guard<std::mutex> lock(s.mutex);
  return s.config.platform;
}

// Writes into the stored config, so config() reports the new platform too, until the next
// Configure replaces it.
void Application::setPlatform(RuntimePlatform p) {
  auto& s = A();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.config.platform = p;
}

bool Application::isPlaying() { return A().isPlaying.load(std::memory_order_acquire); }

void Application::setIsPlaying(bool playing) { A().isPlaying.store(playing, std::memory_order_release); }

int Application::targetFrameRate() {
  auto& s = A();
  std::lock_guard<std::mutex> lock(s.mutex);
  return s.targetFrameRate;
}

void Application::setTargetFrameRate(int fps) {
  auto& s = A();
  std::lock_guard<std::mutex> lock(s.mutex);
  // Zero and negative values all mean "the platform's default".
  s.targetFrameRate = fps > 0 ? fps : -1;
}

bool Application::runInBackground() {
  auto& s = A();
  std::lock_guard<std::mutex> lock(s.mutex);
  return s.runInBackground;
}

void Application::setRunInBackground(bool run) {
  auto& s = A();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.runInBackground = run;
}

SystemLanguage Application::systemLanguage() { return DeviceProfile::Current().systemLanguage; }

NetworkReachability Application::internetReachability() {
  return static_cast<NetworkReachability>(A().reachability.load());
}

void Application::setInternetReachability(NetworkReachability r) { A().reachability.store(static_cast<int>(r)); }

void Application::OpenURL(const std::string& url) {
  auto& s = A();
  bool handOff;
  std::string opener;
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    // Recorded before any check, so URLs that are not handed off still show up in openedURLs.
    s.openedUrls.push_back(url);
    handOff = s.config.openUrlOnDesktop && IsWebUrl(url);
    opener = s.config.urlOpener;
  }
  if (!handOff) return;
  // An argument ends at its first NUL, so the program would receive a shorter URL than the one
  // recorded.
  if (url.find('\0') != std::string::npos) return;
  // The argument vector starts with the program name and must end with a null pointer. It points
  // into opener and url, which both outlive the call.
  std::vector<char*> argv{opener.data(), const_cast<char*>(url.c_str()), nullptr};
  pid_t pid = 0;
  int rc = ::posix_spawnp(&pid, opener.c_str(), nullptr, nullptr, argv.data(), environ);
  // posix_spawnp returns the error number itself, so the message uses rc and not errno.
  if (rc != 0) {
    Debug::LogError("Application.OpenURL: cannot start " + opener + ": " + std::strerror(rc));
    return;
  }
  std::lock_guard<std::mutex> lock(s.mutex);
  s.openers.push_back(pid);
}

std::vector<std::string> Application::openedURLs() {
  auto& s = A();
  std::lock_guard<std::mutex> lock(s.mutex);
  return s.openedUrls;
}

void Application::WaitForUrlOpeners() { ReapOpeners(true); }

void Application::Quit() {
  {
    auto& s = A();
    std::lock_guard<std::mutex> lock(s.mutex);
    // Set before RequestQuit so that the end-of-frame hook finds it and shuts down.
    s.quitting = true;
  }
  // Without the hooks nothing would turn the flag into a Shutdown, and Configure may not have run.
  InstallServiceHooks();
  Engine::Instance().RequestQuit();
}

bool Application::quitting() {
  auto& s = A();
  std::lock_guard<std::mutex> lock(s.mutex);
  return s.quitting;
}

void Application::Shutdown() {
  bool send;
  {
    auto& s = A();
    std::lock_guard<std::mutex> lock(s.mutex);
    // Reading and setting the flag under one lock lets just one caller send the event, even if two
    // arrive together.
    send = !s.quitSent;
    s.quitSent = true;
  }
  if (send) Engine::Instance().BroadcastQuit();
  // Saved after the broadcast, so preferences changed by quit handlers are kept.
  PlayerPrefs::Save();
  // Does not block: a browser that is still open must not hold up the exit.
  ReapOpeners(false);
}

void Application::SetPaused(bool paused) { Engine::Instance().BroadcastPause(paused); }
void Application::SetFocused(bool focused) { Engine::Instance().BroadcastFocus(focused); }

void Application::InstallServiceHooks() {
  static std::once_flag once;
  // Configure and Quit both come here, and a second registration would run each hook twice per
  // frame.
  std::call_once(once, [] {
    Engine& e = Engine::Instance();
    e.AddServiceHook(FramePhase::Begin, [] { Input::BeginFrame(); });
    e.AddServiceHook(FramePhase::EndOfFrame, [] {
      if (Application::quitting()) {
        Application::Shutdown();
      } else {
        PlayerPrefs::SaveIfDirty();
        ReapOpeners(false);
      }
    });
  });
}

void Application::ResetForTests() {
  // Must come before the lock below, as ReapOpeners takes the same non-recursive mutex. It blocks
  // until the started openers have exited.
  ReapOpeners(true);
  auto& s = A();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.config = ApplicationConfig{};
  s.isPlaying.store(true, std::memory_order_release);
  s.targetFrameRate = -1;
  s.runInBackground = false;
  s.openedUrls.clear();
  s.quitting = false;
  s.quitSent = false;
  s.reachability.store(static_cast<int>(s.config.internetReachability));
}

}  // namespace engine
