// The scene camera controller under the manual clock: set-up, distances (wheel, pinch with
// spring-back, timed zoom), drags and inertia, clicks, the view rectangle, shakes, placements
// on the bus, and its own steps idle while the scripts drive it.
#include "scenes/SceneController.h"

#include <cmath>

#include "core/GameUtilsScene.h"
#include "engine/object/Transform.h"
#include "engine/runtime/Time.h"
#include "scenes/tests/ScenesTestSupport.h"

namespace {

using engine::InputEvent;
using engine::Vector3;
using scenestest::ExpectNear;
using Ev = SceneController::MouseEvent;

// Reaches the steps the frame loop runs.
class Probe : public SceneController {
 public:
  using SceneController::IsInertia;
  using SceneController::ShakeStep;
  using SceneController::SpeedMove;
  using SceneController::SpringBack;
};

// One reported mouse event, compared as a whole so that std::find and std::count can look for an
// exact type and flag combination.
struct Seen {
  Ev type;
  bool isUI, isStop;
  bool operator==(const Seen& o) const { return type == o.type && isUI == o.isUI && isStop == o.isStop; }
};
// Lets a failed expectation print the event readably. The cast is needed because a scoped enum has
// no stream output of its own.
std::ostream& operator<<(std::ostream& o, const Seen& s) {
  return o << "{" << int(s.type) << "," << s.isUI << "," << s.isStop << "}";
}

// Runs a controller with limits 60 and 130 over a 45 degree camera and records what it reports.
// Tests drive it in two ways: by calling its methods and placing the camera by hand, or, after
// OwnSteps, by injecting input and letting the frame loop run the controller's steps. Events
// arrive through the callback in order, and placements are counted on the bus.
class SceneControllerTest : public scenestest::SceneRigTest {
 protected:
  void SetUp() override {
    SceneRigTest::SetUp();
    MakeCamera(45);
    MakeGround();
    ctrl = camera->gameObject()->AddComponent<Probe>();
    // The rectangle reaches 10000 units each way, so the view limit does not interfere until a
    // test narrows it with ResetRect.
    ctrl->SetCamera(camera, ground, [this](Ev t, bool ui, bool stop) { events.push_back({t, ui, stop}); }, 60, 130,
                    -1, 1000, engine::Vector4(-10000, 10000, 10000, -10000));
    ctrl->SetCameraPosition(false);
    // The placement above has already announced itself; clearing the counter lets each test count
    // from zero.
    bus->count = 0;
  }
  // The controller's own steps run (as when the scripts do not drive it).
  void OwnSteps() { Global::luaCastle = false; }

  std::shared_ptr<Probe> ctrl;
  // In order of arrival, so front() is the first event reported and back() the latest.
  std::vector<Seen> events;
};

TEST_F(SceneControllerTest, SetUpStartsThreeQuartersOutAndPlacesBehindThePoint) {
  EXPECT_FLOAT_EQ(ctrl->cameraDistance, 112.5f);
  EXPECT_FLOAT_EQ(ctrl->targetCameraDistance, 112.5f);
  EXPECT_TRUE(ctrl->MultiTouch());
  // sqrt(60 / 112.5 * 1.5) = sqrt(0.8), about 0.894.
  EXPECT_FLOAT_EQ(ctrl->GetScale(), std::sqrt(60.0f / 112.5f * 1.5f));
  // At 45 degrees the distance splits equally into height and setback: 112.5 * 0.7071 is about
  // 79.55 each.
  const float s = 112.5f * std::sqrt(0.5f);
  ExpectNear(camera->transform()->position(), Vector3(0, s, -s));
  ExpectNear(ground->transform()->position(), Vector3(0, 0, -s));  // the collider follows the view
  ExpectNear(ctrl->CameraRotation(), Vector3(45, 0, 0));
  // Each placement announces itself once; a forced distance does not.
  ctrl->SetPoint(Vector3(5, 0, 7));
  ctrl->SetCameraPosition(false);
  EXPECT_EQ(bus->count, 1);
  ExpectNear(camera->transform()->position(), Vector3(5, s, 7 - s));
  float old = 0;
  Vector3 oldPos;
  // Hands back the distance and point from before the call and moves the camera at once, with no
  // separate placement.
  ctrl->ForceCameraDistance(60, old, oldPos);
  EXPECT_FLOAT_EQ(old, 112.5f);
  ExpectNear(oldPos, Vector3(5, 0, 7));
  ExpectNear(camera->transform()->position(), Vector3(5, 60 * std::sqrt(0.5f), 7 - 60 * std::sqrt(0.5f)));
  EXPECT_EQ(bus->count, 1);
}

TEST_F(SceneControllerTest, DistanceClampsWithAndWithoutSpringRoom) {
  struct Case {
    float start, value;
    bool touch;
    float expected;
  };
  // The touch flag widens the range by 10 at both ends, from 60..130 to 50..140. So 200 ends at
  // 130 without it and at 140 with it, while 75 passes unchanged.
  for (const Case& c : {Case{112.5f, 200, false, 130}, Case{112.5f, 200, true, 140}, Case{112.5f, 10, true, 50},
                        Case{112.5f, 10, false, 60}, Case{112.5f, 75, false, 75}}) {
    ctrl->SetCameraDistance(c.value, c.touch);
    EXPECT_FLOAT_EQ(ctrl->cameraDistance, c.expected) << c.value << " " << c.touch;
    EXPECT_FLOAT_EQ(ctrl->targetCameraDistance, c.expected);
    EXPECT_TRUE(ctrl->isChange);
  }
  // The wheel: half a unit a notch at delta 0.025, never into the spring room.
  ctrl->SetCameraDistance(60.3f, false);
  // One step is 0.5, so 60.3 would become 59.8 and is held at 60. Scrolling by -3 moves just 0.5
  // as well: the sign sets the direction and the amount is ignored.
  ctrl->MouseScroll(0.1f);
  EXPECT_FLOAT_EQ(ctrl->cameraDistance, 60);
  ctrl->MouseScroll(-3);
  EXPECT_FLOAT_EQ(ctrl->cameraDistance, 60.5f);
  ctrl->SetCameraDistance(129.8f, false);
  // 129.8 + 0.5 = 130.3, held at 130 although a touch could go on to 140.
  ctrl->MouseScroll(-1);
  EXPECT_FLOAT_EQ(ctrl->cameraDistance, 130);
}

TEST_F(SceneControllerTest, TheWheelStepRunsThroughTheMouseStep) {
  OwnSteps();
  engine::Input::Inject(InputEvent::Scroll(0.1f));
  Frame();
  // One step in from the starting distance: 112.5 - 0.5.
  EXPECT_FLOAT_EQ(ctrl->cameraDistance, 112.0f);
  EXPECT_EQ(bus->count, 1);  // the after-frame placement
  Frame();
  EXPECT_EQ(bus->count, 1);  // nothing more to place
  // While the scripts drive the controller its steps stay idle.
  Global::luaCastle = true;
  engine::Input::Inject(InputEvent::Scroll(0.1f));
  Frame();
  EXPECT_FLOAT_EQ(ctrl->cameraDistance, 112.0f);
  EXPECT_EQ(bus->count, 1);
}

TEST_F(SceneControllerTest, APinchZoomsWithSpringRoomAndSpringsBackAtSpeedEight) {
  OwnSteps();
  // Starts on the far limit, so any further zooming out has to use the spring room.
  ctrl->SetCameraDistance(130, false);
  engine::Input::Inject(InputEvent::TouchDown(390, 960, 0));
  engine::Input::Inject(InputEvent::TouchDown(690, 960, 1));
  // This frame takes in the starting span of 300 px; without it the next one would have nothing to
  // compare with.
  Frame();
  engine::Input::Inject(InputEvent::TouchMove(440, 960, 0));
  engine::Input::Inject(InputEvent::TouchMove(640, 960, 1));
  Frame();
  EXPECT_FLOAT_EQ(ctrl->cameraDistance, 132.5f);  // 300 -> 200 px at 0.025
  // Narrowing further stops at max + 10.
  ctrl->SetCameraDistance(139, true);
  engine::Input::Inject(InputEvent::TouchMove(465, 960, 0));
  engine::Input::Inject(InputEvent::TouchMove(615, 960, 1));
  // The span shrinks from 200 to 150 px, which is worth 50 * 0.025 = 1.25. From 139 that makes
  // 140.25, held at 140.
  Frame();
  EXPECT_FLOAT_EQ(ctrl->cameraDistance, 140);
  // Lifting one finger starts a timed zoom back to the limit at speed 8.
  engine::Input::Inject(InputEvent::TouchUp(1));
  Frame();
  EXPECT_TRUE(ctrl->isMoveDistance);
  EXPECT_FLOAT_EQ(ctrl->targetCameraDistance, 130);
  EXPECT_LT(ctrl->cameraDistance, 140);
  float previous = ctrl->cameraDistance;
  // A frame closes speed * time of the remaining gap: 10 * 8 / 60 is about 1.33, so the first step
  // lands near 138.67.
  EXPECT_NEAR(previous, 140 + (130 - 140) * (8.0f / 60.0f), 1e-3);
  EXPECT_FLOAT_EQ(ctrl->cameraDistanceSpeed, 8);
  int frames = 0;
  while (ctrl->isMoveDistance && frames < 600) {
    Frame();
    // The way back must never overshoot or turn round, and it has to finish within the frame cap.
    EXPECT_LE(ctrl->cameraDistance, previous);
    previous = ctrl->cameraDistance;
    ++frames;
  }
  EXPECT_FALSE(ctrl->isMoveDistance);
  EXPECT_FLOAT_EQ(ctrl->cameraDistance, 130);
  EXPECT_FLOAT_EQ(ctrl->cameraDistanceSpeed, 10);  // restored when the zoom ends
}

TEST_F(SceneControllerTest, TwoFingersAreIgnoredWhileTheGameIsPaused) {
  OwnSteps();
  // The same finger movement adds 2.5 when time runs, which would give 115 here. With the time
  // scale at 0 the distance stays put and no press is registered.
  engine::Time::setTimeScale(0);
  engine::Input::Inject(InputEvent::TouchDown(390, 960, 0));
  engine::Input::Inject(InputEvent::TouchDown(690, 960, 1));
  Frame();
  engine::Input::Inject(InputEvent::TouchMove(440, 960, 0));
  engine::Input::Inject(InputEvent::TouchMove(640, 960, 1));
  Frame();
  EXPECT_FLOAT_EQ(ctrl->cameraDistance, 112.5f);
  EXPECT_FALSE(ctrl->isDown);
}

TEST_F(SceneControllerTest, AQuickShortReleaseIsAClick) {
  OwnSteps();
  struct Case {
    int width, height;
    double seconds;
    float travel;
    bool click;
  };
  // The travel limit is 0.03 * (width + height), and the time limit lies between 0.15 and 0.25 s.
  // With both sizes 0 the travel test drops out, so even 500 px is a click.
  const Case cases[] = {
      {1080, 1920, 0.15, 80, true},    // under 0.03 x 3000 = 90 px
      {1080, 1920, 0.25, 80, false},   // too slow
      {1080, 1920, 0.15, 95, false},   // too far
      {0, 0, 0.15, 500, true},         // no device size: time only
      {0, 0, 0.25, 0, false},
  };
  for (const Case& c : cases) {
    Global::deviceWidth = c.width;
    Global::deviceHeight = c.height;
    events.clear();
    // A slow or long release in the previous case may leave movement pending; clearing the flag
    // keeps it out of this one.
    ctrl->isChange = false;
    engine::Input::Inject(InputEvent::TouchDown(500, 500));
    Frame();
    // The next Frame adds the last sixtieth itself, so the release is seen exactly c.seconds after
    // the press.
    clock().Advance(c.seconds - 1.0 / 60.0);
    engine::Input::Inject(InputEvent::TouchUpAt(500 + c.travel, 500));
    Frame();
    Frame();
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.front(), (Seen{Ev::Down, false, false}));
    // The whole list is searched because Click is not the last event: an Up with the stop flag
    // follows it.
    const bool clicked = std::find(events.begin(), events.end(), Seen{Ev::Click, false, false}) != events.end();
    EXPECT_EQ(clicked, c.click) << c.width << " " << c.seconds << " " << c.travel;
    if (c.click) {
      EXPECT_EQ(events.back(), (Seen{Ev::Up, false, true}));
    }
  }
}

TEST_F(SceneControllerTest, ADragStartsPastOnePercentAndPansTheTarget) {
  OwnSteps();
  // The centre of the 1080 x 1920 screen. Later moves keep the same height, so the drag has no
  // part along z.
  engine::Input::Inject(InputEvent::TouchDown(540, 960));
  Frame();
  // A small move: the ground point under the finger moves less than 1.125 units.
  engine::Input::Inject(InputEvent::TouchMove(541, 960));
  Frame();
  EXPECT_FALSE(ctrl->isTouchMove);
  EXPECT_EQ(std::count(events.begin(), events.end(), Seen{Ev::Move, false, false}), 0);
  // Then far enough: the target moves against the drag along x.
  engine::Input::Inject(InputEvent::TouchMove(640, 960));
  Frame();
  EXPECT_TRUE(ctrl->isTouchMove);
  EXPECT_EQ(std::count(events.begin(), events.end(), Seen{Ev::Move, false, false}), 1);
  // The finger goes right and the target left, so the ground appears to stick to the finger.
  EXPECT_LT(ctrl->targetPoint.x, -1.0f);
  EXPECT_NEAR(ctrl->targetPoint.z, 0, 1e-3);
  EXPECT_FLOAT_EQ(ctrl->cameraMoveSpeed, 40);
  EXPECT_TRUE(ctrl->isMovePosition);
  // The point follows over the next frames.
  for (int k = 0; k < 5; ++k) {
    engine::Input::Inject(InputEvent::TouchMove(640 + 20.0f * (k + 1), 960));
    Frame();
  }
  EXPECT_LT(ctrl->Point().x, 0);
  // A drag that hits another collider first does nothing.
  auto other = engine::GameObject::Create("Other");
  // One unit above the ground, so the ray from the camera meets this plane first and the drag
  // finds no TouchCollider.
  other->transform()->setPosition(Vector3(0, 1, 0));
  other->AddComponent<engine::PlaneCollider>()->size = engine::Vector2(100000, 100000);
  const Vector3 target = ctrl->targetPoint;
  engine::Input::Inject(InputEvent::TouchMove(900, 960));
  Frame();
  ExpectNear(ctrl->targetPoint, target);
}

TEST_F(SceneControllerTest, InertiaDecaysByTheTableThenEndsWithUp) {
  // Sets by hand the state a release would leave, so SpeedMove can be stepped without input or
  // frames.
  ctrl->moveSpeed = Vector3(60, 0, 0);  // three times a last step of 20
  ctrl->isMovePosition = true;
  std::vector<float> lengths;
  const Vector3 start = ctrl->Point();
  float moved = 0;
  while (ctrl->isMovePosition && lengths.size() < 200) {
    ctrl->SpeedMove();
    lengths.push_back(ctrl->moveSpeed.magnitude());
    // The call that falls to the stopping limit ends the motion without moving the point, so its
    // length is not added.
    if (ctrl->isMovePosition) moved += ctrl->moveSpeed.x;
  }
  // The factor depends on the length before the step: above 15 it is 0.5, above 10 it is 0.6,
  // above 5 it is 0.7, above 2 it is 0.8, else 0.9. Exactly 15 is not above 15, so 15 becomes 9
  // and not 7.5.
  const float expected[] = {30, 15, 9, 6.3f, 4.41f, 3.528f, 2.8224f, 2.25792f, 1.806336f};
  for (size_t k = 0; k < std::size(expected); ++k) EXPECT_NEAR(lengths[k], expected[k], 1e-4) << k;
  // The motion ends at the first length of 0.1 or less; the one before it must still have been
  // longer.
  EXPECT_LE(lengths.back(), 0.1f);
  EXPECT_GT(lengths[lengths.size() - 2], 0.1f);
  // The point moves against moveSpeed, hence the minus sign.
  EXPECT_NEAR(ctrl->Point().x, start.x - moved, 1e-3);
  EXPECT_FALSE(ctrl->isChange);
  ExpectNear(ctrl->targetPoint, ctrl->Point());
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0], (Seen{Ev::Up, false, true}));
}

TEST_F(SceneControllerTest, AReleasedDragGoesOnAtThreeTimesItsLastStep) {
  OwnSteps();
  engine::Input::Inject(InputEvent::TouchDown(540, 960));
  Frame();
  engine::Input::Inject(InputEvent::TouchMove(700, 960));
  Frame();
  engine::Input::Inject(InputEvent::TouchMove(760, 960));
  Frame();
  Vector3 c, o;
  // Both ground points are taken before the release, because the next frame moves the camera and
  // the same pixels would then hit other points.
  ASSERT_TRUE(GameUtils::GetClickPosition(camera, Vector3(760, 960, 0), c, "TouchCollider", 1000, -1));
  ASSERT_TRUE(GameUtils::GetClickPosition(camera, Vector3(700, 960, 0), o, "TouchCollider", 1000, -1));
  // The release comes within a few frames, so time alone would make it a click. With a screen size
  // set, the 220 px travelled exceed the 90 px limit and it counts as a drag.
  Global::deviceWidth = 1080;
  Global::deviceHeight = 1920;
  engine::Input::Inject(InputEvent::TouchUp());
  Frame();
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.back(), (Seen{Ev::Up, false, false}));  // inertia follows
  // One inertia step already ran in the after-frame placement.
  const float first = (c - o).magnitude() * 3;
  // Repeats the decay table of SpeedMove, since the step that has already run shortened the speed
  // once.
  const float factor = first > 15 ? 0.5f : first > 10 ? 0.6f : first > 5 ? 0.7f : first > 2 ? 0.8f : 0.9f;
  EXPECT_GT(first, 2.0f);
  EXPECT_NEAR(ctrl->moveSpeed.x, (c - o).x * 3 * factor, 1e-3f);
  EXPECT_NEAR(ctrl->moveSpeed.z, (c - o).z * 3 * factor, 1e-3f);
}

TEST_F(SceneControllerTest, AWideViewKeepsItsLeftEdgeOnTheRectangle) {
  ctrl->ResetRect(engine::Vector4(0, 1000, 20, -1000));  // 20 wide, far narrower than the view
  ctrl->SetCameraPosition(false);
  Vector3 tl;
  // Viewport corner (0, 1) is the top left, taken at the camera's distance. A view wider than the
  // rectangle cannot fit both sides, and the left one wins.
  GameUtils::GetCameraViewPoint(tl, camera, 0, 1, ctrl->cameraDistance);
  EXPECT_NEAR(tl.x, 0, 1e-2);
  // The target is corrected together with the point; otherwise the next animated placement would
  // pull the view back out.
  ExpectNear(ctrl->targetPoint, ctrl->Point());
  // Inside the rectangle nothing is corrected.
  ctrl->ResetRect(engine::Vector4(-10000, 10000, 10000, -10000));
  ctrl->SetPoint(Vector3(3, 0, 4));
  ctrl->SetCameraPosition(false);
  ExpectNear(ctrl->Point(), Vector3(3, 0, 4));
  // With the limit off, the narrow rectangle that moved the point before now leaves it alone.
  ctrl->isLimitRect = false;
  ctrl->ResetRect(engine::Vector4(0, 1000, 20, -1000));
  ctrl->SetCameraPosition(false);
  ExpectNear(ctrl->Point(), Vector3(3, 0, 4));
}

TEST_F(SceneControllerTest, TimedMovesEndWithTheirCallbacks) {
  int done = 0;
  ctrl->MoveTo(Vector3(10, 0, 0), [&] { ++done; }, 5);
  EXPECT_TRUE(ctrl->isChange);
  int frames = 0;
  // Each turn advances the clock and then makes one animated placement, which is what carries the
  // move forward.
  while (ctrl->isChange && frames < 1000) {
    Frame();
    ctrl->SetCameraPosition(true);
    ++frames;
  }
  EXPECT_EQ(done, 1);
  ExpectNear(ctrl->Point(), Vector3(10, 0, 0), 1e-5f);
  // The move ran at speed 5; the usual 10 returns at its end, and the callback is dropped so it
  // cannot fire again.
  EXPECT_FLOAT_EQ(ctrl->cameraMoveSpeed, 10);
  EXPECT_FALSE(ctrl->movePositionCallBack);
  // A zoom callback that starts another zoom keeps the placement going.
  int zooms = 0;
  const int before = bus->count;
  // The inner MoveTo starts while the outer zoom is finishing. The cleanup of the first must not
  // wipe the second, or zooms would stay at 1 and the distance at 80.
  ctrl->MoveTo(80.0f, [&] {
    ++zooms;
    ctrl->MoveTo(70.0f, [&] { ++zooms; }, 20);
  }, 20);
  frames = 0;
  while (ctrl->isChange && frames < 1000) {
    Frame();
    ctrl->SetCameraPosition(true);
    ++frames;
  }
  EXPECT_EQ(zooms, 2);
  EXPECT_FLOAT_EQ(ctrl->cameraDistance, 70);
  EXPECT_EQ(bus->count - before, frames);  // one announcement per placement
  // StopMove(true) ends both moves where they are.
  ctrl->MoveTo(Vector3(50, 0, 0), nullptr, 1);
  ctrl->MoveTo(100.0f, nullptr, 1);
  ctrl->StopMove(true);
  EXPECT_FALSE(ctrl->isChange || ctrl->isMoveDistance || ctrl->isMovePosition);
  ExpectNear(ctrl->targetPoint, ctrl->Point());
}

TEST_F(SceneControllerTest, ShakeCyclesLoseTheirReductionAndEnd) {
  ctrl->StartShake(0, 2, 200, 3, 0.5f);
  // A segment lasts distance / speed: 2 / 200 = 0.01 s. A cycle is two segments, out and back.
  EXPECT_FLOAT_EQ(ctrl->StepShakeTotalTime, 0.01f);
  std::vector<float> peaks;
  std::vector<float> durations{ctrl->StepShakeTotalTime};
  float peak = 0;
  int frames = 0;
  while (ctrl->IsShakeScreen && frames < 10000) {
    // Half a millisecond gives about 20 samples in the first segment, so the rise and fall are
    // followed closely.
    clock().Advance(0.0005);
    engine::Engine::Instance().Step();
    const int step = ctrl->shakeStep;
    ctrl->ShakeStep();
    peak = std::max(peak, ctrl->ScreenShakeDistanceOffset);
    if (ctrl->shakeStep != step || !ctrl->IsShakeScreen) durations.push_back(ctrl->StepShakeTotalTime);
    // A change from step 1 to step 0 closes a cycle, and the end of the shake closes the last one,
    // so one peak is stored per cycle.
    if ((ctrl->shakeStep == 0 && step == 1) || !ctrl->IsShakeScreen) {
      peaks.push_back(peak);
      peak = 0;
    }
    EXPECT_EQ(ctrl->ScreenShakePointOffset, Vector3());  // only along the viewing axis
    ++frames;
  }
  ASSERT_EQ(peaks.size(), 3u);
  EXPECT_NEAR(peaks[0], 2, 1e-4);
  // Each cycle loses 0.5 of its distance: 2, 1.5, 1. Its segments shorten with it, so the second
  // cycle starts at 1.5 / 200 = 0.0075 s.
  EXPECT_NEAR(peaks[1], 1.5f, 1e-4);
  EXPECT_NEAR(peaks[2], 1, 1e-4);
  EXPECT_FLOAT_EQ(durations[1], 0.01f);
  EXPECT_FLOAT_EQ(durations[2], 0.0075f);
  EXPECT_FLOAT_EQ(ctrl->ScreenShakeDistanceOffset, 0);
}

TEST_F(SceneControllerTest, ZeroLengthShakeSegmentsFinishAtOnceWithoutNaN) {
  OwnSteps();
  struct Case {
    float distance, reduce;
    int speed;
  };
  // Three ways to a segment without usable length: the reduction uses up the distance by the third
  // cycle (2, 1, 0), the distance is 0 from the start, or the speed is 0. Dividing elapsed time by
  // such a duration could give NaN and spread it into the positions.
  for (const Case& c : {Case{2, 1, 200}, Case{0, 0, 200}, Case{2, 0.5f, 0}}) {
    ctrl->StartShake(0, c.distance, c.speed, 3, c.reduce);
    int frames = 0;
    while (ctrl->IsShakeScreen && frames < 1000) {
      Frame(0.001);
      const Vector3 p = camera->transform()->position();
      // The ground is checked too because the collider follows the camera and would take over a
      // bad position.
      const Vector3 g = ground->transform()->position();
      ASSERT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z)) << c.distance << " " << c.speed;
      ASSERT_TRUE(std::isfinite(g.x) && std::isfinite(g.z));
      ASSERT_TRUE(std::isfinite(ctrl->ScreenShakeDistanceOffset));
      ++frames;
    }
    EXPECT_FALSE(ctrl->IsShakeScreen) << c.distance << " " << c.speed;
    EXPECT_LT(frames, 1000);
  }
}

TEST_F(SceneControllerTest, IsTouchHoldsWhileDownAndForTheTimeoutAfter) {
  OwnSteps();
  // Moves well past the start, so the first query is not answered by the timeout.
  clock().Advance(5);
  Frame();
  EXPECT_FALSE(ctrl->IsTouch(1));
  engine::Input::Inject(InputEvent::TouchDown(500, 500));
  Frame();
  // Three seconds exceed the timeout of 1, yet a finger that is still down keeps the answer true.
  clock().Advance(3);
  EXPECT_TRUE(ctrl->IsTouch(1));
  engine::Input::Inject(InputEvent::TouchUp());
  Frame();
  EXPECT_TRUE(ctrl->IsTouch(1));
  clock().Advance(0.9);
  EXPECT_TRUE(ctrl->IsTouch(1));
  // 0.9 + 0.2 = 1.1 s after the release, just beyond the timeout.
  clock().Advance(0.2);
  EXPECT_FALSE(ctrl->IsTouch(1));
}

TEST_F(SceneControllerTest, DisposeDropsTheLinks) {
  // Gives the controller a pending move with a callback, so there is something for Dispose to
  // drop.
  ctrl->MoveTo(Vector3(1, 0, 0), [] {}, 1);
  ctrl->Dispose();
  EXPECT_FALSE(ctrl->mCamera || ctrl->cameraTf || ctrl->touchCollider || ctrl->mouseEventCallBack ||
               ctrl->movePositionCallBack);
}

}  // namespace
