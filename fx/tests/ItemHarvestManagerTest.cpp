/*
 * Flies reward icons and effects from a start point to a target in simulated frames and checks
 * each stage of the trip. A test first puts a hand-built icon in the pool. A play call then takes
 * it out, dresses its sprites and labels, hangs it on the Tip layer and sets the timers of its
 * ItemHarvestEffect. Frame() then moves the icon until it is inactive and pooled again. The pool,
 * the resource manager, the view service and the harvest manager are reached as shared instances,
 * so the fixture has to install its view and atlas loader before anything is played.
 */
#include "fx/ItemHarvestManager.h"

#include <gtest/gtest.h>

#include <cmath>

#include "core/Global.h"
#include "core/Services.h"
#include "core/tests/CoreFakes.h"
#include "engine/assets/Assets.h"
#include "engine/lua/LuaState.h"
#include "engine/luaglue/BindingSets.h"
#include "engine/object/GameObject.h"
#include "engine/render/ParticleSystem.h"
#include "engine/runtime/Log.h"
#include "engine/runtime/Time.h"
#include "engine/widgets/UILabel.h"
#include "engine/widgets/UISprite.h"
#include "fx/FxBindings.h"
#include "fx/ParticleManager.h"
#include "fx/tests/FxTestSupport.h"
#include "resources/PoolManager.h"
#include "resources/ResourceConfig.h"
#include "resources/ResourceManager.h"

namespace {

using engine::GameObject;
using engine::Vector3;
using GO = std::shared_ptr<GameObject>;
using TransformPtr = std::shared_ptr<engine::Transform>;

// A view service whose Tip layer is one panel object.
class TipView : public coretest::FakeView {
 public:
  // Holding the transform here keeps the layer alive for the whole test, and tests compare an
  // icon's parent with this same pointer.
  TransformPtr tip = GameObject::Create("Tip")->transform();
  TransformPtr GetLayer(UILayer layer) const override { return layer == UILayer::Tip ? tip : nullptr; }
};

// Pooled icon templates built by hand, the Tip layer, a target and atlases that load on demand.
class ItemHarvestManagerTest : public fxtest::FxTest {
 protected:
  void SetUp() override {
    FxTest::SetUp();
    ResourcesManager::instance().SetLoader(std::make_shared<fxtest::RecordingLoader>());
    view = std::make_shared<TipView>();
    Services::SetView(view);
    target = GameObject::Create("target")->transform();
    // The target is at y 1 and the item at y 1.2. An icon aims 0.2 above the target, so the path
    // from item to target is level and the motion checks need to look at x only.
    target->setPosition({0, 1, 0});
    item = GameObject::Create("item")->transform();
    item->setPosition({1, 1.2f, 0});
    // Answers a synchronous load by making up an atlas named after the part of the key before the
    // first slash. A key that starts with "Props/" gives an atlas called "Props", which lets
    // AtlasOf show which atlas a sprite was given.
    ResourceManager::Instance().loadSync = [this](const std::string& key, AssetType) {
      const std::string id = key.substr(0, key.find('/'));
      auto rc = ResourceManager::Instance().AddNew(key, "UGUIAtlas");
      auto map = std::make_shared<ResourceConfig::DataMap>();
      // The map's value does not own the atlas, so without this vector the atlas would be gone as
      // soon as the lambda returned.
      atlases.push_back(std::make_shared<engine::UIAtlas>(id));  // values hold objects weakly
      (*map)[id] = Value(atlases.back());
      rc->setData(map);
    };
  }
  ItemHarvestManager& hm() { return ItemHarvestManager::Instance(); }

  static GO Child(const GO& parent, const std::string& name) {
    auto go = GameObject::Create(name);
    // Passing false keeps the child's local values instead of its world position when it is
    // attached.
    go->transform()->SetParent(parent->transform(), false);
    return go;
  }
  static std::shared_ptr<engine::UISprite> Sprite(const GO& parent, const std::string& name) {
    return Child(parent, name)->AddComponent<engine::UISprite>();
  }
  // An icon with every part of the three icon kinds, pooled under temp.
  GO Icon(const std::string& temp) {
    auto root = GameObject::Create(temp);
    Child(root, "name");
    auto cell = Sprite(root, "cell")->gameObject();
    Sprite(cell, "Sprite");
    Child(Child(cell, "cr"), "Label")->AddComponent<engine::UILabel>();
    Sprite(root, "Spr_bg");
    Sprite(root, "icon");
    auto center = Child(root, "Center");
    Child(center, "glow");
    Child(center, "frame");
    auto prop = Sprite(center, "prop")->gameObject();
    Child(prop, "name");
    Sprite(prop, "icon");
    Child(prop, "num")->AddComponent<engine::UILabel>();
    // Pooling comes last, once all the children exist, because the play calls look the parts up by
    // path and raise when one is missing.
    PoolManager::Instance().AddToPool(temp, root);
    return root;
  }
  static std::shared_ptr<engine::UISprite> SpriteAt(const GO& icon, const std::string& path) {
    // Find has no null check here, so the path must exist in the tree that Icon() builds.
    return icon->transform()->Find(path)->gameObject()->GetComponent<engine::UISprite>();
  }
  static std::string LabelAt(const GO& icon, const std::string& path) {
    return icon->transform()->Find(path)->gameObject()->GetComponent<engine::UILabel>()->text();
  }
  static bool Shown(const GO& icon, const std::string& path) {
    return icon->transform()->Find(path)->gameObject()->activeSelf();
  }
  static std::string AtlasOf(const std::shared_ptr<engine::UISprite>& s) {
    // A sprite without an atlas gives an empty string, so a failed expectation prints a readable
    // difference instead of crashing on a null pointer.
    return s->atlas() ? s->atlas()->name() : "";
  }
  static std::shared_ptr<ItemHarvestEffect> Effect(const GO& go) { return go->GetComponent<ItemHarvestEffect>(); }
  // Frames until the icon is back in its pool (at most `limit`); the frame count.
  int FramesUntilPooled(const GO& icon, double dt, int limit = 400) {
    // An icon counts as pooled when it turns inactive, tested after each frame. The result is
    // therefore at least 1, and -1 means it was still flying after the limit.
    for (int n = 1; n <= limit; ++n) {
      Frame(dt);
      if (!icon->activeSelf()) return n;
    }
    return -1;
  }
  // The templates vector shares ownership of what is registered, so a template lives as long as
  // the fixture.
  void AddTemplate(const std::string& id) { fxtest::AddParticleTemplate(id, templates); }

  std::shared_ptr<TipView> view;
  TransformPtr target, item;
  std::vector<std::shared_ptr<engine::Template>> templates;
  std::vector<std::shared_ptr<engine::UIAtlas>> atlases;
};

// Follows one icon through all four stages and classifies every frame by the timers it started
// with. The icon is then played again to show that the pooled object is reused with its component.
TEST_F(ItemHarvestManagerTest, AResourceIconHoldsBurstsRestsFliesAndReturnsToItsPool) {
  auto icon = Icon("ResIcon");
  hm().Play(target, item, 3, "gold", "", 120, "UIPool", "ResIcon");
  // Its parts.
  EXPECT_EQ(icon->transform()->parent(), view->tip);
  EXPECT_TRUE(icon->activeSelf());
  EXPECT_FALSE(Shown(icon, "name"));
  EXPECT_EQ(SpriteAt(icon, "cell")->spriteName(), "image_propbg_03");
  EXPECT_EQ(SpriteAt(icon, "cell/Sprite")->spriteName(), "gold");
  EXPECT_EQ(AtlasOf(SpriteAt(icon, "cell/Sprite")), "ResourcesIcon");
  EXPECT_EQ(LabelAt(icon, "cell/cr/Label"), "120");
  // Its motion: from the item, aimed above the target, backing away from it first.
  auto eff = Effect(icon);
  ASSERT_TRUE(eff);
  EXPECT_EQ(icon->transform()->position(), (Vector3{1, 1.2f, 0}));
  EXPECT_EQ(eff->target, (Vector3{0, 1.2f, 0}));
  EXPECT_EQ(eff->msprefab, "ResIcon");
  // A speed of 0.5 that drops to zero over 0.3 s covers 0.5 * 0.3 / 2 = 0.075 units. It is
  // positive in x because the item lies to the right of the target and the burst leads away from
  // it.
  EXPECT_NEAR(eff->explodeMoveSpeed.x, 0.5f, 1e-6);
  EXPECT_NEAR(eff->explodeMoveAcc.x, -0.5f / 0.3f, 1e-5);
  // This wait runs alongside the burst: 0.5 s is 30 frames at 60 per second, of which the burst
  // takes 18 and the visible rest the remaining 12.
  EXPECT_NEAR(eff->moveToTargetWaitTime, 0.5f, 1e-6);
  EXPECT_EQ(hm().itemEffList(), (std::vector<GO>{icon}));

  // At 60 frames per second: about 3 frames of hold, an 18-frame burst carrying it about 0.075
  // away, 12 frames of rest, then about 0.26 s of flight over the 1.075 left.
  const double dt = 1.0 / 60;
  int hold = 0, burst = 0, rest = 0, flight = 0;
  float farthest = 0;
  // The limit of 200 frames ends the loop even if the icon never returns to its pool; the frame
  // counts below then fail instead of the test hanging.
  while (icon->activeSelf() && hold + burst + rest + flight < 200) {
    const Vector3 before = icon->transform()->position();
    // The stage is read before Frame(), because the update counts these timers down. Read
    // afterwards, the last frame of each stage would be booked under the next one.
    const bool holding = eff->startHoldTime > 0, bursting = !holding && eff->explodeMoveTime > 0;
    const bool resting = !holding && !bursting && eff->moveToTargetWaitTime > 0;
    Frame(dt);
    // Measured from the starting x of 1, so only movement away from the target raises the maximum;
    // the flight back can't.
    farthest = std::max(farthest, icon->transform()->position().x - 1);
    if (holding) {
      ++hold;
      EXPECT_EQ(icon->transform()->position(), before);
    } else if (bursting) {
      ++burst;
    } else if (resting) {
      ++rest;
      EXPECT_EQ(icon->transform()->position(), before);
    } else {
      ++flight;
    }
  }
  EXPECT_NEAR(hold, 3, 1);
  EXPECT_NEAR(burst, 18, 1);
  EXPECT_NEAR(rest, 12, 1);
  // Each frame moves with the speed it had before slowing down, so the 18 steps add up to 18 -
  // 153/18 = 9.5 full steps. One full step is 0.5/60, and 9.5 * 0.5/60 = 19/240, slightly more
  // than the ideal 0.075.
  EXPECT_NEAR(farthest, 19.0f / 240, 1e-4);  // about 0.075: 9.5 frames' worth of the first speed
  EXPECT_NEAR(flight, 17, 1);  // ~16 frames of flight, then the frame that pools it
  // Back in its pool, off the list, ready for the next reward.
  EXPECT_FALSE(icon->activeSelf());
  EXPECT_FALSE(eff->isUI);
  EXPECT_EQ(icon->transform()->parent(), PoolManager::Instance().PoolRoot()->transform());
  EXPECT_EQ(PoolManager::Instance().PoolCount("ResIcon"), 1u);
  EXPECT_TRUE(hm().itemEffList().empty());
  // With an atlas the sprite comes from that atlas.
  hm().Play(target, item, 1, "wood", "Props", 5, "UIPool", "ResIcon");
  EXPECT_EQ(AtlasOf(SpriteAt(icon, "cell/Sprite")), "Props");
  EXPECT_EQ(Effect(icon), eff) << "the pooled icon keeps its component";
}

TEST_F(ItemHarvestManagerTest, FiveItemsOfOneRewardSpreadLeftOfTheSource) {
  // The offset is -0.25 + 0.25 * index / total. For index 3 of 5 that gives -0.25 + 0.15 = -0.1,
  // so the row ends just short of the source.
  const float expected[] = {-0.25f, -0.2f, -0.15f, -0.1f, -0.05f};
  std::vector<GO> icons;
  for (int i = 0; i < 5; ++i) icons.push_back(Icon("ItemIcon"));
  for (int i = 0; i < 5; ++i) hm().PlayItem(target, Vector3{2, 0, 0}, "q4", "sword", "", i, 5, "UIPool", "ItemIcon");
  ASSERT_EQ(hm().itemEffList().size(), 5u);
  for (int i = 0; i < 5; ++i) {
    // Icons are read from the manager's list, which is in play order, so the test does not depend
    // on the order in which the pool hands them out.
    const auto& icon = hm().itemEffList()[static_cast<size_t>(i)];
    const Vector3 p = icon->transform()->position();
    EXPECT_NEAR(p.x - 2, expected[i], 1e-6) << i;
    // The height is only checked against a range of 0.15 either way, as it is not a fixed function
    // of the index.
    EXPECT_GE(p.y, -0.15f);
    EXPECT_LE(p.y, 0.15f);
    // PlayItem aims 0.1 above the target, half the 0.2 that Play and PlayChest use.
    EXPECT_EQ(Effect(icon)->target, (Vector3{0, 1.1f, 0}));
    EXPECT_EQ(Effect(icon)->msprefab, "ItemIcon");
  }
}

TEST_F(ItemHarvestManagerTest, ItemPartsFollowTheSpriteAndAtlasGiven) {
  struct Case {
    const char* sprite;
    const char* atlas;
    bool background;
    const char* iconAtlas;  // the icon's atlas afterwards
  } cases[] = {
      {"sword", "Weapons", true, "Weapons"},
      {"sword", "", true, "Old"},  // by name in the atlas it has
      {"", "", false, "Old"},
  };
  for (const auto& c : cases) {
    auto icon = Icon("ItemIcon");
    // A recognisable starting atlas shows whether the call replaced it or left it alone. Only the
    // first case, which names an atlas, may change it.
    SpriteAt(icon, "icon")->setAtlas(std::make_shared<engine::UIAtlas>("Old"));
    hm().PlayItem(target, item, "q2", c.sprite, c.atlas, 0, 0, "UIPool", "ItemIcon");
    EXPECT_EQ(Shown(icon, "Spr_bg"), c.background) << c.sprite;
    if (c.background) {
      EXPECT_EQ(SpriteAt(icon, "Spr_bg")->spriteName(), "q2");
    }
    EXPECT_EQ(SpriteAt(icon, "icon")->spriteName(), c.sprite);
    EXPECT_EQ(AtlasOf(SpriteAt(icon, "icon")), c.iconAtlas) << c.sprite;
    // A total of 0 spreads nothing (instead of dividing by zero).
    EXPECT_NEAR(icon->transform()->position().x, 1 - 0.25f, 1e-6);
  }
}

// Covers both PlayChest overloads: the long one fills in a chest icon, the short one sends a
// battle drop from a plain position.
TEST_F(ItemHarvestManagerTest, ChestIconsShowOnlyTheirPropAndDropsFlyWithALongerBurst) {
  for (bool withAtlas : {true, false}) {
    SCOPED_TRACE(withAtlas);
    auto icon = Icon("Activity_Chest");
    hm().PlayChest(target, item, 5, "chest", withAtlas ? "Chests" : "", 7);
    for (const char* hidden : {"Center/glow", "Center/frame", "Center/prop/name"}) EXPECT_FALSE(Shown(icon, hidden)) << hidden;
    EXPECT_TRUE(Shown(icon, "Center/prop"));
    EXPECT_EQ(SpriteAt(icon, "Center/prop")->spriteName(), "image_propbg_05");
    EXPECT_EQ(LabelAt(icon, "Center/prop/num"), "7");
    // The sprite that receives the picture depends on the atlas argument. With an atlas it is the
    // icon inside the prop; without one it is the icon directly under the root, taken from
    // "ResourcesIcon".
    const auto shown = SpriteAt(icon, withAtlas ? "Center/prop/icon" : "icon");
    EXPECT_EQ(shown->spriteName(), "chest");
    EXPECT_EQ(AtlasOf(shown), withAtlas ? "Chests" : "ResourcesIcon");
    EXPECT_EQ(Effect(icon)->msprefab, "Activity_Chest");
    EXPECT_EQ(Effect(icon)->target, (Vector3{0, 1.2f, 0}));
    // Takes the icon off the list and out of flight, so the next round and the empty-list check at
    // the end see only their own icons.
    hm().RemoveEffect(icon, "Activity_Chest");
  }
  auto drop = Icon("BattleDropUiItem");
  hm().PlayChest(target, Vector3{3, 1.2f, 0});
  auto eff = Effect(drop);
  EXPECT_EQ(drop->transform()->parent(), view->tip);
  EXPECT_EQ(eff->msprefab, "BattleDropUiItem");
  EXPECT_EQ(eff->explodeMoveTime, 0.5f);
  EXPECT_EQ(eff->moveToTargetAcc, 32.0f);
  EXPECT_EQ(eff->delayTime, 0.0f);
  EXPECT_EQ(eff->target, (Vector3{0, 1.2f, 0}));
  // FramesUntilPooled gives -1 when its limit runs out, so a positive result means the drop really
  // arrived and was pooled.
  EXPECT_GT(FramesUntilPooled(drop, 1.0 / 30), 0);
  EXPECT_EQ(PoolManager::Instance().PoolCount("BattleDropUiItem"), 1u);
  EXPECT_TRUE(hm().itemEffList().empty());
}

// A pooled icon keeps its component: each SetPlayData flight lingers its full delay again.
TEST_F(ItemHarvestManagerTest, EveryPlayFlightLingersItsDelayOfScaledTime) {
  // At double speed a frame of 0.02 s advances the game time by 0.04 s. The delay is compared with
  // engine::Time::time(), so it must be used up in game time, not frame time.
  engine::Time::setTimeScale(2);
  auto go = GameObject::Create("drop");
  for (int flight = 0; flight < 2; ++flight) {
    SCOPED_TRACE(flight);
    auto eff = ItemHarvestManager::CreateAndGet<ItemHarvestEffect>(go);
    eff->SetPlayData({0.5f, 1, 0}, target, 0.5f, 0, 0, 32);
    // startDelay counts up towards the delay, so it has to restart at zero. A value left over from
    // the first flight would already exceed 0.5 and the second would be pooled on arrival.
    EXPECT_EQ(eff->startDelay, 0.0f);
    // Frames at 0.02 s until it sits on the target, then until it is pooled.
    int n = 0;
    while (go->transform()->position() != eff->target && n < 200) {
      Frame(0.02);
      ++n;
    }
    ASSERT_LT(n, 200);
    const float arrivedAt = engine::Time::time();
    ASSERT_GT(FramesUntilPooled(go, 0.02), 0);
    // The wait must last longer than 0.5 s of game time. It is measured from the first frame that
    // ended exactly on the target.
    EXPECT_GT(engine::Time::time() - arrivedAt, 0.5f);
    EXPECT_GT(eff->startDelay, 0.5f);
    EXPECT_EQ(PoolManager::Instance().PoolCount("drop"), 1u);
    PoolManager::Instance().GetAtPool("drop", view->tip);  // out again for the next flight
  }
}

TEST_F(ItemHarvestManagerTest, PlayEffectFliesTheEffectFromTheTipLayerOrDropsAnUnloadedOne) {
  AddTemplate("reward_fx");
  auto start = GameObject::Create("start")->transform();
  start->setPosition({-1, 0.5f, 0});
  hm().PlayEffect("reward_fx", target, start, 0.3f, 12);
  ASSERT_EQ(hm().itemEffList().size(), 1u);
  auto obj = hm().itemEffList()[0];
  EXPECT_EQ(obj->transform()->parent(), view->tip);
  EXPECT_EQ(obj->transform()->position(), (Vector3{-1, 0.5f, 0}));
  auto eff = Effect(obj);
  // The fourth argument lowers the aim point: 1 for the target plus the usual 0.2, minus 0.3,
  // gives 0.9.
  EXPECT_NEAR(eff->target.y, 1 + 0.2f - 0.3f, 1e-6);
  EXPECT_EQ(eff->delayTime, 0.5f);
  EXPECT_EQ(eff->explodeMoveTime, 0.0f);
  EXPECT_NEAR(eff->moveToTargetWaitTime, 0.2f, 1e-6);
  EXPECT_EQ(eff->moveToTargetAcc, 12.0f);
  // The effect goes back under its own object name, so msprefab has to match it and not the
  // template id passed in.
  EXPECT_EQ(eff->msprefab, obj->name());
  ASSERT_EQ(ParticleManager::Instance().particleList().size(), 0u);  // untimed

  // The capture starts only now, so the count covers the failed call alone.
  engine::LogCapture log;
  hm().PlayEffect("not_loaded", target, start, 0, 12);
  EXPECT_EQ(log.CountContaining("not_loaded"), 1u);
  EXPECT_EQ(hm().itemEffList().size(), 1u);
  // The failed request leaves nothing waiting in the load list, so the effect can't turn up later
  // without a flight to carry it.
  EXPECT_TRUE(ParticleManager::Instance().loadList().empty());
  ASSERT_TRUE(ParticleManager::Instance().Pool("not_loaded_with_queue"));
}

// Missing parts and null objects surface as a NullReferenceException instead of being ignored.
// ErrorType runs the lambda and returns the name of the error it raised.
TEST_F(ItemHarvestManagerTest, MissingPartsAndObjectsRaise) {
  auto bare = GameObject::Create("Bare");
  PoolManager::Instance().AddToPool("Bare", bare);
  EXPECT_EQ(coretest::ErrorType([&] { hm().Play(target, item, 1, "a", "", 1, "UIPool", "Bare"); }),
            "NullReferenceException");
  EXPECT_EQ(coretest::ErrorType([&] { hm().PlayForUnit(target, item, nullptr); }), "NullReferenceException");
  EXPECT_EQ(coretest::ErrorType([&] { hm().PlayForUnit(target, nullptr, bare); }), "NullReferenceException");
  EXPECT_EQ(coretest::ErrorType([&] { hm().RemoveEffect(nullptr, "x"); }), "NullReferenceException");
  // A missing target raises before the icon starts flying.
  auto unit = GameObject::Create("unit");
  EXPECT_EQ(coretest::ErrorType([&] { hm().PlayForUnit(nullptr, item, unit); }), "NullReferenceException");
  // The component has already been added when the error is raised, but isUI is still false, so the
  // unit is not left half launched.
  EXPECT_FALSE(Effect(unit)->isUI);
}

TEST_F(ItemHarvestManagerTest, LuaPlaysAndRemovesIcons) {
  auto drop = Icon("BattleDropUiItem");
  auto lua = fxtest::FxLua();
  lua->setGlobal("target", Value(target));
  lua->setGlobal("item", Value(item));
  lua->setGlobal("drop", Value(drop));
  lua->doString(R"(
    own = ItemHarvestManager.New()
    same = own == ItemHarvestManager.Instance
    local m = ItemHarvestManager.Instance
    m:PlayChest(target, Vector3.New(1, 2, 0))
  )");
  // New() makes a separate manager, so scripts reach the icons that hm() tracks only through
  // Instance.
  EXPECT_FALSE(lua->doString("return same").at(0).toBool());
  ASSERT_TRUE(Effect(drop));
  EXPECT_EQ(drop->transform()->position(), (Vector3{1, 2, 0}));
  lua->doString("ItemHarvestManager.Instance:RemoveEffect(drop, 'BattleDropUiItem')");
  EXPECT_TRUE(hm().itemEffList().empty());
  EXPECT_FALSE(drop->activeSelf());
  auto icon = Icon("ItemIcon");
  // The two nil arguments arrive as empty strings. The background still appears, because it
  // depends on the item sprite "axe" and not on the quality.
  lua->doString("ItemHarvestManager.Instance:PlayItem(target, item, nil, 'axe', nil, 1, 2, 'UIPool', 'ItemIcon')");
  EXPECT_EQ(SpriteAt(icon, "icon")->spriteName(), "axe");
  EXPECT_TRUE(Shown(icon, "Spr_bg"));  // a nil quality names no sprite
  EXPECT_EQ(SpriteAt(icon, "Spr_bg")->spriteName(), "");
  // Closes the Lua state while the icons its globals refer to still exist.
  lua.reset();
}

}  // namespace
