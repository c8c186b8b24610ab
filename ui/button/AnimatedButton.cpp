/*
 * A left press fires the animator trigger at once and leaves the click event to a delayed call, so
 * the press animation starts before the listeners run.
 */
#include "ui/button/AnimatedButton.h"

#include "engine/render/Animator.h"

void AnimatedButton::OnAttached() {
  // Invoke looks the method up by this string, so it must match the one in OnPointerDown.
  RegisterMethod("InvokeOnClickAction", [this] { m_OnClick.Invoke(); });
}

void AnimatedButton::OnEnable() {
  auto a = GetComponent<engine::Animator>();
  m_animator = a ? engine::Handle<engine::Animator>(a) : engine::Handle<engine::Animator>();
}

void AnimatedButton::OnPointerDown(engine::PointerEventData& e) {
  if (e.button != engine::PointerEventData::InputButton::Left || !interactable || !isActiveAndEnabled()) return;
  if (auto a = m_animator.lock()) a->SetTrigger("Pressed");
  Invoke("InvokeOnClickAction", kClickDelay);
}

void AnimatedButton::Exit() {
  if (!isActiveAndEnabled()) return;
  if (auto a = m_animator.lock()) a->SetTrigger("Exit");
}

bool AnimatedButton::CheckPlayExit() const {
  auto a = m_animator.lock();
  // Without a live animator this is false.
  return a && a->GetCurrentStateName(0) == "Exit";
}
