/*
 * Turns requested values into callbacks: DoScroll either reports at once or appends a tween to one
 * reusable sequence, whose updates go through Report.
 */
#include "ui/widgets2/ScrollNumber.h"

#include <cmath>

#include "engine/tween/Tween.h"
#include "engine/widgets/UILabel.h"

using namespace engine;

void ScrollNumber::Report(int64_t v) {
  if (OnScrollCall) {
    Callback fn = OnScrollCall;  // the callback may replace itself
    fn(Args{Value(v)});
  }
}

void ScrollNumber::DoScroll(int64_t value, float duration) {
  // A sequence killed from outside (a kill of every tween) is replaced.
  if (!sequence || !sequence->IsActive()) {
    text = gameObject()->GetComponent<UILabel>();
    sequence = tween::Tweens::NewSequence();
    sequence->SetAutoKill(false);
  }
  if (isFirst && oldValue != 0) {
    // Held weakly so that a queued roll does not keep the component alive.
    std::weak_ptr<ScrollNumber> weak = std::static_pointer_cast<ScrollNumber>(shared_from_this());
    auto roll = tween::Tweens::To(static_cast<double>(oldValue), static_cast<double>(value), duration, [weak](double v) {
      auto self = weak.lock();
      if (!self || self->destroyed()) return;
      self->Report(checked::ToInt64(std::floor(v)));
    });
    sequence->Append(roll);
  } else {
    Report(value);
  }
  // Stored at once, not when the roll ends: with 10, 20 and 30 requested quickly, the third
  // request rolls from 20.
  oldValue = value;
  newValue = value;
  isFirst = true;
}

void ScrollNumber::OnDestroy() {
  if (sequence) sequence->Kill();
  sequence.reset();
}
