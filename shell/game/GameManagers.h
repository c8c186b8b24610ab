#pragma once
// Every call the root object makes into the managers of the other subsystems, one method per
// call. The default implementation calls the managers' single instances; a test derives from
// it to record the order of the calls or to make one of them throw.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/Global.h"

namespace engine {
class GameObject;
class MonoBehaviour;
class Transform;
}  // namespace engine

class GameManagers {
 public:
  using Done = std::function<void()>;
  virtual ~GameManagers() = default;

  // ---- per-frame block, in the root object's order --------------------------------------
  virtual void ClientUpdate();
  virtual void WaitManagerUpdate();
  virtual void HttpManagerUpdate();
  virtual void ImageManagerUpdate();
  virtual void SoundManagerUpdate();
  virtual void ParticleManagerUpdate();
  virtual void AniPlayManagerUpdate();
  virtual void TimerManagerUpdate();
  virtual void LoadManagerUpdate();
  virtual void CheckVersionManagerUpdate();
  virtual void UIManagerUpdate();
  virtual void LuaUpdate();
  virtual void ResourcesManagerOnUpdate();
  // HotFixManager.Update, then Update_Total, each when set.
  virtual void HotFixFrameActions();
  virtual void DownloadManagerUpdate();

  // ---- after-frame block ----------------------------------------------------------------
  virtual void AnimationManagerUpdate();
  virtual void MoveManagerUpdate();
  virtual void FlyEffectManagerUpdate();
  virtual void LuaLateUpdate();

  // ---- start-up -------------------------------------------------------------------------
  // Registers the managers that answer core's seams (registry, load queue, hot-fix host,
  // remote resources, the network managers, the view manager) once per process.
  virtual void InstallServices();
  virtual void InitServerList();  // ServerMgr.Init
  // The client's exception callback (Client.exceptionCallBack).
  virtual void SetClientExceptionCallBack(std::function<void(const std::string&)> cb);
  // The server entry's report URL ("" when none).
  virtual std::string CurServerReportUrl();
  virtual void SetCurServerKey(const std::string& key);  // ServerMgr.SetCurServerKey
  // Whether the Java query org.Engine.Util.AppActivity.isDebug() answers (nullopt when the
  // call fails).
  virtual std::optional<bool> JavaIsDebug();
  // Adds ExtendManager and HalcykInterface to the root object.
  virtual void AddSdkComponents(const std::shared_ptr<engine::GameObject>& root);
  virtual void CheckNotificationAuthorization();
  virtual void SetStatusBarHidden(bool hidden);
  virtual void LanguageManagerInit();
  virtual void HttpManagerInit(const std::shared_ptr<engine::Transform>& root);
  virtual void LoadManagerInit(const std::shared_ptr<engine::Transform>& root);
  virtual void SoundManagerSetRoot(const std::shared_ptr<engine::Transform>& root);
  virtual void ImageManagerInit(const std::shared_ptr<engine::GameObject>& root);
  virtual void TranslateManagerInit(const std::shared_ptr<engine::Transform>& root);
  // CPathManager.InitPath(""), ResourcesManager.Init(mode, inner, outer, maxLoading),
  // ShaderManager.InitShaders, the text-mesh loader hook.
  virtual void InitAssets(LoadAssetMode mode, int32_t maxLoading);
  virtual void ReadGameVersionConfig();  // GameUpdateManager.ReadGameVersionConfig
  // Subscribes the two file-list hooks (GameUpdateManager.OnClientConfigComplete,
  // RemoteResourcesManager.OnClientStartDownLoad).
  virtual void SubscribeDownloadEvents(std::function<void(const std::string&)> onClientConfigComplete,
                                       std::function<void()> onClientStartDownLoad);
  virtual void ReadBuildConfig();  // GameConfigManager.Instance
  // Registers the in-package text resource `id` (".txt") and loads it through the load
  // queue with `done` as continuation.
  virtual void LoadInPackageText(const std::string& id, Done done);
  // The loaded text of a registered resource (nullopt when absent), and its removal.
  virtual std::optional<std::string> GetText(const std::string& id);
  virtual void RemoveResource(const std::string& id);
  // Adds the components of InitComponent to the root object and rates the device.
  virtual void InitComponents(const std::shared_ptr<engine::GameObject>& root);
  // The sound switches from the preferences (music, effects).
  virtual void SetSoundSwitches(bool music, bool sound);
  virtual void CreateConfigManager();  // ConfigManager.CreateInstance over the registry
  // Creates the scene state machine with every scene state registered; null when the
  // shell's machine is not built in.
  virtual std::shared_ptr<ISceneFSM> CreateSceneFSM();
  virtual void ConnectServerClearData();  // ConnectServerManager.ClearData
  virtual void ShowMask(float delay);      // UIManager.ShowMask
  virtual void HideMask();                 // UIManager.HideMask
  virtual void ReloadGame();               // ConnectServerManager.ReloadGame

  // ---- resource groups and game start ---------------------------------------------------
  virtual void SetResGroup();  // LoadManager.SetResGroup
  // The first entry of the group "ReportURL" (nullopt when the group is missing or empty).
  virtual std::optional<std::string> FirstReportUrl();
  virtual void InitManifest();
  virtual void LoadLanguageTable(const std::string& language);  // "ExcelDataLanguageFile"
  virtual std::string CurrentLanguage();                       // LanguageManager.language
  virtual void LoadGroup(const std::string& name, Done done, const std::string& pid, bool addToLoadingGroup);
  // Asynchronous load of one configuration table (ExcelDataBytesFile); `done` runs when it
  // arrived and has been registered with the resource registry.
  virtual void LoadConfigTable(const std::string& name, Done done);
  virtual void SetLanguage(const std::string& language);
  virtual void PrefabSpriteAssetManagerInit();
  virtual void LuaManagerInit();
  virtual void ConnectServerManagerInit();
  virtual void SendGameLogToServer(int32_t step, const std::string& result);  // LuaUtils.SendGameLogToServer
  virtual void InitMapScenePoolRes();
  virtual void HotFixInit();
  virtual void InitBattleConfig();
  virtual void SetCustomFont(const std::string& normal, const std::string& bold);
  virtual bool HasLogin();  // PlayerDatabase.hasLogin
  virtual void SetHasLogin(bool value);
  virtual void SendLoginAnalyticsEvent(const std::string& id);
  // Runs RemoteResourcesManager.DownLoadWork as a routine of `host`.
  virtual void StartDownLoadWork(engine::MonoBehaviour& host);

  // ---- pause, resume, quit --------------------------------------------------------------
  virtual void ScheduleNotifications();  // LocalNotifactionManager.SetData
  virtual void ClearNotifications();     // LocalNotifactionManager.Clear
  virtual void RefreshFont();            // DynamicFontTextureRebuildTracker.RefreshFont
  virtual void CheckPlayerLongTimeOffLine(float seconds);
  virtual void SetAppGoBackgroundTime(int64_t seconds);  // Client.appGoBackgroundTime
  virtual void ClientClose();

  // ---- repair, in the root object's order -----------------------------------------------
  virtual void LoadManagerClearForRepair();
  virtual void ResourceManagerClearForRepair();
  virtual void LuaUtilsClearForRepair();
  virtual void UIManagerDestroyAll();
  virtual void LuaManagerRelaodInstance();
  virtual void PoolManagerClear();
  virtual void ConfigManagerClearDataDic();
  virtual void ConnectServerManagerClearData();
  virtual void CheckVersionManagerRemoveUpdateFile();
  virtual void PrefabSpriteAssetManagerDispose();
};
