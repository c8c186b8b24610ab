// The camera view outline: corners at the authored depth, the outline and centre debug lines,
// and the re-centring with the scene controller's distance while the pointer is held; without
// a controller the camera stays and the outline is still drawn.
#include "scenes/CameraView.h"

#include "core/GameUtilsScene.h"
#include "engine/object/Transform.h"
#include "engine/runtime/Log.h"
#include "scenes/SceneController.h"
#include "scenes/tests/ScenesTestSupport.h"

namespace {

using engine::InputEvent;
using engine::Vector3;
using scenestest::ExpectNear;

struct DebugLine {
  Vector3 from, to;
  engine::Color color;
};

class CameraViewTest : public scenestest::SceneRigTest {
 protected:
  void SetUp() override {
    SceneRigTest::SetUp();
    MakeCamera(60);
    camera->gameObject()->setTag("MainCamera");
    camera->transform()->setPosition(Vector3(0, 50, -30));
    GameUtils::SceneServices s;
    s.drawLine = [this](const Vector3& a, const Vector3& b, const engine::Color& c, float) { lines.push_back({a, b, c}); };
    GameUtils::SetSceneServices(s);
    auto go = engine::GameObject::Create("Outline");
    view = go->AddComponent<CameraView>();
    view->distance = 40;
  }
  void TearDown() override {
    GameUtils::ResetSceneServicesForTests();
    Global::sceneCtrl.reset();
    SceneRigTest::TearDown();
  }
  void Hold() {
    engine::Input::Inject(InputEvent::MouseDown(0, 10, 10));
  }
  // The centre of the outline the corners give, as the view computes it.
  Vector3 Centre() const {
    std::vector<Vector3> c(4);
    GameUtils::GetCameraViewPoint(c, camera, view->distance);
    return Vector3(std::fabs(c[3].x - c[0].x) / 2 + c[0].x, 0, c[0].z - std::fabs(c[0].z - c[3].z) / 2);
  }

  std::shared_ptr<CameraView> view;
  std::vector<DebugLine> lines;
};

TEST_F(CameraViewTest, TheOutlineJoinsTheFourCornersAndTheCentreLineReachesTheCamera) {
  EXPECT_EQ(view->mCamera, camera);
  ASSERT_EQ(view->points.size(), 4u);
  const Vector3 centre = Centre();
  Frame();
  ASSERT_EQ(lines.size(), 5u);
  // Centre line first (green), then the red outline: TL -> TR -> BR -> BL -> TL.
  ExpectNear(lines[0].from, centre);
  ExpectNear(lines[0].to, Vector3(0, 50, -30));
  EXPECT_EQ(lines[0].color, engine::Color::green());
  const auto& p = view->points;
  const Vector3 order[] = {p[0], p[1], p[3], p[2], p[0]};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(lines[1 + i].color, engine::Color::red());
    ExpectNear(lines[1 + i].from, order[i]);
    ExpectNear(lines[1 + i].to, order[i + 1]);
  }
  EXPECT_EQ(camera->transform()->position(), Vector3(0, 50, -30));  // not held: no move
}

TEST_F(CameraViewTest, HoldingThePointerRecentresTheCameraAtTheControllersDistance) {
  auto ctrl = engine::GameObject::Create("Ctrl")->AddComponent<SceneController>();
  ctrl->cameraDistance = 25;
  Global::sceneCtrl = ctrl;
  const Vector3 centre = Centre();
  const auto rot = camera->transform()->rotation();
  Hold();
  Frame();
  const Vector3 want = Vector3(centre.x + 0.1f, 0, centre.z) + (rot * Vector3::back()) * 25.0f;
  ExpectNear(camera->transform()->position(), want);
  ExpectNear(lines[0].from, Vector3(centre.x + 0.1f, 0, centre.z));
  ExpectNear(lines[0].to, want);
  // The outline is taken again after the move.
  std::vector<Vector3> after(4);
  GameUtils::GetCameraViewPoint(after, camera, view->distance);
  ExpectNear(lines[1].from, after[0]);
}

TEST_F(CameraViewTest, WithoutAControllerTheHeldPointerLeavesTheCameraAndTheOutlineIsDrawn) {
  engine::LogCapture log;
  const Vector3 centre = Centre();
  Hold();
  Frames(2);
  EXPECT_EQ(camera->transform()->position(), Vector3(0, 50, -30));
  ASSERT_EQ(lines.size(), 10u);
  ExpectNear(lines[5].from, Vector3(centre.x + 0.1f, 0, centre.z));
  EXPECT_EQ(lines[6].color, engine::Color::red());
  EXPECT_EQ(log.Count(engine::LogType::Error) + log.Count(engine::LogType::Exception), 0u);
  // A destroyed controller counts as none.
  auto ctrl = engine::GameObject::Create("Ctrl")->AddComponent<SceneController>();
  Global::sceneCtrl = ctrl;
  engine::Object::DestroyImmediate(ctrl);
  Frame();
  EXPECT_EQ(camera->transform()->position(), Vector3(0, 50, -30));
  EXPECT_EQ(log.Count(engine::LogType::Error) + log.Count(engine::LogType::Exception), 0u);
}

}  // namespace
