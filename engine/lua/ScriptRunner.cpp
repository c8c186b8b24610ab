/*
 * Runs a Lua script in a fresh state or a host's own, turning caught exceptions into text on a
 * stream and the result 1. Both entry points hand their work to one error reporter and finish by
 * publishing the arguments and executing the file.
 */
#include "engine/lua/ScriptRunner.h"

#include <filesystem>

namespace engine::lua {

namespace {

// Runs `body`; 0 when it finished, else 1 with the error (and its traceback) written to err.
template <class F>
int Reported(std::ostream& err, F&& body) {
  try {
    body();
    return 0;
  } catch (const LuaError& e) {
    err << e.luaMessage() << "\n";
    if (!e.traceback().empty()) err << e.traceback() << "\n";
  } catch (const ScriptError& e) {
    err << e.describe() << "\n";
  } catch (const std::exception& e) {
    err << e.what() << "\n";
  }
  // Reached only from a handler; exceptions of other types pass through to the caller.
  return 1;
}

void RunIn(LuaState& state, const RunOptions& options) {
  lua_State* L = state.L();
  lua_createtable(L, static_cast<int>(options.args.size()), 1);
  lua_pushlstring(L, options.script.data(), options.script.size());
  // With args {"a", "b"}, arg[0] is the script path, arg[1] "a" and arg[2] "b".
  lua_rawseti(L, -2, 0);
  for (size_t i = 0; i < options.args.size(); ++i) {
    lua_pushlstring(L, options.args[i].data(), options.args[i].size());
    lua_rawseti(L, -2, static_cast<int>(i + 1));
  }
  lua_setglobal(L, "arg");
  state.doFile(options.script);
}

}  // namespace

int RunScriptFile(const RunOptions& options, std::ostream& err, const std::function<void(LuaState&)>& registerBindings) {
  return Reported(err, [&] {
    LuaState state;
    // The sink holds err by reference, which outlives this local state.
    state.setLogSink([&err](const std::string& msg) { err << msg << "\n"; });
    state.openNativeModules();
    if (registerBindings) registerBindings(state);

    // require looks beside the script first, then in the given directories.
    std::filesystem::path script(options.script);
    std::string path;
    std::string dir = script.parent_path().string();
    // Replaces the whole search path: "game/main.lua" with includeDirs {"lib"} gives
    // "game/?.lua;lib/?.lua", and a bare "main.lua" gives "./?.lua".
    path += (dir.empty() ? std::string(".") : dir) + "/?.lua";
    for (const auto& d : options.includeDirs) path += ";" + d + "/?.lua";
    lua_State* L = state.L();
    lua_getglobal(L, "package");
    lua_pushlstring(L, path.data(), path.size());
    lua_setfield(L, -2, "path");
    lua_pop(L, 1);
    RunIn(state, options);
  });
}

int RunScriptIn(LuaState& state, const RunOptions& options, std::ostream& err,
                const std::function<void()>& prepare) {
  return Reported(err, [&] {
    // If this throws, the script never starts.
    if (prepare) prepare();
    RunIn(state, options);
  });
}

}  // namespace engine::lua
