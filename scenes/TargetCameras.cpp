/*
 * Moves a ground target by touch or mouse and lets the camera trail behind it at Distance. SetUp
 * finds the camera, turns the boundary into limits and places the target; each Step then reads
 * input, moves the target and eases the camera towards it. The limits depend on Distance, so each
 * change of Distance is followed by FrustumAndLimits and a new clamp of the target.
 */
#include "scenes/TargetCameras.h"

#include <algorithm>
#include <cmath>

#include "core/GameUtils.h"
#include "engine/object/GameObject.h"
#include "engine/object/Transform.h"
#include "engine/render/Camera.h"
#include "engine/runtime/Input.h"
#include "engine/runtime/Time.h"
#include "scenes/SceneInputManager.h"

using engine::Vector3;

namespace {
float Clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }
// A value below lo becomes lo; otherwise one above hi becomes hi (so hi wins when lo > hi
// only for values above both).
float ClampLowFirst(float v, float lo, float hi) {
  // lo exceeds hi when the visible area is wider than the boundary, a case std::clamp leaves
  // undefined. With lo 10 and hi -10, 5 gives 10 and 20 gives -10.
  if (v < lo) return lo;
  if (v > hi) return hi;
  return v;
}
Vector3 Lerp(const Vector3& a, const Vector3& b, float t) { return a + (b - a) * Clamp01(t); }
}  // namespace

void LevelMapSceneCameraControl::Start() {
  SetUp();
  cantMoveTimer = cantMoveTime;
}

// The order matters: boundary first, then the limits made from it, then SetTarget, which clamps
// with those limits and needs the camera transform.
void LevelMapSceneCameraControl::SetUp() {
  auto go = gameObject();
  _camera = go ? go->GetComponent<engine::Camera>() : nullptr;
  if (_camera) _cameraTrans = _camera->transform();
  _sim = go ? go->GetComponent<SceneInputManager>() : nullptr;
  _first = true;
  // A missing marker leaves its side as it was, and with the flag off the values from
  // SetHomeSceneBoundary stay in force.
  if (SetBoundaryByPrefab) {
    if (Up) _upBoundary = Up->transform()->position();
    if (Bottom) _bottomBoundary = Bottom->transform()->position();
    if (Left) _leftBoundary = Left->transform()->position();
    if (Right) _rightBoundary = Right->transform()->position();
  }
  FrustumAndLimits();
  _originalDis = Distance;
  SetTarget(_targetInitPos, true);
}

void LevelMapSceneCameraControl::CalculateFrustumWidthAndHeight() {
  if (!_camera) return;
  // Height of the view at Distance, with the half angle turned into radians. At 60 degrees and
  // Distance 35 it is 2 * 35 * 0.577, about 40.4.
  _frustumHeight = 2 * Distance * std::tan(_camera->fieldOfView() * 0.5f * 0.017453292f);
  _frustumWidth = _frustumHeight * _camera->aspect();
}

void LevelMapSceneCameraControl::RestrictCameraTargetPos() {
  // Each side moves inward by half the view, so the view's edge stops at the boundary: a top at
  // 100 with a height of 40 gives 80.
  _up = _upBoundary.z - _frustumHeight / 2;
  _bottom = _bottomBoundary.z + _frustumHeight / 2;
  _left = _leftBoundary.x + _frustumWidth / 2;
  _right = _rightBoundary.x - _frustumWidth / 2;
}

Vector3 LevelMapSceneCameraControl::ClampCameraTargetPos(const Vector3& pos) const {
  return Vector3(ClampLowFirst(pos.x, _left, _right), 0, ClampLowFirst(pos.z, _bottom, _up));
}

void LevelMapSceneCameraControl::SetHomeSceneBoundary(const Vector3& up, const Vector3& bottom, const Vector3& left,
                                                      const Vector3& right) {
  // The limits themselves change at the next FrustumAndLimits, not here.
  _upBoundary = up;
  _bottomBoundary = bottom;
  _leftBoundary = left;
  _rightBoundary = right;
}

// Above 1 when zoomed in: an original 35 at Distance 17.5 gives 2, and the home camera's root
// softens that to about 1.41.
float LevelMapSceneCameraControl::DistanceRate() const { return _originalDis / Distance; }
float HomeSceneCameraCtrl::DistanceRate() const { return std::sqrt(_originalDis / Distance); }

void LevelMapSceneCameraControl::SetTarget(const Vector3& pos, bool immediately) {
  if (_sim) SceneInputManager::SetOverUI(false);
  if (!Target) return;
  Target->transform()->setPosition(ClampCameraTargetPos(pos));
  if (immediately && _cameraTrans) {
    _cameraTrans->setPosition(Target->transform()->position() + _cameraTrans->rotation() * Vector3(0, 0, -Distance));
  }
}

void HomeSceneCameraCtrl::Init() {
  if (_camera) return;
  SetUp();
}

void HomeSceneCameraCtrl::SetTarget(const Vector3& pos, bool immediately) {
  // A call ahead of Start sets the camera up first, so the clamp has limits to work with.
  if (!_sim) Init();
  LevelMapSceneCameraControl::SetTarget(pos, immediately);
}

void LevelMapSceneCameraControl::Update() {
  // The frame that brings the timer to zero is skipped too: 0.5 at 0.25 a frame skips two frames
  // and the third one steps.
  if (HasStartDelay() && cantMoveTimer > 0) {
    cantMoveTimer = std::max(0.0f, cantMoveTimer - engine::Time::deltaTime());
    return;
  }
  Step();
}

void LevelMapSceneCameraControl::Step() {
  // This comes before the follow as well, so an interface touch also halts a camera still gliding
  // to its target.
  if (SceneInputManager::OverUI()) return;
  if (!_camera || !_cameraTrans) {
    GameUtils::LogError("摄像机丢失！");
    return;
  }
  if (!Target) {
    GameUtils::LogError("相机目标丢失！");
    return;
  }
  MobileInput();
  // Computed after the input, so this frame's drag or zoom already counts. A speed of 2 and a
  // frame of 0.02 s cover 4% of the remaining way, and the clamp in Lerp prevents overshoot on
  // long frames.
  const Vector3 want = Target->transform()->position() + _cameraTrans->rotation() * Vector3(0, 0, -Distance);
  _cameraTrans->setPosition(Lerp(_cameraTrans->position(), want, CameraFollowSpeed * engine::Time::smoothDeltaTime()));
  if (_first) {
    _first = false;
    FrustumAndLimits();
  }
}

void LevelMapSceneCameraControl::MobileInput() {
  using engine::TouchPhase;
  const int n = engine::Input::touchCount();
  if (n == 1) {
    const engine::Touch t = engine::Input::GetTouch(0);
    if (t.phase == TouchPhase::Began) {
      _touch1BeginPos = Vector3(t.position.x, t.position.y, 0);
      _targetTouchBeginPos = Target->transform()->position();
    } else if (t.phase == TouchPhase::Moved) {
      // The offset is taken from where the touch began, not from the last frame, and the target
      // moves against the finger. 100 pixels right at MoveSpeed 10 and 0.02 s puts it 20 units to
      // the left of its starting point.
      const Vector3 d = Vector3(t.position.x, t.position.y, 0) - _touch1BeginPos;
      Target->transform()->setPosition(ClampCameraTargetPos(
          _targetTouchBeginPos + Vector3(-d.x, 0, -d.y) * (MoveSpeed * engine::Time::smoothDeltaTime())));
    }
    return;
  }
  if (n < 2) return;
  const engine::Touch a = engine::Input::GetTouch(0), b = engine::Input::GetTouch(1);
  // Either finger landing restarts the measurement for both.
  if (a.phase == TouchPhase::Began || b.phase == TouchPhase::Began) {
    _touch1BeginPos = Vector3(a.position.x, a.position.y, 0);
    _touch2BeginPos = Vector3(b.position.x, b.position.y, 0);
    return;
  }
  if (a.phase != TouchPhase::Moved && b.phase != TouchPhase::Moved) return;
  const float startSpan = (_touch1BeginPos - _touch2BeginPos).magnitude();
  const float span = (a.position - b.position).magnitude();
  const float step = span - startSpan > 0 ? -ZoomSpeed : ZoomSpeed;  // an equal span zooms out
  const float t = Clamp01(ZoomSpeed * engine::Time::fixedTime());
  // With t at 1, spreading the fingers takes Distance from 35 to 25, and the clamp stops it at
  // MinDistance.
  Distance = std::clamp(Distance + step * t, MinDistance, MaxDistance);
  FrustumAndLimits();
  // Zooming out narrows the limits, so a target that was inside may now have to move.
  Target->transform()->setPosition(ClampCameraTargetPos(Target->transform()->position()));
}

void LevelMapSceneCameraControl::StandaloneInput() {
  if (!Target) return;
  const float a = engine::Input::GetAxisRaw("Mouse ScrollWheel");
  if (a != 0) {
    const float t = Clamp01(engine::Time::fixedTime());
    Distance = std::clamp(Distance + (-a * ZoomSpeed) * t, MinDistance, MaxDistance);
    FrustumAndLimits();
    Target->transform()->setPosition(ClampCameraTargetPos(Target->transform()->position()));
  }
  const Vector3 mouse = engine::Input::mousePosition();
  if (engine::Input::GetMouseButtonDown(0)) {
    _touch1BeginPos = mouse;
    _targetTouchBeginPos = Target->transform()->position();
  }
  if (engine::Input::GetMouseButton(0)) {
    const Vector3 d = mouse - _touch1BeginPos;
    if (d.x != 0 || d.y != 0 || d.z != 0) {
      Target->transform()->setPosition(ClampCameraTargetPos(
          _targetTouchBeginPos + Vector3(-d.x, 0, -d.y) * (MoveSpeed * engine::Time::smoothDeltaTime())));
    }
    // Unlike the touch drag, the anchors move along each frame, so the mouse drag adds up small
    // steps.
    _touch1BeginPos = mouse;
    _targetTouchBeginPos = Target->transform()->position();
  }
}
