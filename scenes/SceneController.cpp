/*
 * Steers a camera over flat ground by keeping a ground point and a distance and placing the camera
 * behind that point along its view axis. Update turns touches or the mouse into new targets and
 * flags. LateUpdate then advances a running shake and, if there is one or isChange is set, places
 * the camera, which applies the timed zoom, the current move step, the shake offsets and the
 * rectangle limit in that order. Code that changes the point or the distance must therefore set
 * isChange or place the camera itself. moveStep_ selects between easing to a target and gliding on
 * after a drag.
 */
#include "scenes/SceneController.h"

#include <algorithm>
#include <cmath>

#include "core/GameUtilsScene.h"
#include "core/Global.h"
#include "core/Message.h"
#include "core/MsgCMD.h"
#include "engine/object/GameObject.h"
#include "engine/object/Transform.h"
#include "engine/render/Camera.h"
#include "engine/runtime/Screen.h"
#include "engine/runtime/Time.h"
#include "engine/widgets/UICamera.h"

using engine::Vector2;
using engine::Vector3;

namespace {

float Clamp(float v, float lo, float hi) {
  if (v < lo) return lo;
  if (v > hi) return hi;
  return v;
}
float Clamp01(float v) { return Clamp(v, 0, 1); }
// Callers pass frame time times speed as t, which exceeds 1 on a long frame: 0.2 s at speed 10
// gives 2. The clamp makes that land on b instead of overshooting.
float Lerp(float a, float b, float t) { return a + (b - a) * Clamp01(t); }
Vector3 Lerp(const Vector3& a, const Vector3& b, float t) {
  t = Clamp01(t);
  return Vector3(a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t);
}
Vector3 ToV3(const Vector2& v) { return Vector3(v.x, v.y, 0); }

}  // namespace

SceneController::SceneController() : prevTouchTime(Now()) {}

float SceneController::Now() { return engine::Time::realtimeSinceStartup(); }

bool SceneController::OverUI() { return engine::UICamera::isOverUI(); }

void SceneController::Event(MouseEvent type, bool isUI, bool isStop) {
  if (mouseEventCallBack) mouseEventCallBack(type, isUI, isStop);
}

bool SceneController::GroundHit(const Vector3& screen, Vector3& hit) const {
  if (!mCamera || !touchCollider) return false;
  return GameUtils::GetClickPosition(mCamera, screen, hit, touchCollider->name(), maxDistance, layerMask);
}

// The callback is taken out of its field before it runs, so one that calls MoveTo can store its
// successor there without having it cleared afterwards.
void SceneController::MoveCall(MoveCallBack& cb) {
  MoveCallBack held = std::move(cb);
  cb = nullptr;
  if (held) held();
}

// ---- set-up and script members ---------------------------------------------------------------

void SceneController::SetCamera(std::shared_ptr<engine::Camera> camera, std::shared_ptr<engine::GameObject> collider,
                                MouseEventCallBack callBack, float minDistance, float maxDist, int32_t mask,
                                float rayLength, const engine::Vector4& r) {
  mCamera = std::move(camera);
  cameraTf = mCamera ? mCamera->transform() : nullptr;
  touchCollider = std::move(collider);
  mouseEventCallBack = std::move(callBack);
  cameraMinDistance = minDistance;
  cameraMaxDistance = maxDist;
  layerMask = mask;
  maxDistance = rayLength;
  rect = r;
  // The view starts three quarters of the way out: limits of 10 and 30 give 25.
  cameraDistance = targetCameraDistance = minDistance + 0.75f * (maxDist - minDistance);
  multiTouch_ = true;
}

// A touch may go past both limits by cameraSpringBackDistance; other callers are held to the
// limits.
void SceneController::SetCameraDistance(float distance, bool isTouch) {
  const float room = isTouch ? cameraSpringBackDistance : 0;
  const float d = Clamp(distance, cameraMinDistance - room, cameraMaxDistance + room);
  cameraDistance = targetCameraDistance = d;
  isChange = true;
}

// The limits are not applied, and the camera is moved at once instead of waiting for LateUpdate.
void SceneController::ForceCameraDistance(float distance) {
  cameraDistance = targetCameraDistance = distance;
  if (cameraTf) cameraTf->setPosition(point + (cameraTf->rotation() * Vector3(0, 0, -1)) * distance);
}

void SceneController::ForceCameraDistance(float distance, float& oldDistance, Vector3& oldPos) {
  oldDistance = cameraDistance;
  oldPos = point;
  ForceCameraDistance(distance);
}

// A callback still waiting from an earlier move is replaced without being called. Setting
// moveStep_ also ends a glide that is under way.
void SceneController::MoveTo(const Vector3& position, MoveCallBack moveCallBack, float speed) {
  movePositionCallBack = std::move(moveCallBack);
  cameraMoveSpeed = speed;
  targetPoint = position;
  moveStep_ = &SceneController::LerpMove;
  isMovePosition = true;
  isChange = true;
}

void SceneController::MoveTo(float distance, MoveCallBack moveCallBack, float speed) {
  moveDistanceCallBack = std::move(moveCallBack);
  cameraDistanceSpeed = speed;
  targetCameraDistance = distance;
  isMoveDistance = true;
  isChange = true;
}

// Without force the flags stay set and only the target is pulled back to the current point, so the
// next LerpMove finds no distance left and finishes the move in the normal way, callback included.
void SceneController::StopMove(bool force) {
  if (force) {
    isChange = false;
    isMoveDistance = false;
    isMovePosition = false;
  }
  if (isOperate && isCanMove) targetPoint = point;
}

// A release counts as touching until `timeout` seconds have passed. The constructor sets
// prevTouchTime to the current time, so a new controller also reports a touch for that long.
bool SceneController::IsTouch(float timeout) const {
  if (isDown) return true;
  return Now() - timeout < prevTouchTime;
}

// The scale shrinks as the camera moves away and is 1 at one and a half times the minimum
// distance: with a minimum of 10 and a distance of 15, the root is taken of 1.
float SceneController::GetScale() { return std::sqrt(cameraMinDistance / cameraDistance * 1.5f); }

float SceneController::CameraDistance() { return cameraDistance; }

void SceneController::Dispose() {
  movePositionCallBack = nullptr;
  moveDistanceCallBack = nullptr;
  mCamera.reset();
  cameraTf.reset();
  touchCollider.reset();
  mouseEventCallBack = nullptr;
}

Vector3 SceneController::CameraRotation() const { return cameraTf ? cameraTf->eulerAngles() : Vector3(); }

// One shake goes out to distanceOffset and back, as two segments. A segment lasts its length
// divided by the speed, so an offset of 2 at speed 10 takes 0.2 s each way.
void SceneController::StartShake(float, float distanceOffset, int32_t speed, int32_t shakeNumber, float reduce) {
  shakePoints = {Vector3(0, 0, 0), Vector3(0, distanceOffset, 0), Vector3(0, 0, 0)};
  shakeStep = 0;
  curShakeTime = 0;
  Shakereduce = reduce;
  shakeNumble = static_cast<float>(shakeNumber);
  shakeSpeed = speed;
  StepShakeTotalTime = (shakePoints[1] - shakePoints[0]).magnitude() / static_cast<float>(shakeSpeed);
  IsShakeScreen = true;
}

void SceneController::SetRotation() {
  if (!engine::Input::GetMouseButton(1) || !cameraTf) return;
  const float mx = engine::Input::GetAxisRaw("Mouse X");
  const float my = engine::Input::GetAxisRaw("Mouse Y");
  if (mx == 0 && my == 0) return;
  Vector3 hit;
  const Vector3 centre(static_cast<float>(engine::Screen::width() / 2), static_cast<float>(engine::Screen::height() / 2), 0);
  const int32_t touchMask = engine::LayerMask::GetMask({"Touch"});
  // The turn is made around the ground point in the middle of the screen, which also becomes the
  // new `point`, so later placements keep that spot in view. If the ray misses, the world origin
  // is the pivot.
  if (mCamera && GameUtils::GetClickPosition(mCamera, centre, hit, "TouchCollider", 100, touchMask)) {
    point = Vector3(hit.x, 0, hit.z);
    cameraTf->RotateAround(point, Vector3(0, 1, 0), mx);
  } else {
    cameraTf->RotateAround(Vector3(0, 0, 0), Vector3(0, 1, 0), mx);
  }
}

// ---- placement ---------------------------------------------------------------------------------

void SceneController::SetCameraPosition(bool isMove) { Place(isMove, false); }

// The zoom comes first because the offset behind the point is built from the distance it yields.
// With isMove false, a position move under way is dropped and its speed goes back to 10.
void SceneController::Place(bool isMove, bool groundIsXY) {
  const float dt = engine::Time::deltaTime();
  if (isMoveDistance) {
    cameraDistance = Lerp(cameraDistance, targetCameraDistance, dt * cameraDistanceSpeed);
    // Easing alone would only creep towards the target, so the zoom snaps once the rest is within
    // this frame's factor, for example 0.2 at 0.02 s and speed 10.
    if (std::fabs(targetCameraDistance - cameraDistance) <= dt * cameraDistanceSpeed) {
      isMoveDistance = false;
      cameraDistanceSpeed = 10;
      cameraDistance = targetCameraDistance;
    }
  }
  if (!cameraTf) return;
  Vector3 back = (cameraTf->rotation() * Vector3(0, 0, -1)) * (cameraDistance + ScreenShakeDistanceOffset);
  if (!isMove) {
    isMovePosition = false;
    targetPoint = point;
    cameraMoveSpeed = 10;
  } else if (isMovePosition) {
    RunMoveStep();
  }
  Vector3 pos = point + ScreenShakePointOffset + back;
  // RectLimit measures the view from where the camera stands, so the camera must be at the new
  // position before the check and is set again if that corrected it.
  cameraTf->setPosition(pos);
  if (RectLimit(pos, back)) cameraTf->setPosition(pos);
  if (touchCollider) {
    touchCollider->transform()->setPosition(groundIsXY ? Vector3(pos.x, pos.y, 0) : Vector3(pos.x, 0, pos.z));
  }
  FinishPlacement(isMoveDistance);
}

// At most one of the two callbacks runs per placement, and the one for the zoom goes first. While
// a zoom is running, a finished position move has to wait for its callback.
void SceneController::FinishPlacement(bool zoomRunning) {
  if (zoomRunning) {
    isChange = true;
  } else if (moveDistanceCallBack) {
    MoveCall(moveDistanceCallBack);
    // The callback may have started a new timed zoom.
    if (isMoveDistance) isChange = true;
  } else {
    // This is set before the callback runs, so a MoveTo made inside it can switch isChange on
    // again.
    isChange = isMovePosition;
    if (!isMovePosition && movePositionCallBack) MoveCall(movePositionCallBack);
  }
  Message::Instance().Send(MsgCMD::CameraChange, Args::Empty());
}

// rect holds left, top, right and bottom in x, y, z and w, with top as the larger z. For a left
// limit of 0, a view from -5 to 15 is 20 wide and gets its centre at 10. The target is moved along
// with the point, so an easing move stops at the edge instead of pushing against it.
bool SceneController::RectLimit(Vector3& pos, Vector3& offset) {
  if (!isLimitRect || !mCamera) return false;
  GameUtils::GetCameraViewPoint(topLeft, mCamera, 0, 1, cameraDistance);
  GameUtils::GetCameraViewPoint(bottomRight, mCamera, 1, 0, cameraDistance);
  const float w = std::fabs(bottomRight.x - topLeft.x);
  const float h = std::fabs(topLeft.z - bottomRight.z);
  bool xCorrected = true;
  float left;
  if (topLeft.x < rect.x) {
    left = rect.x;
  } else if (bottomRight.x > rect.z) {
    left = rect.z - w;
  } else {
    xCorrected = false;
    left = topLeft.x;
  }
  float top;
  if (topLeft.z > rect.y) {
    top = rect.y;
  } else if (bottomRight.z < rect.w) {
    top = rect.w + h;
  } else {
    if (!xCorrected) return false;
    top = topLeft.z;
  }
  pos = Vector3(left + w / 2, 0, top - h / 2);
  point = targetPoint = pos;
  pos = pos + offset;
  return true;
}

// ---- moves -------------------------------------------------------------------------------------

void SceneController::LerpMove() {
  point = Lerp(point, targetPoint, engine::Time::deltaTime() * cameraMoveSpeed);
  // Each step covers only a share of the remaining way, so the last hundredth is closed by a snap;
  // otherwise the move would drag on and its callback would be late.
  if ((point - targetPoint).magnitude() <= 0.01f) {
    isMovePosition = false;
    point = targetPoint;
    cameraMoveSpeed = 10;
  }
}

// Fast glides are braked harder than slow ones: a length of 20 goes to 10, then 7, 4.9 and 3.92.
float SceneController::InertiaFactor(float length) {
  if (length > 15) return 0.5f;
  if (length > 10) return 0.6f;
  if (length > 5) return 0.7f;
  if (length > 2) return 0.8f;
  return 0.9f;
}

// Release reported Up with isStop false when the glide began. This second Up, with isStop true,
// tells the listener that the camera has come to rest.
void SceneController::EndInertia() {
  isChange = false;
  isMovePosition = false;
  targetPoint = point;
  cameraMoveSpeed = 10;
  Event(MouseEvent::Up, false, true);
}

void SceneController::SpeedMove() {
  moveSpeed = moveSpeed * InertiaFactor(moveSpeed.magnitude());
  if (moveSpeed.magnitude() > 0.1f) {
    point.x -= moveSpeed.x;
    point.z -= moveSpeed.z;
    return;
  }
  EndInertia();
}

// The speed is three times the ground distance between the last two pointer positions, so 2 units
// give 6, which the first step brakes to 4.2. Two equal positions still count as a glide, and its
// first step ends it.
bool SceneController::IsInertia() {
  if (!isOperate) return false;
  Vector3 c, o;
  if (!GroundHit(cMovePos, c) || !GroundHit(oMovePos, o)) return false;
  moveSpeed = (c - o) * 3;
  moveStep_ = &SceneController::SpeedMove;  // called virtually: a variant's own SpeedMove runs
  isMovePosition = true;
  isChange = true;
  return true;
}

void SceneController::SpringBack() {
  if (!(cameraSpringBackDistance > 0)) return;
  const float d = cameraDistance;
  // Standing exactly on a limit also starts a zoom, which ends at the next placement because there
  // is no distance to cover.
  if (d <= cameraMinDistance) {
    MoveTo(cameraMinDistance, nullptr, 8);
  } else if (d >= cameraMaxDistance) {
    MoveTo(cameraMaxDistance, nullptr, 8);
  }
}

// The x and z of a shake point shift the ground point, while its y lengthens the camera distance.
// Place adds both on top of the real values, so a shake leaves `point` and cameraDistance
// untouched.
bool SceneController::ShakeStep() {
  if (!IsShakeScreen || shakePoints.size() < 2) return false;
  curShakeTime = std::min(curShakeTime + engine::Time::deltaTime(), StepShakeTotalTime);
  // A segment of no length (or of an infinite one, at speed 0) is finished at once, so that
  // no NaN reaches the camera.
  const bool degenerate = !(StepShakeTotalTime > 0) || !std::isfinite(StepShakeTotalTime);
  const float t = degenerate ? 1.0f : curShakeTime / StepShakeTotalTime;
  const size_t step = static_cast<size_t>(shakeStep);
  const Vector3 v = Lerp(shakePoints[step], shakePoints[step + 1], t);
  ScreenShakePointOffset = Vector3(v.x, 0, v.z);
  ScreenShakeDistanceOffset = v.y;
  if (t < 1.0f) return true;
  auto segment = [this] {
    const size_t s = static_cast<size_t>(shakeStep);
    StepShakeTotalTime = (shakePoints[s + 1] - shakePoints[s]).magnitude() / static_cast<float>(shakeSpeed);
  };
  if (step < shakePoints.size() - 2) {
    ++shakeStep;
    curShakeTime = 0;
    segment();
    return true;
  }
  ScreenShakePointOffset = Vector3();
  ScreenShakeDistanceOffset = 0;
  if (shakeNumble > 1) {
    // Each further round reaches less far: an offset of 1 with a reduction of 0.25 and a count of
    // 3 swings to 1, 0.75 and 0.5.
    shakeNumble -= 1;
    shakeStep = 0;
    curShakeTime = 0;
    shakePoints[1] = Vector3(0, shakePoints[1].y - Shakereduce, 0);
    segment();
  } else {
    IsShakeScreen = false;
  }
  // The frame that ends the shake still returns true, so LateUpdate places the camera once more
  // with the offsets at zero.
  return true;
}

// ---- input -------------------------------------------------------------------------------------

void SceneController::Update() {
  if (Global::luaCastle) return;
  if (engine::Input::touchCount() > 0) {
    TouchStep();
  } else {
    MouseStep();
  }
}

void SceneController::LateUpdate() {
  if (Global::luaCastle) return;
  const bool shaking = ShakeStep();
  if (shaking || isChange) SetCameraPosition(true);
}

void SceneController::Press(const Vector2& position, bool setOPos0) {
  isDown = true;
  downTime = Now();
  if (setOPos0) oPos0 = position;
  // The drag anchors all start at the pointer, so neither the first drag step nor the glide can
  // pick up a distance from an earlier touch.
  downPos = startPos = oMovePos = cMovePos = ToV3(position);
  StopMove(false);
  Event(MouseEvent::Down, OverUI(), false);
}

void SceneController::Release(const Vector2& position, bool resetTouchMove) {
  isDown = false;
  if (resetTouchMove) isTouchMove = false;
  prevTouchTime = Now();
  const bool isUI = OverUI();
  bool isStop;
  if (isUI) {
    isStop = true;
  } else if (!isChange && IsClick(ToV3(position))) {
    Event(MouseEvent::Click, false, false);
    isStop = true;
  } else {
    isStop = !IsInertia();
  }
  Event(MouseEvent::Up, isUI, isStop);
}

void SceneController::TouchStep() {
  using engine::TouchPhase;
  touch0 = engine::Input::GetTouch(0);
  // Two fingers are handled as a gesture only once SetCamera has set multiTouch_; before that, the
  // first finger acts alone.
  if (engine::Input::touchCount() >= 2 && multiTouch_) {
    if (engine::Time::timeScale() == 0 || OverUI()) return;
    touch1 = engine::Input::GetTouch(1);
    const auto p0 = touch0.phase, p1 = touch1.phase;
    auto ended = [](TouchPhase p) { return p == TouchPhase::Ended; };
    if (p0 == TouchPhase::Began) {
      isDown = true;
      oPos0 = touch0.position;
      downPos = ToV3(touch0.position);
      StopMove(false);
    }
    if (p1 == TouchPhase::Began) {
      isDown = true;
      oPos1 = touch1.position;
      downPos = ToV3((touch0.position + touch1.position) * 0.5f);
      StopMove(false);
    }
    if (ended(p0) && ended(p1)) {
      isDown = false;
      prevTouchTime = Now();
    }
    if (p0 == TouchPhase::Moved || p1 == TouchPhase::Moved) {
      if (!OverUI()) CalculateGesture();
      // The positions are stored after the gesture has used them, since the next frame compares
      // its finger span with these.
      oPos0 = touch0.position;
      oPos1 = touch1.position;
    }
    // When one finger lifts, the drag goes on from the other. Without the new anchors the view
    // would jump by the gap between the old anchor and the remaining finger.
    auto continueFrom = [this](const Vector2& p) {
      downPos = oMovePos = cMovePos = ToV3(p);
      StopMove(false);
      SpringBack();
    };
    if (ended(p0)) continueFrom(touch1.position);
    if (ended(p1)) continueFrom(touch0.position);
    return;
  }
  switch (touch0.phase) {
    case TouchPhase::Began:
      Press(touch0.position, true);
      break;
    case TouchPhase::Moved:
      if (touch0.deltaPosition.x != 0 || touch0.deltaPosition.y != 0) OnMove(ToV3(touch0.position));
      break;
    case TouchPhase::Ended:
      Release(touch0.position, true);
      break;
    default:
      break;
  }
}

void SceneController::MouseStep() {
  const Vector3 mouse = engine::Input::mousePosition();
  if (engine::Input::GetMouseButtonDown(0)) {
    Press(Vector2(mouse.x, mouse.y), false);
  } else if (engine::Input::GetMouseButtonUp(0)) {
    Release(Vector2(mouse.x, mouse.y), false);
  } else if (engine::Input::GetMouseButton(0)) {
    OnMove(mouse);
  }
  if (isOperate && !OverUI()) {
    const float scroll = engine::Input::GetAxisRaw("Mouse ScrollWheel");
    if (scroll != 0) MouseScroll(scroll);
  }
}

bool SceneController::IsClick(const Vector3& endPos) const {
  const float t = Now() - downTime;
  // The sum is formed in 64 bits so that it cannot overflow. A screen of 1080 by 1920 allows a
  // click to stray just under 90 pixels; with no size known, only the time counts.
  const int64_t size = static_cast<int64_t>(Global::deviceWidth) + Global::deviceHeight;
  if (size == 0) return t <= 0.2f;
  return t <= 0.2f && (endPos - startPos).magnitude() < 0.03f * static_cast<float>(size);
}

void SceneController::OnMove(const Vector3& screenPos) {
  if (isMoveDistance || !isCanMove) return;
  // The threshold grows with the distance, 0.2 ground units at 20, so a drag needs a similar
  // movement on screen at any zoom. The function passed in chooses the axes that the drag shifts.
  DragTo(screenPos, 0.01f * cameraDistance, [](Vector3& target, const Vector3& delta) {
    target.x -= delta.x;
    target.z -= delta.z;
  });
}

void SceneController::DragTo(const Vector3& screenPos, float threshold, void (*apply)(Vector3&, const Vector3&)) {
  oMovePos = cMovePos;
  cMovePos = screenPos;
  Vector3 now, down;
  if (!GroundHit(screenPos, now) || !GroundHit(downPos, down)) return;
  const Vector3 delta = now - down;
  if (!isTouchMove) {
    // downPos is kept while the movement is too small, so slow movement adds up until it counts.
    // After that isTouchMove lets even tiny steps through.
    if (!(delta.magnitude() > threshold)) return;
    isTouchMove = true;
  }
  const bool isUI = OverUI();
  if (isOperate && isCanMove) {
    apply(targetPoint, delta);
    // The anchor follows the pointer once its delta has been applied; otherwise the same stretch
    // would be added to the target again on the next step.
    downPos = screenPos;
    if (!isUI) {
      cameraMoveSpeed = 40;
      moveStep_ = &SceneController::LerpMove;
      isMovePosition = true;
      isChange = true;
    }
  }
  Event(MouseEvent::Move, isUI, false);
}

// Spreading the fingers brings the camera nearer: a span growing from 100 to 150 with a delta of
// 0.02 takes 1 off the distance. The result may pass the limits by the spring-back room, which
// SpringBack undoes when a finger lifts. The midpoint of the fingers then drags the view.
void SceneController::CalculateGesture() {
  if (!isScale) return;
  const float span = (touch0.position - touch1.position).magnitude();
  const float oldSpan = (oPos0 - oPos1).magnitude();
  if (oldSpan - span == 0) return;
  float d = cameraDistance + (oldSpan - span) * cameraDistanceDelta;
  d = std::max(d, cameraMinDistance - cameraSpringBackDistance);
  d = std::min(d, cameraMaxDistance + cameraSpringBackDistance);
  cameraDistance = targetCameraDistance = d;
  isChange = true;
  OnMove(ToV3((touch0.position + touch1.position) * 0.5f));
}

// Only the direction of the scroll counts, not its size: with a delta of 0.05 each call moves the
// camera by 1. Unlike a pinch, it stops right at the limits.
void SceneController::MouseScroll(float scrollValue) {
  const float d = cameraDistance - 20 * (scrollValue > 0 ? cameraDistanceDelta : -cameraDistanceDelta);
  cameraDistance = targetCameraDistance = Clamp(d, cameraMinDistance, cameraMaxDistance);
  isChange = true;
}
