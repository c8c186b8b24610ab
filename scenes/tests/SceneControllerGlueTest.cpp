// The scene camera controller as the scripts drive it: set-up with a Lua callback, the
// placement members, the out-parameter form, write-only setters and Global.sceneCtrl.
#include "engine/lua/LuaState.h"
#include "engine/luaglue/BindingSets.h"
#include "engine/object/Transform.h"
#include "scenes/CameraShake.h"
#include "scenes/SceneController.h"
#include "scenes/SceneInputManager.h"
#include "scenes/TargetCameras.h"
#include "scenes/ScenesBindings.h"
#include "scenes/tests/ScenesTestSupport.h"

namespace {

using engine::Vector3;

// Puts a Lua state on top of the camera rig and shares one controller between both sides: scripts
// act through the globals ctrl, cam and ground, and the tests read the same objects natively. The
// controller sits on the camera's own game object. Placements are counted by the rig's bus
// listener, which makes announcements caused by scripts visible too.
class SceneControllerGlueTest : public scenestest::SceneRigTest {
 protected:
  void SetUp() override {
    SceneRigTest::SetUp();
    engine::lua::BindingSets sets;
    engine::lua::AddEngineBindings(sets);
    AddScenesBindings(sets);
    lua = std::make_unique<engine::lua::LuaState>();
    sets.RegisterAll(*lua);
    MakeCamera(45);
    MakeGround();
    ctrl = camera->gameObject()->AddComponent<SceneController>();
    lua->setGlobal("ctrl", Value(ctrl));
    lua->setGlobal("cam", Value(std::static_pointer_cast<engine::Object>(camera)));
    lua->setGlobal("ground", Value(std::static_pointer_cast<engine::Object>(ground)));
  }
  void TearDown() override {
    // The Lua state goes first, so references held by scripts are released before the base class
    // resets input, cameras and colliders.
    lua.reset();
    SceneRigTest::TearDown();
  }
  bool Check(const std::string& code) {
    Args r = lua->doString(code);
    return !r.empty() && r[0].asBool();
  }
  // Returns the message of the exception the script raised, or an empty string, which no expected
  // text can match.
  std::string ErrorOf(const std::string& code) {
    try {
      lua->doString(code);
    } catch (const std::exception& e) {
      return e.what();
    }
    return "";
  }
  std::unique_ptr<engine::lua::LuaState> lua;
  std::shared_ptr<SceneController> ctrl;
};

TEST_F(SceneControllerGlueTest, ScriptsSetUpPlaceAndMoveTheCamera) {
  // The callback joins its three arguments into one string, so a single comparison later checks
  // the event number and both flags.
  lua->doString(R"(
    seen = {}
    ctrl:SetCamera(cam, ground, function(t, ui, stop) seen[#seen + 1] = t .. tostring(ui) .. tostring(stop) end,
                   60, 130, -1, 1000, Vector4(-1000, 1000, 1000, -1000))
    Global.sceneCtrl = ctrl
    ctrl.Point = Vector3(4, 0, 2)
    ctrl:SetCameraPosition(false)
  )");
  EXPECT_EQ(Global::sceneCtrl, ctrl);
  // Three quarters of the way from 60 to 130: 60 + 0.75 * 70 = 112.5.
  EXPECT_FLOAT_EQ(ctrl->cameraDistance, 112.5f);
  EXPECT_EQ(bus->count, 1);
  // The rotation needs a tolerance because the angle is computed from the camera's transform,
  // while the distance and point come back exactly. Comparing with ctrl and cam shows that an
  // object handed back to Lua equals the one passed in.
  EXPECT_TRUE(Check("return Global.sceneCtrl == ctrl and ctrl.CameraDistance == 112.5 and ctrl.MultiTouch"
                    " and ctrl.Point == Vector3(4, 0, 2) and math.abs(ctrl.CameraRotation.x - 45) < 1e-3"
                    " and ctrl.CameraTransform ~= nil and ctrl.MCamera == cam"));
  // The two nils stand in for the native out-parameters, whose values arrive as results: the
  // distance and point before the call. The new distance holds at once, without a frame.
  EXPECT_TRUE(Check(R"(
    local old, pos = ctrl:ForceCameraDistance(70, nil, nil)
    return old == 112.5 and pos == Vector3(4, 0, 2) and ctrl.CameraDistance == 70)"));
  // A timed zoom with a Lua callback at its end.
  lua->doString("done = 0; ctrl:MoveTo(80, function() done = done + 1 end, 20); ctrl.CameraMoveSpeed = 5");
  EXPECT_TRUE(ctrl->isMoveDistance);
  EXPECT_FLOAT_EQ(ctrl->cameraMoveSpeed, 5);
  // Frame advances the clock and SetCameraPosition(true) carries the zoom on, so both are needed
  // per turn. The cap of 200 keeps a zoom that never ends from hanging the test.
  for (int k = 0; k < 200 && ctrl->isChange; ++k) {
    Frame();
    lua->doString("ctrl:SetCameraPosition(true)");
  }
  EXPECT_TRUE(Check("return done == 1 and not ctrl.IsMoveDistance and ctrl.CameraDistance == 80"));
  // A point move, a shake, the fields and the mouse callback from a native event.
  lua->doString("ctrl:MoveTo(Vector3(1, 0, 1), nil, 10); ctrl:StopMove(true); ctrl.isLimitRect = false; ctrl:StartShake(0, 2, 200, 1, 0)");
  EXPECT_FALSE(ctrl->isLimitRect);
  EXPECT_TRUE(ctrl->IsShakeScreen);
  ASSERT_TRUE(ctrl->mouseEventCallBack);
  // Calling the stored native function runs the Lua closure. Click arrives there as the number 3,
  // giving '3falsetrue', and its place at seen[1] shows that no earlier event was reported.
  ctrl->mouseEventCallBack(SceneController::MouseEvent::Click, false, true);
  EXPECT_TRUE(Check("return seen[1] == '3falsetrue' and ctrl:IsTouch(1) and ctrl:GetScale() > 0"));
  EXPECT_TRUE(Check("return ctrl:GetIgnoreYPos(Vector3(1, 2, 3)) == Vector3(1, 2, 3)"));
}

TEST_F(SceneControllerGlueTest, WriteOnlySettersAndBadArguments) {
  lua->doString("ctrl.CameraDistanceSpeed = 3; ctrl.CameraDistanceDelta = 0.5; ctrl.CameraSpringBackDistance = 2");
  EXPECT_FLOAT_EQ(ctrl->cameraDistanceSpeed, 3);
  EXPECT_FLOAT_EQ(ctrl->cameraDistanceDelta, 0.5f);
  EXPECT_FLOAT_EQ(ctrl->cameraSpringBackDistance, 2);
  // Names differ by case: CameraDistanceDelta is the setter, cameraDistanceDelta the readable
  // field behind it.
  EXPECT_TRUE(Check("return ctrl.cameraDistanceDelta == 0.5"));
  // The return is needed because a bare field access is not a valid Lua statement and would fail
  // as a syntax error instead.
  EXPECT_NE(ErrorOf("return ctrl.CameraDistanceSpeed").find("write-only"), std::string::npos);
  // The controller is a valid engine object of the wrong type, so this reaches the type check on
  // the camera argument.
  EXPECT_NE(ErrorOf("ctrl:SetCamera(ctrl, ground, nil, 1, 2, -1, 10, Vector4(0, 0, 0, 0))").find("not a Camera"),
            std::string::npos);
  lua->doString("ctrl:Dispose(); Global.sceneCtrl = nil");
  EXPECT_FALSE(ctrl->mCamera);
  EXPECT_FALSE(Global::sceneCtrl);
}

}  // namespace

namespace {

TEST_F(SceneControllerGlueTest, ShakeMembersAndTheHitRecord) {
  auto shake = camera->gameObject()->AddComponent<CameraShake>();
  lua->setGlobal("shake", Value(std::static_pointer_cast<engine::Object>(shake)));
  lua->doString("shake.range = 1; shake.shakeTime = 0.5; shake.shakeInterval = 3; shake:Trigger()");
  EXPECT_FLOAT_EQ(shake->range, 1);
  // Trigger loads shakeTime into TotalTime, and Stop sets it back to zero.
  EXPECT_FLOAT_EQ(shake->TotalTime, 0.5f);
  EXPECT_EQ(shake->shakeInterval, 3);
  lua->doString("shake:Stop()");
  EXPECT_EQ(shake->TotalTime, 0);
  engine::RaycastHit h;
  h.collider = ground->GetComponent<engine::PlaneCollider>();
  h.point = Vector3(1, 0, 2);
  h.distance = 7;
  // SceneHit wraps the plain hit value in an engine object so that a script can hold it. No game
  // object is set here; hit.gameObject is reached through the collider, which belongs to the
  // ground.
  auto record = std::make_shared<SceneHit>(h);
  lua->setGlobal("hit", Value(std::static_pointer_cast<engine::Object>(record)));
  EXPECT_TRUE(Check("return hit.point == Vector3(1, 0, 2) and hit.distance == 7 and hit.gameObject.name == 'TouchCollider'"));
}

}  // namespace

namespace {

TEST_F(SceneControllerGlueTest, LevelMapCameraMembers) {
  camera->gameObject()->AddComponent<SceneInputManager>();
  auto level = camera->gameObject()->AddComponent<LevelMapSceneCameraControl>();
  level->Target = engine::GameObject::Create("Target");
  lua->setGlobal("level", Value(std::static_pointer_cast<engine::Object>(level)));
  // The first frame runs Start, which records the original distance the rate is measured against.
  // Setting Distance to 70 before it would change that reference; afterwards the rate is 35 / 70 =
  // 0.5.
  Frame();
  lua->doString("SceneInputManager.OverUI = true; level.Distance = 70; level.MoveSpeed = 4");
  EXPECT_TRUE(SceneInputManager::OverUI());
  EXPECT_TRUE(Check("return level.DistanceRate == 0.5 and level.MoveSpeed == 4 and level.Target.name == 'Target'"));
  // Boundary points go in the order up, bottom, left, right. SetTarget also clears the OverUI flag
  // set above.
  lua->doString("level:SetHomeSceneBoundary(Vector3(0,0,100), Vector3(0,0,-100), Vector3(-100,0,0), Vector3(100,0,0));"
                "level:SetTarget(Vector3(3, 0, 4), true)");
  EXPECT_FALSE(SceneInputManager::OverUI());
  EXPECT_EQ(level->_upBoundary, Vector3(0, 0, 100));
}

}  // namespace
