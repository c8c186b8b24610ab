#pragma once
// The effects layer behind core's seams: IEffectsService (clears, music and sounds, the
// per-frame ticks, pause and resume, the loader's bundle hand-offs) and the scene helpers'
// shader lookup (ShaderMgr.Find).
#include <memory>

#include "core/Services.h"

class FxEffectsService : public IEffectsService {
 public:
  void ClearParticles() override;
  void ClearSounds() override;
  void PlayMusic(const std::string& id) override;
  void PlaySound(const std::string& name, bool loop) override;
  void StopChannel(int32_t channel) override;
  void AddShaderBundle(const std::shared_ptr<engine::AssetBundle>& ab) override;
  void AddSoundBundle(const std::shared_ptr<engine::AssetBundle>& ab, const std::string& abName) override;
  void UpdateSounds() override;
  void UpdateParticles() override;
  void UpdateAniPlay() override;
  void UpdateAnimations() override;
  void UpdateFlyEffects() override;
  void UpdateMoves() override;
  void PauseMusic() override;
  void PauseSound() override;
  void ResumeMusic() override;
  void ResumeSound() override;

  // The pools' effect components (EffectObject, SpineObject).
  void AddEffectObject(const std::shared_ptr<engine::GameObject>& go) override;
  void RemoveEffectObject(const std::shared_ptr<engine::GameObject>& go) override;
  void SetEffectSortingOrder(const std::shared_ptr<engine::GameObject>& go, int32_t order) override;
  void SetSpineSortingOrder(const std::shared_ptr<engine::GameObject>& go, int32_t order) override;
};

namespace FxServices {
// Registers the types, the effects service and the shader lookup. Call after the other
// services that set the scene helpers (the view manager, the registry).
void Install();
}  // namespace FxServices
