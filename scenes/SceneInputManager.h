#pragma once
// Scene touch input: touch 0 becomes a ray from the camera on this object into the scene, and
// every hit goes to the scripts as LuaMain.OnClickDown / OnClickMove / OnClickUp with the hit
// record. A touch that began over the interface (a ray from the interface camera hits the
// layer "UI") is ignored for its whole life; stationary touches are ignored and a cancelled
// one counts as lifted. Main thread only.
#include <memory>
#include <string>

#include "engine/object/Component.h"
#include "engine/object/Object.h"
#include "engine/render/Physics.h"

namespace engine {
class Camera;
}

// The hit record handed to the scripts (point, normal, distance and the collider's object).
class SceneHit : public engine::Object {
 public:
  explicit SceneHit(const engine::RaycastHit& h) : engine::Object("RaycastHit"), hit(h) {}
  std::string typeName() const override { return "RaycastHit"; }
  engine::RaycastHit hit;
};

class SceneInputManager : public engine::MonoBehaviour {
 public:
  std::string typeName() const override { return "SceneInputManager"; }

  // The current touch began over the interface (read by the home and level-map cameras).
  static bool OverUI() { return overUI_; }
  static void SetOverUI(bool v) { overUI_ = v; }
  // Set by the scripts (LuaUtils.SetSceneNotCameraMove); nothing reads it.
  static bool OverUI2() { return overUI2_; }
  static void SetOverUI2(bool v) { overUI2_ = v; }
  // Whether a ray from the interface camera through the pointer hits the layer "UI".
  bool IsOverUI();

  void Start() override;
  void Update() override;

  static void ResetForTests() { overUI_ = overUI2_ = false; }

 private:
  std::shared_ptr<engine::Camera> camera_;
  std::shared_ptr<engine::Camera> uiCamera_;
  int uiLayer_ = -1;
  std::shared_ptr<SceneHit> lastHit_;
  static inline bool overUI_ = false;
  static inline bool overUI2_ = false;
};
