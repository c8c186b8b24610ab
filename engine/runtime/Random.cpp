#include "engine/runtime/Random.h"

namespace engine {

namespace {

struct State {
  uint32_t x, y, z, w;
};

constexpr int32_t kStartSeed = 0;

State Seeded(int32_t seed) {
  // The seed spreads over the four words through the 32-bit Mersenne Twister's initialiser,
  // so neighbouring seeds give unrelated sequences and no word is zero together.
  State s{};
  s.x = static_cast<uint32_t>(seed);
  s.y = s.x * 1812433253u + 1u;
  s.z = s.y * 1812433253u + 1u;
  s.w = s.z * 1812433253u + 1u;
  return s;
}

State& S() {
  static State s = Seeded(kStartSeed);
  return s;
}

uint32_t Next() {
  State& s = S();
  const uint32_t t = s.x ^ (s.x << 11);
  s.x = s.y;
  s.y = s.z;
  s.z = s.w;
  s.w = s.w ^ (s.w >> 19) ^ t ^ (t >> 8);
  return s.w;
}

}  // namespace

void Random::InitState(int32_t seed) { S() = Seeded(seed); }

int32_t Random::Range(int32_t min, int32_t max) {
  if (max <= min) return min;
  const uint64_t span = static_cast<uint64_t>(static_cast<int64_t>(max) - min);
  return static_cast<int32_t>(static_cast<int64_t>(min) + static_cast<int64_t>(Next() % span));
}

float Random::value() { return static_cast<float>(Next() & 0x7FFFFFu) / static_cast<float>(0x7FFFFFu); }

float Random::Range(float min, float max) { return min + (max - min) * value(); }

void Random::ResetForTests() { S() = Seeded(kStartSeed); }

}  // namespace engine
