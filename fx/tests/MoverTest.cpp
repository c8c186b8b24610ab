// Timed moves (transform and character controller), their pooling and callbacks re-entering
// the list, and the Bezier mover with its point-count and type checks.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/Global.h"
#include "engine/object/GameObject.h"
#include "engine/object/Transform.h"
#include "engine/render/ParticleSystem.h"
#include "engine/render/Physics.h"
#include "engine/render/tests/RenderTestUtil.h"
#include "engine/runtime/Log.h"
#include "engine/runtime/Time.h"
#include "fx/BezierMove.h"
#include "fx/FxServices.h"
#include "fx/MoveManager.h"
#include "fx/tests/FxTestSupport.h"
#include "resources/PoolManager.h"

namespace {

using engine::Vector3;

class MoverTest : public fxtest::FxTest {
 protected:
  void SetUp() override {
    fxtest::FxTest::SetUp();
    Global::isLog = true;
    logId = engine::Debug::AddLogMessageReceived([this](const std::string& c, const std::string&, engine::LogType t) {
      if (t == engine::LogType::Error) errors.push_back(c);
    });
  }
  void TearDown() override {
    engine::Debug::RemoveLogMessageReceived(logId);
    fxtest::FxTest::TearDown();
  }
  // Advances real time and runs the after-frame tick as the root does.
  void Tick(double dt) {
    Frame(dt);
    service.UpdateMoves();
  }
  std::shared_ptr<MoveEntity> TransformMove(const std::shared_ptr<engine::Transform>& tf, Vector3 to, float time,
                                            MoveEntity::MoveCallBack cb = nullptr, Value data = Value()) {
    auto& mm = MoveManager::Instance();
    auto m = mm.Create();
    m->SetData(tf, Vector3{}, to, time, std::move(cb), std::move(data));
    mm.Add(m);
    return m;
  }

  FxEffectsService service;
  std::vector<std::string> errors;
  int logId = 0;
};

TEST_F(MoverTest, TransformMoveInterpolatesInRealTimeEndsExactlyOnceAndIsPooledNextTick) {
  auto tf = engine::GameObject::Create("box")->transform();
  int calls = 0;
  std::shared_ptr<MoveEntity> got;
  Value gotData;
  auto m = TransformMove(tf, {10, 0, 0}, 2.0f, [&](const std::shared_ptr<MoveEntity>& e, const Value& d) {
    ++calls;
    got = e;
    gotData = d;
  }, Value("payload"));
  engine::Time::setTimeScale(0.25f);  // real time: the scale does not matter
  Tick(0.5);
  engine::ExpectNear3(tf->localPosition(), {2.5f, 0, 0}, 1e-4f);
  Tick(1.0);
  engine::ExpectNear3(tf->localPosition(), {7.5f, 0, 0}, 1e-4f);
  EXPECT_EQ(calls, 0);
  Tick(0.75);  // past the end: exactly on the end point
  EXPECT_EQ(tf->localPosition(), Vector3(10, 0, 0));
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(got, m);
  EXPECT_EQ(gotData.asString(), "payload");
  EXPECT_FALSE(m->state);
  EXPECT_EQ(MoveManager::Instance().moveList.size(), 1u);  // pooled on the following tick
  Tick(0.1);
  EXPECT_EQ(calls, 1);
  EXPECT_TRUE(MoveManager::Instance().moveList.empty());
  EXPECT_EQ(MoveManager::Instance().pool.Count(), 1u);
  EXPECT_FALSE(m->callBack);
  EXPECT_FALSE(m->target);
  EXPECT_EQ(MoveManager::Instance().Create(), m);  // reused

  // Remove stops a running move without its callback.
  auto tf2 = engine::GameObject::Create("b2")->transform();
  auto r = TransformMove(tf2, {4, 0, 0}, 1.0f, [&](const std::shared_ptr<MoveEntity>&, const Value&) { ++calls; });
  Tick(0.25);
  MoveManager::Instance().Remove(r);
  MoveManager::Instance().Remove(nullptr);
  Tick(2.0);
  EXPECT_EQ(calls, 1);
  engine::ExpectNear3(tf2->localPosition(), {1, 0, 0}, 1e-4f);
  EXPECT_TRUE(MoveManager::Instance().moveList.empty());
}

TEST_F(MoverTest, CallbacksMayClearOrAddWhileTheListIsWalked) {
  auto& mm = MoveManager::Instance();
  auto a = engine::GameObject::Create("a")->transform();
  auto b = engine::GameObject::Create("b")->transform();
  auto c = engine::GameObject::Create("c")->transform();
  int ended = 0;
  TransformMove(a, {1, 0, 0}, 0.5f, [&](const std::shared_ptr<MoveEntity>&, const Value&) {
    ++ended;
    mm.Clear();  // takes every record, the one calling back included
  });
  TransformMove(b, {1, 0, 0}, 5.0f);
  Tick(1.0);
  EXPECT_EQ(ended, 1);
  EXPECT_TRUE(mm.moveList.empty());
  EXPECT_EQ(mm.pool.Count(), 2u);
  Tick(1.0);  // nothing left to step

  // An end callback that starts the next move: it runs on from the same walk.
  TransformMove(a, {2, 0, 0}, 0.5f, [&](const std::shared_ptr<MoveEntity>&, const Value&) {
    ++ended;
    TransformMove(c, {0, 0, 8}, 2.0f);
  });
  Tick(1.0);
  EXPECT_EQ(ended, 2);
  ASSERT_EQ(mm.moveList.size(), 2u);
  EXPECT_EQ(c->localPosition(), Vector3(0, 0, 0));  // stepped at its own start time
  Tick(1.0);
  engine::ExpectNear3(c->localPosition(), {0, 0, 4}, 1e-4f);
  EXPECT_EQ(mm.moveList.size(), 1u);
}

TEST_F(MoverTest, CharacterMovesEndByTimeAndADestroyedControllerEndsQuietlyAfterOneError) {
  engine::RegisterRenderTypes();
  auto& mm = MoveManager::Instance();
  auto wall = engine::GameObject::Create("wall");
  wall->transform()->setPosition({3, 0, 0});
  wall->AddComponent<engine::BoxCollider>();  // face at x = 2.5
  auto cc = engine::GameObject::Create("hero")->AddComponent<engine::CharacterController>();
  int calls = 0;
  auto cb = [&](const std::shared_ptr<MoveEntity>&, const Value&) { ++calls; };
  auto m = mm.Create();
  m->SetData(cc, Vector3{}, Vector3{10, 0, 0}, 2.0f, false, cb, Value());
  EXPECT_FLOAT_EQ(m->direction.x, 5.0f);  // a velocity
  mm.Add(m);
  for (int i = 0; i < 4; ++i) Tick(0.25);
  engine::ExpectNear3(cc->transform()->position(), {2, 0, 0}, 1e-4f);  // held by the wall
  EXPECT_EQ(calls, 0);
  for (int i = 0; i < 4; ++i) Tick(0.25);
  EXPECT_EQ(calls, 1);  // ended by time, short of the end point
  engine::ExpectNear3(cc->transform()->position(), {2, 0, 0}, 1e-4f);

  // The simple form walks with gravity.
  auto fall = engine::GameObject::Create("faller")->AddComponent<engine::CharacterController>();
  auto s = mm.Create();
  s->SetData(fall, Vector3{}, Vector3{0, 0, 4}, 1.0f, true, cb, Value());
  mm.Add(s);
  for (int i = 0; i < 2; ++i) Tick(0.25);
  EXPECT_NEAR(fall->transform()->position().z, 2.0f, 1e-4f);  // 4 units/s for two 0.25 s steps... minus none
  EXPECT_LT(fall->transform()->position().y, 0.0f);

  // Destroyed mid-move: one error line, no callback, pooled on the next tick.
  auto gone = engine::GameObject::Create("gone")->AddComponent<engine::CharacterController>();
  auto d = mm.Create();
  d->SetData(gone, Vector3{}, Vector3{1, 0, 0}, 5.0f, false, cb, Value());
  mm.Add(d);
  Tick(0.1);
  engine::Object::DestroyImmediate(gone->gameObject());
  errors.clear();
  const int before = calls;
  Tick(0.1);
  EXPECT_EQ(errors, (std::vector<std::string>{"character.gameObject == null"}));
  EXPECT_FALSE(d->state);
  Tick(0.1);
  Tick(10.0);
  EXPECT_EQ(errors.size(), 1u);
  EXPECT_EQ(calls, before + 1);  // only the simple move's own end
  for (const auto& e : mm.moveList) EXPECT_NE(e, d);
}

class BezierTest : public MoverTest {
 protected:
  std::shared_ptr<BezierMove> Mover() {
    auto go = engine::GameObject::Create("arrow");
    return go->AddComponent<BezierMove>();
  }
  static std::vector<Vector3> Points(size_t n) {
    std::vector<Vector3> p;
    for (size_t i = 0; i < n; ++i) p.push_back({static_cast<float>(i), static_cast<float>(i * i), 0});
    return p;
  }
  // The degree-5 Bezier curve of the first six points at t, in closed form.
  static Vector3 Curve(const std::vector<Vector3>& p, float t) {
    const float u = 1 - t;
    const float w[6] = {u * u * u * u * u, 5 * t * u * u * u * u, 10 * t * t * u * u * u,
                        10 * t * t * t * u * u, 5 * t * t * t * t * u, t * t * t * t * t};
    Vector3 r;
    for (int i = 0; i < 6; ++i) r += p[static_cast<size_t>(i)] * w[i];
    return r;
  }
};

TEST_F(BezierTest, DefaultPathTakes49StepsThenCallsBackReturnsToTheStartAndIsPooled) {
  auto mover = Mover();
  auto go = mover->gameObject();
  int calls = 0;
  mover->CallBack = [&] { ++calls; };
  const auto pts = Points(7);  // the seventh is ignored
  mover->StartMove(2, pts);
  ASSERT_TRUE(mover->isTrue);
  ASSERT_EQ(mover->line_pointList.size(), 50u);
  for (size_t i = 0; i < 50; ++i)
    engine::ExpectNear3(mover->line_pointList[i], Curve(pts, static_cast<float>(i) / 50.0f), 1e-3f);
  engine::ExpectNear3(mover->line_pointList.back(), Curve(pts, 0.98f), 1e-3f);  // t never reaches 1
  EXPECT_EQ(go->transform()->localPosition(), pts[0]);

  int steps = 0;
  std::vector<Vector3> visited;
  while (calls == 0 && steps < 200) {
    Frame(0.02);  // one step per frame: more than 0.01 s each
    visited.push_back(go->transform()->localPosition());
    ++steps;
  }
  EXPECT_EQ(steps, 49);
  EXPECT_EQ(calls, 1);
  engine::ExpectNear3(visited[47], mover->line_pointList[48], 1e-5f);
  EXPECT_EQ(go->transform()->localPosition(), mover->line_pointList[0]);
  EXPECT_TRUE(mover->moveEnd);
  EXPECT_FALSE(mover->ball.lock());
  EXPECT_FALSE(go->activeSelf());  // back in the object pool
  EXPECT_EQ(PoolManager::Instance().PoolCount("arrow"), 1u);
  Frames(5, 0.02);
  EXPECT_EQ(calls, 1);

  // Frames shorter than the step time wait: at most one step per frame, after 0.01 s.
  auto slow = Mover();
  slow->StartMove(1, pts);
  Frame(0.004);
  Frame(0.004);
  EXPECT_EQ(slow->item, 1);
  Frame(0.004);
  EXPECT_EQ(slow->item, 2);
}

TEST_F(BezierTest, OtherTypesAndFewerThanSixPointsLogAndMakeNoPath) {
  struct Case {
    int32_t type;
    size_t points;
    bool path;
    bool logs;
  };
  const Case cases[] = {{3, 6, false, true}, {1, 0, false, true}, {1, 5, false, true}, {1, 6, true, false}};
  for (const auto& c : cases) {
    errors.clear();
    auto mover = Mover();
    auto tf = mover->transform();
    tf->setLocalPosition({-7, -7, -7});
    mover->StartMove(c.type, Points(c.points));
    EXPECT_EQ(mover->isTrue, c.path) << c.type << " " << c.points;
    EXPECT_EQ(errors.size(), c.logs ? 1u : 0u) << c.type << " " << c.points;
    // The object stands on the first point, or where it was with no points.
    EXPECT_EQ(tf->localPosition(), c.points ? Vector3(0, 0, 0) : Vector3(-7, -7, -7));
    Frames(3, 0.02);
    if (!c.path) {
      EXPECT_EQ(tf->localPosition(), c.points ? Vector3(0, 0, 0) : Vector3(-7, -7, -7));
    }
  }
  EXPECT_EQ(errors.size(), 0u);
  auto third = Mover();
  third->StartMove(3, Points(6));
  EXPECT_EQ(errors, (std::vector<std::string>{"暂不支持其他移动类型"}));

  // A path of one or no points ends at once without reading past it.
  for (int32_t count : {0, 1}) {
    auto tiny = Mover();
    tiny->pointCount = count;
    int calls = 0;
    tiny->CallBack = [&] { ++calls; };
    tiny->StartMove(1, Points(6));
    Frame(0.02);
    EXPECT_EQ(calls, 1) << count;
  }
}

TEST_F(BezierTest, TestModeLoopsAndDrawsTheLiveCurveOfItsChildren) {
  auto parent = engine::GameObject::Create("points")->transform();
  const auto pts = Points(6);
  for (const auto& p : pts) {
    auto child = engine::GameObject::Create("p")->transform();
    child->SetParent(parent, false);
    child->setPosition(p);
  }
  auto ballObj = engine::GameObject::Create("ball");
  auto go = engine::GameObject::CreateTemplate("author");
  auto lr = go->AddComponent<engine::LineRenderer>();
  auto mover = go->AddComponent<BezierMove>();
  mover->_test = true;
  mover->line = lr;
  mover->points = parent;
  mover->ball = ballObj;
  mover->pointCount = 10;
  auto live = engine::GameObject::Instantiate(go);
  auto m = live->GetComponent<BezierMove>();
  ASSERT_TRUE(m->isTrue);
  EXPECT_EQ(m->point_tranList.size(), 6u);
  EXPECT_EQ(ballObj->transform()->localPosition(), pts[0]);
  auto line = live->GetComponent<engine::LineRenderer>();
  EXPECT_FLOAT_EQ(line->startWidth, 0.1f);
  int calls = 0;
  m->CallBack = [&] { ++calls; };
  Frames(25, 0.02);  // more than one lap of 9 steps
  EXPECT_EQ(calls, 0);
  EXPECT_FALSE(m->moveEnd);
  EXPECT_EQ(line->positionCount(), 10);
  EXPECT_EQ(line->startColor, engine::Color::red());
  // Moving a control point bends the drawn curve on the next frame.
  parent->GetChild(5)->setPosition({100, 0, 0});
  Frame(0.02);
  engine::ExpectNear3(line->GetPosition(9), Curve({pts[0], pts[1], pts[2], pts[3], pts[4], {100, 0, 0}}, 0.9f), 1e-3f);
}

}  // namespace
