/*
 * Connects core to the effects managers: music, sound, particle and per-frame calls on the service
 * go straight to the manager that does the work. The service holds no state and keeps no manager
 * pointer, so it stays usable after a manager is replaced. The calls on game objects work on
 * components of the object given and ignore a null one. Install publishes the service together
 * with the type registrations and the shader lookup.
 */
#include "fx/FxServices.h"

#include "core/GameUtilsScene.h"
#include "engine/assets/AssetBundle.h"
#include "engine/object/GameObject.h"
#include "fx/AniPlayManager.h"
#include "fx/AnimationManager.h"
#include "fx/FlyEffectManager.h"
#include "fx/EffectObject.h"
#include "fx/FxTypes.h"
#include "fx/MoveManager.h"
#include "fx/ParticleManager.h"
#include "fx/ShaderManager.h"
#include "fx/SoundManager.h"

void FxEffectsService::ClearParticles() { ParticleManager::Instance().Clear(); }
void FxEffectsService::ClearSounds() { SoundManager::Instance().Clear(); }
void FxEffectsService::PlayMusic(const std::string& id) { SoundManager::Instance().PlayMusic(id); }
void FxEffectsService::PlaySound(const std::string& name, bool loop) { SoundManager::Instance().PlaySound(name, loop); }
void FxEffectsService::StopChannel(int32_t channel) { SoundManager::Instance().StopChannel(channel); }

void FxEffectsService::AddShaderBundle(const std::shared_ptr<engine::AssetBundle>& ab) { ShaderMgr::AddAb(ab); }

void FxEffectsService::AddSoundBundle(const std::shared_ptr<engine::AssetBundle>& ab, const std::string& abName) {
  SoundManager::Instance().AddAB(ab, abName);
}

void FxEffectsService::UpdateSounds() { SoundManager::Instance().Update(); }
void FxEffectsService::UpdateParticles() { ParticleManager::Instance().Update(); }
void FxEffectsService::UpdateAniPlay() { AniPlayManager::Instance().Update(); }
void FxEffectsService::UpdateAnimations() { AnimationManager::Instance().Update(); }
void FxEffectsService::UpdateFlyEffects() { FlyEffectManager::Instance().Update(); }
void FxEffectsService::UpdateMoves() { MoveManager::Instance().Update(); }
// Music and sounds share one manager and are told apart by SoundType; resuming is Play with a
// type, not the start of a track by id as in PlayMusic.
void FxEffectsService::PauseMusic() { SoundManager::Instance().Pause(SoundType::Music); }
void FxEffectsService::PauseSound() { SoundManager::Instance().Pause(SoundType::Sound); }
void FxEffectsService::ResumeMusic() { SoundManager::Instance().Play(SoundType::Music); }
void FxEffectsService::ResumeSound() { SoundManager::Instance().Play(SoundType::Sound); }

void FxEffectsService::AddEffectObject(const std::shared_ptr<engine::GameObject>& go) {
  if (go) go->AddComponent<EffectObject>();
}
void FxEffectsService::RemoveEffectObject(const std::shared_ptr<engine::GameObject>& go) {
  if (!go) return;
  if (auto c = go->GetComponent<EffectObject>()) engine::Object::Destroy(c);
}
// Adds the component when the object has none, so an order can be set on an object that never went
// through AddEffectObject; later calls reuse the same component.
void FxEffectsService::SetEffectSortingOrder(const std::shared_ptr<engine::GameObject>& go, int32_t order) {
  if (!go) return;
  auto c = go->GetComponent<EffectObject>();
  if (!c) c = go->AddComponent<EffectObject>();
  c->setParticleSystemSortingLayerByActor(order);
}
void FxEffectsService::SetSpineSortingOrder(const std::shared_ptr<engine::GameObject>& go, int32_t order) {
  if (!go) return;
  auto c = go->GetComponent<SpineObject>();
  if (!c) c = go->AddComponent<SpineObject>();
  c->setParticleSystemSortingLayerByActor(order);
}

namespace FxServices {
void Install() {
  RegisterFxTypes();
  Services::SetEffects(std::make_shared<FxEffectsService>());
  // Works on a copy of the current helpers and puts it back with one member changed. Starting from
  // an empty SceneServices would wipe what other services set before.
  GameUtils::SceneServices scene = GameUtils::GetSceneServices();
  scene.findShader = [](const std::string& name) { return ShaderMgr::Find(name); };
  GameUtils::SetSceneServices(std::move(scene));
}
}  // namespace FxServices
