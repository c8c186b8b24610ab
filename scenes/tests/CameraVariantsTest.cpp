// The controller's 2D and orthographic variants, scene touches reaching the scripts, and the
// camera shake, under the manual clock.
#include <cmath>

#include "core/GameUtils.h"
#include "core/GameUtilsScene.h"
#include "engine/object/Transform.h"
#include "engine/render/VirtualCamera.h"
#include "engine/runtime/Log.h"
#include "engine/runtime/Time.h"
#include "scenes/CameraShake.h"
#include "scenes/SceneControllerVariants.h"
#include "scenes/SceneInputManager.h"
#include "scenes/tests/ScenesTestSupport.h"

namespace {

using engine::InputEvent;
using engine::Vector3;
using scenestest::ExpectNear;

// Drives the camera variants, the input manager and the shake frame by frame on a scene rig and
// checks positions, sizes, log lines and script calls. The probe class makes the protected
// spring-back callable from a test. One fixture restores the global state that the cases change,
// and a second one derived from it adds an interface camera with a button for the touch cases.
// Touches are injected first and take effect in the next Frame call.
class OrthoProbe : public SceneControllerInOrthographicMode {
 public:
  using SceneController::SpringBack;
};

class CameraVariantsTest : public scenestest::SceneRigTest {
 protected:
  // The screen size, the input manager's static state and the scene services outlive a single
  // test, so they are put back before the base fixture tears down the rig. The touch fixture's
  // service lambda captures the fixture itself, which makes that reset necessary.
  void TearDown() override {
    engine::Screen::SetResolution(1080, 1920, true);
    SceneInputManager::ResetForTests();
    GameUtils::ResetSceneServicesForTests();
    scenestest::SceneRigTest::TearDown();
  }
};

TEST_F(CameraVariantsTest, OrthographicSizesZoomEveryCameraOfTheRig) {
  MakeCamera(90);
  auto child = engine::GameObject::Create("UI3D");
  child->transform()->SetParent(camera->transform(), false);
  auto childCam = child->AddComponent<engine::Camera>();
  auto ctrl = camera->gameObject()->AddComponent<OrthoProbe>();
  auto root = engine::GameObject::Create("Ground2D");
  ctrl->SetCamera(camera, MakeGround(), nullptr, 4, 12, -1, 1000, engine::Vector4(-1000, 1000, 1000, -1000), root);
  // The starting size of 10 lies within the limits 4 and 12 and is kept. The rectangle test passes
  // 5 and 5 and therefore starts at 5.
  EXPECT_FLOAT_EQ(ctrl->CameraSize(), 10);
  // The camera on the child object is counted along with the rig's own, which is why its size is
  // checked again below.
  EXPECT_EQ(ctrl->allCamera.size(), 2u);
  ctrl->MouseScroll(0.3f);  // one notch at 0.025
  EXPECT_FLOAT_EQ(ctrl->CameraSize(), 9.5f);
  // The scale is the square root of minimum size over current size: 4 / 9.5 gives about 0.649, and
  // it would reach 1 at the minimum.
  EXPECT_FLOAT_EQ(ctrl->GetScale(), std::sqrt(4 / 9.5f));
  ctrl->SetPoint(Vector3(3, 0, 4));
  ctrl->SetCameraPosition(false);
  EXPECT_FLOAT_EQ(childCam->orthographicSize(), 9.5f);
  // The camera looks straight down from its distance of 80, so it stands at the point plus 80 in
  // y. Zooming changes the size and leaves this height alone.
  ExpectNear(camera->transform()->position(), Vector3(3, 80, 4));
  EXPECT_EQ(bus->count, 1);
  float old = 0;
  Vector3 oldPos;
  // The out-parameters report the state before the change: size 9.5 and the point set above.
  ctrl->ForceCameraSize(6, old, oldPos);
  EXPECT_FLOAT_EQ(old, 9.5f);
  ExpectNear(oldPos, Vector3(3, 0, 4));
  EXPECT_FLOAT_EQ(camera->orthographicSize(), 6);
  ExpectNear(camera->transform()->position(), Vector3(3, 80, 4));
  // A timed size change ends at its target and restores its speed.
  int done = 0;
  ctrl->ChangeCameraSizeTo(8, [&] { ++done; }, 20);
  // Each pass advances the clock and then lets the controller take one step. The limit of 300
  // frames turns a change that never ends into a failed check instead of an endless loop.
  for (int k = 0; k < 300 && ctrl->isChange; ++k) {
    Frame();
    ctrl->SetCameraPosition(true);
  }
  EXPECT_EQ(done, 1);
  EXPECT_FLOAT_EQ(camera->orthographicSize(), 8);
  EXPECT_FLOAT_EQ(ctrl->cameraSizeChangeSpeed, 10);
}

TEST_F(CameraVariantsTest, OrthographicDistanceMembersOnlyLog) {
  Global::isLog = true;
  engine::LogCapture log;
  MakeCamera(90);
  auto ctrl = camera->gameObject()->AddComponent<OrthoProbe>();
  ctrl->SetCamera(camera, MakeGround(), nullptr, 4, 12, -1, 1000, engine::Vector4(-1000, 1000, 1000, -1000), nullptr);
  // Calls go through the base type to prove that the orthographic overrides are reached by virtual
  // dispatch, as they are from the Lua binding.
  SceneController& base = *ctrl;
  EXPECT_EQ(base.CameraDistance(), 80);
  base.SetCameraDistanceSpeed(3);
  base.SetCameraDistanceDelta(3);
  base.SetCameraSpringBackDistance(3);
  base.MoveTo(50.0f, nullptr, 8);
  EXPECT_FALSE(ctrl->isMoveDistance);
  // The 3 passed above was ignored.
  EXPECT_FLOAT_EQ(ctrl->cameraSpringBackDistance, 10);
  for (const char* text : {"正交相机 CameraDistance 无意义", "正交相机 CameraDistanceSpeed 无意义",
                           "正交相机 CameraDistanceDelta 无意义", "正交相机 CameraSpringBackDistance 无意义",
                           "正交镜头 距离变化无意义"})
    EXPECT_EQ(log.CountContaining(text), 1u) << text;
  // The base spring-back after a pinch reaches the distance move, which only logs.
  ctrl->SpringBack();
  // The capture counts from its creation, so this is the line from MoveTo plus the one from the
  // spring-back.
  EXPECT_EQ(log.CountContaining("正交镜头 距离变化无意义"), 2u);
  EXPECT_FLOAT_EQ(ctrl->CameraSize(), 10);
}

TEST_F(CameraVariantsTest, OrthographicRectangleCorrectsOnlyTheTarget) {
  // A landscape screen makes the view wider than high: at size 5 the half width is 5 * 1920 /
  // 1080, about 8.89.
  engine::Screen::SetResolution(1920, 1080, true);
  MakeCamera(90);
  auto ctrl = camera->gameObject()->AddComponent<OrthoProbe>();
  ctrl->SetCamera(camera, MakeGround(), nullptr, 5, 5, -1, 1000, engine::Vector4(0, 100, 100, -100), nullptr);
  EXPECT_FLOAT_EQ(ctrl->CameraSize(), 5);
  ctrl->SetPoint(Vector3(2, 0, 0));  // the left view edge at 2 - 8.89 passes 0
  Vector3 pos(2, 0, 0), offset;
  ASSERT_TRUE(ctrl->RectLimit(pos, offset));
  EXPECT_NEAR(pos.x, 5 * 1920.0f / 1080.0f, 1e-4);
  EXPECT_NEAR(ctrl->targetPoint.x, 8.8889f, 1e-3);
  ExpectNear(ctrl->Point(), Vector3(2, 0, 0));  // the point itself is not moved
  // Around x = 50 the view spans about 41.1 to 58.9, well within 0 to 100, so there is nothing to
  // correct.
  Vector3 inside(50, 0, 0);
  EXPECT_FALSE(ctrl->RectLimit(inside, offset));
}

TEST_F(CameraVariantsTest, TwoDimensionalViewIsMovedUpOntoTheBottomEdge) {
  auto go = engine::GameObject::Create("Cam2D");
  camera = go->AddComponent<engine::Camera>();
  auto ctrl = go->AddComponent<SceneControllerIn2dMode>();
  auto plane = MakeGround();
  ctrl->SetCamera(camera, plane, nullptr, 10, 10, 0, 1000, engine::Vector4(-100, 100, 100, -100));
  ctrl->SetPoint(Vector3(0, -98, 0));
  ctrl->SetCameraPosition(false);
  // Half the view height at distance 10 is 10 * tan(30°), about 5.77. Around y = -98 the view
  // would reach down to -103.77, past the edge at -100, so the point has to rise to about -94.23.
  // Unlike the orthographic variant, this one moves the point itself as well as the target.
  const float half = 10 * std::tan(30.0f * 3.14159265f / 180.0f);
  ExpectNear(ctrl->Point(), Vector3(0, -100 + half, 0));
  ExpectNear(ctrl->targetPoint, ctrl->Point());
  ExpectNear(camera->transform()->position(), Vector3(0, -100 + half, -10));
  ExpectNear(plane->transform()->position(), Vector3(0, -100 + half, 0));  // the collider stays in z = 0
}

class SceneTouchTest : public CameraVariantsTest {
 protected:
  void SetUp() override {
    CameraVariantsTest::SetUp();
    UseScript();
    // The interface camera sees a button on the layer "UI" over the right half of the screen.
    auto uiGo = engine::GameObject::Create("UICamera");
    uiGo->transform()->setPosition(Vector3(0, 0, -10));
    uiCamera = uiGo->AddComponent<engine::Camera>();
    auto button = engine::GameObject::Create("Button");
    button->setLayer(5);
    button->transform()->setPosition(Vector3(50, 0, 0));
    // Centred on x = 50 and 100 wide, the box starts at the middle of the screen. On a 1080 pixel
    // wide screen a touch at x = 900 hits it and one at x = 100 misses.
    button->AddComponent<engine::BoxCollider>()->size = {100, 1000, 1};
    GameUtils::SceneServices services;
    services.uiCamera = [this] { return uiCamera; };
    GameUtils::SetSceneServices(services);
    // The scene camera looks down onto the ground.
    MakeCamera(90)->transform()->setPosition(Vector3(0, 5000, 0));
    MakeGround();
    input = camera->gameObject()->AddComponent<SceneInputManager>();
    Frame();
  }
  size_t Calls(const char* f) const { return script->CountOf(std::string("LuaMain.") + f); }
  std::shared_ptr<engine::Camera> uiCamera;
  std::shared_ptr<SceneInputManager> input;
};

TEST_F(SceneTouchTest, TouchesReachTheScriptsWithTheirHit) {
  engine::Input::Inject(InputEvent::TouchDown(100, 960));
  Frame();
  ASSERT_EQ(Calls("OnClickDown"), 1u);
  // The hit record is the first argument of the script call, passed as an engine object and cast
  // back here.
  auto hit = std::dynamic_pointer_cast<SceneHit>(script->calls.back().data[0].asObject());
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->hit.gameObject()->name(), "TouchCollider");
  Frame();  // stationary: nothing
  engine::Input::Inject(InputEvent::TouchMove(120, 960));
  Frame();
  EXPECT_EQ(Calls("OnClickMove"), 1u);
  engine::Input::Inject(InputEvent::TouchUp());
  Frame();
  EXPECT_EQ(Calls("OnClickUp"), 1u);
  // Down, move and up make three calls in total, so the stationary frame added none.
  EXPECT_EQ(script->calls.size(), 3u);
  // A cancelled touch counts as lifted.
  engine::Input::Inject(InputEvent::TouchDown(100, 960));
  Frame();
  engine::Input::Inject(InputEvent::TouchCancel());
  Frame();
  EXPECT_EQ(Calls("OnClickUp"), 2u);
}

TEST_F(SceneTouchTest, ATouchBegunOverTheInterfaceSendsNothingForItsLife) {
  engine::Input::Inject(InputEvent::TouchDown(900, 960));  // over the button
  Frame();
  EXPECT_TRUE(SceneInputManager::OverUI());
  // The decision is taken when the finger goes down and kept until it lifts, so moving off the
  // button does not start sending events halfway through a touch.
  engine::Input::Inject(InputEvent::TouchMove(100, 960));  // leaves the interface
  Frame();
  engine::Input::Inject(InputEvent::TouchUp());
  Frame();
  EXPECT_TRUE(script->calls.empty());
  // The next touch outside the interface is heard again.
  engine::Input::Inject(InputEvent::TouchDown(100, 960));
  Frame();
  EXPECT_FALSE(SceneInputManager::OverUI());
  EXPECT_EQ(Calls("OnClickDown"), 1u);
}

TEST_F(SceneTouchTest, WithoutItsCameraItLogsAndSendsNothing) {
  Global::isLog = true;
  engine::LogCapture log;
  // This manager sits on an object without a camera, while the manager from SetUp keeps working
  // beside it.
  auto lone = engine::GameObject::Create("NoCamera")->AddComponent<SceneInputManager>();
  engine::Input::Inject(InputEvent::TouchDown(100, 960));
  Frame();
  Frame();
  EXPECT_GE(log.CountContaining("触摸事件摄像机丢失"), 2u);  // every frame
  EXPECT_EQ(Calls("OnClickDown"), 1u);                     // only the camera's own manager
}

TEST_F(CameraVariantsTest, ShakeJumpsOnItsIntervalAndReturnsToItsPosition) {
  struct Case {
    int interval;
    std::vector<int> jumps;  // frames of the shake that jump
  };
  // Intervals of -1 and 1 both jump on every frame, and 3 jumps on every third one counted from
  // the first. With 0 there is a single jump at the start.
  const Case cases[] = {{0, {0}}, {-1, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}}, {1, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}}, {3, {0, 3, 6, 9}}};
  for (const Case& c : cases) {
    auto go = engine::GameObject::Create("Shaken");
    go->transform()->setLocalPosition(Vector3(1, 2, 3));
    auto brain = go->AddComponent<engine::CinemachineBrain>();
    auto shake = go->AddComponent<CameraShake>();
    shake->shakeInterval = c.interval;
    // The extra half frame keeps rounding from deciding the last frame: ten frames take about
    // 0.167 s, the shake lasts 0.175 s, and eleven would take 0.183 s.
    shake->shakeTime = 10.5f / 60.0f;  // ten frames at 60 per second
    Frames(10);
    ExpectNear(go->transform()->localPosition(), Vector3(1, 2, 3));  // held where it started
    EXPECT_TRUE(brain->enabled());
    go->transform()->setLocalPosition(Vector3(4, 5, 6));
    shake->Trigger();
    // A Cinemachine brain drives the transform of its camera, so it has to be off while the shake
    // moves that transform and is expected back on afterwards.
    EXPECT_FALSE(brain->enabled());
    std::vector<int> jumps;
    for (int frame = 0; frame < 10; ++frame) {
      // Without this reset the offset of an earlier jump would still be there on the quiet frames
      // and would be counted as a new jump.
      go->transform()->setLocalPosition(Vector3(4, 5, 6));  // a jump moves it away from here
      Frame();
      const Vector3 p = go->transform()->localPosition();
      if ((p - Vector3(4, 5, 6)).magnitude() > 1e-6f) {
        jumps.push_back(frame);
        EXPECT_NEAR((p - Vector3(4, 5, 6)).magnitude(), 0.2f, 1e-4);
      }
    }
    EXPECT_EQ(jumps, c.jumps) << c.interval;
    // Twelve frames make 0.2 s, which is past the shake time, so the object must be back where it
    // stood when Trigger was called.
    Frames(2);
    ExpectNear(go->transform()->localPosition(), Vector3(4, 5, 6));
    EXPECT_TRUE(brain->enabled());
  }
}

}  // namespace
