#pragma once
// The device the client pretends to run on: screen, hardware and system language. Read from
// the package's device profile file ("device.json" in the package folder), overridable from
// the command line ("key=value") and in tests. Screen, SystemInfo and
// Application::systemLanguage read the profile in use.
//
// File format: one JSON object; every key is optional (missing keys keep the default
// profile's value, a mid-range Android phone), unknown keys and wrong types are errors.
//   "screenWidth"            int, pixels (1..32768)                       1080
//   "screenHeight"           int, pixels (1..32768)                       1920
//   "dpi"                    number > 0                                   420
//   "safeArea"               [x, y, width, height] in pixels, inside the
//                            screen; absent = the whole screen
//   "orientation"            "Portrait", "PortraitUpsideDown",
//                            "LandscapeLeft", "LandscapeRight",
//                            "AutoRotation"                               "Portrait"
//   "deviceModel"            text                                         "Generic Android Phone"
//   "deviceName"             text                                         "Android Phone"
//   "operatingSystem"        text                                         "Android OS 11 / API-30"
//   "systemMemorySize"       int, MB (>= 0)                               4096
//   "processorCount"         int (>= 1)                                   8
//   "processorFrequency"     int, MHz (>= 0)                              2000
//   "graphicsMemorySize"     int, MB (>= 0)                               1024
//   "processorType"          text                                         "ARM64 FP ASIMD AES"
//   "graphicsShaderLevel"    int (>= 0)                                   50
//   "graphicsDeviceType"     text (the graphics API's name)               "OpenGLES3"
//   "deviceUniqueIdentifier" text                                         "0f1e2d3c4b5a69788796a5b4c3d2e1f0"
//   "systemLanguage"         a SystemLanguage name ("English",
//                            "ChineseSimplified", ...)                    "English"
// Command-line overrides use the same keys: "screenWidth=720", "safeArea=0,80,1080,1760",
// "systemLanguage=French".
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "engine/math/Math.h"

namespace engine {

// Engine names and numbering ("Hugarian" is the engine's own spelling; Hungarian is an alias).
enum class SystemLanguage : int {
  Afrikaans = 0,
  Arabic = 1,
  Basque = 2,
  Belarusian = 3,
  Bulgarian = 4,
  Catalan = 5,
  Chinese = 6,
  Czech = 7,
  Danish = 8,
  Dutch = 9,
  English = 10,
  Estonian = 11,
  Faroese = 12,
  Finnish = 13,
  French = 14,
  German = 15,
  Greek = 16,
  Hebrew = 17,
  Hugarian = 18,
  Hungarian = 18,
  Icelandic = 19,
  Indonesian = 20,
  Italian = 21,
  Japanese = 22,
  Korean = 23,
  Latvian = 24,
  Lithuanian = 25,
  Norwegian = 26,
  Polish = 27,
  Portuguese = 28,
  Romanian = 29,
  Russian = 30,
  SerboCroatian = 31,
  Slovak = 32,
  Slovenian = 33,
  Spanish = 34,
  Swedish = 35,
  Thai = 36,
  Turkish = 37,
  Ukrainian = 38,
  Vietnamese = 39,
  ChineseSimplified = 40,
  ChineseTraditional = 41,
  Unknown = 42,
};
std::string SystemLanguageName(SystemLanguage lang);
std::optional<SystemLanguage> ParseSystemLanguage(std::string_view name);  // exact engine name

enum class ScreenOrientation : int {
  Unknown = 0,
  Portrait = 1,
  PortraitUpsideDown = 2,
  LandscapeLeft = 3,
  LandscapeRight = 4,
  AutoRotation = 5,
};
std::string ScreenOrientationName(ScreenOrientation o);
std::optional<ScreenOrientation> ParseScreenOrientation(std::string_view name);

struct DeviceProfile {
  static constexpr const char* kFileName = "device.json";  // in the package folder

  int screenWidth = 1080;
  int screenHeight = 1920;
  float dpi = 420.0f;
  std::optional<Rect> safeArea;  // absent: the whole screen
  ScreenOrientation orientation = ScreenOrientation::Portrait;
  std::string deviceModel = "Generic Android Phone";
  std::string deviceName = "Android Phone";
  std::string operatingSystem = "Android OS 11 / API-30";
  int systemMemorySize = 4096;
  int processorCount = 8;
  int processorFrequency = 2000;
  int graphicsMemorySize = 1024;
  std::string processorType = "ARM64 FP ASIMD AES";
  int graphicsShaderLevel = 50;
  std::string graphicsDeviceType = "OpenGLES3";
  std::string deviceUniqueIdentifier = "0f1e2d3c4b5a69788796a5b4c3d2e1f0";
  SystemLanguage systemLanguage = SystemLanguage::English;

  // The safe area in effect (the whole screen when none is set).
  Rect effectiveSafeArea() const;

  // Parses the file's text over the default profile. Throws ScriptError (FormatException)
  // naming `source` and the offending key.
  static DeviceProfile FromJson(const std::string& text, const std::string& source = "device profile");
  // Reads a profile file; a missing file gives the default profile. Unreadable or malformed
  // files throw ScriptError (IOException / FormatException).
  static DeviceProfile LoadFile(const std::string& path);
  // Applies "key=value" (keys as in the file). Throws ScriptError (ArgumentException).
  void ApplyOverride(std::string_view assignment);
  // Throws ScriptError (ArgumentException) when a value is out of range.
  void Validate() const;

  // The profile in use (thread-safe copies).
  static DeviceProfile Current();
  // The screen values of the profile in use, read without copying the whole profile (the frame
  // loop reads them several times a frame and must not allocate).
  struct ScreenValues {
    int width;
    int height;
    float dpi;
    ScreenOrientation orientation;
    Rect safeArea;  // the effective safe area
  };
  static ScreenValues CurrentScreen();
  // Validates and installs a profile.
  static void SetCurrent(const DeviceProfile& profile);
  static void ResetForTests();  // the default profile
};

}  // namespace engine
