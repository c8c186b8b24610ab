#pragma once
// The game's own sprite-atlas asset: one texture with named rectangles (SpriteData) and
// frame animations; sprites are cut from the texture on first use.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/assets/AssetObject.h"
#include "engine/assets/Assets.h"
#include "engine/render/Texture.h"

struct SpriteData {
  std::string name;
  int32_t x = 0, y = 0, w = 0, h = 0;  // rectangle in the texture
  int32_t ox = 0, oy = 0;              // offset of the trimmed rectangle in the untrimmed sprite
  int32_t sw = 0, sh = 0;              // untrimmed size
  std::shared_ptr<engine::Sprite> sprite;
};

struct AnimationData {
  std::string name;
  int32_t totalFrame = 0;
  int32_t frameRate = 0;
  std::vector<std::string> frames;
};

// The frame's sprite anchored on the centre of its untrimmed source frame
// ((sw/2 - ox)/w, (sh/2 - oy)/h), 100 pixels per unit, cut from `texture` on first use and kept
// in the data. Null while the rectangle has no area or does not fit the texture.
std::shared_ptr<engine::Sprite> CenteredSprite(SpriteData& sd, const std::shared_ptr<engine::Texture2D>& texture);

class SpriteAtlas : public engine::AssetObject {
 public:
  using engine::AssetObject::AssetObject;
  std::string typeName() const override { return "SpriteAtlas"; }
  std::vector<std::shared_ptr<SpriteData>> datas;
  std::shared_ptr<engine::Texture2D> texture;
  std::vector<std::shared_ptr<AnimationData>> animations;
  std::map<std::string, std::shared_ptr<SpriteData>> dataDic;
  std::map<std::string, std::shared_ptr<AnimationData>> animationDic;
};

// A sheet from its data asset (record type "SpriteAtlas"): {"name", "texture": the texture entry
// of the same bundle, "datas": [{"name", "x", "y", "w", "h", "ox", "oy", "sw", "sh"}],
// "animations": [{"name", "totalFrame", "frameRate", "frames": [frame names]}]}. Null with
// *error naming the field for malformed content or a texture that cannot be had.
std::shared_ptr<SpriteAtlas> SpriteAtlasFromJson(const std::string& entryName, const nlohmann::ordered_json& j,
                                                 const engine::TextureResolver& textureOf, std::string* error);
// Makes bundles decode "SpriteAtlas" data assets as sheets (ResourceManager::Install calls it).
void RegisterSpriteAtlasDecoder();
