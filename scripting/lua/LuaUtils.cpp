#include "scripting/lua/LuaUtils.h"

#include "core/GameUtils.h"
#include "engine/lua/Stack.h"

using engine::lua::LuaFunction;

namespace {

struct Hooks {
  LuaFunction update, lateUpdate;
  bool updateLogged = false, lateLogged = false;
};
Hooks& H() {
  static Hooks h;
  return h;
}

// The reference is usable only while its state is open and is still the host's state.
bool Current(const LuaFunction& f) {
  if (!f.valid()) return false;
  engine::lua::LuaState* s = LuaManager::Instance().Lua();
  return s && f.ref()->token() == s->token();
}

// Calls a cached reference of the host's state under the layer's traceback handler.
void CallCached(const LuaFunction& f, const Args& args) {
  engine::lua::LuaState& s = *f.ref()->token()->owner;
  lua_State* L = s.L();
  const int top = lua_gettop(L);
  lua_rawgeti(L, LUA_REGISTRYINDEX, s.registry().traceback);
  const int h = lua_gettop(L);
  f.ref()->push(L);
  const int n = static_cast<int>(args.size());
  try {
    if (n > 0 && !lua_checkstack(L, n)) throw ScriptError("InvalidOperationException", "Lua stack overflow");
    for (int i = 0; i < n; ++i) engine::lua::PushValue(L, args[static_cast<size_t>(i)]);
  } catch (...) {
    lua_settop(L, top);
    throw;
  }
  engine::lua::PCallAt(s, L, h, n, 0);  // restores the stack itself on an error
  lua_settop(L, top);
}

void CallHook(const LuaFunction& f, bool& logged, const char* name) {
  if (!f.ref()) return;  // no hook cached
  if (!Current(f)) {
    if (!logged) {
      logged = true;
      GameUtils::LogWarning(std::string("LuaUtils: ") + name + " belongs to a closed Lua state; not called");
    }
    return;
  }
  CallCached(f, Args());  // no arguments, and no array allocated per frame
}

class LuaScriptHost final : public IScriptHost {
 public:
  bool IsLuaSystemOpen() const override { return LuaManager::Instance().IsLuaSystemOpen; }
  void CallFunctionNoNeedReturnValue(const std::string& name, const std::string& func, const Args& data) override {
    LuaUtils::CallFunctionNoNeedReturnValue(name, func, data);
  }
  std::optional<Value> CallFunction(const std::string& name, const std::string& func, const Args& data) override {
    Args r = LuaUtils::CallFunction(name, func, data);
    if (r.isNull()) return std::nullopt;
    return r.empty() ? Value() : r[0];
  }
  void ForwardBusMessage(int32_t cmd, const Args& data) override {
    auto& m = LuaManager::Instance();
    if (!m.IsLuaSystemOpen || !m.Lua() || !m.Lua()->isOpen()) return;
    if (!engine::Application::isPlaying()) return;
    // A call by name: the path's caller looks the function up inside the call, so a script
    // that replaces the module or the function is followed, and a miss is logged.
    static const std::string kPath = "SceneManager.TransmitGlobalMessage";
    m.Lua()->call(kPath, cmd, data);
  }
  bool HasFunction(const std::string& name, const std::string& func) const override {
    auto& m = LuaManager::Instance();
    if (!m.IsLuaSystemOpen || !m.Lua() || !m.Lua()->isOpen()) return false;
    return m.Lua()->hasFunction(name + "." + func);
  }
};

// name + "." + func in a reused buffer (main thread only), so that calls by name made every
// frame do not allocate for their path; a call with the same name and function as the one
// before reuses the path as it is. A call made from inside another (Lua calling back into
// native code that calls by name again) gets a buffer of its own.
class PathOf {
 public:
  PathOf(const std::string& name, const std::string& func) : own_(depth_++ > 0) {
    if (own_) {
      local_.assign(name).append(1, '.').append(func);
      return;
    }
    Last& last = Shared();
    if (last.valid && last.name == name && last.func == func) return;
    last.valid = false;  // until the three agree again
    last.path.assign(name).append(1, '.').append(func);
    last.name.assign(name);
    last.func.assign(func);
    last.valid = true;
  }
  ~PathOf() { --depth_; }
  PathOf(const PathOf&) = delete;
  PathOf& operator=(const PathOf&) = delete;
  operator const std::string&() const { return own_ ? local_ : Shared().path; }

 private:
  struct Last {
    std::string name, func, path;
    bool valid = false;
  };
  static Last& Shared() {
    static Last last;
    return last;
  }
  static inline int depth_ = 0;
  bool own_;
  std::string local_;
};

}  // namespace

void LuaUtils::Init() {
  auto& h = H();
  engine::lua::LuaState* s = LuaManager::Instance().Lua();
  h = Hooks{};
  if (!s || !s->isOpen()) return;
  h.update = s->getFunction("LuaMain.Update");
  h.lateUpdate = s->getFunction("LuaMain.LateUpdate");
}

void LuaUtils::LuaUpdate() { CallHook(H().update, H().updateLogged, "LuaMain.Update"); }
void LuaUtils::LuaLateUpdate() { CallHook(H().lateUpdate, H().lateLogged, "LuaMain.LateUpdate"); }

void LuaUtils::ClearForRepair() {
  // Forgotten without a release: the state is replaced right after.
  auto& h = H();
  for (LuaFunction* f : {&h.update, &h.lateUpdate}) f->Dispose();
}

bool LuaUtils::HasUpdateHook() { return H().update.ref() != nullptr; }

Args LuaUtils::CallFunction(const std::string& name, const std::string& func, const Args& data) {
  auto& m = LuaManager::Instance();
  if (!m.IsLuaSystemOpen || !m.Lua() || !m.Lua()->isOpen()) return Args::Null();
  return m.Lua()->callResults(PathOf(name, func), data);
}

void LuaUtils::CallFunctionNoNeedReturnValue(const std::string& name, const std::string& func, const Args& data) {
  auto& m = LuaManager::Instance();
  if (!m.IsLuaSystemOpen || !m.Lua() || !m.Lua()->isOpen()) return;
  if (!engine::Application::isPlaying()) return;
  m.Lua()->call(PathOf(name, func), data);
}

std::shared_ptr<IScriptHost> LuaUtils::ScriptHost() {
  static std::shared_ptr<IScriptHost> host = std::make_shared<LuaScriptHost>();
  return host;
}

void LuaUtils::ResetForTests() {
  H() = Hooks{};
  luaReady = false;
}
