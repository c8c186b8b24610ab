#pragma once
// AnimSecneLogic: the component on the object "Main" of the cinematic scene "Anim". Init
// starts the shot sequencer on the component's own transform and shows the preface overlay;
// Dispose ends both.
#include <memory>
#include <string>

#include "engine/object/Component.h"
#include "shell/views/cinematic/AnimControl.h"
#include "shell/views/launcher/StartAnimUI.h"

class AnimSecneLogic : public engine::MonoBehaviour {
 public:
  std::string typeName() const override { return "AnimSecneLogic"; }

  std::shared_ptr<AnimControl> animControl;
  std::unique_ptr<StartAnimUI> startAnimUI;

  void Init();
  void Dispose();
};

// Registers AnimSecneLogic for scene files.
void RegisterCinematicTypes();
