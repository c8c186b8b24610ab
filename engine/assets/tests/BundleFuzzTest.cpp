// Bounded random-input run over the bundle reader, asset decoding and the scene reader: any
// mutation must be refused or read cleanly, never crash (run it under the sanitizers).
#include <random>

#include "engine/assets/fuzz/AssetsFuzz.h"
#include "engine/assets/tests/AssetTestUtil.h"
#include "engine/runtime/Log.h"
#include "engine/testing/RandomInputs.h"

using namespace assettest;
using namespace engine;

namespace {

using assetfuzz::Reseal;

void Exercise(std::vector<uint8_t> bytes) { assetfuzz::ReadBundle(std::move(bytes)); }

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

// Bounded random-input run of the object tree reader (the libFuzzer program's entry): the same
// bytes as a template file and as a scene file are read or refused with an error line.
TEST(ObjectTreeFuzz, RandomTreesAreReadOrRefused) {
  AssetLogCapture quiet;
  engine::LogCapture quietEngine;
  const std::vector<std::string> seeds = {
      R"({"name": "Home", "objects": [{"name": "Root", "layer": "UI", "position": [1, 2, 3], "rotation": [0, 90, 0],
          "components": [{"type": "Transform"}, {"type": "Camera", "enabled": false, "fields": {"depth": 2}}],
          "children": [{"name": "Child", "active": false}]}, {"name": "Other"}]})",
      R"([{"name": "T", "components": [{"type": "SpriteRenderer", "fields": {"sprite": {"kind": "sprite", "bundle": "b", "name": "n"}}}]}])",
  };
  for (const auto& in : enginetest::RandomInputs(seeds, 3000, 71)) {
    SCOPED_TRACE(in);
    assetfuzz::ObjectTrees(reinterpret_cast<const uint8_t*>(in.data()), in.size());
  }
}

}  // namespace
