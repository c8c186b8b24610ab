// The root object's start-up chain, from the engine's creation of the root object to the
// login road.
#include <chrono>
#include <cmath>

#include "core/GameConfig.h"
#include "core/GameUtils.h"
#include "core/Global.h"
#include "core/JSONConvert.h"
#include "engine/object/GameObject.h"
#include "engine/object/Transform.h"
#include "engine/object/TypeRegistry.h"
#include "engine/render/Camera.h"
#include "engine/runtime/Application.h"
#include "engine/runtime/Log.h"
#include "engine/runtime/PlayerPrefs.h"
#include "engine/runtime/SceneManager.h"
#include "engine/runtime/Screen.h"
#include "resources/FileUtils.h"
#include "shell/fsm/ChangeSceneManager.h"
#include "shell/game/Game.h"
#include "shell/game/GameParts.h"
#include "ui/UIManager.h"

#include <nlohmann/json.hpp>

namespace {

Game::Parts& NextParts() {
  static Game::Parts parts;
  return parts;
}

bool StartsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

}  // namespace

// Takes effect for roots constructed afterwards. The constructor copies the parts without clearing
// them, so later roots share the same ones until they are replaced or reset.
void Game::SetNextParts(Parts parts) { NextParts() = std::move(parts); }

void Game::ResetForTests() {
  NextParts() = Parts{};
  instance_ = nullptr;
  enterCG = false;
  waitCGBackHalcykLogin = false;
  waitCGBackLoadResourceGroup = false;
  runTimeStamp = 0;
  notchFixAtLandscape = false;
  notchFixPixelOffset = 0;
  notchTestLeft = false;
  notchTestRight = false;
}

Game::Game() {
  const Parts& next = NextParts();
  managers_ = next.managers ? next.managers : std::make_shared<GameManagers>();
  login_ = next.login ? next.login : std::make_shared<GameLoginRoad>(*this);
  // The telemetry's run stamp is the process start; InitAwake records it again for itself.
  runTimeStamp = std::chrono::duration<double, std::milli>(std::chrono::system_clock::now().time_since_epoch()).count();
  // The telemetry gets the root through a callback evaluated later, because shared_from_this
  // cannot be used inside a constructor. A destroyed root answers null instead of a handle.
  reports_ = next.reports ? next.reports
                          : std::make_shared<GameReports>(GameTelemetry::Owner{
                                [this]() -> std::shared_ptr<engine::MonoBehaviour> {
                                  return destroyed() ? nullptr : self();
                                },
                                runTimeStamp});
}

void Game::SwitchNewRestart() {
  managers_->HideMask();
  managers_->ReloadGame();
}

// Every activation of the root object pings the reference host once.
void Game::OnEnable() { login_->TestPing(); }

// Valid only once a shared_ptr owns the root, so the constructor must not call it, nor
// RegisterBus, which starts from it.
std::shared_ptr<Game> Game::self() { return std::static_pointer_cast<Game>(shared_from_this()); }

std::shared_ptr<engine::MonoBehaviour> Game::RoutineHost() {
  if (destroyed()) return nullptr;
  return self();
}

void Game::SendGMLog(int32_t logId, float time, const std::string& error, const std::string& other,
                     const std::string& type) {
  reports_->SendGMLog(logId, time, error, other, type);
}

void Game::Funnel(const std::string& key, const std::string& value) {
  Services::Platform().SendCustomEvent("custom_loss", key, value);
}

void Game::SendGameLogToServer(int32_t step, const std::string& result) { managers_->SendGameLogToServer(step, result); }
void Game::Report(const std::vector<std::pair<std::string, std::string>>& fields) { reports_->Report(fields); }
void Game::OnSDKLoginFail(int32_t code, const std::string& message) { login_->OnSDKLoginFail(code, message); }
void Game::LoginServerListServer(int32_t index) { login_->LoginServerListServer(index); }

void Game::RegisterBus(std::initializer_list<int32_t> cmds) {
  auto me = self();
  for (int32_t cmd : cmds) Message::Instance().Add(cmd, me);
}

// Step 1: the engine created the root object.
void Game::Awake() {
  // Read before InitAwake, which writes 1 to the same key on a first run; afterwards a first start
  // could no longer be told from this value.
  isFirst = engine::PlayerPrefs::GetInt("enterCG", 0) == 0;
  reports_->SetIsFirst(isFirst);
  SendGMLog(101001);
  InitAwake();
  SDKInitAwake();
  SendGMLog(101004);
}

// Runs from Awake and again from RepairStart, so each step must bear repetition. It ends by
// requesting the GameConfig text, and the start-up goes on in LoadGameConfigCallback.
void Game::InitAwake() {
  // Step 2.
  runTimeStamp = std::chrono::duration<double, std::milli>(std::chrono::system_clock::now().time_since_epoch()).count();
  Global::isReviewVersion = true;
  // The callback goes through instance_ instead of a captured pointer, so an exception reported
  // after OnDestroy has cleared it is dropped.
  managers_->SetClientExceptionCallBack([](const std::string& text) {
    if (instance_) instance_->reports_->ExceptionReport(text);
  });
  // Services are installed once; a repair that runs this method again keeps them.
  if (!servicesInstalled_) {
    managers_->InstallServices();
    servicesInstalled_ = true;
  }
  Services::SetRoot(self());

  // Step 3.
  managers_->InitServerList();
  instance_ = this;
  Global::isHALCYKLogin = false;

  // Step 4.
  enterCG = engine::PlayerPrefs::GetInt("enterCG", 0) == 0;
  Global::isFirstRun = enterCG;
  Global::PushValue("isFirstRun", std::string(enterCG ? "1" : "0"));

  // Step 5: the SDK decision.
  std::string version = engine::Application::version();
  if (version.empty()) version = "0.0.0";
  // Two conditions are needed: a built-in HALCYK text and no "_D" in the version, so "1.2_D" turns
  // it off. If JavaIsDebug has an answer, the opposite of that answer replaces this result,
  // whatever the version says.
  Global::isUseHalcyk = Services::Resources().GetBuiltinText("HALCYK").has_value() && version.find("_D") == std::string::npos;
  if (std::optional<bool> debug = managers_->JavaIsDebug()) {
    engine::Debug::Log(std::string("ISDEBUG:") + (*debug ? "True" : "False"));
    Global::isUseHalcyk = !*debug;
    Global::isDebug = *debug;
  }

  // Step 6.
  CloudTest = StartsWith(version, "CT");
  // The prefixes exclude one another, so at most one of the three marks is set: "CT1.0" sets
  // CloudTest alone.
  MasterTest = StartsWith(version, "MT");
  IsTest = StartsWith(version, "TES");

  // Step 7: the server key; the last applicable line wins.
  if (Global::isUseHalcyk) {
    Global::debugPay = false;
    managers_->SetCurServerKey("prod");
  }
  // Outside the editor a test prefix overrides the prod choice above and turns isUseHalcyk back on
  // even if the debug answer had cleared it.
  if (!engine::Application::isEditor()) {
    if (CloudTest) {
      Global::isUseHalcyk = true;
      Global::debugPay = true;
      managers_->SetCurServerKey("MasterTest");
    }
    if (MasterTest) {
      Global::isUseHalcyk = true;
      Global::debugPay = true;
      managers_->SetCurServerKey("MasterTest");
    }
    if (IsTest) {
      Global::isUseHalcyk = true;
      Global::debugPay = true;
      managers_->SetCurServerKey("Test");
    }
  }

  // Step 8: the report URL and the two senders.
  std::string r = engine::PlayerPrefs::GetString("R_URL", "");
  // A value saved by LoadResGroupCallback takes precedence over the server's own URL. One without
  // the http prefix leaves reportUrl empty and does not fall back to the server's.
  if (r.empty())
    Global::reportUrl = managers_->CurServerReportUrl();
  else
    Global::reportUrl = StartsWith(r, "http") ? r : std::string();
  reports_->StartSenders();

  // Step 9: the SDK bridge components; the root object outlives scene loads.
  auto go = gameObject();
  managers_->AddSdkComponents(go);
  Funnel("start_game");
  managers_->CheckNotificationAuthorization();
  engine::Object::DontDestroyOnLoad(go);
  Global::gameLooper = go;

  // Step 10: the UI root; views left active in the editor are hidden. The view manager is
  // made before this step (its services are installed in step 2), so the layer panels it added
  // under the root are already there: they are its own, not leftovers, and stay active (hidden,
  // no view on any layer could be seen or touched).
  if (auto uiRoot = engine::GameObject::Find("UI Root")) {
    auto rootTf = uiRoot->transform();
    if (auto textCam = rootTf->Find("TextEffectCamera")) Global::textEffectCameraGO = textCam->gameObject();
    const UIManager* views = UIManager::InstanceIfExists();
    // Panels are recognised by pointer, not by name; without a UIManager no child counts as one.
    auto isLayerPanel = [views](const std::shared_ptr<engine::Transform>& tf) {
      if (!views) return false;
      for (const auto& [layer, panel] : views->LayerPanelDic())
        if (panel == tf) return true;
      return false;
    };
    for (int i = 0; i < rootTf->childCount(); ++i) {
      auto child = rootTf->GetChild(i)->gameObject();
      if (child->activeSelf() && !child->GetComponent<engine::Camera>() && !isLayerPanel(child->transform())) {
        engine::Debug::Log("隐藏编辑中的UI " + child->name());
        child->SetActive(false);
      }
    }
  }

  // Step 11.
  if (auto effect = engine::GameObject::Find("GameEffect")) {
    engine::Object::DontDestroyOnLoad(effect);
    Global::gameEffect = effect->transform();
  }
  engine::Screen::setSleepTimeout(engine::SleepTimeout::NeverSleep);

  // Steps 12 and 13: screen metrics with the UI camera's orthographic size, and the notch.
  const float s = Services::View().UICameraOrthographicSize().value_or(1.0f);
  // Without a UI camera the scale is 1. Ceil rounds up: a size of 1.25 on a width of 1081 gives
  // 1351.25, stored as 1352.
  Global::deviceWidth = static_cast<int32_t>(std::ceil(s * static_cast<float>(engine::Screen::width())));
  Global::deviceRealyHeight = static_cast<int32_t>(std::ceil(s * static_cast<float>(engine::Screen::height())));
  if (Global::NeedScreenFixed()) {
    notchFixAtLandscape = true;
    notchFixPixelOffset = engine::Application::platform() == engine::RuntimePlatform::Android ? 10 : 84;
    Global::isNotchFixAtLandscape = true;
  } else {
    notchFixPixelOffset = 0;
  }
  // The test switches turn the landscape fix on without touching notchFixPixelOffset, which stays
  // 0 if NeedScreenFixed() was false.
  if (testLeftNotch) {
    notchFixAtLandscape = true;
    notchTestLeft = true;
  }
  if (testRightNotch) {
    notchFixAtLandscape = true;
    notchTestRight = true;
  }
  Global::pixelOffest = {0, 0};
  Global::pixelOffestBottom = {0, 0};
  Global::deviceHeight = static_cast<int32_t>(std::ceil(s * static_cast<float>(engine::Screen::height())));
  managers_->SetStatusBarHidden(true);

  // Step 14: the managers, in this order.
  auto tf = transform();
  // A repair comes through here after ClearGame has destroyed the root's child objects and its
  // other behaviours, so these calls then start from a bare root.
  managers_->LanguageManagerInit();
  managers_->HttpManagerInit(tf);
  managers_->LoadManagerInit(tf);
  managers_->SoundManagerSetRoot(tf);
  managers_->ImageManagerInit(go);
  managers_->TranslateManagerInit(tf);

  // Step 15.
  RegisterBus({MsgCMD::InitLoadFromRestartGame, MsgCMD::CreateNewGame, MsgCMD::ReStartNewGame, MsgCMD::HALCYKReLogin,
               MsgCMD::AddRoleReStartNewGame, MsgCMD::ChangeRoleReStartNewGame, MsgCMD::SaveLog,
               MsgCMD::RepairAndRestart});

  // Step 16: the first run clears its mark at once.
  if (enterCG) {
    SendGMLog(101003);
    // isFirstRun already holds the answer, so the flag can go. With it cleared, LoadGameConfig
    // below shows StartView on a first run too, and the stored 1 makes the next start an ordinary
    // one.
    enterCG = false;
    engine::PlayerPrefs::SetInt("enterCG", 1);
    Funnel("start_cg");
  }
  Funnel("end_gamebase");

  InitAssetManager();
  LoadGameConfig();
}

// Step 29.
void Game::SDKInitAwake() { reports_->AttachCapture(); }

// Step 17.
void Game::InitAssetManager() {
  managers_->InitAssets(Global::LoadMode(), 30);
  managers_->ReadGameVersionConfig();
  // Both handlers look up instance_ when they fire, so a download event after OnDestroy does
  // nothing.
  managers_->SubscribeDownloadEvents(
      [](const std::string& v) {
        if (instance_) instance_->OnGetClientConfigComplete(v);
      },
      [] {
        if (instance_) instance_->OnClientStartDownLoad();
      });
  managers_->ReadBuildConfig();
}

// Step 18.
void Game::LoadGameConfig() {
  if (!enterCG) Services::View().Show("StartView", Args());
  SendGMLog(101005);
  // The load may finish after the root is gone, so the callback holds it weakly and checks
  // destroyed() before going on.
  std::weak_ptr<Game> weak = self();
  managers_->LoadInPackageText("GameConfig", [weak] {
    if (auto g = weak.lock(); g && !g->destroyed()) g->LoadGameConfigCallback();
  });
}

// Step 19.
void Game::LoadGameConfigCallback() {
  std::string text = managers_->GetText("GameConfig").value_or("");
  managers_->RemoveResource("GameConfig");
  // Parsing without exceptions turns bad or missing text into a value that is not an object, so
  // the CDN roots below keep what they had.
  auto json = nlohmann::json::parse(text, nullptr, false);
  // Must come before SetCdnFullPathStatic below, whose root depends on Global::isRelease().
  if (Global::isUseHalcyk) Global::_isRelease = true;
  const GameConfig& config = GameConfigManager::Instance();
  Global::isLog = config.TestPattern;
  if (json.is_object()) {
    auto copy = [&json](const char* key, std::string& field) {
      // A missing key, a non-string or an empty string leaves the field alone, so {"cdnRoot": ""}
      // does not wipe the current root.
      auto it = json.find(key);
      if (it != json.end() && it->is_string() && !it->get<std::string>().empty()) field = it->get<std::string>();
    };
    copy("cdnRoot", Global::cdnRoot);
    copy("cdnRootForReview", Global::cdnRootForReview);
    copy("cdnRootLocalTest", Global::cdnRootLocalTest);
  }
  SetCdnFullPathStatic(Global::isRelease() ? Global::cdnRoot : Global::cdnRootLocalTest);
  InitComponent();
  InitSDK();

  // Step 21: the sound switches.
  if (engine::PlayerPrefs::HasKey("Music")) {
    // Only 1 counts as on. Testing "Music" covers "Sound" too, as the other branch writes both
    // keys together.
    managers_->SetSoundSwitches(engine::PlayerPrefs::GetInt("Music") == 1, engine::PlayerPrefs::GetInt("Sound") == 1);
  } else {
    engine::PlayerPrefs::SetInt("Music", 1);
    engine::PlayerPrefs::SetInt("Sound", 1);
  }

  // Step 22.
  managers_->CreateConfigManager();
  Funnel("end_gameconfig");
  InitGameLogin();
}

// Step 20.
void Game::InitComponent() { managers_->InitComponents(gameObject()); }

void Game::InitSDK() {
  RegisterBus({MsgCMD::PlayerLoginSucess, MsgCMD::OnLoginNoticeClose, MsgCMD::OnAgreeNoticeClose});
}

// Step 23.
void Game::InitGameLogin() {
  engine::Debug::LogWarning("Is Release Version");
  // With either SDK flag the road goes on at once. Otherwise a build that is not a release shows
  // LoginView and waits for the InitLoad command, which RecvMsg turns into the same call.
  if (Global::isUseSdk || Global::isUseHalcyk) {
    InitLoad();
    return;
  }
  if (Global::isRelease() || enterCG) return;
  Services::View().Show("LoginView", Args());
  RegisterBus({MsgCMD::InitLoad});
}

// Step 24.
void Game::InitLoad() {
  InitFSM();
  // Unsubscribed so that a second InitLoad command does not start the chain again;
  // InitLoadFromRestartGame stays registered and can still do so.
  Message::Instance().Remove(MsgCMD::InitLoad, this);
  Services::View().Hide("LoginView");
  Services::View().Show("LoadingView", Args({Value(true)}));
  if (enterCG) Message::Instance().Send(MsgCMD::SetLoadingViewObjectEnable, Args({Value(false)}));
  LoadUpdate();
}

// Step 25.
void Game::InitFSM() {
  Global::sceneFSM = managers_->CreateSceneFSM();
  if (!enterCG && Global::sceneFSM) Global::sceneFSM->SetState(1);
}

// Step 26.
void Game::LoadUpdate() {
  SendGMLog(101020);
  GameUtils::PrintConnectInfo("Game", "LoadUpdate", "http请求版本信息");
  Funnel("end_resourceconfig");
  HALCYKLoginBeforeUpdateResource();
}

// Step 27.
void Game::HALCYKLoginBeforeUpdateResource() {
  Global::loadStep = 2;
  if (!Global::isUseHalcyk) {
    login_->LoginServerListServer(0);
    return;
  }
  if (enterCG) {
    // BackFromCGScene finds this mark and calls the method again.
    waitCGBackHalcykLogin = true;
    return;
  }
  HALCYKLogin();
}

// Step 28.
void Game::HALCYKLogin() {
  engine::PlayerPrefs::SetInt("openTriggerSystem", 1);
  // Also reached from RecvMsg on HALCYKReLogin, so the connection data and login mark of an
  // earlier login are cleared before the SDK is asked again.
  managers_->ConnectServerClearData();
  Global::isHALCYKLogin = false;
  GameUtils::PrintConnectInfo("Game", "LoadNeedRes", "开始登陆HALCYK");
  Services::Platform().SendCmd("sdkcmd_getdeviceinfo", "");
  Services::Platform().SendCmd("sdkcmd_login", "");
  Funnel("login_sdk");
}

void Game::SetCdnFullPathStatic(const std::string& rootPath) {
  if (Global::testCDNSetted) return;
  engine::Debug::Log("===SetCDN:" + rootPath);
  // No slash is inserted, so the root must end in one: "cdn/" gives "cdn/and/", while "cdn" would
  // give "cdnand/".
  FileUtils::WebPath = rootPath + "and" + "/";
}

void Game::SetChangeSceneAnimType(int32_t anim) {
  if (ChangeSceneManager::instance) ChangeSceneManager::instance->animType(static_cast<eChangeAnim>(anim));
}

void Game::BackFromCGScene() {
  Funnel("back_cg");
  engine::SceneManager::LoadScene("Login");
  // Cleared before the parked steps are replayed below; otherwise HALCYKLoginBeforeUpdateResource
  // and LoadResGroup would see it set and park themselves again.
  enterCG = false;
  Message::Instance().Send(MsgCMD::SetLoadingViewObjectEnable, Args({Value(true)}));
  if (Global::isUseHalcyk) {
    if (waitCGBackHalcykLogin) {
      waitCGBackHalcykLogin = false;
      HALCYKLoginBeforeUpdateResource();
      Funnel("success_sdk");
    }
  } else {
    Services::View().Show("LoginView", Args());
    RegisterBus({MsgCMD::InitLoad});
  }
  if (waitCGBackLoadResourceGroup) {
    waitCGBackLoadResourceGroup = false;
    LoadResGroup();
  }
}

void Game::OnDestroy() {
  // The comparison matters when a newer root has already taken instance_: destroying the old one
  // must not clear it.
  if (instance_ == this) instance_ = nullptr;
}

// Publishes three switches by name: InitAwake reads the two notch ones, OnGetClientConfigComplete
// the download one. "Game" is also the type name that ClearGame spares during a repair.
void RegisterGameType() {
  engine::TypeRegistry::Instance()
      .Register<Game>("Game", "MonoBehaviour")
      .Field("testLeftNotch", &Game::testLeftNotch)
      .Field("testRightNotch", &Game::testRightNotch)
      .Field("enableAutoDownload", &Game::enableAutoDownload);
}
