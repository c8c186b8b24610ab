#pragma once
// Rectangle layout of the canvas UI. A RectTransform sits beside the object's Transform and
// drives its local x and y: the pivot of the rectangle is placed at the anchor reference
// point (the anchors' box inside the parent's rectangle, interpolated by the pivot) plus
// anchoredPosition. The size is the anchors' box size plus sizeDelta.
//
// The parent's rectangle is the parent object's RectTransform; a root canvas sizes its own
// to the screen (Canvas.h); without either the parent rectangle is empty, at the origin.
// When a rectangle changes, the anchored positions of its child rectangles are kept.
#include <array>
#include <memory>
#include <string>

#include "engine/math/Math.h"
#include "engine/object/Component.h"

namespace engine {

class RectTransform : public Component {
 public:
  enum class Axis : int { Horizontal = 0, Vertical = 1 };
  std::string typeName() const override { return "RectTransform"; }

  Vector2 anchorMin() const { return anchorMin_; }
  void setAnchorMin(const Vector2& v);
  Vector2 anchorMax() const { return anchorMax_; }
  void setAnchorMax(const Vector2& v);
  Vector2 pivot() const { return pivot_; }
  void setPivot(const Vector2& v);
  Vector2 sizeDelta() const { return sizeDelta_; }
  void setSizeDelta(const Vector2& v);
  // Position of the pivot relative to the anchor reference point.
  Vector2 anchoredPosition() const;
  void setAnchoredPosition(const Vector2& v);
  Vector2 offsetMin() const;
  void setOffsetMin(const Vector2& v);
  Vector2 offsetMax() const;
  void setOffsetMax(const Vector2& v);
  // The rectangle in local space (its pivot at the origin).
  Rect rect() const;
  void SetSizeWithCurrentAnchors(Axis axis, float size);
  // Bottom-left, top-left, top-right, bottom-right.
  std::array<Vector3, 4> GetLocalCorners() const;
  std::array<Vector3, 4> GetWorldCorners() const;

  // The rectangle this one is laid out in, in the parent's local space.
  Rect parentRect() const;
  // Rectangle the parent provides when it has no RectTransform (set by a root canvas on
  // itself: the screen in canvas units).
  void setRootRect(const Rect& r);

 private:
  Vector2 AnchorReference() const;
  // Runs a change of this rectangle keeping the anchored positions of this one and of the
  // child rectangles.
  template <class F>
  void Change(F&& f);
  Vector2 anchorMin_{0.5f, 0.5f};
  Vector2 anchorMax_{0.5f, 0.5f};
  Vector2 pivot_{0.5f, 0.5f};
  Vector2 sizeDelta_{100, 100};
  bool hasRootRect_ = false;
  Rect rootRect_;
};

}  // namespace engine
