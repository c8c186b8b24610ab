#pragma once
// Renderers: what an object would be drawn with. `sharedMaterial` is the material as
// assigned (shared with every renderer using it); `material` is this renderer's own copy,
// made on first access ("<name> (Instance)") and kept until another material is assigned.
#include <memory>
#include <string>
#include <vector>

#include "engine/math/Math.h"
#include "engine/object/Component.h"
#include "engine/render/Material.h"

namespace engine {

class Sprite;

class Renderer : public Behaviour {
 public:
  std::string typeName() const override { return "Renderer"; }

  std::shared_ptr<Material> sharedMaterial() const;
  void setSharedMaterial(const std::shared_ptr<Material>& m);
  std::vector<std::shared_ptr<Material>> sharedMaterials() const { return slots_; }
  void setSharedMaterials(const std::vector<std::shared_ptr<Material>>& ms);
  // The renderer's own copy of the first material (null when there is no material).
  std::shared_ptr<Material> material();
  void setMaterial(const std::shared_ptr<Material>& m) { setSharedMaterial(m); }
  // Own copies of every slot.
  std::vector<std::shared_ptr<Material>> materials();
  // Whether slot 0 holds this renderer's own copy.
  bool hasInstanceMaterial() const { return !owned_.empty() && owned_[0]; }

  int sortingOrder = 0;
  std::string sortingLayerName = "Default";
  int lightmapIndex = -1;
  Vector4 lightmapScaleOffset{1, 1, 0, 0};

  void SetPropertyBlock(const MaterialPropertyBlock& block) { block_ = block; hasBlock_ = !block.isEmpty(); }
  // Copies the renderer's block into `out` (an empty block when none was set).
  void GetPropertyBlock(MaterialPropertyBlock& out) const { out = hasBlock_ ? block_ : MaterialPropertyBlock(); }
  bool HasPropertyBlock() const { return hasBlock_; }

 private:
  std::shared_ptr<Material> Instance(size_t slot);
  std::vector<std::shared_ptr<Material>> slots_;
  std::vector<bool> owned_;
  MaterialPropertyBlock block_;
  bool hasBlock_ = false;
};

class MeshRenderer : public Renderer {
 public:
  std::string typeName() const override { return "MeshRenderer"; }
};

class SpriteRenderer : public Renderer {
 public:
  std::string typeName() const override { return "SpriteRenderer"; }
  std::shared_ptr<Sprite> sprite() const { return sprite_.lock(); }
  void setSprite(const std::shared_ptr<Sprite>& s) {
    // The same sprite again (one owner) leaves the reference as it is.
    if (!sprite_.owner_before(s) && !s.owner_before(sprite_)) return;
    sprite_ = s;
  }
  Color color = Color::white();
  bool flipX = false;
  bool flipY = false;

 private:
  std::weak_ptr<Sprite> sprite_;
};

}  // namespace engine
