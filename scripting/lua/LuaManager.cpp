/*
 * Starts the one Lua state that game scripts run in, and swaps it for a fresh one on reload. Init
 * prepares the native modules and bindings, then takes the source bundles either from the resource
 * registry or from the editor's loader; both ways meet in StartHost, which runs the entry modules
 * and opens the system last. Bundles are shared through LuaFileUtils, so each must be registered
 * before the Lua code that requires from it runs. A replaced state that is still executing is
 * parked in a waiting list and closed at the end of a later frame.
 */
#include "scripting/lua/LuaManager.h"

#include <algorithm>

#include "core/DebugToolsUtils.h"
#include "core/GameConfig.h"
#include "core/GameUtils.h"
#include "core/Global.h"
#include "core/Services.h"
#include "engine/assets/Assets.h"
#include "engine/lua/Stack.h"
#include "engine/luaglue/BindingSets.h"
#include "engine/luaglue/LuaLooper.h"
#include "engine/object/GameObject.h"
#include "engine/runtime/Engine.h"
#include "net/NetServices.h"
#include "resources/AssetDataBaseLoader.h"
#include "scripting/lua/LuaFileUtils.h"
#include "scripting/lua/LuaProto.h"
#include "scripting/lua/LuaUtils.h"
#include "scripting/lua/ScriptBindings.h"
#include "scripting/lua/LuaViewUIHost.h"

using engine::lua::LuaState;

namespace {

// Inlined: every script-host call asks for the instance (the bus forward twice per send).
[[gnu::always_inline]] inline std::shared_ptr<LuaManager>& Current() {
  // Callers get a reference to the pointer itself, because RelaodInstance and ResetForTests
  // replace or clear the instance through it.
  static std::shared_ptr<LuaManager> instance;
  return instance;
}

// A hook of -1 means that no end-of-frame hook is registered, so one hook serves however many
// states wait.
struct Pending {
  std::vector<std::shared_ptr<LuaState>> states;
  int hook = -1;
};
Pending& Waiting() {
  static Pending p;
  return p;
}

constexpr const char* kGameLooper = "GameLooper";

}  // namespace

LuaManager& LuaManager::Instance() {
  auto& c = Current();
  if (!c) c = std::make_shared<LuaManager>();
  return *c;
}

// Holding this pointer across a reload keeps the manager object alive but not usable:
// RelaodInstance moves the state out of it, and Lua() then gives null.
std::shared_ptr<LuaManager> LuaManager::InstancePtr() {
  auto& c = Current();
  if (!c) c = std::make_shared<LuaManager>();
  return c;
}

// SetUseEditor also writes the flag into LuaFileUtils, so constructing a manager, as a reload
// does, refreshes the mode there too.
LuaManager::LuaManager() : lua(std::make_shared<LuaState>()) {
  lua->setLogSink([](const std::string& m) { GameUtils::LogError(m); });
  SetUseEditor(true);
}

LuaManager::~LuaManager() = default;

// The sets are built once, on the first call, and reused for every later state; a reload only
// registers them again.
engine::lua::BindingSets& LuaManager::HostBindings() {
  static engine::lua::BindingSets sets = [] {
    engine::lua::BindingSets s;
    engine::lua::AddEngineBindings(s);
    AddScriptingBindings(s);
    return s;
  }();
  return sets;
}

void LuaManager::SetUseEditor(bool) {
  if (Global::LoadMode() == LoadAssetMode::Editor) {
    useEditor = true;
  } else {
    // Only the built-in configuration decides; a missing or malformed one means off.
    try {
      useEditor = GameConfigManager::Instance().LuaLocal;
    } catch (const std::exception&) {
      useEditor = false;
    }
  }
  LuaFileUtils::Instance().useEditor = useEditor;
}

// Another holder of LuaPtr keeps the state alive after this. Init and InitForScript throw from
// then on.
void LuaManager::Dispose() { lua.reset(); }

// Only a null resource counts as absent. A value of another kind, or an asset of another record
// type, raises the cast error instead, which Init catches and logs. Each call builds a new
// AssetLuaFiles from the asset's data.
std::shared_ptr<AssetLuaFiles> LuaManager::FetchLuaFiles(const std::string& name) {
  Value v = Services::Resources().GetResource(name, name);
  if (v.isNull()) return nullptr;
  if (!v.is(Value::Kind::Object)) errors::InvalidCast();
  auto asset = std::dynamic_pointer_cast<engine::DataAsset>(v.asObject());
  if (!asset || !asset->IsA("AssetLuaFiles")) errors::InvalidCast();
  return std::make_shared<AssetLuaFiles>(AssetLuaFiles::FromJson(asset->data()));
}

void LuaManager::SourcesFromBundlesOnly() {
  // Game code comes from the checked source bundles only: the standard searchers must not
  // pick up a Lua file from the working folder or the system's Lua paths.
  lua->doString("package.path = ''");
}

void LuaManager::OpenLibs() {
  lua->openNativeModules();
  GameUtils::Log("OpenLibs");
}

void LuaManager::Init() {
  if (!lua) throw ScriptError("ObjectDisposedException", "The Lua manager has been disposed.");
  DebugToolsUtils::StartRecordCostTime("LuaInitCost");
  OpenLibs();
  HostBindings().RegisterAll(*lua);
  GameUtils::Log("Bind");
  if (Global::LoadMode() == LoadAssetMode::Editor) {
    InitResLuaEditor();
    return;
  }
  try {
    auto toLua = FetchLuaFiles(LuaFileUtils::kToLuaBundle);
    if (!toLua) return;
    LuaFileUtils::Instance().AddSearchBundle(LuaFileUtils::kToLuaBundle, toLua);
    StartHost(useEditor, &LuaManager::InitGameLua);
  } catch (const std::exception& e) {
    GameUtils::LogError(e.what());
  }
}

// Unlike Init, this catches nothing, so a failure in any step reaches the tool that called it.
void LuaManager::InitForScript(std::shared_ptr<AssetLuaFiles> sources) {
  if (!lua) throw ScriptError("ObjectDisposedException", "The Lua manager has been disposed.");
  lua->openNativeModules();
  HostBindings().RegisterAll(*lua);
  LuaFileUtils::Instance().AddSearchBundle(LuaFileUtils::kGameLua, std::move(sources));
  StartHost(false, nullptr);
}

// The rest of start-up, shared by both load modes and a tool's script: the loader reads the
// source bundles only (and the local sources when asked), the looper joins "GameLooper", the
// game's Lua runs and its per-frame hooks are cached (when there is game Lua to run), and the
// host opens and registers itself.
void LuaManager::StartHost(bool readLocalSources, void (LuaManager::*runGameLua)()) {
  auto& files = LuaFileUtils::Instance();
  SourcesFromBundlesOnly();
  // Both callbacks ask for the LuaFileUtils instance at each require instead of holding a bundle,
  // so bundles that runGameLua registers further down are found as well.
  lua->setModuleLoader([](const std::string& name) { return LuaFileUtils::Instance().ReadFile(name); },
                       [](const std::string& name) { return LuaFileUtils::Instance().FindFileError(name); });
  // The file map has to be filled before the game's Lua runs: InitGameLua reads the entry text
  // from it, and a missing name throws.
  if (readLocalSources) files.loadLuaFileInfoAtEditerMode();
  // A reload destroys the looper component but not its game object, so an existing one is reused.
  auto root = engine::GameObject::Find(kGameLooper);
  if (!root) root = engine::GameObject::Create(kGameLooper);
  auto looper = root->AddComponent<engine::lua::LuaLooper>();
  looper->SetLuaState(*lua);
  // Kept weakly, so the manager does not prolong the component's life; RelaodInstance locks it to
  // destroy it.
  looper_ = looper;
  if (runGameLua) {
    (this->*runGameLua)();
    // This looks up LuaMain.Update and LuaMain.LateUpdate, which do not exist until the entry text
    // has run.
    LuaUtils::Init();
  }
  // Reached only if nothing above threw, so a failing entry script leaves the flag false and the
  // host and receiver unregistered.
  IsLuaSystemOpen = true;
  Services::SetScript(LuaUtils::ScriptHost());
  NetServices::SetLuaReceiver(LuaProto::Receiver());
  luaviewui::RegisterWithUI();
}

// The entry text runs first because it defines LuaMain, whose GameLuas function returns the
// modules to run, in order. If it returns A and B, local mode runs the texts of A.lua and B.lua,
// while bundle mode asks the GameLua bundle for A and B.
void LuaManager::RunEntryModules(const std::string& entryText, bool hasEntry) {
  auto& files = LuaFileUtils::Instance();
  auto game = files.GetLuaAsset(LuaFileUtils::kGameLua);
  if (!hasEntry) return;
  lua->doString(entryText);
  GameUtils::Log("DoString LuaMain");
  if (auto list = lua->getFunction("LuaMain.GameLuas"); list.valid()) {
    auto names = list.invoke<std::shared_ptr<engine::lua::LuaTable>>();
    const size_t n = names ? names->length() : 0;
    // Lua lists count from 1, hence k runs from 1 to n inclusive; a null or empty list gives n = 0
    // and runs nothing.
    for (size_t k = 1; k <= n; ++k) {
      const std::string name = names->get(static_cast<int64_t>(k)).toString();
      if (useEditor) {
        // In local mode a missing or broken file is logged and the next module still runs. The
        // bundle branch has no such catch: an exception there ends start-up and is logged by Init.
        try {
          lua->doString(files.GetLuaText(name + ".lua"));
        } catch (const std::exception& e) {
          GameUtils::LogError("加载lua文件失败:" + name + ".lua");
          GameUtils::LogError(e.what());
        }
      } else if (game && game->names) {
        // A listed name that the bundle does not hold is passed over without a log.
        if (auto text = game->GetLuaStrings(name)) {
          lua->doString(*text);
          game->DisposeOne(name);
        }
      }
    }
  }
  // The modules named by GameLuas2 are not run here; their names are only handed to DisposeOne.
  if (auto list2 = lua->getFunction("LuaMain.GameLuas2"); list2.valid()) {
    auto names = list2.invoke<std::shared_ptr<engine::lua::LuaTable>>();
    const size_t n = names ? names->length() : 0;
    for (size_t k = 1; k <= n; ++k)
      if (game && game->names) game->DisposeOne(names->get(static_cast<int64_t>(k)).toString());
  }
  GameUtils::Log("DoString GameLuas");
}

void LuaManager::InitGameLua() {
  auto& files = LuaFileUtils::Instance();
  auto proto = FetchLuaFiles(LuaFileUtils::kProtoLua);
  if (proto) files.AddSearchBundle(LuaFileUtils::kProtoLua, proto);
  auto game = FetchLuaFiles(LuaFileUtils::kGameLua);
  // In local mode the game bundle may be null, since the entry text comes from the file map;
  // without local mode the bundle is required.
  if (useEditor || game) {
    files.AddSearchBundle(LuaFileUtils::kGameLua, game);
    std::string entry;
    if (useEditor) entry = files.GetLuaMainText();
    else if (auto t = game->GetLuaStrings("LuaMain")) entry = *t;
    // A bundle whose LuaMain is missing or empty gives an empty entry, so no module runs, yet
    // StartHost carries on and opens the system.
    RunEntryModules(entry, useEditor || !entry.empty());
  }
  // Disposal waits until the entry modules have run, because their requires are answered from
  // these same bundle objects.
  if (game && game->names) game->DisposeInit();
  if (proto) {
    proto->Dispose();
    Services::Resources().RemoveResourceGod(LuaFileUtils::kProtoLua);
  }
}

void LuaManager::InitResLuaEditor() {
  try {
    auto& editor = AssetDataLoadManager::Instance();
    // AddLuaAsset registers without a check, so a null bundle is entered when the loader has none.
    LuaFileUtils::Instance().AddLuaAsset(
        LuaFileUtils::kToLuaBundle, editor.ToluaAssets ? std::make_shared<AssetLuaFiles>(*editor.ToluaAssets) : nullptr);
    StartHost(true, &LuaManager::InitGameLuaEditor);
  } catch (const std::exception& e) {
    GameUtils::LogError(e.what());
  }
}

void LuaManager::InitGameLuaEditor() {
  auto& editor = AssetDataLoadManager::Instance();
  auto& files = LuaFileUtils::Instance();
  // Each bundle registered is a separate copy of the loader's record, or null when the loader has
  // none.
  auto copy = [](const std::optional<AssetLuaFiles>& f) {
    return f ? std::make_shared<AssetLuaFiles>(*f) : nullptr;
  };
  files.AddLuaAsset(LuaFileUtils::kProtoLua, copy(editor.ProtoluaAssets));
  auto game = copy(editor.GameluaAssets);
  files.AddLuaAsset(LuaFileUtils::kGameLua, game);
  // Returning here or below only skips the entry modules; StartHost still goes on to open the
  // system.
  if (!game || !game->names) return;
  auto entry = game->GetLuaStrings("LuaMain");
  if (!entry) return;
  lua->doString(*entry);
  GameUtils::Log("DoString LuaMain");
  if (auto list = lua->getFunction("LuaMain.GameLuas"); list.valid()) {
    auto names = list.invoke<std::shared_ptr<engine::lua::LuaTable>>();
    const size_t n = names ? names->length() : 0;
    // No module is guarded by itself: the first exception ends the loop, is logged by
    // InitResLuaEditor and leaves the system closed.
    for (size_t k = 1; k <= n; ++k)
      if (auto text = game->GetLuaStrings(names->get(static_cast<int64_t>(k)).toString())) lua->doString(*text);
  }
  GameUtils::Log("DoString GameLuas");
}

// Level 0 is the function running now, so lua_getstack returns 1 only while some function is
// active. A token without a lua_State counts as not running.
bool LuaManager::InLuaCall(const LuaState& state) {
  lua_State* L = state.token()->L;
  if (!L) return false;
  lua_Debug ar;
  return lua_getstack(L, 0, &ar) == 1;
}

// The new manager is in place before the old one is taken apart, but it is not started: Init must
// be called on it.
void LuaManager::RelaodInstance() {
  auto old = Current();
  Current() = std::make_shared<LuaManager>();
  Services::SetScript(nullptr);
  if (!old) return;
  // The looper was handed the old state in StartHost, so it is destroyed before that state is
  // closed.
  if (auto looper = old->looper_.lock()) engine::Object::Destroy(looper);
  // Moved out first, so that dropping the old manager does not release a state that may still be
  // running.
  auto state = std::move(old->lua);
  old.reset();
  if (!state) return;
  if (!InLuaCall(*state)) {
    state->close();
    return;
  }
  // A script asked for the reload: its frames are still running on this state.
  auto& w = Waiting();
  w.states.push_back(std::move(state));
  if (w.hook < 0) w.hook = engine::Engine::Instance().AddFrameHook(engine::FramePhase::EndOfFrame, [] { ClosePendingStates(); });
}

size_t LuaManager::PendingCloseCount() { return Waiting().states.size(); }

// States still running are kept for the next pass. With two waiting and one running, one is closed
// and the hook stays; once the list is empty the hook is removed and set to -1, so that a later
// reload registers it again.
void LuaManager::ClosePendingStates() {
  auto& w = Waiting();
  std::vector<std::shared_ptr<LuaState>> keep;
  for (auto& s : w.states) {
    if (InLuaCall(*s)) keep.push_back(std::move(s));
    else s->close();
  }
  w.states = std::move(keep);
  if (w.states.empty() && w.hook >= 0) {
    engine::Engine::Instance().RemoveFrameHook(w.hook);
    w.hook = -1;
  }
}

// Waiting states are closed here without the InLuaCall test, so this must not be called from
// inside a Lua function.
void LuaManager::ResetForTests() {
  Current().reset();
  auto& w = Waiting();
  for (auto& s : w.states) s->close();
  w.states.clear();
  w.hook = -1;  // frame hooks are cleared by the engine's reset
}
