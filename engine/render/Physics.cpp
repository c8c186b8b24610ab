/*
 * Answers ray queries by testing the live colliders one by one, and moves character controllers
 * with the same queries. Colliders enter a weak list on attach, and All turns it into strong
 * references to the live ones. RaycastAll filters them by layer, calls the shape's IntersectRay
 * and sorts the hits, and Raycast takes the nearest. Shapes report distance along a unit world ray
 * and a world-space normal. CharacterController::Move probes sideways and then vertically with
 * single rays, and SimpleMove adds gravity before calling it.
 */
#include "engine/render/Physics.h"

#include <algorithm>
#include <cmath>

#include "engine/object/GameObject.h"
#include "engine/object/Transform.h"
#include "engine/runtime/Time.h"

namespace engine {

namespace {

// Weak pointers, so being registered does not keep a collider alive.
std::vector<std::weak_ptr<Collider>>& Colliders() {
  static std::vector<std::weak_ptr<Collider>> list;
  return list;
}

constexpr float kTiny = 1e-12f;

// Ray in the local space of `t`: the same parameter t reaches the same point in both spaces,
// because the map is affine (the local direction is not normalised on purpose).
void ToLocal(const Transform& t, const Ray& ray, Vector3* o, Vector3* d) {
  const Matrix4x4 m = t.worldToLocalMatrix();
  *o = m.MultiplyPoint3x4(ray.origin);
  *d = m.MultiplyVector(ray.direction);
}

}  // namespace

void Collider::OnAttached() {
  auto& l = Colliders();
  // Dead entries are swept out on each attach, which keeps the list from growing as colliders come
  // and go.
  std::erase_if(l, [](const std::weak_ptr<Collider>& w) {
    auto c = w.lock();
    return !c || c->destroyed();
  });
  l.push_back(std::static_pointer_cast<Collider>(shared_from_this()));
}

bool Collider::isLive() const {
  if (destroyed()) return false;
  auto go = ownerUnchecked();
  return go && !go->destroyed() && isActiveAndEnabled();
}

// The result holds strong references, so the colliders outlive the query using them. Attachment
// order is kept, which settles ties in RaycastAll.
std::vector<std::shared_ptr<Collider>> Collider::All() {
  std::vector<std::shared_ptr<Collider>> out;
  for (const auto& w : Colliders()) {
    if (auto c = w.lock(); c && c->isLive()) out.push_back(std::move(c));
  }
  return out;
}

void Collider::ResetForTests() { Colliders().clear(); }

bool BoxCollider::IntersectRay(const Ray& ray, float* distance, Vector3* normal) const {
  const Vector3 half{std::fabs(size.x) * 0.5f, std::fabs(size.y) * 0.5f, std::fabs(size.z) * 0.5f};
  int zeroSides = (half.x == 0) + (half.y == 0) + (half.z == 0);
  // A box flat on one axis is a sheet that a ray can still hit; flat on two or three it is a line
  // or a point and is ignored.
  if (zeroSides >= 2) return false;
  auto t = transform();
  Vector3 o, d;
  ToLocal(*t, ray, &o, &d);
  const float oa[3] = {o.x, o.y, o.z}, da[3] = {d.x, d.y, d.z};
  const float lo[3] = {center.x - half.x, center.y - half.y, center.z - half.z};
  const float hi[3] = {center.x + half.x, center.y + half.y, center.z + half.z};
  // The ray is inside the box where its intervals between the three pairs of faces overlap: tmin
  // is the latest entry, tmax the earliest exit.
  float tmin = -std::numeric_limits<float>::infinity(), tmax = std::numeric_limits<float>::infinity();
  int axis = -1;
  float sign = 0;
  for (int i = 0; i < 3; ++i) {
    // Nearly parallel to this pair of faces: dividing would blow up, so the origin must already
    // lie between them.
    if (std::fabs(da[i]) < kTiny) {
      if (oa[i] < lo[i] || oa[i] > hi[i]) return false;
      continue;
    }
    float t1 = (lo[i] - oa[i]) / da[i], t2 = (hi[i] - oa[i]) / da[i];
    // The outward normal is negative when the ray enters by the low face and positive when the
    // swap shows it enters by the high one. For a box of size 2 at the origin and a ray from z =
    // -5 along +z, t1 is 4 and t2 is 6, giving distance 4 and normal -z.
    float s = -1;
    if (t1 > t2) {
      std::swap(t1, t2);
      s = 1;
    }
    if (t1 > tmin) {
      tmin = t1;
      axis = i;
      sign = s;
    }
    tmax = std::min(tmax, t2);
    if (tmin > tmax) return false;
  }
  // Starting inside (or a ray along a face) does not count as a hit.
  if (axis < 0 || tmin < 0) return false;
  // The local direction was left unnormalised, so this parameter is already the world distance for
  // a unit ray.
  if (distance) *distance = tmin;
  if (normal) {
    Vector3 n;
    (axis == 0 ? n.x : axis == 1 ? n.y : n.z) = sign;
    *normal = t->TransformDirection(n).normalized();
  }
  return true;
}

Bounds BoxCollider::bounds() const {
  auto t = transform();
  Bounds b(t->TransformPoint(center), Vector3::zero());
  // The three low bits of i choose the side on x, y and z; 5 gives +x, -y, +z. Transforming all
  // eight corners makes the box cover a rotated collider.
  for (int i = 0; i < 8; ++i) {
    Vector3 c{center.x + size.x * ((i & 1) ? 0.5f : -0.5f), center.y + size.y * ((i & 2) ? 0.5f : -0.5f),
              center.z + size.z * ((i & 4) ? 0.5f : -0.5f)};
    b.Encapsulate(t->TransformPoint(c));
  }
  return b;
}

namespace {
// A sphere stays round under uneven scale by following the largest axis: radius 0.5 at scale (1,
// 3, 2) becomes 1.5.
float MaxAbsScale(const Transform& t) {
  Vector3 s = t.lossyScale();
  return std::max({std::fabs(s.x), std::fabs(s.y), std::fabs(s.z)});
}
}  // namespace

bool SphereCollider::IntersectRay(const Ray& ray, float* distance, Vector3* normal) const {
  auto t = transform();
  const Vector3 c = t->TransformPoint(center);
  const float r = std::fabs(radius) * MaxAbsScale(*t);
  // Written as a negation so that a NaN radius is rejected along with zero.
  if (!(r > 0)) return false;
  const Vector3 oc = ray.origin - c;
  // Solves the quadratic with its leading term taken as 1, which requires a unit direction. A
  // sphere of radius 1 centred 5 ahead gives b = -5, cc = 24, disc = 1 and a hit at 4.
  const float b = Vector3::Dot(oc, ray.direction);
  const float cc = oc.sqrMagnitude() - r * r;
  if (cc <= 0) return false;  // inside
  const float disc = b * b - cc;
  if (disc < 0) return false;
  const float hit = -b - std::sqrt(disc);
  // The sphere lies behind the origin.
  if (hit < 0) return false;
  if (distance) *distance = hit;
  if (normal) *normal = (ray.GetPoint(hit) - c).normalized();
  return true;
}

Bounds SphereCollider::bounds() const {
  auto t = transform();
  float r = std::fabs(radius) * MaxAbsScale(*t);
  return Bounds(t->TransformPoint(center), Vector3(r, r, r) * 2.0f);
}

bool PlaneCollider::IntersectRay(const Ray& ray, float* distance, Vector3* normal) const {
  auto t = transform();
  Vector3 o, d;
  ToLocal(*t, ray, &o, &d);
  if (std::fabs(d.y) < kTiny) return false;
  const float hit = (center.y - o.y) / d.y;
  // The negated test also turns away NaN.
  if (!(hit >= 0) || !std::isfinite(hit)) return false;
  const float px = o.x + d.x * hit, pz = o.z + d.z * hit;
  // The plane lies in local x and z, so size.y is its extent along z.
  if (std::fabs(px - center.x) > std::fabs(size.x) * 0.5f || std::fabs(pz - center.z) > std::fabs(size.y) * 0.5f)
    return false;
  if (distance) *distance = hit;
  // Both faces can be hit, so the normal is flipped when the ray comes from below.
  if (normal) {
    Vector3 n = t->TransformDirection(Vector3::up()).normalized();
    *normal = d.y > 0 ? -n : n;  // facing the ray
  }
  return true;
}

Bounds PlaneCollider::bounds() const {
  auto t = transform();
  Bounds b(t->TransformPoint(center), Vector3::zero());
  for (int i = 0; i < 4; ++i) {
    Vector3 c{center.x + size.x * ((i & 1) ? 0.5f : -0.5f), center.y, center.z + size.y * ((i & 2) ? 0.5f : -0.5f)};
    b.Encapsulate(t->TransformPoint(c));
  }
  return b;
}

std::shared_ptr<Transform> RaycastHit::transform() const { return collider ? collider->transform() : nullptr; }
std::shared_ptr<GameObject> RaycastHit::gameObject() const { return collider ? collider->gameObject() : nullptr; }

std::vector<RaycastHit> Physics::RaycastAll(const Ray& rayIn, float maxDistance, int32_t layerMask) {
  std::vector<RaycastHit> out;
  // Rejects NaN as well as negative distances; infinity is accepted.
  if (!(maxDistance >= 0)) return out;
  if (!(rayIn.direction.sqrMagnitude() > 0.5f)) return out;  // zero or non-finite direction
  // Distances are in world units only along a unit direction; a ray filled in member by
  // member may carry any length.
  const Ray ray(rayIn.origin, rayIn.direction);
  for (auto& c : Collider::All()) {
    auto go = c->ownerUnchecked();
    // Layer 3 tests bit 8. The shift is unsigned so that layer 31 stays well defined.
    const uint32_t bit = 1u << static_cast<uint32_t>(go->layer());
    if ((static_cast<uint32_t>(layerMask) & bit) == 0) continue;
    float dist = 0;
    Vector3 n;
    if (!c->IntersectRay(ray, &dist, &n) || dist > maxDistance) continue;
    RaycastHit h;
    h.collider = c;
    h.distance = dist;
    h.point = ray.GetPoint(dist);
    h.normal = n;
    out.push_back(std::move(h));
  }
  // The stable sort leaves hits at equal distance in the order their colliders were attached.
  std::stable_sort(out.begin(), out.end(), [](const RaycastHit& a, const RaycastHit& b) { return a.distance < b.distance; });
  return out;
}

bool Physics::Raycast(const Ray& ray, RaycastHit* hit, float maxDistance, int32_t layerMask) {
  auto all = RaycastAll(ray, maxDistance, layerMask);
  if (all.empty()) return false;
  // On a miss the caller's hit is left untouched.
  if (hit) *hit = std::move(all.front());
  return true;
}

bool Physics::Raycast(const Vector3& origin, const Vector3& direction, RaycastHit* hit, float maxDistance,
                      int32_t layerMask) {
  if (!(direction.sqrMagnitude() > 0)) return false;
  return Raycast(Ray(origin, direction), hit, maxDistance, layerMask);
}

}  // namespace engine

namespace engine {

namespace {
// Distance to the first solid surface along the ray that is not on `self`'s object; infinity
// when none lies within maxDistance.
float SolidDistance(const Ray& ray, float maxDistance, const GameObject* self) {
  // Hits arrive nearest first, so the first one that is neither a trigger nor on this object is
  // the answer.
  for (const auto& h : Physics::RaycastAll(ray, maxDistance, Physics::AllLayers)) {
    if (h.collider->isTrigger || h.collider->ownerUnchecked().get() == self) continue;
    return h.distance;
  }
  return Physics::Infinity;
}

// Moves `along` (length > 0) from the centre until `gap` short of a surface; the distance moved.
float Probe(const Vector3& centre, const Vector3& along, float gap, const GameObject* self) {
  const float want = along.magnitude();
  // The ray starts at the centre, so it must reach gap beyond the wanted distance. Wanting 2 with
  // gap 0.5 and a wall at 1.5 allows 1; a wall at 0.3 allows 0, with no push back.
  const float hit = SolidDistance(Ray(centre, along), want + gap, self);
  if (!std::isfinite(hit)) return want;
  return std::clamp(hit - gap, 0.0f, want);
}
}  // namespace

CharacterController::CollisionFlags CharacterController::Move(const Vector3& motion) {
  if (!isActiveAndEnabled()) return None;
  auto tf = transform();
  const GameObject* self = ownerUnchecked().get();
  const Vector3 start = tf->position();
  Vector3 pos = start;
  int32_t flags = None;
  const Vector3 side{motion.x, 0, motion.z};
  if (side.sqrMagnitude() > 0) {
    const float moved = Probe(pos + center, side, std::max(radius, 0.0f), self);
    if (moved < side.magnitude()) flags |= Sides;
    pos += side.normalized() * moved;
  }
  if (motion.y != 0) {
    const Vector3 up{0, motion.y, 0};
    // Half the height, but at least the radius, so a controller shorter than it is wide still
    // keeps its radius clear.
    const float half = std::max(height * 0.5f, radius);
    // Starts from the position after the sideways move, so the ground found is the ground under
    // the new spot.
    const float moved = Probe(pos + center, up, std::max(half, 0.0f), self);
    if (moved < std::fabs(motion.y)) flags |= motion.y < 0 ? Below : Above;
    pos.y += motion.y < 0 ? -moved : moved;
  }
  tf->setPosition(pos);
  flags_ = static_cast<CollisionFlags>(flags);
  // Worked out afresh on each move: one without downward motion leaves the controller ungrounded.
  grounded_ = (flags & Below) != 0;
  const float dt = Time::deltaTime();
  // Velocity reflects the distance really covered, not the motion asked for, and is zero when no
  // time passes.
  velocity_ = dt > 0 ? (pos - start) / dt : Vector3{};
  return flags_;
}

bool CharacterController::SimpleMove(const Vector3& speed) {
  const float dt = Time::deltaTime();
  // grounded_ still holds the result of the previous move here. fallSpeed_ is positive downwards
  // and builds up while airborne.
  fallSpeed_ = grounded_ ? 0.0f : fallSpeed_ + kGravity * dt;
  // A grounded controller still presses down a little, so it notices when the ground ends.
  const float down = grounded_ ? kGravity * dt * dt : fallSpeed_ * dt;
  // speed.y is ignored; vertical motion comes from gravity. Move then refreshes grounded_ for the
  // return value.
  Move({speed.x * dt, -down, speed.z * dt});
  return grounded_;
}

}  // namespace engine
