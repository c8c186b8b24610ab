#pragma once
// The camera controller's variants. Nothing native creates them; a scene object carries one
// and the scripts reach it through SceneController's Lua members, whose virtual operations
// dispatch here.
// - SceneControllerIn2dMode: the ground is the x-y plane (z = 0).
// - SceneControllerInOrthographicMode: zooms through the orthographic size of the main camera
//   and every camera under it, keeping the camera 80 units behind the ground point; its
//   distance members only log that they mean nothing here.
#include <memory>
#include <string>
#include <vector>

#include "scenes/SceneController.h"

class SceneControllerIn2dMode : public SceneController {
 public:
  std::string typeName() const override { return "SceneControllerIn2dMode"; }
  void SetCameraPosition(bool isMove) override { Place(isMove, true); }
  bool RectLimit(engine::Vector3& pos, engine::Vector3& offset) override;
  void OnMove(const engine::Vector3& screenPos) override;
};

class SceneControllerInOrthographicMode : public SceneController {
 public:
  static constexpr float cameraFixDistance = 80;
  std::string typeName() const override { return "SceneControllerInOrthographicMode"; }

  std::vector<std::shared_ptr<engine::Camera>> allCamera;
  float cameraMinSize = 0, cameraMaxSize = 0;
  float cameraSize = 0, targetCameraSize = 0;
  std::shared_ptr<engine::GameObject> ground2DRoot;
  bool isSizeChanging = false;
  float cameraSizeDelta = 0.025f;
  float cameraSizeChangeSpeed = 10;
  float cameraSpringBackSize = 10;

  void SetCamera(std::shared_ptr<engine::Camera> mainCamera, std::shared_ptr<engine::GameObject> collider,
                 MouseEventCallBack callBack, float minSize, float maxSize, int32_t layerMask, float rayLength,
                 const engine::Vector4& rect, std::shared_ptr<engine::GameObject> ground2DRoot);
  void SetCameraSize(float size, bool isTouch);
  void ForceCameraSize(float size);
  void ForceCameraSize(float size, float& oldSize, engine::Vector3& oldPos);
  void ChangeCameraSizeTo(float size, MoveCallBack moveCallBack, float speed);
  float CameraSize() const { return cameraSize; }
  void SetCameraSizeChangeSpeed(float v) { cameraSizeChangeSpeed = v; }
  void SetCameraSizeChangeDelta(float v) { cameraSizeDelta = v; }
  void SetCameraSpringBackSize(float v) { cameraSpringBackSize = v; }
  void UpdateAllCameraSize();

  void SetCameraPosition(bool isMove) override;
  float CameraDistance() override;
  void SetCameraDistanceSpeed(float v) override;
  void SetCameraDistanceDelta(float v) override;
  void SetCameraSpringBackDistance(float v) override;
  void MoveTo(float distance, MoveCallBack moveCallBack, float speed) override;
  using SceneController::MoveTo;
  void StopMove(bool force) override;
  float GetScale() override;
  void Dispose() override;
  void MouseScroll(float scrollValue) override;
  bool RectLimit(engine::Vector3& pos, engine::Vector3& offset) override;
  void OnMove(const engine::Vector3& screenPos) override;
  void SpeedMove() override;
  void CalculateGesture() override;
};
