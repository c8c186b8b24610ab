#pragma once
// The home and level-map cameras: a perspective camera looking at a ground target from a
// fixed rotation. One finger drags the target (measured from the touch's beginning), two
// fingers zoom a ZoomSpeed step per frame, the target stays inside the boundary reduced by
// the visible frustum, and the camera follows the target smoothly.
// LevelMapSceneCameraControl ignores input and does not follow for cantMoveTime seconds after
// it starts; HomeSceneCameraCtrl, its twin, sets itself up in Init and has no start delay.
// Both need a SceneInputManager on their object (its OverUI pauses them). Main thread only.
#include <memory>
#include <string>

#include "engine/math/Math.h"
#include "engine/object/Component.h"

namespace engine {
class Camera;
class GameObject;
class Transform;
}  // namespace engine
class SceneInputManager;

class LevelMapSceneCameraControl : public engine::MonoBehaviour {
 public:
  std::string typeName() const override { return "LevelMapSceneCameraControl"; }

  std::shared_ptr<engine::Camera> _camera;
  std::shared_ptr<engine::Transform> _cameraTrans;
  std::shared_ptr<engine::GameObject> Target;
  float Distance = 35;
  float MinDistance = 15, MaxDistance = 50;
  float MoveSpeed = 10;
  float ZoomSpeed = 10;
  float CameraFollowSpeed = 2;
  std::shared_ptr<engine::GameObject> Up, Bottom, Left, Right;
  engine::Vector3 _upBoundary, _bottomBoundary, _leftBoundary, _rightBoundary;
  float _frustumWidth = 0, _frustumHeight = 0;
  float _up = 0, _bottom = 0, _left = 0, _right = 0;
  bool SetBoundaryByPrefab = true;
  bool _first = false;
  std::shared_ptr<SceneInputManager> _sim;
  float _originalDis = 0;
  float cantMoveTime = 0.5f, cantMoveTimer = 0;
  engine::Vector3 _targetInitPos;
  engine::Vector3 _touch1BeginPos, _touch2BeginPos, _targetTouchBeginPos;

  // Clears SceneInputManager.OverUI, moves the target to the clamped pos, and with
  // immediately puts the camera behind it at once.
  virtual void SetTarget(const engine::Vector3& pos, bool immediately);
  void SetHomeSceneBoundary(const engine::Vector3& up, const engine::Vector3& bottom, const engine::Vector3& left,
                            const engine::Vector3& right);
  virtual float DistanceRate() const;
  engine::Vector3 ClampCameraTargetPos(const engine::Vector3& pos) const;
  void CalculateFrustumWidthAndHeight();
  void RestrictCameraTargetPos();
  void MobileInput();
  void StandaloneInput();

  void Start() override;
  void Update() override;

 protected:
  // Links, boundary, frustum and limits, the first target placement.
  void SetUp();
  void FrustumAndLimits() {
    CalculateFrustumWidthAndHeight();
    RestrictCameraTargetPos();
  }
  void Step();
  virtual bool HasStartDelay() const { return true; }
};

class HomeSceneCameraCtrl : public LevelMapSceneCameraControl {
 public:
  std::string typeName() const override { return "HomeSceneCameraCtrl"; }
  // Sets the camera up once (nothing when the camera is already known).
  void Init();
  void SetTarget(const engine::Vector3& pos, bool immediately) override;
  float DistanceRate() const override;
  void Start() override { Init(); }

 protected:
  bool HasStartDelay() const override { return false; }
};
