/*
 * Three independent components turn positions or pointer input into lines and rectangles. The
 * curve keeps world-space points, so a move of its object has to be added to those points in the
 * late update. The pointer trail takes its depth from a point fixed at start, and each press
 * restarts its count. The selection rectangle passes its second corner from the post-render step
 * to the following update, so the hit test works with the corner last drawn.
 */
#include "fx/LineDrawers.h"

#include <algorithm>
#include <cmath>

#include "core/GameUtils.h"
#include "engine/object/GameObject.h"
#include "engine/object/Transform.h"
#include "engine/render/Camera.h"
#include "engine/render/Material.h"
#include "engine/render/ParticleSystem.h"
#include "engine/render/RenderSettings.h"
#include "engine/runtime/Input.h"
#include "engine/value/ScriptError.h"

using engine::Vector3;

namespace {

// The engine's vector equality: closer than about 1e-5.
bool SamePosition(const Vector3& a, const Vector3& b) { return (a - b).sqrMagnitude() < 9.99999944e-11f; }

std::shared_ptr<engine::Material> AdditiveMaterial() {
  return std::make_shared<engine::Material>(engine::Shader::Find("Particles/Additive"));
}

}  // namespace

// ---- DrawLineRender -----------------------------------------------------------------------------

void DrawLineRender::OnEnable() {
  auto line = gameObject()->GetComponent<engine::LineRenderer>();
  if (!line) line = gameObject()->AddComponent<engine::LineRenderer>();
  // World space means the renderer ignores the object's own transform, which is why LateUpdate
  // shifts the points by hand.
  line->useWorldSpace = true;
  line->startColor = line->endColor = lineColor;
  line->startWidth = line->endWidth = lineWidth;
  line_ = line;
}

std::vector<Vector3> DrawLineRender::CalculatePosition(const std::vector<Vector3>& points) const {
  std::vector<Vector3> out;
  if (maxCount <= 0) return out;
  out.reserve(static_cast<size_t>(maxCount));
  // Needs at least three control points; SetPoints passes exactly three and LateUpdate checks the
  // size. With maxCount 20 the last t is 0.95, where the weights are 0.0025, 0.095 and 0.9025.
  for (int32_t i = 0; i < maxCount; ++i) {
    const float t = static_cast<float>(i) / static_cast<float>(maxCount);
    const float u = 1 - t;
    out.push_back(points[0] * (u * u) + points[1] * (2 * t * u) + points[2] * (t * t));
  }
  return out;
}

void DrawLineRender::SetLine(const std::vector<Vector3>& points) {
  auto& line = *line_;
  line.setPositionCount(static_cast<int>(points.size()));
  if (points.size() > 1) line.SetPositions(points);
}

void DrawLineRender::SetPoints(const Vector3& start, const Vector3& mid, const Vector3& end) {
  const auto points = CalculatePosition({start, mid, end});
  // Records where the object stood when these world points were given, so the next LateUpdate adds
  // only movement made since then.
  lastPosition = transform()->position();
  SetLine(points);
}

void DrawLineRender::SetColor(const engine::Color& color) {
  auto& line = *line_;
  line.startColor = line.endColor = color;
  auto mat = line.material();
  if (!mat) errors::NullReference("DrawLineRender.SetColor: the line has no material");
  mat->setColor(color);
}

void DrawLineRender::LateUpdate() {
  auto line = line_.lock();
  if (!line) return;
  const Vector3 now = transform()->position();
  // Only a line holding exactly maxCount points is shifted. Otherwise lastPosition stays as it is
  // too, so the pending move is not lost.
  if (line->positionCount() == maxCount && !SamePosition(now, lastPosition)) {
    const Vector3 delta = now - lastPosition;
    std::vector<Vector3> moved = line->positions();
    for (auto& p : moved) p += delta;
    line->SetPositions(moved);
    lastPosition = now;
  }
  if (reCalculate) {
    // The request is cleared even when testPoints does not hold three points, so it is dropped
    // rather than retried each frame.
    reCalculate = false;
    if (testPoints.size() == 3) SetLine(CalculatePosition(testPoints));
  }
}

// ---- DrawLine ---------------------------------------------------------------------------------------

void DrawLine::Start() {
  scanPos = transform()->position();
  auto line = gameObject()->AddComponent<engine::LineRenderer>();
  line->setSharedMaterial(AdditiveMaterial());
  line->startColor = c1;
  line->endColor = c2;
  line->startWidth = line->endWidth = 0.1f;
  line->setPositionCount(0);
  lineRenderer = line;
}

Vector3 DrawLine::PointerAtAnchorDepth() const {
  const Vector3 mouse = engine::Input::mousePosition();
  // screenPoint.z is the camera depth of scanPos, so the pointer maps onto the plane at that
  // depth. Update must therefore refresh screenPoint first.
  return engine::Camera::main()->ScreenToWorldPoint(Vector3(mouse.x, mouse.y, screenPoint.z));
}

void DrawLine::Update() {
  auto line = lineRenderer.lock();
  if (engine::Input::GetMouseButtonDown(0)) {
    screenPoint = engine::Camera::main()->WorldToScreenPoint(scanPos);
    const Vector3 p = PointerAtAnchorDepth();
    pointCnt = 0;
    DrawRenderLine(line, p);
    // On the press frame the held-button call below also runs; with first_pos equal to p it adds
    // no second point.
    first_pos = p;
  }
  if (engine::Input::GetMouseButton(0)) DrawRenderLine(line, PointerAtAnchorDepth());
}

void DrawLine::DrawRenderLine(const std::shared_ptr<engine::LineRenderer>& line, const Vector3& p) {
  // Both axes must be within 0.1 of the last point to be skipped: an offset of (0.05, 0.09) is
  // ignored, (0.12, 0) is added. Depth is not compared.
  if (std::fabs(p.x - first_pos.x) < 0.1f && std::fabs(p.y - first_pos.y) < 0.1f) return;
  if (!line) errors::NullReference("DrawLine: the line renderer is gone");
  first_pos = p;
  pointCnt += 1;
  // The count grows first because SetPosition needs index pointCnt - 1 to exist.
  line->setPositionCount(pointCnt);
  line->SetPosition(pointCnt - 1, p);
  GameUtils::Log("new point: " + engine::ToString(p) + "+" + std::to_string(pointCnt));
}

// ---- DrawRect -----------------------------------------------------------------------------------------

void DrawRect::Start() {
  rectMat = AdditiveMaterial();
  rectMat->hideFlags = engine::HideFlags::HideAndDontSave;
  mCamera = engine::Camera::main();
}

void DrawRect::Update() {
  if (engine::Input::GetMouseButtonDown(0)) {
    drawRectangle = true;
    start = engine::Input::mousePosition();
  } else if (engine::Input::GetMouseButtonUp(0)) {
    drawRectangle = false;
  }
  // Runs every frame, also with no drag in progress, so the last rectangle keeps deciding the
  // scales after release.
  CheckSelection(start, end);
}

void DrawRect::CheckSelection(const Vector3& a, const Vector3& b) {
  if (!mCamera) errors::NullReference("DrawRect: there is no main camera");
  // Sorting the corners lets the drag run in any direction.
  const float x0 = std::min(a.x, b.x), x1 = std::max(a.x, b.x);
  const float y0 = std::min(a.y, b.y), y1 = std::max(a.y, b.y);
  for (const auto& node : objList) {
    auto tf = node.lock();
    if (!tf) errors::NullReference("DrawRect: a listed object is gone");
    const Vector3 s = mCamera->WorldToScreenPoint(tf->position());
    const bool inside = s.x >= x0 && s.x <= x1 && s.y >= y0 && s.y <= y1 && s.z >= mCamera->nearClipPlane() &&
                        s.z <= mCamera->farClipPlane();
    const float k = inside ? 1.1f : 1.0f;
    // An absolute scale, so repeated frames stay at 1.1 instead of compounding; it also replaces
    // whatever local scale the object had.
    tf->setLocalScale(Vector3(k, k, k));
  }
}

void DrawRect::OnPostRender() {
  if (!drawRectangle) return;
  end = engine::Input::mousePosition();
  using engine::GL;
  rectMat->SetPass(0);
  GL::PushMatrix();
  // The pixel matrix makes vertex coordinates screen pixels, the unit of the stored mouse
  // positions. The push and pop around it restore the previous matrices.
  GL::LoadPixelMatrix();
  GL::Begin(GL::QUADS);
  GL::Color(engine::Color(rectColor.r, rectColor.g, rectColor.b, 0.1f));
  GL::Vertex3(start.x, start.y, 0);
  GL::Vertex3(end.x, start.y, 0);
  GL::Vertex3(end.x, end.y, 0);
  GL::Vertex3(start.x, end.y, 0);
  GL::End();
  GL::Begin(GL::LINES);
  GL::Color(rectColor);
  const Vector3 corners[4] = {{start.x, start.y, 0}, {end.x, start.y, 0}, {end.x, end.y, 0}, {start.x, end.y, 0}};
  for (int i = 0; i < 4; ++i) {
    GL::Vertex(corners[i]);
    // The modulo closes the outline: the pairs are 0-1, 1-2, 2-3 and 3-0.
    GL::Vertex(corners[(i + 1) % 4]);
  }
  GL::End();
  GL::PopMatrix();
}
