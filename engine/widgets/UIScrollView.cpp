/*
 * Moves a panel's content under its clip region in response to drags, the wheel, scroll bars and
 * springs. Most movement ends in MoveRelative, which shifts the object and its clip offset in
 * opposite directions and then refreshes the bars; SetDragAmount does the same shift itself for
 * absolute placement. Drag and Scroll feed a momentum that LateUpdate spends frame by frame, and
 * RestrictWithinBounds corrects overshoot, at once or through a SpringPanel. The springs share
 * SpringFactor for their easing. Cached content bounds underlie the limits and the bar values, so
 * they must be invalidated when the content changes.
 */
#include "engine/widgets/UIScrollView.h"

#include <cmath>

#include "engine/render/Camera.h"
#include "engine/runtime/Time.h"
#include "engine/widgets/UICamera.h"
#include "engine/widgets/UIPanel.h"
#include "engine/widgets/UIWidget.h"

namespace engine {

float SpringFactor(float strength, float dt) {
  // The negated comparisons also send NaN to 0, so a bad strength or time step moves nothing.
  if (!(strength > 0) || !(dt > 0)) return 0;
  // The exponential makes the easing independent of frame rate: at strength 8 one step of 0.1 s
  // covers 1 - exp(-0.8) = 0.55 of the way, and two steps of 0.05 s cover the same.
  return 1.0f - std::exp(-strength * dt);
}

// ---- UIScrollBar -----------------------------------------------------------------------------

void UIScrollBar::setBarSize(float s) {
  if (std::isnan(s)) errors::Argument("barSize must be a number");
  barSize_ = mathf::Clamp01(s);
}

// ---- UIScrollView ----------------------------------------------------------------------------

void UIScrollView::OnAttached() {
  RegisterMethod("OnScroll", [this](const Value& v) {
    if (v.is(Value::Kind::Float) || v.is(Value::Kind::Double) || v.is(Value::Kind::Int32)) Scroll(static_cast<float>(v.asDouble()));
  });
}

void UIScrollView::Start() {
  // Scroll bars moved by the user move the content.
  std::weak_ptr<UIScrollView> weak = std::static_pointer_cast<UIScrollView>(shared_from_this());
  // The listener holds a weak pointer, so a bar neither keeps the view alive nor moves one that
  // has been destroyed.
  if (auto h = horizontalScrollBar.lock())
    h->onChange.Add([weak] {
      if (auto s = weak.lock(); s && !s->destroyed()) s->OnScrollBarChange(true);
    });
  if (auto v = verticalScrollBar.lock())
    v->onChange.Add([weak] {
      if (auto s = weak.lock(); s && !s->destroyed()) s->OnScrollBarChange(false);
    });
  UpdateScrollbars(true);
}

bool UIScrollView::canMoveHorizontally() const {
  return movement == Movement::Horizontal || movement == Movement::Unrestricted ||
         (movement == Movement::Custom && customMovement.x != 0);
}

bool UIScrollView::canMoveVertically() const {
  return movement == Movement::Vertical || movement == Movement::Unrestricted ||
         (movement == Movement::Custom && customMovement.y != 0);
}

std::shared_ptr<UIPanel> UIScrollView::panel() const { return GetComponent<UIPanel>(); }

const Bounds& UIScrollView::bounds() {
  // Adding, resizing or hiding widgets does not reset this flag by itself; InvalidateBounds,
  // ResetPosition or UpdateScrollbars(true) has to follow such a change.
  if (!boundsValid_) {
    bounds_ = UITools::CalculateRelativeWidgetBounds(*transform(), *transform(), false);
    boundsValid_ = true;
  }
  return bounds_;
}

void UIScrollView::MoveRelative(const Vector3& relative) {
  auto t = transform();
  t->setLocalPosition(t->localPosition() + relative);
  if (auto p = panel()) {
    Vector2 co = p->clipOffset();
    p->setClipOffset({co.x - relative.x, co.y - relative.y});
  }
  UpdateScrollbars(false);
}

void UIScrollView::MoveAbsolute(const Vector3& absolute) {
  auto t = transform();
  Vector3 a = t->InverseTransformPoint(absolute);
  // Subtracting the transformed origin cancels the translation, leaving just the rotation and
  // scale applied to the offset.
  Vector3 b = t->InverseTransformPoint(Vector3::zero());
  MoveRelative(a - b);
}

Vector4 UIScrollView::ViewRegion() const {
  auto p = panel();
  if (!p) return {};
  Vector4 r = p->finalClipRegion();
  if (p->clipping() == UIPanel::Clipping::SoftClip) {
    r.z -= 2 * p->clipSoftness.x;
    r.w -= 2 * p->clipSoftness.y;
  }
  // Softness is taken from both sides, so a width of 20 with softness 15 would come out as -10; an
  // empty region is used instead.
  r.z = std::max(0.0f, r.z);
  r.w = std::max(0.0f, r.w);
  return r;
}

Vector3 UIScrollView::CalculateConstrainOffset(bool horizontal, bool vertical) {
  const Bounds& b = bounds();
  const Vector4 r = ViewRegion();
  const Vector3 bmin = b.min(), bmax = b.max();
  const float rminX = r.x - r.z * 0.5f, rmaxX = r.x + r.z * 0.5f;
  const float rminY = r.y - r.w * 0.5f, rmaxY = r.y + r.w * 0.5f;
  Vector3 off;
  if (horizontal) {
    if (bmax.x - bmin.x <= r.z) {
      off.x = rminX - bmin.x;  // smaller than the view: left edges meet
    } else if (bmin.x > rminX) {
      // With the region at -50..50 and content at -30..270 there is a gap of 20 on the left: the
      // offset is -20, and moving the content by it brings the region to -30..70. The content is
      // wider than the region here, so at most one of the two gap branches can hold.
      off.x = rminX - bmin.x;
    } else if (bmax.x < rmaxX) {
      off.x = rmaxX - bmax.x;
    }
  }
  if (vertical) {
    if (bmax.y - bmin.y <= r.w) {
      off.y = rmaxY - bmax.y;  // top edges meet
    } else if (bmax.y < rmaxY) {
      off.y = rmaxY - bmax.y;
    } else if (bmin.y > rminY) {
      off.y = rminY - bmin.y;
    }
  }
  // In the panel's space the content stays and a content move of d shifts the region by -d:
  // these are the content moves that put the region's edges where they belong.
  return off;
}

bool UIScrollView::RestrictWithinBounds(bool instant, bool horizontal, bool vertical) {
  auto p = panel();
  if (!p) return false;
  const Vector3 contentMove = CalculateConstrainOffset(horizontal, vertical);
  // Offsets up to 0.1 units count as in place, which keeps rounding errors from starting a new
  // spring or move.
  if (contentMove.sqrMagnitude() <= 0.01f) return false;
  if (!instant && dragEffect == DragEffect::MomentumAndSpring) {
    // The spring gets an absolute local position, so it must be aimed again if something else
    // moves the content. This branch leaves currentMomentum as it is, unlike the instant one.
    SpringPanel::Begin(gameObject(), transform()->localPosition() + contentMove, 8);
  } else {
    MoveRelative(contentMove);
    currentMomentum = Vector3::zero();
    scrollAmount = 0;
  }
  return true;
}

void UIScrollView::SetDragAmount(float x, float y, bool updateScrollbars) {
  auto p = panel();
  if (!p) return;
  // A running spring would pull the content back to its old target on its next update.
  DisableSpring();
  const Bounds& b = bounds();
  const Vector4 r = ViewRegion();
  const Vector2 co = p->clipOffset();
  Vector2 next = co;
  if (canMoveHorizontally()) {
    // Region left edge from the content's left (0) to where the right edges meet (1).
    const float left = mathf::LerpUnclamped(b.min().x, b.max().x - r.z, x);
    // Just the distance from the present edge to the wanted one is added, so the region's own base
    // position does not matter.
    next.x = co.x + (left - (r.x - r.z * 0.5f));
  }
  if (canMoveVertically()) {
    // Region top edge from the content's top (0) to where the bottom edges meet (1).
    const float top = mathf::LerpUnclamped(b.max().y, b.min().y + r.w, y);
    next.y = co.y + (top - (r.y + r.w * 0.5f));
  }
  // Moving the region by +d is moving the content by -d.
  const Vector3 contentMove(co.x - next.x, co.y - next.y, 0);
  auto t = transform();
  // MoveRelative is bypassed because it always rewrites the scroll bars, even when one of them
  // caused this move. A subclass that overrides MoveRelative is therefore not told of it.
  t->setLocalPosition(t->localPosition() + contentMove);
  p->setClipOffset(next);
  if (updateScrollbars) UpdateScrollbars(false);
}

void UIScrollView::ResetPosition() {
  // SetDragAmount reads the bounds and refreshes the bars without recalculating, so the cache has
  // to be dropped first.
  InvalidateBounds();
  currentMomentum = Vector3::zero();
  scrollAmount = 0;
  SetDragAmount(0, 0, true);
}

void UIScrollView::UpdateScrollbars(bool recalculateBounds) {
  if (recalculateBounds) InvalidateBounds();
  if (!panel()) return;
  auto h = horizontalScrollBar.lock();
  auto v = verticalScrollBar.lock();
  if (!h && !v) return;
  const Bounds& b = bounds();
  const Vector4 r = ViewRegion();
  // setValue calls onChange synchronously, which leads back to OnScrollBarChange; the flag stops
  // that from moving the content again.
  updatingBars_ = true;
  auto apply = [](UIScrollBar& bar, float content, float view, float offsetFromStart) {
    // Content that fits has no scroll range; returning here keeps the division below away from a
    // zero or negative divisor.
    if (content <= view || content <= 0) {
      bar.setBarSize(1);
      bar.setValue(0);
      return;
    }
    bar.setBarSize(view / content);
    // Content 300, view 100 and offset 50 give a size of 0.33 and a value of 50 / 200 = 0.25.
    // While the content is dragged past an edge, setValue clamps the result.
    bar.setValue(offsetFromStart / (content - view));
  };
  if (h) apply(*h, b.size().x, r.z, (r.x - r.z * 0.5f) - b.min().x);
  // The vertical offset is measured down from the content's top, so the bar's value grows as lower
  // content comes into view.
  if (v) apply(*v, b.size().y, r.w, b.max().y - (r.y + r.w * 0.5f));
  updatingBars_ = false;
}

void UIScrollView::OnScrollBarChange(bool horizontal) {
  if (updatingBars_) return;
  auto h = horizontalScrollBar.lock();
  auto v = verticalScrollBar.lock();
  // Both bars are read whichever one moved, because SetDragAmount places both axes in one call.
  const float x = h ? h->value() : 0;
  const float y = v ? v->value() : 0;
  (void)horizontal;
  SetDragAmount(x, y, false);
}

void UIScrollView::DisableSpring() {
  // The component is disabled, not removed, so SpringPanel::Begin can reuse it. currentMomentum is
  // untouched; callers that want the glide stopped clear it themselves.
  if (auto sp = GetComponent<SpringPanel>()) sp->setEnabled(false);
}

void UIScrollView::Press(bool pressed) {
  if (pressed) {
    currentMomentum = Vector3::zero();
    scrollAmount = 0;
    DisableSpring();
    pressed_ = true;
    dragStarted_ = false;
    return;
  }
  // A release without a matching press is ignored and does not run onDragFinished.
  if (!pressed_) return;
  // Cleared before the callback, so isDragging is already false there. The callback also runs for
  // a press that never became a drag.
  pressed_ = false;
  auto p = panel();
  // The instant argument is true for None alone, yet Momentum snaps back too, since
  // RestrictWithinBounds springs just for MomentumAndSpring.
  if (restrictWithinPanel && p && p->clipping() != UIPanel::Clipping::None)
    RestrictWithinBounds(dragEffect == DragEffect::None, canMoveHorizontally(), canMoveVertically());
  // Calling a copy lets the callback replace onDragFinished while it runs.
  if (auto fn = onDragFinished) fn();
}

Vector3 UIScrollView::ScreenDeltaToLocal(const Vector2& d) const {
  auto t = transform();
  auto parent = t->parent();
  auto cam = UICamera::FindCameraForLayer(gameObject()->layer());
  Vector3 world(d.x, d.y, 0);
  if (cam) {
    const Vector3 fwd = cam->transform()->rotation() * Vector3::forward();
    // Depth of the panel along the camera's view direction. ScreenToWorldPoint needs it so that,
    // under a perspective camera, the content keeps pace with the pointer.
    const float dist = Vector3::Dot(t->position() - cam->transform()->position(), fwd);
    // The difference of two unprojected points cancels the camera's position and leaves a pure
    // offset.
    world = cam->ScreenToWorldPoint(Vector3(d.x, d.y, dist)) - cam->ScreenToWorldPoint(Vector3(0, 0, dist));
    // localPosition is expressed in the parent's space, so the offset is converted to that and not
    // to the view's own space.
    return parent ? parent->InverseTransformVector(world) : world;
  }
  return world;
}

void UIScrollView::Drag(const Vector2& screenDelta) {
  // A drag blocked by the lock does not count as started, so onDragStarted waits for the first one
  // that gets through.
  if (!pressed_ || IsLock) return;
  if (!dragStarted_) {
    dragStarted_ = true;
    if (auto fn = onDragStarted) fn();
  }
  Vector3 d = ScreenDeltaToLocal(screenDelta);
  switch (movement) {
    case Movement::Horizontal: d.y = 0; break;
    case Movement::Vertical: d.x = 0; break;
    case Movement::Unrestricted: break;
    case Movement::Custom:
      d.x *= customMovement.x;
      d.y *= customMovement.y;
      break;
  }
  d.z = 0;
  auto p = panel();
  const bool restrict = restrictWithinPanel && p && p->clipping() != UIPanel::Clipping::None;
  // Tested before the move: the step that first crosses the edge still counts in full, and halving
  // begins with the next one.
  const bool outside = restrict && CalculateConstrainOffset(canMoveHorizontally(), canMoveVertically()).sqrMagnitude() > 0.01f;
  if (outside && dragEffect == DragEffect::MomentumAndSpring) d = d * 0.5f;
  const float k = momentumAmount * 0.01f;
  // A steady step of 10 with momentumAmount 35 aims at 3.5: from rest the momentum becomes 2.35,
  // then 3.12. A halved step feeds it half as much.
  currentMomentum = currentMomentum + (d * k - currentMomentum) * 0.67f;
  MoveRelative(d);
  // When this has to correct the position it also zeroes the momentum, so a drag against the edge
  // leaves no glide.
  if (restrict && dragEffect != DragEffect::MomentumAndSpring) {
    RestrictWithinBounds(true, canMoveHorizontally(), canMoveVertically());
  }
}

void UIScrollView::Scroll(float delta) {
  if (IsLock) return;
  // Several wheel events in one frame add up here; input that arrives during a press waits until
  // the release.
  scrollAmount += delta;
}

void UIScrollView::LateUpdate() {
  const float dt = Time::unscaledDeltaTime();
  if (scrollAmount != 0 && !pressed_) {
    // A delta of 0.1 at the default factor of 0.25 adds 2.5 units of glide. A view that moves both
    // ways spends it on the vertical axis.
    const float amount = scrollAmount * scrollWheelFactor * 100;
    Vector3 m = currentMomentum;
    if (canMoveVertically()) {
      m.y -= amount;
    } else if (canMoveHorizontally()) {
      m.x -= amount;
    }
    currentMomentum = m;
    scrollAmount = 0;
  }
  if (pressed_ || dragEffect == DragEffect::None) return;
  if (currentMomentum.sqrMagnitude() < 0.0001f) {
    currentMomentum = Vector3::zero();
    return;
  }
  // A negative time step counts as zero, since it would make the momentum grow. At 0.016 s the
  // factor is about 0.87, so a momentum of 100 moves the content by roughly 13 in that frame.
  const float keep = std::exp(-9.0f * (dt > 0 ? dt : 0));
  const Vector3 next = currentMomentum * keep;
  const Vector3 step = currentMomentum - next;
  currentMomentum = next;
  MoveRelative(step);
  auto p = panel();
  if (restrictWithinPanel && p && p->clipping() != UIPanel::Clipping::None &&
      CalculateConstrainOffset(canMoveHorizontally(), canMoveVertically()).sqrMagnitude() > 0.01f) {
    // Cleared first because the spring branch of RestrictWithinBounds does not do so, and a
    // leftover glide would work against the spring.
    currentMomentum = Vector3::zero();
    RestrictWithinBounds(dragEffect == DragEffect::Momentum, canMoveHorizontally(), canMoveVertically());
  }
}

// ---- UIDragScrollView ------------------------------------------------------------------------

std::shared_ptr<UIScrollView> UIDragScrollView::target() const {
  if (auto s = scrollView.lock()) return s;
  // The parents are searched at each event, so an item moved under another view forwards to that
  // one without further setup.
  return gameObject()->GetComponentInParent<UIScrollView>(true);
}

void UIDragScrollView::OnAttached() {
  RegisterMethod("OnPress", [this](const Value& v) {
    // A payload that is not a bool counts as a release.
    if (auto s = target(); s && s->isActiveAndEnabled()) s->Press(v.is(Value::Kind::Bool) && v.asBool());
  });
  RegisterMethod("OnDrag", [this](const Value& v) {
    if (auto s = target(); s && s->isActiveAndEnabled()) s->Drag(v.is(Value::Kind::Vector2) ? v.asVector2() : Vector2{});
  });
  RegisterMethod("OnScroll", [this](const Value& v) {
    if (auto s = target(); s && s->isActiveAndEnabled() && (v.is(Value::Kind::Float) || v.is(Value::Kind::Double)))
      s->Scroll(static_cast<float>(v.asDouble()));
  });
}

// ---- SpringPanel / SpringPosition ----------------------------------------------------------

std::shared_ptr<SpringPanel> SpringPanel::Begin(const std::shared_ptr<GameObject>& go, const Vector3& pos,
                                                float strength) {
  if (!go) errors::ArgumentNull("go");
  // One spring per object is reused, so a new call redirects a running spring instead of adding a
  // rival.
  auto sp = go->GetComponent<SpringPanel>();
  if (!sp) sp = go->AddComponent<SpringPanel>();
  sp->target = pos;
  sp->strength = strength;
  // Callbacks meant for the previous target are dropped; add new ones after Begin returns, not
  // before.
  sp->onFinished.Clear();
  sp->setEnabled(true);
  return sp;
}

void SpringPanel::Update() { Advance(ignoreTimeScale ? Time::unscaledDeltaTime() : Time::deltaTime()); }

void SpringPanel::Advance(float dt) {
  auto t = transform();
  const Vector3 before = t->localPosition();
  Vector3 after = before + (target - before) * SpringFactor(strength, dt);
  bool done = false;
  if ((after - target).sqrMagnitude() < 0.01f) {
    // Snapping before the difference is taken lets the last step cover the whole rest, so position
    // and clip offset both land exactly.
    after = target;
    done = true;
  }
  const Vector3 moved = after - before;
  if (auto sv = GetComponent<UIScrollView>()) {
    // The scroll view moves content and clip offset together (and subclasses their own view).
    const bool wasEnabled = enabled();
    sv->MoveRelative(moved);
    (void)wasEnabled;
  } else {
    t->setLocalPosition(after);
    if (auto p = GetComponent<UIPanel>()) {
      Vector2 co = p->clipOffset();
      p->setClipOffset({co.x - moved.x, co.y - moved.y});
    }
  }
  if (done) {
    // Disabled before the callbacks run, so a callback that calls Begin again leaves the spring
    // enabled.
    setEnabled(false);
    onFinished.Execute();
  }
}

namespace {
// Set just while a SpringPosition runs onFinished; at other times current() does not identify a
// spring.
SpringPosition* g_springCurrent = nullptr;
}

SpringPosition* SpringPosition::current() { return g_springCurrent; }

std::shared_ptr<SpringPosition> SpringPosition::Begin(const std::shared_ptr<GameObject>& go, const Vector3& pos,
                                                      float strength) {
  if (!go) errors::ArgumentNull("go");
  auto sp = go->GetComponent<SpringPosition>();
  if (!sp) sp = go->AddComponent<SpringPosition>();
  sp->target = pos;
  sp->strength = strength;
  sp->onFinished.Clear();
  sp->setEnabled(true);
  return sp;
}

void SpringPosition::Update() { Advance(ignoreTimeScale ? Time::unscaledDeltaTime() : Time::deltaTime()); }

void SpringPosition::Advance(float dt) {
  auto t = transform();
  // The target is read in the same space as this position, so worldSpace has to match how the
  // target was given.
  const Vector3 before = worldSpace ? t->position() : t->localPosition();
  Vector3 after = before + (target - before) * SpringFactor(strength, dt);
  bool done = false;
  if ((after - target).sqrMagnitude() < 0.01f) {
    after = target;
    done = true;
  }
  if (worldSpace) {
    t->setPosition(after);
  } else {
    t->setLocalPosition(after);
  }
  if (done) {
    setEnabled(false);
    // A callback can advance another spring to its end, so the outer one is put back afterwards.
    SpringPosition* prev = g_springCurrent;
    g_springCurrent = this;
    onFinished.Execute();
    g_springCurrent = prev;
  }
}

// ---- UITools ---------------------------------------------------------------------------------

namespace {
void SetLayerRecursively(const std::shared_ptr<GameObject>& go, int layer) {
  go->setLayer(layer);
  auto t = go->transform();
  for (int i = 0; i < t->childCount(); ++i) SetLayerRecursively(t->GetChild(i)->gameObject(), layer);
}
}  // namespace

std::shared_ptr<GameObject> UITools::AddChild(const std::shared_ptr<GameObject>& parent,
                                              const std::shared_ptr<GameObject>& prefab) {
  std::shared_ptr<GameObject> go;
  if (prefab) {
    go = GameObject::Instantiate(prefab, parent ? parent->transform() : nullptr, false);
    if (!go) return nullptr;
    go->setName(prefab->name());
  } else {
    go = GameObject::Create("GameObject");
    if (parent) go->transform()->SetParent(parent->transform(), false);
  }
  // Done last, when the copied children exist, so the whole subtree gets the parent's layer.
  if (parent) SetLayerRecursively(go, parent->layer());
  return go;
}

Bounds UITools::CalculateRelativeWidgetBounds(const Transform& relativeTo, const Transform& content,
                                              bool considerInactive) {
  auto go = content.gameObject();
  bool any = false;
  Vector3 mn, mx;
  for (auto& w : go->GetComponentsInChildren<UIWidget>(considerInactive)) {
    // An active object can still carry a disabled widget, so the widget's own state is checked
    // too.
    if (!considerInactive && !w->isActiveAndEnabled()) continue;
    for (auto& c : w->worldCorners()) {
      // All the corners are converted one by one, because a widget rotated against relativeTo can
      // have its extremes at any of them.
      const Vector3 p = relativeTo.InverseTransformPoint(c);
      // The first corner seeds both limits; starting from zero would stretch the bounds to the
      // origin.
      if (!any) {
        mn = mx = p;
        any = true;
      } else {
        mn = Vector3(std::min(mn.x, p.x), std::min(mn.y, p.y), std::min(mn.z, p.z));
        mx = Vector3(std::max(mx.x, p.x), std::max(mx.y, p.y), std::max(mx.z, p.z));
      }
    }
  }
  if (!any) return Bounds(Vector3::zero(), Vector3::zero());
  // Bounds takes a centre and a full size: corners spanning -30..270 give centre 120 and size 300.
  return Bounds((mn + mx) * 0.5f, mx - mn);
}

}  // namespace engine
