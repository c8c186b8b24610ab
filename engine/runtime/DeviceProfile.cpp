/*
 * Builds a validated device description from defaults, a JSON file and textual overrides, and
 * holds the one in use. File values and overrides both end in SetField, which checks type and
 * range per field, while Validate checks the limits that need the finished profile. Overrides are
 * first turned into JSON so that both routes share these checks. Failures on the file route
 * surface as format errors, and on the override route as argument errors. The installed profile
 * sits in a mutex-guarded static store, which SetCurrent replaces only after validation and
 * readers copy from under the lock.
 */
#include "engine/runtime/DeviceProfile.h"

#include <array>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <mutex>
#include <sstream>
#include <utility>

#include <nlohmann/json.hpp>

#include "engine/value/ScriptError.h"

namespace engine {
namespace {

using json = nlohmann::json;

// Serves both directions of conversion by linear search. An enum value without a row here prints
// as "Unknown" and its name cannot be parsed. Hugarian and Hungarian are the same number, so one
// row covers both and prints the correct spelling.
constexpr std::pair<SystemLanguage, const char*> kLanguages[] = {
    {SystemLanguage::Afrikaans, "Afrikaans"},
    {SystemLanguage::Arabic, "Arabic"},
    {SystemLanguage::Basque, "Basque"},
    {SystemLanguage::Belarusian, "Belarusian"},
    {SystemLanguage::Bulgarian, "Bulgarian"},
    {SystemLanguage::Catalan, "Catalan"},
    {SystemLanguage::Chinese, "Chinese"},
    {SystemLanguage::Czech, "Czech"},
    {SystemLanguage::Danish, "Danish"},
    {SystemLanguage::Dutch, "Dutch"},
    {SystemLanguage::English, "English"},
    {SystemLanguage::Estonian, "Estonian"},
    {SystemLanguage::Faroese, "Faroese"},
    {SystemLanguage::Finnish, "Finnish"},
    {SystemLanguage::French, "French"},
    {SystemLanguage::German, "German"},
    {SystemLanguage::Greek, "Greek"},
    {SystemLanguage::Hebrew, "Hebrew"},
    {SystemLanguage::Hugarian, "Hungarian"},
    {SystemLanguage::Icelandic, "Icelandic"},
    {SystemLanguage::Indonesian, "Indonesian"},
    {SystemLanguage::Italian, "Italian"},
    {SystemLanguage::Japanese, "Japanese"},
    {SystemLanguage::Korean, "Korean"},
    {SystemLanguage::Latvian, "Latvian"},
    {SystemLanguage::Lithuanian, "Lithuanian"},
    {SystemLanguage::Norwegian, "Norwegian"},
    {SystemLanguage::Polish, "Polish"},
    {SystemLanguage::Portuguese, "Portuguese"},
    {SystemLanguage::Romanian, "Romanian"},
    {SystemLanguage::Russian, "Russian"},
    {SystemLanguage::SerboCroatian, "SerboCroatian"},
    {SystemLanguage::Slovak, "Slovak"},
    {SystemLanguage::Slovenian, "Slovenian"},
    {SystemLanguage::Spanish, "Spanish"},
    {SystemLanguage::Swedish, "Swedish"},
    {SystemLanguage::Thai, "Thai"},
    {SystemLanguage::Turkish, "Turkish"},
    {SystemLanguage::Ukrainian, "Ukrainian"},
    {SystemLanguage::Vietnamese, "Vietnamese"},
    {SystemLanguage::ChineseSimplified, "ChineseSimplified"},
    {SystemLanguage::ChineseTraditional, "ChineseTraditional"},
    {SystemLanguage::Unknown, "Unknown"},
};

constexpr std::pair<ScreenOrientation, const char*> kOrientations[] = {
    {ScreenOrientation::Unknown, "Unknown"},
    {ScreenOrientation::Portrait, "Portrait"},
    {ScreenOrientation::PortraitUpsideDown, "PortraitUpsideDown"},
    {ScreenOrientation::LandscapeLeft, "LandscapeLeft"},
    {ScreenOrientation::LandscapeRight, "LandscapeRight"},
    {ScreenOrientation::AutoRotation, "AutoRotation"},
};

[[noreturn]] void Bad(const std::string& source, const std::string& key, const std::string& what) {
  errors::Format(source + ": \"" + key + "\" " + what);
}

// Accepts only numbers the JSON library stores as integers, so 1080 passes but 1080.0 is refused
// as a floating-point value.
int IntField(const json& v, const std::string& source, const std::string& key) {
  if (!v.is_number_integer()) Bad(source, key, "must be an integer");
  // The parser stores non-negative integers as unsigned, while override values arrive as signed
  // int64. Each form is compared in its own type before narrowing, so 3000000000 is reported as
  // out of range instead of wrapping to a negative int.
  if (v.is_number_unsigned()) {
    auto u = v.get<uint64_t>();
    if (u > static_cast<uint64_t>(std::numeric_limits<int>::max())) Bad(source, key, "is out of range");
    return static_cast<int>(u);
  }
  auto i = v.get<int64_t>();
  if (i < std::numeric_limits<int>::min() || i > std::numeric_limits<int>::max()) Bad(source, key, "is out of range");
  return static_cast<int>(i);
}

float FloatField(const json& v, const std::string& source, const std::string& key) {
  if (!v.is_number()) Bad(source, key, "must be a number");
  double d = v.get<double>();
  // The range test comes before the cast because converting a double beyond float's range is
  // undefined behaviour. Integers such as 420 are accepted here too.
  if (!std::isfinite(d) || std::fabs(d) > std::numeric_limits<float>::max()) Bad(source, key, "is out of range");
  return static_cast<float>(d);
}

std::string StringField(const json& v, const std::string& source, const std::string& key) {
  if (!v.is_string()) Bad(source, key, "must be a text");
  return v.get<std::string>();
}

// Sets one field from a JSON value; false when the key is unknown.
bool SetField(DeviceProfile& p, const std::string& key, const json& v, const std::string& source) {
  // A key added here must also go into the list in ApplyOverride, and into IsStringKey when its
  // value is text. Otherwise the file accepts it but the override route does not.
  if (key == "screenWidth") {
    p.screenWidth = IntField(v, source, key);
  } else if (key == "screenHeight") {
    p.screenHeight = IntField(v, source, key);
  } else if (key == "dpi") {
    p.dpi = FloatField(v, source, key);
  } else if (key == "safeArea") {
    // The count is checked before indexing. An override such as safeArea=0,80,1080 becomes a
    // three-element array and is turned down here, not in OverrideValue.
    if (!v.is_array() || v.size() != 4) Bad(source, key, "must be [x, y, width, height]");
    std::array<float, 4> f{};
    for (std::size_t i = 0; i < 4; ++i) f[i] = FloatField(v[i], source, key);
    p.safeArea = Rect(f[0], f[1], f[2], f[3]);
  } else if (key == "orientation") {
    auto o = ParseScreenOrientation(StringField(v, source, key));
    // "Unknown" is a parsable orientation name, so it needs its own refusal. The language branch
    // below has no such test and accepts "Unknown".
    if (!o || *o == ScreenOrientation::Unknown) Bad(source, key, "is not a screen orientation");
    p.orientation = *o;
  } else if (key == "deviceModel") {
    p.deviceModel = StringField(v, source, key);
  } else if (key == "deviceName") {
    p.deviceName = StringField(v, source, key);
  } else if (key == "operatingSystem") {
    p.operatingSystem = StringField(v, source, key);
  } else if (key == "systemMemorySize") {
    p.systemMemorySize = IntField(v, source, key);
  } else if (key == "processorCount") {
    p.processorCount = IntField(v, source, key);
  } else if (key == "processorFrequency") {
    p.processorFrequency = IntField(v, source, key);
  } else if (key == "graphicsMemorySize") {
    p.graphicsMemorySize = IntField(v, source, key);
  } else if (key == "processorType") {
    p.processorType = StringField(v, source, key);
  } else if (key == "graphicsShaderLevel") {
    p.graphicsShaderLevel = IntField(v, source, key);
  } else if (key == "graphicsDeviceType") {
    p.graphicsDeviceType = StringField(v, source, key);
  } else if (key == "deviceUniqueIdentifier") {
    p.deviceUniqueIdentifier = StringField(v, source, key);
  } else if (key == "systemLanguage") {
    auto l = ParseSystemLanguage(StringField(v, source, key));
    if (!l) Bad(source, key, "is not a system language");
    p.systemLanguage = *l;
  } else {
    return false;
  }
  return true;
}

// Decides which override texts are taken literally. Without this, deviceName=123 would become a
// JSON number and fail the string check in SetField.
bool IsStringKey(std::string_view key) {
  return key == "orientation" || key == "deviceModel" || key == "deviceName" || key == "operatingSystem" ||
         key == "deviceUniqueIdentifier" || key == "systemLanguage" || key == "processorType" ||
         key == "graphicsDeviceType";
}

std::optional<double> ParseNumber(std::string_view s) {
  double d = 0;
  auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), d);
  // The whole text must be consumed, so "12px", "12 " and an empty text all give nullopt.
  if (ec != std::errc() || ptr != s.data() + s.size() || s.empty()) return std::nullopt;
  return d;
}

// Turns an override's text into the JSON value the file would hold.
json OverrideValue(std::string_view key, std::string_view text) {
  if (IsStringKey(key)) return json(std::string(text));
  if (key == "safeArea") {
    json arr = json::array();
    std::size_t start = 0;
    while (true) {
      // Splits at each comma: "0,80,1080,1760" yields four numbers. An empty part, as in "0,,5" or
      // after a trailing comma, fails to parse and is an error.
      std::size_t comma = text.find(',', start);
      std::string_view part = text.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
      auto n = ParseNumber(part);
      if (!n) errors::Argument("device override \"safeArea\" must be x,y,width,height");
      arr.push_back(*n);
      if (comma == std::string_view::npos) break;
      start = comma + 1;
    }
    return arr;
  }
  auto n = ParseNumber(text);
  if (!n) errors::Argument("device override \"" + std::string(key) + "\" must be a number");
  if (key == "dpi") return json(*n);
  // Whole numbers in any notation pass, so "1e3" becomes 1000. The 1e15 bound keeps the value
  // exactly representable as a double and makes the int64 cast well defined; infinity fails it,
  // and NaN fails the first test because it never equals itself. The int range is checked later by
  // IntField.
  if (std::trunc(*n) != *n || std::fabs(*n) > 1e15) {
    errors::Argument("device override \"" + std::string(key) + "\" must be an integer");
  }
  return json(static_cast<int64_t>(*n));
}

struct Store {
  std::mutex mutex;
  DeviceProfile current;
};
Store& TheStore() {
  // A function-local static is built on first use, with thread-safe initialization, and starts out
  // holding the default profile.
  static Store s;
  return s;
}

}  // namespace

std::string SystemLanguageName(SystemLanguage lang) {
  for (const auto& [l, n] : kLanguages) {
    if (l == lang) return n;
  }
  return "Unknown";
}

std::optional<SystemLanguage> ParseSystemLanguage(std::string_view name) {
  // The table holds only the "Hungarian" spelling, so the engine's own spelling is matched
  // separately. Both give the same value. Matching is case-sensitive.
  if (name == "Hugarian") return SystemLanguage::Hugarian;
  for (const auto& [l, n] : kLanguages) {
    if (name == n) return l;
  }
  return std::nullopt;
}

std::string ScreenOrientationName(ScreenOrientation o) {
  for (const auto& [v, n] : kOrientations) {
    if (v == o) return n;
  }
  return "Unknown";
}

std::optional<ScreenOrientation> ParseScreenOrientation(std::string_view name) {
  for (const auto& [v, n] : kOrientations) {
    if (name == n) return v;
  }
  return std::nullopt;
}

Rect DeviceProfile::effectiveSafeArea() const {
  // The fallback is computed at each call, so with no explicit area the result follows later
  // changes of the screen size.
  if (safeArea) return *safeArea;
  return Rect(0, 0, static_cast<float>(screenWidth), static_cast<float>(screenHeight));
}

void DeviceProfile::Validate() const {
  // Ends validation at the first failed check, so one call reports one problem.
  auto fail = [](const std::string& m) { errors::Argument("device profile: " + m); };
  constexpr int kMaxSide = 32768;
  if (screenWidth < 1 || screenWidth > kMaxSide) fail("screenWidth must be between 1 and 32768");
  if (screenHeight < 1 || screenHeight > kMaxSide) fail("screenHeight must be between 1 and 32768");
  // The finite test is needed because NaN <= 0 is false and NaN would otherwise pass.
  if (!std::isfinite(dpi) || dpi <= 0) fail("dpi must be positive");
  if (systemMemorySize < 0) fail("systemMemorySize must not be negative");
  if (processorCount < 1) fail("processorCount must be at least 1");
  if (processorFrequency < 0) fail("processorFrequency must not be negative");
  if (graphicsMemorySize < 0) fail("graphicsMemorySize must not be negative");
  if (graphicsShaderLevel < 0) fail("graphicsShaderLevel must not be negative");
  if (orientation == ScreenOrientation::Unknown) fail("orientation must be set");
  if (safeArea) {
    const Rect& r = *safeArea;
    // Comparisons with NaN are false, so the bounds tests below would let it through. Screen sides
    // up to 32768 convert to float exactly. On a 1080x1920 screen, 0,80,1080,1760 fits because 80
    // + 1760 = 1840.
    bool finite = std::isfinite(r.x) && std::isfinite(r.y) && std::isfinite(r.width) && std::isfinite(r.height);
    if (!finite || r.x < 0 || r.y < 0 || r.width < 0 || r.height < 0 ||
        r.x + r.width > static_cast<float>(screenWidth) || r.y + r.height > static_cast<float>(screenHeight)) {
      fail("safeArea must lie inside the screen");
    }
  }
}

DeviceProfile DeviceProfile::FromJson(const std::string& text, const std::string& source) {
  // With exceptions off, a syntax error yields a discarded value, which the next line turns into
  // the engine's own error.
  json j = json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (j.is_discarded()) errors::Format(source + ": not valid JSON");
  if (!j.is_object()) errors::Format(source + ": must be a JSON object");
  DeviceProfile p;
  // Fields are set on top of the defaults, so absent keys keep them. Limits between fields wait
  // until the loop ends, since the safe area may be visited before the screen size.
  for (auto it = j.begin(); it != j.end(); ++it) {
    if (!SetField(p, it.key(), it.value(), source)) Bad(source, it.key(), "is not a device profile key");
  }
  // Validate raises an argument error; it is rethrown as a format error with the source name in
  // front, because here the bad value came from a file's text.
  try {
    p.Validate();
  } catch (const ScriptError& e) {
    errors::Format(source + ": " + e.what());
  }
  return p;
}

DeviceProfile DeviceProfile::LoadFile(const std::string& path) {
  std::error_code ec;
  if (!std::filesystem::exists(path, ec)) return DeviceProfile{};
  std::ifstream in(path, std::ios::binary);
  if (!in) errors::IO("cannot read device profile " + path);
  std::ostringstream ss;
  ss << in.rdbuf();
  // An empty file is not a read failure: it reaches FromJson as empty text and is refused there as
  // invalid JSON.
  if (in.bad()) errors::IO("cannot read device profile " + path);
  return FromJson(ss.str(), path);
}

void DeviceProfile::ApplyOverride(std::string_view assignment) {
  // Only the first '=' separates, so deviceName=a=b sets "a=b". An empty value is allowed for text
  // keys, while numeric keys reject it.
  std::size_t eq = assignment.find('=');
  if (eq == std::string_view::npos || eq == 0) errors::Argument("device override must be key=value: " + std::string(assignment));
  std::string key(assignment.substr(0, eq));
  std::string_view text = assignment.substr(eq + 1);
  // Changes go to a copy that replaces this profile only after every check has passed, so a failed
  // override leaves it untouched.
  DeviceProfile next = *this;
  json v;
  // SetField's result is ignored below, so this list must name only keys it handles; otherwise an
  // override would be accepted without effect.
  if (key == "screenWidth" || key == "screenHeight" || key == "dpi" || key == "safeArea" || key == "systemMemorySize" ||
      key == "processorCount" || key == "processorFrequency" || key == "graphicsMemorySize" || key == "graphicsShaderLevel" ||
      IsStringKey(key)) {
    v = OverrideValue(key, text);
  } else {
    errors::Argument("unknown device override key \"" + key + "\"");
  }
  try {
    SetField(next, key, v, "device override");
  } catch (const ScriptError& e) {
    errors::Argument(e.what());
  }
  // The whole profile is checked after each override, so order matters. With safe area
  // 0,80,1080,1760 set, screenWidth=720 fails because 1080 exceeds 720; narrowing the safe area to
  // 0,80,720,1760 first lets it through.
  next.Validate();
  *this = std::move(next);
}

DeviceProfile DeviceProfile::Current() {
  auto& s = TheStore();
  std::lock_guard<std::mutex> lock(s.mutex);
  return s.current;
}

DeviceProfile::ScreenValues DeviceProfile::CurrentScreen() {
  auto& s = TheStore();
  std::lock_guard<std::mutex> lock(s.mutex);
  const DeviceProfile& p = s.current;
  // The result is built before the lock is released, so all five values come from the same
  // profile.
  return {p.screenWidth, p.screenHeight, p.dpi, p.orientation, p.effectiveSafeArea()};
}

void DeviceProfile::SetCurrent(const DeviceProfile& profile) {
  // Validation runs before locking: a bad profile throws with the stored one unchanged, and other
  // threads do not wait for the checks.
  profile.Validate();
  auto& s = TheStore();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.current = profile;
}

void DeviceProfile::ResetForTests() {
  auto& s = TheStore();
  std::lock_guard<std::mutex> lock(s.mutex);
  // Only the profile is replaced, not the store, so the mutex stays valid for other threads.
  s.current = DeviceProfile{};
}

}  // namespace engine
