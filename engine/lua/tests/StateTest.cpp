// The script runner behind luarun: exit status, error text with traceback, arguments and
// require beside the script.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/lua/ScriptRunner.h"

using namespace engine::lua;

namespace {

// Each test works in a temporary directory named after itself, so the scripts of different tests
// don't overwrite one another.
class RunnerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = std::filesystem::temp_directory_path() /
          ("lua_runner_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    std::filesystem::create_directories(dir);
  }
  void TearDown() override { std::filesystem::remove_all(dir); }
  // The temporary stream closes at the end of its statement, so the text is written out before the
  // path is returned to the runner.
  std::string write(const std::string& name, const std::string& text) {
    auto p = dir / name;
    std::ofstream(p) << text;
    return p.string();
  }
  std::filesystem::path dir;
};

TEST_F(RunnerTest, SucceedsOnlyWhenTheScriptFinishes) {
  write("helper.lua", "return { twice = function(x) return 2 * x end }");
  // Arguments arrive as strings: arg[1] is "4", + 0 makes it a number, and twice gives 8. The last
  // assert needs the native modules to be open as globals.
  std::string ok = write("ok.lua", "local h = require('helper') assert(h.twice(arg[1] + 0) == 8) assert(struct and pb)");
  std::ostringstream err;
  EXPECT_EQ(RunScriptFile({ok, {"4"}, {}}, err), 0) << err.str();
  EXPECT_EQ(err.str(), "");

  // The error is raised on the script's second line, inside f, so the text must carry that
  // position as well as the traceback.
  std::string bad = write("bad.lua", "local function f()\n  error('went wrong')\nend\nf()\n");
  std::ostringstream err2;
  EXPECT_EQ(RunScriptFile({bad, {}, {}}, err2), 1);
  EXPECT_NE(err2.str().find("bad.lua:2: went wrong"), std::string::npos) << err2.str();
  EXPECT_NE(err2.str().find("stack traceback:"), std::string::npos) << err2.str();
  EXPECT_NE(err2.str().find("in function 'f'"), std::string::npos) << err2.str();

  std::ostringstream err3;
  // A file that can't be opened or parsed must also end in status 1 with its name in the stream,
  // not in an exception.
  EXPECT_EQ(RunScriptFile({(dir / "missing.lua").string(), {}, {}}, err3), 1);
  EXPECT_NE(err3.str().find("missing.lua"), std::string::npos);
  std::ostringstream err4;
  EXPECT_EQ(RunScriptFile({write("syntax.lua", "local = 1"), {}, {}}, err4), 1);
  EXPECT_NE(err4.str().find("syntax.lua:1:"), std::string::npos) << err4.str();
}

TEST_F(RunnerTest, ExtraBindingsAreRegistered) {
  std::string s = write("uses.lua", "assert(Extra.value == 3)");
  std::ostringstream err;
  EXPECT_EQ(RunScriptFile({s, {}, {}}, err, [](LuaState& st) { st.doString("Extra = { value = 3 }"); }), 0) << err.str();
  // The same script without the callback must fail, which also shows that Extra did not survive
  // from the run before.
  EXPECT_EQ(RunScriptFile({s, {}, {}}, err), 1);
}

}  // namespace
