// The home and level-map cameras under the manual clock: drags, pinch steps, the boundary
// reduced by the frustum, the start delay, following and the distance rate.
#include <cmath>

#include "engine/object/Transform.h"
#include "engine/runtime/Log.h"
#include "engine/runtime/Time.h"
#include "scenes/SceneInputManager.h"
#include "scenes/TargetCameras.h"
#include "scenes/tests/ScenesTestSupport.h"

namespace {

using engine::InputEvent;
using engine::Vector3;
using scenestest::ExpectNear;

// Builds a home or level-map camera with a target and four boundary markers, then lets the frame
// loop run it. Rig returns before the first frame, so a test can still change fields that Start
// reads; the first Frame then does the set-up. Positions are compared with Behind, which computes
// where the camera belongs for the current target and distance.
class TargetCamerasTest : public scenestest::SceneRigTest {
 protected:
  void TearDown() override {
    // The OverUI flag is static and would otherwise block movement in the next test.
    SceneInputManager::ResetForTests();
    scenestest::SceneRigTest::TearDown();
  }
  // A camera pitched down 60° with its input manager, a target and four markers far apart.
  template <class C>
  std::shared_ptr<C> Rig(float half = 1000) {
    MakeCamera(60);
    camera->gameObject()->AddComponent<SceneInputManager>();
    auto ctrl = camera->gameObject()->template AddComponent<C>();
    // Needed before the first frame: a controller without a target logs an error each frame.
    ctrl->Target = engine::GameObject::Create("Target");
    auto marker = [](const char* name, Vector3 p) {
      auto go = engine::GameObject::Create(name);
      go->transform()->setPosition(p);
      return go;
    };
    ctrl->Up = marker("Up", Vector3(0, 0, half));
    ctrl->Bottom = marker("Bottom", Vector3(0, 0, -half));
    ctrl->Left = marker("Left", Vector3(-half, 0, 0));
    ctrl->Right = marker("Right", Vector3(half, 0, 0));
    return ctrl;
  }
  Vector3 Behind(const std::shared_ptr<LevelMapSceneCameraControl>& c) const {
    // Local (0, 0, -Distance) turned by the camera's rotation points backwards along its view, so
    // this is the spot from which the target is centred.
    return c->Target->transform()->position() + camera->transform()->rotation() * Vector3(0, 0, -c->Distance);
  }
};

TEST_F(TargetCamerasTest, StartPlacesTheCameraAndWaitsHalfASecond) {
  auto ctrl = Rig<LevelMapSceneCameraControl>();
  ctrl->_targetInitPos = Vector3(10, 0, 20);
  Frame();  // Start
  EXPECT_FLOAT_EQ(ctrl->Distance, 35);
  EXPECT_FLOAT_EQ(ctrl->_originalDis, 35);
  ExpectNear(ctrl->Target->transform()->position(), Vector3(10, 0, 20));
  ExpectNear(camera->transform()->position(), Behind(ctrl));
  // Half of a 60 degree field of view is 30 degrees, so h = 70 * tan(30) is about 40.41 and the
  // width about 22.73. The target limits lie half a view inside the markers: up 1000 - 20.2, left
  // -1000 + 11.4.
  const float h = 2 * 35 * std::tan(30 * 0.017453292f);
  EXPECT_NEAR(ctrl->_frustumHeight, h, 1e-3);
  EXPECT_NEAR(ctrl->_frustumWidth, h * 1080.0f / 1920.0f, 1e-3);
  EXPECT_NEAR(ctrl->_up, 1000 - h / 2, 1e-3);
  EXPECT_NEAR(ctrl->_left, -1000 + h * 1080.0f / 1920.0f / 2, 1e-3);
  // For the first 0.5 s neither drags nor following happen.
  ctrl->Target->transform()->setPosition(Vector3(100, 0, 100));
  const Vector3 camAt = camera->transform()->position();
  engine::Input::Inject(InputEvent::TouchDown(500, 500));
  Frame(0.2);
  engine::Input::Inject(InputEvent::TouchMove(600, 500));
  Frame(0.2);
  ExpectNear(camera->transform()->position(), camAt);
  ExpectNear(ctrl->Target->transform()->position(), Vector3(100, 0, 100));
  Frame(0.2);  // the timer reaches 0 in this frame, which still does nothing
  ExpectNear(camera->transform()->position(), camAt);
  // Three frames of 0.2 s exceed the half second; the timer stops at 0 and does not go negative.
  EXPECT_EQ(ctrl->cantMoveTimer, 0);
  Frame(0.2);  // the delay is over: the camera starts to follow
  EXPECT_GT((camera->transform()->position() - camAt).magnitude(), 0.1f);
}

TEST_F(TargetCamerasTest, ADragIsMeasuredFromTheTouchBeginning) {
  auto ctrl = Rig<HomeSceneCameraCtrl>();
  Frame();
  engine::Input::Inject(InputEvent::TouchDown(500, 500));
  Frame();
  // World units per pixel for one frame. The frames have equal length, so the same factor serves
  // both moves.
  const float k = ctrl->MoveSpeed * engine::Time::smoothDeltaTime();
  engine::Input::Inject(InputEvent::TouchMove(520, 490));
  Frame();
  ExpectNear(ctrl->Target->transform()->position(), Vector3(-20 * k, 0, 10 * k));
  engine::Input::Inject(InputEvent::TouchMove(540, 480));  // 40, -20 from the beginning
  Frame();
  // 40 px from the beginning give -40k. Adding up the moves would give -20k - 40k = -60k.
  ExpectNear(ctrl->Target->transform()->position(), Vector3(-40 * k, 0, 20 * k));
}

TEST_F(TargetCamerasTest, PinchStepsAWholeZoomStepPerFrameOnceTheFixedClockPassesATenth) {
  auto ctrl = Rig<LevelMapSceneCameraControl>();
  // Set before the first frame so that Start takes over no delay.
  ctrl->cantMoveTime = 0;
  // The pinch waits for the fixed clock to pass 0.1 s; these frames bring it to 0.2 s beforehand.
  Frames(10, 0.02);  // fixed clock 0.2 s
  engine::Input::Inject(InputEvent::TouchDown(400, 960, 0));
  engine::Input::Inject(InputEvent::TouchDown(600, 960, 1));
  Frame();
  std::vector<float> spread;
  for (int k = 1; k <= 4; ++k) {
    engine::Input::Inject(InputEvent::TouchMove(400 - 10.0f * k, 960, 0));
    engine::Input::Inject(InputEvent::TouchMove(600 + 10.0f * k, 960, 1));
    Frame();
    spread.push_back(ctrl->Distance);
  }
  // Widening the span zooms in by 10 per frame whatever the pixels: 35, 25, 15, and then it stays
  // at the lower limit of 15.
  EXPECT_EQ(spread, (std::vector<float>{25, 15, 15, 15}));
  // Moving both fingers without changing the span (equal to the start span) zooms out.
  engine::Input::Inject(InputEvent::TouchMove(400, 900, 0));
  engine::Input::Inject(InputEvent::TouchMove(600, 900, 1));
  Frame();
  EXPECT_FLOAT_EQ(ctrl->Distance, 25);
  const float h = 2 * 25 * std::tan(30 * 0.017453292f);
  EXPECT_NEAR(ctrl->_frustumHeight, h, 1e-3);  // the limits follow the zoom
}

TEST_F(TargetCamerasTest, ANarrowBoundaryClampsToItsRightLimitUnlessBelowTheLeft) {
  auto ctrl = Rig<LevelMapSceneCameraControl>(5);  // 10 wide, narrower than the view
  Frame();
  // Half the view, about 11.4, is more than 5, so the limits cross: left is about 6.4 and right
  // about -6.4.
  ASSERT_GT(ctrl->_left, ctrl->_right);
  // The left limit is tested first. A value above it goes on to the right test and ends at -6.4,
  // while 0 lies below it and becomes 6.4.
  EXPECT_FLOAT_EQ(ctrl->ClampCameraTargetPos(Vector3(ctrl->_left + 1, 3, 0)).x, ctrl->_right);
  EXPECT_FLOAT_EQ(ctrl->ClampCameraTargetPos(Vector3(1000, 0, 0)).x, ctrl->_right);
  EXPECT_FLOAT_EQ(ctrl->ClampCameraTargetPos(Vector3(0, 0, 0)).x, ctrl->_left);  // below _left
  EXPECT_FLOAT_EQ(ctrl->ClampCameraTargetPos(Vector3(-1000, 0, 0)).x, ctrl->_left);
  EXPECT_EQ(ctrl->ClampCameraTargetPos(Vector3(0, 3, 0)).y, 0);
  // A new boundary takes effect at the next zoom.
  ctrl->SetHomeSceneBoundary(Vector3(0, 0, 500), Vector3(0, 0, -500), Vector3(-500, 0, 0), Vector3(500, 0, 0));
  // Still the old limit, because setting the boundary does not recompute it;
  // RestrictCameraTargetPos does, giving about 500 - 11.4.
  EXPECT_LT(ctrl->_right, 0);
  ctrl->RestrictCameraTargetPos();
  EXPECT_GT(ctrl->_right, 400);
}

TEST_F(TargetCamerasTest, SetTargetJumpsOrGlidesAndClearsOverUI) {
  auto ctrl = Rig<LevelMapSceneCameraControl>();
  ctrl->cantMoveTime = 0;
  Frame();
  SceneInputManager::SetOverUI(true);
  ctrl->SetTarget(Vector3(50, 7, 60), true);
  EXPECT_FALSE(SceneInputManager::OverUI());
  // The height of 7 is dropped: the target stays on the ground plane.
  ExpectNear(ctrl->Target->transform()->position(), Vector3(50, 0, 60));
  ExpectNear(camera->transform()->position(), Behind(ctrl));
  ctrl->SetTarget(Vector3(0, 0, 0), false);
  const float before = (camera->transform()->position() - Behind(ctrl)).magnitude();
  Frame();
  const float after = (camera->transform()->position() - Behind(ctrl)).magnitude();
  // Following closes 2 * time of the gap per frame, so the remainder is before * (1 - 2 * dt).
  EXPECT_NEAR(after, before * (1 - 2 * engine::Time::smoothDeltaTime()), 1e-2);
  // While a touch that began over the interface is down, nothing moves.
  SceneInputManager::SetOverUI(true);
  const Vector3 at = camera->transform()->position();
  // The glide is unfinished here, so without the flag this frame would move the camera.
  Frame();
  ExpectNear(camera->transform()->position(), at);
}

TEST_F(TargetCamerasTest, DistanceRateOfBothCameras) {
  auto level = Rig<LevelMapSceneCameraControl>();
  Frame();
  EXPECT_FLOAT_EQ(level->DistanceRate(), 1);
  level->Distance = 70;
  EXPECT_FLOAT_EQ(level->DistanceRate(), 0.5f);
  auto home = camera->gameObject()->AddComponent<HomeSceneCameraCtrl>();
  home->Target = level->Target;
  home->SetTarget(Vector3(1, 0, 1), true);  // sets itself up first
  EXPECT_TRUE(home->_camera);
  EXPECT_FLOAT_EQ(home->DistanceRate(), 1);
  home->Distance = 70;
  // The level camera uses 35 / 70 directly, the home camera its square root, about 0.707.
  EXPECT_NEAR(home->DistanceRate(), std::sqrt(0.5f), 1e-6);
}

TEST_F(TargetCamerasTest, MissingCameraOrTargetLogEveryFrame) {
  // Logging has to be on, or there would be no messages to count.
  Global::isLog = true;
  engine::LogCapture log;
  auto go = engine::GameObject::Create("NoCamera");
  go->AddComponent<SceneInputManager>();
  go->AddComponent<HomeSceneCameraCtrl>();
  Frames(3);
  EXPECT_EQ(log.CountContaining("摄像机丢失！"), 3u);
  auto ctrl = Rig<HomeSceneCameraCtrl>();
  // Removed before the first frame, so both of the following frames report it. The object without
  // a camera goes on logging, but its text differs and does not affect this count.
  ctrl->Target.reset();
  Frames(2);
  EXPECT_EQ(log.CountContaining("相机目标丢失！"), 2u);
}

}  // namespace
