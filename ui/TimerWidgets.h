#pragma once
// The widget sides of a countdown bar (TimerManager): the toolkit's slider and label behind
// ITimerSlider / ITimerLabel. The widget is held by handle: once the engine has destroyed it,
// a set raises the destroyed-object error (MissingReferenceException), which the bar owner
// reports; a widget never set raises NullReferenceException.
#include <memory>
#include <string>

#include "core/TimerManager.h"
#include "engine/object/Object.h"

namespace engine {
class UISlider;
class UILabel;
}  // namespace engine

class TimerSlider : public ITimerSlider {
 public:
  explicit TimerSlider(const std::shared_ptr<engine::UISlider>& slider);
  void SetSliderValue(float value) override;
  engine::Handle<engine::UISlider> slider;
};

class TimerLabel : public ITimerLabel {
 public:
  explicit TimerLabel(const std::shared_ptr<engine::UILabel>& label);
  void SetLabelText(const std::string& text) override;
  engine::Handle<engine::UILabel> label;
};
