/*
 * Keeps a renderer's material slots beside a parallel list of flags saying which slots hold its
 * own copy. Assigning a material clears the flag, and the first read through Instance swaps in a
 * renamed copy and sets it. The two lists must keep the same length, since one index serves both.
 */
#include "engine/render/Renderer.h"

#include "engine/render/Texture.h"

namespace engine {

std::shared_ptr<Material> Renderer::sharedMaterial() const { return slots_.empty() ? nullptr : slots_[0]; }

void Renderer::setSharedMaterial(const std::shared_ptr<Material>& m) {
  if (slots_.empty()) {
    slots_.push_back(m);
    owned_.push_back(false);
  } else {
    slots_[0] = m;
    owned_[0] = false;
  }
}

void Renderer::setSharedMaterials(const std::vector<std::shared_ptr<Material>>& ms) {
  slots_ = ms;
  owned_.assign(ms.size(), false);
}

std::shared_ptr<Material> Renderer::Instance(size_t slot) {
  auto& m = slots_[slot];
  // Checked before copying, so an empty or destroyed slot gives null and is left as it is.
  if (!m || m->destroyed()) return nullptr;
  if (!owned_[slot]) {
    auto copy = std::make_shared<Material>(*m);
    copy->setName(m->name() + " (Instance)");
    m = copy;
    owned_[slot] = true;
  }
  return m;
}

std::shared_ptr<Material> Renderer::material() {
  CheckAlive();
  if (slots_.empty()) return nullptr;
  return Instance(0);
}

std::vector<std::shared_ptr<Material>> Renderer::materials() {
  CheckAlive();
  std::vector<std::shared_ptr<Material>> out;
  for (size_t i = 0; i < slots_.size(); ++i) out.push_back(Instance(i));
  return out;
}

}  // namespace engine
