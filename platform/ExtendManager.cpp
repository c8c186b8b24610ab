/*
 * Connects the game with the Android side in both directions. Awake registers the text handlers
 * under their names, and these store or log what they receive, with the keyboard height converted
 * and a photo path passed on to HeadIconManager. Outgoing calls go through the Java handles jc,
 * for static methods, and jo, for instance methods, and are skipped while the handle is null.
 */
#include "platform/ExtendManager.h"

#include <cmath>
#include <limits>

#include "core/Global.h"
#include "engine/runtime/Application.h"
#include "engine/runtime/Log.h"
#include "engine/runtime/Screen.h"
#include "platform/HeadIconManager.h"
#include "platform/PlatformSettings.h"

namespace {

// A weak pointer, so the slot does not keep the component alive.
std::weak_ptr<ExtendManager>& Slot() {
  static std::weak_ptr<ExtendManager> instance;
  return instance;
}

// Int32.TryParse: false for anything that is not a decimal int32.
bool TryParseInt32(const std::string& text, int32_t& out) {
  // The parser reports bad text by throwing, which happens before the assignment, so out keeps its
  // old value on failure.
  try {
    out = Global::ParseInt32(text);
    return true;
  } catch (const ScriptError&) {
    return false;
  }
}

bool IsTrimmed(unsigned char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

}  // namespace

// Null before Awake, once the component is gone, and also when it is destroyed but still held by
// some other owner, so callers must check the result.
std::shared_ptr<ExtendManager> ExtendManager::Instance() {
  auto p = Slot().lock();
  if (p && p->destroyed()) return nullptr;
  return p;
}

void ExtendManager::ResetForTests() { Slot().reset(); }

void ExtendManager::Awake() {
  // shared_from_this works only when a shared_ptr already owns the component, so Awake must not be
  // called from a constructor or on a stack object.
  Slot() = std::dynamic_pointer_cast<ExtendManager>(shared_from_this());
  // Wraps a string handler as one taking a Value, so each handler receives its argument in text
  // form. The closures hold a bare this and may run only while the component exists.
  auto text = [this](void (ExtendManager::*fn)(const std::string&)) {
    return [this, fn](const Value& v) { (this->*fn)(v.toString()); };
  };
  RegisterMethod("GetKeyboardHeight", text(&ExtendManager::GetKeyboardHeight));
  RegisterMethod("GetDeviceId", text(&ExtendManager::GetDeviceId));
  RegisterMethod("GetSystemSoftware", text(&ExtendManager::GetSystemSoftware));
  RegisterMethod("GetSystemHardware", text(&ExtendManager::GetSystemHardware));
  RegisterMethod("GetTelecomOper", text(&ExtendManager::GetTelecomOper));
  RegisterMethod("GetNetwork", text(&ExtendManager::GetNetwork));
  RegisterMethod("GetDensity", text(&ExtendManager::GetDensity));
  RegisterMethod("GetMac", text(&ExtendManager::GetMac));
  RegisterMethod("GetAdTrackingEnabled", text(&ExtendManager::GetAdTrackingEnabled));
  RegisterMethod("GetAdvertisingId", text(&ExtendManager::GetAdvertisingId));
  RegisterMethod("GetAppFlyerUID", text(&ExtendManager::GetAppFlyerUID));
  RegisterMethod("NotificationOpen", text(&ExtendManager::NotificationOpen));
  RegisterMethod("GetPhoto", text(&ExtendManager::GetPhoto));

  // The class must be looked up before the next call, which would otherwise return without doing
  // anything. If the lookup yields null, that call is skipped and Awake still completes.
  jc = engine::java::JavaInterop::FindClass(PlatformSettings::customInterfaceClass);
  CallAndroidStaticInterface(And_CheckNotificationAuthorization);
}

void ExtendManager::OnDestroy() {
  // Clears the slot only if it still points here, so destroying an older component does not
  // unregister a newer one.
  if (Slot().lock().get() == this) Slot().reset();
}

void ExtendManager::CallAndroidStaticInterface(const std::string& methodName, const Args& args) {
  if (!jc) return;
  GameUtils::Log("CallAndroidStaticInterface " + methodName);
  jc->CallStatic(methodName, args);
}

void ExtendManager::CallAndroid(const std::string& methodName, const Args& args) {
  if (!jo) return;
  GameUtils::Log("call android " + methodName);
  jo->Call(methodName, args);
}

void ExtendManager::Call(const std::string&, const Args&) {}

void ExtendManager::OpenPhoto(bool isPhotograph) {
  Call(isPhotograph ? And_Take_Photo : And_Select_Photo, Args::Empty());
}

void ExtendManager::OpenUrl(const std::string& url) {
  // b and e close in on the text from both ends. For a space, a tab, "abc" and a newline, b stops
  // at 2 and e at 5, which leaves "abc". With nothing but whitespace, b reaches the end and the
  // result is empty.
  size_t b = 0, e = url.size();
  while (b < e && IsTrimmed(static_cast<unsigned char>(url[b]))) ++b;
  while (e > b && IsTrimmed(static_cast<unsigned char>(url[e - 1]))) --e;
  const std::string trimmed = url.substr(b, e - b);
  GameUtils::Log("OpenUrl===" + trimmed);
  engine::Application::OpenURL(trimmed);
}

void ExtendManager::Clear() {
  if (jo) jo->Dispose();
  if (jc) jc->Dispose();
  // With both handles null, later calls through them do nothing instead of touching a disposed
  // object.
  jo.reset();
  jc.reset();
}

// Converts a height in screen pixels to device height units, rounding up. With 301 pixels, a
// screen height of 1920 and a device height of 1280, 301 / 1920 * 1280 is about 200.67, so the
// result is 201.
int32_t ExtendManager::KeyboardHeightOf(int32_t pixels, int32_t screenHeight, int32_t deviceHeight) {
  float scaled;
  if (screenHeight == 0) {
    // pixels / 0: infinite, or undefined for 0 / 0; both are refused below.
    scaled = pixels == 0 ? std::numeric_limits<float>::quiet_NaN()
                         : std::copysign(std::numeric_limits<float>::infinity(), static_cast<float>(pixels));
  } else {
    scaled = static_cast<float>(pixels) / static_cast<float>(screenHeight) * static_cast<float>(deviceHeight);
  }
  // The checked conversion raises a ScriptError for a value that does not fit, which
  // GetKeyboardHeight catches.
  return checked::ToInt32(std::ceil(scaled));
}

void ExtendManager::GetKeyboardHeight(const std::string& text) {
  int32_t pixels = 0;
  // Text that is not a number is ignored without a log line, and the last known height stays.
  if (!TryParseInt32(text, pixels)) return;
  try {
    // The assignment happens only if the conversion succeeds, so after an error keyboardHeight
    // also keeps its previous value.
    keyboardHeight = KeyboardHeightOf(pixels, engine::Screen::height(), Global::deviceHeight);
  } catch (const ScriptError& e) {
    GameUtils::LogError("GetKeyboardHeight " + text + ": " + e.describe());
    return;
  }
  GameUtils::Log("keyboardHeight=" + std::to_string(keyboardHeight));
}

void ExtendManager::GetDeviceId(const std::string& text) { GameUtils::Log("deviceId=" + text); }

// Like the other handlers that store text, this one keeps it unchecked and unchanged, so an empty
// string replaces an earlier value.
void ExtendManager::GetSystemSoftware(const std::string& text) {
  systemSoftware = text;
  GameUtils::Log("systemSoftware=" + text);
}

void ExtendManager::GetSystemHardware(const std::string& text) {
  systemHardware = text;
  GameUtils::Log("systemHardware=" + text);
}

void ExtendManager::GetTelecomOper(const std::string& text) {
  telecomOper = text;
  GameUtils::Log("telecomOper=" + text);
}

void ExtendManager::GetNetwork(const std::string& text) {
  network = text;
  GameUtils::Log("network=" + text);
}

void ExtendManager::GetDensity(const std::string& text) {
  density = text;
  GameUtils::Log("density=" + text);
}

void ExtendManager::GetMac(const std::string& text) {
  mac = text;
  GameUtils::Log("mac=" + text);
}

void ExtendManager::GetAdTrackingEnabled(const std::string& text) {
  int32_t v = 0;
  // Unlike the keyboard height, bad text here overwrites the old value: "1" stores 1, while "true"
  // stores 0.
  if (!TryParseInt32(text, v)) v = 0;
  application_tracking_enabled = v;
  GameUtils::Log("application_tracking_enabled == " + std::to_string(v));
}

void ExtendManager::GetAdvertisingId(const std::string& text) {
  advertiser_id = text;
  GameUtils::Log("advertiser_id== " + text);
}

void ExtendManager::GetAppFlyerUID(const std::string& text) {
  appsflyerid = text;
  GameUtils::Log("appsflyerid== " + text);
}

void ExtendManager::GetPhoto(const std::string& path) {
  GameUtils::Log("photo=" + path);
  GameUtils::Log(engine::Application::persistentDataPath());
  // Without a HeadIconManager the path is only logged and then dropped.
  if (auto* icons = HeadIconManager::Instance()) icons->GainPhotoTexture(path);
}

// Writes to the engine log directly, where the other handlers go through GameUtils; the text is
// not stored.
void ExtendManager::NotificationOpen(const std::string& text) { engine::Debug::Log("NotificationOpen " + text); }
