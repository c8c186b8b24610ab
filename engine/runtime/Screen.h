#pragma once
// Screen and hardware queries, answered from the device profile in use (DeviceProfile.h).
// SetResolution is recorded and changes the reported size at once (headless: nothing is
// drawn); a safe area follows the new size proportionally.
#include <string>
#include <vector>

#include "engine/math/Math.h"
#include "engine/runtime/DeviceProfile.h"

namespace engine {

struct SleepTimeout {
  static constexpr int NeverSleep = -1;
  static constexpr int SystemSetting = -2;
};

class Screen {
 public:
  static int width();
  static int height();
  static float dpi();
  static Rect safeArea();
  static ScreenOrientation orientation();
  static void setOrientation(ScreenOrientation o);  // recorded; the size is not swapped
  static int sleepTimeout();                         // SleepTimeout::SystemSetting by default
  static void setSleepTimeout(int seconds);          // > 0, NeverSleep or SystemSetting
  static bool fullScreen();

  // Throws ScriptError (ArgumentException) for a size outside 1..32768.
  static void SetResolution(int width, int height, bool fullscreen);

  struct ResolutionRequest {
    int width;
    int height;
    bool fullScreen;
    bool operator==(const ResolutionRequest&) const = default;
  };
  static std::vector<ResolutionRequest> resolutionRequests();

  static void ResetForTests();  // forgets requests, sleep timeout and full-screen flag
};

class SystemInfo {
 public:
  static std::string deviceModel();
  static std::string deviceName();
  static std::string operatingSystem();
  static int systemMemorySize();    // MB
  static int processorCount();
  static int processorFrequency();  // MHz
  static int graphicsMemorySize();  // MB
  static std::string processorType();
  static int graphicsShaderLevel();
  static std::string graphicsDeviceType();  // the graphics API's name
  static std::string deviceUniqueIdentifier();
};

}  // namespace engine
