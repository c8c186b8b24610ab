/*
 * Creates the shot sequencer and the overlay together and ends them together; Dispose resets both
 * pointers, so a repeated call or one before Init does nothing.
 */
#include "shell/views/cinematic/AnimSecneLogic.h"

#include "engine/object/TypeRegistry.h"

void AnimSecneLogic::Init() {
  animControl = AnimControl::Create(transform());
  startAnimUI = std::make_unique<StartAnimUI>();
}

void AnimSecneLogic::Dispose() {
  if (animControl) {
    animControl->Dispose();
    animControl.reset();
  }
  if (startAnimUI) {
    startAnimUI->Dispose();
    startAnimUI.reset();
  }
}

void RegisterCinematicTypes() {
  engine::TypeRegistry::Instance().Register<AnimSecneLogic>("AnimSecneLogic", "MonoBehaviour");
}
