/*
 * Puts the object pools through their public calls and checks which object comes back next, what
 * is done to an object on return, how many are kept and what a collection pass empties. Each case
 * owns its pools, while the collection holder is shared by the whole process and is reset before
 * each case. Small counting types act as pooled objects, so Clear, Dispose and reset calls can be
 * observed. Pools read with Get mostly make a new object when empty, whereas those read with alloc
 * for single objects give null. The last cases cover behaviours with one current instance and a
 * pool fed from the resource service.
 */
#include "core/tests/CoreFakes.h"
#include "engine/assets/Assets.h"
#include "engine/object/GameObject.h"
#include "engine/object/TypeRegistry.h"

using namespace coretest;

namespace {

class PoolTest : public CoreTest {
 protected:
  void SetUp() override {
    CoreTest::SetUp();
    // The holder outlives a single case, so registrations from an earlier case must not take part
    // in the GC() calls made here.
    ObjPoolGCHolder::ResetForTests();
  }
};

// Separate counters let a case tell the Clear made on return from the Dispose made when the whole
// pool is disposed.
struct Item : IClear, IDispose {
  int clears = 0, disposes = 0;
  void Clear() override { ++clears; }
  void Dispose() override { ++disposes; }
};

struct NoKey : INoKeyPoolObj {
  int resets = 0;
  void reset() override { ++resets; }
};

// The object carries its own key, because recycle receives just the object and has to ask it where
// it belongs.
template <class K>
struct Keyed : IPoolObj<K> {
  K k;
  int tag;
  Keyed(K key, int t) : k(key), tag(t) {}
  K key() override { return k; }
  void reset() override {}
};

TEST_F(PoolTest, PoolClearsOnReturnAndDisposes) {
  Pool<Item> pool;
  // Nothing was added yet, so this object has to be created by the pool itself.
  auto fresh = pool.Get();
  ASSERT_TRUE(fresh);
  auto a = std::make_shared<Item>();
  pool.Add(a);
  // Clear has run during Add, before the object is handed out again.
  EXPECT_EQ(a->clears, 1);
  EXPECT_EQ(pool.Get(), a);
  pool.Add(a);
  pool.Dispose();
  EXPECT_EQ(a->disposes, 1);
  EXPECT_EQ(pool.Count(), 0u);
  // The test still holds a, so its address cannot be reused and the inequality proves that a
  // different object was made.
  EXPECT_NE(pool.Get(), a);  // still usable
}

TEST_F(PoolTest, PoolKVTypesAndDispose) {
  struct Special : Item {};
  PoolKV<std::string, Item> pool;
  // The factory decides the concrete type for its key. The key "other" has none and gets a plain
  // Item below.
  pool.RegType("s", [] { return std::make_shared<Special>(); });
  // A second registration for the same key throws, and the next line shows that the first factory
  // stays in force.
  EXPECT_THROW(pool.RegType("s", [] { return std::make_shared<Item>(); }), ScriptError);
  EXPECT_TRUE(std::dynamic_pointer_cast<Special>(pool.Get("s")));
  EXPECT_FALSE(std::dynamic_pointer_cast<Special>(pool.Get("other")));
  auto a = std::make_shared<Item>();
  pool.Add("s", a);
  EXPECT_EQ(pool.Get("s"), a);
  // Get took the object out, so it goes back in for Dispose to find it.
  pool.Add("s", a);
  pool.Dispose();
  EXPECT_EQ(a->disposes, 1);
  // Unlike Pool, a disposed PoolKV cannot be used again: even a key that had a factory now raises
  // an error of this type.
  try {
    pool.Get("s");
    FAIL();
  } catch (const ScriptError& e) {
    EXPECT_EQ(e.typeName(), "NullReferenceException");
  }
}

struct PooledComp : engine::MonoBehaviour, IClear, IDispose {
  void Clear() override {}
  void Dispose() override {}
};

TEST_F(PoolTest, PoolGOInstantiatesWhenEmpty) {
  // The pool is given the component type as a string, so the type has to be in the registry under
  // that name first.
  engine::TypeRegistry::Instance().Register<PooledComp>("PooledComp", "MonoBehaviour");
  auto prefab = engine::GameObject::CreateTemplate("Fx");
  PoolGO<int, PooledComp> pool;
  EXPECT_EQ(pool.Get(1), nullptr);  // no template
  pool.RegType(1, "PooledComp", prefab);
  EXPECT_THROW(pool.RegType(1, "PooledComp", prefab), ScriptError);
  auto a = pool.Get(1);
  ASSERT_TRUE(a);
  // The prefab is a template, but what the pool hands out must be a live copy placed in the scene.
  EXPECT_TRUE(a->gameObject()->isInScene());
  pool.Add(1, a);
  EXPECT_EQ(pool.Get(1), a);
  auto b = pool.Get(1);  // emptied again: a new instance
  ASSERT_TRUE(b);
  EXPECT_NE(b, a);
  pool.Dispose();
  // A key without a template gave null earlier, but after Dispose the same kind of request throws.
  EXPECT_THROW(pool.Get(1), ScriptError);
}

TEST_F(PoolTest, CollectionPoolsAreBoundedAndNotRegistered) {
  ListPool<int> lists;
  HashSetPool<int> sets;
  auto l = lists.alloc();
  l->push_back(1);
  lists.recycle(l);
  EXPECT_EQ(lists.alloc(), l);
  EXPECT_TRUE(l->empty());
  // The pool is empty again after the alloc above, so of these 150 lists exactly the bound of 100
  // stay.
  for (int i = 0; i < 150; ++i) lists.recycle(std::make_shared<std::vector<int>>());
  EXPECT_EQ(lists.Count(), 100u);
  // The set goes in with two elements, so the empty one checked at the end shows that its contents
  // were removed by the pool.
  sets.recycle(std::make_shared<std::unordered_set<int>>(std::unordered_set<int>{1, 2}));
  StackObjPool stack(5);
  stack.recycle(std::make_shared<NoKey>());
  // No pool was registered by hand. The pass empties the stack pool, which therefore registered
  // itself, and leaves the list and set pools as they were.
  ObjPoolGCHolder::Instance().GC();
  EXPECT_EQ(stack.Count(), 0u);
  EXPECT_EQ(lists.Count(), 100u);
  EXPECT_EQ(sets.Count(), 1u);
  EXPECT_TRUE(sets.alloc()->empty());
}

TEST_F(PoolTest, StackObjPoolIsLifoAndBounded) {
  StackObjPool pool(2);
  auto a = std::make_shared<NoKey>(), b = std::make_shared<NoKey>(), c = std::make_shared<NoKey>();
  pool.recycle(a);
  pool.recycle(b);
  pool.recycle(c);  // dropped
  // The bound is 2, so c is not kept, yet it was still reset. An object offered to a full pool
  // does not come back unchanged.
  EXPECT_EQ(c->resets, 1);
  EXPECT_EQ(pool.alloc(), b);
  EXPECT_EQ(pool.alloc(), a);
  EXPECT_EQ(pool.alloc(), nullptr);
}

// Objects with one key come back in the order they went in, the reverse of StackObjPool. All three
// share the key "k", so the bound of 2 applies to them together.
TEST_F(PoolTest, DicObjPoolIsFifoPerKey) {
  DicObjPool<std::string> pool(2);
  auto a = std::make_shared<Keyed<std::string>>("k", 1), b = std::make_shared<Keyed<std::string>>("k", 2),
       c = std::make_shared<Keyed<std::string>>("k", 3);
  pool.recycle(a);
  pool.recycle(b);
  pool.recycle(c);  // over the per-key bound
  EXPECT_EQ(pool.alloc("k"), a);
  EXPECT_EQ(pool.alloc("k"), b);
  EXPECT_EQ(pool.alloc("k"), nullptr);
  EXPECT_EQ(pool.alloc("other"), nullptr);
  DicObjPool<int> defaults;
  // Without an explicit bound a key keeps 50 objects, so 10 of these 60 are dropped.
  for (int i = 0; i < 60; ++i) defaults.recycle(std::make_shared<Keyed<int>>(7, i));
  EXPECT_EQ(defaults.Count(7), 50u);
}

TEST_F(PoolTest, ObjArrayPoolDropsKeysOutOfRange) {
  // With 4 slots the usable keys are 0 to 3. Keys 4 and -1 are ignored on recycle and give null on
  // alloc, without an error.
  ObjArrayPool pool(4, 10);
  pool.recycle(std::make_shared<Keyed<int32_t>>(4, 0));
  pool.recycle(std::make_shared<Keyed<int32_t>>(-1, 0));
  auto x = std::make_shared<Keyed<int32_t>>(3, 0), y = std::make_shared<Keyed<int32_t>>(3, 1);
  pool.recycle(x);
  pool.recycle(y);
  EXPECT_EQ(pool.alloc(4), nullptr);
  EXPECT_EQ(pool.alloc(-1), nullptr);
  EXPECT_EQ(pool.alloc(3), x);
  EXPECT_EQ(pool.alloc(3), y);
  // The pool was drained above, so one object is put back to give the GC pass something to remove.
  pool.recycle(x);
  ObjPoolGCHolder::Instance().GC();
  EXPECT_EQ(pool.alloc(3), nullptr);
}

TEST_F(PoolTest, RegistryHoldsEachPoolOnceAndForgetsDestroyedPools) {
  auto& holder = ObjPoolGCHolder::Instance();
  {
    StackObjPool pool(1);
    // The pool is registered a second time on purpose. If the holder kept two entries, destroying
    // the pool could leave one behind for the GC() call after the block.
    holder.RegPool(&pool);
    EXPECT_TRUE(holder.IsRegistered(&pool));
    pool.recycle(std::make_shared<NoKey>());
    holder.GC();
    EXPECT_EQ(pool.Count(), 0u);
  }
  holder.GC();  // the destroyed pool is not touched
  EXPECT_EQ(&ObjPoolGCHolder::Instance(), &holder);
}

struct Marker : engine::MonoBehaviour {};
struct Other : MonoSingleton<Other> {};

TEST_F(PoolTest, MonoSingletonIsTheLastToWake) {
  EXPECT_FALSE(Other::Inst());
  auto g1 = engine::GameObject::Create("a");
  auto o1 = g1->AddComponent<Other>();
  EXPECT_EQ(Other::Inst(), o1);
  auto g2 = engine::GameObject::Create("b");
  auto o2 = g2->AddComponent<Other>();
  EXPECT_EQ(Other::Inst(), o2);
  engine::Object::DestroyImmediate(g2);
  // The instance is cleared, not handed back: o1 is still alive but does not become current again.
  EXPECT_FALSE(Other::Inst());
  // The current instance is static state and would otherwise carry over into later cases.
  Other::ResetForTests();
}

TEST_F(PoolTest, ObjectPoolFilesByTagAndGetsByName) {
  auto res = std::make_shared<FakeResources>();
  Services::SetResources(res);
  auto prefab = engine::GameObject::CreateTemplate("xinShouSanXiaoItem");
  // SetGameObject files an object under its tag while GetGameObject asks by name, so the two must
  // match for the object to be found again.
  prefab->setTag("xinShouSanXiaoItem");
  // The pool looks a name up as "name/name", so the resource has to be stored under that doubled
  // path.
  res->objects["xinShouSanXiaoItem/xinShouSanXiaoItem"] = Value(std::static_pointer_cast<engine::Object>(prefab));
  auto parent = engine::GameObject::Create("board");
  auto host = engine::GameObject::Create("pool")->AddComponent<ObjectPool>();
  EXPECT_EQ(ObjectPool::instance(), host);

  auto pooled = engine::GameObject::Instantiate(prefab);
  // A scale other than 1 makes it visible that GetGameObject sets it back to (1, 1, 1).
  pooled->transform()->setLocalScale({2, 2, 2});
  ObjectPool::SetGameObject(pooled);
  EXPECT_FALSE(pooled->activeSelf());
  EXPECT_EQ(ObjectPool::Count("xinShouSanXiaoItem"), 1u);

  auto first = ObjectPool::GetGameObject("xinShouSanXiaoItem", parent->transform());
  EXPECT_EQ(first, pooled);
  EXPECT_TRUE(first->activeSelf());
  EXPECT_EQ(first->transform()->parent(), parent->transform());
  EXPECT_EQ(first->transform()->localScale(), engine::Vector3(1, 1, 1));
  // The single pooled object is in use now, so this one is instantiated from the prefab resource.
  auto second = ObjectPool::GetGameObject("xinShouSanXiaoItem", parent->transform());
  EXPECT_NE(second, pooled);
  EXPECT_EQ(second->transform()->parent(), parent->transform());

  EXPECT_THROW(ObjectPool::GetGameObject("missing", parent->transform()), ScriptError);
  res->objects["wrong/wrong"] = Value("text");
  EXPECT_THROW(ObjectPool::GetGameObject("wrong", parent->transform()), ScriptError);  // not an object
}

TEST_F(PoolTest, ObjectPoolInstantiatesBundleTemplates) {
  auto res = std::make_shared<FakeResources>();
  Services::SetResources(res);
  auto root = engine::GameObject::CreateTemplate("HeroItem");
  // A bundle delivers a Template that wraps the game object, and the pool must copy its root
  // instead of handing out the root itself.
  auto tpl = std::make_shared<engine::Template>("HeroItem", nlohmann::ordered_json::object(), root);
  res->objects["HeroItem/HeroItem"] = Value(std::static_pointer_cast<engine::Object>(tpl));
  auto text = std::make_shared<engine::TextAsset>("Text", std::vector<uint8_t>{}, engine::bundle::TextEncoding::Utf8);
  res->objects["Text/Text"] = Value(std::static_pointer_cast<engine::Object>(text));
  auto parent = engine::GameObject::Create("board");
  engine::GameObject::Create("pool")->AddComponent<ObjectPool>();
  auto go = ObjectPool::GetGameObject("HeroItem", parent->transform());
  ASSERT_TRUE(go);
  EXPECT_NE(go, root);
  EXPECT_EQ(go->transform()->parent(), parent->transform());
  // A text asset is an engine object but neither a game object nor a template, so the request
  // fails as a bad cast.
  EXPECT_EQ(ErrorType([&] { ObjectPool::GetGameObject("Text", parent->transform()); }), "InvalidCastException");
}

}  // namespace
