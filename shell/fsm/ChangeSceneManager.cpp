/*
 * Runs a scene change as a chain: ChangeScene stores the request, the covered screen leads to
 * MaskAniCallBack, and that starts LoadScene as a coroutine. The steps share their state through
 * members, so each one sees the values current when it runs.
 */
#include "shell/fsm/ChangeSceneManager.h"

#include "core/GameUtils.h"
#include "core/Message.h"
#include "core/MsgCMD.h"
#include "core/Services.h"
#include "engine/assets/SceneLoader.h"
#include "engine/runtime/Time.h"

ChangeSceneManager* ChangeSceneManager::instance = nullptr;

const char* eChangeAnimName(eChangeAnim a) {
  switch (a) {
    case eChangeAnim::None: return "None";
    case eChangeAnim::Mask: return "Mask";
    case eChangeAnim::BeginMask: return "BeginMask";
    case eChangeAnim::EndMask: return "EndMask";
  }
  return "None";
}

void ChangeSceneManager::Awake() { instance = this; }

void ChangeSceneManager::OnDestroy() {
  // A component that is no longer the current one must not clear the pointer to its successor.
  if (instance == this) instance = nullptr;
}

void ChangeSceneManager::ChangeScene(const std::string& name, CallBack mask, CallBack loaded) {
  // Leaving the login scene never animates.
  if (sceneName && *sceneName == "Login") _animType = eChangeAnim::None;
  // The wait in LoadScene and the view's fade run on game time and would never finish at a time
  // scale of 0.
  engine::Time::setTimeScale(1);
  sceneName = name;
  maskCallBack = std::move(mask);
  loadSceneCallBack = std::move(loaded);
  isChange = true;
  Message::Instance().Send(static_cast<int32_t>(MsgCMD::ChangeSceneStart), Args{Value(name)});
  auto& views = Services::View();
  // A view that is already shown counts as the cover, so no animation is requested and loading
  // starts at once.
  if (views.IsShow("ChangeSceneView")) {
    MaskAniCallBack();
    return;
  }
  // The view subscribes to the animation message in its Show, so it has to be shown before the
  // message is sent.
  views.Show("ChangeSceneView", Args::Empty());
  Callback done = [this](const Args&) -> Value {
    MaskAniCallBack();
    return Value();
  };
  Message::Instance().Send(static_cast<int32_t>(MsgCMD::ChangeSceneAnimation), Args{Value(std::move(done))});
}

void ChangeSceneManager::MaskAniCallBack() {
  // Taken before it runs: the callback may start the next change, whose callback must stay.
  if (auto cb = std::exchange(maskCallBack, nullptr)) cb();
  StartCoroutine(LoadScene(this));
}

engine::Routine ChangeSceneManager::LoadScene(ChangeSceneManager* self) {
  auto op = engine::SceneLoader::LoadSceneAsync(self->sceneName.value_or(""));
  while (!op->isDone()) co_await engine::WaitForFrame{};
  GameUtils::LogWarning(std::string("MsgCMD.ChangeSceneAnimation ") + eChangeAnimName(self->_animType));
  if (auto cb = std::exchange(self->loadSceneCallBack, nullptr)) cb();
  co_await engine::WaitForSeconds{0.2f};
  if (Services::View().IsShow("ChangeSceneView")) {
    // Set before the send, because the view copies the animation type when the message arrives.
    self->_animType = eChangeAnim::EndMask;
    Message::Instance().Send(static_cast<int32_t>(MsgCMD::ChangeSceneAnimation), Args::Null());
  } else {
    // With no view on screen, no closing view will clear the flag, so it is cleared here.
    self->isChange = false;
  }
}
