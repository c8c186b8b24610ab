/*
 * Holds a widget's size, pivot, depth and colour, and derives its corners, visibility and anchored
 * placement from them. Setters store the value and end in MarkAsChanged, which raises the change
 * count and tells UIPanel; size changes first pass through SizeChanged to refit the collider and
 * call the subclass hook. Corners are computed on demand from pivot and size. UpdateAnchors works
 * the other way round: it finds the edges from the anchor targets, then derives the position and
 * size.
 */
#include "engine/widgets/UIWidget.h"

#include <cmath>

#include "engine/object/GameObject.h"
#include "engine/render/Material.h"
#include "engine/render/Physics.h"
#include "engine/render/Texture.h"
#include "engine/widgets/UIAnchor.h"
#include "engine/widgets/UIPanel.h"

namespace engine {

void UIWidget::setWidth(int w) {
  w = w < 0 ? 0 : w;
  if (w == width_) return;
  width_ = w;
  // With an aspectRatio of 2, a width of 300 sets the height to 150. The field is written
  // directly, not through setHeight, so SizeChanged runs once with both sides final.
  if (keepAspectRatio == AspectRatioSource::BasedOnWidth && aspectRatio > 0)
    height_ = std::max(0, checked::RoundToInt32(w / static_cast<double>(aspectRatio)));
  SizeChanged();
}

void UIWidget::setHeight(int h) {
  h = h < 0 ? 0 : h;
  if (h == height_) return;
  height_ = h;
  if (keepAspectRatio == AspectRatioSource::BasedOnHeight && aspectRatio > 0)
    width_ = std::max(0, checked::RoundToInt32(h * static_cast<double>(aspectRatio)));
  SizeChanged();
}

// Takes both sides as given without applying aspectRatio, and reports a change even when the size
// is the same.
void UIWidget::SetDimensions(int w, int h) {
  width_ = w < 0 ? 0 : w;
  height_ = h < 0 ? 0 : h;
  SizeChanged();
}

void UIWidget::SizeChanged() {
  // The collider is fitted first, so the OnSizeChanged hook already sees it in the new size.
  if (autoResizeBoxCollider) ResizeCollider();
  OnSizeChanged();
  MarkAsChanged();
}

void UIWidget::setPivot(Pivot p) {
  const int i = static_cast<int>(p);
  if (i < 0 || i > 8) errors::ArgumentOutOfRange("pivot");
  if (p == pivot_) return;
  pivot_ = p;
  if (autoResizeBoxCollider) ResizeCollider();
  MarkAsChanged();
}

void UIWidget::setPivotIndex(int index) {
  if (index < 0 || index > 8) errors::ArgumentOutOfRange("pivot");
  setPivot(static_cast<Pivot>(index));
}

Vector2 UIWidget::PivotOffset(Pivot p) {
  const int i = static_cast<int>(p);
  if (i < 0 || i > 8) errors::ArgumentOutOfRange("pivot");
  // Pivots run row by row from the top left, three to a row. Index 5 is column 2, row 1, giving
  // (1, 0.5), the middle of the right edge; y counts upwards from the bottom.
  const int col = i % 3, row = i / 3;
  return {col * 0.5f, 1.0f - row * 0.5f};
}

void UIWidget::setDepth(int d) {
  if (d == depth_) return;
  depth_ = d;
  MarkAsChanged();
}

void UIWidget::setColor(const Color& c) {
  if (c == color_) return;
  color_ = c;
  MarkAsChanged();
}

void UIWidget::setAlpha(float a) {
  // Going through setColor means an unchanged alpha reports no change.
  Color c = color_;
  c.a = a;
  setColor(c);
}

float UIWidget::finalAlpha() const {
  auto p = panel();
  return color_.a * (p ? p->finalAlpha() : 1.0f);
}

std::array<Vector3, 4> UIWidget::localCorners() const {
  Vector2 po = pivotOffset();
  const float x0 = -po.x * width_, y0 = -po.y * height_;
  const float x1 = x0 + width_, y1 = y0 + height_;
  // The order is bottom left, top left, top right, bottom right. localCenter and TargetRect rely
  // on corners 0 and 2 being opposite. A 100 by 50 widget with a centre pivot spans -50..50 and
  // -25..25.
  return {Vector3(x0, y0, 0), Vector3(x0, y1, 0), Vector3(x1, y1, 0), Vector3(x1, y0, 0)};
}

std::array<Vector3, 4> UIWidget::worldCorners() const {
  auto t = transform();
  auto c = localCorners();
  for (auto& v : c) v = t->TransformPoint(v);
  return c;
}

Vector3 UIWidget::localCenter() const {
  auto c = localCorners();
  return (c[0] + c[2]) * 0.5f;
}

std::shared_ptr<UIPanel> UIWidget::panel() const {
  auto go = ownerUnchecked();
  if (!go || go->destroyed()) return nullptr;
  return go->GetComponentInParent<UIPanel>(true);
}

const void* UIWidget::materialKey() const { return material().get(); }
const void* UIWidget::textureKey() const { return mainTexture().get(); }

bool UIWidget::hasGeometry() const {
  if (destroyed() || !ownerUnchecked() || !isActiveAndEnabled()) return false;
  if (width_ <= 0 || height_ <= 0) return false;
  // Written as a negated comparison so that a NaN alpha counts as invisible too.
  if (!(finalAlpha() > 0.001f)) return false;
  return materialKey() != nullptr || textureKey() != nullptr;
}

void UIWidget::MarkAsChanged() {
  ++changeCount_;
  UIPanel::WidgetChanged(*this);
}

void UIWidget::Invalidate(bool includeChildren) {
  if (!includeChildren) {
    MarkAsChanged();
    return;
  }
  // The children are searched with the same flag and each reports its own change, so their counts
  // rise as well.
  for (auto& w : gameObject()->GetComponentsInChildren<UIWidget>(true)) w->MarkAsChanged();
}

void UIWidget::ResetAnchors() { UpdateAnchors(); }

void UIWidget::SetAnchor(const std::shared_ptr<Transform>& target, int left, int bottom, int right, int top) {
  // Left and bottom are tied to the target's low edges, right and top to its high ones. Offsets
  // add to the coordinate, so a margin of 10 all round is 10, 10, -10, -10.
  leftAnchor = {target, 0, left};
  bottomAnchor = {target, 0, bottom};
  rightAnchor = {target, 1, right};
  topAnchor = {target, 1, top};
  UpdateAnchors();
}

namespace {
// The target's rectangle (left, bottom, right, top) in the space of `space` (world when null).
Vector4 TargetRect(const Transform& target, const std::shared_ptr<Transform>& space) {
  auto go = target.gameObject();
  std::array<Vector3, 4> c;
  if (auto w = go->GetComponent<UIWidget>()) {
    c = w->worldCorners();
  } else if (auto p = go->GetComponent<UIPanel>()) {
    c = p->worldCorners();
  } else {
    const Vector3 p0 = target.position();
    // A target with neither widget nor panel shrinks to a point, so the relative part has no
    // effect and only the absolute offset counts.
    c = {p0, p0, p0, p0};
  }
  if (space)
    for (auto& v : c) v = space->InverseTransformPoint(v);
  return {c[0].x, c[0].y, c[2].x, c[2].y};
}
}  // namespace

void UIWidget::UpdateAnchors() {
  if (isAnchored()) {
    auto t = transform();
    auto parent = t->parent();
    const Vector3 pos = t->localPosition();
    const Vector2 po = pivotOffset();
    // The edges start from the present placement, so a side whose target is missing stays where it
    // is.
    float left = pos.x - po.x * width_, bottom = pos.y - po.y * height_;
    float right = left + width_, top = bottom + height_;
    auto side = [&](const UIAnchorPoint& a, bool horizontal, float& out) {
      auto target = a.target.lock();
      if (!target) return;
      // The rectangle is taken in the parent's space because the result is written to
      // localPosition.
      const Vector4 r = TargetRect(*target, parent);
      const float lo = horizontal ? r.x : r.y, hi = horizontal ? r.z : r.w;
      // For a target spanning 0 to 200, relative 0.5 and absolute 10 place the edge at 110.
      out = lo + (hi - lo) * a.relative + static_cast<float>(a.absolute);
    };
    side(leftAnchor, true, left);
    side(rightAnchor, true, right);
    side(bottomAnchor, false, bottom);
    side(topAnchor, false, top);
    // Edges that cross give a size of 0, not a negative one.
    const int w = std::max(0, checked::RoundToInt32(right - left));
    const int h = std::max(0, checked::RoundToInt32(top - bottom));
    // The pivot point is placed using the new rounded size, so left and bottom stay exact. This
    // comes before SetDimensions, whose hooks then find the widget already in position.
    t->setLocalPosition({left + po.x * w, bottom + po.y * h, pos.z});
    if (w != width_ || h != height_) SetDimensions(w, h);
  }
  // Applied last, after the size is settled, and also for widgets without anchored sides.
  if (auto a = GetComponent<UIAnchor>()) a->Apply();
}

void UIWidget::ResizeCollider() {
  auto box = GetComponent<BoxCollider>();
  if (!box) return;
  Vector3 c = localCenter();
  // Only x and y follow the widget; the depth position and thickness of the box are kept.
  box->center = Vector3(c.x, c.y, box->center.z);
  box->size = Vector3(static_cast<float>(width_), static_cast<float>(height_), box->size.z);
}

}  // namespace engine
