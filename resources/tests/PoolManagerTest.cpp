// Scene-object pools: pool orders, the registry references a miss records and what clearing
// releases, the handed-out record behind ClearExaList, and the effect getters.
#include "core/GameUtilsScene.h"
#include "engine/runtime/Log.h"
#include "resources/tests/PoolTestSupport.h"

namespace restest {
namespace {

using GO = std::shared_ptr<engine::GameObject>;

// The tests compare two ledgers: the pool manager's unload table, which records the references its
// lookups took, and the registry's own reference count. Where the pool is the only taker the two
// must be equal; a reference taken directly through reg() shows up as the difference.
class PoolManagerTest : public RegistryFixture {
 protected:
  PoolManager& pm() { return PoolManager::Instance(); }
  // Looks at the direct parent only, so a grandchild does not count, and an object without a
  // parent gives false instead of dereferencing null.
  static bool Under(const GO& go, const GO& parent) {
    auto p = go->transform()->parent();
    return p && p->gameObject() == parent;
  }
};

TEST_F(PoolManagerTest, PoolRootIsAnInactiveRootKeptAcrossLoads) {
  const GO& root = pm().PoolRoot();
  ASSERT_TRUE(root);
  EXPECT_EQ(root->name(), "Pool Root");
  EXPECT_FALSE(root->activeSelf());
  EXPECT_TRUE(root->dontDestroyOnLoad());
  EXPECT_EQ(root->transform()->parent(), nullptr);
}

// Pre-pooling goes through the same bookkeeping as a normal get: each instance costs one registry
// reference, one unload-table count and one handed-out entry, although no caller ever received it.
TEST_F(PoolManagerTest, InitPreResPoolsInactiveInstancesAndClearReleasesTheirReferences) {
  RegisterTemplate("t");
  // The outside reference keeps the registry entry alive through the clearing. The count goes 1,
  // then 1 + 4 = 5, then 5 - 4 = 1; without it the last release would drop the entry and there
  // would be no count left to compare.
  Value held = reg().GetResource("t");  // someone else holds one reference
  ASSERT_EQ(Refs("t"), 1);

  pm().InitPreRes(AssetType::GameUI, "t", 4);
  EXPECT_EQ(pm().PoolCount("t"), 4u);
  EXPECT_EQ(pm().UnloadTable().Count("t"), 4);
  EXPECT_EQ(Refs("t"), 5);
  EXPECT_EQ(pm().HandedOutCount("t"), 4u);
  const auto& pooledRoot = pm().PoolRoot();
  std::vector<GO> pooled;
  // The shared pointers are copied out before Clear, so the destroyed flag of each instance can
  // still be read after the pool has let go of it.
  for (auto& c : pooledRoot->transform()->childObjects()) pooled.push_back(c);
  ASSERT_EQ(pooled.size(), 4u);
  for (auto& go : pooled) {
    EXPECT_EQ(go->name(), "t");
    EXPECT_FALSE(go->activeSelf());
  }

  pm().Clear("t");
  EXPECT_EQ(Refs("t"), 1) << "exactly the four recorded references are released";
  EXPECT_FALSE(pm().IsHasPool("t"));
  EXPECT_EQ(pm().UnloadTable().Count("t"), 0);
  for (auto& go : pooled) EXPECT_TRUE(go->destroyed());
  EXPECT_TRUE(unloads->bundles.empty());
}

// Follows one instance through three gets. The overload taking an AssetType only pops it, so its
// caller must activate and parent it; the overload taking a package name and a parent does both
// and resets the local transform.
TEST_F(PoolManagerTest, NameGetActivatesAndPlacesWhileKindGetLeavesThePooledInstanceAsItIs) {
  RegisterTemplate("t");
  auto parent = engine::GameObject::Create("parent");
  // A parent away from the origin tells the two placements apart: a local position of zero means
  // the instance sits at (5, 5, 5), not at the world origin.
  parent->transform()->setPosition(engine::Vector3(5, 5, 5));

  auto a = pm().GetAtPool(AssetType::GameUI, "t");
  pm().AddToPool("t", a);
  EXPECT_TRUE(Under(a, pm().PoolRoot()));
  EXPECT_FALSE(a->activeSelf());

  auto same = pm().GetAtPool(AssetType::GameUI, "t");
  EXPECT_EQ(same, a) << "a pool hit pops the pooled instance";
  EXPECT_FALSE(same->activeSelf()) << "kind-based get does not activate";
  EXPECT_TRUE(Under(same, pm().PoolRoot())) << "nor re-parent";

  pm().AddToPool("t", a);
  // Moves the pooled instance off zero so that the reset by the next get is visible.
  a->transform()->setLocalPosition(engine::Vector3(1, 2, 3));
  auto named = pm().GetAtPool("pkg", "t", parent->transform());
  EXPECT_EQ(named, a);
  EXPECT_TRUE(named->activeSelf());
  EXPECT_TRUE(Under(named, parent));
  EXPECT_EQ(named->transform()->localPosition(), engine::Vector3(0, 0, 0));
  EXPECT_EQ(named->transform()->localScale(), engine::Vector3(1, 1, 1));
  // The same instance went out three times, once new and twice from the pool. The handed-out
  // record keeps distinct instances, so it still holds one.
  EXPECT_EQ(pm().HandedOutCount("t"), 1u) << "each instance is recorded once";
  EXPECT_EQ(pm().UnloadTable().Count("t"), 1) << "pool hits take no reference";
}

TEST_F(PoolManagerTest, NoRootPoolingKeepsTheParentAndNamedPoolingUsesTheInstanceName) {
  RegisterTemplate("t");
  auto holder = engine::GameObject::Create("holder");
  auto a = pm().GetAtPool("t", holder->transform());
  // Besides leaving the instance under its holder, this creates the pool "t" that the SetResParent
  // call below looks up by the instance's name.
  pm().AddToPoolNoRoot("t", a);
  EXPECT_TRUE(Under(a, holder));
  EXPECT_FALSE(a->activeSelf());
  EXPECT_TRUE(pm().IsHasPool("t"));

  pm().SetResParent(a);
  EXPECT_TRUE(Under(a, pm().PoolRoot())) << "a pool named like the instance exists";
  auto stray = engine::GameObject::Create("stray");
  stray->transform()->SetParent(holder->transform(), false);
  // No pool is called "stray", so the call leaves the object where it is. PoolGo below differs: it
  // creates the missing pool under the instance's name and moves the object to the pool root.
  pm().SetResParent(stray);
  EXPECT_TRUE(Under(stray, holder));

  pm().PoolGo(stray);
  EXPECT_EQ(pm().PoolCount("stray"), 1u);
  EXPECT_TRUE(Under(stray, pm().PoolRoot()));
  EXPECT_FALSE(pm().IsHasPool("nothing"));
}

// The lookup of a miss counts 0, 1 or 2 references; the pool records exactly as many, so the
// registry's count and the record stay equal and Clear never releases what was never taken.
TEST_F(PoolManagerTest, AMissRecordsExactlyTheReferencesItsLookupsTook) {
  // A null `before` leaves the id unregistered, and a null `loadSync` leaves the registry without
  // a loader. `counts` is the number of references expected both in the unload table and, if the
  // id ends up registered, in the registry.
  struct Case {
    const char* what;
    std::function<void(RegistryFixture&, const std::string&)> before;  // registry state
    std::function<void(RegistryFixture&, const std::string&)> loadSync;
    bool found;
    int32_t counts;
  };
  const std::vector<Case> cases = {
      {"loaded", [](RegistryFixture& f, const std::string& n) { f.RegisterTemplate(n); }, nullptr, true, 1},
      {"loadable", nullptr, [](RegistryFixture& f, const std::string& n) { f.RegisterTemplate(n); }, true, 1},
      {"registered without the object, then loaded",
       [](RegistryFixture& f, const std::string& n) {
         // The id is registered but holds only an object named "other". The first lookup therefore
         // takes a reference without finding the template, and the lookup after the load takes the
         // second, which gives 2.
         f.Register(n, std::make_shared<engine::TextAsset>("other", B("x"), engine::bundle::TextEncoding::Utf8),
                    AssetType::GameUI, "other");
       },
       [](RegistryFixture& f, const std::string& n) { f.Register(n, MakeTemplate(n), AssetType::GameUI); }, true, 2},
      {"neither loaded nor loadable", nullptr, [](RegistryFixture&, const std::string&) {}, false, 0},
      {"no synchronous loader", nullptr, nullptr, false, 0},
  };
  int i = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh name per case keeps references, pools and log lines of one case out of the next.
    const std::string name = "tpl" + std::to_string(i++);
    if (c.before) c.before(*this, name);
    // The loader installed below captures this local by reference, so it is valid for this
    // iteration only; the next one replaces the loader or sets it to null.
    std::vector<std::pair<std::string, AssetType>> syncLoads;
    if (c.loadSync)
      reg().loadSync = [&, c](const std::string& id, AssetType kind) {
        syncLoads.emplace_back(id, kind);
        c.loadSync(*this, id);
      };
    else
      reg().loadSync = nullptr;
    const size_t errorsBefore = Logged(name + ".prefab未找到预加载，临时加载");

    // Asks with the kind Map although the templates are not registered as Map here, so the check
    // on syncLoads shows that the caller's kind is what reaches the loader.
    auto go = pm().GetAtPool(AssetType::Map, name);
    EXPECT_EQ(static_cast<bool>(go), c.found);
    EXPECT_EQ(pm().UnloadTable().Count(name), c.counts);
    // The last two cases never register the id, so there is no registry count to compare; for them
    // only the table's zero is checked.
    if (reg().Find(name)) {
      EXPECT_EQ(Refs(name), c.counts);
    }
    // True when the first lookup found no template: nothing was prepared, or the entry lacked the
    // object, which is the one case counting 2. Of the five cases only "loaded" gives false.
    const bool missed = !c.before || c.counts == 2;
    // A miss calls the loader exactly once. The case without a loader skips this check but must
    // still log the miss below.
    if (c.loadSync && missed) {
      EXPECT_EQ(syncLoads, (std::vector<std::pair<std::string, AssetType>>{{name, AssetType::Map}}));
    }
    if (missed) {
      EXPECT_EQ(Logged(name + ".prefab未找到预加载，临时加载"), errorsBefore + 1);
    }
  }
  reg().loadSync = nullptr;
  // Clearing releases only registered ids: nothing reaches the UI-atlas bundle unload.
  pm().Clear();
  EXPECT_TRUE(unloads->bundles.empty());
  EXPECT_TRUE(pm().UnloadTable().Items().empty());
}

TEST_F(PoolManagerTest, AnUnloadableTemplateLeavesClearWithoutAnyRelease) {
  // The loader runs but registers nothing, so the second lookup fails like the first and both
  // getters return null without recording a reference or an instance.
  reg().loadSync = [](const std::string&, AssetType) {};
  EXPECT_EQ(pm().GetAtPool("CommonAtlas", nullptr), nullptr);
  EXPECT_EQ(pm().GetAtPool(AssetType::GameUI, "CommonAtlas"), nullptr);
  EXPECT_EQ(pm().HandedOutCount("CommonAtlas"), 0u);
  // Goes through the three clearing entry points in turn, since each could release an id by name
  // on its own.
  pm().Clear("CommonAtlas");
  pm().ClearResExceptNames({"CommonAtlas"});
  pm().Clear();
  EXPECT_TRUE(unloads->bundles.empty()) << "an unregistered id would unload the UI atlas bundle of that name";
  EXPECT_TRUE(unloads->objects.empty());
}

// The wrapped result has three levels: a parent "fx_hit", the instance "fx_hit" below it, and the
// template's own "child" below that. Code that wants the particle itself must go one level down.
TEST_F(PoolManagerTest, ParticleTemplatesAreWrappedInAParentNamedLikeTheTemplate) {
  RegisterTemplate("fx_hit", AssetType::ParticleForBattle);
  auto go = pm().GetAtPool(AssetType::ParticleForBattle, "fx_hit");
  ASSERT_TRUE(go);
  EXPECT_EQ(go->name(), "fx_hit");
  auto children = go->transform()->childObjects();
  ASSERT_EQ(children.size(), 1u);
  EXPECT_EQ(children[0]->name(), "fx_hit");
  ASSERT_EQ(children[0]->transform()->childObjects().size(), 1u);
  EXPECT_EQ(children[0]->transform()->childObjects()[0]->name(), "child");

  RegisterTemplate("hero", AssetType::Spine);
  auto s = pm().GetAtPool(AssetType::Spine, "hero");
  EXPECT_EQ(s->transform()->childObjects().size(), 1u) << "only particles are wrapped";
}

// A pool may be cleared only when none of its recorded instances is alive outside it. The test
// makes "a" fail that rule, then satisfies it by destroying the missing instance, and later does
// the same for "b" by returning it.
TEST_F(PoolManagerTest, ClearExaListKeepsPoolsWithInstancesInUse) {
  RegisterTemplate("a");
  RegisterTemplate("kept");
  auto a1 = pm().GetAtPool("a", nullptr);
  auto a2 = pm().GetAtPool("a", nullptr);
  pm().AddToPool("a", a1);
  // A pool filled only by callers has no handed-out record and always stays.
  auto own = engine::GameObject::Create("own");
  pm().AddToPool("own", own);
  // This instance goes straight back, so the pool has nothing in use and would qualify for
  // clearing; the exception list alone keeps it.
  auto k = pm().GetAtPool("kept", nullptr);
  pm().AddToPool("kept", k);

  pm().ClearExaList({"kept"});
  EXPECT_EQ(pm().PoolCount("a"), 1u) << "a2 is alive outside the pool";
  EXPECT_EQ(Refs("a"), 2);

  // With a2 destroyed, the one remaining live instance is a1, which is in the pool. Clearing then
  // destroys a1 and releases both references, one for each instance created, not one for each
  // still pooled.
  engine::Object::DestroyImmediate(a2);
  pm().ClearExaList({"kept"});
  EXPECT_FALSE(pm().IsHasPool("a"));
  EXPECT_TRUE(a1->destroyed());
  EXPECT_EQ(pm().UnloadTable().Count("a"), 0);
  EXPECT_FALSE(reg().HasResourceConfig("a")) << "both references released: the entry is unloaded";
  EXPECT_EQ(pm().PoolCount("own"), 1u);
  EXPECT_EQ(pm().PoolCount("kept"), 1u) << "exceptions stay";
  EXPECT_EQ(Refs("kept"), 1);
  EXPECT_EQ(pm().HandedOutCount("a"), 2u) << "the handed-out record is never cleared";

  // Returned instead of destroyed: the pool clears as well.
  RegisterTemplate("b");
  auto b1 = pm().GetAtPool("b", nullptr);
  auto b2 = pm().GetAtPool("b", nullptr);
  pm().AddToPool("b", b1);
  // b2 is still outside, so the pool stays even though the exception list is empty.
  pm().ClearExaList({});
  EXPECT_EQ(pm().PoolCount("b"), 1u);
  pm().AddToPool("b", b2);
  pm().ClearExaList({"kept"});
  EXPECT_FALSE(pm().IsHasPool("b"));
  EXPECT_TRUE(b2->destroyed());
}

// GetGo keys its pool by the clone's name, "box(Clone)", not by the template's. Renaming an
// instance before PoolGo would put it in a pool that GetGo does not look in.
TEST_F(PoolManagerTest, GetGoPopsTheClonePoolAndKeepsWorldPosition) {
  auto tpl = MakeTemplate("box");
  tpl->gameObject()->transform()->setLocalPosition(engine::Vector3(1, 0, 0));
  auto parent = engine::GameObject::Create("parent");
  parent->transform()->setPosition(engine::Vector3(10, 0, 0));
  // The offset and scale separate world from local placement. Keeping local x = 1 would give a
  // world x of 10 + 2 * 1 = 12, while the expected 1 needs a local x of (1 - 10) / 2 = -4.5. The
  // local scale stays 1, so the clone appears at twice its size.
  parent->transform()->setLocalScale(engine::Vector3(2, 2, 2));

  EXPECT_EQ(pm().GetGo(nullptr), nullptr);
  auto go = pm().GetGo(tpl, parent->transform());
  ASSERT_TRUE(go);
  EXPECT_EQ(go->name(), "box(Clone)");
  EXPECT_TRUE(go->activeSelf());
  EXPECT_EQ(go->transform()->position(), engine::Vector3(1, 0, 0)) << "world position kept";
  EXPECT_EQ(go->transform()->localScale(), engine::Vector3(1, 1, 1));

  pm().PoolGo(go);
  auto again = pm().GetGo(tpl);
  EXPECT_EQ(again, go) << "the pool named like the clone";
  EXPECT_FALSE(again->activeSelf()) << "a popped instance is not activated";

  // The clone pool is empty here because `again` was popped. Unlike GetGo, GetPrefab places the
  // instance at the parent's origin, and it throws on a null template where GetGo returns null.
  auto p = pm().GetPrefab(tpl->gameObject(), parent->transform());
  EXPECT_TRUE(p->activeSelf());
  EXPECT_TRUE(Under(p, parent));
  EXPECT_EQ(p->transform()->localPosition(), engine::Vector3(0, 0, 0));
  EXPECT_EQ(p->transform()->localScale(), engine::Vector3(1, 1, 1));
  EXPECT_EQ(pm().PoolCount("box(Clone)"), 0u);
  EXPECT_EQ(coretest::ErrorType([&] { pm().GetPrefab(nullptr, nullptr); }), "ArgumentException");
}

TEST_F(PoolManagerTest, InitMapScenePoolResPrePoolsTheWorldMapInOrder) {
  std::vector<std::pair<std::string, AssetType>> syncLoads;
  // Registering the template on the first request makes the later lookups of that id succeed, so
  // the loader runs once per name: five calls for 2 + 4 + 4 + 10 + 16 = 36 instances.
  reg().loadSync = [&](const std::string& id, AssetType kind) {
    syncLoads.emplace_back(id, kind);
    RegisterTemplate(id, kind);
  };
  pm().InitMapScenePoolRes();
  const std::vector<std::pair<std::string, AssetType>> order = {
      {"Terrain_1_Plane", AssetType::Map},
      {"MapSceneWild/MapPlayerName", AssetType::GameUI},
      {"MapSceneWild/MapComponentShow", AssetType::GameUI},
      {"MapSceneWild/MapResourceLevel", AssetType::GameUI},
      {"MapSceneWild/MapMonsterLevel", AssetType::GameUI}};
  // Compares whole sequences, so a changed order, a repeated load or a different kind fails here.
  EXPECT_EQ(syncLoads, order);
  const std::vector<std::pair<std::string, size_t>> counts = {{"Terrain_1_Plane", 2},
                                                              {"MapSceneWild/MapPlayerName", 4},
                                                              {"MapSceneWild/MapComponentShow", 4},
                                                              {"MapSceneWild/MapResourceLevel", 10},
                                                              {"MapSceneWild/MapMonsterLevel", 16}};
  for (const auto& [name, n] : counts) {
    EXPECT_EQ(pm().PoolCount(name), n) << name;
    EXPECT_EQ(pm().UnloadTable().Count(name), static_cast<int32_t>(n)) << name;
  }
}

// Install must add its entry to the services already set rather than replace the set, otherwise
// the sprite getter registered before it would be lost.
TEST_F(PoolManagerTest, InstallRegistersClearAsTheScenePoolClearingAndKeepsTheOtherServices) {
  GameUtils::SceneServices s;
  int sprites = 0;
  s.getSprite = [&](const std::string&, const std::string&) -> std::shared_ptr<engine::Sprite> {
    ++sprites;
    return nullptr;
  };
  GameUtils::SetSceneServices(s);
  PoolManager::Install();
  RegisterTemplate("t");
  pm().InitPreRes(AssetType::GameUI, "t", 2);
  GameUtils::GetSceneServices().clearPools();
  EXPECT_FALSE(pm().IsHasPool("t"));
  // The two pooled instances held the only references, so releasing them removes the entry, and
  // Refs reports -1 for an id that is not registered.
  EXPECT_EQ(Refs("t"), -1) << "released and unregistered";
  GameUtils::GetSceneServices().getSprite("p", "n");
  EXPECT_EQ(sprites, 1);
}

// The table only notes references that someone else took: adding an item does not raise the
// registry count, and unloading releases as many as were noted. Here x goes from 3 to 3 - 2 = 1.
TEST_F(PoolManagerTest, RecordUnloadAssetsTableReleasesEachCount) {
  RegisterTemplate("x");
  RegisterTemplate("y");
  for (int i = 0; i < 3; ++i) reg().GetResource("x");
  for (int i = 0; i < 5; ++i) reg().GetResource("y");
  RecordUnloadAssetsTable t;
  t.AddUnloadAssetItem("x");
  t.AddUnloadAssetItem("x");
  t.AddUnloadAssetItem("y");
  t.UnloadAssetItem("x");
  EXPECT_EQ(Refs("x"), 1);
  EXPECT_EQ(t.Count("x"), 0);
  // A second unload of the same id must do nothing, or it would release the reference that still
  // belongs to another holder.
  t.UnloadAssetItem("x");
  EXPECT_EQ(Refs("x"), 1) << "forgotten after its release";
  t.AddUnloadAssetItem("y");
  t.UnloadAll();
  // y was noted twice, once before and once after x was unloaded, so 5 - 2 = 3 remain.
  EXPECT_EQ(Refs("y"), 3);
  EXPECT_TRUE(t.Items().empty());
}

// ---- PoolInstantiater -------------------------------------------------------------------

class PoolInstantiaterTest : public PoolManagerTest {};

// Both names mean "no effect": the getters return before touching the pool result, so no
// placeholder is made and no effect component is added.
TEST_F(PoolInstantiaterTest, EmptyAndMinusOneNamesGiveNull) {
  for (const char* name : {"", "-1"}) {
    EXPECT_EQ(PoolInstantiater::GetPoolObject(name, {}, false, true, 0, true, 3), nullptr);
    EXPECT_EQ(PoolInstantiater::GetPoolSpineObject(name, {}, false, true, 0, true, 3), nullptr);
  }
  EXPECT_TRUE(effects->components.empty());
}

// In these calls the fourth argument is the wanted visibility, the sixth is audoVisible and the
// last is the sorting order. With audoVisible false the particle getter ignores the visibility and
// the order, and removes the effect object instead.
TEST_F(PoolInstantiaterTest, ParticlesGetTheirOrderAndVisibility) {
  RegisterTemplate("fx", AssetType::ParticleForBattle);
  auto shown = PoolInstantiater::GetPoolObject("fx", {}, false, true, 0, true, 7);
  ASSERT_TRUE(shown);
  EXPECT_TRUE(shown->activeSelf());
  auto hidden = PoolInstantiater::GetPoolObject("fx", {}, false, false, 0, true, 2);
  EXPECT_FALSE(hidden->activeSelf());
  auto plain = PoolInstantiater::GetPoolObject("fx", {}, false, false, 0, false, 2);
  EXPECT_TRUE(plain->activeSelf()) << "without audoVisible the active state does not change";
  EXPECT_EQ(effects->components, (std::vector<std::string>{"SetEffectSortingOrder fx 7", "SetEffectSortingOrder fx 2",
                                                           "RemoveEffectObject fx"}));
  // The static holds a weak reference to the latest result, so it does not keep the object alive
  // and must be locked before use.
  EXPECT_EQ(PoolInstantiater::gameobjectp.lock(), plain);
}

// A failed lookup still gives the caller a usable object: an empty one with the requested name. It
// takes no registry reference, so the unload table has nothing to release for it later.
TEST_F(PoolInstantiaterTest, AMissingTemplateGivesAPlaceholderWithAnEffectObject) {
  reg().loadSync = [](const std::string&, AssetType) {};
  auto go = PoolInstantiater::GetPoolObject("gone", {}, false, true, 0, true, 4);
  ASSERT_TRUE(go);
  EXPECT_EQ(go->name(), "gone");
  EXPECT_EQ(go->transform()->childObjects().size(), 0u);
  EXPECT_EQ(Logged("<color=red>Resource Not Find !!  </color>gone"), 1u);
  EXPECT_EQ(effects->components, (std::vector<std::string>{"AddEffectObject gone", "SetEffectSortingOrder gone 4"}));

  effects->components.clear();
  auto spine = PoolInstantiater::GetPoolSpineObject("gone2", {}, false, false, 0, false, 9);
  ASSERT_TRUE(spine);
  // The spine getter applied the visibility here although audoVisible is false, and it set the
  // order as well; the particle getter does neither in that case.
  EXPECT_FALSE(spine->activeSelf());
  EXPECT_EQ(effects->components, (std::vector<std::string>{"AddEffectObject gone2", "SetSpineSortingOrder gone2 9"}));
  EXPECT_EQ(PoolInstantiater::gameobjectSpine.lock(), spine);
  EXPECT_EQ(pm().UnloadTable().Count("gone"), 0);
}

TEST_F(PoolInstantiaterTest, UnSpawnAndPrePooling) {
  RegisterTemplate("fx", AssetType::ParticleForBattle);
  RegisterTemplate("sp", AssetType::Spine);
  // Pre-pooled instances get the order -1 until a get assigns the real one, hence one logged call
  // per instance.
  PoolInstantiater::AddPoolEff("fx", 3);
  PoolInstantiater::AddPoolSpineObj("sp", 2);
  EXPECT_EQ(pm().PoolCount("fx"), 3u);
  EXPECT_EQ(pm().PoolCount("sp"), 2u);
  EXPECT_EQ(std::count(effects->components.begin(), effects->components.end(), "SetEffectSortingOrder fx -1"), 3);
  EXPECT_EQ(std::count(effects->components.begin(), effects->components.end(), "SetSpineSortingOrder sp -1"), 2);

  auto holder = engine::GameObject::Create("holder");
  auto go = PoolInstantiater::GetPoolObject("fx", {}, false, true, 0, true, 0);
  go->transform()->SetParent(holder->transform(), false);
  go->transform()->setLocalScale(engine::Vector3(3, 3, 3));
  // With false as the first argument the instance is only deactivated. The count stays at 2, that
  // is 3 less the one popped above, so the caller still owns it.
  PoolInstantiater::UnSpawn(false, go, "", false);
  EXPECT_FALSE(go->activeSelf());
  EXPECT_EQ(pm().PoolCount("fx"), 2u);
  // With true it goes back to the pool, making 3 again. It stays under its holder, so destroying
  // the holder would take the pooled instance with it, and its scale of 3 is reset for the next
  // user.
  PoolInstantiater::UnSpawn(true, go, "", false);
  EXPECT_EQ(pm().PoolCount("fx"), 3u);
  EXPECT_EQ(go->transform()->parent()->gameObject(), holder) << "no-root pooling";
  EXPECT_EQ(go->transform()->localScale(), engine::Vector3(1, 1, 1));
  // A null object is accepted and ignored, even when pooling is asked for.
  PoolInstantiater::UnSpawn(true, nullptr, "", false);
}

}  // namespace
}  // namespace restest
