#include "core/XRandom.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>

#include "engine/value/ScriptError.h"

namespace {
// The fixture folder comes from the test's environment, so the object file does not hold the
// checkout's path and a compiler cache serves clones in other folders.
std::string DataPath(const char* name) {
  const char* dir = std::getenv("CORE_TEST_DATA_DIR");
  return std::string(dir ? dir : "data") + "/" + name;
}

uint64_t Bits(double d) {
  uint64_t u;
  std::memcpy(&u, &d, sizeof u);
  return u;
}
uint32_t Bits(float f) {
  uint32_t u;
  std::memcpy(&u, &f, sizeof u);
  return u;
}
}  // namespace

TEST(XRandom, FirstBoundedIntOfSeed42) {
  XRandom r(42);
  EXPECT_EQ(r.nextInt(10), 0);
}

// Replays the reference sequences produced by java.util.Random (see data/XRandomFixtureGen.java).
TEST(XRandom, MatchesReferenceGeneratorForEveryOperation) {
  std::ifstream in(DataPath("xrandom_reference.txt"));
  ASSERT_TRUE(in) << DataPath("xrandom_reference.txt");
  std::map<int64_t, std::unique_ptr<XRandom>> gens;
  std::string line;
  int checked = 0;
  int gaussianUlpDiffs = 0;
  while (std::getline(in, line)) {
    std::istringstream ls(line);
    int64_t seed;
    std::string op, arg, expected;
    ls >> seed >> op >> arg >> expected;
    auto& g = gens[seed];
    if (!g) g = std::make_unique<XRandom>(seed);
    SCOPED_TRACE(line);
    if (op == "nextInt") {
      EXPECT_EQ(g->nextInt(), std::stoi(expected));
    } else if (op == "nextIntBound") {
      EXPECT_EQ(g->nextInt(std::stoi(arg)), std::stoi(expected));
    } else if (op == "nextLong") {
      EXPECT_EQ(g->nextLong(), std::stoll(expected));
    } else if (op == "nextBoolean") {
      EXPECT_EQ(g->nextBoolean(), expected == "1");
    } else if (op == "nextFloat") {
      EXPECT_EQ(Bits(g->nextFloat()), static_cast<uint32_t>(std::stoul(expected, nullptr, 16)));
    } else if (op == "nextDouble") {
      EXPECT_EQ(Bits(g->nextDouble()), std::stoull(expected, nullptr, 16));
    } else if (op == "nextGaussian") {
      // The reference takes log and sqrt from its strict math library; the C library's log
      // may differ in the last place, so allow one unit in the last place.
      const uint64_t want = std::stoull(expected, nullptr, 16);
      const uint64_t got = Bits(g->nextGaussian());
      const uint64_t diff = got > want ? got - want : want - got;
      EXPECT_LE(diff, 1u);
      if (diff) ++gaussianUlpDiffs;
    } else if (op == "nextBytes") {
      std::vector<uint8_t> bytes(static_cast<size_t>(std::stoi(arg)));
      g->nextBytes(bytes);
      std::string hex = "x";
      char buf[3];
      for (uint8_t b : bytes) {
        std::snprintf(buf, sizeof buf, "%02x", b);
        hex += buf;
      }
      EXPECT_EQ(hex, expected);
    } else if (op == "setSeed") {
      g->nextGaussian();  // the reference drew one Gaussian before reseeding
      g->setSeed(std::stoll(arg));
    } else {
      FAIL() << "unknown op " << op;
    }
    ++checked;
  }
  EXPECT_GT(checked, 900);
  EXPECT_LE(gaussianUlpDiffs, 5);
}

TEST(XRandom, CopyingSeedSynchronises) {
  XRandom a(1), b(999);
  a.nextInt();
  b.seed = a.seed;
  for (int i = 0; i < 20; ++i) EXPECT_EQ(a.nextInt(1000), b.nextInt(1000));
}

TEST(XRandom, NonPositiveBoundRaises) {
  XRandom r(5);
  for (int bound : {0, -3}) {
    try {
      r.nextInt(bound);
      FAIL();
    } catch (const ScriptError& e) {
      EXPECT_EQ(e.typeName(), "ArgumentException");
      EXPECT_STREQ(e.what(), "bound must be positive");
    }
  }
}

TEST(XRandom, SeedlessConstructionUsesUniquifier) {
  XRandom::ResetSeedUniquifierForTests();
  EXPECT_EQ(XRandom::seedUniquifier(), static_cast<int64_t>(8682522807148012ULL * 181783497276652981ULL));
  XRandom a, b;
  EXPECT_NE(a.seed, b.seed);
  EXPECT_EQ(XRandom::move_fill_0(-1, 60), 15);
  EXPECT_EQ(XRandom::move_fill_0(-8, 0), -8);
}
