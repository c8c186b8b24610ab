#pragma once
// XRandom: the 48-bit linear congruential generator of java.util.Random, reproduced number
// for number (same constants, same algorithms), for the hot-fix code that needs sequences
// identical to the ones its designers computed. The arithmetic runs in unsigned 64-bit, so
// wrapping is defined and results match the reference generator bit for bit.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

class XRandom {
 public:
  static constexpr int64_t multiplier = 0x5DEECE66DLL;
  static constexpr int64_t addend = 0xBLL;
  static constexpr int64_t mask = (1LL << 48) - 1;
  static constexpr double DOUBLE_UNIT = 1.0 / static_cast<double>(1LL << 53);
  static constexpr const char* BadBound = "bound must be positive";

  // Seeded with seedUniquifier() XOR nanoTime().
  XRandom();
  explicit XRandom(int64_t seed);
  virtual ~XRandom() = default;
  XRandom(const XRandom&) = delete;
  XRandom& operator=(const XRandom&) = delete;

  // The generator state (the low 48 bits of the scrambled seed); copying it between
  // generators synchronises them.
  int64_t seed = 0;
  double nextNextGaussian = 0;
  bool haveNextNextGaussian = false;

  static int64_t seedUniquifier();
  static int64_t nanoTime();
  static int64_t initialScramble(int64_t seed);
  static int64_t move_fill_0(int64_t value, int32_t bits);

  virtual void setSeed(int64_t seed);
  int32_t next(int32_t bits);
  int32_t nextInt();
  int32_t nextInt(int32_t bound);
  int64_t nextLong();
  bool nextBoolean();
  float nextFloat();
  double nextDouble();
  double nextGaussian();
  void nextBytes(std::vector<uint8_t>& bytes);

  static void ResetSeedUniquifierForTests();

 protected:
  // For derived classes: the state starts at 0 and the (overridable) setSeed runs afterwards
  // from the derived constructor, as the derived form of construction requires.
  struct DerivedTag {};
  explicit XRandom(DerivedTag) {}

 private:
  std::mutex lock_;
  static std::atomic<uint64_t> seedUniquifier_;
};
