#pragma once
// The scene states: one object per scene id that brings its play area up. The common shape:
// Enter starts the state's resource loads (and optionally a cover), LoadComplete asks the
// sequencer for the scene change, MaskComplete runs the previous state's second Exit once the
// screen is covered, LoadSceneComplete sets the loaded scene up, Exit tears down (guarded by
// an isExit flag that every Exit inverts).
//
// States 3, 10 and 11 start the cover themselves and make the previous state's second Exit
// right before they load. Their delayed calls and load completions carry the entry they
// belong to (entryCount, raised by every Enter) and do nothing once the state has been left
// or entered again.
//
// Main thread only.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/Message.h"
#include "engine/object/Component.h"
#include "engine/object/Object.h"
#include "engine/value/Value.h"
#include "shell/fsm/FSM.h"

namespace engine {
class GameObject;
}

// Registers the twelve scene states in the root object's order (1, 2, 3, 4, 6, 5, 7, 8, 9,
// 10, 11, 12) without switching.
void RegisterSceneStates(FSM& fsm);

// What every scene state shares.
class SceneStateBase : public IFSMState {
 public:
  void Execute(float) override {}
  // The previous state's second Exit.
  void MaskComplete();

 protected:
  // `self` is the machine's current state and `entry` its latest entry. The pointer is
  // compared before it is used, so a call that outlived its state is refused safely.
  static bool IsEntry(const SceneStateBase* self, int32_t entry);
  // fn, run only while the entry current at this call is still the state's latest one.
  std::function<void()> ForThisEntry(std::function<void()> fn);
  int32_t entryCount = 0;
};

// 1
class LoginSceneState : public SceneStateBase {
 public:
  bool isExit = false;
  bool isFirst = true;
  void Enter(const Value& data) override;
  void Exit() override;
  void LoadSceneComplete();
  void Login(int32_t count);
};

// 2
class HomeSceneState : public SceneStateBase, public IMessage {
 public:
  const std::string Home = "Home";
  // Resource name -> asset-type name; the first entry of a name is kept.
  std::map<std::string, std::string> _enterSceneNeedResDic;
  void Enter(const Value& data) override;
  void Exit() override {}
  void RecvMsg(int32_t, const Args&) override {}
  void SetSceneNeedRes();
  void LoadComplete();
  void LoadSceneComplete();
};

// 3
class MapSceneState : public SceneStateBase {
 public:
  bool isExit = false;
  bool waitChangeSceneView = false;
  void Enter(const Value& data) override;
  void Exit() override;
  void StartLoadScene();
  void ChangeSceneAnimEnd();
  void LoadComplete();
  void LoadSceneComplete();
  void CheckShowSearch() {}
  void PlayStartSound() {}

 private:
  engine::Handle<engine::GameObject> mapMain;
};

// 4
class MiniMapSceneState : public SceneStateBase {
 public:
  bool isExit = false;
  void Enter(const Value& data) override;
  void Exit() override;
  void LoadSceneComplete();
};

// 5
class ServerListSceneState : public SceneStateBase {
 public:
  bool isExit = false;
  void Enter(const Value& data) override;
  void Exit() override { isExit = !isExit; }
  void LoadComplete();
  void LoadSceneComplete() {}
};

// 7
class AllianceWarSceneState : public SceneStateBase {
 public:
  bool isExit = false;
  void Enter(const Value& data) override;
  void Exit() override;
  void LoadComplete();
  void LoadSceneComplete() {}
};

// 10
class LevelMapSceneState : public SceneStateBase, public IMessage {
 public:
  const std::string LevelMap = "LevelMap";
  std::map<std::string, std::string> _enterSceneNeedResDic;
  bool waitChangeSceneView = false;
  void Enter(const Value& data) override;
  void Exit() override {}
  void RecvMsg(int32_t, const Args&) override {}
  void SetSceneNeedRes();
  void StartLoadScene();
  void ChangeSceneAnimEnd();
  void LoadComplete();
  void LoadSceneComplete();
};

// 11
class SweetSceneState : public SceneStateBase, public IMessage {
 public:
  const std::string SweetScene = "Sweet";
  bool waitChangeSceneView = false;
  void Enter(const Value& data) override;
  void Exit() override;
  void RecvMsg(int32_t, const Args&) override {}
  void StartLoadScene();
  void ChangeSceneAnimEnd();
  void LoadComplete();
  void LoadSceneComplete();
};

// ---- battle states ------------------------------------------------------------------------

// The battle scene's root on the object "BattleNewScene": hands the scene to Lua and back.
class BattleNewScene : public engine::MonoBehaviour {
 public:
  std::string typeName() const override { return "BattleNewScene"; }
  // Re-binds the shaders of every root of the active scene, then
  // "SceneManager.EnterBattleNewScene"(this).
  void Init();
  // "SceneManager.ExitBattleNewScene"(), then the full clean-up.
  void Dispose();
};

// The city-out battle scene's root on the object "CityOutBattleScene".
class CityOutBattleScene : public engine::MonoBehaviour {
 public:
  std::string typeName() const override { return "CityOutBattleScene"; }
  void Init();
  void Dispose();
};

// 6
class BattleNewSceneState : public SceneStateBase {
 public:
  bool isExit = false;
  // Kept across visits: group ids once, the Lua-gathered ids and the scene name at every visit.
  std::vector<std::string> enterSceneNeedResList;
  bool waitChangeSceneView = false;
  void Enter(const Value& data) override;
  void Exit() override;
  void LoadComplete(bool result);
  void ChangeSceneAnimEnd();
  void LoadSceneComplete();
};

// 8
class CityOutBattleSceneState : public SceneStateBase {
 public:
  bool isExit = false;
  std::vector<std::string> enterSceneNeedResList;
  void Enter(const Value& data) override;
  void Exit() override;
  void LoadComplete();
  void LoadSceneComplete();
};

// 9
class BattleMatch3SceneState : public SceneStateBase {
 public:
  // The hand-over between Lua and the hot-fix battle assembly (read by name).
  static inline int32_t LevelId = 10303;
  static inline Value BattleStartResponseData;
  static inline int32_t BattleType = 1;
  static inline Value BattleStartPvpResponseData;
  static inline Value BattleStartBeautyResponseData;
  static inline Value argData;
  // Makes the statics readable by the hot-fix host (BattleType and the four data objects).
  static void InstallHotFixSources();
  static void ResetStaticsForTests();

  bool isExit = false;
  bool waitChangeSceneView = false;
  void Enter(const Value& data) override;
  void Exit() override;
  void LoadComplete();
  void BattleResCallBack();
  void ChangeSceneAnimEnd();
  void LoadSceneComplete() {}
};

// 12
class SLGPVEBattleSceneState : public SceneStateBase, public IMessage {
 public:
  const std::string SLGPVEBattle = "SLGPVEBattle";
  void Enter(const Value& data) override;
  void Exit() override {}
  void RecvMsg(int32_t, const Args&) override {}
  void LoadComplete();
  void LoadSceneComplete();
};
