#pragma once
// Application-wide facts and actions: folders, identity, platform, frame-rate target,
// opening URLs, quitting, network reachability and the application events.
//
// Folders (Configure): dataPath is the package folder, streamingAssetsPath its in-package
// data folder ("<package>/StreamingAssets" unless set), persistentDataPath the persistent
// folder (the preference store lives there), temporaryCachePath "<persistent>/cache" unless set.
//
// OpenURL records every URL. When the desktop hand-off is enabled, http and https URLs
// (nothing else) are also passed to the opener program ("xdg-open" by default) as one
// argument of an argument vector, never through a shell; the program is not waited for.
//
// Quit asks the frame loop to stop after the current frame; at the end of that frame the
// quit event reaches the behaviours and the preference store is saved.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/runtime/DeviceProfile.h"

namespace engine {

// Engine numbering.
enum class RuntimePlatform : int {
  OSXEditor = 0,
  OSXPlayer = 1,
  WindowsPlayer = 2,
  WindowsEditor = 7,
  IPhonePlayer = 8,
  Android = 11,
  LinuxPlayer = 13,
  LinuxEditor = 16,
};
std::string RuntimePlatformName(RuntimePlatform p);
std::optional<RuntimePlatform> ParseRuntimePlatform(std::string_view name);  // exact name

enum class NetworkReachability : int {
  NotReachable = 0,
  ReachableViaCarrierDataNetwork = 1,
  ReachableViaLocalAreaNetwork = 2,
};

struct ApplicationConfig {
  std::string packageFolder;        // dataPath
  std::string streamingAssetsPath;  // empty: packageFolder + "/StreamingAssets"
  std::string persistentFolder;     // persistentDataPath; when set, the preference store opens there
  std::string temporaryCachePath;   // empty: persistentFolder + "/cache"
  std::string version = "1.0.0";
  std::string productName = "Game";
  std::string identifier = "com.example.game";
  RuntimePlatform platform = RuntimePlatform::Android;  // the game targets Android phones
  NetworkReachability internetReachability = NetworkReachability::ReachableViaLocalAreaNetwork;
  bool openUrlOnDesktop = false;      // hand http/https URLs to the opener program
  std::string urlOpener = "xdg-open";  // program name (looked up in PATH) or path
};

class Application {
 public:
  // Installs the configuration; opens the preference store in the persistent folder when
  // one is given. Also installs the frame hooks of the runtime services.
  static void Configure(const ApplicationConfig& config);
  static ApplicationConfig config();

  static std::string dataPath();
  static std::string streamingAssetsPath();
  static std::string persistentDataPath();
  static std::string temporaryCachePath();
  static std::string version();
  static std::string productName();
  static std::string identifier();
  static RuntimePlatform platform();
  static void setPlatform(RuntimePlatform p);
  static bool isEditor() { return false; }
  static bool isPlaying();
  static void setIsPlaying(bool playing);
  static int targetFrameRate();  // -1: the platform's default
  static void setTargetFrameRate(int fps);
  static bool runInBackground();
  static void setRunInBackground(bool run);
  static SystemLanguage systemLanguage();  // from the device profile

  // Thread-safe.
  static NetworkReachability internetReachability();
  static void setInternetReachability(NetworkReachability r);

  static void OpenURL(const std::string& url);
  static std::vector<std::string> openedURLs();
  // Waits for opener programs started so far (tests; the frame loop reaps them without waiting).
  static void WaitForUrlOpeners();

  static void Quit();
  static bool quitting();  // Quit was called
  // Sends the quit event (once) and saves the preference store; the client calls it when
  // its loop ends for another reason (run limit reached). Quit leads here at the end of its frame.
  static void Shutdown();

  // Send the pause / focus events to the behaviours (device events in a real run).
  static void SetPaused(bool paused);
  static void SetFocused(bool focused);

  // Installs (once per process) the frame hooks of the runtime services: input at frame
  // begin; quit handling and the preference save at frame end.
  static void InstallServiceHooks();

  // Default configuration, no recorded URLs, not quitting, is playing, target -1.
  static void ResetForTests();
};

}  // namespace engine
