/*
 * Drives a progress bar through the toolkit's tweener: Begin prepares the component, and OnUpdate
 * turns the factor into a bar value.
 */
#include "ui/tween/TweenProgressBar.h"

#include "engine/value/ScriptError.h"

std::shared_ptr<engine::UIProgressBar> TweenProgressBar::bar() {
  if (m_ProgressBar.empty()) {
    // The search is made while the handle is empty, and the bar found is kept for later calls.
    if (auto own = GetComponent<engine::UIProgressBar>()) m_ProgressBar = own;
  }
  return m_ProgressBar.lock();
}

float TweenProgressBar::value() {
  auto b = bar();
  return b ? b->value() : 0.0f;
}

void TweenProgressBar::setValue(float v) {
  if (auto b = bar()) b->setValue(v);
}

void TweenProgressBar::OnUpdate(float factor, bool isFinished) {
  (void)isFinished;
  // From 2 to 10, a factor of 0.25 gives 4.
  setValue(from + (to - from) * factor);
}

std::shared_ptr<TweenProgressBar> TweenProgressBar::Begin(const std::shared_ptr<engine::UIProgressBar>& bar,
                                                          float duration, float from, float to) {
  if (!bar || bar->destroyed()) errors::ArgumentNull("bar");
  auto go = bar->gameObject();
  auto existing = go->GetComponent<TweenProgressBar>();
  if (!existing) existing = go->AddComponent<TweenProgressBar>();
  // An earlier tween on the object is reused, so its old delay must be cleared.
  existing->delay = 0;
  auto t = engine::UITweener::Begin<TweenProgressBar>(go, duration);
  t->from = from;
  t->to = to;
  t->m_ProgressBar = bar;
  if (duration <= 0) {
    // The ends and the bar must be set by now, since OnUpdate works from them.
    t->Sample(1.0f, true);
    t->setEnabled(false);
  }
  return t;
}
