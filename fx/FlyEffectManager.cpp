#include "fx/FlyEffectManager.h"

#include "core/GameUtilsScene.h"
#include "core/Global.h"
#include "engine/object/Transform.h"
#include "engine/runtime/Random.h"
#include "engine/value/ScriptError.h"

namespace {

std::shared_ptr<FlyEffectManager>& Slot() {
  static std::shared_ptr<FlyEffectManager> s;
  return s;
}

}  // namespace

FlyEffect::FlyEffect(const ParticleManager::Entity& particle_, int32_t type_, const engine::Vector3& startPos_,
                     const std::shared_ptr<engine::Transform>& target_, CallBack callBack_)
    : startPos(startPos_), target(target_), particle(particle_), type(type_), callBack(std::move(callBack_)) {
  bezierMaxPoint = 40;
  bezierOffset = engine::Vector3(engine::Random::Range(-3.0f, 3.0f), 5, 0);
  is3D = true;
  if (auto tf = CurrentTransform()) tf->setPosition(GameUtils::World2UIPosition(startPos));
}

FlyEffect::FlyEffect(const std::shared_ptr<engine::Transform>& transform_, int32_t type_,
                     const std::shared_ptr<engine::Transform>& target_, CallBack callBack_, int32_t maxPoint)
    : transform(transform_), target(target_), type(type_), callBack(std::move(callBack_)) {
  if (!transform_) errors::NullReference();
  startPos = transform_->position();
  bezierMaxPoint = maxPoint;
  bezierOffset = engine::Vector3(engine::Random::Range(-0.5f, 0.5f), 0.5f, 0);
  is3D = false;
}

std::shared_ptr<engine::Transform> FlyEffect::CurrentTransform() const {
  if (particle) return particle->transform.lock();
  return transform.lock();
}

void FlyEffect::End() {
  isRemove = true;
  CheckCallBack();
}

void FlyEffect::Update() {
  if (bezierIndex > bezierMaxPoint) {
    End();
    return;
  }
  // A target that is gone ends the flight where it stands (it cannot be reached any more).
  auto to = target.lock();
  if (!to) {
    End();
    return;
  }
  engine::Vector3 p0 = startPos;
  engine::Vector3 p1 = startPos + bezierOffset;
  if (is3D) {
    p0 = GameUtils::World2UIPosition(p0);
    p1 = GameUtils::World2UIPosition(p1);
  }
  // t in floating point; with no steps the one step lands on the target.
  const float t = bezierMaxPoint == 0 ? 1.0f : static_cast<float>(bezierIndex) / static_cast<float>(bezierMaxPoint);
  // A particle effect whose template is not loaded yet has no transform: the step still counts.
  if (auto tf = CurrentTransform()) tf->setPosition(GameUtils::GetBezier2Pos(p0, p1, to->position(), t));
  ++bezierIndex;
}

void FlyEffect::CheckCallBack() {
  if (!callBack) return;
  CallBack cb = std::move(callBack);
  callBack = nullptr;
  cb(CurrentTransform());
}

void FlyEffect::Clear() {
  CheckCallBack();
  transform.reset();
  target.reset();
  if (auto p = std::move(particle)) {
    particle = nullptr;
    ParticleManager::Instance().Remove(p);
  }
}

FlyEffectManager& FlyEffectManager::Instance() { return *InstancePtr(); }

const std::shared_ptr<FlyEffectManager>& FlyEffectManager::InstancePtr() {
  auto& s = Slot();
  if (!s) s = std::make_shared<FlyEffectManager>();
  return s;
}

void FlyEffectManager::ResetForTests() { Slot().reset(); }

void FlyEffectManager::RegData(int32_t type, const std::shared_ptr<engine::Transform>& target,
                               const std::string& particle) {
  targetDic_[type] = target;
  if (!particle.empty()) particleDic_[type] = particle;
}

void FlyEffectManager::PlayPos(int32_t type, const engine::Vector3& startPos, FlyEffect::CallBack callBack) {
  auto t = targetDic_.find(type);
  auto p = particleDic_.find(type);
  if (t == targetDic_.end() || p == particleDic_.end()) return;
  const std::string id = p->second;  // copied: the particle manager may call out
  auto entity = ParticleManager::Instance().Add(id, id, -1, Global::gameEffect.lock(), false, true, nullptr, 0);
  flyEftList_.push_back(std::make_shared<FlyEffect>(entity, type, startPos, t->second.lock(), std::move(callBack)));
}

void FlyEffectManager::PlayXYZ(int32_t type, float x, float y, float z, FlyEffect::CallBack callBack) {
  PlayPos(type, engine::Vector3(x, y, z), std::move(callBack));
}

void FlyEffectManager::PlayTF(int32_t type, const std::shared_ptr<engine::Transform>& transform,
                              FlyEffect::CallBack callBack, int32_t maxPoint) {
  auto t = targetDic_.find(type);
  if (t == targetDic_.end()) return;
  flyEftList_.push_back(std::make_shared<FlyEffect>(transform, type, t->second.lock(), std::move(callBack), maxPoint));
}

void FlyEffectManager::Update() {
  // Only the flights present at the start take part; the index is checked against the live
  // list at every step, since callbacks may add flights or clear the list.
  size_t count = flyEftList_.size();
  for (size_t i = 0; i < count && i < flyEftList_.size();) {
    Flight e = flyEftList_[i];  // by value: its callback may change the list
    if (e->isRemove) {
      flyEftList_.erase(flyEftList_.begin() + static_cast<std::ptrdiff_t>(i));
      --count;
      e->Clear();
      continue;
    }
    e->Update();
    ++i;
  }
}

void FlyEffectManager::Clear() {
  std::vector<Flight> ended;
  ended.swap(flyEftList_);
  for (const auto& e : ended) e->Clear();
}

void FlyEffectManager::Dispose() {
  Clear();
  targetDic_.clear();
  particleDic_.clear();
}
