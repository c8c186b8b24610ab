/*
 * Samples the curve into a list of positions up front, then steps `ball` through that list from
 * Update. StartMove, or Awake in test mode, builds the list and sets isTrue, without which Update
 * does nothing; moveEnd stops a finished move. `item` is the index of the next position and
 * `timer` gathers frame time between steps.
 */
#include "fx/BezierMove.h"

#include <array>

#include "core/GameUtils.h"
#include "engine/object/GameObject.h"
#include "engine/object/TypeRegistry.h"
#include "engine/object/Transform.h"
#include "engine/render/ParticleSystem.h"
#include "engine/runtime/Time.h"
#include "resources/PoolInstantiater.h"

namespace {
constexpr size_t kControlPoints = 6;
}  // namespace

std::vector<engine::Vector3> BezierMove::BuildPath(const std::vector<engine::Vector3>& control) const {
  std::vector<engine::Vector3> path;
  if (control.size() < kControlPoints) return path;
  for (int32_t i = 0; i < pointCount; ++i) {
    // With pointCount 50, t runs from 0 to 0.98 in steps of 0.02; the first sample is exactly the
    // first control point.
    const float t = static_cast<float>(i) / static_cast<float>(pointCount);
    std::array<engine::Vector3, kControlPoints> p;
    // The interpolation overwrites its input, so each sample needs a fresh copy of the control
    // points.
    for (size_t k = 0; k < kControlPoints; ++k) p[k] = control[k];
    // Repeated linear interpolation: five points between neighbours, then four, ... one.
    for (size_t n = kControlPoints - 1; n > 0; --n)
      for (size_t k = 0; k < n; ++k) p[k] = engine::Vector3::Lerp(p[k], p[k + 1], t);
    path.push_back(p[0]);
  }
  return path;
}

void BezierMove::StartMove(int32_t type, const std::vector<engine::Vector3>& pointsList) {
  moveEnd = false;
  moveType = type;
  auto self = gameObject();
  // Update moves `ball`, and the end of a move resets that handle, so each start has to set it
  // again.
  ball = self;
  if (!pointsList.empty()) self->transform()->setLocalPosition(pointsList[0]);
  // Point 0 is where the object already stands, so stepping begins at index 1.
  item = 1;
  if (type != 1 && type != 2) {
    GameUtils::LogError("暂不支持其他移动类型");
    line_pointList.clear();
    isTrue = false;
    return;
  }
  if (pointsList.size() < kControlPoints) {
    GameUtils::LogError("BezierMove StartMove needs 6 points, got " + std::to_string(pointsList.size()));
    line_pointList.clear();
    isTrue = false;
    return;
  }
  line_pointList = BuildPath(pointsList);
  isTrue = static_cast<int64_t>(line_pointList.size()) == pointCount;
}

std::vector<engine::Vector3> BezierMove::ChildPositions() {
  std::vector<engine::Vector3> out;
  for (const auto& h : point_tranList)
    if (auto tf = h.lock()) out.push_back(tf->position());
  return out;
}

void BezierMove::Awake() {
  auto lr = line.lock();
  if (!_test || !lr) return;
  lr->startWidth = lr->endWidth = 0.1f;
  moveEnd = false;
  auto parent = points.lock();
  if (parent && point_tranList.empty()) {
    for (int i = 0; i < parent->childCount(); ++i) point_tranList.push_back(parent->GetChild(i));
    auto b = ball.lock();
    if (b && !point_tranList.empty()) b->transform()->setLocalPosition(point_tranList[0].lock()->position());
  }
  line_pointList = BuildPath(ChildPositions());
  // Fewer than six children give an empty path, which leaves isTrue false while pointCount is
  // above 0.
  isTrue = static_cast<int64_t>(line_pointList.size()) == pointCount;
}

void BezierMove::Update() {
  if (!isTrue || moveEnd) return;
  timer += engine::Time::deltaTime();
  // Moves one point per frame at the fastest, dropping time beyond time0. With time0 0.01 and
  // frames of 0.033 s, a 50-point path takes 49 frames, as item goes from 1 to 50.
  if (timer > time0) {
    timer = 0;
    if (item >= 0 && static_cast<size_t>(item) < line_pointList.size())
      if (auto b = ball.lock()) b->transform()->setLocalPosition(line_pointList[static_cast<size_t>(item)]);
    ++item;
  }
  if (item >= static_cast<int64_t>(line_pointList.size())) {
    if (_test) {
      item = 1;
    } else {
      moveEnd = true;
      // Called through a copy, so the callback may assign or clear CallBack while it runs.
      if (auto cb = CallBack) cb();
      if (auto b = ball.lock()) {
        if (!line_pointList.empty()) b->transform()->setLocalPosition(line_pointList[0]);
        PoolInstantiater::UnSpawn(true, b, "", false);
      }
      ball.reset();
    }
  }
  // The drawn curve follows the children as they are moved, while the ball keeps to the path built
  // earlier.
  if (_test) {
    if (auto lr = line.lock()) {
      point_drawList = BuildPath(ChildPositions());
      lr->setPositionCount(static_cast<int>(point_drawList.size()));
      lr->SetPositions(point_drawList);
      lr->startColor = lr->endColor = engine::Color::red();
    }
  }
}

void RegisterMoverTypes() {
  engine::TypeRegistry::Instance()
      .Register<BezierMove>("BezierMove", "MonoBehaviour")
      .Field("points", &BezierMove::points)
      .Field("pointCount", &BezierMove::pointCount)
      .Field("lookTarget", &BezierMove::lookTarget)
      .Field("ball", &BezierMove::ball)
      .Field("time0", &BezierMove::time0)
      .Field("line", &BezierMove::line)
      .Field("_test", &BezierMove::_test);
}
