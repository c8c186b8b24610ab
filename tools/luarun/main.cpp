// luarun: runs a Lua file in a host state with every native module and binding registered.
//   luarun [-I dir]... script.lua [args...]
// Exit code 0 only when the script finished without error; otherwise the error and its
// traceback are printed to stderr.
#include <cstring>
#include <iostream>

#include "engine/lua/ScriptRunner.h"

int main(int argc, char** argv) {
  engine::lua::RunOptions opt;
  int i = 1;
  for (; i < argc; ++i) {
    if (std::strcmp(argv[i], "-I") == 0 && i + 1 < argc) {
      opt.includeDirs.push_back(argv[++i]);
    } else if (std::strcmp(argv[i], "--") == 0) {
      ++i;
      break;
    } else {
      break;
    }
  }
  if (i >= argc) {
    std::cerr << "usage: luarun [-I dir]... script.lua [args...]\n";
    return 2;
  }
  opt.script = argv[i++];
  for (; i < argc; ++i) opt.args.push_back(argv[i]);
  return engine::lua::RunScriptFile(opt, std::cerr);
}
