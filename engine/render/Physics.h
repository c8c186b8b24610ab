#pragma once
// Colliders and ray casts. Shapes are tested exactly in the collider's own space, so rotated
// and scaled objects work; the distance of a hit is along the (normalised) world ray.
//
// As in the engine, a ray that starts inside a box or sphere does not hit it, colliders that
// are disabled or on inactive objects are skipped, and the layer mask is tested against the
// collider's GameObject layer. A box without area (two or more zero sides) is never hit.
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "engine/math/Math.h"
#include "engine/object/Component.h"

namespace engine {

class GameObject;
class Transform;

class Collider : public Behaviour {
 public:
  std::string typeName() const override { return "Collider"; }
  bool isTrigger = false;
  // Distance along `ray` to the first surface hit (with the world normal); false on a miss.
  virtual bool IntersectRay(const Ray& ray, float* distance, Vector3* normal) const = 0;
  // World-space box around the collider.
  virtual Bounds bounds() const = 0;
  // Whether the collider takes part in casts now (alive, enabled, on an active object).
  bool isLive() const;
  // Every live collider, in creation order.
  static std::vector<std::shared_ptr<Collider>> All();
  static void ResetForTests();

 protected:
  void OnAttached() override;
};

class BoxCollider : public Collider {
 public:
  std::string typeName() const override { return "BoxCollider"; }
  Vector3 center;
  Vector3 size{1, 1, 1};
  bool IntersectRay(const Ray& ray, float* distance, Vector3* normal) const override;
  Bounds bounds() const override;
};

class SphereCollider : public Collider {
 public:
  std::string typeName() const override { return "SphereCollider"; }
  Vector3 center;
  float radius = 0.5f;
  bool IntersectRay(const Ray& ray, float* distance, Vector3* normal) const override;
  Bounds bounds() const override;
};

// A flat rectangle in the collider's local XZ plane (the ground plane of a scene), hit from
// both sides. size is (x extent, z extent); the engine's plane primitive is 10 x 10.
class PlaneCollider : public Collider {
 public:
  std::string typeName() const override { return "PlaneCollider"; }
  Vector3 center;
  Vector2 size{10, 10};
  bool IntersectRay(const Ray& ray, float* distance, Vector3* normal) const override;
  Bounds bounds() const override;
};

struct RaycastHit {
  std::shared_ptr<Collider> collider;
  Vector3 point;
  Vector3 normal;
  float distance = 0;
  std::shared_ptr<Transform> transform() const;
  std::shared_ptr<GameObject> gameObject() const;
};

class Physics {
 public:
  static constexpr int32_t IgnoreRaycastLayer = 1 << 2;
  static constexpr int32_t DefaultRaycastLayers = ~IgnoreRaycastLayer;
  static constexpr int32_t AllLayers = -1;
  static constexpr float Infinity = std::numeric_limits<float>::infinity();

  // The nearest hit within maxDistance on the masked layers. A negative or NaN maxDistance
  // hits nothing; a zero-length direction hits nothing.
  static bool Raycast(const Ray& ray, RaycastHit* hit, float maxDistance = Infinity,
                      int32_t layerMask = DefaultRaycastLayers);
  static bool Raycast(const Ray& ray, float maxDistance = Infinity, int32_t layerMask = DefaultRaycastLayers) {
    return Raycast(ray, nullptr, maxDistance, layerMask);
  }
  static bool Raycast(const Vector3& origin, const Vector3& direction, RaycastHit* hit, float maxDistance = Infinity,
                      int32_t layerMask = DefaultRaycastLayers);
  // Every hit, nearest first (equal distances keep collider creation order).
  static std::vector<RaycastHit> RaycastAll(const Ray& ray, float maxDistance = Infinity,
                                            int32_t layerMask = DefaultRaycastLayers);
};

// A capsule moved by code (Move, SimpleMove), stopped by the colliders in its way. The capsule
// stands upright at the object's position + center (rotation and scale are not applied) and
// is probed from its centre along the motion: sideways it stops radius short of the first
// surface hit, up and down half its height short. Triggers and colliders on its own object are
// passed through. It is no collider itself: ray casts do not hit it.
class CharacterController : public Behaviour {
 public:
  enum CollisionFlags : int32_t { None = 0, Sides = 1, Above = 2, Below = 4 };
  static constexpr float kGravity = 9.81f;

  std::string typeName() const override { return "CharacterController"; }
  Vector3 center;
  float radius = 0.5f;
  float height = 2.0f;

  // Moves by motion (world units), sideways first, then up or down; which sides touched.
  // Nothing moves while the controller is disabled or its object inactive.
  CollisionFlags Move(const Vector3& motion);
  // Moves sideways at speed (units per second, y ignored) for the scaled frame time, falling
  // under gravity while not grounded; whether it stands on something afterwards.
  bool SimpleMove(const Vector3& speed);
  // Whether the last move ended touching something below.
  bool isGrounded() const { return grounded_; }
  CollisionFlags collisionFlags() const { return flags_; }
  // The displacement of the last move over the frame time (zero when the frame time is 0).
  Vector3 velocity() const { return velocity_; }

 private:
  bool grounded_ = false;
  CollisionFlags flags_ = None;
  Vector3 velocity_;
  float fallSpeed_ = 0;
};

}  // namespace engine
