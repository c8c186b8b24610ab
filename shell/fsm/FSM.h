#pragma once
// The scene state machine: one state object per scene id, the current and the previous id,
// and the switch that exits the old state and enters the new one at once. Everything slower
// (loads, the cover, the engine scene) is arranged by the entered state.
//
// Two-phase exit: the machine calls the old state's Exit at the switch; the new state calls
// it again (through GetPrevState) once the screen is covered. States with teardown keep an
// `isExit` flag that every Exit inverts and tear down on the call that finds it true.
//
// Main thread only. Exceptions from a state's Enter or Exit reach whoever set the state.
#include <cstdint>
#include <map>
#include <memory>
#include <type_traits>

#include "core/Services.h"
#include "engine/value/Value.h"

class IFSMState {
 public:
  virtual ~IFSMState() = default;
  virtual void Enter(const Value& data) = 0;
  virtual void Execute(float delta) = 0;
  virtual void Exit() = 0;
};

// The scene ids shared with the scripts.
struct SceneState {
  static constexpr int32_t Login = 1;
  static constexpr int32_t Home = 2;
  static constexpr int32_t Map = 3;
  static constexpr int32_t MiniMap = 4;
  static constexpr int32_t ServerList = 5;
  static constexpr int32_t Battle = 6;
  static constexpr int32_t AllianceWarMap = 7;
  static constexpr int32_t CityOutBattle = 8;
  static constexpr int32_t BattleMatch3 = 9;
  static constexpr int32_t LevelMap = 10;
  static constexpr int32_t Sweet = 11;
  static constexpr int32_t SLGPVEBattle = 12;
};

class FSM : public ISceneFSM {
 public:
  explicit FSM(Value data = Value());

  std::map<int32_t, std::shared_ptr<IFSMState>> stateDic;
  Value data;
  std::shared_ptr<IFSMState> nowState;
  int32_t stateId = 0;
  int32_t prevStateId = 0;

  // Registers a fresh T under id, replacing what was registered there.
  template <class T>
  void Add(int32_t id) {
    static_assert(std::is_base_of_v<IFSMState, T>, "FSM::Add: the class must implement IFSMState");
    Add(id, std::make_shared<T>());
  }
  void Add(int32_t id, std::shared_ptr<IFSMState> state);
  // Drops the registration; nothing is exited.
  void Remove(int32_t id);

  // State: the current id; setting it performs a switch.
  int32_t State() const { return stateId; }
  void State(int32_t value);
  // ISceneFSM.
  int32_t GetState() const override { return stateId; }
  void SetState(int32_t id) override { State(id); }
  int32_t PrevState() const override { return prevStateId; }

  // Raw access to the current id: no Exit, no Enter, nowState and prevStateId untouched
  // (the rollback of a failed entry).
  int32_t StateId() const { return stateId; }
  void StateId(int32_t value) { stateId = value; }

  // The object registered under the previous id; null when that id is not registered.
  std::shared_ptr<IFSMState> GetPrevState() const;
  // Execute on the current state, when there is one.
  void OnUpdate(float delta);
  void Dispose();
};

// Global::sceneFSM as the shell's machine; null when there is none or it is another kind.
FSM* CurrentFSM();
