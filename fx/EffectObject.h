#pragma once
// Small components of effect and model objects:
//   EffectObject        pooled particle effects: restarts their systems on every show, hands
//                       the object back to the pool once the effect's length has passed, and
//                       shifts the renderers' sorting order towards the actor it belongs to
//   SpineObject         the sorting shift of pooled skeletal-animation objects
//   EffectAnimation     hands its parent back to the pool a fixed time after every show
//   EffectSuperBoom     the four trail objects of a burst effect
//   SpineAnimation      starts skeletal animations on request
//   HangPoints          a model's attachment points, by index or name
//   ExpeditionParticle  limits an effect to a band of world heights (shared materials)
// Main thread only.
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/object/Component.h"
#include "engine/object/Object.h"

namespace engine {
class GameObject;
class ParticleSystem;
class Renderer;
class Transform;
namespace skeleton {
class SkeletonAnimation;
}
}  // namespace engine

class EffectObject : public engine::MonoBehaviour {
 public:
  std::string typeName() const override { return "EffectObject"; }

  // The effect's particle systems (active ones under the object), found once.
  std::vector<std::shared_ptr<engine::ParticleSystem>> particleSystem;
  // The effect's length in seconds; -1 for an endless effect.
  float time = 0.0f;
  // The order applied by setParticleSystemSortingLayerByActor; -1 for none yet.
  int32_t curOrderLayer = -1;

  // The first call in the object's life adds Order to the sorting order of every renderer
  // under it (inactive ones too); later calls, and Order -1, do nothing.
  void setParticleSystemSortingLayerByActor(int32_t Order);
  // Every active renderer under the object gets sorting order Order.
  void setParticleSystemSortingLayerByActor2(int32_t Order);
  // The length of the effect under transform: the longest counted particle system (delay +
  // (rate > 0 ? max(duration, lifetime) : lifetime) + duration) capped at 4 s, plus the first
  // legacy animation's clip, or at least the first animator's longest clip. -1 when a counted
  // system loops and transform's name holds neither "heroskill" nor "HeroSkill"; 0 without
  // a transform.
  static float GetParticleTimeLength(const std::shared_ptr<engine::Transform>& transform);
  // Back to the pool while the object is still active; a failure logs "特效已被删除".
  void ResourceEffectEnd();

  void Awake() override;
  void OnEnable() override;

 private:
  void Collect();
  bool collected_ = false;
};

class SpineObject : public engine::MonoBehaviour {
 public:
  std::string typeName() const override { return "SpineObject"; }
  int32_t curOrderLayer = -1;
  // For an Order other than the last one: every active renderer under the object gets its own
  // first sorting order (recorded the first time it is shifted) plus Order, so shifts on
  // pooled reuse do not pile up.
  void setParticleSystemSortingLayerByActor(int32_t Order);

 private:
  std::vector<std::pair<engine::Handle<engine::Renderer>, int>> baseOrders_;
};

class EffectAnimation : public engine::MonoBehaviour {
 public:
  std::string typeName() const override { return "EffectAnimation"; }
  // Seconds of game time from each show until the parent goes back to the pool.
  float DestroyTime = 0.0f;
  bool isDestroy = false;
  // Unless this component has been destroyed, the parent's object goes back to the pool.
  void DestroyObj();

  void OnEnable() override;
  void OnDestroy() override { isDestroy = true; }
};

class EffectSuperBoom : public engine::MonoBehaviour {
 public:
  std::string typeName() const override { return "EffectSuperBoom"; }
  engine::Handle<engine::GameObject> LeftObj, RightObj, UpObj, DownObj;
  // Finds the child named like the object, then "pivot/trail_{left,right,up,down}" under it.
  void Awake() override;
};

class SpineAnimation : public engine::MonoBehaviour {
 public:
  std::string typeName() const override { return "SpineAnimation"; }
  engine::Handle<engine::skeleton::SkeletonAnimation> skeletAni;
  // Sets animation name on track index of the skeleton's state, looping when isLoop.
  // NullReferenceException without a skeleton (or its data); the skeleton's own errors for an
  // unknown name or a negative track.
  void PlayAni(int32_t index, const std::string& name, bool isLoop);
  void Awake() override;
};

class HangPoints : public engine::MonoBehaviour {
 public:
  std::string typeName() const override { return "HangPoints"; }
  std::vector<engine::Handle<engine::Transform>> hangPoints;
  // Null and the error "get hangpoint error  index exception" for an index outside the list
  // (negative ones too).
  std::shared_ptr<engine::Transform> GetHangPointByIndex(int32_t index) const;
  // The first point whose object is named name; none: null and the error
  // "get hangpoint error name is:" + name.
  std::shared_ptr<engine::Transform> GetHangPointByName(const std::string& name) const;
};

class ExpeditionParticle : public engine::MonoBehaviour {
 public:
  std::string typeName() const override { return "ExpeditionParticle"; }
  // "_YminPosition" / "_YmaxPosition" on every shared material of every renderer under the
  // object (inactive ones too): the materials change for all their users.
  void SetWorldSide(float minY, float maxY);
};

// Registers the components above by type name (scene files, templates, hot-fix code).
void RegisterEffectObjectTypes();
