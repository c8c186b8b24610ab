/*
 * Draws the cover of a scene change, either as a fading black mask or as a still battle picture.
 * Show picks the mode and subscribes to the animation message; RecvMsg stores the callback and the
 * animation type, and SetData either starts the fade or completes at once. Both ways end in
 * AnimComplete, which runs the stored callback and, after an uncover, hides the view. Start must
 * have run before the others, since it looks up the widgets they use.
 */
#include "shell/fsm/ChangeSceneView.h"

#include "core/Global.h"
#include "core/LanguageManager.h"
#include "core/MsgCMD.h"
#include "engine/object/Transform.h"
#include "engine/runtime/SceneManager.h"
#include "engine/widgets/UILabel.h"
#include "engine/widgets/UITexture.h"
#include "engine/widgets/UITweener.h"
#include "shell/ArgsReader.h"
#include "ui/ViewRegistry.h"

void ChangeSceneView::Register() { ViewRegistry::Instance().RegisterFactory<ChangeSceneView>(kName); }

void ChangeSceneView::Start() {
  blackMaskTF = GetChildGO("BlackMask");
  tweenAlpha = blackMaskTF->GetComponent<engine::TweenAlpha>();
  // Adding the missing component lets the later methods use the tween without a null check.
  if (!tweenAlpha) tweenAlpha = blackMaskTF->AddComponent<engine::TweenAlpha>();
  swtichInBattleTex = GetComponent<engine::UITexture>("SwitchBattleRoot/switchInBattleBG");
  swtichoutBattleTex = GetComponent<engine::UITexture>("SwitchBattleRoot/switchOutBattleBG");
  normalModeRootGO = GetChildGO("Center");
  battleModeRootGO = GetChildGO("SwitchBattleRoot");
  battleModeRotateRootGO = GetChildGO("SwitchBattleLeftBottom");
  otherRootGO = GetChildGO("Other");
  otherBG = GetComponent<engine::UITexture>("Other/bg");
  Img_Bg = GetComponent<engine::UITexture>("Img_Bg");
  // The fade runs on game time.
  tweenAlpha->ignoreTimeScale = false;
  // The handler holds only a weak pointer, so the tween does not keep the view alive and does
  // nothing once the view is gone.
  std::weak_ptr<ChangeSceneView> self = weak_from_this();
  tweenAlpha->onFinished.Add([self] {
    if (auto v = self.lock()) v->AnimComplete();
  });
  // Stays off until SetData has set the range and timing of a fade.
  tweenAlpha->setEnabled(false);
  SetBackgroundUITextureFit(swtichInBattleTex, true);
  SetBackgroundUITextureFit(swtichoutBattleTex, true);
  SetBackgroundUITextureFit(otherBG, false);
}

void ChangeSceneView::Show(const Args& data) {
  if (Img_Bg->mainTexture()) Img_Bg->setMainTexture(nullptr);
  Message::Instance().Add(MsgCMD::ChangeSceneAnimation, shared_from_this());
  curMode = ChangeSceneViewMode::doorOpenCloseMode;
  ArgsReader args(data, "ChangeSceneView.Show");
  if (args.size() >= 1) {
    const int32_t mode = args.Int(0);
    // Checked before the cast, so curMode only ever holds a declared mode: 2 selects
    // switchInBattle, while 0 and 4 raise an error. An empty array keeps the door mode set above.
    if (mode < 1 || mode > 3) errors::Argument("ChangeSceneView.Show: no view mode " + std::to_string(mode));
    curMode = static_cast<ChangeSceneViewMode>(mode);
  }
  const std::string ib = Global::GetValue("IB", "1");
  if (curMode == ChangeSceneViewMode::doorOpenCloseMode) {
    blackMaskTF->SetActive(true);
    battleModeRootGO->SetActive(false);
    battleModeRotateRootGO->SetActive(false);
    otherRootGO->SetActive(false);
    const auto scene = engine::SceneManager::GetActiveScene();
    if (scene.isLoaded && scene.name == "Map") {
      Img_Bg->gameObject()->SetActive(true);
      // Without a cached blur the texture stays empty, as cleared at the top. The picture is made
      // 2 units larger than the design size each way, so a width of 1000 would give 1002.
      if (auto blur = Services::View().CachedBlurTexture()) {
        Img_Bg->setMainTexture(blur);
        Img_Bg->SetDimensions(Global::designWidth + 2, Global::designHeight + 2);
      }
    }
    return;
  }
  Img_Bg->gameObject()->SetActive(false);
  normalModeRootGO->SetActive(false);
  blackMaskTF->SetActive(false);
  battleModeRotateRootGO->SetActive(true);
  if (ib == "1") {
    battleModeRootGO->SetActive(true);
    otherRootGO->SetActive(false);
    // Exactly one of the two battle pictures is active, and the labels follow the same flag.
    const bool entering = curMode == ChangeSceneViewMode::switchInBattle;
    swtichInBattleTex->gameObject()->SetActive(entering);
    swtichoutBattleTex->gameObject()->SetActive(!entering);
    SetBattleLabels(entering);
  } else {
    SetBackgroundUITextureFit(otherBG, false);
    battleModeRootGO->SetActive(false);
    otherRootGO->SetActive(true);
  }
}

void ChangeSceneView::SetBattleLabels(bool entering) {
  auto& lan = LanguageManager::Instance();
  // Takes the label's name below the common root: titleLabel becomes
  // SwitchBattleRoot/labelRoot/titleLabel.
  auto set = [&](const char* label, const char* key) {
    SetLabel(std::string("SwitchBattleRoot/labelRoot/") + label, lan.GetLanguage(key, true));
  };
  set("titleLabel", entering ? "story_loading_title_wasteland_survival" : "story_loading_title_base_management");
  set("doTitleLabel", "story_loading_do");
  set("doConentLabel",
      entering ? "story_loading_wasteland_survival_text_do_1" : "story_loading_base_management_do_text_1");
  set("doNotTitleLabel", "story_loading_don\u2019t");
  set("doNotConentLabel",
      entering ? "story_loading_wasteland_survival_text_dont_1" : "story_loading_ base_management _text_dont_1");
}

void ChangeSceneView::RecvMsg(int32_t cmd, const Args& data) {
  if (cmd != MsgCMD::ChangeSceneAnimation) return;
  // Null data keeps the stored action, whereas an array with a null first element clears it. The
  // scene manager sends null for the uncover.
  if (!data.isNull()) {
    ArgsReader args(data, "RecvMsg 1006");
    Callback cb = args.OptCallback(0);
    action = cb ? std::function<void()>([cb] { cb(Args::Empty()); }) : std::function<void()>();
  }
  // Copied once per message, so a later change in the manager does not affect the fade already
  // running.
  animType = ChangeSceneManager::instance ? ChangeSceneManager::instance->animType() : eChangeAnim::None;
  SetData();
}

void ChangeSceneView::SetData() {
  if (curMode != ChangeSceneViewMode::doorOpenCloseMode) {
    // The battle pictures do not fade: only the uncover acts, at once.
    if (animType == eChangeAnim::EndMask) AnimComplete();
    return;
  }
  float duration = 0, delay = 0;
  switch (animType) {
    case eChangeAnim::None:
      // The callback runs first and may itself hide the view, hence the check before hiding it
      // here.
      AnimComplete();
      if (Services::View().IsShow(kName)) Services::View().Hide(kName);
      return;
    case eChangeAnim::Mask:
      // Covers at once: the mask is moved into place and the callback runs without a fade.
      blackMaskTF->transform()->setLocalPosition(engine::Vector3::zero());
      AnimComplete();
      return;
    case eChangeAnim::BeginMask:
      alpha = 0;
      duration = 0.35f;
      delay = 0;
      break;
    case eChangeAnim::EndMask:
      alpha = 1;
      if (Img_Bg->mainTexture()) Img_Bg->setMainTexture(nullptr);
      duration = 0.35f;
      delay = 0.1f;
      break;
  }
  tweenAlpha->setEnabled(true);
  tweenAlpha->from = alpha;
  // One start value gives both directions: BeginMask fades from 0 to 1, EndMask from 1 to 0 after
  // a delay of 0.1 s.
  tweenAlpha->to = 1 - alpha;
  tweenAlpha->setDuration(duration);
  tweenAlpha->delay = delay;
  // Rewinds a tween that has already played, so that the new fade starts from its first value.
  tweenAlpha->ResetToBeginning();
  tweenAlpha->PlayForward();
}

void ChangeSceneView::AnimComplete() {
  tweenAlpha->setEnabled(false);
  // Emptied before it runs, so an action stored during the call is not overwritten afterwards.
  if (auto a = std::exchange(action, nullptr)) a();
  // After BeginMask the view stays up and keeps the screen covered while the scene loads.
  if (animType == eChangeAnim::EndMask) Services::View().Hide(kName);
}

void ChangeSceneView::Hide() {
  Message::Instance().Remove(MsgCMD::ChangeSceneAnimation, this);
  // A callback still waiting is dropped without being run.
  action = nullptr;
  // Sent before the flag is cleared, so code that handles this message during the send still sees
  // isChange as true.
  Message::Instance().Send(MsgCMD::ChangeSceneViewClose, Args::Empty());
  if (ChangeSceneManager::instance) ChangeSceneManager::instance->isChange = false;
}
