#pragma once
// The UI framework's component types, registered by name for scene and template files, and
// the one registration call of the UI at start-up.
#include <string>

#include "engine/object/Component.h"

// Marker on a panel whose widgets the guide mask leaves alone (the Scene layer's panel).
class UISkipUI : public engine::MonoBehaviour {
 public:
  std::string typeName() const override { return "UISkipUI"; }
};

// Registers the language label components (view templates carry them by type name),
// UISkipUI and the UI's own components. Safe to call more than once.
void RegisterUITypes();
