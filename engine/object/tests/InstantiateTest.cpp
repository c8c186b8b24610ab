// Deep clones of object trees with their registered fields.
#include <gtest/gtest.h>

#include "engine/object/GameObject.h"
#include "engine/object/TypeRegistry.h"
#include "engine/object/tests/Recorder.h"
#include "engine/runtime/Log.h"
#include "engine/runtime/TestSupport.h"

using namespace engine;
using enginetest::Log;

namespace {
// The registered fields cover a string, an integer, a colour and an object reference. seenAtAwake
// is not registered, so a clone's value for it can come only from the clone's own Awake.
class Button : public MonoBehaviour {
 public:
  std::string label;
  int32_t clicks = 0;
  Color tint;
  Handle<GameObject> target;  // a reference inside or outside the tree
  std::string seenAtAwake;
  void Awake() override {
    seenAtAwake = label;
    Log().push_back("Button.Awake:" + gameObject()->name());
  }
};
// RegisterTypes leaves this type out on purpose: it can be attached through the C++ type, but
// Instantiate cannot clone it.
class Unregistered : public MonoBehaviour {};

void RegisterTypes() {
  TypeRegistry::Instance()
      .Register<Button>("InstTestButton", "MonoBehaviour")
      .Field("label", &Button::label)
      .Field("clicks", &Button::clicks)
      .Field("tint", &Button::tint)
      .Field("target", &Button::target);
}
}  // namespace

class InstantiateTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    RegisterTypes();
    // The log is shared between tests, and the clone test compares it as a whole, so entries left
    // by an earlier test would break that comparison.
    Log().clear();
  }
};

TEST_F(InstantiateTest, DeepCloneCopiesTreeComponentsAndFieldsAndRemapsInnerReferences) {
  auto outside = GameObject::Create("outside");
  auto src = GameObject::CreateTemplate("Panel");
  src->setTag("DragPage");
  src->setLayer(5);
  src->transform()->setLocalPosition({1, 2, 3});
  auto item = GameObject::CreateTemplate("Item");
  item->transform()->SetParent(src->transform(), false);
  auto hidden = GameObject::CreateTemplate("Hidden");
  hidden->transform()->SetParent(src->transform(), false);
  hidden->SetActive(false);
  auto b = src->AddComponent<Button>();
  b->label = "OK";
  b->clicks = 3;
  b->tint = Color{1, 0, 0, 0.5f};
  // The two references cover both cases of remapping: item lies inside the cloned tree, so the
  // clone must point at its own copy, while outside has no copy and must be kept as it is.
  b->target = Handle<GameObject>(item);
  auto b2 = item->AddComponent<Button>();
  b2->target = Handle<GameObject>(outside);
  b2->setEnabled(false);
  EXPECT_TRUE(Log().empty());  // templates never wake
  EXPECT_EQ(GameObject::Find("Panel"), nullptr);

  auto clone = GameObject::Instantiate(src);
  ASSERT_TRUE(clone);
  EXPECT_EQ(clone->name(), "Panel(Clone)");
  EXPECT_TRUE(clone->isInScene());
  EXPECT_EQ(clone->tag(), "DragPage");
  EXPECT_EQ(clone->layer(), 5);
  EXPECT_EQ(clone->transform()->localPosition(), (Vector3{1, 2, 3}));
  ASSERT_EQ(clone->transform()->childCount(), 2);
  auto citem = clone->transform()->GetChild(0)->gameObject();
  EXPECT_EQ(citem->name(), "Item");
  // The hidden child is cloned along with the rest and keeps its own inactive flag. Its index is 1
  // because it was parented after item.
  EXPECT_FALSE(clone->transform()->GetChild(1)->gameObject()->activeSelf());
  auto cb = clone->GetComponent<Button>();
  ASSERT_TRUE(cb);
  EXPECT_NE(cb, b);
  EXPECT_EQ(cb->label, "OK");
  EXPECT_EQ(cb->clicks, 3);
  EXPECT_EQ(cb->tint, (Color{1, 0, 0, 0.5f}));
  EXPECT_EQ(cb->seenAtAwake, "OK");  // fields are set before Awake
  EXPECT_EQ(cb->target.lock(), citem);  // inner reference points into the clone
  auto cb2 = citem->GetComponent<Button>();
  EXPECT_EQ(cb2->target.lock(), outside);  // outer reference kept
  EXPECT_FALSE(cb2->enabled());
  // The parent wakes before the child, and the root already has its new name by then; only the
  // root gets the suffix. The button on Item is disabled but still wakes, since its object is
  // active.
  EXPECT_EQ(Log(), (std::vector<std::string>{"Button.Awake:Panel(Clone)", "Button.Awake:Item"}));
  // The source is untouched.
  EXPECT_EQ(src->name(), "Panel");
  // Remapping must write to the clone only. If it touched the source, the next clone would refer
  // into this one.
  EXPECT_EQ(b->target.lock(), item);
}

TEST_F(InstantiateTest, UnderParentLocalOrWorldAndComponentForm) {
  auto parent = GameObject::Create("parent");
  parent->transform()->setLocalPosition({10, 0, 0});
  auto src = GameObject::Create("src");
  src->transform()->setLocalPosition({1, 0, 0});
  auto b = src->AddComponent<Button>();

  // With false the source's local position is kept under the parent: 10 + 1 = 11 in world space.
  // With true the world position stays at 1, so the local x becomes 1 - 10 = -9.
  auto local = GameObject::Instantiate(src, parent->transform(), false);
  EXPECT_EQ(local->transform()->position(), (Vector3{11, 0, 0}));
  auto world = GameObject::Instantiate(src, parent->transform(), true);
  EXPECT_EQ(world->transform()->position(), (Vector3{1, 0, 0}));
  auto placed = GameObject::Instantiate(src, Vector3{0, 5, 0}, Quaternion::identity());
  EXPECT_EQ(placed->transform()->position(), (Vector3{0, 5, 0}));
  // Cloning a component clones its whole object and returns the matching component on the copy.
  auto cb = GameObject::Instantiate(b);
  ASSERT_TRUE(cb);
  EXPECT_EQ(cb->gameObject()->name(), "src(Clone)");
  EXPECT_NE(cb, b);
}

TEST_F(InstantiateTest, UnregisteredComponentTypeFailsCleanly) {
  LogCapture capture;
  auto src = GameObject::Create("src");
  auto child = GameObject::Create("child");
  child->transform()->SetParent(src->transform(), false);
  // The bad component sits on the child, so the failure comes from below the root of the tree
  // being cloned.
  child->AddComponent<Unregistered>();
  // src is the only root at this point, as child was parented to it. The same count afterwards
  // shows that a failed clone leaves nothing in the scene.
  const size_t roots = GameObject::SceneRoots().size();
  EXPECT_EQ(GameObject::Instantiate(src), nullptr);
  EXPECT_EQ(capture.Count(LogType::Error), 1u);
  EXPECT_EQ(GameObject::SceneRoots().size(), roots);
  // A null source throws, while an uncloneable tree logs one error and gives null.
  EXPECT_THROW(GameObject::Instantiate(std::shared_ptr<GameObject>()), ScriptError);
}
