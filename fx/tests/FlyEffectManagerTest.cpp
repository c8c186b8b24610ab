/*
 * Ticks the fly effect manager by hand and checks where a flying object stands, when its arrival
 * callback runs and when the flight leaves the list. A test first registers a target for a type
 * with RegData, then starts a particle flight (PlayPos, PlayXYZ) or sends off an existing object
 * (PlayTF), and calls Update once per expected step. With a step count n of zero or more and a
 * live target, a flight takes n + 1 placing ticks, one callback tick and one tick that drops it.
 * Expected points come from the flight's own fields, and the manager is a singleton, so the tests
 * rely on the base fixture's resets.
 */
#include "fx/FlyEffectManager.h"

#include <gtest/gtest.h>

#include "core/GameUtilsScene.h"
#include "core/Global.h"
#include "engine/assets/Assets.h"
#include "engine/lua/LuaState.h"
#include "engine/luaglue/BindingSets.h"
#include "engine/object/GameObject.h"
#include "engine/render/Camera.h"
#include "engine/render/ParticleSystem.h"
#include "fx/FxBindings.h"
#include "fx/FxServices.h"
#include "fx/tests/FxTestSupport.h"
#include "resources/ResourceConfig.h"
#include "resources/ResourceManager.h"

namespace {

using engine::GameObject;
using engine::Vector3;
using TransformPtr = std::shared_ptr<engine::Transform>;

// The text in what is printed on a mismatch; loops pass the tick or step in it, since the failing
// line alone would not tell which round went wrong.
void ExpectNear(const Vector3& a, const Vector3& b, const std::string& what = "") {
  EXPECT_NEAR(a.x, b.x, 1e-4f) << what;
  EXPECT_NEAR(a.y, b.y, 1e-4f) << what;
  EXPECT_NEAR(a.z, b.z, 1e-4f) << what;
}

// A scene camera and an interface camera (so that scene positions convert to UI positions),
// the effect root, a target and a loaded particle effect "coin".
class FlyEffectManagerTest : public fxtest::FxTest {
 protected:
  // The base SetUp must come first: it resets the resource facade, the globals and the scene
  // services, so a loader, camera or effect root installed before it would be lost.
  void SetUp() override {
    FxTest::SetUp();
    ResourcesManager::instance().SetLoader(std::make_shared<fxtest::RecordingLoader>());
    auto main = Camera("Main", {0, 0, -10}, false);
    Global::mainCamera = std::static_pointer_cast<engine::Component>(main);
    auto ui = Camera("UI", {0, 0, -10}, true);
    GameUtils::SceneServices s;
    // The lambda owns a reference to the interface camera, which keeps it alive after this local
    // goes out of scope.
    s.uiCamera = [ui] { return ui; };
    GameUtils::SetSceneServices(s);
    effectRoot = GameObject::Create("GameEffect");
    Global::gameEffect = effectRoot->transform();
    target = GameObject::Create("target")->transform();
    target->setPosition({1, 2, 0});
    AddTemplate("coin");
  }
  static std::shared_ptr<engine::Camera> Camera(const char* name, const Vector3& pos, bool ortho) {
    auto go = GameObject::Create(name);
    go->transform()->setPosition(pos);
    auto cam = go->AddComponent<engine::Camera>();
    cam->setOrthographic(ortho);
    cam->setOrthographicSize(1);
    return cam;
  }
  void AddTemplate(const std::string& id) { fxtest::AddParticleTemplate(id, templates); }
  FlyEffectManager& fm() { return FlyEffectManager::Instance(); }
  ParticleManager& pm() { return ParticleManager::Instance(); }
  // A callback that records the transforms it is given.
  FlyEffect::CallBack Record() {
    // Captures the raw fixture pointer, so the callback may only run while the fixture lives. A
    // null transform is recorded too, which lets tests check for arrivals without an object.
    return [this](const TransformPtr& tf) { arrived.push_back(tf); };
  }
  // Recomputes the point a flight should have at a step index. For a scene flight both the start
  // and the control point are converted to UI space, while the target is used as given because it
  // is already there. The random-looking sideways offset is read from the flight, so no path has
  // to be hard coded.
  static Vector3 Bezier(const FlyEffect& f, const Vector3& to, int index) {
    Vector3 p0 = f.startPos, p1 = f.startPos + f.bezierOffset;
    if (f.is3D) {
      p0 = GameUtils::World2UIPosition(p0);
      p1 = GameUtils::World2UIPosition(p1);
    }
    // A step count of 0 would divide by zero; t = 1 puts the single step on the target. Otherwise
    // index 10 of 40 gives t = 0.25.
    const float t = f.bezierMaxPoint == 0 ? 1.0f : static_cast<float>(index) / static_cast<float>(f.bezierMaxPoint);
    return GameUtils::GetBezier2Pos(p0, p1, to, t);
  }
  TransformPtr Object(const Vector3& at) {
    auto tf = GameObject::Create("flyer")->transform();
    tf->setPosition(at);
    return tf;
  }

  std::shared_ptr<GameObject> effectRoot;
  TransformPtr target;
  // Owns the templates for the length of a test, because the resource entries refer to them
  // weakly.
  std::vector<std::shared_ptr<engine::Template>> templates;
  // Transforms in order of arrival; a test that runs several rounds clears it between them.
  std::vector<TransformPtr> arrived;
};

// Covers the full life of a particle flight with its default of 40 steps, from the placement at
// launch to the return to the pool.
TEST_F(FlyEffectManagerTest, ParticleFlightShows41PositionsCallsBackOnTick42AndReturnsTheEffectOnTick43) {
  fm().RegData(FlyEffectType::Exp, target, "coin");
  const Vector3 start{-2, -3, 5};
  fm().PlayPos(FlyEffectType::Exp, start, Record());
  ASSERT_EQ(fm().flyEftList().size(), 1u);
  const auto flight = fm().flyEftList()[0];
  auto entity = flight->particle;
  ASSERT_TRUE(entity && entity->obj);
  auto tf = entity->transform.lock();
  EXPECT_EQ(tf->parent(), effectRoot->transform());
  EXPECT_EQ(entity->renderQueueIndex, 0);
  EXPECT_TRUE(entity->isUI);
  // The effect is placed by PlayPos itself, before any tick, so it does not show at a wrong place
  // until the first Update.
  ExpectNear(tf->position(), GameUtils::World2UIPosition(start), "placed at the start");
  EXPECT_EQ(flight->bezierMaxPoint, 40);
  EXPECT_TRUE(flight->is3D);
  // The sideways offset is checked only as a range, while the upward offset is exact.
  EXPECT_GE(flight->bezierOffset.x, -3.0f);
  EXPECT_LE(flight->bezierOffset.x, 3.0f);
  EXPECT_EQ(flight->bezierOffset.y, 5.0f);
  // Tick 1 uses index 0, which is the start again, and tick 41 uses index 40, where t = 1 gives
  // the target. Hence 41 positions for 40 steps.
  for (int tick = 1; tick <= 41; ++tick) {
    fm().Update();
    ExpectNear(tf->position(), Bezier(*flight, target->position(), tick - 1), "tick " + std::to_string(tick));
  }
  ExpectNear(tf->position(), target->position(), "the last position is the target");
  EXPECT_TRUE(arrived.empty());
  fm().Update();  // 42
  ASSERT_EQ(arrived.size(), 1u);
  EXPECT_EQ(arrived[0], tf);
  // The effect is still out of the pool while its callback runs, so the callback receives a
  // transform that is in use. The return waits one more tick.
  EXPECT_FALSE(pm().Pool("coin"));
  fm().Update();  // 43
  EXPECT_TRUE(fm().flyEftList().empty());
  ASSERT_TRUE(pm().Pool("coin"));
  EXPECT_EQ(pm().Pool("coin")->back(), entity);
  EXPECT_EQ(arrived.size(), 1u);
}

TEST_F(FlyEffectManagerTest, RegistrationsDecideWhatFlies) {
  const Vector3 start{0, 0, 5};
  fm().PlayPos(FlyEffectType::FightPower, start, Record());  // nothing registered
  fm().PlayTF(FlyEffectType::FightPower, Object({}), Record(), 5);
  EXPECT_TRUE(fm().flyEftList().empty());
  fm().RegData(FlyEffectType::FightPower, target, "");
  EXPECT_FALSE(fm().particleDic().count(FlyEffectType::FightPower));
  fm().PlayPos(FlyEffectType::FightPower, start, Record());  // a target but no particle id: nothing
  fm().PlayXYZ(FlyEffectType::FightPower, 0, 0, 5, Record());
  EXPECT_TRUE(fm().flyEftList().empty());
  // The refused calls must not have taken an effect either, or it would be left behind with no
  // flight to return it.
  EXPECT_TRUE(pm().particleList().empty() && !pm().Pool("coin"));
  fm().PlayTF(FlyEffectType::FightPower, Object({}), Record(), 5);  // an object flight needs only the target
  EXPECT_EQ(fm().flyEftList().size(), 1u);
  // An empty id keeps the one registered before; a new one replaces it.
  fm().RegData(FlyEffectType::RankDamond, target, "coin");
  fm().RegData(FlyEffectType::RankDamond, target, "");
  EXPECT_EQ(fm().particleDic().at(FlyEffectType::RankDamond), "coin");
  fm().RegData(FlyEffectType::RankDamond, target, "star");
  EXPECT_EQ(fm().particleDic().at(FlyEffectType::RankDamond), "star");
  fm().PlayXYZ(FlyEffectType::RankDamond, 0, 0, 5, Record());
  ASSERT_EQ(fm().flyEftList().size(), 2u);
  // No template exists for "star", yet the flight starts: the id decides, not whether the resource
  // is loaded.
  EXPECT_EQ(fm().flyEftList()[1]->particle->id, "star");
  // The start is stored in scene coordinates; conversion to UI space happens when a position is
  // worked out.
  EXPECT_EQ(fm().flyEftList()[1]->startPos, (Vector3{0, 0, 5}));
  // With the values 1, 2, 3 and 4 the sum is 1 + 20 + 300 + 4000 = 4321. The numbers matter
  // because scripts pass them as plain integers.
  EXPECT_EQ(FlyEffectType::Exp + FlyEffectType::FightPower * 10 + FlyEffectType::RankDamond * 100 +
                FlyEffectType::PrayProperty * 1000,
            4321);
}

TEST_F(FlyEffectManagerTest, AnObjectFlightFollowsAMovingTarget) {
  fm().RegData(FlyEffectType::PrayProperty, target, "");
  auto flyer = Object({3, -1, 0});
  fm().PlayTF(FlyEffectType::PrayProperty, flyer, Record(), 4);
  const auto flight = fm().flyEftList()[0];
  // An object flight already lives in UI space, so its start is not converted, and its curve
  // offsets are far smaller than those of a scene flight.
  EXPECT_FALSE(flight->is3D);
  EXPECT_EQ(flight->startPos, (Vector3{3, -1, 0}));
  EXPECT_GE(flight->bezierOffset.x, -0.5f);
  EXPECT_LE(flight->bezierOffset.x, 0.5f);
  EXPECT_EQ(flight->bezierOffset.y, 0.5f);
  for (int step = 0; step <= 4; ++step) {
    // Moving the target before each tick shows that its position is read afresh at every step. At
    // step 4, t = 1 and the target is at (4, 6, 0), so the flyer ends there and not where the
    // target was at launch.
    target->setPosition({static_cast<float>(step), 10.0f - static_cast<float>(step), 0});
    fm().Update();
    ExpectNear(flyer->position(), Bezier(*flight, target->position(), step), "step " + std::to_string(step));
  }
  ExpectNear(flyer->position(), {4, 6, 0});
  fm().Update();
  EXPECT_EQ(arrived, (std::vector<TransformPtr>{flyer}));
}

TEST_F(FlyEffectManagerTest, ClearCallsBackAtOnceWhereTheFlightStandsAndKeepsTheRegistrations) {
  fm().RegData(FlyEffectType::Exp, target, "coin");
  // The callback captures this local by reference, which works because Clear runs it before the
  // test returns.
  Vector3 calledAt;
  fm().PlayPos(FlyEffectType::Exp, {0, 0, 5}, [&](const TransformPtr& tf) {
    arrived.push_back(tf);
    calledAt = tf->position();
  });
  auto entity = fm().flyEftList()[0]->particle;
  auto tf = entity->transform.lock();
  // Five ticks bring the flight to index 4, t = 0.1, so it is well short of the target when Clear
  // ends it.
  for (int i = 0; i < 5; ++i) fm().Update();
  const Vector3 there = tf->position();
  fm().Clear();
  ASSERT_EQ(arrived, (std::vector<TransformPtr>{tf}));
  EXPECT_EQ(calledAt, there);  // before the effect went back to its pool
  EXPECT_TRUE(fm().flyEftList().empty());
  ASSERT_TRUE(pm().Pool("coin"));
  EXPECT_EQ(fm().targetDic().count(FlyEffectType::Exp), 1u);
  // A second Clear and a further tick find an empty list and must not call back again.
  fm().Clear();
  fm().Update();
  EXPECT_EQ(arrived.size(), 1u);
  // Dispose forgets the registrations as well.
  fm().Dispose();
  EXPECT_TRUE(fm().targetDic().empty() && fm().particleDic().empty());
}

// An arrival callback may clear the manager or start flights while the manager walks its list.
TEST_F(FlyEffectManagerTest, ArrivalCallbacksMayClearTheManagerOrStartFlights) {
  fm().RegData(FlyEffectType::Exp, target, "");
  std::vector<std::string> calls;
  // With a step count of -1 the first flight arrives on the first tick. Its callback clears the
  // list being walked, which calls the second flight's callback at once, four or more ticks early.
  // The first must not be called again by that Clear, hence exactly two calls.
  fm().PlayTF(FlyEffectType::Exp, Object({}), [&](const TransformPtr&) {
    calls.push_back("first");
    fm().Clear();
  }, -1);
  fm().PlayTF(FlyEffectType::Exp, Object({}), [&](const TransformPtr&) { calls.push_back("second"); }, 5);
  fm().Update();
  EXPECT_EQ(calls, (std::vector<std::string>{"first", "second"}));
  EXPECT_TRUE(fm().flyEftList().empty());
  fm().Update();
  EXPECT_EQ(calls.size(), 2u);

  // A flight started from a callback waits for the next tick.
  auto later = Object({5, 5, 0});
  fm().PlayTF(FlyEffectType::Exp, Object({}), [&](const TransformPtr&) {
    fm().PlayTF(FlyEffectType::Exp, later, nullptr, 2);
  }, -1);
  fm().Update();
  // Two entries: the arrived flight stays listed until the next tick, and the new one is appended
  // behind it without being stepped in the same walk.
  ASSERT_EQ(fm().flyEftList().size(), 2u);
  EXPECT_EQ(fm().flyEftList()[1]->bezierIndex, 0);
  fm().Update();  // the first is dropped, the second takes its first step
  ASSERT_EQ(fm().flyEftList().size(), 1u);
  EXPECT_EQ(fm().flyEftList()[0]->bezierIndex, 1);
}

TEST_F(FlyEffectManagerTest, StepCountsOfZeroAndBelow) {
  fm().RegData(FlyEffectType::Exp, target, "");
  // The number of placing ticks is max(0, maxPoint + 1): 0 gives one, straight onto the target; 1
  // gives two, start and target; -1 and -7 give none, so the first tick calls back with the object
  // untouched.
  struct Case {
    int32_t maxPoint;
    int positions;  // ticks that place the object before the callback tick
  } cases[] = {{0, 1}, {-1, 0}, {-7, 0}, {1, 2}};
  for (const auto& c : cases) {
    arrived.clear();
    auto flyer = Object({-4, 0, 0});
    fm().PlayTF(FlyEffectType::Exp, flyer, Record(), c.maxPoint);
    for (int i = 0; i < c.positions; ++i) {
      fm().Update();
      EXPECT_TRUE(arrived.empty()) << c.maxPoint;
    }
    if (c.positions > 0) ExpectNear(flyer->position(), target->position(), std::to_string(c.maxPoint));
    else EXPECT_EQ(flyer->position(), (Vector3{-4, 0, 0})) << c.maxPoint;
    fm().Update();
    EXPECT_EQ(arrived, (std::vector<TransformPtr>{flyer})) << c.maxPoint;
    // This tick drops the finished flight, so the next case starts with an empty list.
    fm().Update();
    EXPECT_TRUE(fm().flyEftList().empty()) << c.maxPoint;
  }
}

TEST_F(FlyEffectManagerTest, AnEffectWhoseTemplateIsNotLoadedYetFliesOnScheduleAndIsPlacedOnceLoaded) {
  for (bool loads : {true, false}) {
    SCOPED_TRACE(loads);
    arrived.clear();
    // Separate ids keep the rounds apart: "never" gets no template, so the second flight runs its
    // whole course without an object.
    const std::string id = loads ? "late" : "never";
    fm().RegData(FlyEffectType::Exp, target, id);
    fm().PlayPos(FlyEffectType::Exp, {0, 0, 5}, Record());
    const auto flight = fm().flyEftList().back();
    auto entity = flight->particle;
    EXPECT_FALSE(entity->transform.lock());
    ASSERT_EQ(pm().loadList().size(), 1u);
    for (int tick = 1; tick <= 10; ++tick) fm().Update();  // nothing to place yet
    if (loads) {
      // The template is registered before the load is reported, so that LoadComplete can create
      // the object from it.
      AddTemplate(id);
      pm().LoadComplete(id);
      ASSERT_TRUE(entity->transform.lock());
    }
    // The steps counted while waiting are not repeated: 10 + 31 ticks still make 41, and the late
    // effect joins the curve at index 10.
    for (int tick = 11; tick <= 41; ++tick) fm().Update();
    if (loads) ExpectNear(entity->transform.lock()->position(), target->position());
    fm().Update();  // 42: the callback, with the effect's transform or none
    ASSERT_EQ(arrived.size(), 1u);
    EXPECT_EQ(arrived[0], entity->transform.lock());
    EXPECT_EQ(static_cast<bool>(arrived[0]), loads);
    fm().Update();  // 43: back to the particle manager, off its wait list
    EXPECT_TRUE(fm().flyEftList().empty());
    // In the second round the load never completes, so ending the flight has to take the effect
    // off the wait list; otherwise it would stay there and break the size check of a later round.
    EXPECT_TRUE(pm().loadList().empty());
    EXPECT_TRUE(entity->pooled);
  }
}

TEST_F(FlyEffectManagerTest, AFlightWhoseTargetIsGoneEndsWhereItStands) {
  auto gone = GameObject::Create("gone")->transform();
  fm().RegData(FlyEffectType::Exp, gone, "");
  auto flyer = Object({0, 0, 0});
  fm().PlayTF(FlyEffectType::Exp, flyer, Record(), 10);
  // Step 0 has t = 0, so the flyer is set on its own start before the target disappears.
  fm().Update();
  const Vector3 there = flyer->position();
  engine::Object::DestroyImmediate(gone->gameObject());
  fm().Update();  // no exception from the after-frame tick: the flight ends
  EXPECT_EQ(arrived, (std::vector<TransformPtr>{flyer}));
  EXPECT_EQ(flyer->position(), there);
  fm().Update();
  EXPECT_TRUE(fm().flyEftList().empty());
  // A destroyed flying object: the steps place nothing and the flight still ends on time.
  fm().RegData(FlyEffectType::Exp, target, "");
  auto doomed = Object({});
  fm().PlayTF(FlyEffectType::Exp, doomed, Record(), 1);
  engine::Object::DestroyImmediate(doomed->gameObject());
  for (int tick = 1; tick <= 3; ++tick) fm().Update();  // two steps, then the callback
  EXPECT_EQ(arrived.size(), 2u);
  // The test still holds a pointer to the destroyed transform, but the callback gets null, so
  // callbacks must be ready for that.
  EXPECT_FALSE(arrived[1]);
  fm().Update();
  EXPECT_TRUE(fm().flyEftList().empty());
}

TEST_F(FlyEffectManagerTest, TheRootsAfterFrameTickAndLuaDriveTheManager) {
  fm().RegData(FlyEffectType::Exp, target, "");
  auto flyer = Object({});
  fm().PlayTF(FlyEffectType::Exp, flyer, Record(), 3);
  // The service holds no flights of its own here; a fresh instance advances the flight started
  // through the singleton.
  FxEffectsService service;
  service.UpdateFlyEffects();
  EXPECT_EQ(fm().flyEftList()[0]->bezierIndex, 1);

  auto lua = fxtest::FxLua();
  lua->setGlobal("target", Value(target));
  lua->setGlobal("flyer", Value(flyer));
  // The types are bare numbers, 2 for FightPower and 3 for RankDamond. One particle flight omits
  // the callback and the other passes nil, and both must be accepted. The variable got is global
  // so that the next chunk can read it.
  lua->doString(R"(
    got = nil
    local m = FlyEffectManager.Instance
    m:RegData(2, target)
    m:RegData(3, target, "coin")
    m:PlayTF(2, flyer, function(tf) got = tf end, 4)
    m:PlayXYZ(3, 0, 0, 5)
    m:PlayPos(3, Vector3.New(0, 0, 5), nil)
    m:Clear()
  )");
  EXPECT_EQ(lua->doString("return got == flyer").at(0).toBool(), true);
  EXPECT_EQ(arrived.size(), 1u);  // the native flight's callback ran in the same Clear
  EXPECT_EQ(fm().particleDic().at(3), "coin");
  EXPECT_TRUE(fm().flyEftList().empty());
  // Both particle flights were in the air together, so they needed two separate effects, and Clear
  // returned both to one pool.
  EXPECT_EQ(pm().Pool("coin")->size(), 2u);
  lua.reset();
}

}  // namespace
