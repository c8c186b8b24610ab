// The shared random numbers: ranges, seeding and replay.
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "engine/runtime/Random.h"
#include "engine/runtime/TestSupport.h"

using namespace engine;

class RandomTest : public EngineTest {};

TEST_F(RandomTest, RangesStayInsideTheirBounds) {
  // 2000 draws over 360 values leave about one or two unseen on average, so the limit of 340
  // leaves ample room.
  std::set<int32_t> seen;
  for (int k = 0; k < 2000; ++k) {
    // The int overload excludes its upper bound, while the float overload may return it.
    const int32_t v = Random::Range(0, 360);
    ASSERT_GE(v, 0);
    ASSERT_LT(v, 360);
    seen.insert(v);
    const float f = Random::Range(-2.0f, 3.0f);
    ASSERT_GE(f, -2.0f);
    ASSERT_LE(f, 3.0f);
    const float u = Random::value();
    ASSERT_GE(u, 0.0f);
    ASSERT_LE(u, 1.0f);
  }
  EXPECT_GT(seen.size(), 340u);  // spread over the range
  EXPECT_EQ(Random::Range(5, 5), 5);
  // With the bounds reversed, the first argument comes back.
  EXPECT_EQ(Random::Range(5, -5), 5);
  // This span is 2^32 - 1, more than an int32_t holds, so the width must not be computed in that
  // type.
  const int32_t wide = Random::Range(INT32_MIN, INT32_MAX);
  EXPECT_LT(wide, INT32_MAX);
}

TEST_F(RandomTest, ASeedReplaysItsSequenceAndTheResetRestoresTheStart) {
  auto draw = [] {
    std::vector<int32_t> v;
    for (int k = 0; k < 16; ++k) v.push_back(Random::Range(0, 1000000));
    return v;
  };
  const auto first = draw();
  Random::ResetForTests();
  EXPECT_EQ(draw(), first);
  Random::InitState(42);
  const auto seeded = draw();
  EXPECT_NE(seeded, first);
  Random::InitState(42);
  EXPECT_EQ(draw(), seeded);
  Random::InitState(43);
  EXPECT_NE(draw(), seeded);
  Random::InitState(42);
  // Seed 42 was just set, so equality with the first sequence proves the reseeding.
  Engine::ResetForTests(clock_ = std::make_shared<ManualClock>());  // the engine reset reseeds too
  EXPECT_EQ(draw(), first);
}
