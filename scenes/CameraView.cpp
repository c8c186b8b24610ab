/*
 * Takes the view corners each frame, lets CenterView move the camera by them, then draws and logs
 * the resulting outline.
 */
#include "scenes/CameraView.h"

#include <cmath>

#include "core/GameUtils.h"
#include "core/GameUtilsScene.h"
#include "core/Global.h"
#include "engine/object/Transform.h"
#include "engine/render/Camera.h"
#include "engine/runtime/Input.h"
#include "scenes/SceneController.h"

using engine::Vector3;

void CameraView::Awake() {
  points.assign(4, Vector3());
  mCamera = engine::Camera::main();
  if (mCamera) cameraTf = mCamera->transform();
}

void CameraView::Update() { DrawView(); }

void CameraView::DrawView() {
  GameUtils::GetCameraViewPoint(points, mCamera, distance);
  CenterView();
  // CenterView may have moved the camera, so the corners are taken again before they are drawn.
  GameUtils::GetCameraViewPoint(points, mCamera, distance);
  const auto& line = GameUtils::GetSceneServices().drawLine;
  const engine::Color red = engine::Color::red();
  const Vector3 &tl = points[0], &tr = points[1], &bl = points[2], &br = points[3];
  line(tl, tr, red, 0);
  line(tr, br, red, 0);
  line(br, bl, red, 0);
  line(bl, tl, red, 0);
  GameUtils::Log(engine::ToString(tl));
  GameUtils::Log(engine::ToString(br));
}

void CameraView::CenterView() {
  const Vector3 &tl = points[0], &br = points[3];
  // Half the width is added to the left edge: corners at x 2 and 10 give 6. Likewise z 8 and 2
  // give 5.
  float x = std::fabs(br.x - tl.x) / 2 + tl.x;
  const float z = tl.z - std::fabs(tl.z - br.z) / 2;
  auto& tf = *cameraTf;
  if (engine::Input::GetMouseButton(0)) {
    x += 0.1f;
    // The camera is set back from the centre along its own view axis, so it faces that point
    // without being turned.
    if (auto ctrl = Global::sceneCtrl; ctrl && !ctrl->destroyed())
      tf.setPosition(Vector3(x, 0, z) + (tf.rotation() * Vector3::back()) * ctrl->CameraDistance());
  }
  GameUtils::GetSceneServices().drawLine(Vector3(x, 0, z), tf.position(), engine::Color::green(), 0);
}
