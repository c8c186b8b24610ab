#pragma once
// The headless client: opens an application package and a persistent data folder, loads the
// package's start scene and runs the engine frame loop, printing a timeline (one line per
// notable event with the game time and frame) and a summary at the end.
#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

#include "app/ClientOptions.h"

namespace app {

// The application package's own description, "package.json" in the package folder.
struct PackageInfo {
  std::string productName = "Game";
  std::string identifier = "com.example.game";
  std::string version = "1.0.0";
  std::string startScene;            // name of a scene in the scene folder ("Start", "Levels/One")
  std::string sceneFolder = "Scenes";
  std::string platform = "Android";
  int targetFrameRate = 30;
};

// Reads "<folder>/package.json"; throws ScriptError (IOException, FormatException) with a
// message naming the file and the fault.
PackageInfo ReadPackageInfo(const std::string& folder);

// Named stop conditions for --until NAME or NAME=ARG. Built in: "scene" (the active scene has
// the name ARG), "quit" (the application asked to quit), "log" (a log line contains ARG).
class StopConditions {
 public:
  using Test = std::function<bool(const std::string& arg)>;
  static void Register(const std::string& name, const std::string& help, Test test);
  static bool Has(const std::string& name);
  static std::vector<std::pair<std::string, std::string>> List();  // name, help
  static void ResetForTests();
};

struct RunSummary {
  int exitCode = 0;
  long frames = 0;
  double gameTime = 0;
  double realTime = 0;
  std::string stopReason;
  size_t warnings = 0;
  size_t errors = 0;
};

// Runs the client; timeline and summary go to `out`, usage and start-up failures to `err`.
RunSummary RunClient(const ClientOptions& options, std::ostream& out, std::ostream& err);

// A clickable object of a shown view as a person sees it: its path below the view's object,
// its collider's rectangle on the screen (pixels, origin bottom-left, as the input script
// takes them) and, when a tap at the centre would not press it, the name of the object the
// tap reaches instead (a view on top) or "nothing"; empty when the tap presses the button.
struct ScreenButton {
  std::string path;
  float xMin = 0, yMin = 0, xMax = 0, yMax = 0;
  std::string coveredBy;
  float centreX() const { return (xMin + xMax) / 2; }
  float centreY() const { return (yMin + yMax) / 2; }
};

// The clickable objects (an active collider and a receiver of clicks) of the built-in view
// `viewName` while it is shown, in hierarchy order; empty when it is not shown.
std::vector<ScreenButton> ViewButtons(const std::string& viewName);

// Registers every component type a scene or template may name: the engine, UI, language and
// developer-tool components, the root object Game and the loop heartbeat; and adds the Lua
// binding sets of the libraries above the script host to the host's (LuaManager::HostBindings).
void RegisterClientTypes();

}  // namespace app
