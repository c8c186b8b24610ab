#pragma once
// Command-line options of the headless client.
#include <optional>
#include <string>
#include <vector>

namespace app {

struct ClientOptions {
  std::string packageFolder;        // --package DIR (required)
  std::string dataFolder;           // --data DIR (persistent data; required)
  std::optional<long> frames;       // --frames N
  std::optional<double> seconds;    // --seconds S (game time)
  std::vector<std::string> until;   // --until COND (repeatable; any one stops the run)
  double fixedStep = 0;             // --fixed-step S: each frame advances a manual clock by S; 0: real time
  std::string logLevel = "info";    // --log-level debug|info|warning|error|none
  std::string inputScript;          // --input FILE
  std::vector<std::string> deviceOverrides;  // --device KEY=VALUE (device profile keys)
  std::string capture;              // --capture FILE.png: a picture of the last frame at the stop
  int captureWidth = 0, captureHeight = 0;  // --capture-size WxH (0: the screen's size)
  bool help = false;
};

// Parses argv; on a usage error returns nullopt and sets `error`.
std::optional<ClientOptions> ParseClientOptions(const std::vector<std::string>& args, std::string& error);
std::string ClientUsage();

}  // namespace app
