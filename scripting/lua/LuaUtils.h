#pragma once
// The hook and call members of the static facade LuaUtils: the per-frame hooks
// LuaMain.Update / LuaMain.LateUpdate through references cached at start-up, and native calls
// into Lua by name ("name.func").
//
// A cached reference belongs to the state it was taken from: once that state is replaced or
// closed the reference does nothing, and this is logged once. Lua errors reach the caller as
// engine::lua::LuaError (the root object's per-frame guard logs hook errors).
#include <optional>
#include <string>
#include <type_traits>

#include "core/Services.h"
#include "engine/lua/LuaState.h"
#include "engine/runtime/Application.h"
#include "scripting/lua/LuaManager.h"

class LuaUtils {
 public:
  // Caches LuaMain.Update and LuaMain.LateUpdate from the current state.
  static void Init();
  static void LuaUpdate();
  static void LuaLateUpdate();
  // Forgets the cached references without releasing them (the state is replaced right after).
  static void ClearForRepair();
  static void SetLuaReady(bool ready) { luaReady = ready; }
  static inline bool luaReady = false;

  // Every result of name.func called with the elements of data; a null array when the system
  // is closed or the function does not exist.
  static Args CallFunction(const std::string& name, const std::string& func, const Args& data);
  // Only while the application runs and the system is open.
  static void CallFunctionNoNeedReturnValue(const std::string& name, const std::string& func, const Args& data);
  // Typed call that does not consult IsLuaSystemOpen; R's default when the function is missing.
  template <class R = void, class... A>
  static R InvokeFunction(const std::string& name, const std::string& func, const A&... args) {
    static_assert(sizeof...(A) <= 4, "at most four arguments");
    engine::lua::LuaState* s = LuaManager::Instance().Lua();
    if (!s || !s->isOpen()) {
      if constexpr (std::is_void_v<R>) return;
      else return R{};
    }
    return s->invoke<R>(name + "." + func, args...);
  }

  // Whether the cached hooks are set (for the host's own checks and tests).
  static bool HasUpdateHook();

  // The IScriptHost that core calls through Services::Script().
  static std::shared_ptr<IScriptHost> ScriptHost();

  static void ResetForTests();
};
