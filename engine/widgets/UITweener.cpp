/*
 * Moves a factor between 0 and 1 over time and lets each tweener subclass turn it into a position,
 * rotation, scale, colour, alpha or size. Update picks the time delta, Advance spends it on the
 * delay and then on the factor, and Sample passes the result to OnUpdate. Only the Once style
 * reaches Finish, which disables the tweener and runs its callbacks. UIPlayTween starts a group of
 * tweeners and counts those callbacks to learn when the whole group is done.
 */
#include "engine/widgets/UITweener.h"

#include <algorithm>
#include <cmath>

#include "engine/object/Transform.h"
#include "engine/runtime/Log.h"
#include "engine/runtime/Time.h"
#include "engine/widgets/UIPanel.h"
#include "engine/widgets/UIWidget.h"

namespace engine {

// ---- UIEventList -----------------------------------------------------------------------------

void UIEventList::Add(Fn fn, bool oneShot) {
  // Calling an empty std::function throws, so such entries never enter the list.
  if (!fn) return;
  items_.push_back({++nextId_, std::move(fn), oneShot});
}

void UIEventList::Set(Fn fn) {
  items_.clear();
  Add(std::move(fn), false);
}

void UIEventList::Execute() {
  // Callbacks may add to, clear or replace the list while it runs, so the loop walks a copy. An
  // entry removed during the pass is therefore still called in it.
  auto copy = items_;
  for (auto& item : copy) {
    // Erased by id before the call, so the entry is gone even if the callback throws or runs the
    // list again.
    if (item.oneShot) std::erase_if(items_, [&](const Item& i) { return i.id == item.id; });
    item.fn();
  }
}

// ---- UITweener -------------------------------------------------------------------------------

namespace {
// Null except while Finish is running callbacks.
UITweener* g_current = nullptr;
}

UITweener* UITweener::current() { return g_current; }

void UITweener::setDuration(float d) { duration_ = d > 0 ? d : 0; }

void UITweener::setTweenFactor(float f) { factor_ = mathf::Clamp01(f); }

// The factor is left where it is: reversing at 0.3 travels back from 0.3 to 0 instead of jumping
// to 1.
void UITweener::Play(bool forward) {
  forward_ = forward;
  setEnabled(true);
}

void UITweener::Toggle() { forward_ = !forward_; }

void UITweener::ResetToBeginning() {
  // Clearing started_ makes the next Advance load the delay afresh.
  started_ = false;
  factor_ = forward_ ? 0.0 : 1.0;
  Sample(static_cast<float>(factor_), false);
}

void UITweener::Sample(float f, bool isFinished) { OnUpdate(mathf::Clamp01(f), isFinished); }

void UITweener::Update() {
  const double delta = ignoreTimeScale ? Time::unscaledDeltaTime() : Time::deltaTime();
  Advance(delta > 0 ? delta : 0.0);
}

void UITweener::Advance(double delta) {
  // The delay is read once per start, so changing it while waiting has no effect until the next
  // reset.
  if (!started_) {
    started_ = true;
    delayLeft_ = delay > 0 ? delay : 0;
  }
  if (delayLeft_ > 0) {
    // With 0.1 left to wait and a delta of 0.25, the remaining 0.15 moves the factor in this same
    // call.
    const double used = std::min(delta, delayLeft_);
    delayLeft_ -= used;
    delta -= used;
    if (delayLeft_ > 0) return;
  }
  const bool instant = duration_ <= 0;
  const double step = instant ? 0 : delta / duration_;
  factor_ += forward_ ? step : -step;
  switch (style) {
    case Style::Loop:
      if (instant) {
        // A zero-length loop rests at the end of its direction and never finishes.
        factor_ = forward_ ? 1.0 : 0.0;
      } else if (factor_ > 1.0) {
        factor_ -= std::floor(factor_);
      } else if (factor_ < 0.0) {
        // Floor rounds downwards, so this works below zero as well: -0.25 minus -1 gives 0.75.
        factor_ -= std::floor(factor_);
      }
      break;
    case Style::PingPong:
      if (instant) {
        factor_ = forward_ ? 1.0 : 0.0;
      } else {
        // Fold back and forth until inside 0..1.
        while (factor_ > 1.0 || factor_ < 0.0) {
          // A long step may need several folds: 2.4 becomes -0.4 moving backwards, then 0.4 moving
          // forwards.
          if (factor_ > 1.0) {
            factor_ = 2.0 - factor_;
            forward_ = false;
          } else {
            factor_ = -factor_;
            forward_ = true;
          }
        }
      }
      break;
    case Style::Once:
      // The end of the current direction finishes (the start it leaves from does not).
      if (instant || (forward_ && factor_ >= 1.0) || (!forward_ && factor_ <= 0.0)) {
        // Setting the exact end removes any overshoot before Finish samples it.
        factor_ = forward_ ? 1.0 : 0.0;
        Finish();
        return;
      }
      factor_ = std::clamp(factor_, 0.0, 1.0);
      break;
  }
  Sample(static_cast<float>(factor_), false);
}

void UITweener::Finish() {
  Sample(static_cast<float>(factor_), true);
  // Disabled before the callbacks run, so a callback can call Play again and the tweener stays
  // enabled.
  setEnabled(false);
  // A callback may finish another tweener, so the outer one is remembered and restored, also when
  // a callback throws.
  UITweener* prev = g_current;
  g_current = this;
  try {
    onFinished.Execute();
  } catch (...) {
    g_current = prev;
    throw;
  }
  g_current = prev;
}

// ---- members -------------------------------------------------------------------------------

Vector3 TweenPosition::value() const {
  return worldSpace ? transformRef().position() : transformRef().localPosition();
}
void TweenPosition::setValue(const Vector3& v) {
  if (worldSpace) {
    transformRef().setPosition(v);
  } else {
    transformRef().setLocalPosition(v);
  }
}

Vector3 TweenRotation::value() const { return transformRef().localEulerAngles(); }
void TweenRotation::setValue(const Vector3& e) { transformRef().setLocalRotation(Quaternion::Euler(e)); }

Vector3 TweenScale::value() const { return transformRef().localScale(); }
void TweenScale::setValue(const Vector3& v) { transformRef().setLocalScale(v); }

float TweenAlpha::value() const {
  if (auto w = GetComponent<UIWidget>()) return w->alpha();
  if (auto p = GetComponent<UIPanel>()) return p->alpha();
  return 0;
}
void TweenAlpha::setValue(float a) {
  if (auto w = GetComponent<UIWidget>()) {
    w->setAlpha(a);
  } else if (auto p = GetComponent<UIPanel>()) {
    p->setAlpha(a);
  }
}

Color TweenColor::value() const {
  auto w = GetComponent<UIWidget>();
  return w ? w->color() : Color::white();
}
void TweenColor::setValue(const Color& c) {
  if (auto w = GetComponent<UIWidget>()) w->setColor(c);
}
void TweenColor::OnUpdate(float f, bool) {
  const float g = 1.0f - f;
  setValue({from.r * g + to.r * f, from.g * g + to.g * f, from.b * g + to.b * f, from.a * g + to.a * f});
}

int TweenWidth::value() const {
  auto w = GetComponent<UIWidget>();
  return w ? w->width() : 0;
}
void TweenWidth::setValue(int v) {
  if (auto w = GetComponent<UIWidget>()) w->setWidth(v);
}
void TweenWidth::OnUpdate(float f, bool) {
  // Computed in double and rounded to nearest, halves away from zero: from 100 to 105 at 0.5 gives
  // 102.5, stored as 103.
  setValue(static_cast<int>(std::lround(from * (1.0 - f) + to * static_cast<double>(f))));
}

int TweenHeight::value() const {
  auto w = GetComponent<UIWidget>();
  return w ? w->height() : 0;
}
void TweenHeight::setValue(int v) {
  if (auto w = GetComponent<UIWidget>()) w->setHeight(v);
}
void TweenHeight::OnUpdate(float f, bool) {
  setValue(static_cast<int>(std::lround(from * (1.0 - f) + to * static_cast<double>(f))));
}

// ---- UIPlayTween -----------------------------------------------------------------------------

void UIPlayTween::Play(bool forward) {
  auto target = tweenTarget.lock();
  // A target handle that doesn't resolve falls back to this component's own object.
  if (!target) target = gameObject();
  std::vector<std::shared_ptr<UITweener>> tweens;
  if (includeChildren) {
    tweens = target->GetComponentsInChildren<UITweener>(true);
  } else {
    tweens = target->GetComponents<UITweener>();
  }
  std::erase_if(tweens, [this](const std::shared_ptr<UITweener>& t) { return t->tweenGroup != tweenGroup; });
  const int gen = ++generation_;
  // The full count is set before the first tweener starts, so the group can't be taken as finished
  // while others are still to be started.
  running_ = static_cast<int>(tweens.size());
  if (tweens.empty()) {
    onFinished.Execute();
    return;
  }
  auto self = std::static_pointer_cast<UIPlayTween>(shared_from_this());
  std::weak_ptr<UIPlayTween> weak = self;
  for (auto& t : tweens) {
    bool fwd = forward;
    if (playDirection == UITweener::Direction::Reverse) fwd = !forward;
    // Each tweener turns against its own current direction here, and the forward argument is
    // ignored.
    if (playDirection == UITweener::Direction::Toggle) fwd = t->direction() != UITweener::Direction::Forward;
    if (!t->gameObject()->activeSelf()) t->gameObject()->SetActive(true);
    t->Play(fwd);
    // Must follow Play, because the start depends on the direction just set: factor 0 forwards, 1
    // backwards.
    if (resetOnPlay) t->ResetToBeginning();
    // The callback holds only a weak reference, so a waiting tweener does not keep this component
    // alive.
    t->onFinished.AddOneShot([weak, gen] {
      auto p = weak.lock();
      // A later Play started over: finishes of the earlier one no longer count.
      if (!p || p->destroyed() || p->generation_ != gen) return;
      if (--p->running_ == 0) p->onFinished.Execute();
    });
  }
}

}  // namespace engine
