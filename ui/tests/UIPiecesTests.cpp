// The blurred-background capture, the countdown widget adapters,
// the resource labels and the built-in templates.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/TimerManager.h"
#include "engine/object/TypeRegistry.h"
#include "engine/render/Camera.h"
#include "engine/render/CameraRender.h"
#include "engine/render/Physics.h"
#include "engine/render/Texture.h"
#include "engine/runtime/Screen.h"
#include "engine/widgets/UIAnchor.h"
#include "engine/widgets/UILabel.h"
#include "engine/widgets/UIProgressBar.h"
#include "engine/widgets/UISprite.h"
#include "engine/widgets/UITexture.h"
#include "engine/widgets/UITweener.h"
#include "engine/assets/Assets.h"
#include "engine/assets/Resources.h"
#include "engine/widgets/UIPanel.h"
#include "ui/UIHelper.h"
#include "ui/PropertyLabelManager.h"
#include "ui/TimerWidgets.h"
#include "ui/UITypes.h"
#include "ui/tests/UITestSupport.h"

using coretest::ErrorType;
using engine::GameObject;

namespace {

class UIPiecesTest : public uitest::UITest {};

// Tells two failures apart: a widget destroyed after binding raises the missing-reference error,
// while an adapter built on null raises the null-reference one. Both appear on use, not on
// construction.
TEST_F(UIPiecesTest, CountdownAdaptersDriveTheWidgetsAndRaiseOnceTheyAreDestroyed) {
  auto slider = GameObject::Create("Slider")->AddComponent<engine::UISlider>();
  auto label = GameObject::Create("Label")->AddComponent<engine::UILabel>();
  auto s = std::make_shared<TimerSlider>(slider);
  auto l = std::make_shared<TimerLabel>(label);
  s->SetSliderValue(0.25f);
  l->SetLabelText("00:10");
  EXPECT_FLOAT_EQ(slider->sliderValue(), 0.25f);
  EXPECT_EQ(label->text(), "00:10");
  engine::Object::DestroyImmediate(slider->gameObject());
  engine::Object::DestroyImmediate(label->gameObject());
  EXPECT_EQ(ErrorType([&] { s->SetSliderValue(1); }), "MissingReferenceException");
  EXPECT_EQ(ErrorType([&] { l->SetLabelText("x"); }), "MissingReferenceException");
  TimerLabel never(nullptr);
  EXPECT_EQ(ErrorType([&] { never.SetLabelText("x"); }), "NullReferenceException");
}

// The fake Lua answer is the same for whichever resource is asked for, so differences between the
// gold and food texts come from the formatting alone.
TEST_F(UIPiecesTest, ResourceLabelsShowTheFormattedAmountOncePerLabel) {
  auto& lua = UseScript();
  lua.answers["LuaHelper.GetPlayerResource"] = Value(int32_t{1234567});
  auto& m = PropertyLabelManager::Instance();
  auto gold = GameObject::Create("Gold")->AddComponent<engine::UILabel>();
  m.AddLua("gold", gold);
  EXPECT_EQ(gold->text(), "[b]1,234,567");
  lua.answers["LuaHelper.GetPlayerResource"] = Value(int32_t{2000});
  // Adding a label that is already listed refreshes its text from the new answer but must not list
  // it a second time, or later updates would write it twice.
  m.Add("gold", gold);
  EXPECT_EQ(gold->text(), "[b]2,000");
  EXPECT_EQ(m.labelDic["gold"].size(), 1u);
  auto food = GameObject::Create("Food")->AddComponent<engine::UILabel>();
  m.Add("food", food);
  // The same 2000 that gold shows as "2,000" is shortened to "2.0k" for food, and without the bold
  // prefix.
  EXPECT_EQ(food->text(), "[b]2.0k");
  EXPECT_EQ(m.GetItemNum("food"), "2.0k");
  // Above the 32-bit limit of 2,147,483,647, so the amount has to stay 64 bits wide on its way
  // from Lua.
  lua.answers["LuaHelper.GetPlayerResource"] = Value(int64_t{5000000000LL});
  EXPECT_EQ(m.GetItemOwnNum("gold"), 5000000000LL);
  EXPECT_EQ(lua.calls.back().data, (Args{Value("gold")}));
  // With no answer at all the amount falls back to 0 instead of raising an error.
  lua.answers.erase("LuaHelper.GetPlayerResource");
  EXPECT_EQ(m.GetItemOwnNum("gold"), 0);
  EXPECT_EQ(m.GetItemNum("gold"), "0");

  // A failing Lua answer leaves the lists alone; destroyed labels are skipped, unknown
  // types ignored.
  lua.answers["LuaHelper.GetPlayerResource"] = Value("lots");
  auto other = GameObject::Create("Other")->AddComponent<engine::UILabel>();
  EXPECT_NE(ErrorType([&] { m.Add("stone", other); }), "none");
  // Uses count because operator[] would create the entry that the test says must be absent.
  EXPECT_EQ(m.labelDic.count("stone"), 0u);
  engine::Object::DestroyImmediate(food->gameObject());
  // The Lua answer is still "lots", yet adding the destroyed label must not throw as the live one
  // did for "stone". The list keeps its single old entry.
  m.Add("food", food);
  EXPECT_EQ(m.labelDic["food"].size(), 1u);
  // Removal has to work for a destroyed label too, otherwise dead entries could be dropped by
  // Clear alone.
  m.RemoveLua("food", food);
  m.Remove("unknown", gold);
  EXPECT_TRUE(m.labelDic["food"].empty());
  EXPECT_EQ(m.labelDic["gold"].size(), 1u);
  m.Clear();
  EXPECT_TRUE(m.labelDic.empty());
}

TEST_F(UIPiecesTest, RegistrationCoversLanguageLabelsAndTheUIComponents) {
  // The fixture has already registered these types. Without emptying the registry, the lookups
  // below would succeed even if RegisterUITypes did nothing.
  engine::TypeRegistry::ResetForTests();
  RegisterUITypes();
  RegisterUITypes();  // again: harmless
  for (const char* name : {"LanguageLabel", "LanguageMeshProText", "UISkipUI"})
    EXPECT_TRUE(engine::TypeRegistry::Instance().Find(name)) << name;
}

// Code that looks up children by path depends on these names, so renaming a node in a template has
// to show up here. The components expected on certain nodes are checked after the table.
TEST_F(UIPiecesTest, BuiltInTemplatesHoldTheChildrenTheirUsersLookUp) {
  struct Case {
    const char* tpl;
    std::vector<std::string> paths;
  };
  const Case cases[] = {
      {"TipView", {"Center/Move", "Center/Move/Animation", "Center/Move/Animation/Sprite/Label"}},
      {"TipViewCenter",
       {"Center/Move", "Center/Move/Animation", "Center/Move/Animation/Sprite/Label",
        "Center/Move/Animation/Sprite/SpriteAnimation"}},
      {"UI_Reatart", {"bg0", "BG/LB_Title", "LB_Text", "BT_YES", "BG/BT_Close"}},
      {"UI_WeakNetworkTips", {"Sprite"}},
      {"ScreenFixed", {"ScreenFixedTop", "ScreenFixedBottom"}},
      {"ScreenMask", {}},
      {"ChangeSceneView",
       {"BlackMask", "SwitchBattleRoot/switchInBattleBG", "SwitchBattleRoot/switchOutBattleBG", "Center",
        "SwitchBattleRoot", "SwitchBattleLeftBottom", "Other", "Other/bg", "Img_Bg"}},
  };
  for (const auto& c : cases) {
    // LoadTemplate strips the asset references, so the sprites here have no atlas; this test
    // covers structure and components, and the demo package test below covers the atlas.
    auto go = uitest::LoadTemplate(c.tpl);
    ASSERT_TRUE(go) << c.tpl;
    for (const auto& p : c.paths) EXPECT_TRUE(go->transform()->Find(p)) << c.tpl << " " << p;
  }
  auto fixed = uitest::LoadTemplate("ScreenFixed");
  for (const char* bar : {"ScreenFixedTop", "ScreenFixedBottom"}) {
    auto go = fixed->transform()->Find(bar)->gameObject();
    EXPECT_TRUE(go->GetComponent<engine::UIAnchor>()) << bar;
    EXPECT_TRUE(go->GetComponent<engine::UISprite>()) << bar;
  }
  // The collider is required on the top bar; the loop above asks both bars for an anchor and a
  // sprite only.
  EXPECT_TRUE(fixed->transform()->Find("ScreenFixedTop")->gameObject()->GetComponent<engine::BoxCollider>());
  auto mask = uitest::LoadTemplate("ScreenMask");
  EXPECT_TRUE(mask->GetComponent<engine::UISprite>());
  EXPECT_TRUE(mask->GetComponent<engine::BoxCollider>());
  auto weak = uitest::LoadTemplate("UI_WeakNetworkTips");
  EXPECT_TRUE(weak->GetComponent<engine::BoxCollider>());
  EXPECT_TRUE(weak->transform()->Find("Sprite")->gameObject()->GetComponent<engine::TweenAlpha>());
  auto change = uitest::LoadTemplate("ChangeSceneView");
  EXPECT_TRUE(change->transform()->Find("BlackMask")->gameObject()->GetComponent<engine::TweenAlpha>());
}

}  // namespace

namespace {

// The demo package's built-in bundle in the build tree (ui_tests depends on the demo content).
std::string DemoBuiltinBundle() {
  return (std::filesystem::path(GAMECORE_DEMO_PACKAGE) / engine::Resources::kBuiltinFileName).string();
}

class DemoPackageTemplatesTest : public uitest::UITest {
 protected:
  void TearDown() override {
    // Unmounts the bundle before the shared teardown, so later tests do not find the demo
    // package's resources.
    engine::Resources::ResetForTests();
    uitest::UITest::TearDown();
  }
};

// Loads from the built bundle instead of the source tree, so it also covers packaging: a template
// can be correct in the sources and still lose its atlas reference in the bundle.
TEST_F(DemoPackageTemplatesTest, BuiltInTemplatesLoadWithTheirAtlasAndSpritesDraw) {
  const std::string bundle = DemoBuiltinBundle();
  ASSERT_TRUE(engine::Resources::Mount(bundle)) << bundle;
  for (const char* name : {"TipView", "TipViewCenter", "UI_Reatart", "UI_WeakNetworkTips", "ScreenFixed", "ScreenMask",
                           "ChangeSceneView"}) {
    auto tpl = engine::Resources::Load<engine::Template>(std::string("Prefabs/UI/") + name);
    ASSERT_TRUE(tpl) << name;
    auto go = tpl->Instantiate();
    ASSERT_TRUE(go) << name;
    bool anyAtlas = false;
    // Passes true to include inactive children, since parts of a template may start hidden. One
    // sprite with an atlas is enough for each template.
    for (const auto& s : go->GetComponentsInChildren<engine::UISprite>(true)) anyAtlas |= s->atlas() != nullptr;
    EXPECT_TRUE(anyAtlas) << name;
  }
  // A built-in view's sprites get draw calls, so render queues can be read from them.
  auto panel = GameObject::Create("Tip")->AddComponent<engine::UIPanel>();
  // Instantiated under a panel because the panel is what builds draw calls for its widgets. The
  // frame that follows has to run before the render queue is read.
  auto tip = engine::Resources::Load<engine::Template>("Prefabs/UI/TipView")->Instantiate(panel->transform());
  Frame();
  EXPECT_GE(UIHelper::GetRenderQueue(tip), 3000);
}

}  // namespace
