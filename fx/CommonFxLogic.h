#pragma once
// The driver of an effect root: plays, pauses, resumes, ends and scales the particle systems,
// animators, legacy animations and trails under it as one effect. ParMove pulls the live
// particles of one system towards a target.
#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <vector>

#include "engine/math/Math.h"
#include "engine/object/Component.h"
#include "engine/render/ParticleSystem.h"

namespace engine {
class Animation;
class Animator;
class TrailRenderer;
}  // namespace engine

class IFxRunable {
 public:
  virtual ~IFxRunable() = default;
  virtual void OnPlay() = 0;
  virtual void OnPause() = 0;
  virtual void OnResume() = 0;
  virtual void OnEnd() = 0;
};

struct ParticleSystemCacheData {
  engine::Vector3 oldScale;
};
struct TrailRendererCacheData {
  float startWidth = 0;
  float endWidth = 0;
};

class CommonFxLogic : public engine::MonoBehaviour, public IFxRunable {
 public:
  std::string typeName() const override { return "CommonFxLogic"; }

  float liveTime = 0;
  int32_t Anim_Hash = 0;
  float Scale = 1;
  bool isInit = false;
  engine::Vector3 oldScale;
  std::vector<std::shared_ptr<engine::ParticleSystem>> sys;
  std::vector<std::shared_ptr<engine::Animator>> anims;
  std::vector<std::shared_ptr<engine::Animation>> animations;
  std::vector<std::shared_ptr<engine::TrailRenderer>> trailRs;
  std::vector<ParticleSystemCacheData> sysCacheDatas;
  std::vector<TrailRendererCacheData> trailCacheDatas;
  bool isEnablePlay = false;
  bool isEnablePlayOnlyOne = false;

  virtual void OnInit();
  void OnPlay() override;
  void OnPause() override;
  void OnResume() override;
  void OnEnd() override;
  virtual void SetScale(float scale);

  void OnEnable() override;

 private:
  void EnsureInit() {
    if (!isInit) OnInit();
  }
};

class ParMove : public engine::MonoBehaviour {
 public:
  std::string typeName() const override { return "ParMove"; }

  std::shared_ptr<engine::ParticleSystem> par;
  std::vector<engine::Particle> arrPar;
  int32_t arrCount = 0;
  engine::Handle<engine::Transform> target;
  float speed = 18;
  int32_t RoundNum = 5;
  std::function<void()> CallBack;
  bool isCanPlay = false;

  void SetTarget(const std::shared_ptr<engine::Transform>& t);
  void Play();
  void DoCallBackAction();
  // The number of move steps of a frame of `dt` seconds: max(1, floor(dt / 0.016)).
  static int32_t StepsFor(float dt);

  void Awake() override;
  void Update() override;

 private:
  std::minstd_rand random_{7u};
};
