#pragma once
// SkipView: the skip button of the opening cinematic, a component placed in the cinematic's
// scene with its button assigned there. A press stops the sound on channel 2620, reports
// "skip_cg" and ends the cinematic through the root object.
#include <functional>
#include <string>

#include "engine/object/Component.h"
#include "engine/object/GameObject.h"

class SkipView : public engine::MonoBehaviour {
 public:
  static constexpr int32_t kSoundChannel = 2620;
  std::string typeName() const override { return "SkipView"; }

  engine::Handle<engine::GameObject> skip_button;

  // Makes the shared skip handler the click handler of skip_button (nothing when unset).
  void Start() override;

  // The one handler all instances share.
  static const std::function<void()>& SkipHandler();
};

// Registers SkipView (with its field skip_button) for scene files, and StartView's factory
// with the view registry.
void RegisterLauncherTypes();
