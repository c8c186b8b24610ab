/*
 * Checks that widgets can be created and driven by string names through the type registry. The
 * first test adds components by name, sets and reads their fields as script values, and registers
 * the types again; the second puts a counting probe behind the name a panel looks up. Both use the
 * fixture's scene and change the one shared registry, which the fixture resets after each test.
 */
#include "engine/object/TypeRegistry.h"
#include "engine/widgets/UILabel.h"
#include "engine/widgets/tests/WidgetTestUtil.h"

namespace engine {
namespace {

// Stands in for the game's scroll-view refresher that panels call by name.
class RefreshProbe : public MonoBehaviour {
 public:
  int calls = 0;
  void FreshScrollView() { ++calls; }
};

class WidgetRegistryTest : public WidgetTest {};

TEST_F(WidgetRegistryTest, ComponentsAreCreatedAndSetByName) {
  auto go = Child(rootGo, "named");
  auto c = go->AddComponent("UILabel");
  auto label = std::dynamic_pointer_cast<UILabel>(c);
  ASSERT_NE(label, nullptr);
  auto& r = TypeRegistry::Instance();
  r.SetField(*label, "text", Value("[b]abc[/b]"));
  r.SetField(*label, "width", Value(300));
  // Enum fields take plain numbers: 6 reads back as BottomLeft, while 12 below is refused with
  // ScriptError.
  r.SetField(*label, "pivot", Value(6));
  EXPECT_EQ(label->text(), "[b]abc[/b]");
  EXPECT_EQ(label->width(), 300);
  EXPECT_EQ(label->pivot(), UIWidget::Pivot::BottomLeft);
  EXPECT_THROW(r.SetField(*label, "pivot", Value(12)), ScriptError);
  EXPECT_EQ(r.GetField(*label, "depth"), Value(0));
  for (const char* name : {"UIRoot", "UIPanel", "UISprite", "UITexture", "UIAnchor", "UICamera", "UIEventListener",
                           "UIProgressBar", "UISlider", "Camera", "BoxCollider", "SphereCollider", "MeshRenderer"}) {
    SCOPED_TRACE(name);
    EXPECT_NE(Child(rootGo, name)->AddComponent(name), nullptr);
  }
  // Registering again (after a registry reset) is harmless.
  TypeRegistry::ResetForTests();
  RegisterWidgetTypes();
  RegisterWidgetTypes();
  EXPECT_NE(r.Find("UIWidget"), nullptr);
}

TEST_F(WidgetRegistryTest, PanelAnchorsCallTheScrollViewRefresherFoundByName) {
  TypeRegistry::Instance().Register<RefreshProbe>("UIScrollView_Refresh", "MonoBehaviour")
      .Method("FreshScrollView", &RefreshProbe::FreshScrollView);
  auto panel = Panel("list", 3);
  panel->UpdateAnchors();  // nothing there yet: no call, no error
  auto probe = panel->gameObject()->AddComponent<RefreshProbe>();
  panel->UpdateAnchors();
  panel->UpdateAnchors();
  // The probe sits on the panel's own object. The first UpdateAnchors ran before it existed, so
  // just the two later calls count.
  EXPECT_EQ(probe->calls, 2);
}

}  // namespace
}  // namespace engine
