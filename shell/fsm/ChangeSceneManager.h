#pragma once
// The scene-change sequencer: a component on the root object that runs one scene change at a
// time. It asks the transition view ("ChangeSceneView") for a cover, tells the scene state
// that the screen is covered (maskCallBack), loads the engine scene asynchronously, tells the
// scene state that the scene is in place (loadSceneCallBack), waits 0.2 s of game time and
// asks for the uncover.
//
// The cover protocol on the bus: 1007 [scene name] starts every change; 1006 [callback] (or
// null) makes the shown view play `animType`; the view sends 9060 when it closes.
// `isChange` is true from the start of a change until the view closes.
//
// Main thread only.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "engine/object/Component.h"
#include "engine/runtime/Coroutine.h"

// The animation the transition view plays for the next command 1006.
enum class eChangeAnim : int32_t { None = 0, Mask = 1, BeginMask = 2, EndMask = 3 };
const char* eChangeAnimName(eChangeAnim a);

// The transition view's picture: the black mask, or the battle entry or exit picture.
enum class ChangeSceneViewMode : int32_t { doorOpenCloseMode = 1, switchInBattle = 2, switchOutBattle = 3 };

class ChangeSceneManager : public engine::MonoBehaviour {
 public:
  using CallBack = std::function<void()>;
  std::string typeName() const override { return "ChangeSceneManager"; }

  // The one component, set when it wakes; null before and after it is destroyed.
  static ChangeSceneManager* instance;
  static void ResetForTests() { instance = nullptr; }

  // The engine scene of the current or last change; empty before the first.
  std::optional<std::string> sceneName;
  CallBack maskCallBack;
  CallBack loadSceneCallBack;
  bool isChange = false;

  eChangeAnim animType() const { return _animType; }
  void animType(eChangeAnim a) { _animType = a; }

  void Awake() override;
  void OnDestroy() override;

  // Starts a change to sceneName; either callback may be empty. A later call replaces the
  // name and callbacks of one that is still running.
  void ChangeScene(const std::string& sceneName, CallBack maskCallBack, CallBack loadSceneCallBack);
  // The screen is covered: the mask callback once, then the load routine.
  void MaskAniCallBack();
  // The frame-stepped load routine, run on this component.
  static engine::Routine LoadScene(ChangeSceneManager* self);

 private:
  eChangeAnim _animType = eChangeAnim::None;
};
