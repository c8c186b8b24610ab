/*
 * Moves the game into the cinematic scene and out again. Enter hands the scene-change sequencer
 * two callbacks, one that lets the previous state finish behind the mask and one that starts the
 * scene's logic, and Exit uses isExit to tell its two calls apart.
 */
#include "shell/views/cinematic/AnimSceneState.h"

#include "core/GameUtils.h"
#include "engine/object/GameObject.h"
#include "engine/value/ScriptError.h"
#include "shell/fsm/ChangeSceneManager.h"
#include "shell/views/cinematic/AnimSecneLogic.h"

void AnimSceneState::Enter(const Value& /*data*/) {
  GameUtils::Log("enter Anim");
  auto* csm = ChangeSceneManager::instance;
  if (!csm) errors::NullReference("AnimSceneState: ChangeSceneManager.instance");
  // Set before ChangeScene so that it applies to this switch.
  csm->animType(eChangeAnim::Mask);
  std::weak_ptr<AnimSceneState> self = weak_from_this();
  // Callbacks that could never reach the state would leave the cinematic silently unstarted.
  if (self.expired()) errors::InvalidOperation("AnimSceneState: the state must be owned by a shared pointer");
  csm->ChangeScene(
      kScene,
      [self] {
        if (auto s = self.lock()) s->MaskComplete();
      },
      [self] {
        if (auto s = self.lock()) s->LoadSceneComplete();
      });
}

void AnimSceneState::MaskComplete() {
  FSM* fsm = CurrentFSM();
  if (!fsm) return;
  if (auto prev = fsm->GetPrevState()) prev->Exit();
}

std::shared_ptr<AnimSecneLogic> AnimSceneState::SceneLogic() {
  // Looked up on every call, because Main belongs to the loaded scene and may be gone by the time
  // of Exit.
  auto main = engine::GameObject::Find("Main");
  return main ? main->GetComponent<AnimSecneLogic>() : nullptr;
}

void AnimSceneState::LoadSceneComplete() {
  if (auto logic = SceneLogic()) logic->Init();
}

void AnimSceneState::Exit() {
  GameUtils::Log("exit Anim");
  if (isExit) {
    if (auto logic = SceneLogic()) logic->Dispose();
  }
  // The second call sets it back to false, ready for another Enter.
  isExit = !isExit;
}
