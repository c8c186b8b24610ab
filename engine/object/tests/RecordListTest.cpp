// Lists of records in scene and template files (references inside them), and their clones.
#include <gtest/gtest.h>

#include "engine/object/GameObject.h"
#include "engine/object/ObjectTree.h"
#include "engine/object/TypeRegistry.h"
#include "engine/object/World.h"
#include "engine/runtime/Log.h"
#include "engine/runtime/TestSupport.h"

using namespace engine;

namespace {

// Two empty component types, so that a field typed for one of them can be shown to refuse the
// other.
class RecMarker : public MonoBehaviour {};
class RecOther : public MonoBehaviour {};

// One record of a list. As a plain value it is an array in registration order: key, target,
// marker, weight.
struct RecEntry {
  std::string key;
  Handle<Object> target;
  Handle<RecMarker> marker;  // takes only a RecMarker
  // The default is not zero, so a field left out of the data can be told from one that was zeroed.
  int32_t weight = 7;
};
// A record that holds a list of records itself, so references are also tested one level deeper.
struct RecGroup {
  std::string name;
  std::vector<RecEntry> members;
};

class RecTable : public MonoBehaviour {
 public:
  std::vector<RecEntry> entries;
  std::vector<RecGroup> groups;
  Args objects;  // a plain Object[] (no references in files, remapped on clone)
  // Counts how often the "entries" list was set through the registry; direct changes to the vector
  // do not count.
  int sets = 0;
};

void RegisterTypes() {
  auto& r = TypeRegistry::Instance();
  r.Register<RecMarker>("RecMarker", "MonoBehaviour");
  r.Register<RecOther>("RecOther", "MonoBehaviour");
  // The order of these calls is the order of the values in a record array.
  // RecordValuesAreCheckedWhenSet builds its arrays by position and depends on it.
  r.Register<RecEntry>("RecEntry")
      .Field("key", &RecEntry::key)
      .Field("target", &RecEntry::target)
      .Field("marker", &RecEntry::marker)
      .Field("weight", &RecEntry::weight);
  r.Register<RecGroup>("RecGroup").Field("name", &RecGroup::name).RecordListField("members", "RecEntry", &RecGroup::members);
  // The callback belongs to "entries" alone, so setting "groups" or "objects" leaves the counter
  // as it is.
  r.Register<RecTable>("RecTable", "MonoBehaviour")
      .RecordListField("entries", "RecEntry", &RecTable::entries, [](RecTable& t) { ++t.sets; })
      .RecordListField("groups", "RecGroup", &RecTable::groups)
      .RawField(
          "objects", "Object[]", [](const RecTable& t) { return Value(t.objects); },
          [](RecTable& t, const Value& v) { t.objects = v.isNull() ? Args::Null() : v.asArray(); });
}

// A panel whose table refers to its children in every form a reference can take.
const char* kPanel = R"({"name": "Panel", "components": [{"type": "RecTable", "fields": {
  "entries": [
    {"key": "title", "target": {"object": "Panel/Title"}},
    {"key": "icon", "target": {"object": 3}, "marker": {"object": 3}, "weight": 2},
    {"key": "mark", "target": {"object": "Panel/Icon", "component": "RecMarker"}},
    {"key": "none", "target": null}
  ],
  "groups": [{"name": "g", "members": [{"key": "deep", "target": {"object": "Panel/Title"}}]}]}}],
  "children": [{"name": "Title"}, {"name": "Icon", "id": 3, "components": [{"type": "RecOther"}, {"type": "RecMarker"}]}]})";

// Children are picked by sibling index, so in kPanel 0 is Title and 1 is Icon. The index has to
// exist, because the result is used at once.
std::shared_ptr<GameObject> Child(const std::shared_ptr<GameObject>& go, int i) {
  return go->transform()->GetChild(i)->gameObject();
}

class RecordListTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    RegisterTypes();
  }
  // Undoes SetUp in reverse: the registered types go first, then the base fixture's state.
  void TearDown() override {
    TypeRegistry::ResetForTests();
    EngineTest::TearDown();
  }
  // The table's references as names: object name, or "Type@object" for a component.
  static std::string Describe(const Handle<Object>& h) {
    // A handle that was never set and one whose object is gone both give "null".
    auto o = h.lock();
    if (!o) return "null";
    // Components are tried first, so a marker on Icon reads "RecMarker@Icon" while the object
    // itself reads "Icon".
    if (auto c = std::dynamic_pointer_cast<Component>(o)) return c->typeName() + "@" + c->gameObject()->name();
    return o->name();
  }
  // Checks that every reference of the table points into `panel` as kPanel says.
  static void ExpectPanelReferences(const std::shared_ptr<GameObject>& panel) {
    auto t = panel->GetComponent<RecTable>();
    // A failed ASSERT leaves just this helper; the calling test goes on with its next line.
    ASSERT_TRUE(t);
    ASSERT_EQ(t->entries.size(), 4u);
    // Fetched from the panel passed in, so the comparisons below are by identity. A handle into
    // another copy of the panel fails even though the names match.
    auto title = Child(panel, 0), icon = Child(panel, 1);
    EXPECT_EQ(t->entries[0].key, "title");
    EXPECT_EQ(t->entries[0].target.lock(), title);
    EXPECT_EQ(t->entries[0].weight, 7);  // left out: the record's default
    EXPECT_EQ(t->entries[1].target.lock(), icon);  // an untyped field takes the object itself
    EXPECT_EQ(t->entries[1].marker.lock(), icon->GetComponent<RecMarker>());  // a typed one its component
    EXPECT_EQ(t->entries[1].weight, 2);
    // A path with a component name gives the component, even in a field that could also hold the
    // object.
    EXPECT_EQ(t->entries[2].target.lock(), icon->GetComponent<RecMarker>());
    EXPECT_FALSE(t->entries[3].target.lock());
    ASSERT_EQ(t->groups.size(), 1u);
    ASSERT_EQ(t->groups[0].members.size(), 1u);
    EXPECT_EQ(t->groups[0].members[0].target.lock(), title);
  }
};

// Reads the text, writes it and reads it again, and makes the same checks on both trees.
TEST_F(RecordListTest, ReferencesInRecordListsReachTheirObjectsAndSurviveWritingAndReadingBack) {
  auto roots = ObjectTree::Read(kPanel, "panel.prefab");
  ASSERT_TRUE(roots);
  ExpectPanelReferences(roots->front());
  // Guards the two-step load: a setter callback must expect to run before its references point
  // anywhere.
  EXPECT_EQ(roots->front()->GetComponent<RecTable>()->sets, 2);  // once with placeholders, once resolved

  const std::string text = ObjectTree::WriteString(*roots);
  auto again = ObjectTree::Read(text, "written.prefab");
  ASSERT_TRUE(again) << text;
  ExpectPanelReferences(again->front());
  // The second tree has objects of its own; the reference checks would mean less if both readings
  // shared them.
  EXPECT_NE(Child(again->front(), 0), Child(roots->front(), 0));
  // Writing the copy gives the same text: nothing is lost or renamed on the way.
  EXPECT_EQ(ObjectTree::WriteString(*again), text);
}

// Puts one bad "entries" value at a time into a panel that is otherwise valid, and expects no tree
// and a single error line naming the file and the place.
TEST_F(RecordListTest, BadRecordsAndReferencesTheFileCannotSatisfyFailTheLoad) {
  struct Case {
    const char* entries;
    const char* expected;  // part of the error line
  };
  // The expected texts carry the zero-based index of the record: in the second case the first
  // record is fine and the second is bad, so the path reads 'entries'[1].
  const std::vector<Case> cases = {
      {R"([{"key": "a", "target": {"object": "Panel/Nope"}}])", "field 'entries'[0].target: the object 'Panel/Nope' is not in the document"},
      {R"([{"key": "a"}, {"key": "b", "target": {"object": 9}}])", "field 'entries'[1].target: no object has the local id 9"},
      {R"([{"key": "a", "marker": {"object": "Panel/Title"}}])", "field 'entries'[0].marker: the object 'Panel/Title' has nothing of the field's type"},
      {R"([{"key": "a", "marker": {"object": 3, "component": "RecOther"}}])", "field 'entries'[0].marker: the RecOther of local id 3 is of the wrong type"},
      {R"([{"key": "a", "target": {"object": 3, "component": "RecNope"}}])", "unknown component type 'RecNope'"},
      {R"([{"key": "a", "target": {"objekt": 3}}])", "field 'entries'[0].target: a reference is"},
      {R"([{"key": "a", "target": {"asset": "texture", "builtin": "logo"}}])", "no asset loader is installed"},
      {R"([{"key": "a", "colour": 1}])", "unknown field 'colour' of RecEntry"},
      {R"([{"key": 5}])", "field 'entries'[0].key must be a string"},
      {R"(["a"])", "field 'entries'[0] must be a RecEntry record"},
      {R"({"key": "a"})", "field 'entries' must be an array"},
  };
  for (const auto& c : cases) {
    // The document has a Title child and an Icon with local id 3, so "Panel/Title" and 3 can be
    // found while "Panel/Nope" and 9 cannot.
    std::string doc = R"({"name": "Panel", "components": [{"type": "RecTable", "fields": {"entries": )" +
                      std::string(c.entries) + R"(}}], "children": [{"name": "Title"}, {"name": "Icon", "id": 3,
                      "components": [{"type": "RecOther"}, {"type": "RecMarker"}]}]})";
    // A new capture for each case keeps the error count from including earlier cases.
    LogCapture capture;
    EXPECT_FALSE(ObjectTree::Read(doc, "bad.prefab")) << c.entries;
    // Exactly one line is wanted, so a failure is not reported twice. The ASSERT also protects the
    // access to entry 0 below.
    ASSERT_EQ(capture.Count(LogType::Error), 1u) << c.entries;
    const std::string line = capture.entries()[0].condition;
    EXPECT_NE(line.find("bad.prefab"), std::string::npos) << line;
    EXPECT_NE(line.find(c.expected), std::string::npos) << line;
  }
  // A plain object array still holds only nulls in a file.
  LogCapture capture;
  EXPECT_FALSE(ObjectTree::Read(R"({"name": "P", "components": [{"type": "RecTable", "fields": {"objects": [{"object": "P"}]}}]})"));
  ASSERT_EQ(capture.Count(LogType::Error), 1u);
  EXPECT_NE(capture.entries()[0].condition.find("only null can stand here"), std::string::npos);
  // The same field loads when it holds nulls, so the failure above comes from the reference and
  // not from the field.
  EXPECT_TRUE(ObjectTree::Read(R"({"name": "P", "components": [{"type": "RecTable", "fields": {"objects": [null, null]}}]})"));
}

// A clone's references into the template's tree must move to the matching objects of the clone,
// while those to other objects stay.
TEST_F(RecordListTest, InstantiateRemapsReferencesInsideRecordListsAndArrays) {
  auto roots = ObjectTree::Read(kPanel, "panel.prefab");
  ASSERT_TRUE(roots);
  auto tpl = roots->front();
  auto outside = GameObject::Create("outside");
  auto table = tpl->GetComponent<RecTable>();
  // Entry 3 is null in the file; here it gets a target that has no counterpart in the clone.
  table->entries[3].target = Handle<Object>(std::static_pointer_cast<Object>(outside));
  // One value for each case of the plain array: inside the tree, outside it, and null.
  table->objects = Args{Value(Child(tpl, 0)), Value(outside), Value()};

  auto clone = GameObject::Instantiate(tpl);
  ASSERT_TRUE(clone);
  // The template keeps its own references.
  EXPECT_EQ(table->entries[0].target.lock(), Child(tpl, 0));
  EXPECT_EQ(table->groups[0].members[0].target.lock(), Child(tpl, 0));
  auto ct = clone->GetComponent<RecTable>();
  ASSERT_EQ(ct->entries.size(), 4u);
  // The name alone would also fit the template's own Title, so the next line compares the object
  // itself.
  EXPECT_EQ(Describe(ct->entries[0].target), "Title");
  EXPECT_EQ(ct->entries[0].target.lock(), Child(clone, 0));
  EXPECT_EQ(ct->entries[1].marker.lock(), Child(clone, 1)->GetComponent<RecMarker>());
  EXPECT_EQ(ct->entries[2].target.lock(), Child(clone, 1)->GetComponent<RecMarker>());
  EXPECT_EQ(ct->entries[3].target.lock(), outside);  // outside the tree: kept
  EXPECT_EQ(ct->groups[0].members[0].target.lock(), Child(clone, 0));
  ASSERT_EQ(ct->objects.size(), 3u);
  EXPECT_EQ(ct->objects[0].asObject(), Child(clone, 0));
  EXPECT_EQ(ct->objects[1].asObject(), outside);
  EXPECT_TRUE(ct->objects[2].isNull());
  EXPECT_EQ(table->objects[0].asObject(), Child(tpl, 0));  // the source's array is not changed
}

// Sets the list straight through the registry, without a file, where each record is an array of
// values by position.
TEST_F(RecordListTest, RecordValuesAreCheckedWhenSet) {
  auto go = GameObject::Create("t");
  auto t = go->AddComponent<RecTable>();
  auto& reg = TypeRegistry::Instance();
  // The first record gives just its key. The second gives four values, with nulls for the two
  // handles so that 3 lands in weight.
  reg.SetField(*t, "entries", Value(Args{Value(Args{Value("a")}), Value(Args{Value("b"), Value(), Value(), Value(3)})}));
  ASSERT_EQ(t->entries.size(), 2u);
  EXPECT_EQ(t->entries[0].weight, 7);  // a short record keeps the defaults
  EXPECT_EQ(t->entries[1].weight, 3);
  // Reading gives the same nested form back: record 1, value 0 is its key.
  EXPECT_EQ(reg.GetField(*t, "entries").asArray()[1].asArray()[0].asString(), "b");
  // A null value empties the list and raises no error.
  reg.SetField(*t, "entries", Value());
  EXPECT_TRUE(t->entries.empty());
  // Gives the error type raised by setting v, or "none" if the value was accepted, so a missing
  // error shows up as a plain mismatch.
  auto error = [&](const Value& v) {
    try {
      reg.SetField(*t, "entries", v);
    } catch (const ScriptError& e) {
      return e.typeName();
    }
    return std::string("none");
  };
  EXPECT_EQ(error(Value(Args{Value("not a record")})), "InvalidCastException");
  // Five values for a record of four fields: too many is an error, while too few is allowed.
  EXPECT_EQ(error(Value(Args{Value(Args{Value("a"), Value(), Value(), Value(1), Value(2)})})), "ArgumentException");
  EXPECT_EQ(error(Value(Args{Value(Args{Value("a"), Value(), Value(go)})})), "InvalidCastException");  // not a RecMarker
  EXPECT_TRUE(reg.IsRecordType("RecEntry"));
  // Being registered is not enough: RecTable is known too, but as a component.
  EXPECT_FALSE(reg.IsRecordType("RecTable"));
  EXPECT_FALSE(reg.IsRecordType("Vector3"));
}

}  // namespace
