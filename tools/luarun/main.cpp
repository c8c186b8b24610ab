// luarun: runs a Lua file in the client's own Lua host, started as the client starts it.
//   luarun [-I dir]... [--] script.lua [args...]
// Exit code 0 only when the script finished without error; otherwise the error and its
// traceback are printed to stderr and the exit code is 1. --help prints the usage; a usage
// error prints it to stderr with exit code 2.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/Client.h"
#include "core/Services.h"
#include "engine/lua/ScriptRunner.h"
#include "engine/value/ScriptError.h"
#include "resources/AssetRecords.h"
#include "scripting/lua/LuaManager.h"

namespace fs = std::filesystem;

namespace {

const char* const kUsage =
    "usage: luarun [-I DIR]... [--] SCRIPT.lua [ARGS...]\n"
    "\n"
    "Runs a Lua file in the client's own Lua host, started as the client starts it (but with\n"
    "no application package): every native module, component type and Lua binding set is\n"
    "registered, and the host's own look-ups (LuaView.New, calls by name) see the script's\n"
    "state. require finds a module as the client does, by file name (the required name's\n"
    "last element plus \".lua\"), among the .lua files of the script's folder and of each -I\n"
    "folder with its sub-folders; an earlier folder shadows a later one, the script's folder\n"
    "first. The script sees its arguments in arg[1..n].\n"
    "\n"
    "  -I DIR       also take the modules of DIR and its sub-folders (repeatable)\n"
    "  --           end of options: the next argument is the script\n"
    "  -h, --help   this text\n";

int UsageError(const std::string& message) {
  std::cerr << "luarun: " << message << "\n\n" << kUsage;
  return 2;
}

// luarun opens no application package: its build configuration is the default one (game
// code from the source bundles, LuaLocal off), and no other resource is registered.
class NoPackage : public IResourceRegistry {
 public:
  std::optional<std::string> GetBuiltinText(const std::string& name) override {
    if (name == "GameConfig") return std::string("{\"LuaLocal\": false}");
    return std::nullopt;
  }
  std::optional<std::string> GetText(const std::string&) override { return std::nullopt; }
  Value GetResource(const std::string&, const std::string&) override { return Value(); }
  std::string ClientVersion() override { return ""; }
};

bool IsLuaFile(const fs::directory_entry& e) {
  std::error_code ec;
  return e.is_regular_file(ec) && e.path().extension() == ".lua";
}

// The modules the script may require, as one source bundle: the script's folder, then each
// include folder and its sub-folders. Within one folder tree a file name may occur once (as
// in the client's bundles); across folders the earlier one wins.
std::shared_ptr<AssetLuaFiles> CollectSources(const engine::lua::RunOptions& opt) {
  auto bundle = std::make_shared<AssetLuaFiles>();
  std::set<std::string> taken;
  auto addFolder = [&](const fs::path& dir, bool withSubFolders) {
    std::vector<fs::path> files;
    std::error_code ec;
    if (withSubFolders) {
      for (auto it = fs::recursive_directory_iterator(dir, ec); !ec && it != fs::recursive_directory_iterator();
           it.increment(ec))
        if (IsLuaFile(*it)) files.push_back(it->path());
    } else {
      for (auto it = fs::directory_iterator(dir, ec); !ec && it != fs::directory_iterator(); it.increment(ec))
        if (IsLuaFile(*it)) files.push_back(it->path());
    }
    if (ec) throw ScriptError("IOException", "cannot read the folder '" + dir.string() + "': " + ec.message());
    std::sort(files.begin(), files.end());
    std::set<std::string> here;
    for (const auto& f : files) {
      const std::string name = f.filename().string();
      if (!here.insert(name).second)
        throw ScriptError("IOException", "the folder '" + dir.string() + "' has two files named '" + name + "'");
      if (!taken.insert(name).second) continue;
      std::ifstream in(f, std::ios::binary);
      if (!in) throw ScriptError("IOException", "cannot read '" + f.string() + "'");
      bundle->names->push_back(name);
      bundle->datas->emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
  };
  // A script that is not there is reported when it is run.
  fs::path scriptDir = fs::path(opt.script).parent_path();
  if (scriptDir.empty()) scriptDir = ".";
  std::error_code ec;
  if (fs::is_directory(scriptDir, ec)) addFolder(scriptDir, false);
  for (const auto& d : opt.includeDirs) addFolder(d, true);
  return bundle;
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

  // The client's registrations (component types and the binding sets above the script
  // host), then the host's own state, in which the script runs.
  app::RegisterClientTypes();
  Services::SetResources(std::make_shared<NoPackage>());
  LuaManager& host = LuaManager::Instance();
  return engine::lua::RunScriptIn(*host.Lua(), opt, std::cerr, [&] { host.InitForScript(CollectSources(opt)); });
}
