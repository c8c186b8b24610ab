/*
 * Enters the scene components into the type registry, each under a string name with the name of
 * its base and, where given, its editable fields. Bases registered here come before the types that
 * name them: SceneController before its two variants, the level-map camera before the home camera.
 * Plain numbers and flags bind directly to members, while object references go through handles.
 */
#include "scenes/ScenesTypes.h"

#include <memory>
#include <utility>

#include "engine/object/GameObject.h"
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
  // The returned registration is kept because the object references are added to it in the loop
  // further down.
  auto camera = r.Register<LevelMapSceneCameraControl>("LevelMapSceneCameraControl", "MonoBehaviour");
  camera
      .Field("Distance", &LevelMapSceneCameraControl::Distance)
      .Field("MinDistance", &LevelMapSceneCameraControl::MinDistance)
      .Field("MaxDistance", &LevelMapSceneCameraControl::MaxDistance)
      .Field("MoveSpeed", &LevelMapSceneCameraControl::MoveSpeed)
      .Field("ZoomSpeed", &LevelMapSceneCameraControl::ZoomSpeed)
      .Field("CameraFollowSpeed", &LevelMapSceneCameraControl::CameraFollowSpeed)
      .Field("SetBoundaryByPrefab", &LevelMapSceneCameraControl::SetBoundaryByPrefab);
  // The target and the four boundary markers, objects of the same scene.
  using Marker = std::shared_ptr<engine::GameObject> LevelMapSceneCameraControl::*;
  // The first pair spells out its type and the others take theirs from it.
  for (auto [name, member] : {std::pair<const char*, Marker>{"Target", &LevelMapSceneCameraControl::Target},
                              {"Up", &LevelMapSceneCameraControl::Up},
                              {"Bottom", &LevelMapSceneCameraControl::Bottom},
                              {"Left", &LevelMapSceneCameraControl::Left},
                              {"Right", &LevelMapSceneCameraControl::Right}}) {
    const Marker m = member;  // a lambda cannot capture a structured binding with every compiler
    // The member holds a shared pointer but the property exchanges a handle. A handle that locks
    // to null leaves the marker null, and SetUp then skips that side of the boundary.
    camera.Property<engine::Handle<engine::GameObject>>(
        name, [m](const LevelMapSceneCameraControl& c) { return engine::Handle<engine::GameObject>(c.*m); },
        [m](LevelMapSceneCameraControl& c, const engine::Handle<engine::GameObject>& v) { c.*m = v.lock(); });
  }
  // No fields are listed because the class declares no data of its own.
  r.Register<HomeSceneCameraCtrl>("HomeSceneCameraCtrl", "LevelMapSceneCameraControl");
  r.Register<CameraShake>("CameraShake", "MonoBehaviour")
      .Field("range", &CameraShake::range)
      .Field("shakeTime", &CameraShake::shakeTime)
      .Field("shakeInterval", &CameraShake::shakeInterval);
  r.Register<CameraView>("CameraView", "MonoBehaviour").Field("distance", &CameraView::distance);
}
