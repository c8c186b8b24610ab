// Bounded random-input run of the frame reader's fuzz entry point (the libFuzzer program
// needs clang): random bytes, and cuts and splices of well-formed frame streams.
#include <gtest/gtest.h>

#include <random>

#include "net/fuzz/NetFuzzTargets.h"

namespace {

TEST(NetFuzz, FrameReaderSurvivesRandomInput) {
  std::mt19937 rng(20260101);
  Bytes seed{3};
  for (uint16_t i = 0; i < 20; ++i) {
    Packet p(i, static_cast<uint16_t>(1000 + i % 4), std::make_shared<const Bytes>(Bytes(i % 9, 0x0A)), nullptr);
    const Bytes f = Packet::GetBuffer(p, false);
    seed.insert(seed.end(), f.begin(), f.end());
  }
  EXPECT_NO_THROW(netfuzz::FrameStream(seed.data(), seed.size()));
  for (int round = 0; round < 3000; ++round) {
    Bytes in;
    if (round % 2 == 0) {
      in.resize(rng() % 200);
      for (auto& b : in) b = static_cast<uint8_t>(rng() % 4 == 0 ? rng() % 12 : rng());
    } else {
      in.assign(seed.begin(), seed.begin() + static_cast<long>(rng() % seed.size()));
      for (int k = 0; k < 3 && !in.empty(); ++k) in[rng() % in.size()] = static_cast<uint8_t>(rng());
    }
    EXPECT_NO_THROW(netfuzz::FrameStream(in.data(), in.size())) << round;
  }
}

}  // namespace
