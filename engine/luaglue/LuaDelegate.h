#pragma once
// A host delegate made from a Lua function, for the callbacks native objects keep (widget
// event slots and the like). It calls the function while the function's state is open; once
// that state has closed (a Lua restart) it does nothing and logs that once per delegate,
// instead of raising the layer's closed-state error from inside the event that fired it.
// A Lua error of the function reaches whoever fired the delegate as LuaError.
#include <memory>
#include <string>
#include <utility>

#include "engine/lua/LuaRef.h"
#include "engine/lua/Stack.h"
#include "engine/runtime/Log.h"

namespace engine::lua {

template <class... A>
class LuaDelegate {
 public:
  LuaDelegate(LuaFunction fn, std::string what)
      : fn_(std::move(fn)), state_(std::make_shared<State>()) {
    state_->what = std::move(what);
  }

  void operator()(const A&... args) const {
    if (!fn_.valid()) {
      if (!state_->logged) {
        state_->logged = true;
        engine::Debug::LogWarning(state_->what + ": its Lua state has been closed; not called");
      }
      return;
    }
    fn_.template invoke<void>(args...);
  }

  const LuaFunction& function() const { return fn_; }

 private:
  struct State {
    std::string what;
    bool logged = false;
  };
  LuaFunction fn_;
  std::shared_ptr<State> state_;  // shared by the copies std::function makes
};

// The Lua function a delegate slot holds, or an empty one (no delegate, or a native one).
template <class Fn, class... A>
LuaFunction LuaFunctionOf(const Fn& slot) {
  if (const auto* d = slot.template target<LuaDelegate<A...>>()) return d->function();
  return LuaFunction{};
}

}  // namespace engine::lua
