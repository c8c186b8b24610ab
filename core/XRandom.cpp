/*
 * Produces pseudo-random values from a linear congruential state that next() advances, returning
 * its upper bits. The other drawing methods build on next(), so the order and number of calls
 * determine what follows. A given seed repeats its sequence; the default constructor mixes a
 * shared, changing factor with the clock.
 */
#include "core/XRandom.h"

#include <time.h>

#include <chrono>
#include <cmath>

#include "engine/value/ScriptError.h"

namespace {
constexpr uint64_t kUniquifierStart = 8682522807148012ULL;
constexpr uint64_t kUniquifierStep = 181783497276652981ULL;
constexpr uint64_t kMult = static_cast<uint64_t>(XRandom::multiplier);
constexpr uint64_t kAdd = static_cast<uint64_t>(XRandom::addend);
constexpr uint64_t kMask = static_cast<uint64_t>(XRandom::mask);
// Ticks of 100 ns between 0001-01-01 and 1970-01-01.
constexpr int64_t kEpochTicks = 621355968000000000LL;
}  // namespace

std::atomic<uint64_t> XRandom::seedUniquifier_{kUniquifierStart};

XRandom::XRandom() : XRandom(seedUniquifier() ^ nanoTime()) {}

XRandom::XRandom(int64_t s) : seed(initialScramble(s)) {}

int64_t XRandom::seedUniquifier() {
  // Updated atomically: the value is only a uniquifier, but two threads constructing
  // generators must not race on it.
  uint64_t cur = seedUniquifier_.load(std::memory_order_relaxed);
  uint64_t next;
  // A failed exchange reloads cur, so next is computed again from the value another thread stored.
  do {
    next = cur * kUniquifierStep;
  } while (!seedUniquifier_.compare_exchange_weak(cur, next, std::memory_order_relaxed));
  return static_cast<int64_t>(next);
}

void XRandom::ResetSeedUniquifierForTests() { seedUniquifier_.store(kUniquifierStart); }

int64_t XRandom::nanoTime() {
  using namespace std::chrono;
  auto now = system_clock::now();
  int64_t unixTicks = duration_cast<duration<int64_t, std::ratio<1, 10000000>>>(now.time_since_epoch()).count();
  time_t t = system_clock::to_time_t(now);
  struct tm local {};
  localtime_r(&t, &local);
  // The UTC offset in seconds becomes ticks, turning UTC into local time. The later factor 100
  // exceeds 64 bits and wraps, so the result serves as seed material, not as a time.
  uint64_t ticks = static_cast<uint64_t>(unixTicks) + static_cast<uint64_t>(kEpochTicks) +
                   static_cast<uint64_t>(static_cast<int64_t>(local.tm_gmtoff) * 10000000LL);
  return static_cast<int64_t>(ticks * 100ULL);
}

int64_t XRandom::initialScramble(int64_t s) {
  return static_cast<int64_t>((static_cast<uint64_t>(s) ^ kMult) & kMask);
}

int64_t XRandom::move_fill_0(int64_t value, int32_t bits) {
  if (bits <= 0) return value;
  if (bits >= 64) return 0;
  return static_cast<int64_t>(static_cast<uint64_t>(value) >> bits);
}

void XRandom::setSeed(int64_t s) {
  std::lock_guard<std::mutex> g(lock_);
  seed = initialScramble(s);
  // Otherwise the following nextGaussian could return a value left from the old seed.
  haveNextNextGaussian = false;
}

// Takes no lock: nextGaussian already holds the non-recursive lock_ when it gets here.
int32_t XRandom::next(int32_t bits) {
  uint64_t s = (static_cast<uint64_t>(seed) * kMult + kAdd) & kMask;
  seed = static_cast<int64_t>(s);
  int32_t shift = 48 - bits;
  uint64_t r = shift >= 64 ? 0 : (shift <= 0 ? s : s >> shift);
  return static_cast<int32_t>(static_cast<uint32_t>(r));
}

int32_t XRandom::nextInt() { return next(32); }

int32_t XRandom::nextInt(int32_t bound) {
  if (bound <= 0) errors::Argument(BadBound);
  int32_t r = next(31);
  const uint32_t ub = static_cast<uint32_t>(bound);
  if ((ub & (ub - 1)) == 0) {
    // For bound 8 this is r >> 28, the top three of 31 bits.
    return static_cast<int32_t>((static_cast<int64_t>(bound) * r) >> 31);
  }
  // Rejection test of the reference: u - r + (bound - 1) < 0 in 32-bit wrapping arithmetic.
  uint32_t u = static_cast<uint32_t>(r);
  r = static_cast<int32_t>(u % ub);
  // Redraws from the incomplete last block, which would favour small results. For bound 3, u =
  // 2147483646 gives r = 0 and a sum of 2^31, negative in 32 bits, so it is rejected; 2147483645
  // passes.
  while (static_cast<int32_t>(u - static_cast<uint32_t>(r) + (ub - 1)) < 0) {
    u = static_cast<uint32_t>(next(31));
    r = static_cast<int32_t>(u % ub);
  }
  return r;
}

int64_t XRandom::nextLong() {
  uint64_t hi = static_cast<uint64_t>(static_cast<int64_t>(next(32)));
  uint64_t lo = static_cast<uint64_t>(static_cast<int64_t>(next(32)));
  // The low half is signed: hi 1 and lo -1 give 4294967295, so + cannot become a bitwise or.
  return static_cast<int64_t>((hi << 32) + lo);
}

bool XRandom::nextBoolean() { return next(1) != 0; }

// 24 bits fit a float exactly, so the result stays below 1.
float XRandom::nextFloat() { return static_cast<float>(next(24)) / static_cast<float>(1 << 24); }

double XRandom::nextDouble() {
  int64_t a = next(26);
  int64_t b = next(27);
  return static_cast<double>((a << 27) + b) * DOUBLE_UNIT;
}

double XRandom::nextGaussian() {
  std::lock_guard<std::mutex> g(lock_);
  if (haveNextNextGaussian) {
    haveNextNextGaussian = false;
    return nextNextGaussian;
  }
  double v1, v2, s;
  // Redraws until s lies strictly between 0 and 1, so that the logarithm is finite and the root
  // real.
  do {
    v1 = 2 * nextDouble() - 1;
    v2 = 2 * nextDouble() - 1;
    s = v1 * v1 + v2 * v2;
  } while (s >= 1 || s == 0);
  double multiplier_ = std::sqrt(-2 * std::log(s) / s);
  // Each accepted pair yields two values; the second is kept for the next call.
  nextNextGaussian = v2 * multiplier_;
  haveNextNextGaussian = true;
  return v1 * multiplier_;
}

void XRandom::nextBytes(std::vector<uint8_t>& bytes) {
  size_t i = 0;
  const size_t len = bytes.size();
  while (i < len) {
    // One draw fills four bytes, lowest first; for 5 bytes a second draw is made and three of its
    // bytes are dropped.
    uint32_t rnd = static_cast<uint32_t>(nextInt());
    for (int n = 0; n < 4 && i < len; ++n) {
      bytes[i++] = static_cast<uint8_t>(rnd);
      rnd >>= 8;
    }
  }
}
