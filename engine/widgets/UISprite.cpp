#include "engine/widgets/UISprite.h"

#include <cmath>

#include "engine/render/Material.h"
#include "engine/render/Texture.h"

namespace engine {

const UISpriteData* UIAtlas::GetSprite(const std::string& name) const {
  for (const auto& s : spriteList)
    if (s.name == name) return &s;
  return nullptr;
}

void UIAtlas::AddSprite(const UISpriteData& d) {
  if (d.width < 0 || d.height < 0) errors::Argument("UIAtlas: sprite '" + d.name + "' has a negative size");
  for (auto& s : spriteList) {
    if (s.name == d.name) {
      s = d;
      return;
    }
  }
  spriteList.push_back(d);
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
  if (std::isnan(f)) errors::Argument("fillAmount must be a number");
  fillAmount_ = mathf::Clamp01(f);
  MarkAsChanged();
}

void UISprite::setFlip(Flip f) {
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
  if (atlas_->texture) return atlas_->texture;
  return atlas_->spriteMaterial ? atlas_->spriteMaterial->mainTexture() : nullptr;
}

// Sprites of one atlas batch together even when the atlas has no material yet.
const void* UISprite::materialKey() const {
  if (!isValid()) return nullptr;  // no frame: nothing to draw
  return atlas_->spriteMaterial ? static_cast<const void*>(atlas_->spriteMaterial.get()) : atlas_.get();
}

const void* UISprite::textureKey() const { return isValid() ? mainTexture().get() : nullptr; }

void UISprite::MakePixelPerfect() {
  if (auto d = GetAtlasSprite()) SetDimensions(d->width, d->height);
}

}  // namespace engine
