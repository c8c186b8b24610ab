/*
 * Checks the camera's conversions between world, viewport and screen against values worked out by
 * hand, then by round trips for turned cameras and partial viewports. It also fixes what a camera
 * without a usable projection returns, and which camera counts as the main one. Screen values
 * assume a view of 1080 by 1920 pixels with the origin at the bottom left, and z carries the depth
 * from the camera.
 */
#include <cmath>

#include "engine/render/Camera.h"
#include "engine/render/tests/RenderTestUtil.h"

namespace engine {
namespace {

class CameraTest : public RenderTest {
 protected:
  // The camera is added after the object is placed and turned; the angles are in degrees.
  std::shared_ptr<Camera> MakeCamera(const std::string& name, Vector3 pos, Vector3 euler = {}) {
    auto go = GameObject::Create(name);
    go->transform()->setPosition(pos);
    go->transform()->setEulerAngles(euler);
    return go->AddComponent<Camera>();
  }
};

TEST_F(CameraTest, PerspectiveProjectionMatchesHandComputedValues) {
  auto cam = MakeCamera("cam", {0, 0, -10});
  // The centre of the view lands on the centre of the screen, at its depth.
  ExpectNear3(cam->WorldToScreenPoint({0, 0, 0}), {540, 960, 10}, 1e-3f);
  // fov 60, aspect 1080/1920: half height at depth 10 is 10 tan 30 = 5.7735027.
  const float halfH = 10.0f * std::tan(30.0f * kDeg2Rad), halfW = halfH * 0.5625f;
  // halfW is 3.2476, so x is 540 + 540 / 3.2476 = 706.277, and y is 960 + 960 * 2 / 5.7735 =
  // 1292.55.
  Vector3 s = cam->WorldToScreenPoint({1, 2, 0});
  EXPECT_NEAR(s.x, (1.0f / halfW + 1.0f) * 0.5f * 1080.0f, 1e-2f);
  EXPECT_NEAR(s.x, 706.277f, 1e-2f);
  EXPECT_NEAR(s.y, 1292.55f, 1e-2f);
  EXPECT_FLOAT_EQ(s.z, 10.0f);
  ExpectNear3(cam->WorldToViewportPoint({0, halfH, 0}), {0.5f, 1.0f, 10.0f}, 1e-5f);
  // The top-right viewport corner at depth 10.
  ExpectNear3(cam->ViewportToWorldPoint({1, 1, 10}), {halfW, halfH, 0}, 1e-4f);
}

TEST_F(CameraTest, OrthographicProjectionMatchesHandComputedValues) {
  auto cam = MakeCamera("ui", {0, 0, 0});
  cam->setOrthographic(true);
  cam->setOrthographicSize(1);
  // Half width = size * aspect = 0.5625.
  ExpectNear3(cam->WorldToViewportPoint({0.5625f, -0.5f, 5}), {1.0f, 0.25f, 5}, 1e-5f);
  ExpectNear3(cam->WorldToScreenPoint({0, 0, 3}), {540, 960, 3}, 1e-3f);
  // The top left pixel at depth 0 lies on the camera's own plane, which an orthographic camera can
  // still convert because its size doesn't change with depth.
  ExpectNear3(cam->ScreenToWorldPoint({0, 1920, 0}), {-0.5625f, 1, 0}, 1e-5f);
  // A quarter of the way across and up is half of the half size to the left and below: -0.28125
  // and -0.5. The ray starts 0.3 in front of the camera, not on its plane.
  Ray r = cam->ScreenPointToRay({270, 480, 0});
  ExpectNear3(r.direction, {0, 0, 1}, 1e-6f);
  ExpectNear3(r.origin, {-0.28125f, -0.5f, 0.3f}, 1e-5f);
}

TEST_F(CameraTest, WorldScreenWorldRoundTrips) {
  struct Case {
    bool ortho;
    Vector3 pos, euler;
    Rect viewport;
  } cases[] = {
      {false, {0, 0, -10}, {0, 0, 0}, {0, 0, 1, 1}},
      {false, {3, 40, -25}, {35, 20, 5}, {0, 0, 1, 1}},
      {false, {-7, 2, 4}, {10, 200, 0}, {0.25f, 0.1f, 0.5f, 0.6f}},
      {true, {0, 0, 0}, {0, 0, 0}, {0, 0, 1, 1}},
      {true, {5, 60, -5}, {50, 45, 0}, {0.5f, 0.5f, 0.5f, 0.5f}},
  };
  const Vector3 points[] = {{0, 0, 0}, {1.5f, -2.25f, 3}, {12, 7, 30}, {-4, 9, 11}};
  for (const auto& c : cases) {
    auto cam = MakeCamera("c", c.pos, c.euler);
    cam->setOrthographic(c.ortho);
    cam->setRect(c.viewport);
    for (const auto& p : points) {
      Vector3 s = cam->WorldToScreenPoint(p);
      if (!c.ortho && s.z <= 0) continue;  // behind a perspective camera
      Vector3 back = cam->ScreenToWorldPoint(s);
      SCOPED_TRACE(ToString(p) + (c.ortho ? " ortho" : " persp"));
      // The tolerance grows with the distance from the origin, as float error does: for (12, 7,
      // 30), of length 33, it is about 0.0033.
      ExpectNear3(back, p, 1e-4f * std::max(1.0f, p.magnitude()));
      // A ray through the screen point passes through the world point.
      Ray ray = cam->ScreenPointToRay(s);
      Vector3 toP = p - ray.origin;
      // This is the part of toP that runs along the ray, which needs a unit direction. What is
      // left of toP is the point's distance from the ray's line.
      Vector3 along = ray.direction * Vector3::Dot(toP, ray.direction);
      EXPECT_LT((toP - along).magnitude(), 1e-3f);
    }
    // Without this, the cameras of earlier cases would stay in the scene during later ones.
    Object::DestroyImmediate(cam->gameObject());
  }
}

TEST_F(CameraTest, DegenerateCamerasGiveTheNeutralResult) {
  auto cam = MakeCamera("c", {1, 2, 3});
  struct Case {
    const char* what;
    void (*setup)(Camera&);
  } cases[] = {
      {"zero viewport", [](Camera& c) { c.setRect({0.5f, 0.5f, 0, 0}); }},
      {"zero fov", [](Camera& c) { c.setFieldOfView(0); }},
      {"zero ortho size", [](Camera& c) { c.setOrthographic(true); c.setOrthographicSize(0); }},
      {"near equals far", [](Camera& c) { c.setNearClipPlane(5); c.setFarClipPlane(5); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case spoils a new camera, so one bad setting can't hide the effect of another.
    auto fresh = MakeCamera("d", {1, 2, 3});
    c.setup(*fresh);
    EXPECT_TRUE(fresh->isDegenerate());
    // Points come back as zero, while a ray still starts at the camera's position and points along
    // its forward axis, so callers get a usable direction.
    EXPECT_EQ(fresh->WorldToScreenPoint({4, 5, 6}), Vector3::zero());
    EXPECT_EQ(fresh->ScreenToWorldPoint({4, 5, 6}), Vector3::zero());
    EXPECT_EQ(fresh->ViewportToWorldPoint({0.5f, 0.5f, 6}), Vector3::zero());
    Ray r = fresh->ScreenPointToRay({10, 10, 0});
    EXPECT_EQ(r.origin, Vector3(1, 2, 3));
    ExpectNear3(r.direction, {0, 0, 1}, 1e-6f);
  }
  EXPECT_FALSE(cam->isDegenerate());
  // A point on the camera plane of a perspective camera has no projection either.
  EXPECT_EQ(cam->WorldToScreenPoint({5, 2, 3}), Vector3::zero());
  // NaN is refused outright, unlike a field of view of 0, which is stored and makes the camera
  // degenerate.
  EXPECT_THROW(cam->setFieldOfView(std::nanf("")), ScriptError);
}

TEST_F(CameraTest, MainCameraAndEnabledList) {
  EXPECT_EQ(Camera::main(), nullptr);
  auto a = MakeCamera("a", {});
  auto b = MakeCamera("b", {});
  auto c = MakeCamera("c", {});
  EXPECT_EQ(Camera::allCamerasCount(), 3);
  // Enabled cameras alone aren't enough: the main camera needs the tag.
  EXPECT_EQ(Camera::main(), nullptr);
  c->gameObject()->setTag("MainCamera");
  b->gameObject()->setTag("MainCamera");
  // c was tagged first, yet b is chosen, so the order of the cameras decides and not the order of
  // tagging.
  EXPECT_EQ(Camera::main(), b);
  b->setEnabled(false);
  EXPECT_EQ(Camera::main(), c);
  // Deactivating the object takes its camera out as disabling the component does, which leaves
  // only a in the list.
  c->gameObject()->SetActive(false);
  EXPECT_EQ(Camera::main(), nullptr);
  ASSERT_EQ(Camera::allCameras().size(), 1u);
  EXPECT_EQ(Camera::allCameras()[0], a);
  Object::DestroyImmediate(a->gameObject());
  // The destroyed camera leaves the list at once, without a frame being run.
  EXPECT_EQ(Camera::allCamerasCount(), 0);
}

}  // namespace
}  // namespace engine
