#pragma once
// StartView: the splash picture shown while the build configuration is read (layer Default,
// not full-screen). It has no close of its own: the next Default view replaces it.
#include "ui/View.h"

class StartView : public View {
 public:
  static constexpr const char* kName = "StartView";
  static constexpr UILayer kLayer = UILayer::Default;

  StartView();
  // Fits "Center/Bg" to the screen (no pad adjustment), then width = height * 1280 / 2048,
  // truncated.
  void Adaptive() override;
};
