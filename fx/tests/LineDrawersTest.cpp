// The curved line (points, follow, rebuild requests, colours, Lua), the pointer-drawn line and
// the selection rectangle with its recorded GL quad.
#include "fx/LineDrawers.h"

#include "engine/lua/LuaState.h"
#include "engine/luaglue/BindingSets.h"
#include "engine/object/GameObject.h"
#include "engine/object/Transform.h"
#include "engine/render/Camera.h"
#include "engine/render/CameraRender.h"
#include "engine/render/Material.h"
#include "engine/render/ParticleSystem.h"
#include "engine/render/RenderSettings.h"
#include "engine/runtime/Input.h"
#include "engine/runtime/Log.h"
#include "fx/FxBindings.h"
#include "fx/tests/FxTestSupport.h"

namespace {

using engine::GL;
using engine::InputEvent;
using engine::Vector3;

using fxtest::ExpectNear;

// Reference value for the tests: a quadratic Bezier with weights (1-t)², 2t(1-t) and t², which add
// up to 1. For p0, p1, p2 at t = 0.5 it gives (1, 1, 0.25), so the curve is pulled towards b
// without touching it.
Vector3 Bezier(const Vector3& a, const Vector3& b, const Vector3& c, float t) {
  return a * ((1 - t) * (1 - t)) + b * (2 * t * (1 - t)) + c * (t * t);
}

// Tests for three drawing components that depend on static engine state: input, cameras, recorded
// GL calls and camera rendering. That state is reset before and after each test, so no held
// button, main camera or recorded quad carries over.
class LineDrawersTest : public fxtest::FxTest {
 protected:
  void SetUp() override {
    FxTest::SetUp();
    engine::Input::ResetForTests();
    engine::Camera::ResetForTests();
    GL::ResetForTests();
    engine::CameraRender::ResetForTests();
  }
  void TearDown() override {
    engine::Input::ResetForTests();
    engine::Camera::ResetForTests();
    GL::ResetForTests();
    engine::CameraRender::ResetForTests();
    FxTest::TearDown();
  }
  // The main camera 10 units in front of the origin, looking along +Z.
  std::shared_ptr<engine::Camera> MainCamera() {
    auto go = engine::GameObject::Create("Main Camera");
    go->setTag("MainCamera");
    // From z = -10 a screen depth of 10 lands on the plane z = 0, which the pointer tests rely on
    // when they turn pixels back into world points.
    go->transform()->setPosition(Vector3(0, 0, -10));
    return go->AddComponent<engine::Camera>();
  }
  std::shared_ptr<DrawLineRender> Curve() {
    auto go = engine::GameObject::Create("Curve");
    auto line = go->AddComponent<engine::LineRenderer>();
    // The line renderer and its material are in place before DrawLineRender is added. The
    // component then uses this renderer instead of adding one without a material, on which
    // SetColor would raise.
    line->setSharedMaterial(std::make_shared<engine::Material>("Line", "Particles/Additive"));
    return go->AddComponent<DrawLineRender>();
  }
  // Queues the event and runs one frame, because components see injected input only during a
  // frame. Press, Drag and Release therefore take one frame each.
  void Press(float x, float y) {
    engine::Input::Inject(InputEvent::MouseDown(0, x, y));
    Frame();
  }
  void Drag(float x, float y) {
    engine::Input::Inject(InputEvent::MouseMove(x, y));
    Frame();
  }
  void Release() {
    engine::Input::Inject(InputEvent::MouseUp(0));
    Frame();
  }

  // The three points differ in x, y and z, so a mix-up of axes or of the point order changes the
  // sampled positions.
  const Vector3 p0{0, 0, 0}, p1{1, 2, 0}, p2{2, 0, 1};
};

// ---- DrawLineRender ---------------------------------------------------------------------------

TEST_F(LineDrawersTest, TwentyPointsOfTheCurveStopShortOfItsEnd) {
  auto c = Curve();
  auto line = c->lineRenderer();
  ASSERT_TRUE(line);
  EXPECT_TRUE(line->useWorldSpace);
  EXPECT_EQ(line->startWidth, 0.05f);
  EXPECT_EQ(line->endWidth, 0.05f);
  EXPECT_EQ(line->endColor, engine::Color::white());
  c->transform()->setPosition(Vector3(3, 0, 0));
  c->SetPoints(p0, p1, p2);
  ASSERT_EQ(line->positionCount(), 20);
  ExpectNear(line->GetPosition(0), p0);
  ExpectNear(line->GetPosition(19), Bezier(p0, p1, p2, 0.95f));
  ExpectNear(line->GetPosition(10), Bezier(p0, p1, p2, 0.5f));
  // SetPoints also records where the object stands, so that following measures later moves from
  // here and does not add the 3 units to the curve.
  EXPECT_EQ(c->lastPosition, Vector3(3, 0, 0));
  // A line renderer is added when the object has none.
  auto bare = engine::GameObject::Create("Bare")->AddComponent<DrawLineRender>();
  // The component adds the renderer itself as it is created; no frame has run yet.
  EXPECT_TRUE(bare->gameObject()->GetComponent<engine::LineRenderer>());
}

TEST_F(LineDrawersTest, TheLineFollowsItsObjectUntilItsCountChanges) {
  auto c = Curve();
  auto line = c->lineRenderer();
  c->SetPoints(p0, p1, p2);
  // A copy, not a reference, so it keeps the original positions while the line moves.
  const auto before = line->positions();
  c->transform()->setPosition(Vector3(1, 0, 0));
  Frame();
  // Each frame adds the object's movement since lastPosition to every point; the curve is not
  // computed again.
  for (int i = 0; i < 20; ++i) ExpectNear(line->GetPosition(i), before[i] + Vector3(1, 0, 0));
  EXPECT_EQ(c->lastPosition, Vector3(1, 0, 0));
  Frame();  // no move: no change
  ExpectNear(line->GetPosition(5), before[5] + Vector3(1, 0, 0));
  // The line still has 20 points while maxCount now says 10. As the two differ, the move to x = 2
  // is not applied and the points stay at an offset of 1.
  c->maxCount = 10;
  c->transform()->setPosition(Vector3(2, 0, 0));
  Frame();
  ExpectNear(line->GetPosition(5), before[5] + Vector3(1, 0, 0));
}

TEST_F(LineDrawersTest, ARebuildRequestIsServedOnceAfterTheNextFrame) {
  auto c = Curve();
  auto line = c->lineRenderer();
  // A new component starts with a request pending, so the first frame already tries to build from
  // testPoints.
  EXPECT_TRUE(c->reCalculate);
  Frame();  // no control points: the request just ends
  EXPECT_FALSE(c->reCalculate);
  EXPECT_EQ(line->positionCount(), 0);
  c->transform()->setPosition(Vector3(5, 0, 0));
  c->testPoints = {p0, p1, p2};
  c->maxCount = 4;
  c->reCalculate = true;
  Frame();
  EXPECT_FALSE(c->reCalculate);
  ASSERT_EQ(line->positionCount(), 4);
  ExpectNear(line->GetPosition(3), Bezier(p0, p1, p2, 0.75f));
  // The rebuild writes the control points as they are and leaves lastPosition at the origin
  // although the object is at x = 5. Only SetPoints and following update it.
  EXPECT_EQ(c->lastPosition, Vector3(0, 0, 0));  // untouched by a rebuild
  // Two control points: no change.
  c->testPoints = {p0, p2};
  c->maxCount = 8;
  c->reCalculate = true;
  Frame();
  EXPECT_FALSE(c->reCalculate);
  EXPECT_EQ(line->positionCount(), 4);
  // A curve of one point sets only the count.
  c->maxCount = 1;
  // The points go in reversed so that a write would show: the first sample would be p2. Position 0
  // still holds p0 from the earlier rebuild, which proves that only the count was set.
  c->SetPoints(p2, p1, p0);
  ASSERT_EQ(line->positionCount(), 1);
  ExpectNear(line->GetPosition(0), p0);
}

TEST_F(LineDrawersTest, AColourGoesToTheEndsAndTheLinesMaterial) {
  auto c = Curve();
  const engine::Color red(1, 0, 0, 0.5f);
  c->SetColor(red);
  auto line = c->lineRenderer();
  EXPECT_EQ(line->startColor, red);
  EXPECT_EQ(line->endColor, red);
  // material() is the line's own material, so the colour has to reach it as well as the two end
  // colours.
  EXPECT_EQ(line->material()->color(), red);
  auto bare = engine::GameObject::Create("Bare")->AddComponent<DrawLineRender>();
  // The renderer this object was given has no material, so there is nothing to colour and the call
  // raises.
  EXPECT_THROW(bare->SetColor(red), ScriptError);
}

TEST_F(LineDrawersTest, LuaSetsTheCurvesFieldsAndPoints) {
  engine::lua::BindingSets sets;
  engine::lua::AddEngineBindings(sets);
  AddFxBindings(sets);
  auto lua = std::make_unique<engine::lua::LuaState>();
  sets.RegisterAll(*lua);
  auto c = Curve();
  lua->setGlobal("c", Value(std::static_pointer_cast<engine::Object>(c)));
  // The order matters: maxCount is set before SetPoints, which samples at once and so gives five
  // points. testPoints only takes effect in the next frame, through reCalculate.
  lua->doString(R"(
    c.maxCount = 5
    c.lineWidth = 0.2
    c.lineColor = Color(0, 1, 0, 1)
    c:SetPoints(Vector3(0, 0, 0), Vector3(1, 2, 0), Vector3(2, 0, 1))
    c.testPoints = { Vector3(0, 0, 0), Vector3(1, 1, 1), Vector3(2, 2, 2) }
    c.reCalculate = true
    n = #c.testPoints
  )");
  EXPECT_EQ(c->maxCount, 5);
  EXPECT_FLOAT_EQ(c->lineWidth, 0.2f);
  EXPECT_EQ(c->lineColor, engine::Color(0, 1, 0, 1));
  EXPECT_EQ(c->lineRenderer()->positionCount(), 5);
  EXPECT_EQ(lua->doString("return n").at(0).toInt32(), 3);
  Frame();
  // The last of five points is at t = 4/5. On three evenly spaced points in a line that gives 2 *
  // 0.8 = 1.6 on each axis. The curve from SetPoints would give (1.6, 0.64, 0.64) there, so the
  // rebuild has replaced it.
  ExpectNear(c->lineRenderer()->GetPosition(4), Vector3(1.6f, 1.6f, 1.6f));
  lua.reset();
}

// ---- DrawLine ----------------------------------------------------------------------------------

TEST_F(LineDrawersTest, DraggingAddsPointsAwayFromTheLastOne) {
  auto cam = MainCamera();
  auto go = engine::GameObject::Create("Pen");
  auto pen = go->AddComponent<DrawLine>();
  Frame();  // start: the line is added
  // The pen holds its line weakly; the game object owns it. Locking before the first frame would
  // give null, as the line is only added at start.
  auto line = pen->lineRenderer.lock();
  ASSERT_TRUE(line);
  EXPECT_EQ(line->startColor, engine::Color::red());
  EXPECT_EQ(line->endColor, engine::Color(0, 0, 1, 1));
  EXPECT_EQ(line->startWidth, 0.1f);
  EXPECT_EQ(line->sharedMaterial()->shader()->name(), "Particles/Additive");
  // Pixel positions are taken relative to the projected origin, so the test does not depend on the
  // screen size.
  const Vector3 centre = cam->WorldToScreenPoint(Vector3(0, 0, 0));
  engine::LogCapture log;
  Press(centre.x + 200, centre.y);
  EXPECT_EQ(pen->pointCnt, 1);
  Drag(centre.x + 400, centre.y);
  Drag(centre.x + 402, centre.y);  // closer than 0.1: nothing
  EXPECT_EQ(pen->pointCnt, 2);
  ASSERT_EQ(line->positionCount(), 2);
  const Vector3 last = line->GetPosition(1);
  // The expected point is the pointer's pixel at depth 10, the distance from the camera to the
  // plane z = 0.
  ExpectNear(last, cam->ScreenToWorldPoint(Vector3(centre.x + 400, centre.y, 10)));
  EXPECT_EQ(log.CountContaining("new point: "), 2u);
  EXPECT_EQ(log.CountContaining("+2"), 1u);
  Release();
  // A new stroke pressed next to the last point adds nothing until the pointer moves away.
  Press(centre.x + 403, centre.y);
  // The press resets the count, but the distance test still compares with the last point of the
  // previous stroke, only 3 pixels away. The old line stays visible until the first point of the
  // new stroke replaces it.
  EXPECT_EQ(pen->pointCnt, 0);
  EXPECT_EQ(line->positionCount(), 2);
  Drag(centre.x, centre.y);
  EXPECT_EQ(pen->pointCnt, 1);
  EXPECT_EQ(line->positionCount(), 1);
  ExpectNear(line->GetPosition(0), Vector3(0, 0, 0), 1e-3f);
}

// ---- DrawRect ----------------------------------------------------------------------------------

TEST_F(LineDrawersTest, NodesOnTheRectanglesEdgeAreInsideAndGrow) {
  auto cam = MainCamera();
  auto rect = cam->gameObject()->AddComponent<DrawRect>();
  auto onEdge = engine::GameObject::Create("edge")->transform();
  auto outside = engine::GameObject::Create("out")->transform();
  outside->setPosition(Vector3(3, 0, 0));
  auto behind = engine::GameObject::Create("behind")->transform();
  // This node lies behind the camera but on its axis, so its projection falls on the same pixel as
  // the origin. Only a check of the depth can keep it out.
  behind->setPosition(Vector3(0, 0, -20));
  rect->objList = {onEdge, outside, behind};
  Frame();  // start
  EXPECT_EQ(rect->mCamera, cam);
  EXPECT_EQ(rect->rectMat->hideFlags, engine::HideFlags::HideAndDontSave);
  const Vector3 s = cam->WorldToScreenPoint(Vector3(0, 0, 0));
  // The start is right of the end, so the corners must be sorted before the test. The area is then
  // s.x to s.x + 60 by s.y to s.y + 50, and the node sits exactly on its lower limits.
  rect->start = Vector3(s.x + 60, s.y, 0);  // the node lies on the bottom-left corner
  rect->end = Vector3(s.x, s.y + 50, 0);
  Frame();
  EXPECT_EQ(onEdge->localScale(), Vector3(1.1f, 1.1f, 1.1f));
  EXPECT_EQ(outside->localScale(), Vector3(1, 1, 1));
  EXPECT_EQ(behind->localScale(), Vector3(1, 1, 1));
  // Moving the edge one pixel to the right leaves the node just outside, and its scale has to
  // return to 1, not merely stop growing.
  rect->end = Vector3(s.x + 1, s.y + 50, 0);
  Frame();
  EXPECT_EQ(onEdge->localScale(), Vector3(1, 1, 1));
}

TEST_F(LineDrawersTest, ADragDrawsAFaintQuadAndItsEdgesInPixels) {
  auto cam = MainCamera();
  auto rect = cam->gameObject()->AddComponent<DrawRect>();
  Frame();
  // Clears whatever the start-up frame recorded, so the next check covers one idle frame only.
  GL::ResetForTests();
  Frame();
  EXPECT_TRUE(GL::recorded().empty());  // no drag
  Press(100, 200);
  EXPECT_TRUE(rect->drawRectangle);
  Drag(300, 400);
  EXPECT_EQ(rect->end, Vector3(300, 400, 0));
  const auto& rec = GL::recorded();
  ASSERT_GE(rec.size(), 2u);
  // The list grows with every frame drawn. The latest frame's quad and edges are its last two
  // entries, so they are read from the end.
  const auto& quad = rec[rec.size() - 2];
  const auto& edges = rec.back();
  EXPECT_EQ(quad.mode, GL::QUADS);
  EXPECT_EQ(quad.matrix, GL::Matrix::Pixel);
  ASSERT_EQ(quad.vertices.size(), 4u);
  // The corners run round the rectangle from the start point: start, then the end's x with the
  // start's y, then end, then the start's x with the end's y.
  const Vector3 corners[] = {{100, 200, 0}, {300, 200, 0}, {300, 400, 0}, {100, 400, 0}};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(quad.vertices[i].position, corners[i]) << i;
  EXPECT_EQ(quad.vertices[0].color, engine::Color(0, 1, 0, 0.1f));
  EXPECT_EQ(edges.mode, GL::LINES);
  // Four separate lines need two vertices each. The eighth vertex must be the first corner again,
  // or the outline stays open.
  ASSERT_EQ(edges.vertices.size(), 8u);
  EXPECT_EQ(edges.vertices[7].position, corners[0]);
  EXPECT_EQ(edges.vertices[7].color, engine::Color(0, 1, 0, 1));
  // A depth of zero shows that each pushed matrix was popped again; a leftover one would affect
  // whatever is drawn next.
  EXPECT_EQ(GL::matrixDepth(), 0);
  EXPECT_EQ(rect->rectMat->lastPass(), 0);
  Release();
  EXPECT_FALSE(rect->drawRectangle);
  // Without this reset the entries of the drag would still be in the list and hide whether the
  // frame after release drew anything.
  GL::ResetForTests();
  Frame();
  EXPECT_TRUE(GL::recorded().empty());
}

}  // namespace
