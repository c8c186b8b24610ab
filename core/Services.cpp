/*
 * Keeps one slot for each service, filled with a default until an implementation is set, so a
 * getter can return a reference without a null test. The script host is also reached through the
 * raw pointer script_, which has to be repointed whenever its slot changes. The rest builds on
 * IScriptHost: ForwardBusMessage packs bus sends for Lua, ScriptCalls checks the kind of a result,
 * and ScriptFunctions ties C++ functions to fixed Lua module and function names.
 */
#include "core/Services.h"

namespace {

// Defaults: the behaviour of the system while the owning service is absent.
class ClosedScriptHost : public IScriptHost {
 public:
  bool IsLuaSystemOpen() const override { return false; }
  void CallFunctionNoNeedReturnValue(const std::string&, const std::string&, const Args&) override {}
  // nullopt says that no call took place, which differs from a null Value, the result of a
  // function that ran and returned nothing.
  std::optional<Value> CallFunction(const std::string&, const std::string&, const Args&) override {
    return std::nullopt;
  }
  bool HasFunction(const std::string&, const std::string&) const override { return false; }
};

class NoViewService : public IViewService {
 public:
  std::optional<float> UICameraOrthographicSize() const override { return std::nullopt; }
  // The return type has no way to say "no camera", so this default raises where the other one
  // above returns nullopt.
  engine::Vector3 GetPerspectCameraPos(float, float, float) override { errors::NullReference(); }
};

// Overrides just the pure virtual methods, since the others have empty bodies in the interface. A
// new pure virtual method there needs an override here as well, or Slot can no longer create the
// default.
class NoEffects : public IEffectsService {
 public:
  void ClearParticles() override {}
  void ClearSounds() override {}
  void PlayMusic(const std::string&) override {}
};

class NoLoadQueue : public ILoadQueue {
 public:
  void ClearAuto() override {}
};

class NoResources : public IResourceRegistry {
 public:
  std::optional<std::string> GetBuiltinText(const std::string&) override { return std::nullopt; }
  std::optional<std::string> GetText(const std::string&) override { return std::nullopt; }
  // The null Value is what GetTextObject and GetResourceAs test for, so without a registry they
  // report an absent object and raise nothing.
  Value GetResource(const std::string&, const std::string&) override { return Value(); }
  std::string ClientVersion() override { return ""; }
};

class NoPlatform : public IPlatformService {
 public:
  bool IsLowLevelDevice() override { return false; }
  std::string GetNotificationsStringData() override { return ""; }
  void SetLanaguage(const std::string&) override {}
};

class NoRoot : public IRootObject {
 public:
  std::shared_ptr<engine::MonoBehaviour> RoutineHost() override { return nullptr; }
};

// Holds the active implementation of I, or a D when none is set. `current` is never null, because
// set() replaces a null argument with a fresh D. The slot shares ownership, so a reference from
// get() may dangle after the next set() if nobody else holds the old object.
template <class I, class D>
struct Slot {
  std::shared_ptr<I> current = std::make_shared<D>();
  void set(std::shared_ptr<I> s) { current = s ? std::move(s) : std::make_shared<D>(); }
  I& get() { return *current; }
};

struct Registry {
  Slot<IScriptHost, ClosedScriptHost> script;
  Slot<IViewService, NoViewService> view;
  Slot<IEffectsService, NoEffects> effects;
  Slot<ILoadQueue, NoLoadQueue> loadQueue;
  Slot<IResourceRegistry, NoResources> resources;
  Slot<IPlatformService, NoPlatform> platform;
  Slot<IQualitySettings, RecordedQuality> quality;
  Slot<IRootObject, NoRoot> root;
  // This interface and the next have no pure virtual methods, so each serves as its own default.
  Slot<IHotFixHost, IHotFixHost> hotFix;
  Slot<IWorldScenes, IWorldScenes> worldScenes;
};

// The registry is built on first use, so static initialisers in other source files can call the
// setters and getters whatever their order.
Registry& Reg() {
  static Registry r;
  return r;
}

// The answer before anything is registered, usable from static initialisation on.
constinit ClosedScriptHost g_closedScript;

}  // namespace

// Six arguments {"a", "1", "b", "2", "c", "3"} make pairs = 3, which is odd, so eventName is
// args[2] = "b", followed by a=1, b=2 and c=3. Four arguments make pairs = 2 and eventName
// "custom_loss". With an odd argument count the last one is ignored. An odd `pairs` is at least 1,
// so the index pairs - 1 stays in range.
std::vector<std::pair<std::string, std::string>> KeyedReportFields(const std::string& key, const std::string& value,
                                                                   const std::vector<std::string>& args) {
  const size_t pairs = args.size() / 2;
  std::vector<std::pair<std::string, std::string>> fields{
      {"eventKey", key}, {"eventValue", value}, {"eventName", pairs % 2 == 1 ? args[pairs - 1] : "custom_loss"}};
  for (size_t i = 0; i < pairs; ++i) {
    // A pair with an empty key or value is dropped whole. Repeated keys are all kept, in order.
    if (!args[2 * i].empty() && !args[2 * i + 1].empty()) fields.emplace_back(args[2 * i], args[2 * i + 1]);
  }
  return fields;
}

// Points at the constant-initialised host, so Script() works before the registry exists and needs
// no call to Reg().
IScriptHost* Services::script_ = &g_closedScript;
bool Services::hasScript_ = false;

IViewService& Services::View() { return Reg().view.get(); }
IEffectsService& Services::Effects() { return Reg().effects.get(); }
ILoadQueue& Services::LoadQueue() { return Reg().loadQueue.get(); }
IResourceRegistry& Services::Resources() { return Reg().resources.get(); }
IPlatformService& Services::Platform() { return Reg().platform.get(); }
IQualitySettings& Services::Quality() { return Reg().quality.get(); }
IRootObject& Services::Root() { return Reg().root.get(); }
IHotFixHost& Services::HotFix() { return Reg().hotFix.get(); }
IWorldScenes& Services::WorldScenes() { return Reg().worldScenes.get(); }

void Services::SetScript(std::shared_ptr<IScriptHost> s) {
  // Must be read before the move, which leaves s null. script_ is refreshed last because set() may
  // destroy the host it pointed to.
  hasScript_ = s != nullptr;
  Reg().script.set(std::move(s));
  script_ = &Reg().script.get();
}
void Services::SetView(std::shared_ptr<IViewService> s) { Reg().view.set(std::move(s)); }
void Services::SetEffects(std::shared_ptr<IEffectsService> s) { Reg().effects.set(std::move(s)); }
void Services::SetLoadQueue(std::shared_ptr<ILoadQueue> s) { Reg().loadQueue.set(std::move(s)); }
void Services::SetResources(std::shared_ptr<IResourceRegistry> s) { Reg().resources.set(std::move(s)); }
void Services::SetPlatform(std::shared_ptr<IPlatformService> s) { Reg().platform.set(std::move(s)); }
void Services::SetQuality(std::shared_ptr<IQualitySettings> s) { Reg().quality.set(std::move(s)); }
void Services::SetRoot(std::shared_ptr<IRootObject> s) { Reg().root.set(std::move(s)); }
void Services::SetHotFix(std::shared_ptr<IHotFixHost> s) { Reg().hotFix.set(std::move(s)); }
void Services::SetWorldScenes(std::shared_ptr<IWorldScenes> s) { Reg().worldScenes.set(std::move(s)); }

void Services::ResetForTests() {
  // Assigning a new Registry releases the slots' hold on the old services, so script_ has to be
  // taken again from the new script slot.
  Reg() = Registry{};
  script_ = &Reg().script.get();
  hasScript_ = false;
}

void IScriptHost::ForwardBusMessage(int32_t cmd, const Args& data) {
  if (!IsLuaSystemOpen()) return;  // nothing to build for a closed host
  // The names are made once: a temporary std::string per send would allocate on every send.
  static const std::string kModule = "SceneManager";
  static const std::string kFunction = "TransmitGlobalMessage";
  // cmd goes in front of the data, so a send of 1006 with (a, b) reaches Lua as (1006, a, b). The
  // reserved extra place is for cmd.
  std::vector<Value> items;
  items.reserve(data.size() + 1);
  items.emplace_back(cmd);
  items.insert(items.end(), data.items().begin(), data.items().end());
  CallFunctionNoNeedReturnValue(kModule, kFunction, Args(std::move(items)));
}

namespace ScriptCalls {

// A call that could not be made and a function that returned nil both give nullopt, so the caller
// cannot tell them apart.
std::optional<int32_t> CallInt(IScriptHost& host, const std::string& name, const std::string& func,
                               const Args& data) {
  auto r = host.CallFunction(name, func, data);
  if (!r || r->isNull()) return std::nullopt;
  if (!r->isNumber()) errors::InvalidCast("Lua function " + name + "." + func + " did not return a number");
  return r->toInt32();
}

std::optional<bool> CallBool(IScriptHost& host, const std::string& name, const std::string& func,
                             const Args& data) {
  auto r = host.CallFunction(name, func, data);
  if (!r || r->isNull()) return std::nullopt;
  // Lua's own truth rules do not apply here: a returned number such as 1 raises instead of
  // counting as true.
  if (!r->is(Value::Kind::Bool)) errors::InvalidCast("Lua function " + name + "." + func + " did not return a boolean");
  return r->asBool();
}

}  // namespace ScriptCalls

namespace ScriptFunctions {

namespace {

void Call(IScriptHost& host, const char* module, const char* func, Args args) {
  host.CallFunctionNoNeedReturnValue(module, func, args);
}

void CallWith(IScriptHost& host, const char* module, const char* func, const Value& arg) {
  Call(host, module, func, Args{arg});
}

void CallCastleCG(IScriptHost& host, const char* func, const Args& clipArgs) {
  // The count is checked before the host is asked, so a wrong count raises even while Lua is
  // closed. The 13 in the message is plain text and must change together with kCastleCGArgCount.
  if (clipArgs.size() != kCastleCGArgCount)
    errors::Argument(std::string("CastleCGTimeLineInterface.") + func + " takes 13 clip arguments, not " +
                     std::to_string(clipArgs.size()));
  host.CallFunctionNoNeedReturnValue(kCastleCGTimeLineInterface, func, clipArgs);
}

// Gives nullopt for nil as well as for a call that could not be made. The kind of any other result
// is not checked, so the caller has to test for a table.
std::optional<Value> CallTable(IScriptHost& host, const char* module, const char* func, const std::string& key) {
  auto r = host.CallFunction(module, func, Args{key});
  if (!r || r->isNull()) return std::nullopt;
  return r;
}

}  // namespace

// The string literals here and below are the contract with the Lua scripts. Renaming a C++
// function leaves them as they are, and a literal that matches no Lua function is skipped without
// an error.
void EnterHomeScene(IScriptHost& host, const Value& root) { CallWith(host, kSceneManager, "EnterHomeScene", root); }
void ExitHomeScene(IScriptHost& host, const Value& root) { CallWith(host, kSceneManager, "ExitHomeScene", root); }
void EnterLevelMapScene(IScriptHost& host, const Value& root) {
  CallWith(host, kSceneManager, "EnterLevelMapScene", root);
}
void ExitLevelMapScene(IScriptHost& host, const Value& root) {
  CallWith(host, kSceneManager, "ExitLevelMapScene", root);
}
void EnterCastleScene(IScriptHost& host, const Value& root) { CallWith(host, kSceneManager, "EnterCastleScene", root); }
void WillExitCastleScene(IScriptHost& host) { Call(host, kSceneManager, "WillExitCastleScene", Args::Empty()); }
void ExitCastleScene(IScriptHost& host) { Call(host, kSceneManager, "ExitCastleScene", Args::Empty()); }
void EnterMapScene(IScriptHost& host, const Value& root) { CallWith(host, kSceneManager, "EnterMapScene", root); }
void ExitMapScene(IScriptHost& host) { Call(host, kSceneManager, "ExitMapScene", Args::Empty()); }
void MapTerrainLoadEnd(IScriptHost& host) { Call(host, kSceneManager, "MapTerrainLoadEnd", Args::Empty()); }
void EnterSLGPVEBattleScene(IScriptHost& host, const Value& root) {
  CallWith(host, kSceneManager, "EnterSLGPVEBattleScene", root);
}
void ExitSLGPVEBattleScene(IScriptHost& host, const Value& root) {
  CallWith(host, kSceneManager, "ExitSLGPVEBattleScene", root);
}
void EnterSweetScene(IScriptHost& host, const Value& control) {
  CallWith(host, kSceneManager, "EnterSweetScene", control);
}
void ExitSweetScene(IScriptHost& host, const Value& control) { CallWith(host, kSceneManager, "ExitSweetScene", control); }
void ExitSweetBattleScene(IScriptHost& host) { Call(host, kSceneManager, "ExitSweetBattleScene", Args::Empty()); }
void OnClickDown(IScriptHost& host, const Value& hit) { CallWith(host, kLuaMain, "OnClickDown", hit); }
void OnClickMove(IScriptHost& host, const Value& hit) { CallWith(host, kLuaMain, "OnClickMove", hit); }
void OnClickUp(IScriptHost& host, const Value& hit) { CallWith(host, kLuaMain, "OnClickUp", hit); }
void BattleFinish(IScriptHost& host, const Value& behaviour) {
  CallWith(host, kCityOutBattleView, "BattleFinish", behaviour);
}
void OnBehaviourPlay(IScriptHost& host, const Args& clipArgs) { CallCastleCG(host, "OnBehaviourPlay", clipArgs); }
void OnBehaviourPause(IScriptHost& host, const Args& clipArgs) { CallCastleCG(host, "OnBehaviourPause", clipArgs); }
void ProcessFrame(IScriptHost& host, const Args& clipArgs) { CallCastleCG(host, "ProcessFrame", clipArgs); }
std::optional<Value> GetMovieTextConfig(IScriptHost& host, int32_t index) {
  // Index 3 asks for the key "dialog_timeline_1_3".
  return CallTable(host, kLuaUIHelper, "GetMovieTextConfig", "dialog_timeline_1_" + std::to_string(index));
}
void ShowDialogView(IScriptHost& host, int32_t group) { CallWith(host, kLuaUIHelper, "ShowDialogView", Value(group)); }
std::optional<Value> GetGuideSanxiaoConfig(IScriptHost& host, int32_t n) {
  return CallTable(host, kLuaUIHelper, "GetGuideSanxiaoConfig", "guide_arr_" + std::to_string(n));
}
int32_t GetTimelineServerGuideValueStr(IScriptHost& host) {
  // value_or covers just the nullopt case. A result that is not a number still raises
  // InvalidCastException, and a real 0 looks the same as a missing function.
  return ScriptCalls::CallInt(host, kLGameUtils, "GetTimelineServerGuideValueStr", Args{kTimelineServerGuideValue})
      .value_or(0);
}
void SetTimelineServerGuideValueStr(IScriptHost& host) {
  // The value is passed as the string "1", not as a number.
  Call(host, kLGameUtils, "SetTimelineServerGuideValueStr", Args{kTimelineServerGuideValue, "1"});
}
void CreateLocalNotifaction(IScriptHost& host) {
  Call(host, kLocalNotifactionManager, "CreateLocalNotifaction", Args::Empty());
}

}  // namespace ScriptFunctions
