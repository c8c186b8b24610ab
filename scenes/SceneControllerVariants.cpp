/*
 * Moves and limits the camera over a flat x-y ground, in two forms: one clamps the visible view
 * measured on the touch collider, the other zooms by orthographic size and stays a fixed distance
 * behind its ground point. Gestures, wheel and scripts only change the size or the points and set
 * isChange; the size easing and timed point move advance in SetCameraPosition, which then places
 * the camera and applies RectLimit. Both forms share the base's drag and point state, with the
 * ground delta subtracted so that the ground follows the pointer.
 */
#include "scenes/SceneControllerVariants.h"

#include <algorithm>
#include <cmath>

#include "core/GameUtils.h"
#include "core/GameUtilsScene.h"
#include "engine/object/GameObject.h"
#include "engine/object/Transform.h"
#include "engine/render/Camera.h"
#include "engine/runtime/Screen.h"
#include "engine/runtime/Time.h"

using engine::Vector3;

namespace {
// Unlike std::clamp, this stays defined when lo exceeds hi: the low bound is tested first.
float Clamp(float v, float lo, float hi) {
  if (v < lo) return lo;
  if (v > hi) return hi;
  return v;
}
}  // namespace

// ---- 2D -----------------------------------------------------------------------------------------

bool SceneControllerIn2dMode::RectLimit(Vector3& pos, Vector3& offset) {
  if (!isLimitRect || !mCamera) return false;
  GameUtils::GetCameraViewPointAtCollider(topLeft, mCamera, 0, 1, CameraDistance(), layerMask);
  GameUtils::GetCameraViewPointAtCollider(bottomRight, mCamera, 1, 0, CameraDistance(), layerMask);
  // The view's extent is kept so that a corrected edge can be turned back into a centre. With
  // rect.x -50 and a view from x -60 to -20, w is 40, left becomes -50 and the centre lands at
  // -30. A view larger than the rectangle is aligned to its left or top edge when that edge is
  // crossed, since those are tested first.
  const float w = std::fabs(bottomRight.x - topLeft.x);
  const float h = std::fabs(topLeft.y - bottomRight.y);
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
  if (topLeft.y > rect.y) {
    top = rect.y;
  } else if (bottomRight.y < rect.w) {
    top = rect.w + h;
  } else {
    // With neither axis corrected, pos and the points stay untouched; with only x corrected, y
    // keeps its current view edge.
    if (!xCorrected) return false;
    top = topLeft.y;
  }
  pos = Vector3(left + w / 2, top - h / 2, 0);
  // The points take the ground position before offset is added, while the caller gets the camera
  // position back in pos.
  point = targetPoint = pos;
  pos = pos + offset;
  return true;
}

void SceneControllerIn2dMode::OnMove(const Vector3& screenPos) {
  if (isMoveDistance || !isCanMove) return;
  // The travel that starts a drag grows with distance: at cameraDistance 50 it is 0.5 ground
  // units.
  DragTo(screenPos, 0.01f * cameraDistance, [](Vector3& target, const Vector3& delta) {
    target.x -= delta.x;
    target.y -= delta.y;
  });
}

// ---- orthographic -------------------------------------------------------------------------------

void SceneControllerInOrthographicMode::SetCamera(std::shared_ptr<engine::Camera> mainCamera,
                                                  std::shared_ptr<engine::GameObject> collider,
                                                  MouseEventCallBack callBack, float minSize, float maxSize,
                                                  int32_t mask, float rayLength, const engine::Vector4& r,
                                                  std::shared_ptr<engine::GameObject> root) {
  mCamera = std::move(mainCamera);
  cameraTf = mCamera ? mCamera->transform() : nullptr;
  touchCollider = std::move(collider);
  mouseEventCallBack = std::move(callBack);
  cameraMinSize = minSize;
  cameraMaxSize = maxSize;
  layerMask = mask;
  maxDistance = rayLength;
  rect = r;
  ground2DRoot = std::move(root);
  if (mCamera && mCamera->gameObject()) {
    for (auto& c : mCamera->gameObject()->GetComponentsInChildren<engine::Camera>(true)) allCamera.push_back(c);
  }
  // Starts three quarters of the way out: sizes 10 to 30 give 25.
  cameraSize = targetCameraSize = minSize + 0.75f * (maxSize - minSize);
  multiTouch_ = true;
}

void SceneControllerInOrthographicMode::SetCameraSize(float size, bool isTouch) {
  // A pinch may overshoot the limits by the spring-back room: with maximum 30 and room 10, a size
  // of 50 becomes 40 by touch and 30 otherwise.
  const float room = isTouch ? cameraSpringBackSize : 0;
  cameraSize = targetCameraSize = Clamp(size, cameraMinSize - room, cameraMaxSize + room);
  isChange = true;
}

void SceneControllerInOrthographicMode::ForceCameraSize(float size) {
  // Neither the size limits nor the ground rectangle apply here, and the camera is placed at once
  // instead of waiting for SetCameraPosition.
  cameraSize = targetCameraSize = size;
  if (cameraTf) cameraTf->setPosition(point + (cameraTf->rotation() * Vector3(0, 0, -1)) * cameraFixDistance);
  UpdateAllCameraSize();
}

void SceneControllerInOrthographicMode::ForceCameraSize(float size, float& oldSize, Vector3& oldPos) {
  oldSize = cameraSize;
  oldPos = point;
  ForceCameraSize(size);
}

void SceneControllerInOrthographicMode::ChangeCameraSizeTo(float size, MoveCallBack moveCallBack, float speed) {
  // The size is not clamped, and the callback shares the slot of the base's timed zoom, so a new
  // change replaces a pending one.
  moveDistanceCallBack = std::move(moveCallBack);
  cameraSizeChangeSpeed = speed;
  targetCameraSize = size;
  isSizeChanging = true;
  isChange = true;
}

void SceneControllerInOrthographicMode::UpdateAllCameraSize() {
  for (auto& c : allCamera)
    if (c) c->setOrthographicSize(cameraSize);
}

void SceneControllerInOrthographicMode::SetCameraPosition(bool isMove) {
  const float dt = engine::Time::deltaTime();
  if (isSizeChanging) {
    // Covers a fraction of the remaining gap, capped at 1 so a long frame cannot overshoot. With
    // dt 0.02 and speed 10, going from 20 to 30 first gives 22; the change snaps to its target
    // once the gap is at most 0.2.
    cameraSize = cameraSize + (targetCameraSize - cameraSize) * std::clamp(dt * cameraSizeChangeSpeed, 0.0f, 1.0f);
    if (std::fabs(targetCameraSize - cameraSize) <= dt * cameraSizeChangeSpeed) {
      isSizeChanging = false;
      cameraSizeChangeSpeed = 10;
      cameraSize = targetCameraSize;
    }
  }
  if (!cameraTf) return;
  Vector3 back = (cameraTf->rotation() * Vector3(0, 0, -1)) * cameraFixDistance;
  // A placement without movement cancels the timed move, so a stale target cannot pull the point
  // later.
  if (!isMove) {
    isMovePosition = false;
    targetPoint = point;
    cameraMoveSpeed = 10;
  } else if (isMovePosition) {
    RunMoveStep();
  }
  // The shake offset goes into a local copy, so it does not accumulate in point.
  Vector3 groundPos = point + ScreenShakePointOffset;
  cameraTf->setPosition(groundPos + back);
  UpdateAllCameraSize();
  if (RectLimit(groundPos, back)) cameraTf->setPosition(groundPos + back);
  // On the frame the size snaps to its target, this flag is already false.
  FinishPlacement(isSizeChanging);
}

float SceneControllerInOrthographicMode::CameraDistance() {
  GameUtils::LogError("正交相机 CameraDistance 无意义");
  return cameraFixDistance;
}
void SceneControllerInOrthographicMode::SetCameraDistanceSpeed(float) {
  GameUtils::LogError("正交相机 CameraDistanceSpeed 无意义");
}
void SceneControllerInOrthographicMode::SetCameraDistanceDelta(float) {
  GameUtils::LogError("正交相机 CameraDistanceDelta 无意义");
}
void SceneControllerInOrthographicMode::SetCameraSpringBackDistance(float) {
  GameUtils::LogError("正交相机 CameraSpringBackDistance 无意义");
}
void SceneControllerInOrthographicMode::MoveTo(float, MoveCallBack, float) {
  // The callback is dropped without being called; ChangeCameraSizeTo is the timed zoom that
  // reports its end.
  GameUtils::LogError("正交镜头 距离变化无意义");
}

void SceneControllerInOrthographicMode::StopMove(bool force) {
  // Without force, a running size change or timed move keeps going.
  if (force) {
    isChange = false;
    isSizeChanging = false;
    isMovePosition = false;
  }
  if (isOperate && isCanMove) targetPoint = point;
}

// Equals 1 at the minimum size and falls as the view widens: minimum 10 at size 40 gives 0.5.
float SceneControllerInOrthographicMode::GetScale() { return std::sqrt(cameraMinSize / cameraSize); }

void SceneControllerInOrthographicMode::Dispose() {
  SceneController::Dispose();
  ground2DRoot.reset();
}

void SceneControllerInOrthographicMode::MouseScroll(float scrollValue) {
  // Only the sign of the scroll counts: with the default delta one step is 0.5, so 25 becomes 24.5
  // on a positive scroll. There is no spring-back room here.
  const float s = cameraSize - 20 * (scrollValue > 0 ? cameraSizeDelta : -cameraSizeDelta);
  cameraSize = targetCameraSize = Clamp(s, cameraMinSize, cameraMaxSize);
  isChange = true;
}

bool SceneControllerInOrthographicMode::RectLimit(Vector3& pos, Vector3&) {
  if (!isLimitRect) return false;
  auto root = ground2DRoot ? ground2DRoot->transform() : nullptr;
  // The rectangle is in the root's local space, or in world space without a root.
  Vector3 local = root ? root->InverseTransformPoint(pos) : pos;
  const int sh = engine::Screen::height();
  // Orthographic size is half the view height, so the half width follows from the aspect ratio:
  // size 9 on a 1920 by 1080 screen gives 16. A zero screen height would otherwise divide by zero.
  const float halfWidth = sh == 0 ? 0 : cameraSize * static_cast<float>(engine::Screen::width()) / static_cast<float>(sh);
  const float halfHeight = cameraSize;
  bool xCorrected = true;
  if (local.x - halfWidth < rect.x) {
    local.x = rect.x + halfWidth;
  } else if (local.x + halfWidth > rect.z) {
    local.x = rect.z - halfWidth;
  } else {
    xCorrected = false;
  }
  if (local.y + halfHeight > rect.y) {
    local.y = rect.y - halfHeight;
  } else if (local.y - halfHeight < rect.w) {
    local.y = rect.w + halfHeight;
  } else if (!xCorrected) {
    return false;
  }
  const Vector3 flat(local.x, local.y, 0);
  // Returns the ground point without the camera offset, unlike the 2D form; SetCameraPosition adds
  // it when placing again.
  pos = root ? root->TransformPoint(flat) : flat;
  targetPoint = pos;
  return true;
}

void SceneControllerInOrthographicMode::OnMove(const Vector3& screenPos) {
  if (isSizeChanging || !isCanMove) return;
  DragTo(screenPos, 0.01f * cameraSize, [](Vector3& target, const Vector3& delta) { target = target - delta; });
}

void SceneControllerInOrthographicMode::SpeedMove() {
  moveSpeed = moveSpeed * InertiaFactor(moveSpeed.magnitude());
  // Each call shortens the speed first, and at a length of 0.1 or less the glide ends without a
  // further step.
  if (moveSpeed.magnitude() > 0.1f) {
    point = point - moveSpeed;
    return;
  }
  EndInertia();
}

void SceneControllerInOrthographicMode::CalculateGesture() {
  if (!isScale) return;
  if (oPos0 == oPos1) return;
  const float span = (touch0.position - touch1.position).magnitude();
  const float oldSpan = (oPos0 - oPos1).magnitude();
  if (oldSpan - span == 0) return;
  // Spreading the fingers shrinks the size and so zooms in: a span going from 100 to 140 lowers it
  // by 1 at the default delta.
  float s = cameraSize + (oldSpan - span) * cameraSizeDelta;
  s = std::max(s, cameraMinSize - cameraSpringBackSize);
  s = std::min(s, cameraMaxSize + cameraSpringBackSize);
  cameraSize = targetCameraSize = s;
  isChange = true;
  // The midpoint of the two touches also drags the ground, using the size just set for its
  // threshold.
  OnMove(Vector3((touch0.position.x + touch1.position.x) * 0.5f, (touch0.position.y + touch1.position.y) * 0.5f, 0));
}
