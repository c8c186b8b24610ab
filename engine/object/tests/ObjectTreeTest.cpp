// Scene and template files: reading, writing, and every kind of bad input.
#include <gtest/gtest.h>

#include "engine/object/ObjectTree.h"
#include "engine/object/TypeRegistry.h"
#include "engine/object/World.h"
#include "engine/object/tests/Recorder.h"
#include "engine/runtime/Log.h"
#include "engine/runtime/TestSupport.h"

using namespace engine;

namespace {
enum class Align { Left = 0, Center = 1 };
// TreeLabel has one field for each kind of value the files can hold, and Awake logs the text so
// that a test can tell both when it ran and that the fields were filled before it.
class TreeLabel : public MonoBehaviour {
 public:
  std::string text;
  int32_t size = 0;
  float alpha = 1;
  bool bold = false;
  Vector3 offset;
  Color color;
  Align align = Align::Left;
  Args names;
  void Awake() override { enginetest::Log().push_back("Awake:" + text); }
};
class TreeCounter : public MonoBehaviour {
 public:
  int32_t count = 0;
};

void RegisterTypes() {
  auto& r = TypeRegistry::Instance();
  // The entry names are what a file may contain for an enum field, and EnumField below refers to
  // this enum by its registered name. A name without an entry, such as Right, is an input error.
  r.RegisterEnum("TreeAlign").Entry("Left", 0).Entry("Center", 1);
  // The array field has no member pointer form here: RawField takes a getter and a setter that
  // convert to and from Value by hand.
  r.Register<TreeLabel>("TreeLabel", "MonoBehaviour")
      .Field("text", &TreeLabel::text)
      .Field("size", &TreeLabel::size)
      .Field("alpha", &TreeLabel::alpha)
      .Field("bold", &TreeLabel::bold)
      .Field("offset", &TreeLabel::offset)
      .Field("color", &TreeLabel::color)
      .EnumField("align", "TreeAlign", &TreeLabel::align)
      .RawField(
          "names", "String[]", [](const TreeLabel& l) { return Value(l.names); },
          [](TreeLabel& l, const Value& v) { l.names = v.asArray(); });
  // A property goes through functions, so the setter can reject a value. Its exception must come
  // out of the reader as an ordinary logged error naming the field, which the case with count -1
  // checks.
  r.Register<TreeCounter>("TreeCounter", "MonoBehaviour").Property<int32_t>(
      "count", [](const TreeCounter& c) { return c.count; },
      [](TreeCounter& c, int32_t v) {
        if (v < 0) errors::ArgumentOutOfRange("count");
        c.count = v;
      });
}

// The scene mixes the optional parts on purpose: a layer given by name, a colour with three
// numbers, a disabled component on an inactive child, and a root with nothing but a name.
const char* kScene = R"({
  "name": "Home",
  "objects": [
    {"name": "UI Root", "layer": "UI", "tag": "Root", "position": [1, 2, 3], "rotation": [0, 90, 0],
     "scale": [2, 2, 2],
     "components": [{"type": "TreeLabel", "fields": {"text": "hello", "size": 24, "alpha": 0.5, "bold": true,
        "offset": [1, 0, -1], "color": [1, 0, 0], "align": "Center", "names": ["a", "b"]}}],
     "children": [
       {"name": "Camera", "active": false, "components": [{"type": "TreeCounter", "enabled": false, "fields": {"count": 4}}]}
     ]},
    {"name": "GameEffect"}
  ]
})";
}  // namespace

class ObjectTreeTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    RegisterTypes();
    enginetest::Log().clear();
  }
};

TEST_F(ObjectTreeTest, ReadsTemplatesThenAddsThemToTheScene) {
  auto doc = ObjectTree::ReadDocument(kScene, "home.json");
  ASSERT_TRUE(doc);
  EXPECT_EQ(doc->name, "Home");
  ASSERT_EQ(doc->roots.size(), 2u);
  auto root = doc->roots[0];
  // Reading builds templates outside the scene, so no hook may have run yet, although all fields
  // are already set.
  EXPECT_FALSE(root->isInScene());
  EXPECT_TRUE(enginetest::Log().empty());
  EXPECT_EQ(root->layer(), 5);
  EXPECT_EQ(root->tag(), "Root");
  EXPECT_EQ(root->transform()->localPosition(), (Vector3{1, 2, 3}));
  EXPECT_NEAR(root->transform()->localEulerAngles().y, 90.0f, 1e-3f);
  auto label = root->GetComponent<TreeLabel>();
  ASSERT_TRUE(label);
  EXPECT_EQ(label->text, "hello");
  EXPECT_EQ(label->size, 24);
  EXPECT_FLOAT_EQ(label->alpha, 0.5f);
  EXPECT_TRUE(label->bold);
  EXPECT_EQ(label->offset, (Vector3{1, 0, -1}));
  // The file gives only three numbers for the colour, so alpha comes out as 1.
  EXPECT_EQ(label->color, (Color{1, 0, 0, 1}));
  EXPECT_EQ(label->align, Align::Center);
  EXPECT_EQ(label->names, (Args{Value("a"), Value("b")}));
  auto cam = root->transform()->Find("Camera")->gameObject();
  EXPECT_FALSE(cam->activeSelf());
  EXPECT_FALSE(cam->GetComponent<TreeCounter>()->enabled());
  EXPECT_EQ(cam->GetComponent<TreeCounter>()->count, 4);

  // The objects that were read enter the scene themselves, not as copies, which is why Find
  // returns the same pointer. Awake runs only now, and the label already has its text.
  ObjectTree::AddToScene(doc->roots);
  EXPECT_EQ(GameObject::Find("UI Root"), root);
  EXPECT_EQ(enginetest::Log(), (std::vector<std::string>{"Awake:hello"}));
}

TEST_F(ObjectTreeTest, WriteThenReadGivesTheSameTree) {
  auto doc = ObjectTree::ReadDocument(kScene, "home.json");
  ASSERT_TRUE(doc);
  std::string text = ObjectTree::WriteString(doc->roots, doc->name);
  auto again = ObjectTree::ReadDocument(text, "written");
  ASSERT_TRUE(again) << text;
  // The comparison is between two written texts, not with kScene, whose layout and key order need
  // not match the writer's. A field that the writer dropped would be missing from both texts, so
  // the enum and the array are checked on the object as well.
  EXPECT_EQ(ObjectTree::WriteString(again->roots, again->name), text);
  auto label = again->roots[0]->GetComponent<TreeLabel>();
  EXPECT_EQ(label->align, Align::Center);
  EXPECT_EQ(label->names.size(), 2u);
}

TEST_F(ObjectTreeTest, BadInputLogsAnErrorNamingTheFaultAndBuildsNothing) {
  struct Case {
    const char* json;
    const char* expected;  // part of the error line
  };
  // Each input has a single fault, and the text beside it is the part of the message that
  // identifies it. For example, 3000000000 is above the int32_t maximum of 2147483647, and the
  // nested case expects the object path a/b. The last case puts a good root before the bad one, so
  // a valid part must not be returned alone.
  const std::vector<Case> cases = {
      {R"({"name": "a",)", "malformed JSON"},
      {R"(42)", "must be an object or an array"},
      {R"({"nam": "a"})", "needs a \"name\""},
      {R"({"name": "a", "colour": 1})", "unknown key 'colour'"},
      {R"({"name": "a", "components": [{"type": "Nope"}]})", "unknown type"},
      {R"({"name": "a", "components": [{"type": "GameObject"}]})", "not a component type"},
      {R"({"name": "a", "components": [{"type": "TreeLabel", "fields": {"txt": "x"}}]})", "unknown field 'txt'"},
      {R"({"name": "a", "components": [{"type": "TreeLabel", "fields": {"size": "big"}}]})", "must be an integer"},
      {R"({"name": "a", "components": [{"type": "TreeLabel", "fields": {"size": 3000000000}}]})", "out of range"},
      {R"({"name": "a", "components": [{"type": "TreeLabel", "fields": {"offset": [1, 2]}}]})", "array of 3"},
      {R"({"name": "a", "components": [{"type": "TreeLabel", "fields": {"align": "Right"}}]})", "not a value of TreeAlign"},
      {R"({"name": "a", "components": [{"type": "TreeCounter", "fields": {"count": -1}}]})", "field 'count'"},
      {R"({"name": "a", "layer": 40})", "layer"},
      {R"({"name": "a", "layer": "NoLayer"})", "layer"},
      {R"({"name": "a", "position": [1, "x", 3]})", "must be a number"},
      {R"({"name": "a", "children": [{"name": "b", "children": [{"name": 5}]}]})", "a/b"},
      {R"([{"name": "ok"}, {"name": "bad", "active": "yes"}])", "\"active\""},
  };
  for (const auto& c : cases) {
    enginetest::Log().clear();
    // The capture is created anew for each case, so exactly one error is expected every time and
    // not a growing total.
    LogCapture capture;
    // The count is taken before the read because several cases attach a component before the
    // reader meets the fault.
    const size_t behaviours = World::Instance().behaviourCount();
    auto doc = ObjectTree::ReadDocument(c.json, "bad.json");
    EXPECT_FALSE(doc) << c.json;
    // This has to be an ASSERT, since entry 0 is read next and would not exist without a logged
    // line. It also ends the whole test, so later cases do not run.
    ASSERT_EQ(capture.Count(LogType::Error), 1u) << c.json;
    const std::string line = capture.entries()[0].condition;
    EXPECT_NE(line.find("bad.json"), std::string::npos) << line;
    EXPECT_NE(line.find(c.expected), std::string::npos) << line;
    EXPECT_TRUE(enginetest::Log().empty()) << c.json;
    EXPECT_TRUE(GameObject::SceneRoots().empty());
    // Whatever was built before the fault is gone (destroyed, nothing alive in the lists).
    Frame();
    EXPECT_EQ(World::Instance().behaviourCount(), behaviours) << c.json;
  }
}

TEST_F(ObjectTreeTest, NestingDeeperThanTheLimitIsRefusedAndTheLimitItselfReads) {
  // Wraps a leaf in the given number of parents, so the depth is levels + 1: nested(2) gives n, n,
  // leaf, which is three levels.
  auto nested = [](int levels) {
    std::string j;
    for (int i = 0; i < levels; ++i) j += R"({"name": "n", "children": [)";
    j += R"({"name": "leaf"})";
    for (int i = 0; i < levels; ++i) j += "]}";
    return j;
  };
  LogCapture capture;
  EXPECT_TRUE(ObjectTree::Read(nested(255), "deep.json"));  // 256 levels with the leaf
  EXPECT_EQ(capture.Count(LogType::Error), 0u);
  // The depth is far beyond the limit, so the reader has to give up on the way down; following the
  // whole nesting by recursion could exhaust the stack. The capture covers both reads, so the
  // single error belongs to this one.
  EXPECT_FALSE(ObjectTree::Read(nested(100000), "deep.json"));
  ASSERT_EQ(capture.Count(LogType::Error), 1u);
  EXPECT_NE(capture.entries()[0].condition.find("nested deeper than 256 levels"), std::string::npos);
}

TEST_F(ObjectTreeTest, MissingFileIsAnError) {
  LogCapture capture;
  // A file that cannot be read gives an empty result and one line with its path, without an
  // exception.
  EXPECT_FALSE(ObjectTree::ReadFile("/nonexistent/scene.json"));
  EXPECT_EQ(capture.CountContaining("/nonexistent/scene.json"), 1u);
}
