// Scene graph objects: finds, tags, layers, components, weak handles after destroy.
#include <gtest/gtest.h>

#include "engine/object/GameObject.h"
#include "engine/object/TypeRegistry.h"
#include "engine/object/tests/Recorder.h"
#include "engine/runtime/Log.h"
#include "engine/runtime/TestSupport.h"

using namespace engine;

namespace {
// Widget is the common base of Sprite and Label, so a lookup by Widget has to match either derived
// type. None of the three has hooks; only their place in the hierarchy matters here.
class Widget : public MonoBehaviour {};
class Sprite : public Widget {
 public:
  std::string spriteName;
};
class Label : public Widget {};

// The base type is given by its registered name, which is what lets a string lookup for
// GOTestWidget find a Sprite or a Label. These names differ from the C++ class names, and
// typeName() reports the registered one.
void RegisterTypes() {
  auto& r = TypeRegistry::Instance();
  r.Register<Widget>("GOTestWidget", "MonoBehaviour");
  r.Register<Sprite>("GOTestSprite", "GOTestWidget").Field("spriteName", &Sprite::spriteName);
  r.Register<Label>("GOTestLabel", "GOTestWidget");
}

// Create makes the object a scene root first, and SetParent then moves it from the root list to
// the end of the parent's children. Sibling order is therefore the order of the calls to this
// helper.
std::shared_ptr<GameObject> Child(const std::shared_ptr<GameObject>& parent, const std::string& name) {
  auto c = GameObject::Create(name);
  c->transform()->SetParent(parent->transform(), false);
  return c;
}
}  // namespace

class GameObjectTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    RegisterTypes();
  }
};

TEST_F(GameObjectTest, FindByNameAndPathSeesOnlyActiveObjects) {
  auto root = GameObject::Create("UI Root");
  auto cam = Child(root, "Camera");
  auto deep = Child(cam, "Panel");
  auto other = GameObject::Create("Camera");  // same name, later root
  EXPECT_EQ(GameObject::Find("UI Root/Camera"), cam);
  EXPECT_EQ(GameObject::Find("/UI Root/Camera/Panel"), deep);
  EXPECT_EQ(GameObject::Find("Camera"), cam);  // depth-first from the first root
  EXPECT_EQ(GameObject::Find("Panel"), deep);
  EXPECT_EQ(GameObject::Find("UI Root/Nothing"), nullptr);
  EXPECT_EQ(GameObject::Find("Camera/Panel"), nullptr);  // a path starts at a root
  // Deactivating cam also hides everything below it from GameObject::Find. The plain name lookup
  // then goes on to the later root of the same name, while the path lookup has no other match and
  // gives null.
  cam->SetActive(false);
  EXPECT_EQ(GameObject::Find("UI Root/Camera"), nullptr);
  EXPECT_EQ(GameObject::Find("Camera"), other);
  EXPECT_EQ(root->transform()->Find("Camera/Panel")->gameObject(), deep);  // Transform.Find sees inactive
  EXPECT_EQ(root->transform()->Find("Camera/x"), nullptr);
}

TEST_F(GameObjectTest, TagsAndLayers) {
  auto a = GameObject::Create("a");
  auto b = GameObject::Create("b");
  a->setTag("DragPage");
  b->setTag("DragPage");
  EXPECT_TRUE(a->CompareTag("DragPage"));
  EXPECT_FALSE(a->CompareTag("Untagged"));
  // With two objects carrying the tag, the single lookup gives a, the earlier root. Once a is
  // inactive the same call gives b, so inactive objects are passed over rather than ending the
  // search.
  EXPECT_EQ(GameObject::FindWithTag("DragPage"), a);
  EXPECT_EQ(GameObject::FindGameObjectsWithTag("DragPage").size(), 2u);
  a->SetActive(false);
  EXPECT_EQ(GameObject::FindWithTag("DragPage"), b);

  EXPECT_EQ(LayerMask::NameToLayer("UI"), 5);
  EXPECT_EQ(LayerMask::NameToLayer("WarFog"), 31);
  EXPECT_EQ(LayerMask::NameToLayer("Default"), 0);
  for (const char* n : {"Timeline", "Army", "Touch", "Shadow"}) EXPECT_GE(LayerMask::NameToLayer(n), 0) << n;
  // Lookups do not throw on unknown input: a missing name gives -1 and an index outside the table
  // gives an empty string. The setters below do throw, because valid layers run from 0 to 31.
  EXPECT_EQ(LayerMask::NameToLayer("Nope"), -1);
  EXPECT_EQ(LayerMask::LayerToName(40), "");
  // The shifts are unsigned because bit 31 does not fit a positive int32_t. Bits 5 and 31 give 32
  // + 2147483648 = 2147483680, which as int32_t is -2147483616, so a mask holding layer 31 is
  // negative.
  EXPECT_EQ(LayerMask::GetMask({"UI", "WarFog"}), static_cast<int32_t>((1u << 5) | (1u << 31)));
  LayerMask::SetLayerName(20, "Custom");
  EXPECT_EQ(LayerMask::NameToLayer("Custom"), 20);
  EXPECT_THROW(LayerMask::SetLayerName(32, "x"), ScriptError);
  b->setLayer(LayerMask::NameToLayer("UI"));
  EXPECT_EQ(b->layer(), 5);
  EXPECT_THROW(b->setLayer(32), ScriptError);
  EXPECT_THROW(b->setLayer(-1), ScriptError);
}

TEST_F(GameObjectTest, ComponentsByTypeAndByRegisteredName) {
  auto go = GameObject::Create("w");
  auto s = go->AddComponent<Sprite>();
  auto l = go->AddComponent("GOTestLabel");
  EXPECT_EQ(go->GetComponent<Sprite>(), s);
  // A lookup by base type gives the first match in the order of attachment. Sprite was added
  // before Label, so s answers for Widget, for GOTestWidget and for MonoBehaviour, while the
  // plural forms return both.
  EXPECT_EQ(go->GetComponent<Widget>(), s);
  EXPECT_EQ(go->GetComponent("GOTestWidget"), s);
  EXPECT_EQ(go->GetComponent("GOTestLabel"), l);
  EXPECT_EQ(go->GetComponent("MonoBehaviour"), s);
  EXPECT_EQ(go->GetComponents<Widget>().size(), 2u);
  EXPECT_EQ(go->GetComponents("GOTestWidget").size(), 2u);
  EXPECT_EQ(go->GetComponent("Transform"), go->transform());
  EXPECT_EQ(s->typeName(), "GOTestSprite");
  EXPECT_EQ(go->GetComponent<Label>(), l);
  // AddComponent refuses an unknown name, and also Transform, which the object already has from
  // its creation. An instance that is attached cannot be attached a second time, even to the same
  // object.
  EXPECT_THROW(go->AddComponent("NoSuchType"), ScriptError);
  EXPECT_THROW(go->AddComponent("Transform"), ScriptError);
  EXPECT_THROW(go->AddComponentInstance(s), ScriptError);  // already attached
  // The immediate form detaches the component before it returns, so the Widget lookup moves on to
  // l without a frame in between.
  Object::DestroyImmediate(s);
  EXPECT_EQ(go->GetComponent<Sprite>(), nullptr);
  EXPECT_EQ(go->GetComponent<Widget>(), l);
}

TEST_F(GameObjectTest, ComponentsInChildrenAndParentWithAndWithoutInactive) {
  auto root = GameObject::Create("root");
  auto mid = Child(root, "mid");
  auto leaf = Child(mid, "leaf");
  auto s = leaf->AddComponent<Sprite>();
  auto top = root->AddComponent<Label>();
  EXPECT_EQ(root->GetComponentInChildren<Sprite>(), s);
  // The search includes the starting object itself: top sits on root and s on leaf, which makes
  // two.
  EXPECT_EQ(root->GetComponentsInChildren<Widget>().size(), 2u);
  EXPECT_EQ(leaf->GetComponentInParent<Label>(), top);
  EXPECT_EQ(leaf->GetComponentInParent("GOTestLabel"), top);
  // Only mid's own flag changes, but leaf below it becomes inactive in the hierarchy too. The
  // default search loses s and keeps top, so the count drops from 2 to 1; passing true brings s
  // back.
  mid->SetActive(false);
  EXPECT_EQ(root->GetComponentInChildren<Sprite>(), nullptr);
  EXPECT_EQ(root->GetComponentInChildren<Sprite>(true), s);
  EXPECT_EQ(root->GetComponentInChildren("GOTestSprite", true), s);
  EXPECT_EQ(root->GetComponentsInChildren<Widget>().size(), 1u);
  EXPECT_EQ(root->GetComponentsInChildren<Widget>(true).size(), 2u);
  // Inactive objects on the way up are skipped, active ancestors still searched.
  auto leafLabel = leaf->AddComponent<Label>();
  // leaf now has a Label of its own, yet leaf and mid are inactive, so the default search climbs
  // past both to root. With true the nearest one wins, which is leafLabel.
  EXPECT_EQ(leaf->GetComponentInParent<Label>(), top);
  EXPECT_EQ(leaf->GetComponentInParent<Label>(true), leafLabel);
  // The scene-wide searches follow the same rule. The three widgets are top, s and leafLabel, and
  // only top is on an active object, hence 3 with inactive ones and 1 without.
  EXPECT_EQ(Object::FindObjectOfType<Sprite>(), nullptr);
  EXPECT_EQ(Object::FindObjectOfType<Sprite>(true), s);
  EXPECT_EQ(Object::FindObjectsOfType<Widget>(true).size(), 3u);
  EXPECT_EQ(Object::FindObjectsOfType<Widget>().size(), 1u);
}

TEST_F(GameObjectTest, HandlesTestFalseAndCallsRaiseAfterDestroy) {
  auto go = GameObject::Create("x");
  auto child = Child(go, "c");
  auto s = child->AddComponent<Sprite>();
  Handle<GameObject> hg(go);
  Handle<Sprite> hs(s);
  Handle<Transform> ht(child->transform());
  // Destroying the parent takes the child and its components along, so the handles to s and to the
  // child's transform turn false as well. The shared pointers held by this test keep the memory,
  // which shows that a handle tests the destroyed state and not just expiry.
  Object::DestroyImmediate(go);
  EXPECT_FALSE(hg);
  EXPECT_FALSE(hs);
  EXPECT_FALSE(ht);
  EXPECT_EQ(hg.get(), nullptr);
  // Strong references still see a valid object in memory that refuses every call.
  try {
    // EXPECT_THROW can check only the C++ class of the exception, so this call is written out to
    // read the script-level type name from it.
    child->SetActive(true);
    FAIL() << "no exception";
  } catch (const ScriptError& e) {
    EXPECT_EQ(e.typeName(), "MissingReferenceException");
  }
  EXPECT_THROW(s->gameObject(), ScriptError);
  EXPECT_THROW(child->transform(), ScriptError);
  EXPECT_THROW(hs->gameObject(), ScriptError);
  EXPECT_THROW(go->GetComponent<Sprite>(), ScriptError);
  Object::Destroy(go);  // destroying again is harmless
  Object::DestroyImmediate(go);
  // hg has been false since the destroy, so only expired() proves that the memory went. It holds
  // only if neither the scene graph nor World still owns go once the test's own references are
  // dropped.
  go.reset();
  child.reset();
  s.reset();
  EXPECT_FALSE(hg);  // memory released
  EXPECT_TRUE(hg.weak().expired());
}

TEST_F(GameObjectTest, DestroyingATransformIsRefused) {
  LogCapture capture;
  auto go = GameObject::Create("x");
  Object::DestroyImmediate(go->transform());
  // The conversion is applied to the object, not to the pointer, so it asks whether go is still
  // alive. The refusal is reported as one logged error instead of an exception.
  EXPECT_TRUE(static_cast<bool>(*go));
  EXPECT_EQ(capture.Count(LogType::Error), 1u);
}

TEST_F(GameObjectTest, SendMessageCallsRegisteredMethods) {
  LogCapture capture;
  auto go = GameObject::Create("GameLooper");
  auto r = go->AddComponent<enginetest::Recorder>();
  std::string got;
  // The method is registered on this instance under a string, and SendMessage finds it by that
  // string. The payload arrives as a Value, so the receiver converts it itself.
  r->RegisterMethod("OnSdkCallback", MonoBehaviour::Method([&](const Value& v) { got = v.asString(); }));
  go->SendMessage("OnSdkCallback", Value("{\"cmd\":1}"));
  EXPECT_EQ(got, "{\"cmd\":1}");
  go->SendMessage("Missing");
  EXPECT_EQ(capture.CountContaining("Missing"), 1u);
  // CountContaining matches parts of lines, so this message needs a name that the line logged for
  // Missing does not contain. Reusing Missing would count the earlier line.
  go->SendMessage("Missing2", Value(), SendMessageOptions::DontRequireReceiver);
  EXPECT_EQ(capture.CountContaining("Missing2"), 0u);
}

TEST_F(GameObjectTest, SiblingIndexAndChildRange) {
  auto root = GameObject::Create("root");
  auto a = Child(root, "a");
  auto b = Child(root, "b");
  auto c = Child(root, "c");
  auto t = root->transform();
  EXPECT_EQ(t->childCount(), 3);
  // The order goes from a, b, c to c, a, b here. SetAsLastSibling on a then makes it c, b, a, and
  // the clamped index puts b in front: b, c, a.
  c->transform()->SetSiblingIndex(0);
  EXPECT_EQ(t->GetChild(0)->gameObject(), c);
  EXPECT_EQ(a->transform()->GetSiblingIndex(), 1);
  a->transform()->SetAsLastSibling();
  EXPECT_EQ(t->GetChild(2)->gameObject(), a);
  b->transform()->SetSiblingIndex(-5);  // clamped
  EXPECT_EQ(b->transform()->GetSiblingIndex(), 0);
  // With three children the valid indices are 0 to 2, so 3 is the first one past the end. GetChild
  // throws on a bad index, whereas SetSiblingIndex clamps it.
  for (int bad : {-1, 3, 100}) EXPECT_THROW(t->GetChild(bad), ScriptError) << bad;
  auto other = GameObject::Create("other");
  // root has index 0 and other has 1, because a, b and c left the root list when they were
  // parented.
  EXPECT_EQ(other->transform()->GetSiblingIndex(), 1);  // roots count among roots
  other->transform()->SetAsFirstSibling();
  EXPECT_EQ(GameObject::SceneRoots().front(), other);
  // a is a child of root, so this would put root below itself. An object as its own parent is the
  // shortest form of the same cycle and is refused too.
  EXPECT_THROW(root->transform()->SetParent(a->transform(), true), ScriptError);  // cycle
  EXPECT_THROW(root->transform()->SetParent(root->transform(), true), ScriptError);
}
