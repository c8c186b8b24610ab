#pragma once
// The binding layer's per-frame looper: a component on the root object ("GameLooper") bound
// to one Lua state. Each frame it runs one incremental step of the state's collector and
// checks that no call left values on the state's stack (a leak is logged once and the stack
// emptied). Once its state has closed it does nothing.
#include <memory>

#include "engine/lua/LuaRef.h"
#include "engine/object/Component.h"

namespace engine::lua {

class LuaState;

class LuaLooper : public engine::MonoBehaviour {
 public:
  std::string typeName() const override { return "LuaLooper"; }
  // Binds the looper to the state (the state's token: a closed state is seen as closed).
  void SetLuaState(LuaState& state);
  bool Bound() const { return token_ && token_->L; }
  void Update() override;
  void LateUpdate() override;
  // Frames ticked while bound to an open state.
  int ticks() const { return ticks_; }

 private:
  std::shared_ptr<StateToken> token_;
  int ticks_ = 0;
  bool leakLogged_ = false;
};

}  // namespace engine::lua
