/*
 * Provides the asset tests with ready-made bundle entries, a recorder for logged errors and a
 * fixture that isolates tests from each other. The entry helpers produce writer input, which tests
 * turn into a bundle image and open through the stream or memory loaders. The fixture resets the
 * global asset state on both sides of each test and keeps a recorder alive throughout.
 */
#pragma once
// Shared fixtures of the asset tests: a log capture and a small bundle with every kind.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/assets/AssetBundle.h"
#include "engine/assets/AssetLog.h"
#include "engine/assets/AsyncOperation.h"
#include "engine/assets/BundleFormat.h"
#include "engine/assets/Resources.h"
#include "engine/render/Material.h"

namespace assettest {

using engine::bundle::AssetKind;
using engine::bundle::EntryInput;
using engine::bundle::TextEncoding;

inline std::vector<uint8_t> B(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

inline EntryInput E(std::string name, AssetKind kind, std::vector<uint8_t> data,
                    TextEncoding enc = TextEncoding::None, std::string type = {}) {
  // Kinds other than Bytes, Texture and AudioClip fall back to UTF-8 when no encoding is given. An
  // explicit encoding is kept, as with the UTF-16LE text entry below.
  if (enc == TextEncoding::None &&
      (kind != AssetKind::Bytes && kind != AssetKind::Texture && kind != AssetKind::AudioClip))
    enc = TextEncoding::Utf8;
  return EntryInput{std::move(name), kind, enc, std::move(type), std::move(data)};
}

inline std::vector<uint8_t> Texture2x2() {
  return engine::EncodeTexture(2, 2, {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {9, 9, 9, 9}});
}

// One entry of every kind (the manifest included).
inline std::vector<EntryInput> EveryKind() {
  // Entries refer to each other by full name: the material, sprite and atlas all name
  // assets/atlas/common.png, so renaming the texture means changing those three JSON texts as
  // well.
  return {
      E("assets/text/hello.txt", AssetKind::Text, B("h\xC3\xA9llo")),
      E("assets/text/wide.txt", AssetKind::Text, {0xFF, 0xFE, 'h', 0, 'i', 0, 0x3D, 0xD8, 0x00, 0xDE},
        TextEncoding::Utf16LE),
      E("assets/data/blob.bytes", AssetKind::Bytes, {0, 1, 2, 255}),
      E("assets/ui/view.prefab", AssetKind::Template, B(R"({"name":"View","children":[]})")),
      E("assets/mat/ui.mat", AssetKind::Material,
        B(R"({"shader":"UI/Default","renderQueue":3000,"floats":{"_Alpha":0.5},"colors":{"_Color":[1,0,0]},"textures":{"_MainTex":"assets/atlas/common.png"}})")),
      E("assets/atlas/common.png", AssetKind::Texture, Texture2x2()),
      E("assets/atlas/icon.sprite", AssetKind::Sprite,
        B(R"({"texture":"assets/atlas/common.png","rect":[0,0,1,2],"pivot":[0.5,0],"pixelsPerUnit":50})")),
      E("assets/atlas/common.atlas", AssetKind::Atlas,
        B(R"({"texture":"assets/atlas/common.png","sprites":[{"name":"a","rect":[0,0,1,1]},{"name":"b","rect":[1,1,1,1],"border":[1,0,0,0]}]})")),
      E("assets/sound/click.wav", AssetKind::AudioClip, engine::EncodeAudioClip(8000, 1, 4, {1, -1, 2, -2})),
      E("assets/meshes/quad.mesh", AssetKind::Mesh,
        B(R"({"vertices":[[-1,0,-1],[1,0,-1],[-1,0,1],[1,0,1]],"triangles":[0,2,1,2,3,1],"uv":[[0,0],[1,0],[0,1],[1,1]],"colors":[[1,0,0],[0,1,0,0.5],[0,0,1],[1,1,1]]})")),
      E("assets/configs/manifest.asset", AssetKind::Data, B(R"({"datas":[{"name":"x"}]})"), TextEncoding::Utf8,
        "AssetAB"),
      E("Scenes/Home.scene", AssetKind::Scene, B(R"({"objects":[]})")),
      E("AssetBundleManifest", AssetKind::Manifest,
        B(R"({"bundles":[{"name":"a.ab","hash":"00112233445566778899aabbccddeeff","dependencies":["b.ab"]},{"name":"b.ab","hash":"ffeeddccbbaa99887766554433221100"}]})")),
  };
}

// The sink captures this object's address, so a capture must stay where it was built, and its
// destructor removes the sink before the address goes stale. Use one at a time, because the
// destructor clears whichever sink is installed.
class AssetLogCapture {
 public:
  AssetLogCapture() {
    engine::SetAssetLogSink([this](engine::AssetLogLevel l, const std::string& m) {
      // Messages below Error are dropped, so Has cannot be used to check for a warning.
      if (l == engine::AssetLogLevel::Error) errors.push_back(m);
    });
  }
  ~AssetLogCapture() { engine::SetAssetLogSink(nullptr); }
  bool Has(const std::string& part) const {
    for (const auto& e : errors)
      if (e.find(part) != std::string::npos) return true;
    return false;
  }
  std::vector<std::string> errors;
};

class AssetFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    engine::AssetBundle::ResetForTests();
    engine::Resources::ResetForTests();
    engine::AssetAsyncQueue::Instance().ResetForTests();
    engine::Shader::ResetForTests();  // materials make unknown shaders known
  }
  // SetUp is called virtually: a derived fixture that overrides it has its own version run again
  // here, so that override must tolerate a second run.
  void TearDown() override { SetUp(); }
  // As a member it is built before SetUp and destroyed after TearDown, so errors logged during the
  // resets are recorded too.
  AssetLogCapture log;
};

}  // namespace assettest
