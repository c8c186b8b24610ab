/*
 * Switches run synchronously inside the State setter: ids move first, then the old state's Exit,
 * then the new state's Enter with the shared data.
 */
#include "shell/fsm/FSM.h"

#include <string>

#include "core/Global.h"
#include "engine/runtime/Log.h"

FSM::FSM(Value d) : data(std::move(d)) {}

void FSM::Add(int32_t id, std::shared_ptr<IFSMState> state) {
  stateDic.erase(id);
  stateDic[id] = std::move(state);
}

void FSM::Remove(int32_t id) { stateDic.erase(id); }

void FSM::State(int32_t value) {
  if (value == stateId) {
    engine::Debug::LogError("ErrorButSafe: Change To Same Scene:" + std::to_string(value));
    return;
  }
  // Going from 2 to 6 stores 2 as previous and pushes "2" before Exit runs.
  prevStateId = stateId;
  Global::PushValue("prevST", std::to_string(stateId));
  stateId = value;
  if (nowState) {
    // The state may switch again from its Exit; keep it alive and clear it afterwards.
    auto old = nowState;
    old->Exit();
    nowState.reset();
  }
  auto it = stateDic.find(value);
  // An unregistered id still becomes current, with no state to execute.
  if (it == stateDic.end()) return;
  nowState = it->second;
  auto entered = nowState;
  entered->Enter(data);
}

std::shared_ptr<IFSMState> FSM::GetPrevState() const {
  auto it = stateDic.find(prevStateId);
  return it == stateDic.end() ? nullptr : it->second;
}

void FSM::OnUpdate(float delta) {
  // The local copy keeps the state alive if Execute switches.
  if (auto s = nowState) s->Execute(delta);
}

void FSM::Dispose() {
  nowState.reset();
  stateDic.clear();
}

FSM* CurrentFSM() { return dynamic_cast<FSM*>(Global::sceneFSM.get()); }
