/*
 * Supplies the behaviour behind a process-wide record of static state: lazily loaded preferences
 * and camera lookups, the rule for showing the resource bar, and a small string store. The lazy
 * getters share one pattern: return the cached value when there is one, otherwise fetch it and
 * keep it. IsShowResBar is the centre of view layout, since view height and pixel offset are both
 * derived from its answer. That answer depends on the scene state and on a script hook whose
 * existence is remembered until ClearResCheckLuaFunc.
 */
#include "core/Global.h"

#include <cctype>
#include <cstring>
#include <limits>

#include "core/LogViewer.h"
#include "core/Message.h"
#include "engine/object/GameObject.h"
#include "engine/runtime/PlayerPrefs.h"
#include "engine/runtime/Screen.h"

namespace {

// Zero in the cache means not loaded yet. A stored 0 counts as missing too, so the default is
// written back: a saved FrameRate of 0 becomes 60. The cache is a reference so that the caller's
// static field keeps the result.
int32_t CachedPref(int32_t& cache, const char* key, int32_t def) {
  if (cache == 0) {
    cache = engine::PlayerPrefs::GetInt(key, 0);
    if (cache == 0) {
      cache = def;
      engine::PlayerPrefs::SetInt(key, def);
    }
  }
  return cache;
}

// A plain range test, independent of the locale and valid for negative chars; '\t' to '\r' covers
// the tab, line feed, vertical tab, form feed and carriage return.
bool IsSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

}  // namespace

std::shared_ptr<engine::Transform> Global::MainCameraTF() {
  // Once the cached object is gone the lock fails and the tag search runs again, so replacing the
  // camera object needs no explicit reset.
  if (auto t = mainCameraTf.lock()) return t;
  auto go = engine::GameObject::FindWithTag("MainCamera");
  if (!go) errors::NullReference();
  auto t = go->transform();
  mainCameraTf = t;
  return t;
}

std::shared_ptr<engine::Component> Global::MainCamera() {
  if (auto c = mainCamera.lock()) return c;
  auto c = MainCameraTF()->GetComponent("Camera");
  if (!c) errors::NullReference();
  mainCamera = c;
  return c;
}

int32_t Global::FrameRate() { return CachedPref(frameRate, "FrameRate", 60); }

void Global::SetFrameRate(int32_t value) {
  frameRate = value;
  engine::PlayerPrefs::SetInt("FrameRate", value);
}

int32_t Global::Quality() { return CachedPref(quality, "Quality", 3); }

void Global::SetQuality(int32_t value) {
  quality = value;
  Services::Quality().SetQualityLevel(value, true);
  engine::PlayerPrefs::SetInt("Quality", value);
}

LoadAssetMode Global::LoadMode() {
  // None stands for "not chosen yet" and is never returned; a mode assigned to loadMode beforehand
  // is kept.
  if (loadMode == LoadAssetMode::None) loadMode = LoadAssetMode::LocalAssetBundle;
  return loadMode;
}

int32_t Global::ParseInt32(const std::string& text) {
  size_t i = 0, n = text.size();
  while (i < n && IsSpace(text[i])) ++i;
  bool neg = false;
  if (i < n && (text[i] == '+' || text[i] == '-')) neg = text[i++] == '-';
  size_t digitsStart = i;
  int64_t v = 0;
  bool overflow = false;
  while (i < n && text[i] >= '0' && text[i] <= '9') {
    if (!overflow) {
      v = v * 10 + (text[i] - '0');
      // The bound is 2147483648, one above the int32 maximum, because the sign is applied later:
      // "-2147483648" must pass here, while the same digits without a minus fail the final range
      // check. After an overflow the digits are still consumed but no longer added, so v stays
      // bounded and trailing junk still raises the format error first.
      if (v > static_cast<int64_t>(std::numeric_limits<int32_t>::max()) + 1) overflow = true;
    }
    ++i;
  }
  if (i == digitsStart) errors::Format();
  while (i < n && IsSpace(text[i])) ++i;
  if (i != n) errors::Format();
  if (neg) v = -v;
  if (overflow || v > std::numeric_limits<int32_t>::max() || v < std::numeric_limits<int32_t>::min())
    errors::Overflow("Value was either too large or too small for an Int32.");
  return static_cast<int32_t>(v);
}

int32_t Global::GameVersion() { return ParseInt32(Services::Resources().ClientVersion()); }

void Global::CheckLowDevice() { isLowDevice = Services::Platform().IsLowLevelDevice(); }

void Global::ShowLog() {
  auto go = gameLooper.lock();
  if (!go) errors::NullReference();
  auto viewer = go->GetComponent<LogViewer>();
  if (!viewer) viewer = go->AddComponent<LogViewer>();
  viewer->Show();
}

bool Global::NeedScreenFixed() {
  static const char* const kModels[] = {"iPhone10,3", "iPhone10,6", "iPhone11,2",
                                        "iPhone11,4", "iPhone11,6", "iPhone11,8"};
  std::string model = engine::SystemInfo::deviceModel();
  for (const char* m : kModels)
    if (model == m) return true;
  if (model.rfind("iPhone12", 0) == 0) return true;
  int w = engine::Screen::width(), h = engine::Screen::height();
  if (h == 0) return false;  // no screen: nothing to fix
  float ratio = static_cast<float>(w) / static_cast<float>(h);
  // Width over height, so only wide landscape screens pass: 2340x1080 gives 2.17 and true,
  // 1920x1080 gives 1.78 and false.
  return ratio > 1.86f;
}

bool Global::IsShowFixedBarView(const std::string& viewName) {
  return viewName != "LoadingView" && viewName != "LoginView";
}

bool Global::IsShowResBar(const std::string& viewName, UILayer layer) {
  auto& script = Services::Script();
  if (!script.IsLuaSystemOpen() || viewName == "MainResBarView") return false;
  if (sceneFSM) {
    int32_t s = sceneFSM->GetState();
    if (s == 6 || s == 9) return false;
  }
  // Only the hook's existence is cached; its answer is asked for again for each view.
  if (!resHookCached_) {
    resHookCached_ = true;
    resHookExists_ = script.HasFunction("LuaHelper", "GetNotShowResView");
  }
  // A missing hook and a call without a boolean result both count as false.
  auto hook = [&]() -> bool {
    if (!resHookExists_) return false;
    auto r = ScriptCalls::CallBool(script, "LuaHelper", "GetNotShowResView", Args{Value(viewName)});
    return r.value_or(false);
  };
  // The hook's answer has opposite meanings by layer. On these two layers the bar shows by default
  // and a true hides it; on other layers it is hidden by default and a true shows it.
  if (layer == UILayer::Default || layer == UILayer::Secondary) {
    static const char* const kFixed[] = {"LoadingView", "MapOperateView", "LoginView", "BattleMainView",
                                         "BattleResoultView"};
    for (const char* f : kFixed)
      if (viewName == f) return false;
    return !hook();
  }
  return hook();
}

int32_t Global::GetViewHeightByName(const std::string& name, UILayer layer) {
  return IsShowResBar(name, layer) ? deviceHeight - 20 : deviceHeight;
}

engine::Vector2 Global::GetPixelOffestByName(const std::string& name, UILayer layer) {
  if (!IsShowResBar(name, layer)) return pixelOffest;
  auto size = Services::View().UICameraOrthographicSize();
  if (!size) errors::NullReference();
  // The 20 units taken off the view height are scaled by the camera size: with a size of 10, y
  // drops by 2. The base pixelOffest stays unchanged, so repeated calls do not accumulate.
  tempPixelOffest = engine::Vector2(pixelOffest.x, pixelOffest.y + (-20.0f / *size));
  return tempPixelOffest;
}

// Needed after the scripts change, or a newly defined hook stays ignored and a removed one is
// still called.
void Global::ClearResCheckLuaFunc() {
  resHookCached_ = false;
  resHookExists_ = false;
}

std::string Global::GetAndClearNotificationTypeStrings() { return Services::Platform().GetNotificationsStringData(); }

void Global::PushValue(const std::string& key, const std::optional<std::string>& value) {
  // An absent value leaves an earlier entry under the key in place; it does not erase it.
  if (!value) return;
  kvDic[key] = *value;
}

// Reads once: the entry is removed, so a second pop of the same key returns defV. GetValue leaves
// it stored.
std::string Global::PopValue(const std::string& key, const std::string& defV) {
  auto it = kvDic.find(key);
  if (it == kvDic.end()) return defV;
  std::string v = std::move(it->second);
  kvDic.erase(it);
  return v;
}

std::string Global::GetValue(const std::string& key, const std::string& defV) {
  auto it = kvDic.find(key);
  return it == kvDic.end() ? defV : it->second;
}

void Global::SendToCS(int32_t cmd, const Args& data) { Message::Instance().Send(cmd, data); }

// Repeats the initial values from the class declaration by hand, so a new field or a changed
// default has to be entered here as well.
void Global::ResetForTests() {
  _isRelease = false;
  isReviewVersion = false;
  isLog = true;
  luaCastle = true;
  isCheckVersionUpdate = false;
  isUseSdk = false;
  isUseHalcyk = false;
  isDebug = true;
  debugPay = false;
  testCDNSetted = false;
  ChineseVersion = false;
  IsOuterNet = false;
  isTestTimeUse = true;
  isLowDevice = false;
  cdnRoot.clear();
  cdnRootForReview.clear();
  cdnRootLocalTest.clear();
  SignEncode.clear();
  reportUrl.reset();
  isFirstRun = true;
  gameAccountId = 0;
  sdkAccountId.clear();
  sessionId.clear();
  isNewPlayer = false;
  playerCreatedAt = 0;
  halcykServerId = 1;
  halcykServerName.clear();
  halcykCurrency.clear();
  ssoPlayerId = 0;
  ssoServerId = 0;
  ssoServerToken.clear();
  platform = "android";
  isHALCYKLogin = false;
  sdkLoginReport.clear();
  font.reset();
  designWidth = 1080;
  designHeight = 1920;
  halfWidthOffset = 0;
  isPadScreen = false;
  deviceWidth = 0;
  deviceRealyHeight = 0;
  deviceHeight = 0;
  pixelOffest = {0, 0};
  pixelOffestBottom = {0, 0};
  leftAnchorOffset = 0;
  rightAnchorOffset = 0;
  isNotchFixAtLandscape = false;
  tempPixelOffest = {0, 0};
  gameLooper.reset();
  gameEffect.reset();
  textEffectCameraGO.reset();
  sceneCtrl.reset();
  sceneFSM.reset();
  mainCameraTf.reset();
  mainCamera.reset();
  loadStep = 0;
  isFinish = false;
  IsPlayTimeLine1 = false;
  frameRate = 0;
  quality = 0;
  loadMode = LoadAssetMode::None;
  kvDic.clear();
  resHookCached_ = false;
  resHookExists_ = false;
}
