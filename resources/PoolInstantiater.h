#pragma once
// PoolInstantiater: PoolManager's getters for particle effects (kind ParticleForBattle) and
// skeletal objects (kind Spine), which hand the object its sorting order through the effect
// components of the effects layer (IEffectsService). A template that cannot be had gives an
// empty placeholder object with an EffectObject. Main thread only.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/math/Math.h"
#include "engine/object/GameObject.h"

class PoolInstantiater {
 public:
  using GameObjectPtr = std::shared_ptr<engine::GameObject>;

  // A particle effect; "" and "-1" give null. position, is_UI, prenum and assetsObj are not used.
  static GameObjectPtr GetPoolObject(const std::string& name, const engine::Vector3& position, bool is_UI, bool isShow,
                                     int32_t prenum, bool audoVisible, int32_t orderlayer,
                                     const std::shared_ptr<engine::Object>& assetsObj = nullptr);
  // A skeletal object, with the same arguments.
  static GameObjectPtr GetPoolSpineObject(const std::string& name, const engine::Vector3& position, bool is_UI,
                                          bool isShow, int32_t prenum, bool audoVisible, int32_t orderlayer,
                                          const std::shared_ptr<engine::Object>& assetsObj = nullptr);
  // Back to the pool under its own name with unit local scale (isPool), else only deactivated.
  // poolName and force are not used.
  static void UnSpawn(bool isPool, const GameObjectPtr& obj, const std::string& poolName = "", bool force = false);
  // Pre-pools count particle effects or skeletal objects of name.
  static void AddPoolEff(const std::string& name, int32_t count);
  static void AddPoolSpineObj(const std::string& name, int32_t count);

  // The last object each getter handed out.
  static engine::Handle<engine::GameObject> gameobjectp;
  static engine::Handle<engine::GameObject> gameobjectSpine;

  static void ResetForTests();

 private:
  static GameObjectPtr Get(bool spine, const std::string& name, bool isShow, bool audoVisible, int32_t orderlayer);
  static void AddPool(bool spine, const std::string& name, int32_t count);
};
