#pragma once
// The asset objects the engine hands out: text assets (text or bytes), templates (prefabs:
// object tree JSON), materials, textures, sprites, atlases, audio clips, data assets and the
// dependency manifest. They are minimal on purpose: the render and audio layers use or
// extend them. Every asset is an engine Object; an asset unloaded together with its bundle
// (or by the unused-asset sweep) is destroyed and compares false from then on.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/assets/BundleFormat.h"
#include "engine/assets/Hash128.h"
#include "engine/math/Math.h"
#include "engine/object/GameObject.h"
#include "engine/object/Object.h"

namespace engine {

class AssetObject : public Object {
 public:
  using Object::Object;
  // Marks the asset destroyed (the engine's unload of a loaded asset).
  virtual void DestroyAsset() { MarkDestroyed(); }
  // True when this asset answers to the engine type name ("Object" matches everything).
  virtual bool IsA(std::string_view typeName) const { return typeName == "Object" || typeName == this->typeName(); }
};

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

class Texture2D : public AssetObject {
 public:
  Texture2D(std::string name, int width, int height, std::vector<Color32> pixels);
  std::string typeName() const override { return "Texture2D"; }
  bool IsA(std::string_view t) const override { return t == "Texture" || AssetObject::IsA(t); }
  int width() const { return width_; }
  int height() const { return height_; }
  const std::vector<Color32>& pixels() const { return pixels_; }
  // Raises ArgumentOutOfRangeException outside the texture.
  Color32 GetPixel(int x, int y) const;

 private:
  int width_, height_;
  std::vector<Color32> pixels_;
};

class Material : public AssetObject {
 public:
  explicit Material(std::string name, std::string shaderName = {})
      : AssetObject(std::move(name)), shaderName_(std::move(shaderName)) {}
  std::string typeName() const override { return "Material"; }
  const std::string& shaderName() const { return shaderName_; }
  void setShaderName(std::string s) { shaderName_ = std::move(s); }
  int renderQueue = -1;  // -1: the shader's queue
  std::map<std::string, float> floats;
  std::map<std::string, Vector4> vectors;
  std::map<std::string, Color> colors;
  std::map<std::string, std::string> textures;  // property -> texture asset name

 private:
  std::string shaderName_;
};

class Sprite : public AssetObject {
 public:
  // A sprite over rect of texture; pivot is normalised (0..1). Raises ArgumentException for
  // a null texture, a rectangle outside it or a pixels-per-unit that is not positive.
  static std::shared_ptr<Sprite> Create(std::shared_ptr<Texture2D> texture, Rect rect, Vector2 pivot,
                                        float pixelsPerUnit = 100.0f, Vector4 border = {});
  Sprite(std::string name, std::shared_ptr<Texture2D> texture, Rect rect, Vector2 pivot, float ppu, Vector4 border);
  std::string typeName() const override { return "Sprite"; }
  const std::shared_ptr<Texture2D>& texture() const { return texture_; }
  Rect rect() const { return rect_; }
  Vector2 pivot() const { return pivot_; }  // normalised
  float pixelsPerUnit() const { return ppu_; }
  Vector4 border() const { return border_; }

 private:
  std::shared_ptr<Texture2D> texture_;
  Rect rect_;
  Vector2 pivot_;
  float ppu_;
  Vector4 border_;
};

// A texture with named sprite rectangles.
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

// Binary bodies of the texture and audio kinds.
std::vector<uint8_t> EncodeTexture(int width, int height, const std::vector<Color32>& pixels);
std::vector<uint8_t> EncodeAudioClip(int frequency, int channels, int64_t samples, const std::vector<int16_t>& pcm);

// Turns one entry's checked bytes into an asset. Sprites and atlases name their texture
// inside the same bundle; textureOf resolves it. Null with *error for malformed content.
using TextureResolver = std::function<std::shared_ptr<Texture2D>(const std::string& name, std::string* error)>;
// source names the bundle in the object tree reader's error lines.
std::shared_ptr<AssetObject> DecodeAsset(const bundle::Entry& entry, const std::vector<uint8_t>& bytes,
                                         const TextureResolver& textureOf, std::string* error,
                                         const std::string& source = "memory");

// Text decoding shared with the scene reader: UTF-8 verbatim (BOM dropped), UTF-16 converted.
std::string DecodeText(const std::vector<uint8_t>& bytes, bundle::TextEncoding encoding);

}  // namespace engine
