#pragma once
// The navigation-mesh sample: walkable areas given as triangle data, the nearest walkable
// point to a position, and agents that walk straight to their destination at their speed
// in game time (path finding around obstacles is not modelled). Agents move once per frame
// after the Update pass while enabled on an active object.
#include <memory>
#include <string>
#include <vector>

#include "engine/math/Math.h"
#include "engine/object/Component.h"

namespace engine {

struct NavMeshHit {
  Vector3 position;
  float distance = 0.0f;
  int mask = 0;
  bool hit = false;
};

class NavMesh {
 public:
  static constexpr int AllAreas = -1;
  // Adds walkable triangles (indices into `vertices`, three per triangle) of area 0..31;
  // returns an id for RemoveData. ArgumentException for bad indices or an area outside
  // 0..31.
  static int AddTriangles(const std::vector<Vector3>& vertices, const std::vector<int>& indices, int area = 0);
  static void RemoveData(int id);
  // The nearest point of the walkable areas in `areaMask` within maxDistance of `source`.
  // False (hit.position zero, hit.hit false) when there is none; a negative or NaN distance
  // finds nothing.
  static bool SamplePosition(const Vector3& source, NavMeshHit& hit, float maxDistance, int areaMask);
  static void ResetForTests();
};

class NavMeshAgent : public Behaviour {
 public:
  std::string typeName() const override { return "NavMeshAgent"; }
  float speed = 3.5f;
  float stoppingDistance = 0.0f;
  bool isStopped = false;
  Vector3 destination() const { return destination_; }
  // Sets a new destination; true (the path is straight).
  bool SetDestination(const Vector3& d);
  void setDestination(const Vector3& d) { SetDestination(d); }
  bool hasPath() const { return hasPath_; }
  // Distance left to the destination (0 without a path).
  float remainingDistance() const;
  void ResetPath() { hasPath_ = false; }
  void Tick();

 protected:
  void OnAttached() override;

 private:
  Vector3 destination_;
  bool hasPath_ = false;
};

}  // namespace engine
