// The bundle source loader on its own: search order and shadowing over the three bundles, the
// names a require may use, and lookups that follow bundles and lists changed after earlier
// lookups (the loader keeps an index across calls).
#include <gtest/gtest.h>

#include "engine/value/ScriptError.h"
#include "scripting/lua/LuaFileUtils.h"

namespace {

std::shared_ptr<AssetLuaFiles> Files(std::vector<std::pair<std::string, std::string>> entries) {
  auto f = std::make_shared<AssetLuaFiles>();
  for (auto& [name, text] : entries) {
    f->names->push_back(name);
    f->datas->push_back(text);
  }
  return f;
}

class LuaFileUtilsTest : public ::testing::Test {
 protected:
  void SetUp() override { LuaFileUtils::Dispose(); }
  void TearDown() override { LuaFileUtils::Dispose(); }
  static LuaFileUtils& files() { return LuaFileUtils::Instance(); }
  std::string Read(const std::string& name) { return files().ReadFile(name).value_or("<none>"); }
};

TEST_F(LuaFileUtilsTest, TheFirstBundleInSearchOrderAndTheFirstOfEqualNamesWin) {
  files().AddSearchBundle(LuaFileUtils::kProtoLua, Files({{"a.lua", "proto a"}, {"p.lua", "proto p"}, {"p.lua", "proto p2"}}));
  files().AddSearchBundle(LuaFileUtils::kGameLua, Files({{"a.lua", "game a"}, {"b.lua", "game b"}}));
  files().AddSearchBundle(LuaFileUtils::kToLuaBundle, Files({{"b.lua", "tolua b"}, {"t.lua", "tolua t"}, {"n", "no ext"}}));
  files().AddSearchBundle("Other", Files({{"o.lua", "other"}}));
  struct Case {
    const char* require;
    const char* want;
  } cases[] = {
      {"a", "game a"},          {"b", "tolua b"},         {"p", "proto p"},   {"t", "tolua t"},
      {"game/ui/a", "game a"},  {"a.lua", "game a"},      {"x/p.lua", "proto p"},
      {"p.lua.lua", "proto p"}, {"p.lu.luaa", "proto p"},  // every ".lua" of the last element goes
      {"n", "<none>"},          // only "<name>.lua" entries are found
      {"o", "<none>"},          // a bundle outside the search order
      {"a/", "<none>"},         {"missing", "<none>"},
  };
  for (const auto& c : cases) EXPECT_EQ(Read(c.require), c.want) << c.require;
}

TEST_F(LuaFileUtilsTest, LookupsFollowBundlesAndListsChangedAfterEarlierLookups) {
  auto game = Files({{"m.lua", "game m"}, {"k.lua", "game k"}});
  auto tolua = Files({{"m.lua", "tolua m"}});
  files().AddSearchBundle(LuaFileUtils::kGameLua, game);
  EXPECT_EQ(Read("m"), "game m");
  files().AddSearchBundle(LuaFileUtils::kToLuaBundle, tolua);
  EXPECT_EQ(Read("m"), "tolua m") << "a bundle registered later shadows";

  tolua->DisposeOne("m");
  EXPECT_EQ(Read("m"), "game m") << "an entry removed from the earlier bundle";

  (*game->names)[1] = "j.lua";  // renamed in place: same list, same size
  EXPECT_EQ(Read("k"), "<none>");
  EXPECT_EQ(Read("j"), "game k");

  game->datas = std::vector<std::string>{"only one"};
  EXPECT_EQ(Read("m"), "only one") << "texts are read at lookup time";
  EXPECT_THROW(files().ReadFile("j"), ScriptError) << "a name without its text";

  game->names.reset();
  EXPECT_EQ(Read("m"), "<none>") << "a bundle whose list was dropped";

  files().AddLuaAsset(LuaFileUtils::kGameLua, Files({{"m.lua", "new game m"}}));
  EXPECT_EQ(Read("m"), "new game m") << "a replaced bundle";
  files().assetLuaMap.erase(LuaFileUtils::kGameLua);
  EXPECT_EQ(Read("m"), "<none>") << "a bundle taken out of the map directly";
}

}  // namespace
