/*
 * Flies reward icons to a target and hands them back to the object pool. A Play method takes or
 * receives an object, lists it through Track and calls one of the effect's set-up methods, which
 * run Begin, fill any widgets and end with SetMotion. From then on LateUpdate drives the icon
 * alone through hold, burst, pause, flight and linger, using the timers that the set-up left in
 * the fields. At the end it calls RemoveEffect, which takes the object off the list and pools it
 * under the name kept in msprefab.
 */
#include "fx/ItemHarvestManager.h"

#include <algorithm>

#include "core/GameUtils.h"
#include "core/GameUtilsScene.h"
#include "core/Services.h"
#include "engine/object/Transform.h"
#include "engine/runtime/Random.h"
#include "engine/runtime/Time.h"
#include "engine/value/ScriptError.h"
#include "engine/widgets/UILabel.h"
#include "engine/widgets/UISprite.h"
#include "fx/ParticleManager.h"
#include "resources/PoolManager.h"
#include "resources/WidgetSprites.h"

namespace {

using engine::Vector3;

constexpr float kFlightAcc = 32;
constexpr int32_t kEffectQueue = 5800;

std::shared_ptr<ItemHarvestManager>& Slot() {
  static std::shared_ptr<ItemHarvestManager> s;
  return s;
}

std::string QualitySprite(int32_t quality) { return "image_propbg_0" + std::to_string(quality); }

// The component T of tf (NullReferenceException when either is missing); what names it.
template <class T>
std::shared_ptr<T> On(const std::shared_ptr<engine::Transform>& tf, const std::string& what) {
  if (!tf) errors::NullReference("The icon has no child '" + what + "'.");
  auto c = tf->gameObject()->GetComponent<T>();
  if (!c) errors::NullReference("The icon's child '" + what + "' lacks its widget.");
  return c;
}

// The component T on the descendant at path.
template <class T>
std::shared_ptr<T> Part(const std::shared_ptr<engine::Transform>& root, const std::string& path) {
  return On<T>(root->Find(path), path);
}

void HideIfPresent(const std::shared_ptr<engine::Transform>& root, const std::string& path) {
  if (auto tf = root->Find(path)) tf->gameObject()->SetActive(false);
}

std::shared_ptr<engine::Transform> TipLayer() { return Services::View().GetLayer(UILayer::Tip); }

// A non-null pointer can still refer to a destroyed object, hence the CheckAlive before the read.
Vector3 PositionOf(const std::shared_ptr<engine::Transform>& tf) {
  if (!tf) errors::NullReference();
  tf->CheckAlive();
  return tf->position();
}

}  // namespace

// ---- ItemHarvestEffect ----------------------------------------------------------------------

void ItemHarvestEffect::Awake() {
  mGameObject = gameObject();
  mTransform = transform();
}

std::shared_ptr<engine::Transform> ItemHarvestEffect::Self() const { return transform(); }

// Takes the target position once: a target that moves during the flight is not followed, since
// LateUpdate reads target and not tars. Setting isUI is what lets LateUpdate run the flight.
void ItemHarvestEffect::Begin(const Vector3& start, const std::shared_ptr<engine::Transform>& tars_,
                              const Vector3& offset) {
  // The target is read first: a missing one raises before the icon starts.
  const Vector3 to = PositionOf(tars_) + offset;
  Self()->setPosition(start);
  isUI = true;
  tars = tars_;
  target = to;
}

// Needs Begin first, because the burst direction comes from the icon's position and target. With
// exTime 0.3 the burst starts at 0.5 units per second and slows by about 1.67 per second squared,
// which brings it to rest after roughly 0.075 units.
void ItemHarvestEffect::SetMotion(float exTime, float acc) {
  explodeMoveSpeed = (Self()->position() - target).normalized() * EXP_SPD;
  // Without a burst the deceleration is never used.
  explodeMoveAcc = exTime != 0 ? -explodeMoveSpeed / exTime : Vector3::zero();
  explodeMoveTime = exTime;
  // Counts from the end of the start hold and runs alongside the burst: 0.3 + 0.2 leaves a pause
  // of 0.2 s after the burst, and the flight begins about 0.55 s after the set-up.
  moveToTargetWaitTime = exTime + HOLD_TIME;
  startHoldTime = HOLD_START;
  moveToTargetSpeed = 0;
  moveToTargetAcc = acc;
}

void ItemHarvestEffect::SetData(const Vector3& start, const std::shared_ptr<engine::Transform>& tars_, int32_t quality,
                                const std::string& spriteName, const std::string& atlas, int32_t value,
                                const std::string& prefab) {
  Begin(start, tars_, Vector3(0, 0.2f, 0));
  msprefab = prefab;
  SetResData(quality, spriteName, atlas, value);
  SetMotion(EXP_TIME, kFlightAcc);
}

void ItemHarvestEffect::SetItemData(const Vector3& start, const std::shared_ptr<engine::Transform>& tars_,
                                    const std::string& quality, const std::string& spriteName,
                                    const std::string& atlas, int32_t index, int32_t total,
                                    const std::string& prefab) {
  // The icons of one reward spread left of the source; a total of 0 gives no spread.
  const float spread = total != 0 ? static_cast<float>(index) * 0.25f / static_cast<float>(total) : 0.0f;
  // For a total of 4, index 0 starts 0.25 left of the source and index 3 starts 0.0625 left; a
  // total of 0 puts the icons 0.25 left. The random height keeps them from lying in one row.
  Begin(start + Vector3(spread - 0.25f, engine::Random::Range(-0.15f, 0.15f), 0), tars_, Vector3(0, 0.1f, 0));
  msprefab = prefab;
  auto self = Self();
  auto bg = Part<engine::UISprite>(self, "Spr_bg");
  bg->gameObject()->SetActive(!spriteName.empty());
  if (!spriteName.empty()) bg->setSpriteName(quality);
  auto icon = Part<engine::UISprite>(self, "icon");
  if (!atlas.empty()) WidgetSprites::SetSpriteNameByPackageName(icon, "", atlas, spriteName);
  else icon->setSpriteName(spriteName);
  SetMotion(EXP_TIME, kFlightAcc);
}

void ItemHarvestEffect::SetDataChest(const Vector3& start, const std::shared_ptr<engine::Transform>& tars_,
                                     int32_t quality, const std::string& spriteName, const std::string& atlas,
                                     int32_t value) {
  Begin(start, tars_, Vector3(0, 0.2f, 0));
  // Must match the template name that PlayChest takes from the pool, as it is the key for the
  // return.
  msprefab = "Activity_Chest";
  SetChestData(quality, spriteName, atlas, value);
  SetMotion(EXP_TIME, kFlightAcc);
}

void ItemHarvestEffect::SetDataForUnit(const Vector3& start, const std::shared_ptr<engine::Transform>& tars_) {
  Begin(start, tars_, Vector3(0, 0.2f, 0));
  msprefab = "CommonAwardUnit";
  SetMotion(EXP_TIME, kFlightAcc);
}

void ItemHarvestEffect::SetPlayData(const Vector3& start, const std::shared_ptr<engine::Transform>& tars_, float delay,
                                    float offsety, float exTime, float acc) {
  Begin(start, tars_, Vector3(0, 0.2f - offsety, 0));
  delayTime = delay;
  // A pooled icon keeps its component: its linger starts over with each flight.
  startDelay = 0;
  msprefab = gameObject()->name();
  SetMotion(exTime, acc);
}

void ItemHarvestEffect::SetResData(int32_t quality, const std::string& spriteName, const std::string& atlas,
                                   int32_t value) {
  auto self = Self();
  HideIfPresent(self, "name");
  Part<engine::UISprite>(self, "cell")->setSpriteName(QualitySprite(quality));
  auto sprite = Part<engine::UISprite>(self, "cell/Sprite");
  if (!atlas.empty()) WidgetSprites::SetSpriteNameByPackageName(sprite, "ItemIcon", atlas, spriteName);
  else WidgetSprites::SetSpriteName(sprite, "ResourcesIcon", spriteName);
  Part<engine::UILabel>(self, "cell/cr/Label")->setText(std::to_string(value));
}

void ItemHarvestEffect::SetChestData(int32_t quality, const std::string& spriteName, const std::string& atlas,
                                     int32_t value) {
  auto self = Self();
  auto center = self->Find("Center");
  if (!center) errors::NullReference("The icon has no child 'Center'.");
  std::shared_ptr<engine::Transform> prop;
  const auto children = center->childObjects();  // a copy: hiding may call out
  for (const auto& child : children) {
    if (child->name() == "prop") prop = child->transform();
    else child->SetActive(false);
  }
  if (!prop) errors::NullReference("The icon has no child 'Center/prop'.");
  HideIfPresent(prop, "name");
  if (!atlas.empty()) WidgetSprites::SetSpriteNameByPackageName(Part<engine::UISprite>(prop, "icon"), "ItemIcon", atlas, spriteName);
  else WidgetSprites::SetSpriteName(Part<engine::UISprite>(self, "icon"), "ResourcesIcon", spriteName);
  On<engine::UISprite>(prop, "Center/prop")->setSpriteName(QualitySprite(quality));
  Part<engine::UILabel>(prop, "num")->setText(std::to_string(value));
}

void ItemHarvestEffect::LateUpdate() {
  if (!isUI) return;
  // Set by the arrival in an earlier frame, so the icon is seen on the target before it leaves.
  // Both flags are cleared before the return, as the component stays on the pooled object and must
  // be idle until the next Begin.
  if (nextClear) {
    nextClear = false;
    isUI = false;
    ItemHarvestManager::Instance().RemoveEffect(gameObject(), msprefab);
    return;
  }
  // Unscaled time keeps the flight moving while the game's time scale is 0; only the linger below
  // uses game time.
  const float dt = engine::Time::unscaledDeltaTime();
  // A hold uses up its whole frame: at 0.02 s a frame, 0.05 takes three frames, and the excess is
  // not carried over.
  if (startHoldTime > 0) {
    startHoldTime -= dt;
    return;
  }
  auto self = Self();
  if (explodeMoveTime > 0) {
    // Capping the last slice at the time left makes the slices add up to the burst time, so the
    // speed ends at zero and does not turn back towards the target.
    const float s = std::min(dt, explodeMoveTime);
    self->setPosition(self->position() + explodeMoveSpeed * s);
    explodeMoveSpeed += explodeMoveAcc * s;
    explodeMoveTime -= s;
  }
  if (moveToTargetWaitTime > 0) {
    moveToTargetWaitTime -= dt;
    return;
  }
  moveToTargetSpeed += dt * moveToTargetAcc;
  const float step = dt * moveToTargetSpeed;
  const Vector3 pos = self->position();
  const Vector3 toTarget = target - pos;
  const float left = toTarget.magnitude();
  // Landing when the step would reach or pass the target prevents overshoot. With an acceleration
  // that is not negative, a distance of 0 also ends up here and not in the division below. A
  // lingering icon comes through this branch again every frame.
  if (step >= left) {
    self->setPosition(target);
    if (delayTime <= 0) {
      nextClear = true;
    } else {
      startDelay += engine::Time::deltaTime();
      if (startDelay > delayTime) nextClear = true;
    }
  } else {
    self->setPosition(pos + toTarget / left * step);
  }
}

// ---- ItemHarvestManager ---------------------------------------------------------------------

ItemHarvestManager& ItemHarvestManager::Instance() { return *InstancePtr(); }

const std::shared_ptr<ItemHarvestManager>& ItemHarvestManager::InstancePtr() {
  auto& s = Slot();
  if (!s) s = std::make_shared<ItemHarvestManager>();
  return s;
}

void ItemHarvestManager::ResetForTests() { Slot().reset(); }

// The list shares ownership of the object until RemoveEffect. A pooled object that already has the
// effect component keeps it, with its old field values, so a set-up call must follow.
std::shared_ptr<ItemHarvestEffect> ItemHarvestManager::Track(const GameObjectPtr& go) {
  if (!go) errors::NullReference();
  itemEffList_.push_back(go);
  return CreateAndGet<ItemHarvestEffect>(go);
}

std::shared_ptr<ItemHarvestEffect> ItemHarvestManager::TakeIcon(const std::string& poolName, const std::string& temp) {
  auto go = PoolManager::Instance().GetAtPool(poolName, temp, TipLayer());
  if (!go) errors::NullReference("The icon template '" + temp + "' cannot be found.");
  return Track(go);
}

void ItemHarvestManager::Play(const TransformPtr& target, const TransformPtr& item, int32_t quality,
                              const std::string& spriteName, const std::string& atlas, int32_t value,
                              const std::string& poolName, const std::string& temp) {
  // Read before the icon is taken, so a missing item raises with nothing taken from the pool.
  const Vector3 start = PositionOf(item);
  TakeIcon(poolName, temp)->SetData(start, target, quality, spriteName, atlas, value, temp);
}

void ItemHarvestManager::PlayItem(const TransformPtr& target, const TransformPtr& from, const std::string& quality,
                                  const std::string& spriteName, const std::string& atlas, int32_t index,
                                  int32_t total, const std::string& poolName, const std::string& temp) {
  PlayItem(target, PositionOf(from), quality, spriteName, atlas, index, total, poolName, temp);
}

void ItemHarvestManager::PlayItem(const TransformPtr& target, const Vector3& position, const std::string& quality,
                                  const std::string& spriteName, const std::string& atlas, int32_t index,
                                  int32_t total, const std::string& poolName, const std::string& temp) {
  TakeIcon(poolName, temp)->SetItemData(position, target, quality, spriteName, atlas, index, total, temp);
}

// obj need not come from the pool but ends up there, so the caller gives it up with this call.
void ItemHarvestManager::PlayForUnit(const TransformPtr& target, const TransformPtr& item, const GameObjectPtr& obj) {
  const Vector3 start = PositionOf(item);
  Track(obj)->SetDataForUnit(start, target);
}

void ItemHarvestManager::PlayChest(const TransformPtr& target, const TransformPtr& item, int32_t quality,
                                   const std::string& spriteName, const std::string& atlas, int32_t value) {
  const Vector3 start = PositionOf(item);
  TakeIcon("UIActivity", "Activity_Chest")->SetDataChest(start, target, quality, spriteName, atlas, value);
}

void ItemHarvestManager::PlayChest(const TransformPtr& target, const Vector3& start) {
  // No linger, and a burst of 0.5 s: with the hold and the pause the flight begins about 0.75 s
  // after the call.
  TakeIcon("UIIdleBattle", "BattleDropUiItem")->SetPlayData(start, target, 0, 0, 0.5f, kFlightAcc);
}

void ItemHarvestManager::PlayEffect(const std::string& effectName, const TransformPtr& target,
                                    const TransformPtr& start, float offsety, float speed) {
  auto entity = ParticleManager::Instance().Add(effectName, effectName, -1, start, false, true, nullptr, kEffectQueue);
  auto obj = entity && entity->obj && !entity->obj->destroyed() ? entity->obj : nullptr;
  if (!obj) {
    GameUtils::LogError("ItemHarvestManager.PlayEffect: the effect " + effectName + " has no object yet");
    ParticleManager::Instance().Remove(entity);
    return;
  }
  GameUtils::Reset(obj->transform(), TipLayer());
  const Vector3 from = PositionOf(start);
  // speed is passed as the acceleration and must be above 0, or the effect does not reach a target
  // away from its start. With exTime 0 there is no burst; the linger is 0.5 s of game time.
  Track(obj)->SetPlayData(from, target, 0.5f, offsety, 0, speed);
}

void ItemHarvestManager::RemoveEffect(const GameObjectPtr& obj, const std::string& temp) {
  // obj must not be a reference into itemEffList, since the erase would change what it refers to
  // before the pool call.
  if (auto it = std::find(itemEffList_.begin(), itemEffList_.end(), obj); it != itemEffList_.end())
    itemEffList_.erase(it);
  PoolManager::Instance().AddToPool(temp, obj);
}
