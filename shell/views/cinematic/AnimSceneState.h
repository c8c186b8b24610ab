#pragma once
// AnimSceneState: the scene state of the opening cinematic. It covers the screen at once
// (Mask), switches to the engine scene "Anim", runs the previous state's second Exit once the
// screen is covered and starts the scene's AnimSecneLogic on the object "Main" once the scene
// is in place; the second of its two Exits ends that logic again.
//
// It has no scene id: the machine does not register it, and whoever uses it owns it through a
// shared pointer (the scene-change callbacks hold it weakly and do nothing once it is gone).
#include <memory>

#include "shell/fsm/FSM.h"

class AnimSecneLogic;

class AnimSceneState : public IFSMState, public std::enable_shared_from_this<AnimSceneState> {
 public:
  static constexpr const char* kScene = "Anim";

  bool isExit = false;

  // NullReferenceException when there is no scene-change sequencer.
  void Enter(const Value& data) override;
  void Execute(float) override {}
  // Every call inverts isExit; the call that finds it true ends the scene logic.
  void Exit() override;
  // The previous state's second Exit.
  void MaskComplete();
  // Starts the AnimSecneLogic of "Main", when the scene has one.
  void LoadSceneComplete();

 private:
  static std::shared_ptr<AnimSecneLogic> SceneLogic();
};
