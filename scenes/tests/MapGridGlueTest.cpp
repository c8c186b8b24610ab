// The map grid as the scripts reach it: conversions with their out-parameters as further
// results, the tables and fields, and errors as Lua errors.
#include <gtest/gtest.h>

#include "core/HexUtils.h"
#include "core/MapUtils.h"
#include "engine/lua/LuaState.h"
#include "engine/luaglue/BindingSets.h"
#include "scenes/ScenesBindings.h"

namespace {

// Scripts run against a fresh Lua state holding both binding sets, and results are judged either
// in Lua or through the native statics. HexUtils and MapUtils keep their data in statics, so they
// are reset on both sides of a test; otherwise a grid size set by one test would reach the next.
class MapGridGlueTest : public ::testing::Test {
 protected:
  void SetUp() override {
    HexUtils::ResetForTests();
    MapUtils::ResetForTests();
    engine::lua::BindingSets sets;
    engine::lua::AddEngineBindings(sets);
    AddScenesBindings(sets);
    sets.RegisterAll(lua);
  }
  void TearDown() override {
    HexUtils::ResetForTests();
    MapUtils::ResetForTests();
  }
  // Reads just the first result. A script that returns nothing counts as false, so a forgotten
  // return fails the test.
  bool Check(const std::string& code) {
    Args r = lua.doString(code);
    return !r.empty() && r[0].asBool();
  }
  // Gives an empty string when nothing is thrown. Searching that for a message finds nothing, so a
  // script that unexpectedly succeeds fails its expectation.
  std::string ErrorOf(const std::string& code) {
    try {
      lua.doString(code);
    } catch (const std::exception& e) {
      return e.what();
    }
    return "";
  }
  engine::lua::LuaState lua;
};

}  // namespace

TEST_F(MapGridGlueTest, ConversionsReturnTheirOutParameters) {
  // With size 2, cell (3, 5) lies at 3 * 2 = 6 and -(5 * 2) = -10: rows grow downwards in the
  // world.
  EXPECT_TRUE(Check(R"(
    HexUtils.SetSize(2)
    local px, py = HexUtils.GridToWorld(3, 5)
    local gx, gy = HexUtils.WorldToGrid(px, py)
    local ax, ay = HexUtils.WorldToGrid(2, 0)  -- a tie keeps the first candidate
    return px == 6 and py == -10 and gx == 3 and gy == 5 and ax == 0 and ay == 0
      and HexUtils.GridSize() == 2 and HexUtils.GridRadius() == 0)"));
  // P2V's result goes straight into V2P, so the pair must be exact inverses. In the rectangular
  // grid 7 / 2 = 3.5 gives column 3, and 9 / 4 = 2.25 gives row -2.
  EXPECT_TRUE(Check(R"(
    local x, y, k = MapUtils.V2P(MapUtils.P2V(12, 34, 5))
    local list, fold = MapUtils.GetWorldMapData(2)
    local rx, ry = MapUtils.RectWorldToGrid(7, 9, 2, 4)
    return x == 12 and y == 34 and k == 5 and #list == 6 and list[5] == 1 and list[6] == 1 and fold == 1
      and rx == 3 and ry == -2)"));
  // The bound is the 1280 x 2560 map widened by 3 on all sides, hence 1283 and -2563. The segment
  // touches the rectangle just at its corner (0, 0), which still counts as a hit.
  EXPECT_TRUE(Check(R"(
    local b = MapUtils.GetSceneBound()
    return b.x == -3 and b.y == 3 and b.z == 1283 and b.w == -2563
      and MapUtils.IsLineIntersectRect(-5, -5, 0, 0, 0, 10, 10, 0)
      and not MapUtils.IsPointRect(11, 5, 0, 10, 10, 0))"));
}

TEST_F(MapGridGlueTest, TablesAndFieldsReadAndWrite) {
  // Lua counts from 1, so even1[3] is the native element 2.
  EXPECT_TRUE(Check("return #HexUtils.even1 == 14 and HexUtils.even1[3] == 0 and HexUtils.even1[4] == -1"));
  lua.doString("HexUtils.radix1 = {1, 2}; MapUtils.rectLeftTopX = 4.5; MapUtils.isBigMap = false");
  EXPECT_EQ(HexUtils::radix1, (std::vector<int32_t>{1, 2}));
  EXPECT_EQ(MapUtils::rectLeftTopX, 4.5f);
  EXPECT_TRUE(Check("return MapUtils.MaxPosX == 1280 and MapUtils.MaxPosY == 2560 and math.abs(MapUtils.MiniMapScale - 0.01) < 1e-6"));
  EXPECT_TRUE(Check("return MapUtils.floorWidth == 320 and MapUtils.worldMapGridHeight == 2"));
  EXPECT_NE(ErrorOf("MapUtils.MaxPosX = 3").find("read-only"), std::string::npos);
}

TEST_F(MapGridGlueTest, CheckedFailuresBecomeLuaErrors) {
  // Must run before any SetSize, since the error depends on the state SetUp leaves.
  EXPECT_NE(ErrorOf("HexUtils.WorldToGrid(1, 1)").find("too large or too small"), std::string::npos);  // no size yet
  EXPECT_NE(ErrorOf("HexUtils.SetSize(1); HexUtils.WorldToGridOld(1, 1)").find("too large or too small"), std::string::npos);
  // '1_2' has too few parts, while '1_x_2' has three parts but a middle one that is no number; the
  // two fail with different messages.
  EXPECT_NE(ErrorOf("MapUtils.V2P('1_2')").find("outside the bounds"), std::string::npos);
  EXPECT_NE(ErrorOf("MapUtils.V2P('1_x_2')").find("correct format"), std::string::npos);
}
