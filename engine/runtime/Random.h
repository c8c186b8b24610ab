#pragma once
// The engine's shared random numbers (main thread): a xorshift128 generator that scripts and
// components draw from, seedable so that a run or a test can be replayed. The state starts
// from a fixed seed; InitState sets another.
#include <cstdint>

namespace engine {

class Random {
 public:
  static void InitState(int32_t seed);
  // An int in [min, max): max itself is excluded; min when max <= min.
  static int32_t Range(int32_t min, int32_t max);
  // A float in [min, max] (both included).
  static float Range(float min, float max);
  // A float in [0, 1].
  static float value();
  // Back to the start-up seed.
  static void ResetForTests();
};

}  // namespace engine
