/*
 * Holds a 0..1 value and shows it by cutting or filling a foreground widget; a slider adds the way
 * back, from a screen point to a value. setValue clamps the input, compares the snapped values,
 * redraws through the virtual ForceUpdate and then invokes onChange. Pointer messages on a slider
 * enter the same path through ScreenToValue. The bar whose listeners are running sits in one
 * static pointer, which setValue puts back afterwards.
 */
#include "engine/widgets/UIProgressBar.h"

#include <cmath>

#include "engine/render/Camera.h"
#include "engine/widgets/UICamera.h"
#include "engine/widgets/UISprite.h"

namespace engine {

namespace {
UIProgressBar*& Current() {
  static UIProgressBar* c = nullptr;
  return c;
}
}  // namespace

UIProgressBar* UIProgressBar::current() { return Current(); }

float UIProgressBar::value() const {
  // raw_ stays unsnapped and is rounded on each read. Five steps make four intervals, so raw 0.6
  // gives round(2.4) / 4 = 0.5. One step or fewer means no snapping, which also avoids dividing by
  // zero.
  if (numberOfSteps > 1) return std::round(raw_ * (numberOfSteps - 1)) / static_cast<float>(numberOfSteps - 1);
  return raw_;
}

void UIProgressBar::setValue(float v) {
  if (std::isnan(v)) errors::Argument("value must be a number");
  const float before = value();
  raw_ = mathf::Clamp01(v);
  // Snapped values are compared: with five steps, going from 0.5 to 0.6 updates raw_ but neither
  // redraws nor notifies.
  if (value() == before) return;
  ForceUpdate();
  // A listener may set another bar, so the previous pointer is saved and restored, also when a
  // listener throws.
  UIProgressBar* prev = Current();
  Current() = this;
  try {
    onChange.Invoke();
  } catch (...) {
    Current() = prev;
    throw;
  }
  Current() = prev;
}

void UIProgressBar::ForceUpdate() {
  auto fg = foregroundWidget.lock();
  if (!fg) return;
  const float v = value();
  auto sprite = std::dynamic_pointer_cast<UISprite>(fg);
  if (sprite && sprite->type == UISprite::Type::Filled) {
    sprite->setFillAmount(v);
    sprite->invert = fillDirection == FillDirection::RightToLeft || fillDirection == FillDirection::TopToBottom;
    return;
  }
  switch (fillDirection) {
    case FillDirection::LeftToRight: fg->drawRegion = {0, 0, v, 1}; break;
    case FillDirection::RightToLeft: fg->drawRegion = {1 - v, 0, 1, 1}; break;
    case FillDirection::BottomToTop: fg->drawRegion = {0, 0, 1, v}; break;
    case FillDirection::TopToBottom: fg->drawRegion = {0, 1 - v, 1, 1}; break;
  }
  fg->MarkAsChanged();
}

void UISlider::OnAttached() {
  // Presses and drags on the slider's collider set the value.
  RegisterMethod("OnPress", [this](const Value& pressed) {
    if (pressed.is(Value::Kind::Bool) && pressed.asBool() && UICamera::currentTouch())
      setValue(ScreenToValue(UICamera::currentTouch()->pos));
  });
  RegisterMethod("OnDrag", [this](const Value&) {
    if (UICamera::currentTouch()) setValue(ScreenToValue(UICamera::currentTouch()->pos));
  });
}

float UISlider::ScreenToValue(const Vector2& screenPos) const {
  auto w = foregroundWidget.lock();
  if (!w) w = GetComponent<UIWidget>();
  if (!w) return value();
  auto cam = UICamera::FindCameraForLayer(w->gameObject()->layer());
  if (!cam || cam->isDegenerate()) return value();
  auto corners = w->worldCorners();
  // Corners 0 and 2 are diagonal opposites, so one pair gives the extent on both axes.
  Vector3 a = cam->WorldToScreenPoint(corners[0]), b = cam->WorldToScreenPoint(corners[2]);
  const bool horizontal = fillDirection == FillDirection::LeftToRight || fillDirection == FillDirection::RightToLeft;
  const float lo = horizontal ? a.x : a.y, hi = horizontal ? b.x : b.y, p = horizontal ? screenPos.x : screenPos.y;
  if (!(std::fabs(hi - lo) > 0)) return value();  // zero-size widget
  float v = mathf::Clamp01((p - lo) / (hi - lo));
  if (fillDirection == FillDirection::RightToLeft || fillDirection == FillDirection::TopToBottom) v = 1 - v;
  return v;
}

void UISlider::ForceUpdate() {
  UIProgressBar::ForceUpdate();
  auto t = thumb.lock();
  auto w = foregroundWidget.lock();
  if (!t || !w) return;
  auto c = w->worldCorners();
  const float v = value();
  Vector3 p;
  switch (fillDirection) {
    // Averaging two neighbouring corners gives the midpoint of an edge; v then runs from the start
    // edge to the end edge.
    case FillDirection::LeftToRight: p = Vector3::LerpUnclamped((c[0] + c[1]) * 0.5f, (c[2] + c[3]) * 0.5f, v); break;
    case FillDirection::RightToLeft: p = Vector3::LerpUnclamped((c[2] + c[3]) * 0.5f, (c[0] + c[1]) * 0.5f, v); break;
    case FillDirection::BottomToTop: p = Vector3::LerpUnclamped((c[0] + c[3]) * 0.5f, (c[1] + c[2]) * 0.5f, v); break;
    case FillDirection::TopToBottom: p = Vector3::LerpUnclamped((c[1] + c[2]) * 0.5f, (c[0] + c[3]) * 0.5f, v); break;
  }
  t->setPosition(p);
}

}  // namespace engine
