// Lua glue of the home and level-map cameras: the members the scripts and the level-map root
// reach (SetTarget, SetHomeSceneBoundary, DistanceRate, the settings, markers and _sim).
#include "engine/lua/Binding.h"
#include "engine/object/GameObject.h"
#include "scenes/SceneInputManager.h"
#include "scenes/ScenesBindings.h"
#include "scenes/TargetCameras.h"

namespace {

using engine::lua::ClassBuilder;
using Level = LevelMapSceneCameraControl;

// Exposes the input manager and the two target-following cameras to Lua as thin wrappers. Methods
// and computed properties go through lambdas, while settings and boundary markers are bound
// straight to the C++ members. The home camera is registered on top of the level camera and so
// takes over its whole member list.
void RegisterTargetCameras(engine::lua::LuaState& s) {
  // OverUI is shared static state that scripts may also set, while IsOverUI asks one manager
  // instance.
  ClassBuilder<SceneInputManager>(s, "SceneInputManager")
      .base<engine::Component>()
      .staticProperty("OverUI", [] { return SceneInputManager::OverUI(); }, [](bool v) { SceneInputManager::SetOverUI(v); })
      .method("IsOverUI", [](SceneInputManager& m) { return m.IsOverUI(); });
  // Assigning a field stores the value without any clamping or refresh in this layer. DistanceRate
  // has no setter because the camera works it out.
  ClassBuilder<Level>(s, "LevelMapSceneCameraControl")
      .base<engine::Component>()
      .method("SetHomeSceneBoundary", [](Level& c, engine::Vector3 up, engine::Vector3 bottom, engine::Vector3 left,
                                         engine::Vector3 right) { c.SetHomeSceneBoundary(up, bottom, left, right); })
      .method("SetTarget", [](Level& c, engine::Vector3 pos, bool immediately) { c.SetTarget(pos, immediately); })
      .property("DistanceRate", [](const Level& c) { return c.DistanceRate(); })
      .field("Target", &Level::Target)
      .field("Distance", &Level::Distance)
      .field("MinDistance", &Level::MinDistance)
      .field("MaxDistance", &Level::MaxDistance)
      .field("MoveSpeed", &Level::MoveSpeed)
      .field("ZoomSpeed", &Level::ZoomSpeed)
      .field("CameraFollowSpeed", &Level::CameraFollowSpeed)
      .field("Up", &Level::Up)
      .field("Bottom", &Level::Bottom)
      .field("Left", &Level::Left)
      .field("Right", &Level::Right)
      .field("SetBoundaryByPrefab", &Level::SetBoundaryByPrefab)
      .field("_sim", &Level::_sim);
  // Init is the one member the home camera adds; the rest comes from Level.
  ClassBuilder<HomeSceneCameraCtrl>(s, "HomeSceneCameraCtrl").base<Level>().method("Init", [](HomeSceneCameraCtrl& c) { c.Init(); });
}

}  // namespace

void AddTargetCameraBindings(engine::lua::BindingSets& sets) { sets.Add("TargetCameras", RegisterTargetCameras); }
