#pragma once
// Running a Lua file in a host state: what the luarun tool does, kept here so that the host
// and tests can run scripts the same way.
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "engine/lua/LuaState.h"

namespace engine::lua {

struct RunOptions {
  std::string script;                    // the Lua file to run
  std::vector<std::string> args;         // arg[1..n] for the script
  std::vector<std::string> includeDirs;  // extra directories for require ("<dir>/?.lua")
};

// Creates a state with the native modules, the binding layer's own bindings and whatever
// `registerBindings` adds, then runs the script. Returns 0 only when the script finished
// without error; otherwise writes the error and its traceback to err and returns 1.
int RunScriptFile(const RunOptions& options, std::ostream& err,
                  const std::function<void(LuaState&)>& registerBindings = {});

// Runs the script in a state that is already set up (a host's own state, whose module search
// is the host's: includeDirs are not used). `prepare` runs first (the host's start-up); a
// failure in it is reported like the script's own. Same result and error report as
// RunScriptFile.
int RunScriptIn(LuaState& state, const RunOptions& options, std::ostream& err,
                const std::function<void()>& prepare = {});

}  // namespace engine::lua
