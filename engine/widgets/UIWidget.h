#pragma once
// The widget base of the 2D toolkit: a rectangle of width x height pixels around a pivot, with
// a depth (drawing order inside its panel) and a colour. Widgets belong to the nearest panel
// among their objects' ancestors (their own object included); the panel batches them into
// draw calls (UIPanel.h) when it renders. Sprites, labels and textures derive from it.
//
// Pivot indexes: 0 TopLeft, 1 Top, 2 TopRight, 3 Left, 4 Center, 5 Right, 6 BottomLeft,
// 7 Bottom, 8 BottomRight. Corners are listed bottom-left, top-left, top-right, bottom-right.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/math/Math.h"
#include "engine/object/Component.h"
#include "engine/object/Object.h"
#include "engine/object/Transform.h"

namespace engine {

class Material;
class Texture;
class UIPanel;
class UIWidget;

// One batch of consecutive widgets of a panel that share material and texture.
class UIDrawCall {
 public:
  std::weak_ptr<UIPanel> panel;
  int renderQueue = 0;
  int depthStart = 0;
  int depthEnd = 0;
  // Position among the panel's draw calls.
  int index = 0;
  const void* materialKey = nullptr;
  const void* textureKey = nullptr;
  std::vector<std::weak_ptr<UIWidget>> widgets;
};

// One side of a widget anchored to another object: the side sits at `relative` of the way
// across the target's rectangle (0 its left or bottom, 1 its right or top) plus `absolute`
// pixels. The target's rectangle is its widget's, else its panel's corners, else its position.
struct UIAnchorPoint {
  Handle<Transform> target;
  float relative = 0;
  int absolute = 0;
  bool isSet() const { return static_cast<bool>(target); }
};

class UIWidget : public MonoBehaviour {
 public:
  enum class Pivot : int { TopLeft = 0, Top, TopRight, Left, Center, Right, BottomLeft, Bottom, BottomRight };
  enum class AspectRatioSource : int { Free = 0, BasedOnWidth = 1, BasedOnHeight = 2 };

  std::string typeName() const override { return "UIWidget"; }

  // Sizes are whole pixels; negative values are stored as 0 (a zero-size widget draws nothing
  // and its collider cannot be hit).
  int width() const { return width_; }
  void setWidth(int w);
  int height() const { return height_; }
  void setHeight(int h);
  void SetDimensions(int w, int h);
  Vector2 localSize() const { return {static_cast<float>(width_), static_cast<float>(height_)}; }

  Pivot pivot() const { return pivot_; }
  void setPivot(Pivot p);
  // By index 0..8 (ArgumentOutOfRangeException otherwise).
  void setPivotIndex(int index);
  // The pivot's relative position in the rectangle: x 0 left .. 1 right, y 0 bottom .. 1 top.
  Vector2 pivotOffset() const { return PivotOffset(pivot_); }
  static Vector2 PivotOffset(Pivot p);

  int depth() const { return depth_; }
  void setDepth(int d);
  Color color() const { return color_; }
  void setColor(const Color& c);
  float alpha() const { return color_.a; }
  void setAlpha(float a);
  // The widget's alpha times its panel's final alpha.
  float finalAlpha() const;

  AspectRatioSource keepAspectRatio = AspectRatioSource::Free;
  float aspectRatio = 1.0f;
  // When set, size changes resize the BoxCollider on this object to the widget's rectangle.
  bool autoResizeBoxCollider = false;
  // The visible part of the rectangle (x0, y0, x1, y1 in 0..1); progress bars use it.
  Vector4 drawRegion{0, 0, 1, 1};

  // Local-space geometry (the object's own units: one pixel per unit).
  std::array<Vector3, 4> localCorners() const;
  std::array<Vector3, 4> worldCorners() const;
  Vector3 localCenter() const;

  // The panel this widget belongs to (nearest in the parents, inactive ones included).
  std::shared_ptr<UIPanel> panel() const;
  // The draw call the widget ended in at the last render; null before it or when the widget
  // draws nothing (no material or texture, zero size, invisible, inactive).
  std::shared_ptr<UIDrawCall> drawCall() const { return drawCall_.lock(); }

  // Material and texture the widget draws with (null for a plain widget: it draws nothing).
  virtual std::shared_ptr<Material> material() const { return nullptr; }
  virtual std::shared_ptr<Texture> mainTexture() const { return nullptr; }
  // Batch identity; widgets with equal keys in a row share a draw call.
  virtual const void* materialKey() const;
  virtual const void* textureKey() const;
  // Whether the widget produces geometry now.
  bool hasGeometry() const;

  void MarkAsChanged();
  // Marks this widget (and with includeChildren every widget below it) changed.
  void Invalidate(bool includeChildren);
  int changeCount() const { return changeCount_; }
  // Sides anchored to other objects (applied at Start and by UpdateAnchors).
  UIAnchorPoint leftAnchor, rightAnchor, bottomAnchor, topAnchor;
  bool isAnchored() const {
    return leftAnchor.isSet() || rightAnchor.isSet() || bottomAnchor.isSet() || topAnchor.isSet();
  }
  // Anchors every side to one target with relative 0 / 1 and these pixel offsets.
  void SetAnchor(const std::shared_ptr<Transform>& target, int left, int bottom, int right, int top);
  // Re-applies the side anchors and the anchor component on this object, if any.
  void ResetAnchors();
  void UpdateAnchors();
  // Sizes the BoxCollider of this object to the rectangle (centre on the rectangle, depth
  // kept), when there is one.
  void ResizeCollider();
  // Size from the content (sprite frame, texture, printed text); the base does nothing.
  virtual void MakePixelPerfect() {}

  void Start() override {
    if (isAnchored()) UpdateAnchors();
  }
  void OnEnable() override { MarkAsChanged(); }
  void OnDisable() override { MarkAsChanged(); }

 protected:
  // After a size change (labels re-flow their text).
  virtual void OnSizeChanged() {}

 private:
  friend class UIPanel;
  void SizeChanged();
  int width_ = 100;
  int height_ = 100;
  Pivot pivot_ = Pivot::Center;
  int depth_ = 0;
  Color color_ = Color::white();
  int changeCount_ = 0;
  std::weak_ptr<UIDrawCall> drawCall_;
};

}  // namespace engine
