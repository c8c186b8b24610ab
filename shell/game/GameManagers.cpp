/*
 * Passes the root object's calls on to the subsystem managers and keeps no state of its own, so
 * results and side effects live in the managers. Most bodies are a single forward; the longer ones
 * fix an order of steps, test for something absent or adapt a callback. InstallServices registers
 * the implementations behind core's seams, so it belongs before the calls that go through
 * Services. Only the Java query catches exceptions; a throw from another manager travels on to the
 * caller, which has to guard its own block.
 */
#include "shell/game/GameManagers.h"

#include "core/ConfigManager.h"
#include "core/Singleton.h"
#include "core/DatabaseManager.h"
#include "core/GameConfig.h"
#include "core/LanguageManager.h"
#include "core/TimerManager.h"
#include "core/TranslateManager.h"
#include "engine/java/JavaInterop.h"
#include "engine/object/GameObject.h"
#include "engine/object/Transform.h"
#include "fx/CustomQualitySetting.h"
#include "fx/FxServices.h"
#include "fx/ShaderManager.h"
#include "fx/SoundManager.h"
#include "net/Client.h"
#include "net/ConnectServerManager.h"
#include "net/HttpManager.h"
#include "net/NetServices.h"
#include "net/WaitManager.h"
#include "platform/CaptureManager.h"
#include "platform/ExtendManager.h"
#include "platform/HeadIconManager.h"
#include "platform/HalcykInterface.h"
#include "platform/LocalNotifactionManager.h"
#include "platform/PlatformCommon.h"
#include "resources/AssetType.h"
#include "resources/AssetsManager.h"
#include "resources/CPathManager.h"
#include "resources/ImageManager.h"
#include "resources/LoadManager.h"
#include "resources/PoolManager.h"
#include "resources/PrefabSpriteAssetManager.h"
#include "resources/ResourceConfig.h"
#include "resources/ResourceManager.h"
#include "resources/ResourcesManager.h"
#include "resources/update/CheckVersionManager.h"
#include "resources/update/DownloadManager.h"
#include "resources/update/GameUpdateManager.h"
#include "resources/update/RemoteResourcesManager.h"
#include "scripting/hotfix/HotFixManager.h"
#include "scripting/lua/LuaManager.h"
#include "scripting/lua/LuaUtils.h"
#include "shell/fsm/ChangeSceneManager.h"
#include "ui/widgets2/DynamicFontTextureRebuildTracker.h"
#include "shell/fsm/ChangeSceneView.h"
#include "shell/fsm/FSM.h"
#include "shell/game/GameParts.h"
#include "shell/login/ServerMgr.h"
#include "shell/states/SceneStates.h"
#include "ui/UIManager.h"

// ---- per-frame block ----------------------------------------------------------------------
void GameManagers::ClientUpdate() { Client::Instance().Update(); }
void GameManagers::WaitManagerUpdate() { WaitManager::Instance().Update(); }
void GameManagers::HttpManagerUpdate() { HttpManager::Instance().Update(); }
void GameManagers::ImageManagerUpdate() { ImageManager::Instance().Update(); }
// Sounds, particles and ani-play are ticked through the effects service instead of a manager
// instance, as are the animation, move and fly-effect ticks of the after-frame block. Replacing
// that service therefore changes all six.
void GameManagers::SoundManagerUpdate() { Services::Effects().UpdateSounds(); }
void GameManagers::ParticleManagerUpdate() { Services::Effects().UpdateParticles(); }
void GameManagers::AniPlayManagerUpdate() { Services::Effects().UpdateAniPlay(); }
void GameManagers::TimerManagerUpdate() { TimerManager::Instance().Update(); }
void GameManagers::LoadManagerUpdate() { LoadManager::Instance().Update(); }
void GameManagers::CheckVersionManagerUpdate() { CheckVersionManager::Instance().Update(); }
void GameManagers::UIManagerUpdate() { UIManager::Instance().Update(); }
void GameManagers::LuaUpdate() { LuaUtils::LuaUpdate(); }
void GameManagers::ResourcesManagerOnUpdate() { ResourcesManager::instance().OnUpdate(); }
void GameManagers::HotFixFrameActions() { Services::HotFix().RunFrameActions(); }
void GameManagers::DownloadManagerUpdate() { DownloadManager::Instance().OnUpdate(); }

// ---- after-frame block --------------------------------------------------------------------
void GameManagers::AnimationManagerUpdate() { Services::Effects().UpdateAnimations(); }
void GameManagers::MoveManagerUpdate() { Services::Effects().UpdateMoves(); }
void GameManagers::FlyEffectManagerUpdate() { Services::Effects().UpdateFlyEffects(); }
void GameManagers::LuaLateUpdate() { LuaUtils::LuaLateUpdate(); }

// ---- start-up -----------------------------------------------------------------------------
void GameManagers::InstallServices() {
  // This body has no guard against a second run, so the once-per-process rule is for the caller to
  // keep. The resource registry goes in ahead of the load queue and the managers that follow.
  ResourceManager::Install();
  LoadManager::Install();
  NetServices::InstallManagers();
  HotFixManager::Install();
  RemoteResourcesManager::Register();
  PoolManager::Install();
  PlatformCommon::Register();
  NetServices::SetShell(std::make_shared<GameNetShell>());
  ChangeSceneView::Register();
  // The returned reference is dropped; the access itself is what matters, because the view manager
  // has to be up before the effects services are installed on the next line.
  UIManager::Instance();
  FxServices::Install();  // after the view manager and the registry set the scene helpers
}

void GameManagers::InitServerList() { ServerMgr::Init(); }

void GameManagers::SetClientExceptionCallBack(std::function<void(const std::string&)> cb) {
  // Assignment replaces the callback set before, so one handler is active at a time, unlike the
  // download hooks further down, which are appended.
  Client::Instance().exceptionCallBack = std::move(cb);
}

std::string GameManagers::CurServerReportUrl() { return ServerMgr::curServerNode()->reportUrl; }
void GameManagers::SetCurServerKey(const std::string& key) { ServerMgr::SetCurServerKey(key); }

// The result has three outcomes: true, false, or no answer when the class is not found or a
// std::exception is thrown. Testing the optional itself only tells whether Java answered; an
// answered false still counts as present, so callers must look at the contained value as well.
std::optional<bool> GameManagers::JavaIsDebug() {
  try {
    auto cls = engine::java::JavaInterop::FindClass("org.Engine.Util.AppActivity");
    if (!cls) return std::nullopt;
    return cls->CallStatic<bool>("isDebug");
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

void GameManagers::AddSdkComponents(const std::shared_ptr<engine::GameObject>& root) {
  // Each component is added only when the root has none of its type, so a repeated call leaves the
  // existing ones in place. The root is dereferenced at once and must not be null.
  if (!root->GetComponent<ExtendManager>()) root->AddComponent<ExtendManager>();
  if (!root->GetComponent<HalcykInterface>()) root->AddComponent<HalcykInterface>();
}

void GameManagers::CheckNotificationAuthorization() { PlatformCommon::CheckNotificationAuthorization(); }
void GameManagers::SetStatusBarHidden(bool hidden) { PlatformCommon::SetStatusBarHidden(hidden); }
void GameManagers::LanguageManagerInit() { LanguageManager::Instance().Init(); }
void GameManagers::HttpManagerInit(const std::shared_ptr<engine::Transform>& root) { HttpManager::Instance().Init(root); }
void GameManagers::LoadManagerInit(const std::shared_ptr<engine::Transform>& root) { LoadManager::Instance().Init(root); }
void GameManagers::SoundManagerSetRoot(const std::shared_ptr<engine::Transform>& root) {
  // This runs the sound manager's whole Init with the transform, not just an assignment of the
  // root.
  SoundManager::Instance().Init(root);
}
void GameManagers::ImageManagerInit(const std::shared_ptr<engine::GameObject>& root) { ImageManager::Instance().Init(root); }
void GameManagers::TranslateManagerInit(const std::shared_ptr<engine::Transform>& root) {
  TranslateManager::Instance().Init(root);
}

void GameManagers::InitAssets(LoadAssetMode mode, int32_t maxLoading) {
  auto& paths = Singleton<CPathManager>::Instance();
  // InitPath must run before the next line, which reads the inner and outer resource paths from
  // this same object and hands them to the resources manager. Shaders are initialised last, once
  // that manager has its mode and paths.
  paths.InitPath("");
  ResourcesManager::instance().Init(mode, paths.innerResourcesPath, paths.outerResourcesPath, maxLoading);
  ShaderManager::InitShaders();
}

void GameManagers::ReadGameVersionConfig() { GameUpdateManager::ReadGameVersionConfig(); }

void GameManagers::SubscribeDownloadEvents(std::function<void(const std::string&)> onClientConfigComplete,
                                           std::function<void()> onClientStartDownLoad) {
  // Both callbacks are appended to static lists and this class never takes them out. Subscribing
  // twice leaves two entries in each list, and whatever the callbacks capture must stay valid for
  // as long as the entries do.
  GameUpdateManager::OnClientConfigComplete.push_back(std::move(onClientConfigComplete));
  RemoteResourcesManager::OnClientStartDownLoad.push_back(std::move(onClientStartDownLoad));
}

// The returned object is dropped; the call is made for the effect of reaching the instance.
void GameManagers::ReadBuildConfig() { GameConfigManager::Instance(); }

void GameManagers::LoadInPackageText(const std::string& id, Done done) {
  auto res = ResourceManager::Instance().Add(id, "", ".txt");
  // The path type is set on the registered entry before the load is requested, so the request goes
  // out with the streaming-assets location. The same id later serves GetText, once the
  // continuation has run, and RemoveResource.
  res->pathType = LoadPathType::StreamingAssetsPath;
  LoadManager::Instance().Load(res, std::move(done), "", false);
}

std::optional<std::string> GameManagers::GetText(const std::string& id) { return ResourceManager::Instance().GetText(id); }
void GameManagers::RemoveResource(const std::string& id) { ResourceManager::Instance().Remove(id); }

void GameManagers::InitComponents(const std::shared_ptr<engine::GameObject>& root) {
  if (!root->GetComponent<ChangeSceneManager>()) root->AddComponent<ChangeSceneManager>();
  if (!root->GetComponent<CaptureManager>()) root->AddComponent<CaptureManager>();
  if (!root->GetComponent<HeadIconManager>()) root->AddComponent<HeadIconManager>();
  if (!root->GetComponent<DynamicFontTextureRebuildTracker>()) root->AddComponent<DynamicFontTextureRebuildTracker>();
  // Unlike the guarded component additions above, this runs on every call, so calling
  // InitComponents again rates the device again.
  Singleton<CustomQualitySetting>::Instance().AutoSet();
}
void GameManagers::SetSoundSwitches(bool music, bool sound) {
  auto& sm = SoundManager::Instance();
  sm.SetIsMusic(music);
  sm.SetIsSound(sound);
}

// The configuration manager is given a line provider from the resource registry instead of loading
// tables itself; LoadConfigTable is what brings table data into that registry.
void GameManagers::CreateConfigManager() { ConfigManager::CreateInstance(ResourceManager::ConfigLineProvider()); }

std::shared_ptr<ISceneFSM> GameManagers::CreateSceneFSM() {
  auto fsm = std::make_shared<FSM>();
  // States are registered before the machine is handed out, because switching to an unregistered
  // id would leave it without a current state. Nothing is entered here: the new machine reports id
  // 0, which is none of the SceneState ids 1 to 12, until the first switch.
  RegisterSceneStates(*fsm);
  return fsm;
}

void GameManagers::ConnectServerClearData() { ConnectServerManager::Instance().ClearData(); }
void GameManagers::ShowMask(float delay) { UIManager::Instance().ShowMask(delay); }
void GameManagers::HideMask() { UIManager::Instance().HideMask(); }
void GameManagers::ReloadGame() { ConnectServerManager::Instance().ReloadGame(); }

// ---- resource groups and game start -------------------------------------------------------
void GameManagers::SetResGroup() { LoadManager::Instance().SetResGroup(); }

std::optional<std::string> GameManagers::FirstReportUrl() {
  auto group = LoadManager::Instance().GetResStrGroup("ReportURL");
  // The test protects front(), which is undefined on an empty container. A group holding "a" and
  // "b" yields "a"; the later entries are ignored.
  if (group.empty()) return std::nullopt;
  return group.front();
}

void GameManagers::InitManifest() { ResourceManager::Instance().InitManifest(); }

void GameManagers::LoadLanguageTable(const std::string& language) {
  // A null continuation is passed, so the caller gets no signal through this method when the table
  // has arrived.
  LoadManager::Instance().Load(std::string("ExcelDataLanguageFile"), language, nullptr, "");
}

// An unset language comes back as empty text, so callers cannot tell it from a language that was
// set to empty.
std::string GameManagers::CurrentLanguage() { return LanguageManager::Instance().language.value_or(""); }

void GameManagers::LoadGroup(const std::string& name, Done done, const std::string& pid, bool addToLoadingGroup) {
  LoadManager::Instance().LoadGroup(name, std::move(done), pid, addToLoadingGroup);
}

void GameManagers::LoadConfigTable(const std::string& name, Done done) {
  AssetsManager::Instance().LoadAssetItemsAsync(
      AssetType::ExcelDataBytesFile, name, [done = std::move(done)](const std::shared_ptr<LoadAssetItem>& item) {
        // The table is registered first, so the continuation can already read it. If registration
        // throws, the continuation does not run. A null continuation is allowed and skipped.
        ResourceManager::Instance().AddResourceConfigCallBack(item);
        if (done) done();
      });
}

void GameManagers::SetLanguage(const std::string& language) { LanguageManager::Instance().SetLanguage(language); }
void GameManagers::PrefabSpriteAssetManagerInit() { PrefabSpriteAssetManager::Instance().Init(); }
void GameManagers::LuaManagerInit() { LuaManager::Instance().Init(); }
void GameManagers::ConnectServerManagerInit() { ConnectServerManager::Instance().Init(); }
void GameManagers::SendGameLogToServer(int32_t step, const std::string& result) {
  LuaUtils::SendGameLogToServer(step, result);
}
void GameManagers::InitMapScenePoolRes() { PoolManager::Instance().InitMapScenePoolRes(); }
void GameManagers::HotFixInit() { Services::HotFix().Init(); }
void GameManagers::InitBattleConfig() { Services::HotFix().InitBattleConfig(); }
void GameManagers::SetCustomFont(const std::string&, const std::string&) {}
// HasLogin and SetHasLogin work on the same field of the player database object, so a set is
// visible to the next read. Neither asks for the database to be saved.
bool GameManagers::HasLogin() { return DatabaseManager::GetPlayerDatabase().hasLogin; }
void GameManagers::SetHasLogin(bool value) { DatabaseManager::GetPlayerDatabase().hasLogin = value; }
void GameManagers::SendLoginAnalyticsEvent(const std::string& id) { Services::Platform().SendLoginAnalyticsEvent(id); }

void GameManagers::StartDownLoadWork(engine::MonoBehaviour& host) {
  // The routine runs on the caller's component, and its handle is not kept, so this class offers
  // no way to stop it.
  host.StartCoroutine(RemoteResourcesManager::Instance().DownLoadWork());
}

// ---- pause, resume, quit ------------------------------------------------------------------
void GameManagers::ScheduleNotifications() { LocalNotifactionManager::Instance().SetData(); }
void GameManagers::ClearNotifications() { LocalNotifactionManager::Instance().Clear(); }
void GameManagers::RefreshFont() {
  // The tracker is a component that InitComponents adds to the root, so a refresh requested before
  // that can find none and then does nothing.
  if (auto* tracker = DynamicFontTextureRebuildTracker::Instance()) tracker->RefreshFont();
}
void GameManagers::CheckPlayerLongTimeOffLine(float seconds) { Client::Instance().CheckPlayerLongTimeOffLine(seconds); }
void GameManagers::SetAppGoBackgroundTime(int64_t seconds) { Client::Instance().appGoBackgroundTime = seconds; }
void GameManagers::ClientClose() { Client::Instance().Close(); }

// ---- repair -------------------------------------------------------------------------------
void GameManagers::LoadManagerClearForRepair() { LoadManager::Instance().ClearForRepair(); }
void GameManagers::ResourceManagerClearForRepair() { ResourceManager::Instance().ClearForRepair(); }
void GameManagers::LuaUtilsClearForRepair() { LuaUtils::ClearForRepair(); }
void GameManagers::UIManagerDestroyAll() { UIManager::Instance().DestroyAll(); }
// This is called on the class, whereas LuaManagerInit goes through the current instance.
void GameManagers::LuaManagerRelaodInstance() { LuaManager::RelaodInstance(); }
void GameManagers::PoolManagerClear() { PoolManager::Instance().Clear(); }
void GameManagers::ConfigManagerClearDataDic() {
  // Instance() yields a pointer here because the manager is created explicitly by
  // CreateConfigManager. A repair that comes before that creation finds null and has no tables to
  // clear.
  if (auto* cm = ConfigManager::Instance()) cm->ClearDataDic();
}
// Makes the same call as ConnectServerClearData. As they are two virtual methods, an override can
// tell the repair step from the other use.
void GameManagers::ConnectServerManagerClearData() { ConnectServerManager::Instance().ClearData(); }
void GameManagers::CheckVersionManagerRemoveUpdateFile() { CheckVersionManager::Instance().RemoveUpdateFile(); }
void GameManagers::PrefabSpriteAssetManagerDispose() { PrefabSpriteAssetManager::Instance().Dispose(); }
