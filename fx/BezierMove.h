#pragma once
// Carries its own object along a degree-5 Bezier curve through six control points, one path
// point per step, then runs its callback, puts the object back at the start and returns it to
// the object pool. In test mode (for authoring) the move loops and a line renderer draws the
// live curve of the control-point children of `points`. Main thread only.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/math/Math.h"
#include "engine/object/Component.h"

namespace engine {
class GameObject;
class LineRenderer;
class Transform;
}  // namespace engine

class BezierMove : public engine::MonoBehaviour {
 public:
  std::string typeName() const override { return "BezierMove"; }

  engine::Handle<engine::Transform> points;
  std::vector<engine::Handle<engine::Transform>> point_tranList;
  int32_t pointCount = 50;
  std::vector<engine::Vector3> line_pointList;
  engine::Handle<engine::Transform> lookTarget;
  engine::Handle<engine::GameObject> ball;
  float time0 = 0.01f;
  float timer = 0;
  int32_t item = 1;
  bool isTrue = false;
  bool moveEnd = false;
  int32_t moveType = 0;
  std::function<void()> CallBack;
  engine::Handle<engine::LineRenderer> line;
  bool _test = false;
  std::vector<engine::Vector3> point_drawList;

  // Type 1 or 2 along the first six points (further points are ignored). Another type, or
  // fewer than six points, logs an error and makes no path; the object is put on the first
  // point when there is one.
  void StartMove(int32_t type, const std::vector<engine::Vector3>& pointsList);

  // The curve sampled at t = i / pointCount for i = 0 .. pointCount - 1 (t never reaches 1);
  // empty when fewer than six control points are given.
  std::vector<engine::Vector3> BuildPath(const std::vector<engine::Vector3>& control) const;

  void Awake() override;
  void Update() override;

 private:
  std::vector<engine::Vector3> ChildPositions();
};

// Makes BezierMove known to templates by type name, with its authored fields.
void RegisterMoverTypes();
