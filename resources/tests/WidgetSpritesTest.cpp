/*
 * Checks how WidgetSprites names a sprite, binds its atlas and greys it, with a fake loader in
 * place of real assets. The fixture's loadSync hook answers a request with a fresh atlas and
 * records the key in loads, so a test can check both what was bound and how often loading
 * happened. Sprites start out greyed, so restoring the normal look is a visible change.
 */
#include "resources/WidgetSprites.h"

#include <gtest/gtest.h>

#include "core/tests/CoreFakes.h"
#include "engine/object/GameObject.h"
#include "engine/render/Physics.h"
#include "engine/widgets/UISprite.h"
#include "resources/ResourceManager.h"

namespace {

class WidgetSpritesTest : public coretest::CoreTest {
 protected:
  void SetUp() override {
    coretest::CoreTest::SetUp();
    ResourceManager::ResetForTests();
    // Every atlas entry "<id>/<id>" that is asked for loads one toolkit atlas named id.
    ResourceManager::Instance().loadSync = [this](const std::string& key, AssetType) {
      loads.push_back(key);
      // The part before the slash, so "Icons/Icons" gives "Icons", which then names both the atlas
      // and its entry in the data map.
      const std::string id = key.substr(0, key.find('/'));
      auto rc = ResourceManager::Instance().AddNew(key, "UGUIAtlas");
      auto map = std::make_shared<ResourceConfig::DataMap>();
      atlases.push_back(std::make_shared<engine::UIAtlas>(id));  // values hold objects weakly
      (*map)[id] = Value(atlases.back());
      rc->setData(map);
    };
  }
  void TearDown() override {
    ResourceManager::ResetForTests();
    coretest::CoreTest::TearDown();
  }
  // A sprite with a button collider, greyed and collider off, as a pooled icon may come back.
  std::shared_ptr<engine::UISprite> Sprite() {
    auto go = engine::GameObject::Create("icon");
    go->AddComponent<engine::BoxCollider>();
    auto s = go->AddComponent<engine::UISprite>();
    s->setColor(engine::Color(0, 0, 0, 1));
    go->GetComponent<engine::BoxCollider>()->setEnabled(false);
    return s;
  }
  static bool ColliderOn(const std::shared_ptr<engine::UISprite>& s) {
    return s->gameObject()->GetComponent<engine::BoxCollider>()->enabled();
  }
  std::vector<std::string> loads;
  // Owns the fake atlases. Without it they would be gone once the hook returned, and the
  // registered values would refer to nothing.
  std::vector<std::shared_ptr<engine::UIAtlas>> atlases;
};

TEST_F(WidgetSpritesTest, GreyAtlasNamesGreyTheSpriteAndNormalOnesRestoreIt) {
  // For the two cases with an empty atlas name, grey means still as Sprite() made it: the call is
  // expected to leave the dark tint and the disabled collider alone.
  struct Case {
    const char* atlas;
    bool byPackage;
    const char* boundAtlas;  // null: the atlas is left as it was
    bool grey;
  } cases[] = {
      {"Icons", false, "Icons", false},     {"IconsGrey", false, "IconsGrey", true},
      {"Icons", true, "Icons", false},      {"IconsGrey", true, "IconsGrey", true},
      {"GreyIcons", false, "GreyIcons", false},  // "Grey" only counts at the end
      {"", false, nullptr, true},          {"", true, nullptr, true},  // no atlas: only the name
  };
  for (const auto& c : cases) {
    // A new sprite for each case, so no tint, collider state or atlas carries over from the case
    // before.
    auto s = Sprite();
    if (c.byPackage) WidgetSprites::SetSpriteNameByPackageName(s, "ignored", c.atlas, "gold");
    else WidgetSprites::SetSpriteName(s, c.atlas, "gold");
    EXPECT_EQ(s->spriteName(), "gold") << c.atlas;
    if (!c.boundAtlas) {
      EXPECT_FALSE(s->atlas()) << c.atlas;
    } else {
      ASSERT_TRUE(s->atlas()) << c.atlas;
      EXPECT_EQ(s->atlas()->name(), c.boundAtlas);
    }
    EXPECT_EQ(s->color().r, c.grey ? 0.0f : 1.0f) << c.atlas;
    EXPECT_EQ(ColliderOn(s), !c.grey) << c.atlas;
  }
  // Icons and IconsGrey are each set twice, once by either call, yet load once, because the second
  // call finds the registered entry. The empty names load nothing.
  EXPECT_EQ(loads, (std::vector<std::string>{"Icons/Icons", "IconsGrey/IconsGrey", "GreyIcons/GreyIcons"}));
}

TEST_F(WidgetSpritesTest, GreyWithoutColliderChangesOnlyTheTintAndAMissingSpriteRaises) {
  auto s = Sprite();
  // Sprite() returns the collider switched off. It is switched on first so that an untouched
  // collider can be told from a disabled one.
  s->gameObject()->GetComponent<engine::BoxCollider>()->setEnabled(true);
  WidgetSprites::SetWidgetGrey(s, true, false);
  EXPECT_EQ(s->color(), engine::Color(0, 0, 0, 1));
  EXPECT_TRUE(ColliderOn(s));
  WidgetSprites::SetWidgetGrey(s, true);
  EXPECT_FALSE(ColliderOn(s));
  auto plain = engine::GameObject::Create("plain")->AddComponent<engine::UISprite>();
  WidgetSprites::SetWidgetGrey(plain, true);  // no collider: only the tint
  EXPECT_EQ(plain->color(), engine::Color(0, 0, 0, 1));
  EXPECT_EQ(coretest::ErrorType([] { WidgetSprites::SetSpriteName(nullptr, "Icons", "x"); }), "NullReferenceException");
  EXPECT_EQ(coretest::ErrorType([] { WidgetSprites::SetWidgetGrey(nullptr, true); }), "NullReferenceException");
}

}  // namespace
