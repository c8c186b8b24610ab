#pragma once
// A world-scene rig for the camera tests (the default 1080 x 1920 screen): a perspective camera looking
// down at 45° onto a ground plane collider "TouchCollider", the controller on the camera, and
// a listener counting bus command 1005. Input and Global are reset around each test.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "core/Global.h"
#include "core/Message.h"
#include "core/MsgCMD.h"
#include "core/tests/CoreFakes.h"
#include "engine/object/GameObject.h"
#include "engine/render/Camera.h"
#include "engine/render/Physics.h"
#include "engine/runtime/Input.h"
#include "engine/runtime/Random.h"
#include "engine/runtime/Screen.h"

namespace scenestest {

class BusCounter : public IMessage {
 public:
  int count = 0;
  void RecvMsg(int32_t cmd, const Args& data) override {
    if (cmd == MsgCMD::CameraChange && !data.isNull() && data.empty()) ++count;
  }
};

inline void ExpectNear(const engine::Vector3& a, const engine::Vector3& b, float eps = 1e-3f) {
  EXPECT_NEAR(a.x, b.x, eps);
  EXPECT_NEAR(a.y, b.y, eps);
  EXPECT_NEAR(a.z, b.z, eps);
}

class SceneRigTest : public coretest::CoreTest {
 protected:
  void SetUp() override {
    coretest::CoreTest::SetUp();
    engine::Input::ResetForTests();
    engine::Camera::ResetForTests();
    engine::Collider::ResetForTests();
    bus = std::make_shared<BusCounter>();
    Message::Instance().Add(MsgCMD::CameraChange, bus);
  }
  void TearDown() override {
    engine::Input::ResetForTests();
    engine::Camera::ResetForTests();
    engine::Collider::ResetForTests();
    coretest::CoreTest::TearDown();
  }

  // A camera pitched down by `pitch` degrees and a large ground plane named "TouchCollider".
  std::shared_ptr<engine::Camera> MakeCamera(float pitch = 45) {
    auto go = engine::GameObject::Create("Main Camera");
    go->transform()->setEulerAngles(engine::Vector3(pitch, 0, 0));
    camera = go->AddComponent<engine::Camera>();
    return camera;
  }
  std::shared_ptr<engine::GameObject> MakeGround(const char* name = "TouchCollider") {
    ground = engine::GameObject::Create(name);
    ground->AddComponent<engine::PlaneCollider>()->size = engine::Vector2(100000, 100000);
    return ground;
  }

  std::shared_ptr<BusCounter> bus;
  std::shared_ptr<engine::Camera> camera;
  std::shared_ptr<engine::GameObject> ground;
};

}  // namespace scenestest
