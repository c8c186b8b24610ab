/*
 * Checks the numeric, array, distance, cost and vector helpers against fixed values, mostly at
 * edges such as halves, zero, out-of-range indexes and integer overflow.
 */
#include "core/MathUtils.h"

#include <gtest/gtest.h>

#include "engine/value/ScriptError.h"

using Framework::Util::MathUtil;

TEST(MathUtil, RoundingAndPowers) {
  // Halves round towards positive infinity, so -2.5 gives -2. The double nearest 1.005 lies just
  // below it and rounds down to 1.0. Negative digits round left of the point: 123.456 at -1 gives
  // 120.
  struct Case {
    double v;
    int d;
    double expected;
  } cases[] = {{1.005, 2, 1.0}, {2.5, 0, 3.0}, {-2.5, 0, -2.0}, {1.25, 1, 1.3}, {123.456, -1, 120.0}};
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(MathUtil::Round(c.v, c.d), c.expected) << c.v;
  // Zero and INT32_MIN count as powers because neither has more than one bit set.
  EXPECT_TRUE(MathUtil::IsPowerOfTwo(0));
  EXPECT_TRUE(MathUtil::IsPowerOfTwo(INT32_MIN));
  EXPECT_TRUE(MathUtil::IsPowerOfTwo(64));
  EXPECT_FALSE(MathUtil::IsPowerOfTwo(6));
  EXPECT_FALSE(MathUtil::IsPowerOfTwo(-1));
}

TEST(MathUtil, ArrayHelpers) {
  std::vector<std::string> a{"a", "b", "c"};
  // Both bounds are inclusive indexes, so 3 is already past the end of three elements.
  EXPECT_TRUE(MathUtil::SplitArray(a, 2, 1).empty());
  EXPECT_TRUE(MathUtil::SplitArray(a, 0, 3).empty());
  EXPECT_TRUE(MathUtil::SplitArray(a, -1, 1).empty());
  EXPECT_EQ(MathUtil::SplitArray(a, 1, 2), (std::vector<std::string>{"b", "c"}));
  // A count keeps the last elements and pads the front with single spaces when the array is
  // shorter.
  EXPECT_EQ(MathUtil::MergerArray(std::vector<std::string>{"x", "y"}, 4), (std::vector<std::string>{" ", " ", "x", "y"}));
  EXPECT_EQ(MathUtil::MergerArray(a, 2), (std::vector<std::string>{"b", "c"}));
  EXPECT_THROW(MathUtil::MergerArray(a, -1), ScriptError);
  EXPECT_EQ(MathUtil::MergerArray(a, std::string("d")).back(), "d");
  EXPECT_EQ(MathUtil::MergerArray(a, a).size(), 6u);
  EXPECT_TRUE(MathUtil::RandomInt(5, true).empty());
}

TEST(MathUtils, DistanceAndDiamonds) {
  EXPECT_EQ(MathUtils::GetMapDistance(0, 0, -3, 4), 7);
  // The difference between these two coordinates does not fit in 32 bits.
  EXPECT_THROW(MathUtils::GetMapDistance(INT32_MIN, 0, INT32_MAX, 0), ScriptError);
  EXPECT_EQ(MathUtils::Time2Diamond(1, 0), 0);
  EXPECT_EQ(MathUtils::Time2Diamond(1, -1), 0);
  EXPECT_EQ(MathUtils::Time2Diamond(1, 100), 0);  // no rate configured
  MathUtils::SetDiamondToTimeForTests(60);
  // A started unit is charged whole: 61 at 60 per diamond costs 2.
  EXPECT_EQ(MathUtils::Time2Diamond(0, 61), 2);
  // The rate outlives this test, so it goes back to zero.
  MathUtils::SetDiamondToTimeForTests(0);
  EXPECT_TRUE(MathUtils::CheckUpLackRes2(Value(), Value(), nullptr));
  EXPECT_FALSE(MathUtils::CheckUpLackRes(1, 1, nullptr));
  EXPECT_THROW(MathUtils::Resource2Diamond(nullptr), ScriptError);
}

TEST(VectorHelpers, ComponentWise) {
  engine::Vector4 a{1, 2, 3, 4}, b{2, 2, 2, 0};
  EXPECT_EQ(VectorHelpers::Mul(a, b), (engine::Vector4{2, 4, 6, 0}));
  engine::Vector4 q = VectorHelpers::Div(a, b);
  EXPECT_EQ(q.x, 0.5f);
  EXPECT_TRUE(std::isinf(q.w));
  EXPECT_EQ(VectorHelpers::Sum(a), 10.0f);
  EXPECT_EQ(VectorHelpers::Pow(a, b).y, 4.0f);
  EXPECT_EQ(VectorHelpers::Mul(engine::Vector2{2, 3}, engine::Vector2{4, 5}), (engine::Vector2{8, 15}));
}
