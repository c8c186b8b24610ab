#pragma once
// Atlases (a texture with named sprite frames) and sprite widgets that show one frame.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/assets/AssetObject.h"
#include "engine/object/Object.h"
#include "engine/widgets/UIWidget.h"

namespace engine {

class Material;
class Texture2D;

struct UISpriteData {
  std::string name;
  int x = 0, y = 0, width = 0, height = 0;
  int borderLeft = 0, borderRight = 0, borderTop = 0, borderBottom = 0;
};

// A widget atlas is an asset: bundles carry it (kind "uiatlas", decoded by DecodeUIAtlas) and
// sprites reference it; it counts as used while a sprite holds it.
class UIAtlas : public AssetObject {
 public:
  explicit UIAtlas(std::string name) : AssetObject(std::move(name)) {}
  std::string typeName() const override { return "UIAtlas"; }
  std::shared_ptr<Material> spriteMaterial;
  std::shared_ptr<Texture2D> texture;
  std::vector<UISpriteData> spriteList;
  // The frame named so, or null.
  const UISpriteData* GetSprite(const std::string& name) const;
  // Adds or replaces a frame (ArgumentException for a negative size).
  void AddSprite(const UISpriteData& d);
};

// The widget atlas of a bundle entry: {"texture": texture entry of the same bundle,
// "shader": name (default "Unlit/Transparent Colored"), "sprites": [{"name": ..., "rect":
// [x, y, w, h] inside the texture, "border": [left, bottom, right, top] (default 0)}]},
// sprite names unique. Null with *error otherwise.
std::shared_ptr<UIAtlas> DecodeUIAtlas(const std::string& name, const nlohmann::ordered_json& j,
                                       const std::function<std::shared_ptr<Texture2D>(const std::string&, std::string*)>& textureOf,
                                       std::string* error);

class UISprite : public UIWidget {
 public:
  enum class Type : int { Simple = 0, Sliced = 1, Tiled = 2, Filled = 3, Advanced = 4 };
  enum class Flip : int { Nothing = 0, Horizontally = 1, Vertically = 2, Both = 3 };
  std::string typeName() const override { return "UISprite"; }

  std::shared_ptr<UIAtlas> atlas() const { return atlas_; }
  void setAtlas(const std::shared_ptr<UIAtlas>& a);
  const std::string& spriteName() const { return spriteName_; }
  void setSpriteName(const std::string& n);
  Type type = Type::Simple;
  // Filled sprites show this fraction (kept in 0..1).
  float fillAmount() const { return fillAmount_; }
  void setFillAmount(float f);
  bool invert = false;
  // Mirroring of the frame (ArgumentOutOfRangeException outside 0..3).
  Flip flip() const { return flip_; }
  void setFlip(Flip f);

  // The frame shown, or null when the atlas lacks it.
  const UISpriteData* GetAtlasSprite() const;
  bool isValid() const { return GetAtlasSprite() != nullptr; }

  std::shared_ptr<Material> material() const override;
  std::shared_ptr<Texture> mainTexture() const override;
  // Null without a valid frame (such a sprite draws nothing).
  const void* materialKey() const override;
  const void* textureKey() const override;
  // Size := the frame's size (nothing without a frame).
  void MakePixelPerfect() override;

 private:
  std::shared_ptr<UIAtlas> atlas_;
  std::string spriteName_;
  float fillAmount_ = 1.0f;
  Flip flip_ = Flip::Nothing;
};

}  // namespace engine
