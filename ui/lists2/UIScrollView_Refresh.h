#pragma once
// Resets the scroll view on its own object to its start whenever the clipping panel there
// re-applies its anchors (the panel calls "FreshScrollView").
#include <string>

#include "engine/object/Component.h"

namespace engine {
class UIScrollView;
}

class UIScrollView_Refresh : public engine::MonoBehaviour {
 public:
  std::string typeName() const override { return "UIScrollView_Refresh"; }
  engine::Handle<engine::UIScrollView> m_scr;

  void Awake() override;
  void FreshScrollView();

 protected:
  void OnAttached() override;
};
