// The template sprite registry, placement of template instances on load, and load progress.
#include "core/Global.h"
#include "core/Message.h"
#include "core/MsgCMD.h"
#include "resources/Progress.h"
#include "resources/tests/PoolTestSupport.h"

namespace restest {
namespace {

using Json = nlohmann::ordered_json;

// ---- PrefabData and PrefabSpriteAssetManager ---------------------------------------------

TEST(PrefabDataTest, AtlasKeysAreDoubledOneWayAndKeptOnTheWayBack) {
  // A new PrefabData has to start with its list engaged, because the pushes below go straight
  // through the optional.
  PrefabData d;
  d.PrefabName = "LoginView";
  d.AtlasDicLists->push_back({"A", {"a1", "a2"}});
  d.AtlasDicLists->push_back({"B", {"b1"}});
  // UpdateDic turns the list into the dictionary and then drops the list, so the data lives in one
  // form at a time. An atlas "A" is filed under "A/A".
  d.UpdateDic();
  EXPECT_FALSE(d.AtlasDicLists.has_value());
  ASSERT_EQ(d.SpriteDictionary.size(), 2u);
  EXPECT_EQ(d.SpriteDictionary.at("A/A"), (std::vector<std::string>{"a1", "a2"}));
  EXPECT_EQ(d.SpriteDictionary.at("B/B"), (std::vector<std::string>{"b1"}));

  // The way back copies the keys as they stand: "A/A" stays "A/A" and is not cut to "A", so a
  // round trip does not restore the original names.
  d.UpdateList();
  ASSERT_TRUE(d.AtlasDicLists.has_value());
  ASSERT_EQ(d.AtlasDicLists->size(), 2u);
  EXPECT_EQ((*d.AtlasDicLists)[0].AtlasName, "A/A");
  EXPECT_EQ((*d.AtlasDicLists)[1].SpriteList, (std::vector<std::string>{"b1"}));

  d.Dispose();
  EXPECT_TRUE(d.SpriteDictionary.empty());
  EXPECT_FALSE(d.AtlasDicLists.has_value());
}

class PrefabSpriteAssetManagerTest : public RegistryFixture {
 protected:
  void RegisterPrefabData() {
    // A brace list made of pairs that start with a string becomes a JSON object, so the extra
    // brace level is what makes PrefabDataList and AtlasDicLists arrays of one object.
    Json j = {{"PrefabDataList",
               {{{"PrefabName", "LoginView"}, {"AtlasDicLists", {{{"AtlasName", "common"}, {"SpriteList", {"btn"}}}}}}}}};
    Register("PrefabData", std::make_shared<engine::DataAsset>("PrefabData", "AssetPrefabFiles", j));
  }
  PrefabSpriteAssetManager& m() { return PrefabSpriteAssetManager::Instance(); }
};

TEST_F(PrefabSpriteAssetManagerTest, InitReadsTheRegistryAssetWithOneReferenceAndDisposeForceReleasesIt) {
  EXPECT_EQ(m().GetPrefabData("LoginView"), nullptr) << "before Init";
  RegisterPrefabData();
  m().Init();
  ASSERT_TRUE(m().AssetFiles);
  EXPECT_EQ(Refs("PrefabData"), 1);
  const PrefabData* d = m().GetPrefabData("LoginView");
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->SpriteDictionary.at("common/common"), (std::vector<std::string>{"btn"}));
  EXPECT_EQ(m().GetPrefabData("Other"), nullptr);

  reg().GetResource("PrefabData");  // a second reference: the forced release ignores it
  m().Dispose();
  EXPECT_EQ(m().GetPrefabData("LoginView"), nullptr);
  // The whole config is gone, although two references were counted; an ordinary release of one
  // reference would have left it registered.
  EXPECT_FALSE(reg().HasResourceConfig("PrefabData"));
}

TEST_F(PrefabSpriteAssetManagerTest, EditorModeAndAMissingAssetLeaveTheRegistryEmpty) {
  m().Init();
  EXPECT_EQ(m().AssetFiles, nullptr);
  RegisterPrefabData();
  Global::loadMode = LoadAssetMode::Editor;
  m().Init();
  EXPECT_EQ(m().GetPrefabData("LoginView"), nullptr);
  // The asset is registered by now, so a count of 0 shows that Init in editor mode took no
  // reference.
  EXPECT_EQ(Refs("PrefabData"), 0);
  m().Dispose();
  EXPECT_TRUE(reg().HasResourceConfig("PrefabData")) << "nothing to dispose";
  // An object of another type under that id is a cast error.
  Global::loadMode = LoadAssetMode::LocalAssetBundle;
  // Register finds the existing config and overwrites the entry of the same id, so the template
  // takes the place of the data asset.
  Register("PrefabData", MakeTemplate("PrefabData"));
  EXPECT_EQ(coretest::ErrorType([&] { m().Init(); }), "InvalidCastException");
}

// ---- PrefabManager -------------------------------------------------------------------------

class PrefabManagerTest : public RegistryFixture {
 protected:
  PrefabManager& m() { return PrefabManager::Instance(); }
  static void Loaded(const std::string& id) { Message::Instance().Send(MsgCMD::LoadComplete, Args{Value(id)}); }
};

TEST_F(PrefabManagerTest, LoadCompletePlacesEveryEntityOfTheIdInListOrderWithItsTransform) {
  RegisterTemplate("box");
  auto p1 = engine::GameObject::Create("p1");
  auto p2 = engine::GameObject::Create("p2");
  std::vector<std::string> ran;
  // The entity refers to its parent weakly. The parent's name tells which entity ran, and p1 and
  // p2 outlive the calls.
  auto record = [&](const std::shared_ptr<PrefabEntity>& e) { ran.push_back(e->parent.lock()->name()); };
  const auto rot = engine::Quaternion::Euler(0, 90, 0);
  // The three values are position, scale and rotation, in that order; e2 is added without them to
  // show the defaults.
  auto e1 = m().Add("box", "box", p1, engine::Vector3(1, 2, 3), engine::Vector3(2, 2, 2), rot, record);
  auto other = m().Add("cone", "cone", p1, record);
  auto e2 = m().Add("box", "box", p2, record);
  ASSERT_EQ(m().LoadList().size(), 3u);

  Loaded("box");
  EXPECT_EQ(ran, (std::vector<std::string>{"p1", "p2"}));
  ASSERT_EQ(m().LoadList().size(), 1u);
  EXPECT_EQ(m().LoadList()[0], other);

  auto g1 = e1->gameObject.lock();
  ASSERT_TRUE(g1);
  EXPECT_EQ(g1->transform()->parent()->gameObject(), p1);
  EXPECT_EQ(g1->transform()->localPosition(), engine::Vector3(1, 2, 3));
  EXPECT_EQ(g1->transform()->localScale(), engine::Vector3(2, 2, 2));
  // The angle between the two rotations is compared, not their components, since rounding may
  // differ and a quaternion and its negation are the same rotation.
  EXPECT_NEAR(engine::Quaternion::Angle(g1->transform()->localRotation(), rot), 0.0f, 1e-3f);
  auto g2 = e2->gameObject.lock();
  ASSERT_TRUE(g2);
  EXPECT_EQ(g2->transform()->parent()->gameObject(), p2);
  EXPECT_EQ(g2->transform()->localPosition(), engine::Vector3(0, 0, 0));
  EXPECT_EQ(g2->transform()->localScale(), engine::Vector3(1, 1, 1));

  // The first message took both "box" entities off the list, so a second one finds nothing to
  // place. SetPrefab on an already placed entity must not run its action again either.
  Loaded("box");
  m().SetPrefab(e1);
  EXPECT_EQ(ran.size(), 2u) << "each action runs once";
}

TEST_F(PrefabManagerTest, ADestroyedParentPlacesNothing) {
  RegisterTemplate("box");
  auto p = engine::GameObject::Create("p");
  int ran = 0;
  auto e = m().Add("box", "box", p, [&](const std::shared_ptr<PrefabEntity>&) { ++ran; });
  // The parent dies between the request and the load. The entity still has to leave the list, or
  // it would wait for good.
  engine::Object::DestroyImmediate(p);
  Loaded("box");
  EXPECT_EQ(ran, 0);
  EXPECT_FALSE(e->gameObject.lock());
  EXPECT_TRUE(m().LoadList().empty());
}

TEST_F(PrefabManagerTest, RemoveAndClearReturnEntitiesClearedToThePool) {
  RegisterTemplate("box");
  auto p = engine::GameObject::Create("p");
  auto placed = m().Add("box", "box", p, nullptr);
  Loaded("box");
  auto go = placed->gameObject.lock();
  ASSERT_TRUE(go);
  // Placement has already taken this entity off the load list; Remove must clear and pool it all
  // the same.
  m().Remove(placed);
  EXPECT_TRUE(go->destroyed()) << "clearing an entity destroys its placed instance";
  EXPECT_FALSE(placed->parent.lock());
  EXPECT_EQ(m().PoolCount(), 1u);

  auto a = m().Add("a", "a", p, nullptr);
  EXPECT_EQ(a, placed) << "taken from the pool";
  m().Add("b", "b", p, nullptr);
  // "a" reused the one pooled entity and "b" needed a new one, so clearing both leaves two in the
  // pool.
  m().Clear();
  EXPECT_TRUE(m().LoadList().empty());
  EXPECT_EQ(m().PoolCount(), 2u);
}

TEST_F(PrefabManagerTest, BusDataWithoutAnElementIsADefinedError) {
  // The bare call creates the manager, so that it is there to receive the messages sent below.
  m();
  EXPECT_EQ(coretest::ErrorType([] { Message::Instance().Send(MsgCMD::LoadComplete, Args::Empty()); }),
            "IndexOutOfRangeException");
  EXPECT_EQ(coretest::ErrorType([] { Message::Instance().Send(MsgCMD::LoadComplete, Args()); }),
            "NullReferenceException");
  // An element that is not a string is ignored without an error, unlike empty or null data.
  EXPECT_EQ(coretest::ErrorType([] { Message::Instance().Send(MsgCMD::LoadComplete, Args{Value(int32_t{5})}); }),
            "none");
}

// ---- Progress --------------------------------------------------------------------------------

TEST(ProgressTest, PercentOfTheRecordedIds) {
  struct Case {
    std::vector<std::pair<std::string, float>> ids;
    float percent;
  };
  // The percentage is the mean of the recorded values: (1 + 0.5 + 0) / 3 gives 50. No ids gives 0
  // instead of a division by zero.
  const std::vector<Case> cases = {
      {{{"a", 1.0f}, {"b", 0.5f}, {"c", 0.0f}}, 50.0f},
      {{}, 0.0f},
      {{{"a", 1.0f}}, 100.0f},
      {{{"a", 3.0f}}, 100.0f},  // capped
  };
  for (const auto& c : cases) {
    Progress p;
    for (const auto& [id, v] : c.ids) p.Add(id, v);
    EXPECT_FLOAT_EQ(p.GetProgress(), c.percent);
  }
}

TEST(ProgressTest, AddKeepsKnownIdsAndRemoveAndSetTouchOnlyKnownOnes) {
  Progress p;
  p.Add("a", 0.5f);
  p.Add("a", 1.0f);
  // totalProgress counts ids, not their values: "a" was added twice, keeps its first value 0.5 and
  // counts once.
  EXPECT_FLOAT_EQ(p.totalProgress(), 1);
  EXPECT_FLOAT_EQ(p.GetProgress("a"), 0.5f);
  // Setting an unknown id does not add it, and reading it gives 0.
  p.SetProgress("b", 1.0f);
  EXPECT_FLOAT_EQ(p.GetProgress("b"), 0.0f);
  p.SetProgress("a", 1.0f);
  EXPECT_FLOAT_EQ(p.GetProgress(), 100.0f);
  p.Remove("b");
  EXPECT_FLOAT_EQ(p.totalProgress(), 1);
  p.Add("b", 0.0f);
  p.Remove("a");
  EXPECT_FLOAT_EQ(p.totalProgress(), 1);
  // Only "b" at 0 is left, so the finished "a" no longer lifts the mean.
  EXPECT_FLOAT_EQ(p.GetProgress(), 0.0f);
  p.id = "update";
  p.Clear();
  EXPECT_EQ(p.id, "");
  EXPECT_FLOAT_EQ(p.totalProgress(), 0);
  EXPECT_FLOAT_EQ(p.GetProgress("b"), 0.0f);
}

}  // namespace
}  // namespace restest
