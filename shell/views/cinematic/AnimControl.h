#pragma once
// AnimControl: steps the opening cinematic through its six camera shots and three groups of
// story dialogs. Shot n shows the camera "Camera"+n, cross-fades to the clip of that name
// (shot 1 on the "MiniMap" set, the others on "Home") and waits for the clip's length; shot 6
// has no clip and completes at once. Shots 3, 4 and 6 lead to a dialog group; each bus
// command 9070 (DialogComplete, from any sender) finishes the current dialog. Shots 4 and 5
// also set the dragon animator's bools "c4" and "c5".
//
// Scene objects are held by weak handle: a missing or destroyed one raises
// NullReferenceException naming it. A shot timer still pending after Dispose runs, but does
// nothing.
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "core/Message.h"
#include "engine/object/GameObject.h"
#include "engine/object/Transform.h"
#include "engine/render/Animation.h"
#include "engine/render/Animator.h"

class AnimControl : public IMessage, public std::enable_shared_from_this<AnimControl> {
 public:
  static constexpr const char* animPrefix = "Camera";
  static constexpr int32_t maxAnimId = 6;
  static constexpr int32_t firstAnimId = 1;

  // Finds the sets, cameras and dragon below root, starts shot 1 and listens on 9070.
  static std::shared_ptr<AnimControl> Create(const std::shared_ptr<engine::Transform>& root);

  int32_t CurrentId() const { return currentId; }
  // Starts shot id: cameras, clip or immediate completion, dragon.
  void SetCurrentId(int32_t id);

  void RecvMsg(int32_t cmd, const Args& data) override;
  void DialogComplete();
  void SetCameraShow();
  void SetCameraAnim();
  void SetDragonAnim();
  // The shot's timer callback.
  void AnimComplete(int32_t count);
  void SetDialog();
  void ChangeScene() {}
  // Drops the scene objects and stops listening on 9070.
  void Dispose();

  bool disposed() const { return disposed_; }
  const std::string& CurrentDialog() const { return currentDialog; }
  const std::deque<std::string>& Dialogs() const { return dialogs; }
  const std::deque<int32_t>& DialogConfig() const { return dialogConfig; }

 private:
  AnimControl() = default;
  void Build(const std::shared_ptr<engine::Transform>& root);

  int32_t currentId = 0;
  engine::Handle<engine::Animation> anim1;
  engine::Handle<engine::Animation> anim2;
  std::vector<engine::Handle<engine::GameObject>> cameraGoList;
  engine::Handle<engine::Animator> dragonAnim;
  std::deque<std::string> dialogs;
  std::deque<int32_t> dialogConfig;
  std::string currentDialog;
  bool disposed_ = false;
};
