/*
 * Sets up the splash view and sizes its background to a fixed 1280:2048 proportion, taking the
 * height as the given side.
 */
#include "shell/views/launcher/StartView.h"

#include <cstdint>

#include "engine/widgets/UITexture.h"

StartView::StartView() {
  viewName = kName;
  layer = kLayer;
}

void StartView::Adaptive() {
  auto bg = GetComponent<engine::UITexture>("Center/Bg");
  if (!bg) errors::NullReference("Center/Bg has no UITexture");
  SetBackgroundUITextureFit(bg, false);
  // The width is set after the fit because it depends on the fitted height: 1366 gives 853.75, cut
  // to 853. The product is formed in 64 bits so it cannot overflow an int.
  bg->setWidth(static_cast<int>(static_cast<int64_t>(bg->height()) * 1280 / 2048));
}
