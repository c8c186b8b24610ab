#pragma once
// The scene camera controller: a perspective camera `cameraDistance` behind a ground point
// (`point`) along its own viewing axis. It pans the point (drag, inertia, timed moves),
// changes the distance (pinch with spring-back room, wheel, timed zoom), keeps the view inside
// a ground rectangle, shakes along the viewing axis, reports pointer events to one callback
// and announces every placement with bus command 1005 (CameraChange, no arguments).
//
// While Global::luaCastle is true (always, in this client) its own per-frame input step and
// after-frame placement step return at once and the scripts drive the members; the steps are
// the controller's behaviour otherwise, and the 2D and orthographic variants build on them.
// Main thread only.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/math/Math.h"
#include "engine/object/Component.h"
#include "engine/runtime/Input.h"

namespace engine {
class Camera;
class GameObject;
class Transform;
}  // namespace engine

class SceneController : public engine::MonoBehaviour {
 public:
  enum class MouseEvent : uint8_t { Down = 0, Move = 1, Up = 2, Click = 3 };
  // isUI: the pointer is over the interface; isStop: no inertia follows this Up (or it ends one).
  using MouseEventCallBack = std::function<void(MouseEvent type, bool isUI, bool isStop)>;
  using MoveCallBack = std::function<void()>;

  SceneController();
  std::string typeName() const override { return "SceneController"; }

  // ---- fields ----------------------------------------------------------------------------
  bool isOperate = true;
  bool isCanMove = true;
  bool isScale = true;
  bool isLimitRect = true;
  bool isChange = false;
  std::shared_ptr<engine::Camera> mCamera;
  std::shared_ptr<engine::Transform> cameraTf;
  std::shared_ptr<engine::GameObject> touchCollider;
  MouseEventCallBack mouseEventCallBack;
  float cameraDistance = 0, targetCameraDistance = 0;
  float cameraMinDistance = 0, cameraMaxDistance = 0;
  float cameraDistanceDelta = 0.025f;
  float cameraDistanceSpeed = 10;
  float cameraMoveSpeed = 10;
  float cameraSpringBackDistance = 10;
  int32_t layerMask = 0;
  float maxDistance = 0;
  engine::Vector4 rect;  // (min x, max z, max x, min z)
  engine::Vector3 point, targetPoint;
  engine::Touch touch0, touch1;
  engine::Vector2 oPos0, oPos1;
  float prevTouchTime = 0;
  bool isDown = false;
  float downTime = 0;
  engine::Vector3 startPos, downPos;
  engine::Vector3 oMovePos, cMovePos;
  bool isMovePosition = false;
  MoveCallBack movePositionCallBack;
  bool isMoveDistance = false;
  MoveCallBack moveDistanceCallBack;
  bool isTouchMove = false;
  engine::Vector3 topLeft, bottomRight;
  engine::Vector3 moveSpeed;
  bool IsShakeScreen = false;
  std::vector<engine::Vector3> shakePoints;
  int32_t shakeStep = 0;
  int32_t shakeSpeed = 200;
  float curShakeTime = 0;
  float StepShakeTotalTime = 0;
  float shakeNumble = 0;
  float Shakereduce = 0;
  engine::Vector3 ScreenShakePointOffset;
  float ScreenShakeDistanceOffset = 0;

  // ---- virtual operations, in slot order ----------------------------------------------------
  virtual void SetCameraPosition(bool isMove);
  virtual float CameraDistance();
  virtual void SetCameraDistanceSpeed(float v) { cameraDistanceSpeed = v; }
  virtual void SetCameraDistanceDelta(float v) { cameraDistanceDelta = v; }
  virtual void SetCameraSpringBackDistance(float v) { cameraSpringBackDistance = v; }
  virtual void MoveTo(float distance, MoveCallBack moveCallBack, float speed);
  virtual void StopMove(bool force);
  virtual float GetScale();
  virtual void Dispose();
  virtual void MouseScroll(float scrollValue);
  virtual bool RectLimit(engine::Vector3& pos, engine::Vector3& offset);
  virtual void OnMove(const engine::Vector3& screenPos);
  virtual void SpeedMove();
  virtual void CalculateGesture();

  // ---- members the scripts reach -------------------------------------------------------------
  void SetCamera(std::shared_ptr<engine::Camera> camera, std::shared_ptr<engine::GameObject> collider,
                 MouseEventCallBack callBack, float minDistance, float maxDistance, int32_t layerMask,
                 float rayLength, const engine::Vector4& rect);
  void ResetRect(const engine::Vector4& r) { rect = r; }
  void SetCameraDistance(float distance, bool isTouch);
  void ForceCameraDistance(float distance);
  // The current distance and point, then as the one-argument form.
  void ForceCameraDistance(float distance, float& oldDistance, engine::Vector3& oldPos);
  void MoveTo(const engine::Vector3& position, MoveCallBack moveCallBack, float speed);
  void SetRotation();
  void GetIgnoreYPos(engine::Vector3&) {}
  bool IsTouch(float timeout) const;
  void StartShake(float positionOffset, float distanceOffset, int32_t shakeSpeed, int32_t shakeNumber,
                  float Shakereduce);
  bool MultiTouch() const { return multiTouch_; }
  void SetMultiTouch(bool v) { multiTouch_ = v; }
  const engine::Vector3& Point() const { return point; }
  void SetPoint(const engine::Vector3& p) { point = p; }
  bool IsMoveDistance() const { return isMoveDistance; }
  engine::Vector3 CameraRotation() const;

  // The per-frame input step and the after-frame shake and placement (idle while luaCastle).
  void Update() override;
  void LateUpdate() override;

 protected:
  using MoveStep = void (SceneController::*)();

  // Pointer over the interface (the widget toolkit's over-widget query).
  static bool OverUI();
  static float Now();
  void Event(MouseEvent type, bool isUI, bool isStop);
  // The ground point under a screen position on the touch collider.
  bool GroundHit(const engine::Vector3& screen, engine::Vector3& hit) const;
  // The shared placement; the touch collider goes to the ground plane point of pos.
  void Place(bool isMove, bool groundIsXY);
  void TouchStep();
  void MouseStep();
  void Press(const engine::Vector2& position, bool setOPos0);
  void Release(const engine::Vector2& position, bool resetTouchMove);
  bool IsClick(const engine::Vector3& endPos) const;
  bool IsInertia();
  void LerpMove();
  void SpringBack();
  // The drag step shared by the variants: threshold is the ground travel that starts a drag,
  // apply moves the target point by the ground delta.
  void DragTo(const engine::Vector3& screenPos, float threshold,
              void (*apply)(engine::Vector3& target, const engine::Vector3& delta));
  // The inertia decay factor for a speed of this length.
  static float InertiaFactor(float length);
  // The end of an inertia: the point stays, and an Up with isStop true is reported.
  void EndInertia();
  // Steps the running shake; true while one runs (also on the frame it ends).
  bool ShakeStep();
  void RunMoveStep() {
    if (moveStep_) (this->*moveStep_)();
  }
  // The end of a timed zoom or point move: the callback is cleared before it runs, so that
  // it may start the next move.
  static void MoveCall(MoveCallBack& cb);
  void FinishPlacement(bool zoomRunning);

  MoveStep moveStep_ = nullptr;
  bool multiTouch_ = false;
};
