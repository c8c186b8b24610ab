#pragma once
// On-screen frame-rate counter: after every frame the smoothed rate moves towards 1/dt; the
// immediate-mode GUI pass draws it as "<n>fps" (font size 40, white) in labelRect1.
#include <string>

#include "engine/math/Math.h"
#include "engine/object/Component.h"

// One label of an immediate-mode GUI pass, as drawn.
struct GuiLabel {
  engine::Rect rect;
  std::string text;
  int fontSize = 0;
  engine::Color color;
};

class FPS : public engine::MonoBehaviour {
 public:
  std::string typeName() const override { return "FPS"; }
  // Frames whose unscaled duration is not positive are skipped.
  void LateUpdate() override;
  // OverflowException when the rate is not a finite number in range.
  GuiLabel OnGUI() const;

  engine::Rect labelRect1{20, 0, 200, 100};
  engine::Rect labelRect2{6, 20, 400, 200};
  float fps = 60;
};
