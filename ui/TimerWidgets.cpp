/*
 * Forwards each countdown value or text straight to the wrapped widget, with no clamping, caching
 * or null check on the way.
 */
#include "ui/TimerWidgets.h"

#include "engine/widgets/UILabel.h"
#include "engine/widgets/UIProgressBar.h"

TimerSlider::TimerSlider(const std::shared_ptr<engine::UISlider>& s) : slider(s) {}

void TimerSlider::SetSliderValue(float value) { slider->setSliderValue(value); }

TimerLabel::TimerLabel(const std::shared_ptr<engine::UILabel>& l) : label(l) {}

void TimerLabel::SetLabelText(const std::string& text) { label->setText(text); }
