#pragma once
// The one static record of process-wide state: build and run flags, content roots and
// login data, screen and safe-area measures, root objects and the scene state machine,
// start-up progress, the saved frame-rate and quality preferences, the asset load mode, a
// string key/value store, and the rule that decides whether the resource bar shows over a
// view. Main thread only; nothing is locked.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/Services.h"
#include "engine/value/Value.h"
#include "engine/math/Math.h"
#include "engine/object/Object.h"

namespace engine {
class GameObject;
class Transform;
class Component;
}  // namespace engine
class SceneController;

enum class LoadAssetMode : int32_t { None = 0, Editor = 1, LocalAssetBundle = 2 };

struct Global {
  // Build and run flags.
  static inline bool _isRelease = false;
  static inline bool isReviewVersion = false;
  static inline bool isLog = true;
  static inline bool luaCastle = true;
  static inline bool isCheckVersionUpdate = false;
  static inline bool isUseSdk = false;
  static inline bool isUseHalcyk = false;
  static inline bool isDebug = true;
  static inline bool debugPay = false;
  static inline bool testCDNSetted = false;
  static inline bool ChineseVersion = false;  // the developer login's simple face clears it
  static inline bool IsOuterNet = false;
  static inline bool isTestTimeUse = true;
  static inline bool isLowDevice = false;

  // Content roots and login data.
  static inline std::string cdnRoot;
  static inline std::string cdnRootForReview;
  static inline std::string cdnRootLocalTest;
  static inline std::string SignEncode;
  static inline std::optional<std::string> reportUrl;  // unset (null) until the root object sets it
  static inline bool isFirstRun = true;
  static inline int64_t gameAccountId = 0;
  static inline std::string sdkAccountId;
  static inline std::string sessionId;
  static inline bool isNewPlayer = false;
  static inline int32_t playerCreatedAt = 0;
  static inline int32_t halcykServerId = 1;
  static inline std::string halcykServerName;
  static inline std::string halcykCurrency;
  static inline int64_t ssoPlayerId = 0;
  static inline int32_t ssoServerId = 0;
  static inline std::string ssoServerToken;
  static inline std::string platform = "android";
  static inline bool isHALCYKLogin = false;
  static inline std::vector<std::string> sdkLoginReport;

  // Screen and safe area.
  static inline std::shared_ptr<engine::Object> font;
  static inline int32_t designWidth = 1080;
  static inline int32_t designHeight = 1920;
  static inline int32_t halfWidthOffset = 0;
  static inline bool isPadScreen = false;
  static inline int32_t deviceWidth = 0;
  static inline int32_t deviceRealyHeight = 0;
  static inline int32_t deviceHeight = 0;
  static inline engine::Vector2 pixelOffest{0, 0};
  static inline engine::Vector2 pixelOffestBottom{0, 0};
  static inline int32_t leftAnchorOffset = 0;
  static inline int32_t rightAnchorOffset = 0;
  static inline bool isNotchFixAtLandscape = false;
  static inline engine::Vector2 tempPixelOffest{0, 0};

  // Objects and progress.
  static inline engine::Handle<engine::GameObject> gameLooper;
  static inline engine::Handle<engine::Transform> gameEffect;
  static inline engine::Handle<engine::GameObject> textEffectCameraGO;
  static inline std::shared_ptr<SceneController> sceneCtrl;
  static inline std::shared_ptr<ISceneFSM> sceneFSM;
  static inline engine::Handle<engine::Transform> mainCameraTf;
  static inline engine::Handle<engine::Component> mainCamera;
  static inline int32_t loadStep = 0;
  static inline bool isFinish = false;
  static inline bool IsPlayTimeLine1 = false;
  static inline int32_t frameRate = 0;
  static inline int32_t quality = 0;
  static inline LoadAssetMode loadMode = LoadAssetMode::None;
  static inline std::map<std::string, std::string> kvDic;

  // File-name constants ({0} is a folder path).
  static constexpr const char* RESOURCE_MD5_FILE = "ResourceMd5.txt";
  static constexpr const char* REVIEW_G_VERSION_FN = "reviewGlobalVersion.txt";
  static constexpr const char* versionDataPath = "{0}/MULVersionData.txt";
  static constexpr const char* versionManifestPath = "{0}/MULVersionManifest.txt";

  // Properties.
  static bool isRelease() { return _isRelease; }
  // The transform of the object tagged "MainCamera" (cached while alive); raises
  // NullReferenceException when there is none.
  static std::shared_ptr<engine::Transform> MainCameraTF();
  // The "Camera" component of MainCameraTF (cached while alive); NullReferenceException
  // when the object has none.
  static std::shared_ptr<engine::Component> MainCamera();
  static int32_t FrameRate();
  static void SetFrameRate(int32_t value);
  static int32_t Quality();
  static void SetQuality(int32_t value);
  static LoadAssetMode LoadMode();
  // The client version text parsed as a decimal integer (FormatException when it is empty
  // or not a number, OverflowException outside int32). The setter does nothing.
  static int32_t GameVersion();
  static void SetGameVersion(int32_t) {}
  static int32_t packageVersion() { return GameVersion(); }

  // Operations.
  static bool IsLowProfile() { return false; }
  static void CheckLowDevice();
  // Finds (or adds) the in-game log viewer on gameLooper and shows it.
  static void ShowLog();
  static bool NeedScreenFixed();
  static bool IsShowFixedBarView(const std::string& viewName);
  static bool IsShowResBar(const std::string& viewName, UILayer layer);
  static int32_t GetViewHeightByName(const std::string& name, UILayer layer);
  static engine::Vector2 GetPixelOffestByName(const std::string& name, UILayer layer);
  static void ClearResCheckLuaFunc();
  static std::string GetAndClearNotificationTypeStrings();
  static void PushValue(const std::string& key, const std::optional<std::string>& value);
  static std::string PopValue(const std::string& key, const std::string& defV);
  static std::string GetValue(const std::string& key, const std::string& defV);
  static void SendToCS(int32_t cmd, const Args& data);

  // Decimal integer parse of the platform parser (leading and trailing white space, an
  // optional sign); FormatException / OverflowException on bad input.
  static int32_t ParseInt32(const std::string& text);

  // Restores every default.
  static void ResetForTests();

 private:
  // Cached resource-bar hook: whether the Lua hook was looked up, and whether it exists.
  static inline bool resHookCached_ = false;
  static inline bool resHookExists_ = false;
};
