#pragma once
// Flying effects: a particle effect, or a given object, flies along a quadratic Bezier curve to
// the target registered for its fly type, one step per tick, and calls back on arrival. The
// root object ticks the manager once after every frame; the connection's data reset clears it.
// Main thread only.
//
// A flight shows bezierMaxPoint + 1 positions (t = 0 to t = 1), calls back on the next tick and
// is dropped on the tick after. The manager's walk checks its index against the live list at
// every step and holds no reference into it across a callback, so an arrival callback may
// start flights or Clear the manager.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/math/Math.h"
#include "engine/object/Object.h"
#include "fx/ParticleManager.h"

namespace engine {
class Transform;
}

// The fly types that Lua uses.
namespace FlyEffectType {
inline constexpr int32_t Exp = 1;
inline constexpr int32_t FightPower = 2;
inline constexpr int32_t RankDamond = 3;
inline constexpr int32_t PrayProperty = 4;
}  // namespace FlyEffectType

// One flight.
class FlyEffect {
 public:
  // Arrival callback, given the transform that flew (null when a particle effect has none yet).
  using CallBack = std::function<void(const std::shared_ptr<engine::Transform>&)>;

  // A particle flight from startPos (a scene position): 40 steps, control point offset
  // (random in [-3, 3], 5, 0), start and control point converted to UI positions every step.
  // The effect's transform, when it has one, is put at the UI position of startPos.
  FlyEffect(const ParticleManager::Entity& particle, int32_t type, const engine::Vector3& startPos,
            const std::shared_ptr<engine::Transform>& target, CallBack callBack);
  // An object flight of transform from where it stands, in maxPoint steps, control point offset
  // (random in [-0.5, 0.5], 0.5, 0). A missing transform raises NullReferenceException.
  FlyEffect(const std::shared_ptr<engine::Transform>& transform, int32_t type,
            const std::shared_ptr<engine::Transform>& target, CallBack callBack, int32_t maxPoint);

  engine::Handle<engine::Transform> transform;
  engine::Vector3 startPos;
  engine::Handle<engine::Transform> target;
  ParticleManager::Entity particle;
  int32_t type = 0;
  CallBack callBack;
  bool isRemove = false;
  engine::Vector3 bezierOffset;
  int32_t bezierMaxPoint = 40;
  int32_t bezierIndex = 0;
  bool is3D = false;

  // One step; after the last one, flags the flight and runs the pending callback once.
  void Update();
  // Runs the pending callback once.
  void CheckCallBack();
  // Runs the pending callback once, drops transform and target and returns the particle effect
  // to the particle manager.
  void Clear();

  // What flies now: the particle effect's current transform (none while its template is not
  // loaded), else the given transform.
  std::shared_ptr<engine::Transform> CurrentTransform() const;

 private:
  void End();
};

class FlyEffectManager {
 public:
  using Flight = std::shared_ptr<FlyEffect>;

  static FlyEffectManager& Instance();
  static const std::shared_ptr<FlyEffectManager>& InstancePtr();
  static void ResetForTests();

  // targetDic[type] = target; a non-empty particle id replaces particleDic[type].
  void RegData(int32_t type, const std::shared_ptr<engine::Transform>& target, const std::string& particle);
  // With a target and a particle id registered for type: the particle effect flies from
  // startPos; otherwise nothing.
  void PlayPos(int32_t type, const engine::Vector3& startPos, FlyEffect::CallBack callBack);
  void PlayXYZ(int32_t type, float x, float y, float z, FlyEffect::CallBack callBack);
  // With a target registered for type: transform flies in maxPoint steps (0: one step onto the
  // target; negative: ends on the first tick).
  void PlayTF(int32_t type, const std::shared_ptr<engine::Transform>& transform, FlyEffect::CallBack callBack,
              int32_t maxPoint);
  // After every frame: drops the finished flights (clearing them) and steps the others.
  void Update();
  // Ends every flight (pending callbacks run at once) and empties the list; the registrations
  // stay. Flights that those callbacks start stay live.
  void Clear();
  // Clear, then forgets the registrations.
  void Dispose();

  const std::map<int32_t, engine::Handle<engine::Transform>>& targetDic() const { return targetDic_; }
  const std::map<int32_t, std::string>& particleDic() const { return particleDic_; }
  const std::vector<Flight>& flyEftList() const { return flyEftList_; }

 private:
  std::map<int32_t, engine::Handle<engine::Transform>> targetDic_;
  std::map<int32_t, std::string> particleDic_;
  std::vector<Flight> flyEftList_;
};
