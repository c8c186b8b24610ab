/*
 * Runs the luarun program as a child process and checks its exit status, standard output and
 * standard error. Each test writes small Lua files into a folder of its own, passes their paths on
 * the command line and compares what comes back. Most checks on modules and arguments are Lua
 * asserts inside the scripts, so a failed one shows up here as a non-zero status with its message
 * in the error text.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/testing/RunProgram.h"

namespace fs = std::filesystem;

namespace {

class LuarunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test name keep tests that run at the same time out of each other's
    // folders.
    dir_ = fs::temp_directory_path() / ("luarun_test_" + std::to_string(::getpid()) + "_" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Files left under the same name by an earlier run could change which modules are found, so
    // the folder starts empty.
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "lib");
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Writes a file below the test folder and returns its full path, ready to be an argument.
  // Sub-folders in the name are created first, since opening a stream does not create them.
  std::string Script(const std::string& name, const std::string& text) {
    fs::path p = dir_ / name;
    fs::create_directories(p.parent_path());
    // The temporary stream is closed at the end of this statement, so the text is on disk before a
    // program reads it.
    std::ofstream(p, std::ios::binary) << text;
    return p.string();
  }

  engine::testing::ProgramResult Run(const std::vector<std::string>& args) {
    return engine::testing::RunProgram(GAMECORE_LUARUN_EXE, args);
  }

  fs::path dir_;
};

}  // namespace

TEST_F(LuarunTest, HelpPrintsTheUsageOnStandardOutput) {
  for (const char* help : {"--help", "-h"}) {
    auto r = Run({help});
    EXPECT_EQ(r.status, 0) << help << ": " << r.err;
    // Searching backwards from position 0 can match only at the start, so this tests for a prefix.
    EXPECT_EQ(r.out.rfind("usage: luarun", 0), 0u) << help << ": " << r.out;
    EXPECT_EQ(r.err, "") << help;
  }
}

TEST_F(LuarunTest, UsageErrorsPrintTheUsageOnStandardErrorWithStatusTwo) {
  // The script exists, so the case that names it can fail only because of the option before it.
  const std::string ok = Script("ok.lua", "");
  struct Case {
    std::vector<std::string> args;
    const char* firstLine;
  } cases[] = {
      {{}, "luarun: no script given\n"},
      {{"-I"}, "luarun: option -I needs a directory\n"},
      {{"-I", (dir_ / "lib").string()}, "luarun: no script given\n"},
      {{"-x", ok}, "luarun: unknown option '-x'\n"},
      {{"--"}, "luarun: no script given\n"},
  };
  for (const auto& c : cases) {
    auto r = Run(c.args);
    EXPECT_EQ(r.status, 2) << c.firstLine;
    EXPECT_EQ(r.err.rfind(c.firstLine, 0), 0u) << r.err;
    EXPECT_NE(r.err.find("usage: luarun"), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "") << c.firstLine;
  }
}

TEST_F(LuarunTest, FailuresExitWithStatusOne) {
  auto missing = Run({(dir_ / "nosuch.lua").string()});
  EXPECT_EQ(missing.status, 1);
  // A missing script gives a single line, with no traceback after it.
  EXPECT_EQ(std::count(missing.err.begin(), missing.err.end(), '\n'), 1) << missing.err;
  EXPECT_NE(missing.err.find("nosuch.lua"), std::string::npos) << missing.err;

  auto raises = Run({Script("raises.lua", "error('the script failed')")});
  EXPECT_EQ(raises.status, 1);
  EXPECT_NE(raises.err.find("the script failed"), std::string::npos) << raises.err;
}

TEST_F(LuarunTest, RunsTheScriptWithItsArgumentsAndIncludeDirectories) {
  Script("lib/helper.lua", "return { answer = 42 }");
  // Options after the script are the script's own; "--" lets a script name start with '-'.
  const std::string body =
      "assert(require('helper').answer == 42)\n"
      "assert(arg[1] == '--help' and arg[2] == '-I' and arg[3] == nil, tostring(arg[1]))\n";
  const std::string script = Script("main.lua", body);
  const std::string dashed = Script("-dashed.lua", body);
  // Parsing stops at the script, so the trailing --help and -I must arrive as arg[1] and arg[2]
  // instead of printing the usage or asking for a directory.
  for (const auto& args : std::vector<std::vector<std::string>>{
           {"-I", (dir_ / "lib").string(), script, "--help", "-I"},
           {"-I", (dir_ / "lib").string(), "--", dashed, "--help", "-I"},
       }) {
    auto r = Run(args);
    EXPECT_EQ(r.status, 0) << args[2] << ": " << r.err;
    EXPECT_EQ(r.out, "");
  }
}

// The script runs in the client's own host: LuaView.New requires the view module beside the
// script in that same state, and the binding sets of the libraries above the host are there.
TEST_F(LuarunTest, AViewModuleBesideTheScriptLoadsThroughLuaViewNew) {
  // The counter goes up each time the file is executed in one Lua state: 1 after the first load, 2
  // if a later require or LuaView.New ran it again.
  Script("MyView.lua",
         "MyView = { ran = (MyView and MyView.ran or 0) + 1 }\n"
         "function MyView.GetParameter() return { layer = 0, isFull = false } end\n"
         "return MyView\n");
  const std::string script = Script("main.lua",
                                    "local v = LuaView.New('MyView')\n"
                                    "assert(v ~= nil and v.LuaName == 'MyView', 'no view')\n"
                                    "assert(MyView and MyView.ran == 1, 'the module ran in the script state')\n"
                                    "assert(require('MyView') == MyView, 'one module table')\n"
                                    "LuaView.New('MyView')\n"
                                    "assert(MyView.ran == 1, 'required once')\n"
                                    "assert(type(ServerMgr) == 'table' and type(ServerNode) == 'table', 'login bindings')\n");
  auto r = Run({script});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "");
}

// Modules are found as the client finds them in its source bundles: by the last element of
// the required name, among the script's folder and the include folders with their
// sub-folders, an earlier folder shadowing a later one.
TEST_F(LuarunTest, RequireFindsModulesByFileNameAsTheClientDoes) {
  Script("lib/views/Deep.lua", "return { where = 'lib/views' }");
  Script("lib/Shadowed.lua", "return { where = 'lib' }");
  Script("Shadowed.lua", "return { where = 'script folder' }");
  // The script's own folder is searched without its sub-folders, so 'sub.Nested' is reduced to
  // Nested.lua and not found, although the file exists.
  Script("sub/Nested.lua", "return {}");
  // Clearing package.loaded before each require makes every spelling go through the search instead
  // of being answered from the cache.
  const std::string script = Script("main.lua",
                                    "for _, name in ipairs({'views.Deep', 'views/Deep', 'Deep'}) do\n"
                                    "  package.loaded[name] = nil\n"
                                    "  assert(require(name).where == 'lib/views', name)\n"
                                    "end\n"
                                    "assert(require('Shadowed').where == 'script folder', 'shadowing')\n"
                                    "local ok, err = pcall(require, 'sub.Nested')\n"
                                    "assert(not ok and err:find(\"no file 'Nested.lua'\", 1, true), tostring(err))\n");
  auto r = Run({"-I", (dir_ / "lib").string(), script});
  EXPECT_EQ(r.status, 0) << r.err;

  // Within one folder tree a name may occur once, as in the client's bundles.
  Script("lib/other/Deep.lua", "return {}");
  // Deep.lua now lies in both lib/views and lib/other. The script is empty, so the failure can
  // come only from collecting the modules.
  auto twice = Run({"-I", (dir_ / "lib").string(), Script("ok.lua", "")});
  EXPECT_EQ(twice.status, 1);
  EXPECT_NE(twice.err.find("two files named 'Deep.lua'"), std::string::npos) << twice.err;

  // An include folder that cannot be read is an error even when the script requires nothing from
  // it.
  auto missing = Run({"-I", (dir_ / "nosuch").string(), Script("ok.lua", "")});
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.err.find("nosuch"), std::string::npos) << missing.err;
}
