/*
 * Projects points and rays between world, viewport and screen space, and lists the cameras in
 * play. World points go through camera space to viewport and then screen coordinates; the way back
 * retraces those steps. Nothing is cached, so every conversion uses the current screen size,
 * transform and settings. Cameras enter a shared list when attached, and the lookups filter that
 * list at the time of the call.
 */
#include "engine/render/Camera.h"

#include <algorithm>
#include <cmath>

#include "engine/object/GameObject.h"
#include "engine/object/Transform.h"
#include "engine/render/CameraRender.h"
#include "engine/render/Texture.h"
#include "engine/runtime/Screen.h"

namespace engine {

namespace {

// Weak references, so being listed does not keep a camera alive. The order of attachment is the
// order the lookups report.
struct CameraRegistry {
  std::vector<std::weak_ptr<Camera>> cameras;
};

CameraRegistry& Reg() {
  static CameraRegistry r;
  return r;
}

bool Finite(const Vector3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

}  // namespace

void Camera::OnAttached() {
  auto& r = Reg();
  // Dead entries are removed only when another camera attaches, so readers of the list must still
  // skip them.
  std::erase_if(r.cameras, [](const std::weak_ptr<Camera>& w) {
    auto c = w.lock();
    return !c || c->destroyed();
  });
  r.cameras.push_back(std::static_pointer_cast<Camera>(shared_from_this()));
}

void Camera::setFieldOfView(float deg) {
  // NaN is refused first because it compares false with both limits. The upper limit keeps the
  // tangent of the half angle finite (about 115 at 179 degrees); 0 is accepted and makes a
  // perspective camera degenerate.
  if (std::isnan(deg)) errors::Argument("fieldOfView must be a number");
  fieldOfView_ = mathf::Clamp(deg, 0.0f, 179.0f);
}

// Both edges are clamped, not the size: x = -0.25 with width 0.5 gives edges 0 and 0.25, so 200
// pixels on a screen 800 wide. A negative width or height collapses to 0.
Rect Camera::pixelRect() const {
  const auto screen = DeviceProfile::CurrentScreen();
  const float sw = static_cast<float>(screen.width);
  const float sh = static_cast<float>(screen.height);
  // The viewport is clipped to the screen, as the engine does.
  float x0 = mathf::Clamp01(rect_.x), y0 = mathf::Clamp01(rect_.y);
  float x1 = mathf::Clamp01(rect_.x + rect_.width), y1 = mathf::Clamp01(rect_.y + rect_.height);
  if (x1 < x0) x1 = x0;
  if (y1 < y0) y1 = y0;
  return Rect(x0 * sw, y0 * sh, (x1 - x0) * sw, (y1 - y0) * sh);
}

void Camera::setTargetTexture(const std::shared_ptr<Object>& t) {
  // Held weakly: the caller must keep the texture alive, or the camera falls back to having no
  // target.
  target_ = t;
  if (std::dynamic_pointer_cast<RenderTexture>(t)) CameraRender::Hook();
}

void Camera::Render() { CameraRender::RenderOne(*this); }

int Camera::pixelWidth() const { return checked::RoundToInt32(pixelRect().width); }
int Camera::pixelHeight() const { return checked::RoundToInt32(pixelRect().height); }

float Camera::aspect() const {
  if (aspectSet_) return aspect_;
  Rect p = pixelRect();
  return p.height > 0 ? p.width / p.height : 0.0f;
}

// The negated comparisons also catch NaN. Negative aspects and orthographic sizes pass, since they
// only mirror the view.
bool Camera::isDegenerate() const {
  Rect p = pixelRect();
  if (!(p.width > 0) || !(p.height > 0)) return true;
  float a = aspect();
  if (!(std::fabs(a) > 0) || !std::isfinite(a)) return true;
  if (orthographic_) return !(std::fabs(orthographicSize_) > 0) || !std::isfinite(orthographicSize_);
  return !(fieldOfView_ > 0) || near_ == far_;
}

Vector3 Camera::WorldToViewportPoint(const Vector3& world) const {
  if (isDegenerate()) return Vector3::zero();
  auto t = transform();
  // Undoes position, then rotation; the transform's scale plays no part. With a 90 degree field of
  // view and aspect 1, camera-space (2, 0, 4) has half extents of 4 and lands at viewport (0.75,
  // 0.5, 4). Behind the camera the half extents turn negative, so x and y come out mirrored and z
  // stays negative.
  Vector3 c = Quaternion::Inverse(t->rotation()) * (world - t->position());
  float halfH, halfW;
  if (orthographic_) {
    halfH = orthographicSize_;
  } else {
    // A point on the camera plane has no projection: neutral result.
    if (!(std::fabs(c.z) > 0)) return Vector3::zero();
    halfH = c.z * std::tan(fieldOfView_ * 0.5f * kDeg2Rad);
  }
  halfW = halfH * aspect();
  if (!(std::fabs(halfH) > 0) || !(std::fabs(halfW) > 0)) return Vector3::zero();
  Vector3 v{(c.x / halfW + 1.0f) * 0.5f, (c.y / halfH + 1.0f) * 0.5f, c.z};
  return Finite(v) ? v : Vector3::zero();
}

Vector3 Camera::ViewportToScreenPoint(const Vector3& v) const {
  Rect p = pixelRect();
  return {p.x + v.x * p.width, p.y + v.y * p.height, v.z};
}

Vector3 Camera::ScreenToViewportPoint(const Vector3& s) const {
  Rect p = pixelRect();
  if (!(p.width > 0) || !(p.height > 0)) return Vector3::zero();
  return {(s.x - p.x) / p.width, (s.y - p.y) / p.height, s.z};
}

Vector3 Camera::WorldToScreenPoint(const Vector3& world) const {
  // Tested here as well, because a zero viewport point would otherwise become the corner of the
  // pixel rectangle instead of zero.
  if (isDegenerate()) return Vector3::zero();
  Vector3 v = WorldToViewportPoint(world);
  return ViewportToScreenPoint(v);
}

// Inverse of the projection above: viewport x 0.75 at depth 4, with 90 degrees and aspect 1, gives
// (1.5 - 1) * 4 = 2. In perspective, depth 0 collapses every viewport point onto the camera
// position.
Vector3 Camera::ViewportToCamera(const Vector3& v) const {
  float halfH = orthographic_ ? orthographicSize_ : v.z * std::tan(fieldOfView_ * 0.5f * kDeg2Rad);
  float halfW = halfH * aspect();
  return {(v.x * 2.0f - 1.0f) * halfW, (v.y * 2.0f - 1.0f) * halfH, v.z};
}

Vector3 Camera::ViewportToWorldPoint(const Vector3& viewport) const {
  if (isDegenerate()) return Vector3::zero();
  auto t = transform();
  Vector3 w = t->position() + t->rotation() * ViewportToCamera(viewport);
  return Finite(w) ? w : Vector3::zero();
}

Vector3 Camera::ScreenToWorldPoint(const Vector3& screen) const {
  if (isDegenerate()) return Vector3::zero();
  return ViewportToWorldPoint(ScreenToViewportPoint(screen));
}

Ray Camera::ViewportPointToRay(const Vector3& viewport) const {
  auto t = transform();
  const Vector3 forward = t->rotation() * Vector3::forward();
  if (isDegenerate()) return Ray(t->position(), forward);
  // With a near plane of 0 a perspective ray starts at the camera itself; its direction still
  // holds because it is taken at depth 1.
  Vector3 onNear = ViewportToWorldPoint(Vector3(viewport.x, viewport.y, near_));
  if (orthographic_) return Ray(onNear, forward);
  // The direction through the point one unit in front of the camera.
  Vector3 dir = ViewportToWorldPoint(Vector3(viewport.x, viewport.y, 1.0f)) - t->position();
  if (!(dir.sqrMagnitude() > 0)) dir = forward;
  return Ray(onNear, dir);
}

Ray Camera::ScreenPointToRay(const Vector3& screen) const {
  if (isDegenerate()) {
    auto t = transform();
    return Ray(t->position(), t->rotation() * Vector3::forward());
  }
  return ViewportPointToRay(ScreenToViewportPoint(screen));
}

std::vector<std::shared_ptr<Camera>> Camera::allCameras() {
  std::vector<std::shared_ptr<Camera>> out;
  GetAllCameras(out);
  return out;
}

int Camera::GetAllCameras(std::vector<std::shared_ptr<Camera>>& out) {
  out.clear();
  for (const auto& w : Reg().cameras) {
    auto c = w.lock();
    if (!c || c->destroyed() || !c->ownerUnchecked()) continue;
    if (c->isActiveAndEnabled()) out.push_back(std::move(c));
  }
  return static_cast<int>(out.size());
}

// The earliest attached match wins, and a tagged camera that is disabled or inactive is passed
// over. Each call builds a fresh list.
std::shared_ptr<Camera> Camera::main() {
  for (auto& c : allCameras()) {
    if (c->CompareTag("MainCamera")) return c;
  }
  return nullptr;
}

void Camera::ResetForTests() {
  Reg().cameras.clear();
}

}  // namespace engine
