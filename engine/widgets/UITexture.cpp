/*
 * Decides which texture, material and shader a whole-texture widget uses, preferring a live
 * texture set here over the one in its material.
 */
#include "engine/widgets/UITexture.h"

#include "engine/render/Material.h"
#include "engine/render/Texture.h"

namespace engine {

std::shared_ptr<Texture> UITexture::mainTexture() const {
  if (texture_ && !texture_->destroyed()) return texture_;
  return material_ ? material_->mainTexture() : nullptr;
}

void UITexture::setMainTexture(const std::shared_ptr<Texture>& t) {
  texture_ = t;
  MarkAsChanged();
}

void UITexture::setMaterial(const std::shared_ptr<Material>& m) {
  material_ = m;
  MarkAsChanged();
}

std::shared_ptr<Shader> UITexture::shader() const {
  if (material_) return material_->shader();
  return shader_;
}

void UITexture::setShader(const std::shared_ptr<Shader>& s) {
  // With a material the shader is written into that material, so every other user of it is
  // affected too. A null shader leaves the material alone and only clears shader_.
  if (material_ && s) {
    material_->setShader(s);
  } else {
    shader_ = s;
  }
  MarkAsChanged();
}

void UITexture::MakePixelPerfect() {
  if (auto t = mainTexture()) SetDimensions(t->width(), t->height());
}

}  // namespace engine
