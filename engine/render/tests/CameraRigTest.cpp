/*
 * Checks the parts that place and render a camera: the brain's choice and blending of virtual
 * cameras, follow and look-at, navigation mesh queries with an agent walking, and the order of
 * effect callbacks in a rendered frame. Each test sets up its objects, steps whole frames and
 * compares positions or a log. Render and screen state is shared between tests, so the fixture
 * resets it after each one.
 */
#include <gtest/gtest.h>

#include "engine/object/GameObject.h"
#include "engine/render/CameraRender.h"
#include "engine/render/NavMesh.h"
#include "engine/render/RenderTypes.h"
#include "engine/render/VirtualCamera.h"
#include "engine/runtime/Screen.h"
#include "engine/runtime/TestSupport.h"

namespace engine {
namespace {

class CameraRigTest : public EngineTest {
 protected:
  void TearDown() override {
    ResetRenderForTests();
    Screen::ResetForTests();
    EngineTest::TearDown();
  }
  // The priority is set after the component is added, which is early enough because cameras are
  // ranked only when the brain runs or Live() is called. Enabling stamps the camera, so of two
  // with equal priority the one made later wins.
  std::shared_ptr<CinemachineVirtualCamera> Vcam(const std::string& name, Vector3 at, int priority) {
    auto go = GameObject::Create(name);
    go->transform()->setPosition(at);
    auto v = go->AddComponent<CinemachineVirtualCamera>();
    v->Priority = priority;
    return v;
  }
};

TEST_F(CameraRigTest, BrainTakesTheLiveCameraByPriorityAndBlendsToTheNextOne) {
  auto brain = GameObject::Create("Main Camera")->AddComponent<CinemachineBrain>();
  brain->m_DefaultBlend = {CinemachineBlendDefinition::Style::Linear, 1.0f};
  auto low = Vcam("CM vcam1", {0, 0, 0}, 10);
  auto high = Vcam("CM vcam2", {10, 0, 0}, 20);
  Frame(0.25);
  EXPECT_EQ(brain->ActiveVirtualCamera(), high);
  EXPECT_EQ(brain->transform()->position(), Vector3(10, 0, 0));  // the first camera: at once
  high->setEnabled(false);
  // This frame only starts the blend, so the brain is still at x = 10.
  Frame(0.25);
  EXPECT_EQ(brain->ActiveVirtualCamera(), low);
  EXPECT_TRUE(brain->IsBlending());
  // Half of the 1 s blend has passed, so the linear weight 0.5 puts x midway between 10 and 0.
  Frames(2, 0.25);
  EXPECT_NEAR(brain->transform()->position().x, 5.0f, 1e-4f);
  Frames(2, 0.25);
  EXPECT_FALSE(brain->IsBlending());
  EXPECT_EQ(brain->transform()->position(), Vector3(0, 0, 0));
  auto same = Vcam("CM vcam3", {3, 0, 0}, 10);  // equal priority: the most recently enabled
  // The style is read when the live camera changes, so it must be set before the next frame.
  brain->m_DefaultBlend = {CinemachineBlendDefinition::Style::Cut, 1.0f};
  Frame(0.25);
  EXPECT_EQ(brain->ActiveVirtualCamera(), same);
  EXPECT_EQ(brain->transform()->position(), Vector3(3, 0, 0));
}

TEST_F(CameraRigTest, FollowOffsetAndLookAt) {
  auto target = GameObject::Create("hero");
  target->transform()->setPosition({1, 0, 5});
  auto v = Vcam("CM vcam1", {}, 10);
  v->gameObject()->AddComponent<CinemachineTransposer>()->m_FollowOffset = {0, 2, -4};
  v->Follow = target->transform();
  v->LookAt = target->transform();
  ASSERT_TRUE(v->GetCinemachineComponent(CinemachineCore::Stage::Body));
  EXPECT_FALSE(v->GetCinemachineComponent(CinemachineCore::Stage::Aim));
  // The target at (1, 0, 5) plus the offset (0, 2, -4).
  EXPECT_EQ(v->position(), Vector3(1, 2, 1));
  const Vector3 fwd = v->rotation() * Vector3::forward();
  // The direction to the target is (0, -2, 4) with length sqrt(20), so the unit vector's y is
  // about -0.447.
  EXPECT_NEAR(fwd.y, -2.0f / std::sqrt(20.0f), 1e-4f);
}

TEST_F(CameraRigTest, NearestWalkablePointWithinTheDistance) {
  NavMesh::AddTriangles({{0, 0, 0}, {10, 0, 0}, {0, 0, 10}}, {0, 1, 2}, 0);
  const int water = NavMesh::AddTriangles({{20, 0, 0}, {30, 0, 0}, {20, 0, 10}}, {0, 1, 2}, 3);
  struct Case {
    Vector3 source;
    float maxDistance;
    int mask;
    bool found;
    Vector3 at;
  };
  // The point (2, 5, 2) is 5 above the first triangle, so a limit of 10 finds it and 1 doesn't.
  // (-3, 0, 4) lies outside and snaps to the edge at x = 0. The mask has one bit per area, so the
  // area 3 triangle needs 1 << 3.
  for (const Case& c : {Case{{2, 5, 2}, 10, NavMesh::AllAreas, true, {2, 0, 2}},
                        Case{{-3, 0, 4}, 5, NavMesh::AllAreas, true, {0, 0, 4}},
                        Case{{2, 5, 2}, 1, NavMesh::AllAreas, false, {}},
                        Case{{21, 1, 1}, 5, 1 << 0, false, {}},
                        Case{{21, 1, 1}, 5, 1 << 3, true, {21, 0, 1}},
                        Case{{2, 0, 2}, -1, NavMesh::AllAreas, false, {}}}) {
    NavMeshHit hit;
    EXPECT_EQ(NavMesh::SamplePosition(c.source, hit, c.maxDistance, c.mask), c.found);
    // A miss leaves the hit at its default position.
    EXPECT_EQ(hit.position, c.at);
  }
  NavMesh::RemoveData(water);
  NavMeshHit hit;
  // The other triangle's nearest point, (10, 0, 0), is about 11 away, beyond the limit of 5.
  EXPECT_FALSE(NavMesh::SamplePosition({21, 1, 1}, hit, 5, NavMesh::AllAreas));
  // The index 1 is out of range for one vertex, and area 32 has no bit in a 32-bit mask.
  EXPECT_THROW(NavMesh::AddTriangles({{0, 0, 0}}, {0, 0, 1}), ScriptError);
  EXPECT_THROW(NavMesh::AddTriangles({}, {}, 32), ScriptError);

  auto agent = GameObject::Create("unit")->AddComponent<NavMeshAgent>();
  agent->speed = 4.0f;
  agent->setDestination({2, 0, 0});
  // At speed 4 a frame of 0.25 s covers 1 unit. The next two frames could cover 2, but the agent
  // stops at its destination.
  Frame(0.25);
  EXPECT_EQ(agent->transform()->position(), Vector3(1, 0, 0));
  Frames(2, 0.25);
  EXPECT_EQ(agent->transform()->position(), Vector3(2, 0, 0));
  EXPECT_FLOAT_EQ(agent->remainingDistance(), 0.0f);
}

// Logs the calls it gets and keeps the first source pixel, which shows that the camera had drawn
// its background before the effect ran.
class Recorder : public CameraEffect {
 public:
  bool HasImageEffect() const override { return image; }
  void OnPreRender() override { log.push_back("pre"); }
  void OnRenderImage(const std::shared_ptr<RenderTexture>& src, const std::shared_ptr<RenderTexture>& dst) override {
    log.push_back("image " + std::to_string(src->width()) + "x" + std::to_string(src->height()));
    sourcePixel = src->pixels32()[0];
    CameraEffect::OnRenderImage(src, dst);
  }
  void OnPostRender() override { log.push_back("post"); }
  bool image = true;
  Color32 sourcePixel;
  std::vector<std::string> log;
};

TEST_F(CameraRigTest, RenderedFrameRunsEffectsThenOneShotCallbacksOnce) {
  Screen::SetResolution(64, 32, false);
  auto go = GameObject::Create("UI Camera");
  auto cam = go->AddComponent<Camera>();
  cam->setBackgroundColor(Color::red());
  auto rec = go->AddComponent<Recorder>();
  int calls = 0;
  CameraRender::AfterNextRender(cam, [&](Camera& c) {
    EXPECT_EQ(&c, cam.get());
    rec->log.push_back("callback");
    ++calls;
  });
  Frame();
  EXPECT_EQ(rec->log, (std::vector<std::string>{"pre", "image 64x32", "post", "callback"}));
  EXPECT_EQ(rec->sourcePixel, (Color32{255, 0, 0, 255}));
  // The temporary textures used for the image effect must all be given back by the end of the
  // frame.
  EXPECT_EQ(RenderTexture::temporaryInUseCount(), 0);
  Frame();
  EXPECT_EQ(calls, 1);
  rec->setEnabled(false);
  rec->log.clear();
  // A disabled effect gets none of the callbacks.
  Frame();
  EXPECT_TRUE(rec->log.empty());
  EXPECT_THROW(CameraRender::AfterNextRender(nullptr, [](Camera&) {}), ScriptError);
}

}  // namespace
}  // namespace engine
