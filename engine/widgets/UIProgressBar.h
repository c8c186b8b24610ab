#pragma once
// Progress bars and sliders. The value (0..1, optionally snapped to numberOfSteps) drives
// the foreground widget: a Filled sprite gets it as fill amount, any other widget as its
// draw region along the fill direction. Sliders also take their value from presses and
// drags on their collider, and place their thumb at the value.
#include <memory>
#include <string>

#include "engine/object/GameObject.h"
#include "engine/render/Multicast.h"
#include "engine/widgets/UIWidget.h"

namespace engine {

class UIProgressBar : public MonoBehaviour {
 public:
  enum class FillDirection : int { LeftToRight = 0, RightToLeft = 1, BottomToTop = 2, TopToBottom = 3 };
  std::string typeName() const override { return "UIProgressBar"; }

  float value() const;
  // NaN raises ArgumentException; other values are clamped to 0..1. Listeners of onChange
  // hear of a change (current() is this bar while they run).
  void setValue(float v);
  int numberOfSteps = 0;
  FillDirection fillDirection = FillDirection::LeftToRight;
  Handle<UIWidget> foregroundWidget;
  Handle<Transform> thumb;
  Multicast<> onChange;

  // Applies the value to the foreground (and the thumb) now.
  virtual void ForceUpdate();
  static UIProgressBar* current();

  void Start() override { ForceUpdate(); }

 protected:
  float raw_ = 1.0f;
};

class UISlider : public UIProgressBar {
 public:
  std::string typeName() const override { return "UISlider"; }
  float sliderValue() const { return value(); }
  void setSliderValue(float v) { setValue(v); }
  // The value at a screen point, along the foreground (or the slider's own widget).
  float ScreenToValue(const Vector2& screenPos) const;
  void ForceUpdate() override;

 protected:
  void OnAttached() override;
};

}  // namespace engine
