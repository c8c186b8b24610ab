/*
 * Locks a button by disabling its box collider and, through Lock, by laying a pooled overlay over
 * it. The collider handle, the overlay handle and the locked flag form the shared state that both
 * lock methods set and UnLock reverts. Timed behaviour runs through delayed calls registered by
 * name in OnAttached, and UnLock cancels whatever is still pending.
 */
#include "ui/button/ButtonLocker.h"

#include <algorithm>

#include "core/GameUtils.h"
#include "engine/object/Transform.h"
#include "engine/render/Physics.h"
#include "engine/widgets/UIWidget.h"
#include "resources/PoolManager.h"

std::shared_ptr<ButtonLocker> ButtonLocker::Get(const std::shared_ptr<engine::GameObject>& go) {
  if (!go || go->destroyed()) return nullptr;
  auto l = go->GetComponent<ButtonLocker>();
  return l ? l : go->AddComponent<ButtonLocker>();
}

void ButtonLocker::OnAttached() {
  RegisterMethod("UnLockByTime", [this] { UnLockByTime(); });
  RegisterMethod("ShowLocker", [this] { ShowLocker(); });
}

std::shared_ptr<engine::BoxCollider> ButtonLocker::Collider() {
  // The collider is searched for while the handle is empty and then kept, because UnLock switches
  // it back on through bc without searching again.
  if (bc.empty()) {
    if (auto c = GetComponent<engine::BoxCollider>()) bc = c;
  }
  return bc.lock();
}

void ButtonLocker::ShowLocker() {
  if (auto o = goLocker.lock()) o->SetActive(true);
}

void ButtonLocker::Lock(float ox, float oy, float scale, float time, float delayShow) {
  auto collider = Collider();
  if (!collider) {
    GameUtils::LogError("No BoxCollider Skip");
    return;
  }
  locked = true;
  collider->setEnabled(false);
  auto overlay = goLocker.lock();
  // A repeated Lock reuses the live overlay and only places it again; delayShow counts just when
  // the overlay is fetched.
  if (!overlay) {
    overlay = PoolManager::Instance().GetAtPool(kPackage, kLocker, transform());
    goLocker = overlay;
    if (overlay && delayShow > 0) {
      overlay->SetActive(false);
      Invoke("ShowLocker", delayShow);
    }
  }
  auto widget = GetComponent<engine::UIWidget>();
  const bool place = widget && widget->height() >= 1;
  if (overlay && place) {
    const float w = static_cast<float>(widget->width());
    const float h = static_cast<float>(widget->height());
    const int p = static_cast<int>(widget->pivot());
    // The pivot index splits into a column (p % 3) and a row (p / 3), which gives the way from the
    // pivot to the centre. For a 100 by 40 widget, index 0 gives (50, -20), index 4 gives (0, 0)
    // and index 8 gives (-50, 20), before ox and oy are added.
    overlay->transform()->setLocalPosition(
        {w * (0.5f - static_cast<float>(p % 3) * 0.5f) + ox, oy - h * (0.5f - static_cast<float>(p / 3) * 0.5f), 0});
    auto ow = overlay->GetComponent<engine::UIWidget>();
    // A negative scale asks for a fit: the overlay takes 80% of the widget's height but is never
    // enlarged. A height of 60 under an overlay of 120 gives 0.4.
    if (scale < 0) {
      const float oh = ow ? static_cast<float>(ow->height()) : 0.0f;
      scale = oh > 0 ? std::min(1.0f, h / oh * 0.8f) : 1.0f;
    }
    if (ow) ow->setDepth(kOverlayDepth);
    overlay->transform()->setLocalScale({scale, scale, scale});
  }
  if (time > 0) {
    // Cancelling first leaves one pending unlock, timed from the latest call.
    CancelInvoke("UnLockByTime");
    Invoke("UnLockByTime", time);
  }
}

void ButtonLocker::LockByTime(float t) {
  auto collider = Collider();
  if (!collider) {
    GameUtils::LogError("No BoxCollider Skip");
    return;
  }
  locked = true;
  collider->setEnabled(false);
  CancelInvoke("UnLockByTime");
  Invoke("UnLockByTime", t);
}

void ButtonLocker::UnLock(bool destroy) {
  if (auto overlay = goLocker.lock()) {
    if (destroy) {
      engine::Object::Destroy(overlay);
    } else {
      PoolManager::Instance().AddToPool(kLocker, overlay);
    }
  }
  goLocker.reset();
  if (auto collider = bc.lock()) collider->setEnabled(true);
  locked = false;
  CancelInvoke("UnLockByTime");
  // A ShowLocker left pending could reveal the overlay of a later Lock before its own delay has
  // passed.
  CancelInvoke("ShowLocker");
}
