/*
 * Steps the bound state's garbage collector in Update and, in LateUpdate, empties its Lua stack,
 * warning once about leftovers.
 */
#include "engine/luaglue/LuaLooper.h"

#include "engine/lua/LuaState.h"
#include "engine/runtime/Log.h"

namespace engine::lua {

void LuaLooper::SetLuaState(LuaState& state) { token_ = state.token(); }

void LuaLooper::Update() {
  if (!Bound()) return;
  ++ticks_;
  lua_gc(token_->L, LUA_GCSTEP, 0);
}

void LuaLooper::LateUpdate() {
  if (!Bound()) return;
  lua_State* L = token_->L;
  if (lua_gettop(L) != 0) {
    // The flag silences repeats only; later leaks are still cleared below.
    if (!leakLogged_) {
      leakLogged_ = true;
      engine::Debug::LogWarning("LuaLooper: " + std::to_string(lua_gettop(L)) + " values left on the Lua stack");
    }
    lua_settop(L, 0);
  }
}

}  // namespace engine::lua
