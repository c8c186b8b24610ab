#pragma once
// The declaration every built-in view class carries: the UI layer its template is placed on
// and whether it is a full-screen view (which the view manager announces with bus 1011).
#include "core/Services.h"

struct UIAttribute {
  UILayer Layer = static_cast<UILayer>(0);
  bool IsFull = false;
};
