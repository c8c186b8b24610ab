/*
 * Takes particle effects through their whole life in the manager: requested, shown or left waiting
 * for a resource, ended by time or by removal, then pooled or destroyed. Templates are built in
 * memory and registered under an id, so a request can copy them at once; an id without data puts
 * the entity on the waiting list until a load message names it. Timed effects sit in the particle
 * list, and Update takes out those whose end has passed, so the tests advance frames first and
 * then call Update. The manager is one shared instance, so entities stay in its lists and pools
 * between the steps of a test.
 */
#include "fx/ParticleManager.h"

#include <gtest/gtest.h>

#include <random>

#include "core/Message.h"
#include "core/MsgCMD.h"
#include "engine/assets/Assets.h"
#include "engine/object/GameObject.h"
#include "engine/render/Material.h"
#include "engine/render/ParticleSystem.h"
#include "engine/runtime/Time.h"
#include "fx/CommonFxLogic.h"
#include "fx/ParticleClipper.h"
#include "fx/tests/FxTestSupport.h"
#include "resources/ResourceConfig.h"
#include "resources/ResourceManager.h"

namespace {

using engine::GameObject;
using engine::ParticleSystem;
using Entity = ParticleManager::Entity;

class ParticleManagerTest : public fxtest::FxTest {
 protected:
  void SetUp() override {
    FxTest::SetUp();
    ResourcesManager::instance().SetLoader(std::make_shared<fxtest::RecordingLoader>());
  }
  ParticleManager& pm() { return ParticleManager::Instance(); }

  // A template `id` with `systems` non-looping systems of 1 s, loaded as resource `id`.
  std::shared_ptr<GameObject> AddTemplate(const std::string& id, int systems = 1, bool loop = false) {
    // The root has no particle system itself; the systems sit on children named ps0, ps1 and so
    // on, in the order the sorting test relies on.
    auto root = GameObject::CreateTemplate(id);
    for (int i = 0; i < systems; ++i) {
      auto child = GameObject::CreateTemplate("ps" + std::to_string(i));
      child->transform()->SetParent(root->transform(), false);
      auto ps = child->AddComponent<ParticleSystem>();
      ps->main().loop = loop;
      ps->main().duration = 1;
      ps->main().startLifetime = 1;
      auto r = child->AddComponent<engine::ParticleSystemRenderer>();
      // One material per system, so changing the tint of one system cannot show up in another
      // through a shared material.
      auto m = std::make_shared<engine::Material>(engine::Shader::Find("Particles/Additive"));
      m->SetColor("_TintColor", engine::Color(1, 1, 1, 0.6f));
      r->setSharedMaterial(m);
      materials.push_back(m);
    }
    auto tpl = std::make_shared<engine::Template>(id, nullptr, root);
    templates.push_back(tpl);
    auto rc = ResourceManager::Instance().Find(id);
    // An entry may already exist, because a test can request an id before its template is added.
    // Reusing it fills that same entry with data instead of adding a second one.
    if (!rc) rc = ResourceManager::Instance().Add(id, "", ".ab");
    auto map = std::make_shared<ResourceConfig::DataMap>();
    (*map)[id] = Value(std::static_pointer_cast<engine::Object>(tpl));
    rc->setData(map);
    return root;
  }
  std::vector<std::shared_ptr<engine::Template>> templates;
  std::vector<std::shared_ptr<engine::Material>> materials;
};

TEST_F(ParticleManagerTest, TimedEffectEndsAfterItsTimeAndIsPooledWithItsCallback) {
  AddTemplate("boom");
  Frames(40, 0.25);  // game time 10 (a frame advances it by a third of a second at most)
  int ended = 0;
  // Requested at game time 10 with 2.5 s to live, so the end is 12.5. After 12 frames of 0.2 s the
  // clock is at 12.4 and the effect stays; two more frames of 0.1 s bring it to 12.6 and Update
  // ends it.
  auto e = pm().Add("boom", "boom", 2.5f, nullptr, false, false, [&] { ++ended; }, 0);
  ASSERT_TRUE(e->obj);
  EXPECT_NEAR(e->time(), engine::Time::time() + 2.5f, 1e-4);
  Frames(12, 0.2);
  pm().Update();
  EXPECT_EQ(pm().particleList().size(), 1u);
  Frames(2, 0.1);
  pm().Update();
  EXPECT_TRUE(pm().particleList().empty());
  EXPECT_EQ(ended, 1);
  ASSERT_TRUE(pm().Pool("boom"));
  EXPECT_EQ(e->obj->transform()->parent(), pm().PoolTransform());
  // The next request reuses the pooled object.
  auto again = pm().Add("boom", "boom", -1, nullptr, false, false, nullptr, 0);
  EXPECT_EQ(again, e);
  // Taking the last pooled entity leaves no pool under the id at all, rather than an empty one.
  EXPECT_FALSE(pm().Pool("boom"));
  EXPECT_TRUE(pm().particleList().empty());  // untimed
}

TEST_F(ParticleManagerTest, DestroyFlagDisposesInsteadOfPooling) {
  AddTemplate("boom");
  int ended = 0;
  // The fifth argument is the destroy flag. The object is kept in a local because the test looks
  // at it after the entity has been disposed.
  auto e = pm().Add("boom", "boom", 1, nullptr, true, false, [&] { ++ended; }, 0);
  auto obj = e->obj;
  pm().Remove(e);
  EXPECT_EQ(ended, 1);
  EXPECT_TRUE(obj->destroyed());
  EXPECT_FALSE(pm().Pool("boom"));
  pm().Remove(e);  // disposed: nothing
  EXPECT_EQ(ended, 1);
}

TEST_F(ParticleManagerTest, RenderQueueEffectsPoolUnderTheirOwnKey) {
  AddTemplate("q");
  // A render queue other than 0 changes the pool key to the id plus a suffix. The plain request
  // that follows therefore finds nothing to reuse and gets a new entity, and the queued one stays
  // in its pool.
  auto e = pm().Add("q", "q", -1, nullptr, false, false, nullptr, 3000);
  pm().Remove(e);
  ASSERT_TRUE(pm().Pool("q_with_queue"));
  auto plain = pm().Add("q", "q", -1, nullptr, false, false, nullptr, 0);
  EXPECT_NE(plain, e);
  EXPECT_TRUE(pm().Pool("q_with_queue"));
}

TEST_F(ParticleManagerTest, DoubleRemoveKeepsOneStackEntryAndTwoAddsGetTwoEntities) {
  AddTemplate("fx");
  auto e = pm().Add("fx", "fx", 1, nullptr, false, false, nullptr, 0);
  Frames(10, 0.2);
  pm().Update();  // expired: pooled
  pm().Remove(e);  // a late remove from Lua
  // The entity was pooled on expiry and then removed again by hand. If the second removal pushed
  // it once more, the next two requests would both receive the same entity and control one object
  // between them.
  ASSERT_EQ(pm().Pool("fx")->size(), 1u);
  auto a = pm().Add("fx", "fx", -1, nullptr, false, false, nullptr, 0);
  auto b = pm().Add("fx", "fx", -1, nullptr, false, false, nullptr, 0);
  EXPECT_NE(a, b);
  pm().Remove(nullptr);  // none: nothing
}

TEST_F(ParticleManagerTest, WaitingEntitiesComeToLifeOnOneLoadMessage) {
  // No resource with this id has data yet, so the entity exists without an object. Callers may
  // hold it and call it in this state.
  auto a = pm().Add("late", "late", -1, nullptr, false, false, nullptr, 0);
  auto b = pm().Add("late", "late", -1, nullptr, false, false, nullptr, 0);
  EXPECT_EQ(pm().loadList().size(), 2u);
  EXPECT_FALSE(a->obj);
  a->Play();  // nothing to play: only the flag
  EXPECT_TRUE(a->isPlaying);
  AddTemplate("late");
  // One message wakes both waiting entities, and each gets its own copy of the template, not a
  // shared object.
  Message::Instance().Send(MsgCMD::LoadComplete, Args{Value("late")});
  EXPECT_TRUE(pm().loadList().empty());
  EXPECT_TRUE(a->obj);
  EXPECT_TRUE(b->obj);
  EXPECT_NE(a->obj, b->obj);
  pm().Clear();  // keeps the waiting list
}

TEST_F(ParticleManagerTest, LoadMessagesWakeOnlyTheEntitiesWaitingForTheirIdAndForgetRemovedOnes) {
  auto x1 = pm().Add("x", "x", -1, nullptr, false, false, nullptr, 0);
  auto y = pm().Add("y", "y", -1, nullptr, false, false, nullptr, 0);
  auto x2 = pm().Add("x", "x", -1, nullptr, false, false, nullptr, 0);
  auto x3 = pm().Add("x", "x", -1, nullptr, false, false, nullptr, 0);
  pm().Remove(x2);  // no longer waiting
  AddTemplate("x");
  AddTemplate("y");
  // An id that nobody waits for leaves the list alone. The next two messages take out just their
  // own entities, and those left keep their order.
  Message::Instance().Send(MsgCMD::LoadComplete, Args{Value("other")});
  EXPECT_EQ(pm().loadList(), (std::vector<Entity>{x1, y, x3}));
  Message::Instance().Send(MsgCMD::LoadComplete, Args{Value("y")});
  EXPECT_EQ(pm().loadList(), (std::vector<Entity>{x1, x3}));
  EXPECT_TRUE(y->obj);
  Message::Instance().Send(MsgCMD::LoadComplete, Args{Value("x")});
  EXPECT_TRUE(pm().loadList().empty());
  EXPECT_TRUE(x1->obj);
  EXPECT_TRUE(x3->obj);
  EXPECT_FALSE(x2->obj);
  // Woken in list order: the copies were made one after the other.
  EXPECT_GT(x1->obj->GetInstanceID(), x3->obj->GetInstanceID());
  // Once nobody waits for an id, a new request for it (not pooled: y is live) waits and wakes again.
  ResourceManager::Instance().Find("y")->setData(std::monostate{});
  // The data of this resource was emptied just before, so the request cannot be met at once. The
  // first y entity is still in use, so the pool has nothing to offer either.
  auto y2 = pm().Add("y", "y", -1, nullptr, false, false, nullptr, 0);
  ASSERT_EQ(pm().loadList(), (std::vector<Entity>{y2}));
  AddTemplate("y");
  Message::Instance().Send(MsgCMD::LoadComplete, Args{Value("y")});
  EXPECT_TRUE(pm().loadList().empty());
  EXPECT_TRUE(y2->obj);
}

TEST_F(ParticleManagerTest, TickRemovesExactlyTheEndedEntitiesWhereverTheyStandAndSeesLaterEndChanges) {
  AddTemplate("fx");
  // Brings the clock to 10 so that the end set below, now - 1 = 9, is a positive time in the past.
  // At time 0 it would be -1, and a negative end means no end.
  Frames(40, 0.25);
  // The seed is fixed and the standard defines this generator's sequence, so each run of the test
  // mixes the same kinds of entities.
  std::mt19937 rng(7);
  // The counts include an empty list, a single entity and sizes just below, at and above 8 and 16,
  // so removal is tried at many positions and list lengths.
  for (int n : {0, 1, 7, 8, 9, 16, 17, 31, 40}) {
    const float now = engine::Time::time();
    std::vector<Entity> all, kept;
    for (int i = 0; i < n; ++i) {
      auto e = pm().Add("fx", "fx", 100, nullptr, false, false, nullptr, 0);
      const int kind = static_cast<int>(rng() % 4);
      if (kind == 0) e->SetTime(now - 1);  // ended: changed after it joined the list
      // A negative end set after joining keeps the entity in the list, whereas an effect requested
      // with a negative time never enters it.
      if (kind == 1) e->SetTime(-5);       // no end
      all.push_back(e);
      if (kind != 0) kept.push_back(e);
    }
    pm().Update();
    // Compares the order as well as the content: removal must not shuffle the entities that
    // remain.
    EXPECT_EQ(pm().particleList(), kept) << n << " entities";
    for (const auto& e : kept) pm().Remove(e);
    EXPECT_TRUE(pm().particleList().empty());
  }
  // A pooled or disposed entity's end changes nothing in the list.
  auto e = pm().Add("fx", "fx", 100, nullptr, false, false, nullptr, 0);
  pm().Remove(e);
  // The caller can still hold an entity that has left the list. Changing its end must not put it
  // back, and the same holds below for one disposed by Clear.
  e->SetTime(1);
  EXPECT_TRUE(pm().particleList().empty());
  auto live = pm().Add("fx", "fx", 100, nullptr, false, false, nullptr, 0);
  pm().Clear();
  live->SetTime(1);
  pm().Update();
  EXPECT_TRUE(pm().particleList().empty());
}

TEST_F(ParticleManagerTest, OwnLengthAndLoopingWithTimeZero) {
  auto root = GameObject::Create("r");
  auto a = GameObject::Create("a");
  a->transform()->SetParent(root->transform(), false);
  auto p1 = a->AddComponent<ParticleSystem>();
  p1->main().loop = false;
  p1->main().startDelay = 0.2f;
  p1->main().startLifetime = 1;
  p1->main().duration = 2;
  p1->emission().rateOverTime = 10;
  auto p2 = root->AddComponent<ParticleSystem>();
  p2->main().loop = false;
  p2->main().startDelay = 0;
  p2->main().startLifetime = 3;
  p2->emission().rateOverTime = 0;
  // The longest system counts. The first takes 0.2 delay + 2 duration = 2.2, and its lifetime of 1
  // adds nothing. The second has an emission rate of 0, so it counts delay plus lifetime, 0 + 3 =
  // 3.
  EXPECT_FLOAT_EQ(ParticleEntity::GetParticleSystemTime({p1, p2}), 3.0f);
  p2->emission().enabled = false;
  // With its emission switched off the second system drops out, which leaves 2.2. A looping system
  // makes the whole result -1, and an empty list gives 0.
  EXPECT_FLOAT_EQ(ParticleEntity::GetParticleSystemTime({p1, p2}), 2.2f);
  p1->main().loop = true;
  EXPECT_FLOAT_EQ(ParticleEntity::GetParticleSystemTime({p1, p2}), -1.0f);
  EXPECT_FLOAT_EQ(ParticleEntity::GetParticleSystemTime({}), 0.0f);

  // A looping effect asked for with time 0 ends at once (once the game has run over a second).
  AddTemplate("loop", 1, true);
  // Brings the clock to 5 s first. With time 0 the effect's own length is used, here -1, so the
  // end falls at 5 - 1 = 4, which is already past.
  Frames(20, 0.25);
  auto e = pm().Add("loop", "loop", 0, nullptr, false, false, nullptr, 0);
  EXPECT_FLOAT_EQ(e->PlayTime(), -1.0f);
  Frame();
  pm().Update();
  EXPECT_TRUE(pm().particleList().empty());
  // A negative time keeps it running.
  auto kept = pm().Add("loop", "loop", -2, nullptr, false, false, nullptr, 0);
  Frames(20, 0.25);
  pm().Update();
  EXPECT_FALSE(kept->pooled);
}

TEST_F(ParticleManagerTest, SortingOrdersSpreadByTheIdHashAndUIEffectsUseZero) {
  // The base is the remainder after division by 10000 and keeps the sign of the hash, so it lies
  // between -9999 and 9999. Each system of an effect then adds its index.
  EXPECT_EQ(ParticleEntity::SortingBase(-123456), -3456);
  EXPECT_EQ(ParticleEntity::SortingBase(123456), 3456);
  AddTemplate("world", 3);
  auto e = pm().Add("world", "world", -1, nullptr, false, false, nullptr, 0);
  const int32_t base = ParticleEntity::SortingBase(ParticleEntity::HashOf("world"));
  ASSERT_EQ(e->psList.size(), 3u);
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(e->psList[i]->gameObject()->GetComponent<engine::ParticleSystemRenderer>()->sortingOrder, base + i);
  AddTemplate("ui", 2);
  auto u = pm().Add("ui", "ui", -1, nullptr, false, true, nullptr, 0);
  for (const auto& ps : u->psList) EXPECT_EQ(ps->gameObject()->GetComponent<engine::ParticleSystemRenderer>()->sortingOrder, 0);
}

TEST_F(ParticleManagerTest, AOneSecondFadeTakesThirtyTicks) {
  AddTemplate("fade");
  auto e = pm().Add("fade", "fade", -1, nullptr, false, false, nullptr, 0);
  for (const auto& ps : e->psList) {
    auto m = std::make_shared<engine::Material>(engine::Shader::Find("Particles/Additive"));
    m->SetColor("_TintColor", engine::Color(1, 1, 1, 0.6f));
    ps->gameObject()->GetComponent<engine::ParticleSystemRenderer>()->setSharedMaterial(m);
    materials.push_back(m);
  }
  // The first request starts the fade; a second one for the same entity is turned down and leaves
  // the wait as it was.
  EXPECT_TRUE(pm().RemoveWaitTime(e, 1));
  EXPECT_FALSE(pm().RemoveWaitTime(e, 1));
  EXPECT_FLOAT_EQ(e->DeadWatiTime, 30);
  int ticks = 0;
  // The bound of 100 makes a fade that never finishes fail the count below instead of hanging the
  // test.
  while (!pm().RemoveWaitTimeList().empty() && ticks < 100) {
    // Thirty frames of 0.001 s are only 0.03 s of game time, yet the one-second fade completes. It
    // is counted in Update calls, 30 to a second, and not by the clock.
    Frame(0.001);
    pm().Update();
    ++ticks;
  }
  EXPECT_EQ(ticks, 30);
  EXPECT_TRUE(e->pooled);
  // No systems: both fade steps do nothing.
  ParticleEntity bare("p", "bare", false, nullptr);
  bare.DeadWatiTime = 30;
  bare.SetReduceList();
  EXPECT_FLOAT_EQ(bare.DeadTimeToRemove(), 0.0f);
}

TEST_F(ParticleManagerTest, EndCallbacksMayClearOrAddDuringUpdateAndClear) {
  AddTemplate("fx");
  Entity added;
  // Both effects expire in the same tick. This callback empties the manager while Update is still
  // walking the ended ones, so the walk must cope with the second entity having been disposed
  // under it.
  pm().Add("fx", "fx", 1, nullptr, false, false, [&] { pm().Clear(); }, 0);
  auto second = pm().Add("fx", "fx", 1, nullptr, false, false, nullptr, 0);
  Frames(10, 0.2);
  pm().Update();  // the first one's callback clears everything mid-walk
  EXPECT_TRUE(pm().particleList().empty());
  EXPECT_TRUE(second->disposed);
  // An end callback that adds during Clear: the new effect stays live.
  pm().Add("fx", "fx", 5, nullptr, false, false, [&] { added = pm().Add("fx", "fx", 5, nullptr, false, false, nullptr, 0); }, 0);
  pm().Clear();
  ASSERT_TRUE(added);
  EXPECT_FALSE(added->disposed);
  // The entity added by the callback is the only one left: Clear disposes what was there when it
  // began and must not sweep up what is added meanwhile.
  EXPECT_EQ(pm().particleList().size(), 1u);
  EXPECT_TRUE(added->obj);
}

TEST_F(ParticleManagerTest, RefreshPlacesTheEffectAndAppliesQueuesAndDriver) {
  auto root = AddTemplate("ui", 1);
  root->AddComponent<CommonFxLogic>();
  auto rq = root->AddComponent<RenderQueue>();
  (void)rq;
  auto parent = GameObject::Create("parent");
  auto e = pm().Add("ui", "ui", -1, parent->transform(), false, true, nullptr, 3100);
  // Position and rotation are set on the entity first; the checks on the transform follow SetData,
  // which refreshes the object from them.
  e->SetPosition(1, 2, 3);
  e->SetRotation(0, 0, 0, 1);
  e->SetData();
  // The entity does not own its transform, so it has to be locked before each use.
  EXPECT_EQ(e->transform.lock()->parent(), parent->transform());
  EXPECT_EQ(e->transform.lock()->localPosition(), engine::Vector3(1, 2, 3));
  EXPECT_EQ(e->obj->GetComponent<RenderQueue>()->renderQueue, 3100);
  EXPECT_TRUE(e->psList[0]->isPlaying());
  e->StopPlay();
  EXPECT_FALSE(e->psList[0]->isPlaying());
  EXPECT_FALSE(e->isPlaying);
}

}  // namespace
