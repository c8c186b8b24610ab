#pragma once
// HotFixManager: the host of the hot-fix assembly "Battle_Project" in the IL runtime.
//
// Init loads the assembly (local files in local-source mode, else the "HotDll" resource of
// the load queue, which comes from the scrambled, MD5-checked hot-fix bundle), registers the
// bridges the interpreted code needs, resolves the fixed entry methods by type full name,
// method name and exact parameter count, and runs MainManager.OnInit. Each entry operation
// boxes its arguments into one object array and invokes the entry statically; an unresolved
// entry is skipped (a call with a result yields null). An exception raised by interpreted
// code reaches the caller as engine::il::ManagedException.
//
// Main thread only (the interpreted code may start host threads; the runtime attaches them).
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/Services.h"
#include "engine/il/HostCalls.h"
#include "engine/il/IlRuntime.h"
#include "engine/math/Math.h"

namespace engine {
class Camera;
class GameObject;
class Transform;
}  // namespace engine

class HotFixManager : public IHotFixHost {
 public:
  // Singleton<HotFixManager>.Instance, created on first access.
  static HotFixManager& Instance();
  static std::shared_ptr<HotFixManager> InstancePtr();
  // Drops the instance (and with it the loaded domain) and the installed sources.
  static void ResetForTests();
  // Registers the instance as core's hot-fix host (Services::SetHotFix).
  static void Install();

  // Where the assembly bytes come from in bundle mode; by default the load queue
  // (LoadManager.LoadSync("HotDll", "Battle_Project")) and the resource registry. nullopt
  // when the resource could not be loaded (the load queue has logged why).
  using BundleSource = std::function<std::optional<std::vector<uint8_t>>(const std::string& id)>;
  static void SetBundleSource(BundleSource source);
  // BattleMatch3SceneState.BattleType, read by StartBattle when it is called; registered by
  // the battle scene state (0 until then).
  static void SetBattleTypeSource(std::function<int32_t()> source);
  // The four data statics of BattleMatch3SceneState ("argData", "BattleStartResponseData",
  // "BattleStartPvpResponseData", "BattleStartBeautyResponseData") that the assembly reads by
  // name; registered by the battle scene state. Match3Data answers null without a source.
  static void SetMatch3DataSource(std::function<Value(const std::string& field)> source);
  static Value Match3Data(const std::string& field);

  // ---- fields, in the system's order ---------------------------------------------------
  std::shared_ptr<engine::Camera> BattleCamera;
  std::shared_ptr<engine::GameObject> mViewRoot;
  std::shared_ptr<engine::GameObject> eventSystemObj;
  std::shared_ptr<engine::GameObject> mSweetScene;
  std::unique_ptr<engine::il::Domain> appdomain;
  const std::string HotResName = "Battle_Project";
  // The assembly and symbol bytes of the current load ("memory streams"), kept until the
  // next Init; nullopt once closed.
  std::optional<std::vector<uint8_t>> fs;
  std::optional<std::vector<uint8_t>> p;
  std::optional<engine::il::Method> methodStartBattle, methodStartBattlePvp, methodStartBattleBeauty,
      methodStartSpecialChallengeBattle, methodStartAllianceTrialBattle, methodPreLoadRes, methodInitBattleConfig,
      methodOnCloseBattle, methodGuideStartBattle, methodConfigRelease, methodGetDefaultBattleLog,
      methodRefreshRallyBtn, methodSetScreenBattlePos, methodOnInit_HotUnitManager, methodOnDestroy_HotUnitManager;
  // Per-frame action slots, set and cleared by interpreted code.
  engine::il::ManagedDelegate Update;
  engine::il::ManagedDelegate Update_Total;

  // What the last load gave the runtime (assembly name, whether symbols were used).
  std::optional<engine::il::LoadedAssembly> loaded;

  // ---- operations ----------------------------------------------------------------------
  void Init() override;
  void InitBattleConfig() override;
  void ClearBattleConfig() override;
  void PreLoadRes(int32_t LevelId, Callback callBack) override;
  void StartBattle(const std::shared_ptr<engine::GameObject>& viewRoot, const std::shared_ptr<engine::Camera>& battleCamera,
                   const std::shared_ptr<engine::GameObject>& eventSystem) override;
  void OnCloseBattle() override;
  std::shared_ptr<engine::Camera> GetBattleCamera() override { return BattleCamera; }
  std::optional<std::string> GetDefaultBattleLog(bool isWin, const std::string& token, int32_t seed, int32_t serverSeed,
                                                 const Value& heroList) override;
  void RefreshRallyBtn(bool state) override;
  void SetScreenBattlePos(engine::Vector2 pos) override;
  void MethodOnInit_HotUnitManager(const std::shared_ptr<engine::Transform>& unitRoot) override;
  void MethodOnDestroy_HotUnitManager() override;
  void SetSweetScene(const std::shared_ptr<engine::GameObject>& root) override { mSweetScene = root; }
  // Runs Update, then Update_Total, each only when set (the root object's per-frame block).
  void RunFrameActions() override;
  void ReleaseAll();

  // The object graph of `obj` in the serialized form (a JSON text), exactly the bytes written.
  static std::vector<uint8_t> Object2Bytes(const Value& obj);

  // Log redirections: the argument's text, "\n" and the interpreter's stack trace, at info
  // respectively error level.
  static void Log_11(MonoObject* message);
  static void Log_Error11(MonoObject* message);

 private:
  bool LocalMode() const;
  std::optional<std::vector<uint8_t>> ReadLocal(const std::string& path) const;
  void InitializeILRuntime();
  void OnHotFixLoaded();
  Value Call(const std::optional<engine::il::Method>& method, const Args& args);
  // Counts the calls into the domain in progress on this (the main) thread.
  class CallScope {
   public:
    explicit CallScope(HotFixManager& self);
    ~CallScope();
    CallScope(const CallScope&) = delete;
    CallScope& operator=(const CallScope&) = delete;

   private:
    HotFixManager& self_;
  };
  // A domain replaced while one of its own calls runs; dropped once no call is running.
  std::vector<std::unique_ptr<engine::il::Domain>> retired_;
  int depth_ = 0;
};
