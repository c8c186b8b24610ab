/*
 * Turns the first touch into a physics ray and passes each hit to the script functions. Start
 * fetches both cameras, Update runs once per frame, and the static flag that IsOverUI sets on the
 * Began frame decides the later frames of that touch.
 */
#include "scenes/SceneInputManager.h"

#include "core/GameUtils.h"
#include "core/GameUtilsScene.h"
#include "core/Services.h"
#include "engine/object/GameObject.h"
#include "engine/render/Camera.h"
#include "engine/runtime/Input.h"

void SceneInputManager::Start() {
  camera_ = gameObject() ? gameObject()->GetComponent<engine::Camera>() : nullptr;
  const auto& ui = GameUtils::GetSceneServices().uiCamera;
  uiCamera_ = ui ? ui() : nullptr;
  uiLayer_ = engine::LayerMask::NameToLayer("UI");
}

bool SceneInputManager::IsOverUI() {
  // Clearing the flag first means that without an interface camera the touch counts as a scene
  // touch.
  overUI_ = false;
  if (!uiCamera_) return false;
  const engine::Vector3 pointer = engine::Input::touchCount() > 0
                                      ? engine::Vector3(engine::Input::GetTouch(0).position.x,
                                                        engine::Input::GetTouch(0).position.y, 0)
                                      : engine::Input::mousePosition();
  engine::RaycastHit hit;
  if (engine::Physics::Raycast(uiCamera_->ScreenPointToRay(pointer), &hit) && hit.collider &&
      hit.collider->gameObject() && hit.collider->gameObject()->layer() == uiLayer_) {
    overUI_ = true;
  }
  return overUI_;
}

void SceneInputManager::Update() {
  using engine::TouchPhase;
  if (!camera_) {
    GameUtils::LogError("触摸事件摄像机丢失");
    return;
  }
  if (engine::Input::touchCount() == 0) return;
  const engine::Touch t = engine::Input::GetTouch(0);
  switch (t.phase) {
    case TouchPhase::Began:
      if (IsOverUI()) return;
      break;
    case TouchPhase::Stationary:
      return;
    default:
      if (overUI_) return;  // the touch began over the interface
      break;
  }
  engine::RaycastHit hit;
  // A miss sends nothing, so a finger lifted over empty space gives no OnClickUp; scripts can't
  // count on a down and an up in pairs.
  if (!engine::Physics::Raycast(camera_->ScreenPointToRay(engine::Vector3(t.position.x, t.position.y, 0)), &hit)) return;
  if (!Services::HasScriptHost()) return;
  // Values hold objects weakly: the manager keeps the record alive until the next hit.
  lastHit_ = std::make_shared<SceneHit>(hit);
  const Value record(std::static_pointer_cast<engine::Object>(lastHit_));
  auto& host = Services::Script();
  switch (t.phase) {
    case TouchPhase::Began:
      ScriptFunctions::OnClickDown(host, record);
      break;
    case TouchPhase::Moved:
      ScriptFunctions::OnClickMove(host, record);
      break;
    // Stationary has already returned above, so this branch gets the phases that end a touch.
    default:
      ScriptFunctions::OnClickUp(host, record);
      break;
  }
}
