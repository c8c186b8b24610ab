#pragma once
// Scroll views and what they move with: scroll bars, the drag-scroll forwarder on content
// items, the spring that eases a panel (SpringPanel) or any object (SpringPosition) to a
// target, and the toolkit helpers for widget bounds and template children.
//
// A scroll view sits on the object of a clipping panel; its content is the widgets below it.
// Moving the content by d (MoveRelative) adds d to the object's local position and takes it
// from the panel's clip offset, so the clip region stays where it is on screen while the
// content slides under it. Content bounds are in the panel's local space (they do not change
// when the content moves) and are cached until InvalidateBounds.
//
// Dragging (Press / Drag, from UIDragScrollView on content objects): each drag delta (screen
// pixels, converted to the panel's parent space through the camera that shows the layer) is
// masked to the movement axes and moved. While the content is outside its bounds a
// MomentumAndSpring view moves half the delta (rubber band); the others are put back within
// bounds at once. Each step blends the momentum towards momentumAmount / 100 of the step:
// m = m + 0.67 (step * momentumAmount / 100 - m). On release a view that restricts within its
// panel is restricted (instantly without drag effect). While `IsLock` is set drags move nothing.
//
// Gliding (LateUpdate, unscaled time, not pressed): the momentum is the distance still to
// glide; each frame it decays by exp(-9 dt) and the content moves by the part that decayed.
// A glide that leaves the bounds stops and springs back (MomentumAndSpring) or is put back at
// once (Momentum). A momentum below 0.0001 (squared length) stops.
//
// Restricting: the clip region (shrunk by the clip softness when soft-clipping) must lie
// inside the content bounds on every restricted axis; content smaller than the region keeps
// its left edge at the region's left and its top edge at the region's top. Not instant and
// MomentumAndSpring: a SpringPanel (strength 8) takes the content there; otherwise it moves
// there at once and the momentum stops.
//
// Spring maths (SpringPanel, SpringPosition): each frame the position moves by the fraction
// 1 - exp(-strength * dt) of the way left (unscaled dt unless ignoreTimeScale is off); once the
// rest is below 0.1 (squared length 0.01) it snaps to the target, disables itself and runs
// onFinished.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/math/Math.h"
#include "engine/object/Component.h"
#include "engine/object/GameObject.h"
#include "engine/widgets/UIProgressBar.h"
#include "engine/widgets/UITweener.h"

namespace engine {

class UIPanel;
class UIWidget;

class UIScrollBar : public UIProgressBar {
 public:
  std::string typeName() const override { return "UIScrollBar"; }
  // The visible share of the content (0..1; NaN raises ArgumentException).
  float barSize() const { return barSize_; }
  void setBarSize(float s);

 private:
  float barSize_ = 1;
};

class UIScrollView : public MonoBehaviour {
 public:
  enum class Movement : int { Horizontal = 0, Vertical = 1, Unrestricted = 2, Custom = 3 };
  enum class DragEffect : int { None = 0, Momentum = 1, MomentumAndSpring = 2 };
  std::string typeName() const override { return "UIScrollView"; }

  Movement movement = Movement::Horizontal;
  DragEffect dragEffect = DragEffect::MomentumAndSpring;
  Vector2 customMovement{1, 0};
  bool restrictWithinPanel = true;
  float momentumAmount = 35;
  float scrollWheelFactor = 0.25f;
  // The momentum (distance still to glide), settable.
  Vector3 currentMomentum;
  // Scroll-wheel input not yet turned into momentum (the next LateUpdate does it).
  float scrollAmount = 0;
  Handle<UIScrollBar> horizontalScrollBar;
  Handle<UIScrollBar> verticalScrollBar;
  // Run when a drag moves the content for the first time after a press (replaced on set).
  std::function<void()> onDragStarted;
  std::function<void()> onDragFinished;

  // Process-wide scroll lock the game sets while another control owns the gesture.
  static inline bool IsLock = false;

  bool canMoveHorizontally() const;
  bool canMoveVertically() const;
  bool isDragging() const { return pressed_ && dragStarted_; }
  std::shared_ptr<UIPanel> panel() const;

  // The content bounds in the panel's local space (computed when invalid).
  const Bounds& bounds();
  void InvalidateBounds() { boundsValid_ = false; }

  // Moves the content (see above); subclasses may keep their own viewport instead.
  virtual void MoveRelative(const Vector3& relative);
  // Moves the content by a world-space offset.
  void MoveAbsolute(const Vector3& absolute);
  // Brings the clip region back within the content bounds along the given axes; true when it
  // had to move.
  virtual bool RestrictWithinBounds(bool instant, bool horizontal, bool vertical);
  bool RestrictWithinBounds(bool instant) { return RestrictWithinBounds(instant, true, true); }
  // The offset that would bring the content within the region (zero on axes that fit).
  Vector3 CalculateConstrainOffset(bool horizontal, bool vertical);

  // Places the content: x 0 shows its left edge, 1 its right edge; y 0 its top, 1 its bottom
  // (only the axes the view can move).
  void SetDragAmount(float x, float y, bool updateScrollbars);
  // Stops every movement and shows the start (drag amount 0, 0).
  void ResetPosition();
  // Sets the scroll bars from the content position (recalculating the bounds first).
  void UpdateScrollbars(bool recalculateBounds);
  // Stops the momentum and the spring.
  void DisableSpring();

  // Pointer input (from UIDragScrollView or a game's own forwarder).
  void Press(bool pressed);
  void Drag(const Vector2& screenDelta);
  void Scroll(float delta);

  void Start() override;
  void LateUpdate() override;

 protected:
  void OnAttached() override;

 private:
  Vector3 ScreenDeltaToLocal(const Vector2& screenDelta) const;
  Vector4 ViewRegion() const;  // centre x, y, size x, y (softness removed)
  void OnScrollBarChange(bool horizontal);
  Bounds bounds_;
  bool boundsValid_ = false;
  bool pressed_ = false;
  bool dragStarted_ = false;
  bool updatingBars_ = false;
};

// Forwards presses, drags and the scroll wheel on its object to a scroll view (the nearest in
// the parents when none is set).
class UIDragScrollView : public MonoBehaviour {
 public:
  std::string typeName() const override { return "UIDragScrollView"; }
  Handle<UIScrollView> scrollView;
  std::shared_ptr<UIScrollView> target() const;

 protected:
  void OnAttached() override;
};

// Eases a panel's object to a local position, moving the clip offset the other way (as the
// scroll view's MoveRelative does).
class SpringPanel : public MonoBehaviour {
 public:
  std::string typeName() const override { return "SpringPanel"; }
  Vector3 target;
  float strength = 10;
  bool ignoreTimeScale = true;
  UIEventList onFinished;
  // Gets or adds the spring on the object, aims it and enables it.
  static std::shared_ptr<SpringPanel> Begin(const std::shared_ptr<GameObject>& go, const Vector3& pos, float strength);
  void Update() override;
  // One step of dt seconds.
  void Advance(float dt);
};

// Eases an object to a position (local, or world with worldSpace).
class SpringPosition : public MonoBehaviour {
 public:
  std::string typeName() const override { return "SpringPosition"; }
  Vector3 target;
  float strength = 10;
  bool worldSpace = false;
  bool ignoreTimeScale = true;
  UIEventList onFinished;
  static std::shared_ptr<SpringPosition> Begin(const std::shared_ptr<GameObject>& go, const Vector3& pos,
                                               float strength);
  void Update() override;
  void Advance(float dt);
  static SpringPosition* current();
};

// The part of the way left that a spring of `strength` covers in dt seconds.
float SpringFactor(float strength, float dt);

class UITools {
 public:
  // Instantiates the template as the last child of parent (or a scene root for null) with the
  // template's local position, rotation and scale, on the parent's layer (its whole subtree);
  // a null template makes an empty object. The copy is named like the template.
  static std::shared_ptr<GameObject> AddChild(const std::shared_ptr<GameObject>& parent,
                                              const std::shared_ptr<GameObject>& prefab);
  // Bounds, in relativeTo's local space, of the corners of every widget on content and below
  // it (inactive objects and disabled widgets only with considerInactive); zero bounds at the
  // origin when there is none.
  static Bounds CalculateRelativeWidgetBounds(const Transform& relativeTo, const Transform& content,
                                              bool considerInactive);
  // The same for an object's own widgets, inactive ones included.
  static Bounds CalculateRelativeWidgetBounds(const Transform& t) { return CalculateRelativeWidgetBounds(t, t, true); }
};

}  // namespace engine
