#pragma once
// A widget that shows a whole texture (or its uvRect part), optionally with its own material.
#include <memory>
#include <string>

#include "engine/math/Math.h"
#include "engine/widgets/UIWidget.h"

namespace engine {

class Material;
class Shader;
class Texture;

class UITexture : public UIWidget {
 public:
  std::string typeName() const override { return "UITexture"; }
  // The texture set here, else the material's main texture.
  std::shared_ptr<Texture> mainTexture() const override;
  void setMainTexture(const std::shared_ptr<Texture>& t);
  std::shared_ptr<Material> material() const override { return material_; }
  void setMaterial(const std::shared_ptr<Material>& m);
  std::shared_ptr<Shader> shader() const;
  void setShader(const std::shared_ptr<Shader>& s);
  Rect uvRect{0, 0, 1, 1};
  // Size := the texture's size (nothing without a texture).
  void MakePixelPerfect() override;

 private:
  std::shared_ptr<Texture> texture_;
  std::shared_ptr<Material> material_;
  std::shared_ptr<Shader> shader_;
};

}  // namespace engine
