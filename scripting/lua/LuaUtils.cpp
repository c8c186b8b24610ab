#include "scripting/lua/LuaUtils.h"

#include "core/GameUtils.h"

using engine::lua::LuaFunction;

namespace {

struct Hooks {
  LuaFunction update, lateUpdate, transmit;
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

void CallHook(const LuaFunction& f, bool& logged, const char* name) {
  if (!f.ref()) return;  // no hook cached
  if (!Current(f)) {
    if (!logged) {
      logged = true;
      GameUtils::LogWarning(std::string("LuaUtils: ") + name + " belongs to a closed Lua state; not called");
    }
    return;
  }
  f.call();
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
  bool HasFunction(const std::string& name, const std::string& func) const override {
    auto& m = LuaManager::Instance();
    if (!m.IsLuaSystemOpen || !m.Lua() || !m.Lua()->isOpen()) return false;
    return m.Lua()->hasFunction(name + "." + func);
  }
};

}  // namespace

void LuaUtils::Init() {
  auto& h = H();
  engine::lua::LuaState* s = LuaManager::Instance().Lua();
  h = Hooks{};
  if (!s || !s->isOpen()) return;
  h.update = s->getFunction("LuaMain.Update");
  h.lateUpdate = s->getFunction("LuaMain.LateUpdate");
  // The bus forwards every send here: keep it cached (no miss logged: it is optional).
  h.transmit = s->getFunction("SceneManager.TransmitGlobalMessage", false);
}

void LuaUtils::LuaUpdate() { CallHook(H().update, H().updateLogged, "LuaMain.Update"); }
void LuaUtils::LuaLateUpdate() { CallHook(H().lateUpdate, H().lateLogged, "LuaMain.LateUpdate"); }

void LuaUtils::ClearForRepair() {
  // Forgotten without a release: the state is replaced right after.
  auto& h = H();
  for (LuaFunction* f : {&h.update, &h.lateUpdate, &h.transmit}) f->Dispose();
}

bool LuaUtils::HasUpdateHook() { return H().update.ref() != nullptr; }

Args LuaUtils::CallFunction(const std::string& name, const std::string& func, const Args& data) {
  auto& m = LuaManager::Instance();
  if (!m.IsLuaSystemOpen || !m.Lua() || !m.Lua()->isOpen()) return Args::Null();
  return m.Lua()->callResults(name + "." + func, data);
}

void LuaUtils::CallFunctionNoNeedReturnValue(const std::string& name, const std::string& func, const Args& data) {
  if (!engine::Application::isPlaying()) return;
  auto& m = LuaManager::Instance();
  if (!m.IsLuaSystemOpen || !m.Lua() || !m.Lua()->isOpen()) return;
  auto& h = H();
  if (name == "SceneManager" && func == "TransmitGlobalMessage" && Current(h.transmit)) {
    h.transmit.call(data);
    return;
  }
  m.Lua()->call(name + "." + func, data);
}

std::shared_ptr<IScriptHost> LuaUtils::ScriptHost() {
  static std::shared_ptr<IScriptHost> host = std::make_shared<LuaScriptHost>();
  return host;
}

void LuaUtils::ResetForTests() {
  H() = Hooks{};
  luaReady = false;
}
