/*
 * Turns a JSON description into an atlas of named frames over one texture, and lets a sprite
 * widget show one of those frames. A sprite stores the atlas and the frame name separately and
 * looks the frame up on each query, so either can be set first and a later edit of the frame list
 * is seen by the next lookup. The setters end in MarkAsChanged when they store a value, while the
 * material, texture and batching getters read through to the atlas and give null once it is
 * destroyed.
 */
#include "engine/widgets/UISprite.h"

#include <cmath>

#include "engine/render/Material.h"
#include "engine/render/Texture.h"

namespace engine {

// The result points into spriteList, so adding a frame may leave it dangling: use it at once and
// don't store it.
const UISpriteData* UIAtlas::GetSprite(const std::string& name) const {
  for (const auto& s : spriteList)
    if (s.name == name) return &s;
  return nullptr;
}

void UIAtlas::AddSprite(const UISpriteData& d) {
  if (d.width < 0 || d.height < 0) errors::Argument("UIAtlas: sprite '" + d.name + "' has a negative size");
  // Replacing in place keeps names unique and leaves the frame at its position in the list.
  for (auto& s : spriteList) {
    if (s.name == d.name) {
      s = d;
      return;
    }
  }
  spriteList.push_back(d);
}

std::shared_ptr<UIAtlas> DecodeUIAtlas(const std::string& name, const nlohmann::ordered_json& j,
                                       const std::function<std::shared_ptr<Texture2D>(const std::string&, std::string*)>& textureOf,
                                       std::string* error) {
  // Each failure writes *error, so the caller must pass a non-null string.
  auto fail = [&](const std::string& why) -> std::shared_ptr<UIAtlas> {
    *error = "widget atlas '" + name + "': " + why;
    return nullptr;
  };
  if (!j.contains("texture") || !j["texture"].is_string()) return fail("names no texture");
  auto tex = textureOf ? textureOf(j["texture"].get<std::string>(), error) : nullptr;
  // When the lookup left a reason in *error, that reason is kept behind the atlas name; otherwise
  // a general text is used.
  if (!tex) return fail(error->empty() ? "texture '" + j["texture"].get<std::string>() + "' not found" : *error);
  std::string shader = "Unlit/Transparent Colored";
  if (j.contains("shader")) {
    if (!j["shader"].is_string() || j["shader"].get<std::string>().empty()) return fail("\"shader\" must be a name");
    shader = j["shader"].get<std::string>();
  }
  if (!j.contains("sprites") || !j["sprites"].is_array()) return fail("lists no sprites");
  auto atlas = std::make_shared<UIAtlas>(name);
  atlas->texture = tex;
  atlas->spriteMaterial = std::make_shared<Material>(name, shader);
  atlas->spriteMaterial->setMainTexture(tex);
  auto ints = [&](const nlohmann::ordered_json& a, size_t n, int* out) {
    if (!a.is_array() || a.size() != n) return false;
    for (size_t i = 0; i < n; ++i) {
      if (!a[i].is_number_integer()) return false;
      const int64_t v = a[i].get<int64_t>();
      // Checked while still 64 bits wide, so the narrowing below loses nothing. With each value at
      // most 1048576, the sums x + w and y + h further down cannot overflow an int.
      if (v < 0 || v > 1 << 20) return false;
      out[i] = static_cast<int>(v);
    }
    return true;
  };
  for (const auto& s : j["sprites"]) {
    if (!s.is_object() || !s.contains("name") || !s["name"].is_string() || s["name"].get<std::string>().empty())
      return fail("a sprite has no name");
    UISpriteData d;
    d.name = s["name"].get<std::string>();
    // AddSprite would silently replace the earlier frame, so a repeated name has to be caught
    // before it.
    if (atlas->GetSprite(d.name)) return fail("sprite '" + d.name + "' is named twice");
    int r[4];
    if (!s.contains("rect") || !ints(s["rect"], 4, r)) return fail("sprite '" + d.name + "' needs \"rect\": [x, y, w, h]");
    // Touching the far edge is allowed: in a texture 256 wide, x 200 with w 56 passes and w 57
    // fails.
    if (r[0] + r[2] > tex->width() || r[1] + r[3] > tex->height())
      return fail("sprite '" + d.name + "' lies outside the texture");
    d.x = r[0];
    d.y = r[1];
    d.width = r[2];
    d.height = r[3];
    if (s.contains("border")) {
      int b[4];
      if (!ints(s["border"], 4, b)) return fail("sprite '" + d.name + "': \"border\" must be [left, bottom, right, top]");
      // The JSON order is left, bottom, right, top, which differs from the order of the fields in
      // UISpriteData.
      d.borderLeft = b[0];
      d.borderBottom = b[1];
      d.borderRight = b[2];
      d.borderTop = b[3];
    }
    atlas->AddSprite(d);
  }
  return atlas;
}

void UISprite::setAtlas(const std::shared_ptr<UIAtlas>& a) {
  atlas_ = a;
  MarkAsChanged();
}

void UISprite::setSpriteName(const std::string& n) {
  if (n == spriteName_) return;
  spriteName_ = n;
  MarkAsChanged();
}

void UISprite::setFillAmount(float f) {
  // NaN is refused because clamping gives it no meaningful place in the range; 1.5 is simply
  // stored as 1.
  if (std::isnan(f)) errors::Argument("fillAmount must be a number");
  fillAmount_ = mathf::Clamp01(f);
  MarkAsChanged();
}

void UISprite::setFlip(Flip f) {
  // An enum class can hold any int through a cast, so the raw number is checked before it is
  // stored.
  const int i = static_cast<int>(f);
  if (i < 0 || i > 3) errors::ArgumentOutOfRange("flip");
  if (f == flip_) return;
  flip_ = f;
  MarkAsChanged();
}

const UISpriteData* UISprite::GetAtlasSprite() const {
  return (atlas_ && !atlas_->destroyed()) ? atlas_->GetSprite(spriteName_) : nullptr;
}

std::shared_ptr<Material> UISprite::material() const {
  return (atlas_ && !atlas_->destroyed()) ? atlas_->spriteMaterial : nullptr;
}

std::shared_ptr<Texture> UISprite::mainTexture() const {
  if (!atlas_ || atlas_->destroyed()) return nullptr;
  // The atlas texture wins; the material's main texture is used only when the atlas has none.
  if (atlas_->texture) return atlas_->texture;
  return atlas_->spriteMaterial ? atlas_->spriteMaterial->mainTexture() : nullptr;
}

// Sprites of one atlas batch together even when the atlas has no material yet.
const void* UISprite::materialKey() const {
  if (!isValid()) return nullptr;  // no frame: nothing to draw
  return atlas_->spriteMaterial ? static_cast<const void*>(atlas_->spriteMaterial.get()) : atlas_.get();
}

// mainTexture() answers even when the name matches no frame, so validity is asked first to keep
// both keys null together.
const void* UISprite::textureKey() const { return isValid() ? mainTexture().get() : nullptr; }

void UISprite::MakePixelPerfect() {
  if (auto d = GetAtlasSprite()) SetDimensions(d->width, d->height);
}

}  // namespace engine
