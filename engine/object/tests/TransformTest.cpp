// Transform maths against hand-computed values (left-handed, Y up: 90 degrees about Y turns
// +X into -Z and +Z into +X).
#include <gtest/gtest.h>

#include "engine/object/GameObject.h"
#include "engine/runtime/TestSupport.h"

using namespace engine;

namespace {
// Compares each axis within 0.0001, because turns by 90 degrees in float arithmetic leave tiny
// remainders where the exact value is 0.
void ExpectNear(const Vector3& a, const Vector3& b, const char* what) {
  EXPECT_NEAR(a.x, b.x, 1e-4f) << what;
  EXPECT_NEAR(a.y, b.y, 1e-4f) << what;
  EXPECT_NEAR(a.z, b.z, 1e-4f) << what;
}
}  // namespace

// Shared setup: the parent sits at (10, 0, 0), turned 90 degrees about Y and scaled by 2. The
// child's local (1, 0, 0) is scaled to (2, 0, 0), turned to (0, 0, -2) and moved to (10, 0, -2).
class TransformTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    parent = GameObject::Create("parent")->transform();
    parent->setLocalPosition({10, 0, 0});
    parent->setLocalEulerAngles({0, 90, 0});
    parent->setLocalScale({2, 2, 2});
    child = GameObject::Create("child")->transform();
    // With false the child's local values are taken as they are, now relative to the parent.
    child->SetParent(parent, false);
    child->setLocalPosition({1, 0, 0});
  }
  std::shared_ptr<Transform> parent, child;
};

TEST_F(TransformTest, WorldValuesFollowTheParentChain) {
  ExpectNear(child->position(), {10, 0, -2}, "position");
  ExpectNear(parent->TransformPoint({1, 0, 0}), {10, 0, -2}, "TransformPoint");
  // The inverse goes backwards: subtract the position, turn back, then divide by the scale.
  ExpectNear(parent->InverseTransformPoint({10, 0, -2}), {1, 0, 0}, "InverseTransformPoint");
  ExpectNear(parent->localToWorldMatrix().MultiplyPoint3x4({1, 0, 0}), {10, 0, -2}, "matrix");
  // A direction is only turned, while a vector below is turned and scaled, hence length 1 against
  // 2. Neither takes the parent's position.
  ExpectNear(parent->TransformDirection({1, 0, 0}), {0, 0, -1}, "TransformDirection");
  ExpectNear(parent->TransformVector({1, 0, 0}), {0, 0, -2}, "TransformVector");
  ExpectNear(child->forward(), {1, 0, 0}, "forward");
  ExpectNear(child->right(), {0, 0, -1}, "right");
  ExpectNear(child->up(), {0, 1, 0}, "up");
  child->setLocalScale({1, 3, 1});
  // The scales multiply axis by axis: 2 * 1, 2 * 3, 2 * 1.
  ExpectNear(child->lossyScale(), {2, 6, 2}, "lossyScale");
  ExpectNear(child->eulerAngles(), {0, 90, 0}, "eulerAngles");
}

TEST_F(TransformTest, SettingWorldValuesComputesLocalOnes) {
  child->setPosition({10, 4, 0});
  // The offset from the parent is (0, 4, 0); the turn about Y leaves it alone and the scale of 2
  // halves it.
  ExpectNear(child->localPosition(), {0, 2, 0}, "local from world");
  child->setRotation(Quaternion::identity());
  // The child has to undo the parent's 90 degrees, and -90 reads back as 270.
  ExpectNear(child->localEulerAngles(), {0, 270, 0}, "local rotation from world");
  ExpectNear(child->forward(), {0, 0, 1}, "forward after world rotation");
}

TEST_F(TransformTest, SetParentKeepingOrNotTheWorldPosition) {
  // With true the world values stay, so without a parent they become the local ones.
  child->SetParent(nullptr, true);
  ExpectNear(child->localPosition(), {10, 0, -2}, "kept: local = old world");
  ExpectNear(child->localEulerAngles(), {0, 90, 0}, "kept rotation");
  ExpectNear(child->localScale(), {2, 2, 2}, "kept scale");

  auto other = GameObject::Create("o")->transform();
  other->setLocalPosition({5, 5, 5});
  other->SetParent(parent, true);
  // The offset (-5, 5, 5) is measured along the parent's axes: its right is (0, 0, -1), giving -5,
  // and its forward is (1, 0, 0), giving -5. Dividing by 2 gives the expected values.
  ExpectNear(other->localPosition(), {-2.5f, 2.5f, -2.5f}, "local under the parent");
  ExpectNear(other->position(), {5, 5, 5}, "world kept");
  // A local scale of 0.5 under a parent scale of 2 keeps the world scale at 1.
  ExpectNear(other->localScale(), {0.5f, 0.5f, 0.5f}, "scale compensated");

  auto plain = GameObject::Create("p")->transform();
  plain->setLocalPosition({1, 0, 0});
  plain->SetParent(parent, false);
  ExpectNear(plain->localPosition(), {1, 0, 0}, "local kept");
  ExpectNear(plain->position(), {10, 0, -2}, "world moved");
  EXPECT_EQ(plain->parent(), parent);
  EXPECT_EQ(parent->childCount(), 2);  // `child` left it above
  EXPECT_EQ(plain->root(), parent);
  EXPECT_TRUE(plain->IsChildOf(parent));
}

// The same pitch gives different results by space. In Self the pitch comes before the yaw, so
// forward ends up pointing down; in World the yawed forward already lies on the X axis and does
// not move.
TEST_F(TransformTest, RotateInSelfAndWorldSpace) {
  auto t = GameObject::Create("r")->transform();
  t->setLocalEulerAngles({0, 90, 0});
  t->Rotate({90, 0, 0}, Space::Self);
  ExpectNear(t->forward(), {0, -1, 0}, "self: pitch about the object's own X");
  // The angles are set afresh before each turn, because Rotate adds to the current rotation.
  t->setLocalEulerAngles({0, 90, 0});
  t->Rotate({90, 0, 0}, Space::World);
  ExpectNear(t->forward(), {1, 0, 0}, "world: pitch about world X");
  t->setLocalEulerAngles({0, 90, 0});
  t->Rotate(Vector3{1, 0, 0}, 90, Space::Self);
  ExpectNear(t->forward(), {0, -1, 0}, "axis, self");
  t->setLocalEulerAngles({30, 45, 0});
  ExpectNear(t->localEulerAngles(), {30, 45, 0}, "euler round trip");
}

// Children destroyed together in one frame leave their parent's list in the same frame; hooks
// that run meanwhile see only the children still there, in order, and nothing gone is kept alive.
namespace {
// Records what its parent's child list looks like while OnDestroy runs. Both pointers must be set
// first, and the lists must outlive the component.
class CountSiblings : public MonoBehaviour {
 public:
  std::vector<int>* seen = nullptr;
  std::vector<std::string>* names = nullptr;
  void OnDestroy() override {
    // The object is still attached to its parent at this point; the hook relies on that and does
    // not test for null.
    auto p = transform()->parent();
    seen->push_back(p->childCount());
    std::string all;
    for (int i = 0; i < p->childCount(); ++i) all += p->GetChild(i)->gameObject()->name();
    names->push_back(all);
  }
};
}  // namespace

TEST_F(TransformTest, ChildrenDestroyedTogetherLeaveTheParentInOrder) {
  auto box = GameObject::Create("box")->transform();
  std::vector<std::weak_ptr<GameObject>> gone;
  std::vector<int> seen;
  std::vector<std::string> names;
  for (const char* n : {"a", "b", "c", "d", "e"}) {
    auto go = GameObject::Create(n);
    go->transform()->SetParent(box, false);
    auto h = go->AddComponent<CountSiblings>();
    h->seen = &seen;
    h->names = &names;
  }
  Frame();
  // b and d go in one frame, c right away.
  auto b = box->GetChild(1)->gameObject(), c = box->GetChild(2)->gameObject(), d = box->GetChild(3)->gameObject();
  // Weak references, so the test can later ask whether the objects were really freed.
  gone = {b, c, d};
  Object::Destroy(b);
  Object::Destroy(d);
  // Destroy waits for the frame while DestroyImmediate acts now, so c's hook runs first although
  // it is asked for last.
  Object::DestroyImmediate(c);
  EXPECT_EQ(box->childCount(), 4);
  // With c gone the list is a, b, d, e, so d has moved to index 2.
  EXPECT_EQ(box->GetChild(2)->gameObject(), d);
  // These local references would keep the objects alive and make the expiry checks below fail.
  b.reset();
  c.reset();
  d.reset();
  Frame();
  EXPECT_EQ(seen, (std::vector<int>{5, 4, 3}));  // c at once (itself still listed), then b, then d
  EXPECT_EQ(names, (std::vector<std::string>{"abcde", "abde", "ade"}));
  ASSERT_EQ(box->childCount(), 2);
  EXPECT_EQ(box->GetChild(0)->gameObject()->name(), "a");
  EXPECT_EQ(box->GetChild(1)->gameObject()->name(), "e");
  EXPECT_EQ(box->gameObject()->GetComponentsInChildren<CountSiblings>(true).size(), 2u);
  for (auto& w : gone) EXPECT_TRUE(w.expired());
  Object::DestroyImmediate(box->gameObject());  // the hooks' lists are still in scope
  // Three hooks ran before; destroying the box adds those of a and e.
  EXPECT_EQ(seen.size(), 5u);
}
