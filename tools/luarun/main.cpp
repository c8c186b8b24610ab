// luarun: runs a Lua file in a host state with every native module and binding registered.
//   luarun [-I dir]... [--] script.lua [args...]
// Exit code 0 only when the script finished without error; otherwise the error and its
// traceback are printed to stderr and the exit code is 1. --help prints the usage; a usage
// error prints it to stderr with exit code 2.
#include <iostream>
#include <string>

#include "engine/lua/ScriptRunner.h"
#include "engine/luaglue/BindingSets.h"
#include "scripting/lua/LuaManager.h"

namespace {

const char* const kUsage =
    "usage: luarun [-I DIR]... [--] SCRIPT.lua [ARGS...]\n"
    "\n"
    "Runs a Lua file in a host state with every native module and binding registered.\n"
    "The script sees its arguments in arg[1..n]; require looks beside the script first.\n"
    "\n"
    "  -I DIR       also look for required modules in DIR (repeatable)\n"
    "  --           end of options: the next argument is the script\n"
    "  -h, --help   this text\n";

int UsageError(const std::string& message) {
  std::cerr << "luarun: " << message << "\n\n" << kUsage;
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  engine::lua::RunOptions opt;
  int i = 1;
  for (; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "-h" || a == "--help") {
      std::cout << kUsage;
      return 0;
    }
    if (a == "-I") {
      if (i + 1 >= argc) return UsageError("option -I needs a directory");
      opt.includeDirs.push_back(argv[++i]);
    } else if (a == "--") {
      ++i;
      break;
    } else if (a.size() > 1 && a[0] == '-') {
      return UsageError("unknown option '" + a + "'");
    } else {
      break;
    }
  }
  if (i >= argc) return UsageError("no script given");
  opt.script = argv[i++];
  for (; i < argc; ++i) opt.args.push_back(argv[i]);
  return engine::lua::RunScriptFile(opt, std::cerr, [](engine::lua::LuaState& s) { LuaManager::HostBindings().RegisterAll(s); });
}
