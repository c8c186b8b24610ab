#pragma once
// A widget-toolkit tween that moves a progress bar's value from `from` to `to`.
#include <memory>
#include <string>

#include "engine/widgets/UIProgressBar.h"
#include "engine/widgets/UITweener.h"

class TweenProgressBar : public engine::UITweener {
 public:
  std::string typeName() const override { return "TweenProgressBar"; }
  float from = 0;
  float to = 1;
  // The bar; the one on this tween's object when not set.
  engine::Handle<engine::UIProgressBar> m_ProgressBar;
  // A value scripts keep with the tween; the tween itself neither reads nor writes it.
  float cachedProgress = 0;

  // The bar's value (0 without a bar).
  float value();
  void setValue(float v);

  // Starts the tween on the bar's object with this duration and no delay; a duration of 0 or
  // less samples the end at once and leaves the tween disabled.
  static std::shared_ptr<TweenProgressBar> Begin(const std::shared_ptr<engine::UIProgressBar>& bar, float duration,
                                                 float from, float to);
  void SetStartToCurrentValue() { from = value(); }
  void SetEndToCurrentValue() { to = value(); }
  void SetCurrentValueToStart() { setValue(from); }
  void SetCurrentValueToEnd() { setValue(to); }

 protected:
  void OnUpdate(float factor, bool isFinished) override;

 private:
  std::shared_ptr<engine::UIProgressBar> bar();
};
