/*
 * Loads the hot-fix assembly into a script domain and forwards game calls to static methods found
 * in it. Init drops the old domain, gets the assembly bytes from local files or a bundle, loads
 * them, registers the host calls and then looks up the entry methods. The battle, config and unit
 * calls go through Call, which turns a missing entry into a null result. Call and RunFrameActions
 * count their nesting depth, so a domain replaced by a reload from inside such a call outlives
 * that call. The instance and the three pluggable sources sit in function-local statics, so a
 * reload leaves them in place.
 */
#include "scripting/hotfix/HotFixManager.h"

#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>

#include "core/GameConfig.h"
#include "core/Global.h"
#include "engine/assets/Assets.h"
#include "engine/il/IlAdaptor.h"
#include "engine/object/GameObject.h"
#include "engine/object/Transform.h"
#include "engine/render/Camera.h"
#include "engine/runtime/Application.h"
#include "engine/runtime/Log.h"
#include "resources/LoadManager.h"
#include "resources/ResourceManager.h"
#include "scripting/hotfix/HotFixBindings.h"

namespace {

std::shared_ptr<HotFixManager>& Slot() {
  static std::shared_ptr<HotFixManager> instance;
  return instance;
}
HotFixManager::BundleSource& BundleSourceSlot() {
  static HotFixManager::BundleSource source;
  return source;
}
std::function<int32_t()>& BattleTypeSlot() {
  static std::function<int32_t()> source;
  return source;
}
std::function<Value(const std::string&)>& Match3DataSlot() {
  static std::function<Value(const std::string&)> source;
  return source;
}

// The load queue's road: load "Battle_Project" as "HotDll", take it from the registry,
// release its entry, read the bytes of the text asset still held.
std::optional<std::vector<uint8_t>> LoadFromBundle(const std::string& id) {
  LoadManager::Instance().LoadSync("HotDll", id);
  auto asset = ResourceManager::GetResource<engine::TextAsset>(id);
  ResourceManager::Instance().RemoveResource(id, true);
  if (!asset) return std::nullopt;
  return asset->bytes();
}

// Arrays recurse and keep their order: an array holding 1, true and null becomes [1,true,null]. A
// float or double that is NaN or infinite is stored as a number, but the JSON library writes it as
// null.
nlohmann::ordered_json ToJson(const Value& v) {
  using K = Value::Kind;
  switch (v.kind()) {
    case K::Null: return nullptr;
    case K::Bool: return v.asBool();
    case K::Int32: return v.asInt32();
    case K::Int64: return v.asInt64();
    case K::Float: return v.asFloat();
    case K::Double: return v.asDouble();
    case K::String: return v.asString();
    case K::Array: {
      auto arr = nlohmann::ordered_json::array();
      for (const Value& item : v.asArray().items()) arr.push_back(ToJson(item));
      return arr;
    }
    // Kinds without a case above are written as their text form, so they reach the reader as JSON
    // strings rather than as structured data.
    default: return v.toString();
  }
}

}  // namespace

HotFixManager& HotFixManager::Instance() { return *InstancePtr(); }

// Created on first use, and again on the first use after ResetForTests. A reference from
// Instance() does not keep the object alive; hold this pointer where it may outlive a reset.
std::shared_ptr<HotFixManager> HotFixManager::InstancePtr() {
  if (!Slot()) Slot() = std::make_shared<HotFixManager>();
  return Slot();
}

// Services is not touched here, so Install has to run again to hand it the next instance.
void HotFixManager::ResetForTests() {
  Slot().reset();
  BundleSourceSlot() = nullptr;
  BattleTypeSlot() = nullptr;
  Match3DataSlot() = nullptr;
}

void HotFixManager::Install() { Services::SetHotFix(InstancePtr()); }

void HotFixManager::SetBundleSource(BundleSource source) { BundleSourceSlot() = std::move(source); }
void HotFixManager::SetBattleTypeSource(std::function<int32_t()> source) { BattleTypeSlot() = std::move(source); }
void HotFixManager::SetMatch3DataSource(std::function<Value(const std::string&)> source) {
  Match3DataSlot() = std::move(source);
}
// Yields a null value when no source has been set.
Value HotFixManager::Match3Data(const std::string& field) {
  return Match3DataSlot() ? Match3DataSlot()(field) : Value();
}

// ---------------------------------------------------------------- loading

bool HotFixManager::LocalMode() const {
  // Editor mode wins before the configuration is read, so a broken configuration has no effect
  // there.
  if (Global::LoadMode() == LoadAssetMode::Editor) return true;
  // Only the built-in configuration decides; a missing or malformed one means off.
  try {
    return GameConfigManager::Instance().LuaLocal;
  } catch (const std::exception&) {
    return false;
  }
}

// An empty file is a successful read with zero bytes, not nullopt; Init turns that case away
// itself.
std::optional<std::vector<uint8_t>> HotFixManager::ReadLocal(const std::string& path) const {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    engine::Debug::LogError("Could not find file \"" + path + "\"");
    return std::nullopt;
  }
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) {
    engine::Debug::LogError("Could not read file \"" + path + "\"");
    return std::nullopt;
  }
  return bytes;
}

// Puts the manager back to its unloaded state: with the entries empty, Call returns null until
// OnHotFixLoaded fills them again. The bundle, battle type and match data sources are kept.
void HotFixManager::ReleaseAll() {
  fs.reset();
  p.reset();
  // Entries and slots belong to the domain being dropped.
  for (auto* m : {&methodStartBattle, &methodStartBattlePvp, &methodStartBattleBeauty, &methodStartSpecialChallengeBattle,
                  &methodStartAllianceTrialBattle, &methodPreLoadRes, &methodInitBattleConfig, &methodOnCloseBattle,
                  &methodGuideStartBattle, &methodConfigRelease, &methodGetDefaultBattleLog, &methodRefreshRallyBtn,
                  &methodSetScreenBattlePos, &methodOnInit_HotUnitManager, &methodOnDestroy_HotUnitManager})
    m->reset();
  Update = {};
  Update_Total = {};
  loaded.reset();
  if (appdomain) {
    // A reload reached from one of the domain's own calls: the domain is still on the
    // stack, so it is dropped once that call has returned.
    if (depth_ > 0) {
      retired_.push_back(std::move(appdomain));
    } else {
      appdomain.reset();
    }
  }
}

// Can be called again to reload, even from a running script call. If loading fails, an error is
// logged and the manager stays usable: the host calls are still registered, but no entry is looked
// up, so later battle calls do nothing in script.
void HotFixManager::Init() {
  ReleaseAll();
  appdomain = std::make_unique<engine::il::Domain>("hotfix");
  std::optional<std::vector<uint8_t>> dll, pdb;
  if (LocalMode()) {
    const std::string dir = engine::Application::dataPath() + "/Resource/Configs/";
    dll = ReadLocal(dir + HotResName + ".bytes");
    // The symbols are optional: when this read fails, an error is logged and the assembly loads
    // without them.
    pdb = ReadLocal(dir + HotResName + ".pdb.bytes");
  } else {
    // A source that has been set replaces the load queue entirely, with no fallback if it returns
    // nothing. This branch supplies no symbols.
    auto& source = BundleSourceSlot();
    dll = source ? source(HotResName) : LoadFromBundle(HotResName);
  }
  if (dll) fs = std::move(dll);
  if (pdb) p = std::move(pdb);
  try {
    // Missing and zero-length data are both stopped here, before the domain sees them.
    if (!fs || fs->empty()) throw ScriptError("BadImageFormatException", "The assembly data is missing");
    loaded = appdomain->Load(*fs, p ? &*p : nullptr, HotResName);
  } catch (const std::exception&) {
    engine::Debug::LogError("加载热更DLL失败，请确保已经通过HotFix_Project.sln编译过热更DLL");
  }
  // Must come before OnHotFixLoaded, which already runs script code that may reach these host
  // calls.
  InitializeILRuntime();
  if (loaded) OnHotFixLoaded();
}

void HotFixManager::InitializeILRuntime() {
  // 1. log redirections, 2. JSON, 3. component and routine adaptors, 4. value types,
  // 5./6. delegate shapes and conversions: the host-binding assembly carries them; the host
  // calls behind them are registered here, then 7. the bound host classes.
  engine::il::AddHostCall<&HotFixManager::Log_11>("Engine.Debug::Log");
  engine::il::AddHostCall<&HotFixManager::Log_Error11>("Engine.Debug::LogError");
  hotfix::RegisterJsonBindings();
  engine::il::RegisterEngineHostCalls();
  hotfix::RegisterBindings();
}

// The number in each lookup is the parameter count and has to match the Args built by the
// forwarding method: StartBattleBeauty takes 3, for root, camera and sweet scene. A type that
// isn't found leaves its entries empty.
void HotFixManager::OnHotFixLoaded() {
  if (auto t = appdomain->FindType("Battle_Project.Match3BattleManager")) {
    methodStartBattle = t->GetStaticMethod("StartBattle", 2);
    methodGuideStartBattle = t->GetStaticMethod("StartGuideBattle", 2);
    methodStartBattlePvp = t->GetStaticMethod("StartBattlePvp", 2);
    methodStartBattleBeauty = t->GetStaticMethod("StartBattleBeauty", 3);
    methodStartSpecialChallengeBattle = t->GetStaticMethod("StartSpecialChallengeBattle", 2);
    methodStartAllianceTrialBattle = t->GetStaticMethod("StartAllianceTrialBattle", 2);
    methodPreLoadRes = t->GetStaticMethod("PreLoadRes", 2);
    methodInitBattleConfig = t->GetStaticMethod("ConfigInit", 0);
    methodOnCloseBattle = t->GetStaticMethod("OnCloseBattle", 0);
    methodConfigRelease = t->GetStaticMethod("ConfigRelease", 0);
    methodGetDefaultBattleLog = t->GetStaticMethod("GetDefaultBattleLog", 5);
    methodRefreshRallyBtn = t->GetStaticMethod("RefreshRallyBtn", 1);
    methodSetScreenBattlePos = t->GetStaticMethod("SetScreenBattlePos", 1);
  }
  // Runs script code between the two groups of lookups: the battle entries are already set, while
  // the HomeUnitManager ones are still empty.
  if (auto t = appdomain->FindType("MainManager")) Call(t->GetStaticMethod("OnInit", 0), Args::Empty());
  if (auto t = appdomain->FindType("HomeUnitManager")) {
    methodOnInit_HotUnitManager = t->GetStaticMethod("OnInit", 1);
    methodOnDestroy_HotUnitManager = t->GetStaticMethod("OnDestroy", 0);
  }
}

// ---------------------------------------------------------------- entries

HotFixManager::CallScope::CallScope(HotFixManager& self) : self_(self) { ++self_.depth_; }
// Only the outermost scope frees retired domains. With a call nested in another, depth goes 2 to 1
// and nothing is freed, then 1 to 0 and the list is cleared. As a destructor it also runs when the
// script call throws, so the count stays balanced.
HotFixManager::CallScope::~CallScope() {
  if (--self_.depth_ == 0) self_.retired_.clear();
}

// An empty entry gives a null value without touching the depth count.
Value HotFixManager::Call(const std::optional<engine::il::Method>& method, const Args& args) {
  if (!method) return Value();
  engine::il::Method m = *method;  // the field may be cleared by a reload from inside the call
  CallScope scope(*this);
  return m.Invoke(args);
}

void HotFixManager::InitBattleConfig() { Call(methodInitBattleConfig, Args::Empty()); }

void HotFixManager::ClearBattleConfig() {
  if (methodConfigRelease) Call(methodConfigRelease, Args::Empty());
}

void HotFixManager::PreLoadRes(int32_t LevelId, Callback callBack) {
  // An empty callback is passed as null, so script code can test for it. The callback comes first
  // in the argument list, before the level id.
  Value cb = callBack ? Value(std::move(callBack)) : Value();
  Call(methodPreLoadRes, Args{cb, Value(LevelId)});
}

// Stores the scene objects on the manager, then picks the script entry by battle type. Type 11,
// for example, runs the entry looked up as StartGuideBattle.
void HotFixManager::StartBattle(const std::shared_ptr<engine::GameObject>& viewRoot,
                                const std::shared_ptr<engine::Camera>& battleCamera,
                                const std::shared_ptr<engine::GameObject>& eventSystem) {
  engine::Debug::Log("sooninbattle");
  mViewRoot = viewRoot;
  BattleCamera = battleCamera;
  eventSystemObj = eventSystem;
  // Wraps a scene object as its Object base; a null pointer becomes a null value.
  auto obj = [](const auto& o) { return o ? Value(std::static_pointer_cast<engine::Object>(o)) : Value(); };
  Value root = obj(viewRoot), camera = obj(battleCamera);
  // Without a source the type is 0, which falls to the default case and starts an ordinary battle.
  const int32_t type = BattleTypeSlot() ? BattleTypeSlot()() : 0;
  switch (type) {
    // The only entry with a third argument; the sweet scene is passed as null when it is not set.
    case 10: Call(methodStartBattleBeauty, Args{root, camera, obj(mSweetScene)}); break;
    case 2: Call(methodStartBattlePvp, Args{root, camera}); break;
    case 11: Call(methodGuideStartBattle, Args{root, camera}); break;
    case 12: Call(methodStartSpecialChallengeBattle, Args{root, camera}); break;
    case 13: Call(methodStartAllianceTrialBattle, Args{root, camera}); break;
    default: Call(methodStartBattle, Args{root, camera}); break;
  }
}

void HotFixManager::OnCloseBattle() { Call(methodOnCloseBattle, Args::Empty()); }

// Returns nullopt both when the entry is missing and when the script returns null. Any other
// result that isn't a string is a cast error.
std::optional<std::string> HotFixManager::GetDefaultBattleLog(bool isWin, const std::string& token, int32_t seed,
                                                              int32_t serverSeed, const Value& heroList) {
  Value r = Call(methodGetDefaultBattleLog, Args{Value(isWin), Value(token), Value(seed), Value(serverSeed), heroList});
  if (r.isNull()) return std::nullopt;
  if (!r.is(Value::Kind::String))
    errors::InvalidCast("Unable to cast object of type '" + r.typeName() + "' to type 'System.String'.");
  return r.asString();
}

void HotFixManager::RefreshRallyBtn(bool state) { Call(methodRefreshRallyBtn, Args{Value(state)}); }

void HotFixManager::SetScreenBattlePos(engine::Vector2 pos) { Call(methodSetScreenBattlePos, Args{Value(pos)}); }

void HotFixManager::MethodOnInit_HotUnitManager(const std::shared_ptr<engine::Transform>& unitRoot) {
  Call(methodOnInit_HotUnitManager,
       Args{unitRoot ? Value(std::static_pointer_cast<engine::Object>(unitRoot)) : Value()});
}

void HotFixManager::MethodOnDestroy_HotUnitManager() { Call(methodOnDestroy_HotUnitManager, Args::Empty()); }

void HotFixManager::RunFrameActions() {
  // Copies: an action may clear or replace its own slot.
  if (auto a = Update) {
    CallScope scope(*this);
    a.call(Args::Empty());
  }
  // Read only after the first action has finished, so a change that action makes to this slot
  // counts in the same frame. If it reloaded the assembly, ReleaseAll has emptied the slot, and
  // this step is skipped unless the new code filled it.
  if (auto a = Update_Total) {
    CallScope scope(*this);
    a.call(Args::Empty());
  }
}

// Gives compact JSON text with no terminating zero: the array 1, true, null yields the 13 bytes of
// [1,true,null]. Strings must be valid UTF-8, otherwise dump throws.
std::vector<uint8_t> HotFixManager::Object2Bytes(const Value& obj) {
  std::string text = ToJson(obj).dump();
  return std::vector<uint8_t>(text.begin(), text.end());
}

// The managed stack is read during the call, so the trace shows the script code that logged.
void HotFixManager::Log_11(MonoObject* message) {
  engine::Debug::Log(engine::il::detail::ObjectText(message) + "\n" + engine::il::detail::ManagedStackTrace());
}

void HotFixManager::Log_Error11(MonoObject* message) {
  engine::Debug::LogError(engine::il::detail::ObjectText(message) + "\n" + engine::il::detail::ManagedStackTrace());
}
