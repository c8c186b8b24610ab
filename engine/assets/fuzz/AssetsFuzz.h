#pragma once
// Fuzz entry points of the bundle reader and the object tree reader. Bundle: the first input
// byte says whether the checksums of the rest are recomputed (odd) so that the bytes reach the
// table of contents and the decoders instead of stopping at the checksum checks; a bundle that
// opens has every asset and scene read. Object trees: the bytes as a template file and as a
// scene file. Both readers refuse bad input with an error line; nothing may crash.
// Used by the libFuzzer programs beside this file and by the bounded random-input tests.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/assets/AssetBundle.h"
#include "engine/assets/BundleFormat.h"
#include "engine/object/Object.h"
#include "engine/object/ObjectTree.h"

namespace assetfuzz {

// Recomputes the table of contents and header checksums of a bundle image in place.
inline void Reseal(std::vector<uint8_t>& b) {
  using namespace engine;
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

// Opens the image and reads everything in it.
inline void ReadBundle(std::vector<uint8_t> bytes) {
  auto b = engine::AssetBundle::LoadFromMemory(std::move(bytes));
  if (!b) return;
  for (const auto& n : b->GetAllAssetNames()) b->LoadAsset(n);
  for (const auto& s : b->GetAllScenePaths()) {
    nlohmann::ordered_json tree;
    b->ReadScene(s, &tree);
  }
  b->Unload(true);
}

inline int Bundle(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  std::vector<uint8_t> b(data + 1, data + size);
  if (data[0] % 2 == 1) Reseal(b);
  ReadBundle(std::move(b));
  return 0;
}

// Reads with the component types registered at the time (the libFuzzer program registers the
// render components once, so that their fields are read too).
inline int ObjectTrees(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  // What was read is destroyed again, so that nothing piles up between inputs.
  auto destroy = [](const std::optional<engine::ObjectTreeDocument>& doc) {
    if (!doc) return;
    for (const auto& root : doc->roots) engine::Object::DestroyImmediate(root);
  };
  auto tree = engine::ObjectTree::ReadDocument(text, "fuzz");
  if (tree) (void)engine::ObjectTree::WriteString(tree->roots);
  destroy(tree);
  destroy(engine::ObjectTree::ReadSceneDocument(text, "fuzz"));
  return 0;
}

}  // namespace assetfuzz
