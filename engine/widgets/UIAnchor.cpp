/*
 * Places an object at a point of a rectangle, which is either its container's or the camera's
 * pixel rectangle. Apply picks a camera and the container's corners, computes the target in screen
 * pixels and converts it back to world space. If no usable camera exists, it works in the parent's
 * local space instead. Update repeats this every frame unless runOnlyOnce is set and a placement
 * has succeeded.
 */
#include "engine/widgets/UIAnchor.h"

#include <algorithm>

#include "engine/render/Camera.h"
#include "engine/widgets/UIPanel.h"
#include "engine/widgets/UIWidget.h"

namespace engine {

namespace {
// Fractions of width and height measured from the bottom left, so TopRight is (1, 1).
Vector2 SideFactor(UIAnchor::Side s) {
  switch (s) {
    case UIAnchor::Side::BottomLeft: return {0, 0};
    case UIAnchor::Side::Left: return {0, 0.5f};
    case UIAnchor::Side::TopLeft: return {0, 1};
    case UIAnchor::Side::Top: return {0.5f, 1};
    case UIAnchor::Side::TopRight: return {1, 1};
    case UIAnchor::Side::Right: return {1, 0.5f};
    case UIAnchor::Side::BottomRight: return {1, 0};
    case UIAnchor::Side::Bottom: return {0.5f, 0};
    case UIAnchor::Side::Center: return {0.5f, 0.5f};
  }
  errors::ArgumentOutOfRange("side");
}

std::shared_ptr<Camera> CameraForLayer(int layer) {
  const uint32_t bit = 1u << static_cast<uint32_t>(layer);
  for (auto& c : Camera::allCameras())
    if (static_cast<uint32_t>(c->cullingMask()) & bit) return c;
  // No camera draws the layer, so the main camera stands in; it may be null, which Apply handles.
  return Camera::main();
}
}  // namespace

void UIAnchor::Update() {
  if (runOnlyOnce && done_) return;
  Apply();
}

void UIAnchor::Apply() {
  const Vector2 f = SideFactor(side);
  auto t = transform();
  auto cam = uiCamera.lock();
  if (!cam) cam = CameraForLayer(gameObject()->layer());

  // The container's corners in world space (none: the screen).
  bool haveCorners = false;
  std::array<Vector3, 4> corners{};
  // A container with neither a widget nor a clipping panel yields no corners, and the object is
  // then anchored to the screen.
  if (auto c = container.lock()) {
    if (auto w = c->GetComponent<UIWidget>()) {
      corners = w->worldCorners();
      haveCorners = true;
    } else if (auto p = c->GetComponent<UIPanel>(); p && p->clipping() != UIPanel::Clipping::None) {
      corners = p->worldCorners();
      haveCorners = true;
    }
  }
  const float localZ = t->localPosition().z;
  if (cam && !cam->isDegenerate()) {
    Rect r = cam->pixelRect();
    if (haveCorners) {
      Vector3 a = cam->WorldToScreenPoint(corners[0]), b = cam->WorldToScreenPoint(corners[2]);
      // Corners 0 and 2 are opposite; min and fabs keep the size positive even if the view turns
      // them around.
      r = Rect(std::min(a.x, b.x), std::min(a.y, b.y), std::fabs(b.x - a.x), std::fabs(b.y - a.y));
    }
    const float depth = cam->WorldToScreenPoint(t->position()).z;
    // For example, an 800 pixel wide rectangle at x 0, side Right, a relative offset of -0.1 and a
    // pixel offset of -10 give 800 * 0.9 - 10 = 710.
    Vector3 s{r.x + r.width * (f.x + relativeOffset.x) + pixelOffset.x,
              r.y + r.height * (f.y + relativeOffset.y) + pixelOffset.y, depth};
    t->setPosition(cam->ScreenToWorldPoint(s));
  } else if (haveCorners) {
    // Without a camera, offsets are in the container's units.
    auto parent = t->parent();
    auto toLocal = [&](const Vector3& w) { return parent ? parent->InverseTransformPoint(w) : w; };
    Vector3 a = toLocal(corners[0]), b = toLocal(corners[2]);
    const float w = b.x - a.x, h = b.y - a.y;
    t->setLocalPosition({a.x + w * (f.x + relativeOffset.x) + pixelOffset.x, a.y + h * (f.y + relativeOffset.y) + pixelOffset.y, localZ});
  } else {
    // done_ stays false here, so a later Update tries again even with runOnlyOnce.
    return;  // nothing to anchor to
  }
  // The world-space placement may have changed the local z, so the saved value is put back.
  Vector3 lp = t->localPosition();
  lp.z = localZ;
  t->setLocalPosition(lp);
  done_ = true;
}

}  // namespace engine
