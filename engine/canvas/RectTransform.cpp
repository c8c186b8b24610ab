/*
 * Lays out a UI rectangle from its parent's rectangle, its anchors, pivot and size delta. The
 * Transform's local x and y hold the position, and anchoredPosition is derived from them by
 * subtracting the anchor reference point. Anything that moves that point therefore goes through
 * Change, which reads the anchored positions first and writes them back afterwards. Sizes aren't
 * cached: rect() asks parentRect(), which asks the parent's rect(), up to the root.
 */
#include "engine/canvas/RectTransform.h"

#include <cmath>
#include <utility>
#include <vector>

#include "engine/object/GameObject.h"

namespace engine {

namespace {
void CheckFinite(const Vector2& v, const char* what) {
  if (!std::isfinite(v.x) || !std::isfinite(v.y)) errors::Argument(std::string(what) + " must be finite");
}
}  // namespace

template <class F>
void RectTransform::Change(F&& f) {
  // These values have to be read before f runs: they are local position minus reference point, and
  // f shifts the reference points of this rectangle and its children. Read afterwards, they would
  // already contain the shift.
  const Vector2 own = anchoredPosition();
  std::vector<std::pair<std::shared_ptr<RectTransform>, Vector2>> kids;
  for (auto& child : transform()->childObjects()) {
    if (auto rt = child->GetComponent<RectTransform>()) kids.emplace_back(rt, rt->anchoredPosition());
  }
  f();
  setAnchoredPosition(own);
  for (auto& [rt, ap] : kids) rt->setAnchoredPosition(ap);
}

void RectTransform::setAnchorMin(const Vector2& v) {
  // Checked before Change, so a NaN or infinite value throws with the layout untouched.
  CheckFinite(v, "anchorMin");
  Change([&] { anchorMin_ = v; });
}
void RectTransform::setAnchorMax(const Vector2& v) {
  CheckFinite(v, "anchorMax");
  Change([&] { anchorMax_ = v; });
}
void RectTransform::setPivot(const Vector2& v) {
  CheckFinite(v, "pivot");
  Change([&] { pivot_ = v; });
}
void RectTransform::setSizeDelta(const Vector2& v) {
  CheckFinite(v, "sizeDelta");
  Change([&] { sizeDelta_ = v; });
}

void RectTransform::setRootRect(const Rect& r) {
  Change([&] {
    hasRootRect_ = true;
    rootRect_ = r;
  });
}

Rect RectTransform::parentRect() const {
  auto parent = transform()->parentObject();
  if (parent) {
    if (auto prt = parent->GetComponent<RectTransform>()) return prt->rect();
  }
  return hasRootRect_ ? rootRect_ : Rect();
}

Rect RectTransform::rect() const {
  const Rect p = parentRect();
  const float w = p.width * (anchorMax_.x - anchorMin_.x) + sizeDelta_.x;
  const float h = p.height * (anchorMax_.y - anchorMin_.y) + sizeDelta_.y;
  return Rect(-pivot_.x * w, -pivot_.y * h, w, h);
}

Vector2 RectTransform::AnchorReference() const {
  const Rect p = parentRect();
  // With anchors 0 and 1 and pivot 0.25, the reference lies a quarter of the way across the
  // parent; with equal anchors the pivot drops out.
  const float ax = anchorMin_.x + (anchorMax_.x - anchorMin_.x) * pivot_.x;
  const float ay = anchorMin_.y + (anchorMax_.y - anchorMin_.y) * pivot_.y;
  return {p.x + p.width * ax, p.y + p.height * ay};
}

Vector2 RectTransform::anchoredPosition() const {
  const Vector3 lp = transform()->localPosition();
  return Vector2(lp.x, lp.y) - AnchorReference();
}

void RectTransform::setAnchoredPosition(const Vector2& v) {
  CheckFinite(v, "anchoredPosition");
  auto t = transform();
  const Vector2 ref = AnchorReference();
  Vector3 lp = t->localPosition();
  lp.x = ref.x + v.x;
  lp.y = ref.y + v.y;
  t->setLocalPosition(lp);
}

Vector2 RectTransform::offsetMin() const {
  const Vector2 ap = anchoredPosition();
  return {ap.x - sizeDelta_.x * pivot_.x, ap.y - sizeDelta_.y * pivot_.y};
}

Vector2 RectTransform::offsetMax() const {
  const Vector2 ap = anchoredPosition();
  return {ap.x + sizeDelta_.x * (1 - pivot_.x), ap.y + sizeDelta_.y * (1 - pivot_.y)};
}

void RectTransform::setOffsetMin(const Vector2& v) {
  // Taken before setSizeDelta, which keeps the anchored position and so moves both edges. For
  // pivot x 1, offsetMax x -10 and v.x -100, the size delta becomes 90 and the anchored x -100 +
  // 90 * 1 = -10, leaving the far edge in place.
  const Vector2 mx = offsetMax();
  setSizeDelta(mx - v);
  setAnchoredPosition({v.x + sizeDelta_.x * pivot_.x, v.y + sizeDelta_.y * pivot_.y});
}

void RectTransform::setOffsetMax(const Vector2& v) {
  const Vector2 mn = offsetMin();
  setSizeDelta(v - mn);
  setAnchoredPosition({mn.x + sizeDelta_.x * pivot_.x, mn.y + sizeDelta_.y * pivot_.y});
}

void RectTransform::SetSizeWithCurrentAnchors(Axis axis, float size) {
  const Rect p = parentRect();
  Vector2 sd = sizeDelta_;
  if (axis == Axis::Horizontal) {
    // The anchors already supply part of the size: 70 wanted in a parent 400 wide with anchors 0
    // and 0.5 needs a size delta of 70 - 200 = -130.
    sd.x = size - p.width * (anchorMax_.x - anchorMin_.x);
  } else {
    sd.y = size - p.height * (anchorMax_.y - anchorMin_.y);
  }
  setSizeDelta(sd);
}

std::array<Vector3, 4> RectTransform::GetLocalCorners() const {
  const Rect r = rect();
  return {Vector3(r.xMin(), r.yMin(), 0), Vector3(r.xMin(), r.yMax(), 0), Vector3(r.xMax(), r.yMax(), 0),
          Vector3(r.xMax(), r.yMin(), 0)};
}

std::array<Vector3, 4> RectTransform::GetWorldCorners() const {
  auto c = GetLocalCorners();
  auto t = transform();
  for (auto& v : c) v = t->TransformPoint(v);
  return c;
}

}  // namespace engine
