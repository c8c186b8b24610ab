/*
 * Makes the loading views creatable by name: table row types and the blur shader are registered
 * first, then one factory per view under the view's own kName.
 */
#include "shell/views/loading/LoadingViews.h"

#include "shell/views/loading/LoadingConfigs.h"
#include "shell/views/loading/LoadingOneButtonConfirmView.h"
#include "shell/views/loading/LoadingTextEffect.h"
#include "shell/views/loading/LoadingView.h"
#include "ui/ViewRegistry.h"

void RegisterLoadingViews() {
  RegisterLoadingConfigTypes();
  LoadingTextEffect::RegisterShader();
  auto& reg = ViewRegistry::Instance();
  reg.RegisterFactory<LoadingView>(LoadingView::kName);
  reg.RegisterFactory<LoadingOneButtonConfirmView>(LoadingOneButtonConfirmView::kName);
  reg.RegisterFactory<LoadingTextEffect>(LoadingTextEffect::kName);
}
