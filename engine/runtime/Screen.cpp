/*
 * Answers questions about the screen and the device from the current DeviceProfile, read afresh on
 * each call so that a changed profile shows at once. The setters for orientation and resolution
 * copy the profile, change the copy and install it as a whole. The sleep timeout, the full-screen
 * flag and the list of resolution requests are not part of the profile; they are kept here under
 * their own mutex.
 */
#include "engine/runtime/Screen.h"

#include <mutex>

#include "engine/value/ScriptError.h"

namespace engine {
namespace {

struct ScreenState {
  std::mutex mutex;
  // Grows by one entry with each accepted SetResolution, in call order, until ResetForTests
  // empties it.
  std::vector<Screen::ResolutionRequest> requests;
  int sleepTimeout = SleepTimeout::SystemSetting;
  bool fullScreen = true;
};
ScreenState& St() {
  static ScreenState s;
  return s;
}

}  // namespace

int Screen::width() { return DeviceProfile::CurrentScreen().width; }
int Screen::height() { return DeviceProfile::CurrentScreen().height; }
float Screen::dpi() { return DeviceProfile::CurrentScreen().dpi; }
Rect Screen::safeArea() { return DeviceProfile::CurrentScreen().safeArea; }
ScreenOrientation Screen::orientation() { return DeviceProfile::CurrentScreen().orientation; }

void Screen::setOrientation(ScreenOrientation o) {
  if (o == ScreenOrientation::Unknown) errors::Argument("Screen orientation cannot be Unknown");
  // A local copy: nothing changes for readers until SetCurrent installs it.
  DeviceProfile p = DeviceProfile::Current();
  p.orientation = o;
  DeviceProfile::SetCurrent(p);
}

int Screen::sleepTimeout() {
  auto& s = St();
  std::lock_guard<std::mutex> lock(s.mutex);
  return s.sleepTimeout;
}

void Screen::setSleepTimeout(int seconds) {
  // Accepts a positive number of seconds or one of the two named settings. Zero and other negative
  // values are refused before the stored timeout is touched.
  if (seconds <= 0 && seconds != SleepTimeout::NeverSleep && seconds != SleepTimeout::SystemSetting) {
    errors::ArgumentOutOfRange("sleepTimeout");
  }
  auto& s = St();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.sleepTimeout = seconds;
}

bool Screen::fullScreen() {
  auto& s = St();
  std::lock_guard<std::mutex> lock(s.mutex);
  return s.fullScreen;
}

void Screen::SetResolution(int w, int h, bool fullscreen) {
  constexpr int kMaxSide = 32768;
  // Checked before the profile or the request list changes, so a refused size leaves no trace. The
  // upper limit also keeps both sides exactly representable as floats for the scaling below.
  if (w < 1 || w > kMaxSide || h < 1 || h > kMaxSide) {
    errors::Argument("Screen.SetResolution: invalid size " + std::to_string(w) + "x" + std::to_string(h));
  }
  DeviceProfile p = DeviceProfile::Current();
  if (p.safeArea) {
    // Keep the safe area where it was relative to the screen.
    float sx = static_cast<float>(w) / static_cast<float>(p.screenWidth);
    float sy = static_cast<float>(h) / static_cast<float>(p.screenHeight);
    Rect r = *p.safeArea;
    // For example, going from 1000x2000 to 500x1000 gives sx = sy = 0.5, and the area (0, 100,
    // 1000, 1800) becomes (0, 50, 500, 900). The factors are computed as floats because integer
    // division would turn 0.5 into 0.
    Rect scaled(r.x * sx, r.y * sy, r.width * sx, r.height * sy);
    // Rounding must not push the area past the new edges.
    if (scaled.x > static_cast<float>(w)) scaled.x = static_cast<float>(w);
    if (scaled.y > static_cast<float>(h)) scaled.y = static_cast<float>(h);
    // The position has to be limited first: with x beyond w, the width computed here would be
    // negative. At x = w it becomes 0.
    if (scaled.x + scaled.width > static_cast<float>(w)) scaled.width = static_cast<float>(w) - scaled.x;
    if (scaled.y + scaled.height > static_cast<float>(h)) scaled.height = static_cast<float>(h) - scaled.y;
    p.safeArea = scaled;
  }
  // The old size is the divisor for the scaling, so it may be overwritten only now.
  p.screenWidth = w;
  p.screenHeight = h;
  DeviceProfile::SetCurrent(p);
  // The lock is taken after SetCurrent, so the mutex is not held during the profile call. The flag
  // and the request change under one lock, and a reader sees both or neither.
  auto& s = St();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.fullScreen = fullscreen;
  s.requests.push_back({w, h, fullscreen});
}

// Returns a copy, so the caller can walk the list while other threads add requests.
std::vector<Screen::ResolutionRequest> Screen::resolutionRequests() {
  auto& s = St();
  std::lock_guard<std::mutex> lock(s.mutex);
  return s.requests;
}

// Resets only the state kept here; a size or orientation already installed in the device profile
// stays.
void Screen::ResetForTests() {
  auto& s = St();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.requests.clear();
  s.sleepTimeout = SleepTimeout::SystemSetting;
  s.fullScreen = true;
}

std::string SystemInfo::deviceModel() { return DeviceProfile::Current().deviceModel; }
std::string SystemInfo::deviceName() { return DeviceProfile::Current().deviceName; }
std::string SystemInfo::operatingSystem() { return DeviceProfile::Current().operatingSystem; }
int SystemInfo::systemMemorySize() { return DeviceProfile::Current().systemMemorySize; }
int SystemInfo::processorCount() { return DeviceProfile::Current().processorCount; }
int SystemInfo::processorFrequency() { return DeviceProfile::Current().processorFrequency; }
int SystemInfo::graphicsMemorySize() { return DeviceProfile::Current().graphicsMemorySize; }
std::string SystemInfo::processorType() { return DeviceProfile::Current().processorType; }
int SystemInfo::graphicsShaderLevel() { return DeviceProfile::Current().graphicsShaderLevel; }
std::string SystemInfo::graphicsDeviceType() { return DeviceProfile::Current().graphicsDeviceType; }
std::string SystemInfo::deviceUniqueIdentifier() { return DeviceProfile::Current().deviceUniqueIdentifier; }

}  // namespace engine
