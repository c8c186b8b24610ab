/*
 * Smooths the frame rate for display, moving it towards 1/dt by the share dt / (dt + 0.5) per
 * frame.
 */
#include "core/FPS.h"

#include "core/DotNetFormat.h"
#include "engine/runtime/Time.h"

void FPS::LateUpdate() {
  const float dt = engine::Time::unscaledDeltaTime();
  if (!(dt > 0)) return;
  fps = fps + (1.0f / dt - fps) * dt / (dt + 0.5f);
}

GuiLabel FPS::OnGUI() const {
  return GuiLabel{labelRect1, std::to_string(DotNetFormat::RoundHalfEven(fps)) + "fps", 40, engine::Color::white()};
}
