/*
 * Ends the opening cinematic when its skip button is pressed, and registers the launcher's types.
 * Start attaches a shared handler that holds no reference to the component.
 */
#include "shell/views/launcher/SkipView.h"

#include "core/Services.h"
#include "engine/object/TypeRegistry.h"
#include "engine/widgets/UICamera.h"
#include "shell/views/launcher/StartView.h"
#include "ui/ViewRegistry.h"

const std::function<void()>& SkipView::SkipHandler() {
  // Built on the first call and kept for the whole run, so the returned reference stays valid
  // after the SkipView that asked for it is gone.
  static const std::function<void()> handler = [] {
    Services::Effects().StopChannel(kSoundChannel);
    Services::Platform().SendCustomEvent("custom_loss", "skip_cg", "1");
    Services::Root().BackFromCGScene();
  };
  return handler;
}

void SkipView::Start() {
  // The button is a weak handle, so it is locked first; an unassigned or destroyed button leaves
  // the view without a click action.
  auto button = skip_button.lock();
  if (!button) return;
  engine::UIEventListener::Get(button)->onClick = [](const std::shared_ptr<engine::GameObject>&) { SkipHandler()(); };
}

void RegisterLauncherTypes() {
  engine::TypeRegistry::Instance()
      .Register<SkipView>("SkipView", "MonoBehaviour")
      .Field("skip_button", &SkipView::skip_button);
  ViewRegistry::Instance().RegisterFactory<StartView>(StartView::kName);
}
