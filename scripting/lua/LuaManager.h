#pragma once
// The Lua host: the single Lua state all game scripts run in and its start-up.
//
// Init opens the native modules, registers the host bindings, takes the binding layer's source
// bundle ("ToLua") from the resource registry (none: start-up ends silently, closed), installs
// the module loader (LuaFileUtils), attaches the looper component to "GameLooper", runs
// "LuaMain" and the modules LuaMain.GameLuas lists, caches the per-frame hooks and opens the
// system; then it registers the script host with Services::SetScript and the packet receiver
// with NetServices. Any failure is logged and leaves the system closed.
//
// RelaodInstance replaces the manager by a fresh closed one. The old state is closed and its
// looper removed; when a Lua frame of the old state is still on the C++ stack (a reload asked
// for by a script) the close waits until the end of the frame.
#include <memory>
#include <string>
#include <vector>

#include "engine/lua/LuaState.h"
#include "resources/AssetRecords.h"

namespace engine::lua {
class LuaLooper;
class BindingSets;
}  // namespace engine::lua

class LuaManager {
 public:
  static LuaManager& Instance();
  static std::shared_ptr<LuaManager> InstancePtr();

  LuaManager();
  ~LuaManager();
  LuaManager(const LuaManager&) = delete;
  LuaManager& operator=(const LuaManager&) = delete;

  // The state; null after Dispose.
  engine::lua::LuaState* Lua() const { return lua.get(); }
  const std::shared_ptr<engine::lua::LuaState>& LuaPtr() const { return lua; }
  bool isUseEditor() const { return useEditor; }

  bool IsLuaSystemOpen = false;
  std::vector<std::string> aheadLoadPbNameList{"common_protos_pb", "battle_common_pb", "common_pb", "map_pb",
                                               "battle_pb",        "war_common",       "report_pb"};

  void Init();
  // Starts the host for a tool's script (luarun) as Init starts it for the game: native
  // modules, host bindings, the module loader over the source bundles, the looper and the
  // registrations, with `sources` as the "GameLua" bundle. The resource registry is not
  // asked and no entry module runs: the tool runs its script itself, so no per-frame hook
  // is cached. Throws when the manager was disposed.
  void InitForScript(std::shared_ptr<AssetLuaFiles> sources);
  static void RelaodInstance();
  // Local-source mode: editor load mode, else GameConfig.LuaLocal of the built-in
  // configuration. The argument is accepted and not used.
  void SetUseEditor(bool value);
  // Drops the state reference.
  void Dispose();

  void OpenLibs();
  void InitGameLua();

  // The source bundle `name` from the resource registry (a data asset of record type
  // "AssetLuaFiles"); null when the registry holds none.
  static std::shared_ptr<AssetLuaFiles> FetchLuaFiles(const std::string& name);
  // The binding sets every host state registers (engine classes and the script host's own).
  static engine::lua::BindingSets& HostBindings();

  // Replaced states still waiting to be closed (a Lua frame of theirs was on the stack).
  static size_t PendingCloseCount();
  // Closes every replaced state that has no Lua frame on the stack any more (also run at the
  // end of each frame while states wait).
  static void ClosePendingStates();
  // Whether a Lua function of this state is running (a frame of it is on the C++ stack).
  static bool InLuaCall(const engine::lua::LuaState& state);

  // Drops every instance and waiting state (tests).
  static void ResetForTests();

 private:
  void InitResLuaEditor();
  void StartHost(bool readLocalSources, void (LuaManager::*runGameLua)());
  void InitGameLuaEditor();
  void SourcesFromBundlesOnly();
  void RunEntryModules(const std::string& entryText, bool hasEntry);

  bool useEditor = true;
  std::shared_ptr<engine::lua::LuaState> lua;
  std::weak_ptr<engine::lua::LuaLooper> looper_;
};
