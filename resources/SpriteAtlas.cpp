/*
 * Turns the JSON record of a sprite sheet into an atlas object and registers that conversion with
 * the engine's data-asset decoding. Parsing stops at the first bad field: the partly filled atlas
 * is dropped, the caller gets null, and the error text names the entry and what was wrong. The
 * texture is resolved last, so a record with malformed lists never asks for it. Frame names are
 * copied as written, without checking that a rectangle of that name exists.
 */
#include "resources/SpriteAtlas.h"

#include <limits>

#include <nlohmann/json.hpp>

#include "engine/assets/Assets.h"

namespace {

using json = nlohmann::ordered_json;

// The int32 member `key` of o into *out (absent: 0); false when it is not an int32.
bool Int32(const json& o, const char* key, int32_t* out) {
  // An absent member leaves *out untouched, so the 0 comes from the initialisers in SpriteData and
  // AnimationData.
  if (!o.contains(key)) return true;
  const auto& v = o[key];
  if (!v.is_number_integer()) return false;
  // Read as 64 bits first so that 2147483648 fails the range test instead of being narrowed to a
  // negative number.
  const auto n = v.get<int64_t>();
  if (n < std::numeric_limits<int32_t>::min() || n > std::numeric_limits<int32_t>::max()) return false;
  *out = static_cast<int32_t>(n);
  return true;
}

bool Text(const json& o, const char* key, std::string* out) {
  // The contains test must come first: o is const, and indexing a const object with a missing key
  // is undefined.
  if (!o.contains(key) || !o[key].is_string()) return false;
  *out = o[key].get<std::string>();
  return true;
}

}  // namespace

std::shared_ptr<SpriteAtlas> SpriteAtlasFromJson(const std::string& entryName, const nlohmann::ordered_json& j,
                                                 const engine::TextureResolver& textureOf, std::string* error) {
  // Returns null in every case, so a check can report and leave in one statement; error is written
  // untested and must not be null.
  auto fail = [&](const std::string& what) -> std::shared_ptr<SpriteAtlas> {
    *error = "sprite sheet '" + entryName + "': " + what;
    return nullptr;
  };
  std::string name = entryName;
  // Without "name" the entry name stays; a name of another type is refused rather than replaced by
  // it.
  if (j.contains("name") && !Text(j, "name", &name)) return fail("\"name\" is not a text");
  std::string textureName;
  if (!Text(j, "texture", &textureName)) return fail("names no texture");
  for (const char* key : {"datas", "animations"})
    if (j.contains(key) && !j[key].is_array()) return fail(std::string("\"") + key + "\" is not an array");

  auto atlas = std::make_shared<SpriteAtlas>(name);
  if (j.contains("datas")) {
    for (size_t i = 0; i < j["datas"].size(); ++i) {
      const auto& o = j["datas"][i];
      auto d = std::make_shared<SpriteData>();
      const std::string at = "datas[" + std::to_string(i) + "]";
      if (!o.is_object() || !Text(o, "name", &d->name)) return fail(at + " has no name");
      if (!Int32(o, "x", &d->x) || !Int32(o, "y", &d->y) || !Int32(o, "w", &d->w) || !Int32(o, "h", &d->h) ||
          !Int32(o, "ox", &d->ox) || !Int32(o, "oy", &d->oy) || !Int32(o, "sw", &d->sw) || !Int32(o, "sh", &d->sh))
        return fail(at + " has a size or offset that is not a 32-bit integer");
      atlas->datas.push_back(std::move(d));
    }
  }
  if (j.contains("animations")) {
    for (size_t i = 0; i < j["animations"].size(); ++i) {
      const auto& o = j["animations"][i];
      auto a = std::make_shared<AnimationData>();
      const std::string at = "animations[" + std::to_string(i) + "]";
      if (!o.is_object() || !Text(o, "name", &a->name)) return fail(at + " has no name");
      if (!Int32(o, "totalFrame", &a->totalFrame) || !Int32(o, "frameRate", &a->frameRate))
        return fail(at + " has a frame count or rate that is not a 32-bit integer");
      if (o.contains("frames")) {
        if (!o["frames"].is_array()) return fail(at + ".frames is not an array");
        for (const auto& f : o["frames"]) {
          if (!f.is_string()) return fail(at + ".frames holds a name that is not a text");
          a->frames.push_back(f.get<std::string>());
        }
      }
      atlas->animations.push_back(std::move(a));
    }
  }
  std::string why;
  // An empty resolver counts as a failed lookup; why then stays empty and the message ends without
  // a reason.
  atlas->texture = textureOf ? textureOf(textureName, engine::TextureScope::SameBundle, &why) : nullptr;
  if (!atlas->texture) return fail("texture '" + textureName + "' cannot be had" + (why.empty() ? "" : ": " + why));
  return atlas;
}

void RegisterSpriteAtlasDecoder() {
  engine::RegisterDataAssetDecoder(
      "SpriteAtlas",
      [](const std::string& name, const nlohmann::ordered_json& j, const engine::TextureResolver& textureOf,
         std::string* error) -> std::shared_ptr<engine::AssetObject> { return SpriteAtlasFromJson(name, j, textureOf, error); });
}
