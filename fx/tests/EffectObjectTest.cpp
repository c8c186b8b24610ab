/*
 * Checks effects that time their own return to the pool, together with the sorting, hang point,
 * skeleton and material components used on effect and model objects. The fixture installs a root
 * and the effects service, since pool code reaches the components through Services. Tests build
 * small object trees, add the component under test last or keep the object inactive until it is
 * configured, and then step time in tenths of a second. Object names matter: pooled objects are
 * counted by name, and one naming rule changes the length of an effect. Later tests reach the same
 * components from Lua and by type name.
 */
#include "fx/EffectObject.h"

#include <gtest/gtest.h>

#include "core/Global.h"
#include "core/Services.h"
#include "core/tests/CoreFakes.h"
#include "engine/lua/LuaState.h"
#include "engine/luaglue/BindingSets.h"
#include "engine/object/GameObject.h"
#include "engine/object/TypeRegistry.h"
#include "engine/object/Transform.h"
#include "engine/render/Animation.h"
#include "engine/render/Animator.h"
#include "engine/render/Material.h"
#include "engine/render/ParticleSystem.h"
#include "engine/render/Renderer.h"
#include "engine/runtime/Log.h"
#include "engine/skeleton/SkeletonAnimation.h"
#include "fx/FxBindings.h"
#include "fx/FxServices.h"
#include "fx/ParticleManager.h"
#include "fx/tests/FxTestSupport.h"
#include "resources/PoolInstantiater.h"
#include "resources/PoolManager.h"

namespace {

using engine::GameObject;
using engine::ParticleSystem;
using GameObjectPtr = std::shared_ptr<GameObject>;

class EffectObjectTest : public fxtest::FxTest {
 protected:
  void SetUp() override {
    FxTest::SetUp();
    Global::isLog = true;
    root = std::make_shared<coretest::FakeRoot>();
    root->host = GameObject::Create("GameLooper")->AddComponent<engine::MonoBehaviour>();
    Services::SetRoot(root);
    Services::SetEffects(std::make_shared<FxEffectsService>());
  }
  void TearDown() override {
    // Pool state is global and would otherwise carry over to the next test.
    PoolInstantiater::ResetForTests();
    FxTest::TearDown();
  }

  // Filled by position: {0, 9, 9, 10, true, false} is a looping system with its renderer off, and
  // one more false switches the emission off.
  struct System {
    float delay, duration, lifetime, rate;
    bool loop = false;
    bool rendererOn = true;
    bool emissionOn = true;
  };
  // A system with its renderer on a new child of parent (or on parent itself when onParent).
  static std::shared_ptr<ParticleSystem> AddSystem(const GameObjectPtr& parent, const System& s, bool onParent = false) {
    GameObjectPtr go = parent;
    if (!onParent) {
      go = GameObject::Create("ps");
      go->transform()->SetParent(parent->transform(), false);
    }
    auto ps = go->AddComponent<ParticleSystem>();
    auto& m = ps->main();
    m.startDelay = s.delay;
    m.duration = s.duration;
    m.startLifetime = s.lifetime;
    m.loop = s.loop;
    ps->emission().rateOverTime = s.rate;
    ps->emission().enabled = s.emissionOn;
    // The renderer decides whether the system counts towards the effect's length, so every system
    // gets one, even if disabled.
    go->AddComponent<engine::ParticleSystemRenderer>()->setEnabled(s.rendererOn);
    return ps;
  }
  static std::shared_ptr<engine::Renderer> AddRenderer(const GameObjectPtr& parent, int order, bool active = true) {
    auto go = GameObject::Create("r");
    go->transform()->SetParent(parent->transform(), false);
    auto r = go->AddComponent<engine::SpriteRenderer>();
    r->sortingOrder = order;
    // Switches the whole object off and leaves the renderer itself enabled, which is what the
    // tests of inactive renderers rely on.
    go->SetActive(active);
    return r;
  }
  // Game time in steps of 0.1 s (a single long frame is capped by the engine).
  void Run(double seconds) { Frames(static_cast<int>(seconds * 10 + 0.5), 0.1); }
  std::shared_ptr<coretest::FakeRoot> root;
  engine::LogCapture log;
};

TEST_F(EffectObjectTest, LengthCountsEmittingDrawnSystemsCapsAtFourSecondsAndAddsClips) {
  struct Case {
    const char* what;
    std::string name;
    std::vector<System> systems;
    float legacyClip = -1;  // >= 0: a legacy animation with a clip of that length
    std::vector<float> animatorClips;
    float expected;
  };
  // The values fit delay + duration + the longer of duration and lifetime, with the longest system
  // counting and a cap of 4. The first row is 0.5 + 2 + 2 = 4.5, capped to 4; in the second, 0.5 +
  // 1 + 1 = 2.5 beats 0 + 0.5 + 1.5 = 2. A legacy clip is added after the cap, 4 + 1.5 = 5.5,
  // while an animator clip only raises the result to its own length. An endless effect is reported
  // as -1.
  const Case cases[] = {
      {"delay 0.5, duration 2, lifetime 1, positive rate: capped", "fx", {{0.5f, 2, 1, 10}}, -1, {}, 4.0f},
      {"the longer of duration and lifetime", "fx", {{0.5f, 1, 0.2f, 10}, {0, 0.5f, 1.5f, 10}}, -1, {}, 2.5f},
      {"rate 0: lifetime only", "fx", {{0.5f, 1, 2, 0}}, -1, {}, 3.5f},
      {"a looping system is endless", "fx", {{0, 1, 1, 10}, {0, 1, 1, 10, true}}, -1, {}, -1.0f},
      {"unless the name says heroskill", "fx_heroskill_01", {{0, 1, 1, 10, true}}, -1, {}, 2.0f},
      {"or HeroSkill", "HeroSkill_01", {{0, 1, 1, 10, true}}, -1, {}, 2.0f},
      {"other cases do not count", "HEROSKILL", {{0, 1, 1, 10, true}}, -1, {}, -1.0f},
      {"a disabled renderer does not count", "fx", {{0, 1, 1, 10}, {0, 9, 9, 10, true, false}}, -1, {}, 2.0f},
      {"nor disabled emission", "fx", {{0, 1, 1, 10}, {0, 9, 9, 10, true, true, false}}, -1, {}, 2.0f},
      {"plus the legacy clip", "fx", {{0.5f, 2, 1, 10}}, 1.5f, {}, 5.5f},
      {"at least the animator's longest clip", "fx", {{0, 1, 1, 10}}, -1, {1.0f, 3.0f}, 3.0f},
      {"the systems when they are longer", "fx", {{0, 1, 1, 10}}, -1, {0.5f}, 2.0f},
      {"nothing at all", "fx", {}, -1, {}, 0.0f},
  };
  for (const auto& c : cases) {
    auto go = GameObject::Create(c.name);
    go->SetActive(false);  // built before anything wakes
    for (const auto& s : c.systems) AddSystem(go, s);
    if (c.legacyClip >= 0) {
      auto anim = go->AddComponent<engine::Animation>();
      anim->setClip(std::make_shared<engine::AnimationClip>("a", c.legacyClip));
    }
    if (!c.animatorClips.empty()) {
      auto controller = std::make_shared<engine::AnimatorController>("c");
      const int layer = controller->AddLayer("Base");
      int i = 0;
      for (float len : c.animatorClips)
        controller->AddState(layer, "s" + std::to_string(i++), std::make_shared<engine::AnimationClip>("c", len));
      go->AddComponent<engine::Animator>()->setRuntimeAnimatorController(controller);
    }
    go->SetActive(true);
    EXPECT_FLOAT_EQ(EffectObject::GetParticleTimeLength(go->transform()), c.expected) << c.what;
  }
  // A null transform gives a length of 0 instead of an error.
  EXPECT_EQ(EffectObject::GetParticleTimeLength(nullptr), 0.0f);
  // Inactive children are not collected.
  auto go = GameObject::Create("fx");
  AddSystem(go, {0, 1, 1, 10});
  // Were it collected, this looping system would make the result -1.
  AddSystem(go, {0, 9, 9, 10, true})->gameObject()->SetActive(false);
  EXPECT_FLOAT_EQ(EffectObject::GetParticleTimeLength(go->transform()), 2.0f);
}

TEST_F(EffectObjectTest, ShownEffectsRestartAndGoBackToThePoolAfterTheirLength) {
  auto go = GameObject::Create("boom");
  auto ps = AddSystem(go, {0, 1, 0.5f, 10}, true);  // 1 + 1 = 2 s
  ps->Play();
  // Lets the system run for half a second first, so a time of 0 after adding the component proves
  // a restart.
  Run(0.5);
  // The object is active, so the component starts up within this call and its length can be read
  // at once.
  auto effect = go->AddComponent<EffectObject>();
  EXPECT_FLOAT_EQ(effect->time, 2.0f);
  ASSERT_EQ(effect->particleSystem.size(), 1u);
  EXPECT_TRUE(ps->isPlaying());
  EXPECT_FLOAT_EQ(ps->time(), 0.0f) << "started from the beginning";
  EXPECT_EQ(ps->particleCount(), 0);

  Run(1.0);
  EXPECT_TRUE(go->activeSelf());
  // Hidden before its end: the return is cancelled; shown again it runs its full length anew.
  go->SetActive(false);
  // The first showing would have ended at 2.0 s. It is now 2.5 s, so a return that was not
  // cancelled would have happened by now.
  Run(1.5);
  go->SetActive(true);
  EXPECT_FLOAT_EQ(ps->time(), 0.0f);
  Run(1.5);
  EXPECT_TRUE(go->activeSelf());
  // 1.5 + 0.6 = 2.1 s since it was shown again, just past its length of 2 s.
  Run(0.6);
  EXPECT_FALSE(go->activeSelf()) << "back in the pool";
  EXPECT_EQ(PoolManager::Instance().PoolCount("boom"), 1u);

  // An endless effect stays.
  auto loop = GameObject::Create("loop");
  AddSystem(loop, {0, 1, 1, 10, true}, true);
  EXPECT_FLOAT_EQ(loop->AddComponent<EffectObject>()->time, -1.0f);
  // Well beyond the 4 s cap, so no fallback time applies to a looping effect either.
  Run(30);
  EXPECT_TRUE(loop->activeSelf());
}

// Destroys its object as soon as it is switched off, so returning it to the pool fails.
class DestroyOnDisable : public engine::MonoBehaviour {
 public:
  void OnDisable() override { engine::Object::DestroyImmediate(gameObject()); }
};

TEST_F(EffectObjectTest, AFailedReturnIsLoggedAsDeleted) {
  auto go = GameObject::Create("fx");
  auto effect = go->AddComponent<EffectObject>();
  go->AddComponent<DestroyOnDisable>();
  // Called directly instead of waiting for the timer. Returning the object switches it off,
  // OnDisable then destroys it in the middle of the return, and that must end in a log entry
  // rather than an exception.
  effect->ResourceEffectEnd();
  EXPECT_EQ(log.CountContaining("特效已被删除"), 1u);
  // An object that is not active is left alone.
  auto hidden = GameObject::Create("hidden");
  auto other = hidden->AddComponent<EffectObject>();
  hidden->SetActive(false);
  // The object is already switched off, so it must not enter the pool; an object that has been
  // returned is thus not added twice.
  other->ResourceEffectEnd();
  EXPECT_EQ(PoolManager::Instance().PoolCount("hidden"), 0u);
}

TEST_F(EffectObjectTest, EffectSortingShiftsOnceSpineSortingFromItsOwnBase) {
  // EffectObject: the first order only, inactive renderers too.
  auto fx = GameObject::Create("fx");
  auto a = AddRenderer(fx, 100), b = AddRenderer(fx, 50, false);
  auto effect = fx->AddComponent<EffectObject>();
  effect->setParticleSystemSortingLayerByActor(-1);  // no order: nothing, and the first use stays open
  effect->setParticleSystemSortingLayerByActor(5);
  effect->setParticleSystemSortingLayerByActor(10);
  effect->setParticleSystemSortingLayerByActor(5);
  // 100 + 5: the later orders 10 and 5 are ignored. Adding each of them would have given 120.
  EXPECT_EQ(a->sortingOrder, 105);
  EXPECT_EQ(b->sortingOrder, 55);
  EXPECT_EQ(effect->curOrderLayer, 5);
  // Absolute: active renderers only.
  effect->setParticleSystemSortingLayerByActor2(7);
  EXPECT_EQ(a->sortingOrder, 7);
  // The inactive renderer was reached by the shift above but not by the absolute order.
  EXPECT_EQ(b->sortingOrder, 55);

  // SpineObject: base + order on every new order, active renderers only.
  auto spine = GameObject::Create("spine");
  auto s = AddRenderer(spine, 100), off = AddRenderer(spine, 20, false);
  auto obj = spine->AddComponent<SpineObject>();
  // Each result is 100 plus the order, never the previous result plus the order, and a repeated 10
  // changes nothing. Here -1 is an ordinary order, giving 99, unlike in EffectObject, and 0
  // restores the base.
  const std::pair<int, int> steps[] = {{5, 105}, {10, 110}, {10, 110}, {-1, 99}, {0, 100}};
  for (const auto& [order, expected] : steps) {
    obj->setParticleSystemSortingLayerByActor(order);
    EXPECT_EQ(s->sortingOrder, expected) << "order " << order;
  }
  EXPECT_EQ(off->sortingOrder, 20);
  // A renderer that joins later keeps its own base too.
  auto late = AddRenderer(spine, 30);
  obj->setParticleSystemSortingLayerByActor(4);
  EXPECT_EQ(late->sortingOrder, 34);
  EXPECT_EQ(s->sortingOrder, 104);
}

TEST_F(EffectObjectTest, ThePoolsReachTheComponentsThroughTheEffectsService) {
  // A missing template: a placeholder with an EffectObject that takes the order.
  auto placeholder = PoolInstantiater::GetPoolObject("nothing", {}, false, true, 0, true, 6);
  ASSERT_TRUE(placeholder);
  auto effect = placeholder->GetComponent<EffectObject>();
  ASSERT_TRUE(effect);
  EXPECT_EQ(effect->curOrderLayer, 6);

  auto& fx = Services::Effects();
  auto go = GameObject::Create("fx");
  auto r = AddRenderer(go, 1);
  fx.SetEffectSortingOrder(go, 3);  // added when absent
  ASSERT_TRUE(go->GetComponent<EffectObject>());
  // The renderer's own order of 1 plus 3.
  EXPECT_EQ(r->sortingOrder, 4);
  fx.RemoveEffectObject(go);
  // The removal is checked only after a frame, when a deferred destruction has taken place.
  Frame();
  EXPECT_FALSE(go->GetComponent<EffectObject>());
  fx.SetSpineSortingOrder(go, 2);
  fx.SetSpineSortingOrder(go, 9);
  // The spine component takes 4, the order left by the effect, as its base: 4 + 9 = 13. The
  // earlier order 2 leaves no trace, and the second call reuses the component.
  EXPECT_EQ(r->sortingOrder, 13);
  EXPECT_EQ(go->GetComponents<SpineObject>().size(), 1u);
  // The unary plus turns each lambda into a plain function pointer, which gives the list a single
  // element type. All four calls have to accept a null object.
  for (auto* call : {+[](IEffectsService& s) { s.AddEffectObject(nullptr); },
                     +[](IEffectsService& s) { s.RemoveEffectObject(nullptr); },
                     +[](IEffectsService& s) { s.SetEffectSortingOrder(nullptr, 1); },
                     +[](IEffectsService& s) { s.SetSpineSortingOrder(nullptr, 1); }})
    EXPECT_NO_THROW(call(fx));
}

TEST_F(EffectObjectTest, EffectAnimationReturnsItsParentEvenWhenHiddenMeanwhile) {
  auto parent = GameObject::Create("hit");
  auto child = GameObject::Create("anim");
  child->transform()->SetParent(parent->transform(), false);
  // Kept inactive until DestroyTime is set, because the time is taken when the object is shown.
  child->SetActive(false);
  child->AddComponent<EffectAnimation>()->DestroyTime = 1.0f;
  child->SetActive(true);  // shown: scheduled on the root object
  Run(0.5);
  child->SetActive(false);  // does not cancel it
  // 0.8 s after it was shown, still before the return.
  Run(0.3);
  EXPECT_TRUE(parent->activeSelf());
  // At 1.1 s the return has happened. It is the parent that goes to the pool, under the parent's
  // name.
  Run(0.3);
  EXPECT_FALSE(parent->activeSelf());
  EXPECT_EQ(PoolManager::Instance().PoolCount("hit"), 1u);

  // Destroyed before its time: nothing.
  auto p2 = GameObject::Create("hit2");
  auto c2 = GameObject::Create("anim2");
  c2->transform()->SetParent(p2->transform(), false);
  c2->SetActive(false);
  auto gone = c2->AddComponent<EffectAnimation>();
  gone->DestroyTime = 1.0f;
  c2->SetActive(true);
  // Only the component is destroyed while the parent stays active, so the scheduled return has to
  // notice that its component is gone.
  engine::Object::DestroyImmediate(gone);
  Run(2);
  EXPECT_TRUE(p2->activeSelf());
  EXPECT_EQ(PoolManager::Instance().PoolCount("hit2"), 0u);
}

TEST_F(EffectObjectTest, SuperBoomFindsItsTrailsUnderTheChildOfItsOwnName) {
  auto go = GameObject::Create("Boom");
  // Carries the same name as its parent. The trails lie two levels below it, under pivot, so the
  // search must go deeper than direct children.
  auto own = GameObject::Create("Boom");
  own->transform()->SetParent(go->transform(), false);
  auto pivot = GameObject::Create("pivot");
  pivot->transform()->SetParent(own->transform(), false);
  for (const char* side : {"trail_left", "trail_up"}) GameObject::Create(side)->transform()->SetParent(pivot->transform(), false);
  auto boom = go->AddComponent<EffectSuperBoom>();
  EXPECT_EQ(boom->LeftObj.lock()->name(), "trail_left");
  EXPECT_EQ(boom->UpObj.lock()->name(), "trail_up");
  // Sides without a matching object stay empty.
  EXPECT_FALSE(boom->RightObj.lock());
  EXPECT_FALSE(boom->DownObj.lock());
  auto lone = GameObject::Create("Lone")->AddComponent<EffectSuperBoom>();
  // Without a child of its own name the component still starts up and leaves its references empty.
  EXPECT_FALSE(lone->LeftObj.lock());
}

TEST_F(EffectObjectTest, SpineAnimationSetsTheTrackAndNeedsASkeleton) {
  auto data = std::make_shared<engine::skeleton::SkeletonData>("hero");
  data->AddAnimation({"idle", 1.0f, {}});
  data->AddAnimation({"attack", 0.5f, {}});
  auto go = GameObject::Create("hero");
  go->AddComponent<engine::skeleton::SkeletonAnimation>()->setSkeletonData(data);
  auto spine = go->AddComponent<SpineAnimation>();
  // Track 1 rather than 0, and looping, so that ignoring either argument would be noticed.
  spine->PlayAni(1, "attack", true);
  auto* entry = go->GetComponent<engine::skeleton::SkeletonAnimation>()->state()->GetCurrent(1);
  ASSERT_TRUE(entry);
  EXPECT_EQ(entry->animation().name, "attack");
  EXPECT_TRUE(entry->loop);
  auto bare = GameObject::Create("bare")->AddComponent<SpineAnimation>();
  // An object without a skeleton component raises an error instead of doing nothing.
  EXPECT_EQ(coretest::ErrorType([&] { bare->PlayAni(0, "idle", false); }), "NullReferenceException");
}

TEST_F(EffectObjectTest, HangPointsByIndexAndNameWithTheirErrors) {
  auto model = GameObject::Create("model");
  auto points = model->AddComponent<HangPoints>();
  auto head = GameObject::Create("head"), hand = GameObject::Create("hand");
  // The list holds weak references, so it does not keep the hang point objects alive.
  points->hangPoints = {head->transform(), hand->transform()};
  struct Case {
    int32_t index;
    std::shared_ptr<engine::Transform> expected;
  };
  // Indexes start at 0. Both one past the end and a negative index return null and log one error
  // each.
  for (const auto& c : {Case{0, head->transform()}, Case{1, hand->transform()}, Case{2, nullptr}, Case{-1, nullptr}}) {
    // Cleared for each index, so the count below belongs to this call alone.
    log.Clear();
    EXPECT_EQ(points->GetHangPointByIndex(c.index), c.expected) << c.index;
    EXPECT_EQ(log.CountContaining("get hangpoint error  index exception"), c.expected ? 0u : 1u) << c.index;
  }
  log.Clear();
  EXPECT_EQ(points->GetHangPointByName("hand"), hand->transform());
  EXPECT_EQ(points->GetHangPointByName("foot"), nullptr);
  // Exactly one entry, so the successful lookup of hand logged no error.
  ASSERT_EQ(log.Count(engine::LogType::Error), 1u);
  EXPECT_EQ(log.entries()[0].condition, "get hangpoint error name is:foot");
}

TEST_F(EffectObjectTest, LuaReachesHangPointsAndSpineAnimation) {
  auto model = GameObject::Create("model");
  auto points = model->AddComponent<HangPoints>();
  auto head = GameObject::Create("head");
  auto data = std::make_shared<engine::skeleton::SkeletonData>("hero");
  data->AddAnimation({"run", 1.0f, {}});
  model->AddComponent<engine::skeleton::SkeletonAnimation>()->setSkeletonData(data);
  auto spine = model->AddComponent<SpineAnimation>();
  engine::lua::BindingSets sets;
  engine::lua::AddEngineBindings(sets);
  // Engine and effect bindings go into one set, which is then registered with the state in a
  // single call.
  AddFxBindings(sets);
  auto lua = std::make_unique<engine::lua::LuaState>();
  sets.RegisterAll(*lua);
  // Passed as a base pointer; the script can still reach the members of the actual component.
  lua->setGlobal("points", Value(std::static_pointer_cast<engine::Object>(points)));
  lua->setGlobal("head", Value(std::static_pointer_cast<engine::Object>(head->transform())));
  lua->setGlobal("spine", Value(std::static_pointer_cast<engine::Object>(spine)));
  // The Lua table counts from 1 but GetHangPointByIndex counts from 0, so the first entry is asked
  // for with 0. The results are global variables, because the chunks run below could not see
  // locals of this one.
  lua->doString(R"(
    points.hangPoints = { head }
    count = #points.hangPoints
    byIndex = points:GetHangPointByIndex(0) == head
    missing = points:GetHangPointByIndex(-1) == nil
    byName = points:GetHangPointByName("head") == head
    spine:PlayAni(0, "run", false)
  )");
  EXPECT_EQ(lua->doString("return count").at(0).toInt32(), 1);
  for (const char* flag : {"byIndex", "missing", "byName"})
    EXPECT_TRUE(lua->doString(std::string("return ") + flag).at(0).asBool()) << flag;
  EXPECT_EQ(model->GetComponent<engine::skeleton::SkeletonAnimation>()->state()->GetCurrent(0)->animation().name, "run");
}

TEST_F(EffectObjectTest, ExpeditionBandGoesOnEverySharedMaterial) {
  auto shared = std::make_shared<engine::Material>(engine::Shader::Find("Particles/Additive"));
  auto own = std::make_shared<engine::Material>(engine::Shader::Find("Particles/Additive"));
  auto fx = GameObject::Create("expedition");
  // The empty slot must be skipped without an error.
  AddRenderer(fx, 0)->setSharedMaterials({shared, nullptr});
  // An inactive renderer's material has to receive the band as well.
  AddRenderer(fx, 0, false)->setSharedMaterials({own});
  auto elsewhere = GameObject::Create("other")->AddComponent<engine::SpriteRenderer>();
  elsewhere->setSharedMaterial(shared);
  // Sets the lower and upper limit on the shared materials themselves, not on copies for these
  // renderers.
  fx->AddComponent<ExpeditionParticle>()->SetWorldSide(-2.5f, 8.0f);
  for (const auto& m : {shared, own}) {
    EXPECT_FLOAT_EQ(m->GetFloat("_YminPosition"), -2.5f);
    EXPECT_FLOAT_EQ(m->GetFloat("_YmaxPosition"), 8.0f);
  }
  EXPECT_FLOAT_EQ(elsewhere->sharedMaterial()->GetFloat("_YmaxPosition"), 8.0f) << "shared with every user";
}

TEST_F(EffectObjectTest, TemplatesSetTheComponentsByTypeName) {
  auto& reg = engine::TypeRegistry::Instance();
  // Templates refer to components by these names, so renaming a class without keeping its
  // registered name would break them.
  for (const char* name : {"EffectObject", "SpineObject", "EffectAnimation", "EffectSuperBoom", "SpineAnimation",
                           "HangPoints", "ExpeditionParticle", "CreateBlurBackground"})
    EXPECT_TRUE(reg.Find(name)) << name;
  auto go = GameObject::Create("model");
  auto points = go->AddComponent<HangPoints>();
  auto head = GameObject::Create("head");
  const auto* field = reg.FindField("HangPoints", "hangPoints");
  ASSERT_TRUE(field);
  Args list = Args::Empty();
  list.push_back(Value(std::static_pointer_cast<engine::Object>(head->transform())));
  // A value of the wrong type keeps its place as an empty entry. Dropping it would shift the
  // indexes of the hang points after it.
  list.push_back(Value("not a transform"));
  field->set(points.get(), Value(list));
  ASSERT_EQ(points->hangPoints.size(), 2u);
  EXPECT_EQ(points->hangPoints[0].lock(), head->transform());
  EXPECT_FALSE(points->hangPoints[1].lock());
  // Reading the field back also returns both entries, including the empty one.
  EXPECT_EQ(field->get(points.get()).asArray().items().size(), 2u);
}

}  // namespace
