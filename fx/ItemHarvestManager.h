#pragma once
// Reward icons that fly to where the reward is counted. ItemHarvestManager takes pooled icon
// templates (or a particle effect) onto the Tip layer of the interface and gives each an
// ItemHarvestEffect, which plays, after every frame on its own: a short hold, a small burst away
// from the target, a pause, an accelerating straight flight onto the target, an optional
// linger, and the return of the icon to its object pool. Main thread only.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/math/Math.h"
#include "engine/object/Component.h"
#include "engine/object/GameObject.h"
#include "engine/object/Object.h"
#include "engine/value/ScriptError.h"

namespace engine {
class Transform;
}

class ItemHarvestEffect : public engine::MonoBehaviour {
 public:
  static constexpr float HOLD_TIME = 0.2f;
  static constexpr float EXP_TIME = 0.3f;
  static constexpr float EXP_SPD = 0.5f;
  static constexpr float HOLD_START = 0.05f;

  std::string typeName() const override { return "ItemHarvestEffect"; }
  void Awake() override;
  void LateUpdate() override;

  engine::Handle<engine::GameObject> mGameObject;
  engine::Handle<engine::Transform> mTransform;
  engine::Vector3 target;
  engine::Handle<engine::Transform> tars;
  std::string msprefab;
  bool isUI = false;
  engine::Vector3 explodeMoveSpeed;
  engine::Vector3 explodeMoveAcc;
  float explodeMoveTime = 0;
  float delayTime = 0;
  float startDelay = 0;
  float startHoldTime = HOLD_START;
  float moveToTargetSpeed = 0;
  float moveToTargetAcc = 0;
  float moveToTargetWaitTime = 0;
  bool nextClear = false;

  // Resource icon: target + (0, 0.2, 0), burst 0.3, acceleration 32; fills "name", "cell",
  // "cell/Sprite" and "cell/cr/Label".
  void SetData(const engine::Vector3& start, const std::shared_ptr<engine::Transform>& tars, int32_t quality,
               const std::string& spriteName, const std::string& atlas, int32_t value, const std::string& prefab);
  // Item icon: start spread by (index * 0.25 / total - 0.25, random in [-0.15, 0.15], 0), target
  // + (0, 0.1, 0); fills "Spr_bg" and "icon".
  void SetItemData(const engine::Vector3& start, const std::shared_ptr<engine::Transform>& tars,
                   const std::string& quality, const std::string& spriteName, const std::string& atlas, int32_t index,
                   int32_t total, const std::string& prefab);
  // Chest icon: target + (0, 0.2, 0); fills "Center" and its "prop"; returns as "Activity_Chest".
  void SetDataChest(const engine::Vector3& start, const std::shared_ptr<engine::Transform>& tars, int32_t quality,
                    const std::string& spriteName, const std::string& atlas, int32_t value);
  // A unit flown as it is: the resource motion, returning as "CommonAwardUnit".
  void SetDataForUnit(const engine::Vector3& start, const std::shared_ptr<engine::Transform>& tars);
  // target + (0, 0.2 - offsety, 0), burst exTime, acceleration acc, a linger of delay seconds of
  // game time; returns under the object's own name. The linger starts from 0.
  void SetPlayData(const engine::Vector3& start, const std::shared_ptr<engine::Transform>& tars, float delay,
                   float offsety, float exTime, float acc);

  void SetResData(int32_t quality, const std::string& spriteName, const std::string& atlas, int32_t value);
  void SetChestData(int32_t quality, const std::string& spriteName, const std::string& atlas, int32_t value);

 private:
  // Puts the icon at start, starts the flight and aims it at tars + offset.
  void Begin(const engine::Vector3& start, const std::shared_ptr<engine::Transform>& tars, const engine::Vector3& offset);
  // The motion shared by every set-up.
  void SetMotion(float exTime, float acc);
  std::shared_ptr<engine::Transform> Self() const;
};

class ItemHarvestManager {
 public:
  using GameObjectPtr = std::shared_ptr<engine::GameObject>;
  using TransformPtr = std::shared_ptr<engine::Transform>;

  static ItemHarvestManager& Instance();
  static const std::shared_ptr<ItemHarvestManager>& InstancePtr();
  static void ResetForTests();

  void Play(const TransformPtr& target, const TransformPtr& item, int32_t quality, const std::string& spriteName,
            const std::string& atlas, int32_t value, const std::string& poolName, const std::string& temp);
  void PlayItem(const TransformPtr& target, const TransformPtr& from, const std::string& quality,
                const std::string& spriteName, const std::string& atlas, int32_t index, int32_t total,
                const std::string& poolName, const std::string& temp);
  void PlayItem(const TransformPtr& target, const engine::Vector3& position, const std::string& quality,
                const std::string& spriteName, const std::string& atlas, int32_t index, int32_t total,
                const std::string& poolName, const std::string& temp);
  // Flies obj itself (not re-parented).
  void PlayForUnit(const TransformPtr& target, const TransformPtr& item, const GameObjectPtr& obj);
  void PlayChest(const TransformPtr& target, const TransformPtr& item, int32_t quality, const std::string& spriteName,
                 const std::string& atlas, int32_t value);
  void PlayChest(const TransformPtr& target, const engine::Vector3& start);
  // The particle effect effectName (render queue 5800) on the Tip layer. An effect without an
  // object (its template not loaded) logs an error, is removed and starts no flight.
  void PlayEffect(const std::string& effectName, const TransformPtr& target, const TransformPtr& start,
                  float offsety, float speed);
  // Takes obj out of the list and returns it to the object pool under temp.
  void RemoveEffect(const GameObjectPtr& obj, const std::string& temp);

  // The component T of go, added when missing (NullReferenceException without go).
  template <class T>
  static std::shared_ptr<T> CreateAndGet(const GameObjectPtr& go) {
    if (!go) errors::NullReference();
    if (auto c = go->GetComponent<T>()) return c;
    return go->AddComponent<T>();
  }

  const std::vector<GameObjectPtr>& itemEffList() const { return itemEffList_; }

 private:
  // The template from the pool, under the Tip layer, listed, with its effect component.
  std::shared_ptr<ItemHarvestEffect> TakeIcon(const std::string& poolName, const std::string& temp);
  std::shared_ptr<ItemHarvestEffect> Track(const GameObjectPtr& go);

  std::vector<GameObjectPtr> itemEffList_;
};
