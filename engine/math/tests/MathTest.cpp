#include "engine/math/Math.h"

#include <gtest/gtest.h>

using namespace engine;

namespace {
void ExpectNear(const Vector3& a, const Vector3& b, float eps = 1e-4f) {
  EXPECT_NEAR(a.x, b.x, eps);
  EXPECT_NEAR(a.y, b.y, eps);
  EXPECT_NEAR(a.z, b.z, eps);
}
}  // namespace

TEST(Quaternion, EulerRoundTripsThroughEulerAngles) {
  const Vector3 cases[] = {{0, 0, 0}, {30, 0, 0}, {0, 45, 0}, {0, 0, 60}, {10, 20, 30}, {80, 250, 330}, {300, 10, 100}};
  for (const auto& e : cases) {
    Quaternion q = Quaternion::Euler(e);
    ExpectNear(q.eulerAngles(), e, 2e-3f);
  }
}

TEST(Quaternion, RotatesVectorsLeftHanded) {
  // 90 degrees about Y turns forward (+Z) into right (+X).
  ExpectNear(Quaternion::Euler(0, 90, 0) * Vector3::forward(), Vector3::right());
  // 90 degrees about X turns up (+Y) into forward (+Z).
  ExpectNear(Quaternion::Euler(90, 0, 0) * Vector3::up(), Vector3::forward());
  // Z is applied before X: (90,0,90) sends right to forward.
  ExpectNear(Quaternion::Euler(90, 0, 90) * Vector3::right(), Vector3::forward());
}

TEST(Quaternion, LookRotationFacesTheDirection) {
  Vector3 dir = Vector3{1, 2, 3}.normalized();
  ExpectNear(Quaternion::LookRotation(dir) * Vector3::forward(), dir);
  ExpectNear(Quaternion::LookRotation(Vector3::up()) * Vector3::forward(), Vector3::up());
}

TEST(Matrix4x4, InverseOfTrsUndoesIt) {
  Matrix4x4 m = Matrix4x4::TRS({1, 2, 3}, Quaternion::Euler(10, 20, 30), {2, 3, 4});
  Vector3 p{5, -6, 7};
  ExpectNear(m.inverse().MultiplyPoint3x4(m.MultiplyPoint3x4(p)), p, 1e-3f);
  Matrix4x4 singular = Matrix4x4::TRS({}, Quaternion::identity(), {0, 1, 1});
  EXPECT_EQ(singular.inverse().at(0, 0), 0.0f);
}

TEST(Bounds, RayIntersection) {
  Bounds b({0, 0, 10}, {2, 2, 2});
  float d = -1;
  EXPECT_TRUE(b.IntersectRay(Ray({0, 0, 0}, {0, 0, 1}), &d));
  EXPECT_NEAR(d, 9.0f, 1e-5f);
  EXPECT_FALSE(b.IntersectRay(Ray({0, 0, 0}, {0, 0, -1}), &d));
  EXPECT_FALSE(b.IntersectRay(Ray({5, 0, 0}, {0, 0, 1}), &d));
}

TEST(Mathf, RoundIsHalfToEven) {
  EXPECT_EQ(mathf::Round(0.5f), 0.0f);
  EXPECT_EQ(mathf::Round(1.5f), 2.0f);
  EXPECT_EQ(mathf::Round(2.5f), 2.0f);
  EXPECT_EQ(mathf::Round(-2.5f), -2.0f);
  EXPECT_FLOAT_EQ(mathf::DeltaAngle(350, 10), 20.0f);
}

TEST(Plane, RaycastGivesTheDistanceInFrontOnly) {
  const Plane ground(Vector3::up(), Vector3(0, 2, 0));  // y == 2
  EXPECT_FLOAT_EQ(ground.distance, -2.0f);
  EXPECT_FLOAT_EQ(ground.GetDistanceToPoint({5, 7, 1}), 5.0f);
  struct Case {
    Ray ray;
    bool hit;
    float enter;
  } cases[] = {
      {Ray({0, 10, 0}, {0, -1, 0}), true, 8.0f},     // straight down
      {Ray({0, 10, 0}, {3, -4, 0}), true, 10.0f},    // slanted: 8 / 0.8 along the unit direction
      {Ray({0, 10, 0}, {0, 1, 0}), false, -8.0f},    // pointing away: the plane lies behind
      {Ray({0, 10, 0}, {1, 0, 0}), false, 0.0f},     // parallel
      {Ray({0, 2, 0}, {0, -1, 0}), false, 0.0f},     // starting on the plane is no hit
  };
  for (const auto& c : cases) {
    float enter = 123;
    EXPECT_EQ(ground.Raycast(c.ray, enter), c.hit);
    EXPECT_NEAR(enter, c.enter, 1e-5f);
  }
  // The normal is normalised, so a long normal gives the same plane.
  const Plane tilted(Vector3(0, 0, 10), 4.0f);  // z == -4
  float enter = 0;
  ASSERT_TRUE(tilted.Raycast(Ray({1, 1, 0}, {0, 0, -2}), enter));
  EXPECT_FLOAT_EQ(enter, 4.0f);
}
