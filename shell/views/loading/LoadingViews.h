#pragma once
// Registers the loading views with the view registry: "LoadingView",
// "LoadingOneButtonConfirmView" and "LoadingTextEffect", plus the blur shader the last one
// needs and the row classes of the loading tables. The root object calls it at start-up.
void RegisterLoadingViews();
