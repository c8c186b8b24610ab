#pragma once
// Shared pieces of the recycled-list and drag-widget tests: a stand-in item collector
// registered under the collector's type name (when no real one is registered), a clipped
// scroll view with a content object, and item templates of a fixed widget size.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/object/TypeRegistry.h"
#include "engine/render/Physics.h"
#include "engine/widgets/UIScrollView.h"
#include "engine/widgets/tests/WidgetTestUtil.h"

namespace lists2test {

// Any component registered as "ReferenceCollector" does: the lists only hand it on.
class TestCollector : public engine::MonoBehaviour {
 public:
  std::string typeName() const override { return "ReferenceCollector"; }
};

// The name of the object a collector argument sits on ("" for null).
inline std::string OwnerName(const Value& v) {
  auto c = v.isNull() ? nullptr : v.asObjectOf<engine::Component>();
  return c ? c->gameObject()->name() : std::string();
}

class ListTest : public engine::WidgetTest {
 protected:
  void SetUp() override {
    WidgetTest::SetUp();
    auto& r = engine::TypeRegistry::Instance();
    if (!r.Find("ReferenceCollector")) r.Register<TestCollector>("ReferenceCollector", "MonoBehaviour");
  }

  // A soft-clipped panel (no softness) with a scroll view and a child "Content" object.
  void MakeScroll(engine::UIScrollView::Movement movement, engine::Vector4 region) {
    panel = Panel("Scroll", 1);
    panel->setClipping(engine::UIPanel::Clipping::SoftClip);
    panel->setBaseClipRegion(region);
    panel->clipSoftness = {0, 0};
    view = panel->gameObject()->AddComponent<engine::UIScrollView>();
    view->movement = movement;
    view->dragEffect = engine::UIScrollView::DragEffect::None;
    content = Child(panel->gameObject(), "Content");
  }

  // A template "Item" with a top-left pivoted widget of w x h, a collector and (optionally) a
  // box collider.
  std::shared_ptr<engine::GameObject> MakeTemplate(int w, int h, bool collider = true,
                                                   const std::string& name = "Item") {
    auto t = engine::GameObject::CreateTemplate(name);
    auto wd = t->AddComponent<engine::UIWidget>();
    wd->setPivot(engine::UIWidget::Pivot::TopLeft);
    wd->SetDimensions(w, h);
    if (collider) t->AddComponent<engine::BoxCollider>();
    t->AddComponent("ReferenceCollector");
    return t;
  }

  std::shared_ptr<engine::UIPanel> panel;
  std::shared_ptr<engine::UIScrollView> view;
  std::shared_ptr<engine::GameObject> content;
};

}  // namespace lists2test
