/*
 * Provides builders for single bundle entries and a fixture that writes finished bundles where the
 * path manager expects them. A test collects entries from the builders, hands them to WriteBundle
 * under a bundle name, and describes the dependencies between bundles with WriteManifest.
 */
#pragma once
// Bundles for the loader tests, built in memory with the container writer and written into
// the in-package (or persistent) bundle folder of the resources fixture.
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/assets/Assets.h"
#include "engine/assets/BundleFormat.h"
#include "engine/assets/Hash128.h"
#include "resources/tests/ResTestSupport.h"

namespace restest {

using engine::bundle::AssetKind;
using engine::bundle::EntryInput;

inline EntryInput TextEntry(const std::string& name, const std::string& text) {
  return EntryInput{name, AssetKind::Text, engine::bundle::TextEncoding::Utf8, "", B(text)};
}
inline EntryInput TextureEntry(const std::string& name) {
  // Four opaque red pixels; the count has to match the 2 by 2 size passed below.
  std::vector<engine::Color32> px(4, engine::Color32{255, 0, 0, 255});
  return EntryInput{name, AssetKind::Texture, engine::bundle::TextEncoding::None, "",
                    engine::EncodeTexture(2, 2, px)};
}
inline EntryInput MaterialEntry(const std::string& name, const std::string& texture) {
  // The texture is stored by name only. Nothing here checks that an entry of that name exists, so
  // a test can also refer to a texture in another bundle.
  nlohmann::ordered_json j{{"shader", "Unlit/Texture"}, {"textures", {{"_MainTex", texture}}}};
  return EntryInput{name, AssetKind::Material, engine::bundle::TextEncoding::Utf8, "", B(j.dump())};
}
inline EntryInput SpriteEntry(const std::string& name, const std::string& texture) {
  // The rectangle covers the whole 2 by 2 image that TextureEntry makes.
  nlohmann::ordered_json j{{"texture", texture}, {"rect", {0, 0, 2, 2}}};
  return EntryInput{name, AssetKind::Sprite, engine::bundle::TextEncoding::Utf8, "", B(j.dump())};
}

// The manifest bundle: bundle name -> direct dependencies.
inline std::vector<uint8_t> ManifestBundle(const std::map<std::string, std::vector<std::string>>& deps) {
  // Created as an array explicitly, so that an empty map is written as [] and not as null.
  nlohmann::ordered_json bundles = nlohmann::ordered_json::array();
  for (const auto& [name, d] : deps) {
    // The hash is made from the bundle's name, so it differs between bundles but stays the same
    // when a bundle's content changes.
    bundles.push_back({{"name", name},
                       {"hash", engine::Hash128::Md5(B(name)).ToString()},
                       {"dependencies", d}});
  }
  nlohmann::ordered_json j{{"bundles", bundles}};
  return engine::bundle::WriteBundle(
      {EntryInput{"AssetBundleManifest", AssetKind::Manifest, engine::bundle::TextEncoding::Utf8, "", B(j.dump())}});
}

// XORs the bytes with the four key bytes in turn, lowest first. With key 0x04030201, bytes 0 to 3
// meet 01, 02, 03 and 04, and byte 4 meets 01 again. A second call with the same key restores the
// data.
inline void ScrambleInPlace(std::vector<uint8_t>& bytes, uint32_t key) {
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] ^= static_cast<uint8_t>(key >> (8 * (i % 4)));
}

class BundleTest : public ResTest {
 protected:
  fs::path inner() const { return fs::path(paths().innerResourcesPath); }
  fs::path outer() const { return fs::path(paths().outerResourcesPath); }
  CPathManager& paths() const { return Singleton<CPathManager>::Instance(); }
  // The name may contain folders. The flag hides the fixture's folder of the same name, so the
  // body goes through outer() for it.
  void WriteBundle(const std::string& name, std::vector<EntryInput> entries, bool persistent = false) {
    Write((persistent ? outer() : inner()) / name, engine::bundle::WriteBundle(std::move(entries)));
  }
  void WriteManifest(const std::map<std::string, std::vector<std::string>>& deps) {
    // The manifest goes in the package folder under the fixed file name "assetbundles", with no
    // ".ab" ending.
    Write(inner() / "assetbundles", ManifestBundle(deps));
  }
};

}  // namespace restest
