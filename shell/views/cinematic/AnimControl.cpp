/*
 * Runs the cinematic as a chain of callbacks instead of a loop. Create looks up the scene objects
 * and starts the first shot; SetCurrentId plays a shot and sets its timer, and AnimComplete then
 * either starts the next shot or opens a dialog group. DialogComplete works through that group one
 * message at a time and then starts the next shot. The shot id, the dialogs queue and the prefix
 * in currentDialog decide each step.
 */
#include "shell/views/cinematic/AnimControl.h"

#include "core/GameUtils.h"
#include "core/MsgCMD.h"
#include "core/TimerManager.h"
#include "engine/value/ScriptError.h"

namespace {

// Returns a strong pointer, so the object stays alive while the caller uses it; what only goes
// into the error text.
template <class T>
std::shared_ptr<T> Need(const engine::Handle<T>& h, const char* what) {
  auto p = h.lock();
  if (!p) errors::NullReference(std::string("AnimControl: ") + what);
  return p;
}

std::shared_ptr<engine::Transform> NeedChild(const std::shared_ptr<engine::Transform>& parent, const std::string& path) {
  auto tf = parent->Find(path);
  if (!tf) errors::NullReference("AnimControl: no object " + path);
  return tf;
}

template <class T>
std::shared_ptr<T> NeedComponent(const std::shared_ptr<engine::Transform>& tf, const std::string& path, const char* type) {
  auto c = tf->gameObject()->GetComponent<T>();
  if (!c) errors::NullReference("AnimControl: " + path + " has no " + type);
  return c;
}

}  // namespace

std::shared_ptr<AnimControl> AnimControl::Create(const std::shared_ptr<engine::Transform>& root) {
  if (!root) errors::NullReference("AnimControl: no root");
  // A shared pointer must own the object before SetCurrentId runs, since the shot timer is built
  // on weak_from_this.
  std::shared_ptr<AnimControl> c(new AnimControl());
  c->Build(root);
  c->SetCurrentId(firstAnimId);
  // Comes last, so a missing object or clip that raises above leaves no listener behind.
  Message::Instance().Add(MsgCMD::DialogComplete, c);
  return c;
}

void AnimControl::Build(const std::shared_ptr<engine::Transform>& root) {
  // Keys in playing order; the part up to the underscore is the group: five for story1, two for
  // story2 and two for story3.
  dialogs = {"story1_1", "story1_2", "story1_3", "story1_4", "story1_5", "story2_1", "story2_2", "story3_1", "story3_2"};
  // Two numbers for each dialog, 18 for the 9 keys; SetDialog removes them in pairs to keep both
  // queues in step.
  dialogConfig = {1, 1, 2, 2, 1, 1, 2, 2, 1, 1, 2, 2, 1, 1, 1, 3, 1, 3};
  auto miniMap = NeedChild(root, "MiniMap");
  auto home = NeedChild(root, "Home");
  auto a1 = NeedComponent<engine::Animation>(miniMap, "MiniMap", "Animation");
  auto a2 = NeedComponent<engine::Animation>(home, "Home", "Animation");
  anim1 = a1;
  anim2 = a2;
  dragonAnim = NeedComponent<engine::Animator>(NeedChild(root, "Home/GameObject/Dragon_yanbi"), "Home/GameObject/Dragon_yanbi",
                                         "Animator");
  cameraGoList.clear();
  cameraGoList.emplace_back(NeedChild(miniMap, "Camera1")->gameObject());
  for (int n = 2; n <= maxAnimId; ++n)
    cameraGoList.emplace_back(NeedChild(home, animPrefix + std::to_string(n))->gameObject());
}

void AnimControl::SetCurrentId(int32_t id) {
  currentId = id;
  SetCameraShow();
  SetCameraAnim();
  SetDragonAnim();
}

void AnimControl::SetCameraShow() {
  const std::string name = animPrefix + std::to_string(currentId);
  for (const auto& h : cameraGoList) {
    auto go = Need(h, "camera");
    // Matches by object name, so exactly the cameras named after the current shot are on and the
    // order of the list does not matter.
    go->SetActive(go->name() == name);
  }
}

void AnimControl::SetCameraAnim() {
  if (currentId == maxAnimId) {
    AnimComplete(1);
    return;
  }
  auto anim = currentId == firstAnimId ? Need(anim1, "MiniMap animation") : Need(anim2, "Home animation");
  const std::string clip = animPrefix + std::to_string(currentId);
  auto* state = (*anim)[clip];
  // Checked before the cross-fade, because without a clip there is no length to wait for and the
  // chain would stop.
  if (!state) errors::NullReference("AnimControl: no clip " + clip);
  const float length = state->length();
  anim->CrossFade(clip);
  // The timer may outlive the sequencer (it is not cancelled): the callback holds it weakly
  // and does nothing once it is gone or disposed.
  std::weak_ptr<AnimControl> self = weak_from_this();
  TimerManager::Instance().Add(
      [self](int32_t count) {
        auto c = self.lock();
        if (!c || c->disposed_) return;
        c->AnimComplete(count);
      },
      length, 1, false);
}

void AnimControl::SetDragonAnim() {
  if (currentId == 4) Need(dragonAnim, "dragon animator")->SetBool("c4", true);
  if (currentId == 5) Need(dragonAnim, "dragon animator")->SetBool("c5", true);
}

void AnimControl::AnimComplete(int32_t /*count*/) {
  if (currentId >= 7) {
    GameUtils::LogError("超了");
    return;
  }
  // Shots 1, 2 and 5 skip this branch and go straight on to the next shot.
  if (currentId == 3 || currentId == 4 || currentId == 6) {
    SetDialog();
    return;
  }
  SetCurrentId(currentId + 1);
}

void AnimControl::SetDialog() {
  if (dialogs.empty()) return;  // only reached while dialogs remain
  // Copied, because pop_front destroys the string.
  const std::string key = dialogs.front();
  dialogs.pop_front();
  for (int i = 0; i < 2 && !dialogConfig.empty(); ++i) dialogConfig.pop_front();
  // Cuts the last character to keep the group prefix: story1_3 leaves story1_.
  currentDialog = key.substr(0, key.size() - 1);
}

void AnimControl::DialogComplete() {
  if (dialogs.empty()) {
    GameUtils::Log("跳转场景");
    return;
  }
  // A prefix test: with story1_ current, story1_4 continues the group, while story2_1 ends it and
  // shot 3 gives way to shot 4.
  if (dialogs.front().rfind(currentDialog, 0) == 0) {
    SetDialog();
    return;
  }
  SetCurrentId(currentId + 1);
}

void AnimControl::RecvMsg(int32_t cmd, const Args& /*data*/) {
  if (cmd == MsgCMD::DialogComplete) DialogComplete();
}

void AnimControl::Dispose() {
  // A late timer callback tests this flag before it can reach the emptied handles, which would
  // raise.
  disposed_ = true;
  dragonAnim = {};
  anim1 = {};
  anim2 = {};
  cameraGoList.clear();
  Message::Instance().Remove(MsgCMD::DialogComplete, this);
}
