#pragma once
// ButtonLocker: locks a widget-toolkit button by switching its box collider off, optionally
// covered by the pooled lock overlay ("MainUI", "Common/Locker") placed on the button's centre,
// and unlocks it on request, after a time (the delayed call "UnLockByTime") or when disabled.
//
// A button whose widget is lower than 1 gets no overlay placement, scale or depth; a timed
// unlock asked for is still scheduled, so such a button is never left locked by a timed lock.
#include <memory>
#include <string>

#include "engine/object/Component.h"
#include "engine/object/GameObject.h"

namespace engine {
class BoxCollider;
}

class ButtonLocker : public engine::MonoBehaviour {
 public:
  std::string typeName() const override { return "ButtonLocker"; }
  static constexpr const char* kPackage = "MainUI";
  static constexpr const char* kLocker = "Common/Locker";
  static constexpr int kOverlayDepth = 99;

  engine::Handle<engine::GameObject> goLocker;
  engine::Handle<engine::BoxCollider> bc;
  bool locked = false;

  // The object's ButtonLocker, added when missing.
  static std::shared_ptr<ButtonLocker> Get(const std::shared_ptr<engine::GameObject>& go);

  void Lock(float ox, float oy, float scale, float time, float delayShow);
  void LockByTime(float t);
  void UnLock(bool destroy);
  void UnLockByTime() { UnLock(false); }
  bool IsLocked() const { return locked; }

  void OnDisable() override { UnLock(true); }

 protected:
  void OnAttached() override;

 private:
  std::shared_ptr<engine::BoxCollider> Collider();
  void ShowLocker();
};
