// Deterministic random-input runs of the "pb" and "struct" decoders (the same drivers as
// the libFuzzer targets): corpus files, their mutations and random buffers. Decoder errors
// are fine; a crash, a sanitizer report or a broken driver invariant fails the test.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "engine/lua/fuzz/FuzzDrivers.h"

using namespace engine::lua;

namespace {

// Reads each entry of the corpus directory as raw bytes. The directory order is unspecified, so an
// index into the result may mean another file on another machine.
std::vector<std::string> Corpus(const std::string& name) {
  std::vector<std::string> out;
  std::filesystem::path root(ENGINE_LUA_TEST_DIR);
  for (const auto& e : std::filesystem::directory_iterator(root / "corpus" / name)) {
    std::ifstream f(e.path(), std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    out.push_back(ss.str());
  }
  return out;
}

// One state and one loaded driver serve every case, so whatever an input leaves behind in Lua
// carries over to the next. The corpus runs unchanged first, then the generated inputs.
void RunCases(const char* driverSource, const char* name, int cases) {
  LuaState s;
  s.openNativeModules();
  LuaFunction driver = fuzz::LoadDriver(s, driverSource, name);
  ASSERT_TRUE(driver.valid());
  std::vector<std::string> corpus = Corpus(name);
  ASSERT_FALSE(corpus.empty());
  // The fixed seed repeats the same number sequence on each run, so a failing case comes back with
  // the same build and corpus order.
  std::mt19937 rng(12345);
  auto byte = [&] { return static_cast<char>(rng() & 0xFF); };
  for (const auto& seed : corpus) ASSERT_NO_THROW(fuzz::RunDriver(driver, seed)) << name << " corpus";
  for (int i = 0; i < cases; ++i) {
    std::string input;
    // Even cases apply one to four byte edits to a corpus entry; odd ones are 0 to 47 random
    // bytes.
    if (i % 2 == 0) {
      input = corpus[rng() % corpus.size()];
      int edits = 1 + static_cast<int>(rng() % 4);
      for (int k = 0; k < edits; ++k) {
        switch (rng() % 3) {
          case 0: if (!input.empty()) input[rng() % input.size()] = byte(); break;
          // The + 1 lets a byte go in at the end and keeps the modulus above zero when earlier
          // edits emptied the input.
          case 1: input.insert(input.begin() + static_cast<long>(rng() % (input.size() + 1)), byte()); break;
          default: if (!input.empty()) input.erase(rng() % input.size(), 1); break;
        }
      }
    } else {
      input.resize(rng() % 48);
      for (char& c : input) c = byte();
    }
    try {
      fuzz::RunDriver(driver, input);
    } catch (const LuaError& e) {
      std::string hex;
      // The unsigned type matters: a negative char would index outside the digit string. Byte 0x4A
      // prints as "4a".
      for (unsigned char c : input) hex += "0123456789abcdef"[c >> 4], hex += "0123456789abcdef"[c & 15];
      FAIL() << name << " case " << i << " input " << hex << ": " << e.luaMessage();
    }
    if (i % 256 == 0) lua_gc(s.L(), LUA_GCCOLLECT, 0);
  }
  EXPECT_EQ(lua_gettop(s.L()), 0);
}

TEST(FuzzTest, PbDecodersSurviveRandomInput) { RunCases(fuzz::kPbDriver, "pb", 4000); }
TEST(FuzzTest, StructDecodersSurviveRandomInput) { RunCases(fuzz::kStructDriver, "struct", 4000); }

}  // namespace
