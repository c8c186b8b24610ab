#pragma once
// The neighbouring services that core calls but does not own. Each is an interface declared
// here; its owner (script host, view manager, effects, load queue, resource registry,
// platform layer, rendering, root object) registers an implementation at start-up with
// Services::Set*. Until then a default answers the way the system behaves when that
// service is absent: the script host is closed, there is no UI camera, nothing to clear,
// no resources, and so on. Tests register recording fakes and call Services::ResetForTests.
//
// All of these are main-thread services, registered once at start-up.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/value/ScriptError.h"
#include "engine/value/Value.h"
#include "engine/math/Math.h"

namespace engine {
class AssetBundle;
class Camera;
class GameObject;
namespace lua {
class LuaState;
}
class MonoBehaviour;
class Texture;
class Transform;
class UITexture;
}  // namespace engine

// The UI layers of the view manager (its panels are created in this order).
enum class UILayer : int32_t {
  SceneSelectBuildingRect = 0,
  CastleLayoutDefault = 1,
  Scene = 2,
  Default = 3,
  Secondary = 4,
  Pupop = 5,
  Guide = 6,
  Tip = 7,
  Marquee = 8,
  NetMask = 9,
  CastleCGUI = 10,
  OutMainUICamera = 11,
  None = 12,
  MapUI = 13,
};

// What core reads of the scene state machine (the shell's FSM implements it).
class ISceneFSM {
 public:
  virtual ~ISceneFSM() = default;
  // The current scene id (0 before the first switch).
  virtual int32_t GetState() const = 0;
  // Switches to another scene id.
  virtual void SetState(int32_t id) = 0;
  // The id before the last completed switch (0 until the second switch).
  virtual int32_t PrevState() const = 0;
};

// ---------------------------------------------------------------------------------------
// Script host (Lua).
class IScriptHost {
 public:
  virtual ~IScriptHost() = default;
  // True once the Lua state has started.
  virtual bool IsLuaSystemOpen() const = 0;
  // Calls the Lua function "name.func" with the elements of `data` as separate arguments and
  // discards any result. Does nothing when the application is not running, the Lua system
  // is not open, there is no Lua state or the function does not exist.
  virtual void CallFunctionNoNeedReturnValue(const std::string& name, const std::string& func,
                                             const Args& data) = 0;
  // Calls "name.func" and returns its first result (a null Value for no result). Returns
  // nullopt when the call cannot be made (not running, not open, no state, no function).
  // Errors raised by the Lua function reach the caller as ScriptError.
  virtual std::optional<Value> CallFunction(const std::string& name, const std::string& func,
                                            const Args& data) = 0;
  // Whether the Lua function "name.func" exists (false while the Lua system is closed).
  virtual bool HasFunction(const std::string& name, const std::string& func) const = 0;
  // The bus forward of a send: "SceneManager.TransmitGlobalMessage" with cmd followed by the
  // elements of data, with the rules of CallFunctionNoNeedReturnValue. The bus hands every
  // send to it. The default does nothing while IsLuaSystemOpen() is false and else builds
  // that argument array; a host may pass the arguments without building it.
  virtual void ForwardBusMessage(int32_t cmd, const Args& data);
  // The Lua state, for callers that cache functions of it (null while there is none).
  virtual engine::lua::LuaState* Lua() const { return nullptr; }
};

// Typed calls over IScriptHost::CallFunction. nullopt when the call cannot be made or the
// function returned nothing (nil); a
// result of the wrong kind raises InvalidCastException (numbers convert with the checked
// rules of Value::toInt32).
namespace ScriptCalls {
std::optional<int32_t> CallInt(IScriptHost& host, const std::string& name, const std::string& func,
                               const Args& data);
std::optional<bool> CallBool(IScriptHost& host, const std::string& name, const std::string& func,
                             const Args& data);
}  // namespace ScriptCalls

// The Lua functions that the scene, effect, battle and platform subsystems call by name,
// with their exact module and function names and arguments. A missing function is skipped;
// a typed call of a missing function gives 0 (or nullopt for a table).
namespace ScriptFunctions {
inline constexpr const char* kSceneManager = "SceneManager";
inline constexpr const char* kLuaMain = "LuaMain";
inline constexpr const char* kCityOutBattleView = "CityOutBattleView";
inline constexpr const char* kCastleCGTimeLineInterface = "CastleCGTimeLineInterface";
inline constexpr const char* kLuaUIHelper = "LuaUIHelper";
inline constexpr const char* kLGameUtils = "LGameUtils";
inline constexpr const char* kLocalNotifactionManager = "LocalNotifactionManager";
inline constexpr const char* kTimelineServerGuideValue = "TimelineServerGuideValue";
// The clip arguments of the castle story timeline calls.
inline constexpr size_t kCastleCGArgCount = 13;

// Scene roots hand themselves over (the argument is the root, or the companion control).
void EnterHomeScene(IScriptHost& host, const Value& root);
void ExitHomeScene(IScriptHost& host, const Value& root);
void EnterLevelMapScene(IScriptHost& host, const Value& root);
void ExitLevelMapScene(IScriptHost& host, const Value& root);
void EnterCastleScene(IScriptHost& host, const Value& root);
void WillExitCastleScene(IScriptHost& host);
void ExitCastleScene(IScriptHost& host);
void EnterMapScene(IScriptHost& host, const Value& root);
void ExitMapScene(IScriptHost& host);
void MapTerrainLoadEnd(IScriptHost& host);
void EnterSLGPVEBattleScene(IScriptHost& host, const Value& root);
void ExitSLGPVEBattleScene(IScriptHost& host, const Value& root);
void EnterSweetScene(IScriptHost& host, const Value& control);
void ExitSweetScene(IScriptHost& host, const Value& control);
void ExitSweetBattleScene(IScriptHost& host);
// Scene touches with the raycast hit record.
void OnClickDown(IScriptHost& host, const Value& hit);
void OnClickMove(IScriptHost& host, const Value& hit);
void OnClickUp(IScriptHost& host, const Value& hit);
// CityOutBattleView.BattleFinish with the clip behaviour.
void BattleFinish(IScriptHost& host, const Value& behaviour);
// CastleCGTimeLineInterface calls; `clipArgs` must hold the 13 clip arguments
// (ArgumentException otherwise).
void OnBehaviourPlay(IScriptHost& host, const Args& clipArgs);
void OnBehaviourPause(IScriptHost& host, const Args& clipArgs);
void ProcessFrame(IScriptHost& host, const Args& clipArgs);
// LuaUIHelper.GetMovieTextConfig("dialog_timeline_1_" + index): a table with the field "txt";
// nullopt when the function is missing or gives nil.
std::optional<Value> GetMovieTextConfig(IScriptHost& host, int32_t index);
// LuaUIHelper.ShowDialogView(group); the dialog sends bus command 1209 when it closes.
void ShowDialogView(IScriptHost& host, int32_t group);
// LuaUIHelper.GetGuideSanxiaoConfig("guide_arr_" + n): the tutorial board's level table.
std::optional<Value> GetGuideSanxiaoConfig(IScriptHost& host, int32_t n);
// LGameUtils.GetTimelineServerGuideValueStr("TimelineServerGuideValue"); 0 when missing.
int32_t GetTimelineServerGuideValueStr(IScriptHost& host);
// LGameUtils.SetTimelineServerGuideValueStr("TimelineServerGuideValue", "1").
void SetTimelineServerGuideValueStr(IScriptHost& host);
// LocalNotifactionManager.CreateLocalNotifaction().
void CreateLocalNotifaction(IScriptHost& host);
}  // namespace ScriptFunctions

// ---------------------------------------------------------------------------------------
// View manager (UIManager).
class IViewService {
 public:
  virtual ~IViewService() = default;
  // Orthographic size of UIManager.UICamera; nullopt while there is no UI camera.
  virtual std::optional<float> UICameraOrthographicSize() const = 0;
  // UIManager.GetPerspectCameraPos: (x, y, z) through the UI camera to the screen and back
  // through the perspective UI camera. Raises NullReferenceException without the cameras.
  virtual engine::Vector3 GetPerspectCameraPos(float x, float y, float z) = 0;
  // UIManager.Show: opens the view `name` with its show data. Nothing while there is no
  // view manager.
  virtual void Show(const std::string& name, const Args& data) {
    (void)name;
    (void)data;
  }
  // UIManager.Hide: closes the view `name` when it is shown.
  virtual void Hide(const std::string& name) { (void)name; }
  // UIManager.Destroy: closes the view `name` and drops its instance, so that the next Show
  // creates it afresh. Nothing while there is no view manager.
  virtual void Destroy(const std::string& name) { (void)name; }
  // UIManager.HideAll: closes every shown view.
  virtual void HideAll() {}
  // UIManager.IsShow: whether the view `name` is shown (false without a view manager).
  virtual bool IsShow(const std::string& name) {
    (void)name;
    return false;
  }
  // UIManager.SetLayerActive: shows or hides the panel of one UI layer.
  virtual void SetLayerActive(UILayer layer, bool active) {
    (void)layer;
    (void)active;
  }
  // UIManager.ShowLuaNew: opens the Lua view `name` with its show data.
  virtual void ShowLuaNew(const std::string& name, const Args& data) {
    (void)name;
    (void)data;
  }
  // UIManager.AddToTipsView: `name` joins the tip views (the back operation skips them).
  virtual void AddToTipsView(const std::string& name) { (void)name; }
  // UIManager.CreateBlurBackground: a one-shot blurred capture of the next UI frame into
  // `texture`, taken with `obj` hidden. Nothing without a view manager.
  virtual void CreateBlurBackground(const std::shared_ptr<engine::GameObject>& obj,
                                    const std::shared_ptr<engine::UITexture>& texture) {
    (void)obj;
    (void)texture;
  }
  // The blurred screen texture the view manager keeps for the transition view; null when it
  // holds none.
  virtual std::shared_ptr<engine::Texture> CachedBlurTexture() { return nullptr; }
  // UIManager.GetLayer: the transform of the layer's panel, or the UI root's transform for a
  // layer without one; null while there is no view manager.
  virtual std::shared_ptr<engine::Transform> GetLayer(UILayer layer) const {
    (void)layer;
    return nullptr;
  }
  // UIManager.showList: the names of the shown views in show order; nullopt while there is
  // no view manager.
  virtual std::optional<std::vector<std::string>> ShowList() { return std::nullopt; }
  // UIHelper.ReatartCallBack1: the restart dialog with a title, a text and the confirm
  // callback (run at most once).
  virtual void ReatartCallBack1(const std::string& title, const std::string& info, std::function<void()> callBack) {
    (void)title;
    (void)info;
    (void)callBack;
  }
};

// ---------------------------------------------------------------------------------------
// Effects and audio (ParticleManager, SoundManager).
class IEffectsService {
 public:
  virtual ~IEffectsService() = default;
  virtual void ClearParticles() = 0;                 // ParticleManager.Clear
  virtual void ClearSounds() = 0;                    // SoundManager.Clear
  virtual void PlayMusic(const std::string& id) = 0;  // SoundManager.PlayMusic
  // SoundManager.PlaySound(name, loop): a sound effect by name. Without the effects layer it
  // does nothing.
  virtual void PlaySound(const std::string& name, bool loop) {
    (void)name;
    (void)loop;
  }

  // The effect components the scene-object pools hand out (EffectObject for particle
  // effects, SpineObject for skeletal objects). Without the effects layer they do nothing.
  // Adds an EffectObject to go.
  virtual void AddEffectObject(const std::shared_ptr<engine::GameObject>& go) { (void)go; }
  // Removes go's EffectObject when it has one.
  virtual void RemoveEffectObject(const std::shared_ptr<engine::GameObject>& go) { (void)go; }
  // EffectObject.setParticleSystemSortingLayerByActor(order) on go's EffectObject, added when absent.
  virtual void SetEffectSortingOrder(const std::shared_ptr<engine::GameObject>& go, int32_t order) {
    (void)go;
    (void)order;
  }
  // SpineObject.setParticleSystemSortingLayerByActor(order) on go's SpineObject, added when absent.
  virtual void SetSpineSortingOrder(const std::shared_ptr<engine::GameObject>& go, int32_t order) {
    (void)go;
    (void)order;
  }
  // SoundManager.StopChannel: stops the sound playing on `channel`. Nothing without audio.
  virtual void StopChannel(int32_t channel) { (void)channel; }

  // The loader's hand-offs of loaded bundles, called before the bundle file is unloaded (its
  // loaded assets kept). ShaderMgr.AddAb: a bundle of resource type Shader; its shaders stay
  // found by name for the rest of the run.
  virtual void AddShaderBundle(const std::shared_ptr<engine::AssetBundle>& ab) { (void)ab; }
  // SoundManager.AddAB: a bundle of resource type Sound, named after its resource id; the
  // requests that waited for its clips play.
  virtual void AddSoundBundle(const std::shared_ptr<engine::AssetBundle>& ab, const std::string& abName) {
    (void)ab;
    (void)abName;
  }

  // The root object's ticks of the effect managers: per frame SoundManager, ParticleManager
  // and AniPlayManager; after the frame AnimationManager, MoveManager and FlyEffectManager.
  // Without the effects layer there is nothing to tick.
  virtual void UpdateSounds() {}
  virtual void UpdateParticles() {}
  virtual void UpdateAniPlay() {}
  virtual void UpdateAnimations() {}
  virtual void UpdateMoves() {}
  virtual void UpdateFlyEffects() {}
  // SoundManager.Pause / SoundManager.Play of the music and of the sound effects (the root
  // object's pause and resume).
  virtual void PauseMusic() {}
  virtual void PauseSound() {}
  virtual void ResumeMusic() {}
  virtual void ResumeSound() {}
};

// ---------------------------------------------------------------------------------------
// Load queue (LoadManager).
class ILoadQueue {
 public:
  virtual ~ILoadQueue() = default;
  // LoadManager.ClearAuto: drops the automatic background loads.
  virtual void ClearAuto() = 0;
  // LoadManager.Load(names, no callback, "", false): queues the resources for loading.
  // Nothing without a load queue.
  virtual void Load(const std::vector<std::string>& names) { (void)names; }
};

// ---------------------------------------------------------------------------------------
// Resource registry (ResourceManager) and built-in resources.
class IResourceRegistry {
 public:
  virtual ~IResourceRegistry() = default;
  // Text of the built-in (in-package) text resource `name`; nullopt when it is missing.
  virtual std::optional<std::string> GetBuiltinText(const std::string& name) = 0;
  // Text of the text asset held by the registered resource `id`; nullopt when the id is not
  // registered, not loaded or holds no text.
  virtual std::optional<std::string> GetText(const std::string& id) = 0;
  // ResourceManager.GetResource(package, id): the object `id` in the loaded data of the
  // registered entry `package` (counting one reference); a null Value when absent.
  virtual Value GetResource(const std::string& package, const std::string& id) = 0;
  // GlobalConstants.ClientVersion: the client version text ("" until the in-package version
  // file has been read).
  virtual std::string ClientVersion() = 0;
  // ResourceManager.RemoveResourceGod: force-unloads the registered resource `id`, whatever
  // its reference count. Nothing without a registry.
  virtual void RemoveResourceGod(const std::string& id) { (void)id; }
};

// GetResource<T>: null when absent; an object of another type raises InvalidCastException.
template <class T>
std::shared_ptr<T> GetResourceAs(IResourceRegistry& reg, const std::string& package, const std::string& id) {
  Value v = reg.GetResource(package, id);
  if (v.isNull()) return nullptr;
  if (!v.is(Value::Kind::Object)) errors::InvalidCast();
  auto typed = std::dynamic_pointer_cast<T>(v.asObject());
  if (!typed) errors::InvalidCast();
  return typed;
}

// ---------------------------------------------------------------------------------------
// Platform SDK and device services (PlatformCommon, PlatfromBase).
class IPlatformService {
 public:
  virtual ~IPlatformService() = default;
  virtual bool IsLowLevelDevice() = 0;                       // PlatformCommon.IsLowLevelDevice
  virtual std::string GetNotificationsStringData() = 0;      // "" on failure
  virtual void SetLanaguage(const std::string& lanaguage) = 0;  // PlatfromBase.SetLanaguage
  // HalcykInterface.SendCustomEvent: one analytics event. Nothing without the SDK.
  virtual void SendCustomEvent(const std::string& eventId, const std::string& eventKey, const std::string& eventValue) {
    (void)eventId;
    (void)eventKey;
    (void)eventValue;
  }
  // LuaUtils.SendCustomEvent: an analytics event with its text, handed to the SDK's
  // custom-event call (HalcykInterface.SendCustomEventNew). Nothing without the SDK.
  virtual void SendCustomEventNew(const std::string& eventName, const std::string& other) {
    (void)eventName;
    (void)other;
  }
  // HalcykInterface.SendLoginAnalyticsEvent: a login analytics event sent once per device.
  // Nothing without the SDK.
  virtual void SendLoginAnalyticsEvent(const std::string& eventId) { (void)eventId; }
  // HalcykInterface.PlayerLoginEnd: the game login is done. Nothing without the SDK.
  virtual void PlayerLoginEnd() {}
  // HalcykInterface.SendCmd: one command to the SDK ("sdkcmd_login", ...). Nothing without
  // the SDK.
  virtual void SendCmd(const std::string& cmd, const std::string& info) {
    (void)cmd;
    (void)info;
  }
};

// ---------------------------------------------------------------------------------------
// The engine quality level (QualitySettings), owned by the rendering layer. The default
// only records the level (headless: nothing is rendered).
class IQualitySettings {
 public:
  virtual ~IQualitySettings() = default;
  virtual int32_t GetQualityLevel() const = 0;
  virtual void SetQualityLevel(int32_t level, bool applyExpensiveChanges) = 0;
};

class RecordedQuality : public IQualitySettings {
 public:
  int32_t qualityLevel = 0;
  bool lastApplyExpensive = false;
  int32_t GetQualityLevel() const override { return qualityLevel; }
  void SetQualityLevel(int32_t level, bool applyExpensive) override {
    qualityLevel = level;
    lastApplyExpensive = applyExpensive;
  }
};

// ---------------------------------------------------------------------------------------
// The fields of a keyed report, in order: "eventKey" = key, "eventValue" = value, "eventName",
// then args[2i] -> args[2i + 1] for i < p = n / 2 when both are non-empty. "eventName" is
// args[p - 1] when p is odd and "custom_loss" when p is even (n < 2 included).
std::vector<std::pair<std::string, std::string>> KeyedReportFields(const std::string& key, const std::string& value,
                                                                   const std::vector<std::string>& args);

// ---------------------------------------------------------------------------------------
// The root object (Game) as host of frame-stepped routines that outlive scene loads.
class IRootObject {
 public:
  virtual ~IRootObject() = default;
  // Game.Instance as a behaviour that can run routines; null while there is no root object.
  virtual std::shared_ptr<engine::MonoBehaviour> RoutineHost() = 0;

  // The calls the SDK interface makes into the root object's login road and telemetry.
  // Without a root object they do nothing.
  // LuaUtils.SendGMLog: records the GM step log `step` (time 0) for the GM log sender.
  virtual void SendGMLog(int32_t /*step*/) {}
  // LuaUtils.SendGMLog with the step's time in seconds (the reply time of a request).
  virtual void SendGMLogTime(int32_t step, float /*time*/) { SendGMLog(step); }
  // LuaUtils.SendGameLogToServer: reports loading-funnel step `step` (0..7).
  virtual void SendGameLogToServer(int32_t /*step*/, const std::string& /*result*/) {}
  // Game.Report: adds the common report fields to these fields (in order) and queues them.
  virtual void Report(const std::vector<std::pair<std::string, std::string>>& /*fields*/) {}
  // Game.Report(key, value, args): the keyed record (KeyedReportFields) through Report.
  virtual void ReportKeyed(const std::string& key, const std::string& value, const std::vector<std::string>& args) {
    Report(KeyedReportFields(key, value, args));
  }
  // Game.SetCdnFullPath: makes rootPath the content-server download root. Nothing without a
  // root object.
  virtual void SetCdnFullPath(const std::string& /*rootPath*/) {}
  // Game.OnSDKLoginFail: the retry and ban handling of a failed SDK login answer.
  virtual void OnSDKLoginFail(int32_t /*code*/, const std::string& /*message*/) {}
  // Game.LoginServerListServer: posts the login JSON to the login service.
  virtual void LoginServerListServer(int32_t /*index*/) {}
  // Game.LoadUpdate: restarts the login road from its update step (the maintenance notice's
  // retry). Nothing without a root object.
  virtual void LoadUpdate() {}
  // Game.BackFromCGScene: ends the opening cinematic and goes on with the start-up.
  virtual void BackFromCGScene() {}
  // ChangeSceneManager.animType: the animation the transition view plays for the next bus
  // command 1006 (the shell's eChangeAnim: BeginMask 2, EndMask 3). Nothing without a root
  // object or a scene-change sequencer.
  virtual void SetChangeSceneAnimType(int32_t /*anim*/) {}
};

// ---------------------------------------------------------------------------------------
// The hot-fix host (HotFixManager), owned by the script host. The root object, the battle
// scene states, the Lua facade and the resource repair step call it. Without it nothing
// happens and GetDefaultBattleLog gives nullopt (an unresolved entry).
class IHotFixHost {
 public:
  virtual ~IHotFixHost() = default;
  // Loads (or reloads) the hot-fix assembly and runs MainManager.OnInit.
  virtual void Init() {}
  virtual void InitBattleConfig() {}
  virtual void ClearBattleConfig() {}
  // "PreLoadRes" with (callBack, LevelId); callBack may be empty.
  virtual void PreLoadRes(int32_t /*LevelId*/, Callback /*callBack*/) {}
  virtual void StartBattle(const std::shared_ptr<engine::GameObject>& /*mViewRoot*/,
                           const std::shared_ptr<engine::Camera>& /*battleCamera*/,
                           const std::shared_ptr<engine::GameObject>& /*eventSystemObj*/) {}
  // The companion scene's root, the third argument of the companion battle's entry.
  virtual void SetSweetScene(const std::shared_ptr<engine::GameObject>& /*root*/) {}
  virtual void OnCloseBattle() {}
  // HotFixManager.BattleCamera: the camera of the running hot-fix battle; null when none.
  virtual std::shared_ptr<engine::Camera> GetBattleCamera() { return nullptr; }
  // The entry's text result; nullopt when the entry is unresolved or gave null.
  virtual std::optional<std::string> GetDefaultBattleLog(bool /*isWin*/, const std::string& /*token*/,
                                                         int32_t /*seed*/, int32_t /*serverSeed*/,
                                                         const Value& /*heroList*/) {
    return std::nullopt;
  }
  virtual void RefreshRallyBtn(bool /*state*/) {}
  virtual void SetScreenBattlePos(engine::Vector2 /*pos*/) {}
  virtual void MethodOnInit_HotUnitManager(const std::shared_ptr<engine::Transform>& /*unitRoot*/) {}
  virtual void MethodOnDestroy_HotUnitManager() {}
  // The two per-frame action slots (Update, then Update_Total, each when set).
  virtual void RunFrameActions() {}
};

// ---------------------------------------------------------------------------------------
// World scenes: the root component of the "Map" scene (MapScene), owned by the world-scene
// layer. Without it no component is added and nothing is handed to Lua.
class IWorldScenes {
 public:
  virtual ~IWorldScenes() = default;
  // Adds a MapScene component to `main`; false when none was added.
  virtual bool AddMapScene(const std::shared_ptr<engine::GameObject>& /*main*/) { return false; }
  // MapScene.Init on main's component: hands the scene to Lua ("SceneManager.EnterMapScene").
  virtual void InitMapScene(const std::shared_ptr<engine::GameObject>& /*main*/) {}
  // MapScene.Dispose on main's component when it has one: tells Lua
  // ("SceneManager.ExitMapScene") and drops its bus listeners.
  virtual void DisposeMapScene(const std::shared_ptr<engine::GameObject>& /*main*/) {}
};

// ---------------------------------------------------------------------------------------
// The registry. Getters never return null: an unregistered service answers with its
// default. Setting null restores the default.
class Services {
 public:
  // Inline: the bus asks it on every send.
  static IScriptHost& Script() { return *script_; }
  // Whether a script host is registered (the closed default answers false to everything, so
  // the bus skips asking it).
  static bool HasScriptHost() { return hasScript_; }
  static IViewService& View();
  static IEffectsService& Effects();
  static ILoadQueue& LoadQueue();
  static IResourceRegistry& Resources();
  static IPlatformService& Platform();
  static IQualitySettings& Quality();
  static IRootObject& Root();
  static IHotFixHost& HotFix();
  static IWorldScenes& WorldScenes();

  static void SetScript(std::shared_ptr<IScriptHost> s);
  static void SetView(std::shared_ptr<IViewService> s);
  static void SetEffects(std::shared_ptr<IEffectsService> s);
  static void SetLoadQueue(std::shared_ptr<ILoadQueue> s);
  static void SetResources(std::shared_ptr<IResourceRegistry> s);
  static void SetPlatform(std::shared_ptr<IPlatformService> s);
  static void SetQuality(std::shared_ptr<IQualitySettings> s);
  static void SetRoot(std::shared_ptr<IRootObject> s);
  static void SetHotFix(std::shared_ptr<IHotFixHost> s);
  static void SetWorldScenes(std::shared_ptr<IWorldScenes> s);

  // Restores every default.
  static void ResetForTests();

 private:
  static IScriptHost* script_;  // the registered script host, or the closed default
  static bool hasScript_;
};
