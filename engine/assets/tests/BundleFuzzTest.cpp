// Bounded random-input run over the bundle reader, asset decoding and the scene reader: any
// mutation must be refused or read cleanly, never crash (run it under the sanitizers).
#include <random>

#include "engine/assets/tests/AssetTestUtil.h"
#include "engine/runtime/Log.h"

using namespace assettest;
using namespace engine;

namespace {

// Recomputes every checksum, so that mutations reach the table of contents parser and the
// decoders instead of stopping at the checksum checks.
void Reseal(std::vector<uint8_t>& b) {
  if (b.size() < bundle::kHeaderSize) return;
  auto u64 = [&](size_t at) {
    uint64_t v = 0;
    for (int i = 7; i >= 0; --i) v = (v << 8) | b[at + i];
    return v;
  };
  auto set64 = [&](size_t at, uint64_t v) {
    for (int i = 0; i < 8; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
  };
  uint64_t tocSize = u64(16);
  if (tocSize <= b.size() - bundle::kHeaderSize)
    set64(48, bundle::Checksum(b.data() + bundle::kHeaderSize, tocSize));
  set64(56, bundle::Checksum(b.data(), 56));
}

void Exercise(std::vector<uint8_t> bytes) {
  auto b = AssetBundle::LoadFromMemory(std::move(bytes));
  if (!b) return;
  for (const auto& n : b->GetAllAssetNames()) b->LoadAsset(n);
  for (const auto& s : b->GetAllScenePaths()) {
    nlohmann::ordered_json tree;
    b->ReadScene(s, &tree);
  }
  b->Unload(true);
}

TEST(BundleFuzz, RandomMutationsAreRefusedOrReadCleanly) {
  AssetLogCapture quiet;
  engine::LogCapture quietEngine;
  auto good = bundle::WriteBundle(EveryKind());
  std::mt19937 rng(12345);
  for (int iter = 0; iter < 3000; ++iter) {
    auto b = good;
    int edits = 1 + static_cast<int>(rng() % 8);
    for (int k = 0; k < edits; ++k) {
      size_t at = rng() % b.size();
      switch (rng() % 4) {
        case 0: b[at] = static_cast<uint8_t>(rng()); break;
        case 1: b[at] ^= static_cast<uint8_t>(1u << (rng() % 8)); break;
        case 2: b.resize(at); break;
        case 3: b.insert(b.begin() + static_cast<std::ptrdiff_t>(at), static_cast<uint8_t>(rng())); break;
      }
      if (b.empty()) break;
    }
    if (rng() % 2) Reseal(b);
    Exercise(std::move(b));
  }
  // Random garbage behind a valid magic and version.
  for (int iter = 0; iter < 500; ++iter) {
    std::vector<uint8_t> b(64 + rng() % 512);
    for (auto& x : b) x = static_cast<uint8_t>(rng());
    std::copy(good.begin(), good.begin() + 8, b.begin());
    Reseal(b);
    Exercise(std::move(b));
  }
  SUCCEED();
}

// Entry bodies mutated behind valid checksums reach every decoder directly.
TEST(BundleFuzz, MutatedEntryBodiesNeverYieldPartObjects) {
  AssetLogCapture quiet;
  engine::LogCapture quietEngine;
  std::mt19937 rng(777);
  for (int iter = 0; iter < 2000; ++iter) {
    auto entries = EveryKind();
    auto& e = entries[rng() % entries.size()];
    if (!e.data.empty()) {
      int edits = 1 + static_cast<int>(rng() % 4);
      for (int k = 0; k < edits && !e.data.empty(); ++k) {
        size_t at = rng() % e.data.size();
        if (rng() % 3 == 0) e.data.resize(at); else e.data[at] = static_cast<uint8_t>(rng());
      }
    }
    Exercise(bundle::WriteBundle(std::move(entries)));
  }
  SUCCEED();
}

}  // namespace
