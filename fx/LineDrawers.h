#pragma once
// Line drawing components: DrawLineRender draws a quadratic Bezier curve through a line renderer
// and follows its object's moves; DrawLine adds a line point wherever the pointer is dragged;
// DrawRect draws a drag-selection rectangle over its camera's image and enlarges the listed
// objects that fall inside it.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/math/Math.h"
#include "engine/object/Component.h"
#include "engine/object/Object.h"
#include "engine/render/CameraRender.h"
#include "engine/render/ParticleSystem.h"

namespace engine {
class Camera;
class LineRenderer;
class Material;
class Transform;
}  // namespace engine

class DrawLineRender : public engine::MonoBehaviour {
 public:
  float lineWidth = 0.05f;
  engine::Color lineColor = engine::Color::white();
  int32_t maxCount = 20;
  engine::Vector3 lastPosition;
  std::vector<engine::Vector3> testPoints;  // control points of a rebuild request
  bool reCalculate = true;                  // rebuild request, served after the next frame

  // Finds the line renderer (adding one when the object has none) and sets its end colours
  // and widths.
  void OnEnable() override;
  // Follows the object's moves, then serves a rebuild request.
  void LateUpdate() override;
  void SetPoints(const engine::Vector3& start, const engine::Vector3& mid, const engine::Vector3& end);
  void SetColor(const engine::Color& color);
  std::shared_ptr<engine::LineRenderer> lineRenderer() const { return line_.lock(); }

 private:
  // maxCount points at t = i / maxCount (the last one short of the end point).
  std::vector<engine::Vector3> CalculatePosition(const std::vector<engine::Vector3>& points) const;
  void SetLine(const std::vector<engine::Vector3>& points);
  engine::Handle<engine::LineRenderer> line_;
};

class DrawLine : public engine::MonoBehaviour {
 public:
  int32_t pointCnt = 0;
  engine::Color c1 = engine::Color::red();
  engine::Color c2{0, 0, 1, 1};
  engine::Handle<engine::LineRenderer> lineRenderer;
  engine::Vector3 screenPoint, scanPos, first_pos;

  void Start() override;
  void Update() override;

 private:
  engine::Vector3 PointerAtAnchorDepth() const;
  void DrawRenderLine(const std::shared_ptr<engine::LineRenderer>& line, const engine::Vector3& p);
};

class DrawRect : public engine::CameraEffect {
 public:
  std::string typeName() const override { return "DrawRect"; }
  engine::Color rectColor{0, 1, 0, 1};
  engine::Vector3 start, end;
  std::shared_ptr<engine::Material> rectMat;
  bool drawRectangle = false;
  std::vector<engine::Handle<engine::Transform>> objList;
  std::shared_ptr<engine::Camera> mCamera;

  void Start() override;
  void Update() override;
  void OnPostRender() override;

 private:
  void CheckSelection(const engine::Vector3& start, const engine::Vector3& end);
};
