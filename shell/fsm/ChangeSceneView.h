#pragma once
// The transition view "ChangeSceneView" (layer Tip): a black mask that fades in or out (door
// mode), or the battle entry or exit picture with its tips. It listens to command 1006 while
// shown, plays the sequencer's animType and runs the command's callback when the animation
// ends; an EndMask closes it, and closing sends 9060 and ends the scene change.
//
// Main thread only.
#include <memory>

#include "core/Message.h"
#include "shell/fsm/ChangeSceneManager.h"
#include "ui/View.h"

namespace engine {
class GameObject;
class TweenAlpha;
class UITexture;
}  // namespace engine

class ChangeSceneView : public View, public IMessage, public std::enable_shared_from_this<ChangeSceneView> {
 public:
  static constexpr const char* kName = "ChangeSceneView";
  // Registers the class's factory with the built-in view registry.
  static void Register();

  void Start() override;
  void Adaptive() override {}
  void Show(const Args& data) override;
  void Hide() override;
  void RecvMsg(int32_t cmd, const Args& data) override;
  void SetData();
  void AnimComplete();

  // Children, found when the view is first created.
  std::shared_ptr<engine::GameObject> blackMaskTF;
  std::shared_ptr<engine::TweenAlpha> tweenAlpha;
  std::shared_ptr<engine::UITexture> swtichInBattleTex, swtichoutBattleTex;
  std::shared_ptr<engine::GameObject> normalModeRootGO, battleModeRootGO, battleModeRotateRootGO, otherRootGO;
  std::shared_ptr<engine::UITexture> otherBG, Img_Bg;

  ChangeSceneViewMode curMode = ChangeSceneViewMode::doorOpenCloseMode;
  std::function<void()> action;
  float alpha = 1;
  eChangeAnim animType = eChangeAnim::None;

 private:
  void SetBattleLabels(bool entering);
};
