#pragma once
// The asset objects the engine hands out: text assets (text or bytes), templates (prefabs:
// object tree JSON), atlases, audio clips, data assets and the dependency manifest, plus the
// asset decoder. Textures, materials and sprites are the render layer's own classes
// (engine/render), decoded here from their bundle entries. Every asset is an AssetObject; an
// asset unloaded together with its bundle (or by the unused-asset sweep) is destroyed and
// compares false from then on.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/assets/AssetObject.h"
#include "engine/assets/BundleFormat.h"
#include "engine/assets/Hash128.h"
#include "engine/math/Math.h"
#include "engine/object/GameObject.h"
#include "engine/render/Material.h"
#include "engine/render/Texture.h"

namespace engine {

class TextAsset : public AssetObject {
 public:
  TextAsset(std::string name, std::vector<uint8_t> bytes, bundle::TextEncoding encoding);
  std::string typeName() const override { return "TextAsset"; }
  // The text as UTF-8 (UTF-16 sources converted; a UTF-8 byte-order mark dropped).
  const std::string& text() const { return text_; }
  // The stored bytes, unchanged.
  const std::vector<uint8_t>& bytes() const { return bytes_; }

 private:
  std::vector<uint8_t> bytes_;
  std::string text_;
};

// A shader entry of a bundle. Loading it makes the shader known by name (Shader::Find) with the
// entry's render queue; the asset holds it.
class ShaderAsset : public AssetObject {
 public:
  ShaderAsset(std::string name, std::shared_ptr<Shader> shader) : AssetObject(std::move(name)), shader_(std::move(shader)) {}
  std::string typeName() const override { return "Shader"; }
  const std::shared_ptr<Shader>& shader() const { return shader_; }

 private:
  std::shared_ptr<Shader> shader_;
};

// A template (prefab): one object tree read from its JSON, kept outside the scene.
// Instantiate makes live copies.
class Template : public AssetObject {
 public:
  Template(std::string name, nlohmann::ordered_json tree, std::shared_ptr<GameObject> root)
      : AssetObject(std::move(name)), tree_(std::move(tree)), root_(std::move(root)) {}
  std::string typeName() const override { return "GameObject"; }
  bool IsA(std::string_view t) const override { return t == "Template" || AssetObject::IsA(t); }
  const nlohmann::ordered_json& tree() const { return tree_; }
  // The template root (not in the scene).
  const std::shared_ptr<GameObject>& gameObject() const { return root_; }
  // A copy in the scene (under parent when given); null, with an error line, when the
  // template was unloaded or cannot be copied.
  std::shared_ptr<GameObject> Instantiate(const std::shared_ptr<Transform>& parent = nullptr) const;
  void DestroyAsset() override;

 private:
  nlohmann::ordered_json tree_;
  std::shared_ptr<GameObject> root_;
};

// A texture with named sprites, as atlas files describe it. (The widget toolkit's UIAtlas is
// a different thing: a component's material with frame data, not sprite assets.)
class Atlas : public AssetObject {
 public:
  Atlas(std::string name, std::shared_ptr<Texture2D> texture) : AssetObject(std::move(name)), texture_(std::move(texture)) {}
  std::string typeName() const override { return "Atlas"; }
  const std::shared_ptr<Texture2D>& texture() const { return texture_; }
  const std::vector<std::shared_ptr<Sprite>>& sprites() const { return sprites_; }
  std::shared_ptr<Sprite> GetSprite(std::string_view name) const;  // null when absent
  void AddSprite(std::shared_ptr<Sprite> s) { sprites_.push_back(std::move(s)); }

 private:
  std::shared_ptr<Texture2D> texture_;
  std::vector<std::shared_ptr<Sprite>> sprites_;
};

class AudioClip : public AssetObject {
 public:
  AudioClip(std::string name, int frequency, int channels, int64_t samples, std::vector<int16_t> pcm = {})
      : AssetObject(std::move(name)), frequency_(frequency), channels_(channels), samples_(samples), pcm_(std::move(pcm)) {}
  std::string typeName() const override { return "AudioClip"; }
  int frequency() const { return frequency_; }
  int channels() const { return channels_; }
  int64_t samples() const { return samples_; }  // sample frames per channel
  float length() const { return frequency_ > 0 ? static_cast<float>(static_cast<double>(samples_) / frequency_) : 0.0f; }
  const std::vector<int16_t>& pcm() const { return pcm_; }  // interleaved, may be empty

 private:
  int frequency_, channels_;
  int64_t samples_;
  std::vector<int16_t> pcm_;
};

// A data asset: a typed record (the game's AssetLuaFiles, AssetAB, AssetPack ...) stored as
// JSON whose keys are the record's field names.
class DataAsset : public AssetObject {
 public:
  DataAsset(std::string name, std::string recordType, nlohmann::ordered_json data)
      : AssetObject(std::move(name)), recordType_(std::move(recordType)), data_(std::move(data)) {}
  std::string typeName() const override { return "ScriptableObject"; }
  bool IsA(std::string_view t) const override { return t == recordType_ || t == "DataAsset" || AssetObject::IsA(t); }
  const std::string& recordType() const { return recordType_; }
  const nlohmann::ordered_json& data() const { return data_; }

 private:
  std::string recordType_;
  nlohmann::ordered_json data_;
};

// The dependency manifest of all bundles ("AssetBundleManifest" in the bundle "assetbundles").
class AssetBundleManifest : public AssetObject {
 public:
  struct Record {
    Hash128 hash;
    std::vector<std::string> dependencies;  // direct, in manifest order
  };
  AssetBundleManifest(std::string name, std::map<std::string, Record> records)
      : AssetObject(std::move(name)), records_(std::move(records)) {}
  std::string typeName() const override { return "AssetBundleManifest"; }
  std::vector<std::string> GetAllAssetBundles() const;                       // sorted
  std::vector<std::string> GetDirectDependencies(const std::string& bundle) const;  // empty when unknown
  std::vector<std::string> GetAllDependencies(const std::string& bundle) const;     // transitive, cycle-safe
  Hash128 GetAssetBundleHash(const std::string& bundle) const;                // all zero when unknown

  // The manifest JSON, as contentpack writes it and the reader accepts it.
  nlohmann::ordered_json ToJson() const;
  // Null with *error when the JSON is not a well-formed manifest.
  static std::shared_ptr<AssetBundleManifest> FromJson(std::string name, const nlohmann::ordered_json& j,
                                                       std::string* error);

 private:
  std::map<std::string, Record> records_;
};

class Mesh;
// The mesh kind's JSON: {"vertices": [[x,y,z], ...], "triangles": [i, ...], and optionally
// "normals": [[x,y,z], ...], "uv": [[u,v], ...], "colors": [[r,g,b(,a)], ...], one per vertex}.
// Null with *error when it is malformed (numbers not finite, an index outside the vertices,
// a triangle list that is not a multiple of 3, an attribute of another length).
std::shared_ptr<Mesh> MeshFromJson(const std::string& name, const nlohmann::ordered_json& j, std::string* error);

// Binary bodies of the texture and audio kinds.
std::vector<uint8_t> EncodeTexture(int width, int height, const std::vector<Color32>& pixels);
std::vector<uint8_t> EncodeAudioClip(int frequency, int channels, int64_t samples, const std::vector<int16_t>& pcm);

// Where a texture named by an asset may come from: sprites and atlases name one of their own
// bundle; materials may also name one of another loaded bundle (a dependency of theirs).
enum class TextureScope { SameBundle, LoadedBundles };
// Resolves a texture by entry name; null with *error when it cannot be had.
using TextureResolver =
    std::function<std::shared_ptr<Texture2D>(const std::string& name, TextureScope scope, std::string* error)>;
// Turns one entry's checked bytes into an asset; textureOf resolves the textures that sprites,
// atlases and materials name. Null with *error for malformed content or a missing texture.
// source names the bundle in the object tree reader's error lines.
std::shared_ptr<AssetObject> DecodeAsset(const bundle::Entry& entry, const std::vector<uint8_t>& bytes,
                                         const TextureResolver& textureOf, std::string* error,
                                         const std::string& source = "memory");

// Decoders of asset kinds that other layers own (the widget toolkit's atlases): the entry's
// JSON object to an asset, null with *error for malformed content.
using AssetDecoder = std::function<std::shared_ptr<AssetObject>(const std::string& name, const nlohmann::ordered_json& j,
                                                                const TextureResolver& textureOf, std::string* error)>;
// Registers (or, with an empty decoder, removes) the decoder of a kind.
void RegisterAssetDecoder(bundle::AssetKind kind, AssetDecoder decoder);
// Data assets whose record type another layer turns into its own asset (the game's sprite
// sheets): registers (or, with an empty decoder, removes) the decoder of that record type.
// Other data assets stay DataAssets.
void RegisterDataAssetDecoder(const std::string& recordType, AssetDecoder decoder);

// Makes scene and template files resolve their asset references against the loaded bundles
// (by bundle name as in the manifest: a bundle whose source is that name or ends in
// "/" + name) and the built-in resources, and write them back. Bundles and the built-in
// resources install it when they open; calling it again is harmless.
void InstallAssetReferences();

// Text decoding shared with the scene reader: UTF-8 verbatim (BOM dropped), UTF-16 converted.
std::string DecodeText(const std::vector<uint8_t>& bytes, bundle::TextEncoding encoding);

}  // namespace engine
