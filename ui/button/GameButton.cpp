/*
 * Turns pointer events into a short scale animation and into click callbacks. Press and release
 * only set a target through Animate, and Update moves the scale there frame by frame. Clicks take
 * a separate path: OnPointerClick checks the hit and calls Click, while ExecuteClickEvent goes
 * there directly. Everything is measured against cocheScale, the rest scale, which must be taken
 * before the first animation.
 */
#include "ui/button/GameButton.h"

#include <algorithm>

#include "core/GameUtils.h"
#include "core/Services.h"
#include "core/SystemUtils.h"
#include "engine/canvas/CanvasUI.h"
#include "engine/object/GameObject.h"
#include "engine/object/Transform.h"
#include "engine/runtime/Input.h"
#include "engine/runtime/Time.h"

void GameButton::TakeRestScale() {
  // Taken once only: a second reading during a press would store the shrunken scale as the rest
  // scale.
  if (isInitCocheScale) return;
  isInitCocheScale = true;
  cocheScale = transform()->localScale();
}

void GameButton::Awake() {
  TakeRestScale();
  if (targetGraphic.empty()) {
    auto g = GetComponent<engine::Graphic>();
    if (!g) g = gameObject()->GetComponentInChildren<engine::Graphic>(true);
    if (g) targetGraphic = g;
  }
}

void GameButton::Animate(const engine::Vector3& target) {
  if (!IsPlayAnim) return;
  // Starting from the current scale keeps a release in the middle of a press from jumping.
  from = transform()->localScale();
  to = target;
  nowRunTime = 0;
  isPlay = true;
}

void GameButton::Update() {
  if (!isPlay) return;
  // Unscaled time keeps the button moving while the game time is paused or slowed.
  nowRunTime += engine::Time::unscaledDeltaTime();
  // The cap at 1 makes the last step land on the target, which ends the animation below. After
  // 0.03 s the fraction is 0.5, so a press from 1 to 0.95 stands at 0.975.
  const float f = std::min(1.0f, nowRunTime / kAnimTime);
  lerpValue = engine::Vector3::Lerp(from, to, f);
  transform()->setLocalScale(lerpValue);
  if (lerpValue == to) isPlay = false;
}

void GameButton::OnDisable() {
  isPlay = false;
  // The owner is checked first because transform() is reached through it.
  if (auto tf = ownerUnchecked() ? transform() : nullptr) tf->setLocalScale(cocheScale);
}

void GameButton::OnPointerDown(engine::PointerEventData& e) {
  (void)e;
  const auto p = engine::Input::mousePosition();
  oldDownPos = {p.x, p.y};
  TakeRestScale();
  isBeginClick = true;
  isPressClick = false;
  if (IsButtonEnable) Animate(cocheScale * kPressScale);
  EventHelper::Instance().Do(OnButtonPointerDown);
}

void GameButton::OnPointerUp(engine::PointerEventData& e) {
  (void)e;
  if (IsButtonEnable && isBeginClick) Animate(cocheScale * UpTo);
}

void GameButton::OnPointerClick(engine::PointerEventData& e) {
  auto graphic = targetGraphic.lock();
  if (!graphic) return;
  auto target = graphic->ownerUnchecked();
  auto es = engine::EventSystem::current();
  if (!target || !es) return;
  auto tf = transform();
  const engine::Vector3 saved = tf->localScale();
  // The raycast runs at the rest scale, so a pointer at the rim still hits: at 0.95 a button 200
  // wide covers only 190. The saved scale is put back on both the normal and the throwing path,
  // which leaves a running animation undisturbed.
  tf->setLocalScale(cocheScale);
  std::vector<engine::RaycastResult> hits;
  try {
    hits = es->RaycastAll(e);
  } catch (...) {
    tf->setLocalScale(saved);
    throw;
  }
  tf->setLocalScale(saved);
  const bool hit = std::any_of(hits.begin(), hits.end(), [&](const engine::RaycastResult& r) { return r.gameObject == target; });
  if (!hit) return;
  isPressClick = true;
  Click();
}

void GameButton::ExecuteClickEvent() {
  isPressClick = true;
  Click();
}

void GameButton::Click() {
  clickTime = engine::Time::unscaledTime();
  // The sound and the click time come before the enabled check, so a disabled button also clicks
  // audibly.
  Services::Effects().PlaySound("basic_hit_1", false);
  if (!IsButtonEnable) {
    m_OnUnEnableClick.Invoke();
    return;
  }
  m_OnEnableClick.Invoke();
  const auto listeners = MsgListeners;  // a listener may change the list
  const Value self(std::static_pointer_cast<engine::Object>(shared_from_this()));
  for (const auto& l : listeners) {
    if (l.is(Value::Kind::Callback)) l.asCallback()(Args{self});
  }
}

void GameButton::ResetButton() {
  transform()->setLocalScale(cocheScale * UpTo);
  // Without this, Update would carry on towards the old target and undo the reset.
  isPlay = false;
}

void GameButton::AddListener(const Value& callback) {
  // Duplicates are refused, so one click calls a listener once.
  if (std::find(MsgListeners.begin(), MsgListeners.end(), callback) != MsgListeners.end()) {
    GameUtils::LogError("Listener is already exist.");
    return;
  }
  MsgListeners.push_back(callback);
}

void GameButton::SetMusicIndex(int32_t index) {
  // With the two default entries, 0 and 1 are accepted; another index leaves the old choice.
  if (index >= 0 && index < static_cast<int32_t>(ClickSoundNames.size())) musicIndex = index;
}
