#pragma once
// The Lua glue of the world scenes and of the map grid, added by the script host's own
// registration.
#include "engine/luaglue/BindingSets.h"

// "MapGrid": HexUtils and MapUtils; "SceneController": the camera controller and
// Global.sceneCtrl.
void AddScenesBindings(engine::lua::BindingSets& sets);
void AddSceneControllerBindings(engine::lua::BindingSets& sets);
// "TargetCameras": SceneInputManager and the home and level-map cameras.
void AddTargetCameraBindings(engine::lua::BindingSets& sets);
