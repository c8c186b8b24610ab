#include "scenes/ScenesTypes.h"

#include "engine/object/TypeRegistry.h"
#include "scenes/CameraShake.h"
#include "scenes/SceneController.h"
#include "scenes/SceneControllerVariants.h"
#include "scenes/SceneInputManager.h"
#include "scenes/TargetCameras.h"
#include "scenes/CameraView.h"

void RegisterScenesTypes() {
  auto& r = engine::TypeRegistry::Instance();
  r.Register<SceneController>("SceneController", "MonoBehaviour");
  r.Register<SceneControllerIn2dMode>("SceneControllerIn2dMode", "SceneController");
  r.Register<SceneControllerInOrthographicMode>("SceneControllerInOrthographicMode", "SceneController");
  r.Register<SceneInputManager>("SceneInputManager", "MonoBehaviour");
  r.Register<LevelMapSceneCameraControl>("LevelMapSceneCameraControl", "MonoBehaviour")
      .Field("Distance", &LevelMapSceneCameraControl::Distance)
      .Field("MinDistance", &LevelMapSceneCameraControl::MinDistance)
      .Field("MaxDistance", &LevelMapSceneCameraControl::MaxDistance)
      .Field("MoveSpeed", &LevelMapSceneCameraControl::MoveSpeed)
      .Field("ZoomSpeed", &LevelMapSceneCameraControl::ZoomSpeed)
      .Field("CameraFollowSpeed", &LevelMapSceneCameraControl::CameraFollowSpeed)
      .Field("SetBoundaryByPrefab", &LevelMapSceneCameraControl::SetBoundaryByPrefab);
  r.Register<HomeSceneCameraCtrl>("HomeSceneCameraCtrl", "LevelMapSceneCameraControl");
  r.Register<CameraShake>("CameraShake", "MonoBehaviour")
      .Field("range", &CameraShake::range)
      .Field("shakeTime", &CameraShake::shakeTime)
      .Field("shakeInterval", &CameraShake::shakeInterval);
  r.Register<CameraView>("CameraView", "MonoBehaviour").Field("distance", &CameraView::distance);
}
