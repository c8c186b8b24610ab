#pragma once
// A development aid: outlines the main camera's view on the ground with debug lines and, while
// pointer button 0 is held, re-centres the camera on that outline at the scene controller's
// camera distance.
#include <memory>
#include <vector>

#include "engine/math/Math.h"
#include "engine/object/Component.h"
#include "engine/object/Object.h"

namespace engine {
class Camera;
class Transform;
}  // namespace engine

class CameraView : public engine::MonoBehaviour {
 public:
  float distance = 0;  // depth at which the view corners are taken
  std::shared_ptr<engine::Camera> mCamera;
  engine::Handle<engine::Transform> cameraTf;
  std::vector<engine::Vector3> points;  // top left, top right, bottom left, bottom right

  void Awake() override;
  // DrawView.
  void Update() override;

 private:
  void DrawView();
  // Without Global::sceneCtrl the camera stays where it is; the centre line is still drawn.
  void CenterView();
};
