#include "engine/render/Physics.h"
#include "engine/render/tests/RenderTestUtil.h"

namespace engine {
namespace {

class PhysicsTest : public RenderTest {
 protected:
  template <class C>
  std::shared_ptr<C> Make(const std::string& name, Vector3 pos, int layer = 0) {
    auto go = GameObject::Create(name);
    go->transform()->setPosition(pos);
    go->setLayer(layer);
    return go->AddComponent<C>();
  }
  static std::vector<std::string> Names(const std::vector<RaycastHit>& hits) {
    std::vector<std::string> out;
    for (auto& h : hits) out.push_back(h.gameObject()->name());
    return out;
  }
};

TEST_F(PhysicsTest, RaycastAllIsNearestFirstWithMaskAndLength) {
  Make<BoxCollider>("far", {0, 0, 15});
  Make<SphereCollider>("mid", {0, 0, 10});
  Make<BoxCollider>("near", {0, 0, 5}, 5);
  Make<PlaneCollider>("ground", {0, -1, 0});  // below the ray: never crossed
  Make<BoxCollider>("aside", {3, 0, 7});
  Ray ray({0, 0, 0}, {0, 0, 1});
  auto hits = Physics::RaycastAll(ray);
  EXPECT_EQ(Names(hits), (std::vector<std::string>{"near", "mid", "far"}));
  EXPECT_FLOAT_EQ(hits[0].distance, 4.5f);
  EXPECT_FLOAT_EQ(hits[1].distance, 9.5f);
  EXPECT_EQ(hits[0].point, Vector3(0, 0, 4.5f));
  EXPECT_EQ(hits[0].normal, Vector3(0, 0, -1));
  // Mask without layer 5, then only layer 5; a length short of the far box.
  EXPECT_EQ(Names(Physics::RaycastAll(ray, Physics::Infinity, ~(1 << 5))), (std::vector<std::string>{"mid", "far"}));
  EXPECT_EQ(Names(Physics::RaycastAll(ray, Physics::Infinity, 1 << 5)), (std::vector<std::string>{"near"}));
  EXPECT_EQ(Names(Physics::RaycastAll(ray, 14.4f)), (std::vector<std::string>{"near", "mid"}));
  RaycastHit hit;
  ASSERT_TRUE(Physics::Raycast(ray, &hit, 100.0f, ~(1 << 5)));
  EXPECT_EQ(hit.gameObject()->name(), "mid");
  EXPECT_FALSE(Physics::Raycast(ray, &hit, -1.0f));
  EXPECT_FALSE(Physics::Raycast(Vector3{0, 0, 0}, Vector3{0, 0, 0}, &hit));
  // The default mask skips "Ignore Raycast".
  Make<BoxCollider>("ignored", {0, 0, 2}, 2);
  EXPECT_EQ(Names(Physics::RaycastAll(ray))[0], "near");
}

TEST_F(PhysicsTest, DistancesAreInWorldUnitsForAnyRayDirectionLength) {
  Make<BoxCollider>("box", {0, 0, 5});
  Make<SphereCollider>("ball", {0, 0, 10});
  Ray ray;  // filled in member by member: the direction is not unit length
  ray.direction = {0, 0, 4};
  auto hits = Physics::RaycastAll(ray);
  ASSERT_EQ(Names(hits), (std::vector<std::string>{"box", "ball"}));
  EXPECT_FLOAT_EQ(hits[0].distance, 4.5f);
  EXPECT_FLOAT_EQ(hits[1].distance, 9.5f);
  EXPECT_EQ(hits[1].point, Vector3(0, 0, 9.5f));
  EXPECT_EQ(Names(Physics::RaycastAll(ray, 5.0f)), (std::vector<std::string>{"box"}));
}

TEST_F(PhysicsTest, SkipsDisabledInactiveAndStartInsideColliders) {
  auto a = Make<BoxCollider>("a", {0, 0, 5});
  auto b = Make<BoxCollider>("b", {0, 0, 8});
  auto c = Make<SphereCollider>("c", {0, 0, 11});
  auto around = Make<BoxCollider>("around", {0, 0, 0});
  around->size = {4, 4, 4};
  a->setEnabled(false);
  b->gameObject()->SetActive(false);
  auto hits = Physics::RaycastAll(Ray({0, 0, 0}, {0, 0, 1}));
  EXPECT_EQ(Names(hits), (std::vector<std::string>{"c"}));
  Object::DestroyImmediate(c->gameObject());
  EXPECT_TRUE(Physics::RaycastAll(Ray({0, 0, 0}, {0, 0, 1})).empty());
}

TEST_F(PhysicsTest, RotatedScaledShapesAndPlanes) {
  auto box = Make<BoxCollider>("box", {0, 0, 10});
  box->transform()->setLocalScale({2, 2, 4});       // 4 units deep in z
  box->transform()->setEulerAngles({0, 90, 0});     // local z now along world x: 4 wide, 2 deep
  RaycastHit hit;
  ASSERT_TRUE(Physics::Raycast(Ray({0, 0, 0}, {0, 0, 1}), &hit));
  EXPECT_NEAR(hit.distance, 9.0f, 1e-4f);
  ASSERT_TRUE(Physics::Raycast(Ray({1.5f, 0, 0}, {0, 0, 1}), &hit));  // inside the widened side
  EXPECT_NEAR(hit.distance, 9.0f, 1e-4f);
  EXPECT_FALSE(Physics::Raycast(Ray({2.5f, 0, 0}, {0, 0, 1}), &hit));

  auto ground = Make<PlaneCollider>("ground", {0, -2, 0});
  ASSERT_TRUE(Physics::Raycast(Ray({1, 5, 1}, {0, -1, 0}), &hit));
  EXPECT_EQ(hit.collider, ground);
  EXPECT_NEAR(hit.distance, 7.0f, 1e-5f);
  EXPECT_EQ(hit.normal, Vector3(0, 1, 0));
  EXPECT_FALSE(Physics::Raycast(Ray({6, 5, 0}, {0, -1, 0}), &hit));  // past the 10 x 10 edge
  // A box without area is never hit.
  auto flat = Make<BoxCollider>("flat", {20, 0, 5});
  flat->size = {0, 0, 1};
  EXPECT_FALSE(Physics::Raycast(Ray({20, 0, 0}, {0, 0, 1}), &hit));
  // A zero-depth box (a widget collider) is hit on its face.
  flat->size = {1, 1, 0};
  ASSERT_TRUE(Physics::Raycast(Ray({20, 0, 0}, {0, 0, 1}), &hit));
  EXPECT_FLOAT_EQ(hit.distance, 5.0f);
}

TEST_F(PhysicsTest, CharacterControllerMovesUntilSomethingSolidStopsIt) {
  Make<BoxCollider>("wall", {5, 0, 0})->size = {1, 4, 4};  // face at x = 4.5
  Make<BoxCollider>("zone", {2, 0, 0})->isTrigger = true;  // passed through
  auto cc = Make<CharacterController>("hero", {0, 0, 0});
  cc->gameObject()->AddComponent<SphereCollider>();  // its own collider does not stop it
  struct Step {
    Vector3 motion;
    Vector3 expected;
    int32_t flags;
  };
  const Step steps[] = {
      {{1, 0, 0}, {1, 0, 0}, CharacterController::None},
      {{10, 0, 0}, {4, 0, 0}, CharacterController::Sides},  // radius 0.5 short of the face
      {{0, 0, 3}, {4, 0, 3}, CharacterController::None},
      {{0, -1, 0}, {4, -1, 3}, CharacterController::None},  // nothing below yet
  };
  for (const auto& s : steps) {
    EXPECT_EQ(cc->Move(s.motion), s.flags) << s.motion.x << "," << s.motion.y << "," << s.motion.z;
    ExpectNear3(cc->transform()->position(), s.expected, 1e-4f);
  }
  EXPECT_FALSE(cc->isGrounded());

  // Gravity through SimpleMove onto a ground plane: it lands half its height above it, then
  // walks on at the given speed with y of the speed ignored.
  Make<PlaneCollider>("ground", {0, -5, 0})->size = {100, 100};
  int frames = 0;
  while (!cc->isGrounded() && frames < 600) {
    Frame(0.02);
    cc->SimpleMove({0, 50, 0});
    ++frames;
  }
  ASSERT_TRUE(cc->isGrounded());
  EXPECT_GT(frames, 10);  // fell for a while (4 m at 9.81 m/s² is about 0.9 s)
  EXPECT_NEAR(cc->transform()->position().y, -4.0f, 1e-4f);
  const Vector3 before = cc->transform()->position();
  Frame(0.25);
  EXPECT_TRUE(cc->SimpleMove({-2, 50, 0}));
  ExpectNear3(cc->transform()->position(), before + Vector3(-0.5f, 0, 0), 1e-3f);
  ExpectNear3(cc->velocity(), {-2, 0, 0}, 1e-2f);

  // A disabled controller does not move.
  cc->setEnabled(false);
  EXPECT_EQ(cc->Move({-1, 0, 0}), CharacterController::None);
  ExpectNear3(cc->transform()->position(), before + Vector3(-0.5f, 0, 0), 1e-3f);
}

}  // namespace
}  // namespace engine
