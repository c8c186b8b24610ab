// Grid conversions of both layouts, the map helpers, the cell record's bit packing and the
// path search, with the breadth-first search checked against the stack relaxation on random
// graphs.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <set>
#include <functional>

#include "core/BFS.h"
#include "core/HexUtils.h"
#include "core/MapUtils.h"
#include "engine/value/ScriptError.h"

namespace {

class MapGridTest : public ::testing::Test {
 protected:
  void SetUp() override { Reset(); }
  void TearDown() override { Reset(); }
  static void Reset() {
    HexUtils::ResetForTests();
    MapUtils::ResetForTests();
  }
};

std::string ErrorType(const std::function<void()>& f) {
  try {
    f();
  } catch (const ScriptError& e) {
    return e.typeName();
  }
  return "";
}

}  // namespace

TEST_F(MapGridTest, WorldToGridPicksTheNearestCellAndKeepsTheFirstOfATie) {
  HexUtils::SetSize(1);
  struct Case {
    float x, y;
    int32_t gx, gy;
  };
  const Case cases[] = {
      {0.4f, -0.4f, 0, 0},  {0.5f, -0.5f, 1, 1}, {1.0f, 0.0f, 0, 0},  // a four-way tie keeps (c-1, e)
      {-1.2f, 0.0f, 0, 0},                                             // truncation left of the origin
      {2.0f, -0.1f, 2, 0},  {1.0f, -0.9f, 1, 1}, {0.9f, -0.2f, 1, 1}, {1.2f, -0.1f, 2, 0},
      {3.1f, -4.9f, 3, 5},
  };
  for (const auto& c : cases) {
    auto [gx, gy] = HexUtils::WorldToGrid(c.x, c.y);
    EXPECT_EQ(gx, c.gx) << c.x << "," << c.y;
    EXPECT_EQ(gy, c.gy) << c.x << "," << c.y;
  }
}

TEST_F(MapGridTest, GridToWorldRoundTripsEveryUsedCell) {
  for (float w : {1.0f, 2.0f, 0.75f}) {
    HexUtils::SetSize(w);
    for (int32_t x = 0; x < 40; ++x)
      for (int32_t y = 0; y < 40; ++y) {
        if ((x + y) % 2) continue;
        auto [px, py] = HexUtils::GridToWorld(x, y);
        EXPECT_FLOAT_EQ(px, w * x);
        EXPECT_FLOAT_EQ(py, -w * y);
        EXPECT_EQ(HexUtils::WorldToGrid(px, py), std::make_pair(x, y)) << w << ": " << x << "," << y;
      }
  }
}

TEST_F(MapGridTest, ZeroOrNonFiniteQuotientsRaiseInsteadOfTruncating) {
  // Before SetSize the cell width is 0; gridHeight is never set, so the Old layout always
  // divides by zero.
  EXPECT_EQ(ErrorType([] { HexUtils::WorldToGrid(1, 1); }), "OverflowException");
  HexUtils::SetSize(1);
  EXPECT_EQ(ErrorType([] { HexUtils::WorldToGridOld(1, -1); }), "OverflowException");
  EXPECT_EQ(ErrorType([] { HexUtils::WorldToGrid(3e9f, 0); }), "OverflowException");
  EXPECT_EQ(ErrorType([] { HexUtils::WorldToGrid(std::nanf(""), 0); }), "OverflowException");
  // The cell (-2^31, 1) is odd and fits; its nearest neighbour (-2^31 - 1, 1) does not.
  EXPECT_EQ(ErrorType([] { HexUtils::WorldToGrid(-2147483648.0f, -0.6f); }), "OverflowException");
  EXPECT_EQ(ErrorType([] { MapUtils::RectWorldToGrid(1, 1, 0, 1); }), "OverflowException");
  EXPECT_EQ(ErrorType([] { MapUtils::RectWorldToGrid(1, 1, 1, 0); }), "OverflowException");
  EXPECT_EQ(ErrorType([] { MapUtils::RectWorldToGrid(0, -2147483648.0f, 1, 1); }), "OverflowException");
  HexUtils::ResetForTests();
  EXPECT_EQ(ErrorType([] { MapUtils::MiniMapWorldToGrid(1, 1); }), "OverflowException");
  // gridHeight 0 keeps the Old layout's other values as they are.
  HexUtils::SetSize(2);
  EXPECT_EQ(HexUtils::GridRadius(), 0);
  EXPECT_EQ(HexUtils::GridToWorldOld(3, 5), std::make_pair(6.0f, -0.0f));
  EXPECT_EQ(HexUtils::gridOdd, 2.0f);
  EXPECT_EQ(HexUtils::gridEven, 2.0f);
}

TEST_F(MapGridTest, OldLayoutConvertsWithAHalfRowSet) {
  HexUtils::gridHeight = 0.5f;
  HexUtils::SetSize(1);
  EXPECT_FLOAT_EQ(HexUtils::GridRadius(), 0.4f);
  EXPECT_EQ(HexUtils::GridToWorldOld(1, 2), std::make_pair(1.0f, -2.5f));
  EXPECT_EQ(HexUtils::GridToWorldOld(-3, 0), std::make_pair(-3.0f, -0.5f));  // -3 & 1 == 1
  // gx = 0, r = 1, odd: v = 0.1 - 0.5*0.25 < gridOdd; gy = (1 + 1) >> 1.
  EXPECT_EQ(HexUtils::WorldToGridOld(0.1f, -0.75f), std::make_pair(0, 1));
  // Far into the sub-rectangle the column moves on: gx 1, gy = (0 + 1) >> 1.
  EXPECT_EQ(HexUtils::WorldToGridOld(0.9f, -0.75f), std::make_pair(1, 0));
  // A negative r shifts arithmetically: (1 - 3) >> 1 = -1.
  EXPECT_EQ(HexUtils::WorldToGridOld(0.0f, 1.5f), std::make_pair(0, -1));
}

TEST_F(MapGridTest, VertexOffsetsComeFromTheFirstSizeOnly) {
  HexUtils::SetSize(1.05f);
  const engine::Vector2 side1 = HexUtils::GetVertexOff(1);
  EXPECT_NEAR(side1.x, 0.5f, 1e-6);
  EXPECT_NEAR(side1.y, std::sqrt(3.0f) / 2, 1e-6);
  EXPECT_NEAR(HexUtils::GetVertexOff(2).x, 1.0f, 1e-6);
  EXPECT_NEAR(HexUtils::GetVertexOff(2).y, 0.0f, 1e-6);
  EXPECT_NEAR(HexUtils::GetVertexOff(6).x, -0.5f, 1e-6);
  EXPECT_EQ(HexUtils::GetVertexOff(0), engine::Vector2());
  EXPECT_EQ(HexUtils::GetVertexOff(7), engine::Vector2());
  HexUtils::SetSize(3);
  EXPECT_EQ(HexUtils::gridWidth, 3.0f);
  EXPECT_EQ(HexUtils::GridSize(), 3.0f);
  EXPECT_EQ(HexUtils::GetVertexOff(1), side1);
}

TEST_F(MapGridTest, NeighbourTablesHoldTheirPairs) {
  EXPECT_EQ(HexUtils::even1.size(), 14u);
  EXPECT_EQ(HexUtils::radix1.size(), 14u);
  EXPECT_EQ(HexUtils::even2.size(), 46u);
  EXPECT_EQ(HexUtils::radix2.size(), 46u);
  EXPECT_EQ(HexUtils::even3.size(), 90u);
  EXPECT_EQ(HexUtils::radix3.size(), 90u);
  EXPECT_EQ(HexUtils::even4.size(), 32u);
  // Tables 2 and 3 begin with table 1, and their pairs are distinct offsets.
  for (auto* t : {&HexUtils::even2, &HexUtils::even3}) EXPECT_TRUE(std::equal(HexUtils::even1.begin(), HexUtils::even1.end(), t->begin()));
  for (auto* t : {&HexUtils::radix2, &HexUtils::radix3}) EXPECT_TRUE(std::equal(HexUtils::radix1.begin(), HexUtils::radix1.end(), t->begin()));
  for (auto* t : {&HexUtils::even1, &HexUtils::even2, &HexUtils::even3, &HexUtils::even4, &HexUtils::radix1,
                  &HexUtils::radix2, &HexUtils::radix3}) {
    std::set<std::pair<int, int>> seen;
    for (size_t k = 0; k + 1 < t->size(); k += 2) EXPECT_TRUE(seen.insert({(*t)[k], (*t)[k + 1]}).second);
  }
  EXPECT_EQ(std::vector<int32_t>(HexUtils::radix3.end() - 4, HexUtils::radix3.end()), (std::vector<int32_t>{-3, -2, -2, -3}));
  EXPECT_EQ(std::vector<int32_t>(HexUtils::even4.end() - 4, HexUtils::even4.end()), (std::vector<int32_t>{-2, -1, -1, -2}));
}

TEST_F(MapGridTest, MapBoundRectanglesAndMiniMap) {
  EXPECT_EQ(MapUtils::GetSceneBound(), engine::Vector4(-3, 3, 1283, -2563));
  EXPECT_EQ(MapUtils::RectGridToWorld(3, 4, 2, 5), std::make_pair(6.0f, 20.0f));
  EXPECT_EQ(MapUtils::RectWorldToGrid(7, 9, 2, 4), std::make_pair(3, -2));
  EXPECT_EQ(MapUtils::RectWorldToGrid(-7, -9, 2, 4), std::make_pair(-3, 2));
  // Edges included; the top edge has the larger y.
  EXPECT_TRUE(MapUtils::IsPointRect(0, 0, 0, 0, 1, -1));
  EXPECT_TRUE(MapUtils::IsPointRect(1, -1, 0, 0, 1, -1));
  EXPECT_FALSE(MapUtils::IsPointRect(0.5f, 0.1f, 0, 0, 1, -1));
  EXPECT_FALSE(MapUtils::IsPointRect(1.1f, -0.5f, 0, 0, 1, -1));
  EXPECT_FLOAT_EQ(MapUtils::MiniMapScale(), 0.00333f);
  HexUtils::SetSize(1);
  auto [px, py] = MapUtils::MiniMapGridToWorld(100, 300);
  EXPECT_FLOAT_EQ(px, 100 * 0.00333f);
  EXPECT_FLOAT_EQ(py, -300 * 0.00333f);
  EXPECT_EQ(MapUtils::MiniMapWorldToGrid(px, py), std::make_pair(100, 300));
  MapUtils::isBigMap = false;
  EXPECT_FLOAT_EQ(MapUtils::MiniMapScale(), 0.01f);
  EXPECT_FLOAT_EQ(MapUtils::MiniMapGridToWorld(10, 20).first, 0.1f);
  EXPECT_FLOAT_EQ(MapUtils::MiniMapGridToWorld(10, 20).second, -0.2f);
}

TEST_F(MapGridTest, SegmentAgainstRectangle) {
  // Rectangle x 0..10, y 0..10 (left, top, right, bottom = 0, 10, 10, 0).
  struct Case {
    float x0, y0, x1, y1;
    bool hit;
    const char* what;
  };
  const Case cases[] = {
      {-5, 5, 15, 5, true, "through"},
      {-5, 5, -1, 5, false, "on the line through it, but ending before"},
      {12, 20, 20, 12, false, "on a line crossing it, both ends beyond the right edge"},
      {-5, -5, 0, 0, true, "touching a corner"},
      {-5, 10, -0.0f, 10, true, "ending on the top edge"},
      {-5, 20, 20, 30, false, "line missing it"},
      {2, 2, 3, 3, true, "inside"},
      {-5, 11, 15, 11, false, "parallel above"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(MapUtils::IsLineIntersectRect(c.x0, c.y0, c.x1, c.y1, 0, 10, 10, 0), c.hit) << c.what;
}

TEST_F(MapGridTest, PositionKeysAndTheirErrors) {
  EXPECT_EQ(MapUtils::P2V(12, 34, 5), "12_34_5");
  EXPECT_EQ(MapUtils::P2V(-1, 0, 2147483647), "-1_0_2147483647");
  EXPECT_EQ(MapUtils::V2P("12_34_5"), std::make_tuple(12, 34, 5));
  EXPECT_EQ(MapUtils::V2P("1_2_3_9"), std::make_tuple(1, 2, 3));  // extra parts are ignored
  const std::pair<const char*, const char*> bad[] = {
      {"12_34", "IndexOutOfRangeException"},     {"", "IndexOutOfRangeException"},
      {"a_1_2", "FormatException"},              {"1__2", "FormatException"},
      {"1_2_3.5", "FormatException"},            {"1_2_2147483648", "OverflowException"},
      {"-2147483649_0_0", "OverflowException"},
  };
  for (const auto& [text, type] : bad) EXPECT_EQ(ErrorType([&] { MapUtils::V2P(text); }), type) << text;
}

TEST_F(MapGridTest, SpiralAroundTheCentre) {
  struct Case {
    int32_t count;
    std::vector<int32_t> list;
    int32_t fold;
  };
  const Case cases[] = {
      {-3, {0, 0}, 0},
      {0, {0, 0}, 0},
      {1, {0, 0}, 0},
      {2, {0, 0, 1, 0, 1, 1}, 1},
      {3, {0, 0, 1, 0, 1, 1, 0, 1}, 2},
      {5, {0, 0, 1, 0, 1, 1, 0, 1, -1, 1, -1, 0}, 2},
      {9, {0, 0, 1, 0, 1, 1, 0, 1, -1, 1, -1, 0, -1, -1, 0, -1, 1, -1, 2, -1}, 3},
  };
  for (const auto& c : cases) {
    int32_t fold = -7;
    EXPECT_EQ(MapUtils::GetWorldMapData(c.count, fold), c.list) << c.count;
    EXPECT_EQ(fold, c.fold) << c.count;
  }
  // The spiral visits every cell of the square around the centre exactly once.
  int32_t fold = 0;
  auto list = MapUtils::GetWorldMapData(48, fold);
  std::set<std::pair<int, int>> cells;
  for (size_t k = 0; k < list.size(); k += 2) cells.insert({list[k], list[k + 1]});
  EXPECT_EQ(cells.size(), 49u);
  for (const auto& [x, y] : cells) EXPECT_TRUE(std::abs(x) <= 3 && std::abs(y) <= 3);
  EXPECT_EQ(fold, 7);
}

TEST_F(MapGridTest, HexDataAddsPackedSideTypes) {
  HexData d;
  d.SetLType(0, 3);
  d.SetLType(2, 9);
  EXPECT_EQ(d.l, 3 + (9 << 10));
  EXPECT_EQ(d.GetLType(0), 3);
  EXPECT_EQ(d.GetLType(2), 9);
  d.SetLType(0, 3);  // adds again: 6
  EXPECT_EQ(d.GetLType(0), 6);
  d.SetLType(7, 1);  // shift 35 is taken modulo 32: 3
  EXPECT_EQ(d.l, 6 + (9 << 10) + (1 << 3));
  d.Clear();
  d.SetLType(6, 15);  // shift 30: wraps into the sign bit without undefined behaviour
  EXPECT_EQ(d.l, static_cast<int32_t>(0xC0000000u));
  EXPECT_EQ(d.GetLType(6), 15);  // arithmetic shift of the negative value, masked
  d.Clear();
  d.SetLType(-1, 1);  // shift (-5) & 31 = 27
  EXPECT_EQ(d.l, 1 << 27);
  EXPECT_EQ(d.GetLType(-1), 1);
  d.c = {1, 2};
  d.x = 4;
  d.Clear();
  EXPECT_EQ(d.x, 0);
  EXPECT_EQ(d.l, 0);
  EXPECT_TRUE(d.c.empty());
}

namespace {

std::shared_ptr<BFSEntity> Node(int32_t id, std::vector<int32_t> nodes) {
  return std::make_shared<BFSEntity>(id, std::move(nodes));
}

// A chain 1-2-3-4 with a shortcut 1-5-4 and a detached 6.
BFS Sample() {
  BFS g;
  g.Add(Node(1, {2, 5}));
  g.Add(Node(2, {1, 3}));
  g.Add(Node(3, {2, 4}));
  g.Add(Node(4, {3, 5}));
  g.Add(Node(5, {1, 4}));
  g.Add(Node(6, {}));
  return g;
}

}  // namespace

TEST(BFSTest, PathsEndsAndUnknownIds) {
  BFS g = Sample();
  for (auto get : {&BFS::Get, &BFS::GetByStackRelaxation}) {
    EXPECT_EQ((g.*get)(1, 4), (std::vector<int32_t>{1, 5, 4}));
    EXPECT_EQ((g.*get)(1, 4), (std::vector<int32_t>{1, 5, 4}));  // a repeated search is the same
    EXPECT_EQ((g.*get)(2, 4), (std::vector<int32_t>{2, 3, 4}));
    EXPECT_EQ((g.*get)(1, 6), (std::vector<int32_t>{6}));  // unreachable: only the end
    EXPECT_EQ((g.*get)(3, 3), (std::vector<int32_t>{3}));
    EXPECT_EQ(ErrorType([&] { (g.*get)(9, 1); }), "KeyNotFoundException");
    EXPECT_EQ(ErrorType([&] { (g.*get)(1, 9); }), "KeyNotFoundException");
  }
  // A second Add of a registered id keeps the first entity.
  g.Add(Node(1, {6}));
  EXPECT_EQ(g.Count(), 6u);
  EXPECT_EQ(g.Get(1, 4), (std::vector<int32_t>{1, 5, 4}));
  g.Dispose();
  EXPECT_EQ(g.Count(), 0u);
}

TEST(BFSTest, AnUnknownNeighbourRaisesWhenReachedAndLeavesTheGraphClean) {
  BFS g;
  g.Add(Node(1, {2}));
  g.Add(Node(2, {1, 3, 77}));
  g.Add(Node(3, {2}));
  g.Add(Node(4, {}));
  for (auto get : {&BFS::Get, &BFS::GetByStackRelaxation}) {
    EXPECT_EQ(ErrorType([&] { (g.*get)(1, 3); }), "KeyNotFoundException");
    // The failed search reset its counts: a search that never reaches 77 still works.
    EXPECT_EQ((g.*get)(4, 4), (std::vector<int32_t>{4}));
  }
  // Once 77 is registered the same entity's list resolves to it.
  g.Add(Node(77, {2}));
  EXPECT_EQ(g.Get(1, 77), (std::vector<int32_t>{1, 2, 77}));
  // A neighbour list edited between searches is read again.
  g.Add(Node(5, {}));
  auto extra = Node(6, {5});
  g.Add(extra);
  EXPECT_EQ(g.Get(6, 5), (std::vector<int32_t>{5}));  // 5 has no way back to 6
  extra->nodes = {};
  EXPECT_EQ(g.Get(6, 5), (std::vector<int32_t>{5}));

  // A list edited in place, at the same length, is read again as well.
  BFS h;
  auto five = Node(5, {1, 4});
  for (auto e : {Node(1, {2, 5}), Node(2, {1, 3}), Node(3, {2, 4}), Node(4, {3, 5}), five}) h.Add(e);
  EXPECT_EQ(h.Get(1, 4), (std::vector<int32_t>{1, 5, 4}));
  five->nodes[1] = 1;  // 5 no longer leads to 4
  for (auto get : {&BFS::Get, &BFS::GetByStackRelaxation})
    EXPECT_EQ((h.*get)(1, 4), (std::vector<int32_t>{1, 2, 3, 4}));
}

// The breadth-first search gives the paths of the stack relaxation on random graphs: sparse
// and dense, symmetric and one-way lists, unreachable ends and begin = end.
TEST(BFSTest, BreadthFirstEqualsTheStackRelaxationOnRandomGraphs) {
  std::mt19937 rng(20261228);
  int compared = 0, unreachable = 0, longer = 0;
  for (int graph = 0; graph < 300; ++graph) {
    const int n = 1 + static_cast<int>(rng() % 40);
    const int degree = static_cast<int>(rng() % 5);
    const bool symmetric = rng() % 2 == 0;
    std::vector<std::vector<int32_t>> lists(static_cast<size_t>(n));
    for (int a = 0; a < n; ++a)
      for (int k = 0; k < degree; ++k) {
        const int b = static_cast<int>(rng() % static_cast<unsigned>(n));
        lists[static_cast<size_t>(a)].push_back(b * 3 + 100);  // ids need not be dense
        if (symmetric) lists[static_cast<size_t>(b)].push_back(a * 3 + 100);
      }
    BFS g;
    for (int a = 0; a < n; ++a) g.Add(Node(a * 3 + 100, lists[static_cast<size_t>(a)]));
    for (int q = 0; q < 10; ++q) {
      const int32_t b = static_cast<int32_t>(rng() % static_cast<unsigned>(n)) * 3 + 100;
      const int32_t e = q == 0 ? b : static_cast<int32_t>(rng() % static_cast<unsigned>(n)) * 3 + 100;
      const auto expected = g.GetByStackRelaxation(b, e);
      ASSERT_EQ(g.Get(b, e), expected) << "graph " << graph << " from " << b << " to " << e;
      ++compared;
      if (expected.size() == 1 && b != e) ++unreachable;
      if (expected.size() > 3) ++longer;
    }
  }
  // The random graphs cover the cases that matter.
  EXPECT_GT(unreachable, 100);
  EXPECT_GT(longer, 100);
  EXPECT_EQ(compared, 3000);
}
