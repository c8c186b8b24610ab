// The reflection table: fields through base chains, enums, attributes, methods.
#include <gtest/gtest.h>

#include "engine/object/TypeRegistry.h"

using namespace engine;

namespace {
struct RowBase {
  virtual ~RowBase() = default;
  int32_t id = 0;
};
struct Pad {
  double padding = 1;  // puts RowBase at a non-zero offset inside ItemRow
};
struct ItemRow : Pad, RowBase {
  std::string name;
  float weight = 0;
};
// The values leave a gap at 2, which the lookup by value must report as missing.
enum class Quality { Low = 1, High = 3 };
struct Holder {
  Quality q = Quality::Low;
};
}  // namespace

// The registry is shared by the whole process, so it is reset on both sides of each test;
// leftovers could clash with names used here, such as "ItemRow".
class TypeRegistryTest : public ::testing::Test {
 protected:
  void SetUp() override { TypeRegistry::ResetForTests(); }
  void TearDown() override { TypeRegistry::ResetForTests(); }
};

TEST_F(TypeRegistryTest, FieldsOfBaseTypesAreReachedWithPointerConversion) {
  auto& r = TypeRegistry::Instance();
  r.Register<RowBase>("RowBase").Field("id", &RowBase::id, {{"key", "true"}});
  // The base is given twice: as a C++ type, which allows the pointer conversion, and as the name
  // under which the registry knows it.
  r.Register<ItemRow, RowBase>("ItemRow", "RowBase").Field("name", &ItemRow::name).Field("weight", &ItemRow::weight);
  auto obj = r.Find("ItemRow")->CreateAs<ItemRow>();
  ASSERT_TRUE(obj);
  // The pointer is untyped for the registry, so the name must match the object's real type. "id"
  // belongs to RowBase, and the ItemRow pointer has to be converted before the write.
  r.SetField("ItemRow", obj.get(), "id", Value(7));
  r.SetField("ItemRow", obj.get(), "name", Value("sword"));
  r.SetField("ItemRow", obj.get(), "weight", Value(2.5));  // a double converts to a float field
  EXPECT_EQ(obj->id, 7);
  EXPECT_EQ(obj->name, "sword");
  EXPECT_FLOAT_EQ(obj->weight, 2.5f);
  EXPECT_EQ(r.GetField("ItemRow", obj.get(), "id"), Value(7));
  auto all = r.AllFields("ItemRow");
  // One inherited field and two of its own.
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[0].second->name, "id");  // base fields first
  EXPECT_EQ(all[0].second->attributes.at("key"), "true");
  EXPECT_TRUE(r.IsSubclassOf("ItemRow", "RowBase"));
  EXPECT_FALSE(r.IsSubclassOf("RowBase", "ItemRow"));
}

TEST_F(TypeRegistryTest, BadAccessRaisesTypedErrors) {
  auto& r = TypeRegistry::Instance();
  r.Register<ItemRow>("ItemRow").Field("name", &ItemRow::name).Field("weight", &ItemRow::weight);
  ItemRow row;
  struct Case {
    std::function<void()> fn;
    const char* type;
  };
  // In order: unknown field, unknown type, two values of the wrong kind, and a missing object.
  const std::vector<Case> cases = {
      {[&] { r.SetField("ItemRow", &row, "nope", Value(1)); }, "ArgumentException"},
      {[&] { r.SetField("Unknown", &row, "name", Value(1)); }, "ArgumentException"},
      {[&] { r.SetField("ItemRow", &row, "name", Value(3)); }, "InvalidCastException"},
      {[&] { r.SetField("ItemRow", &row, "weight", Value("heavy")); }, "InvalidCastException"},
      {[&] { r.SetField("ItemRow", nullptr, "name", Value("x")); }, "NullReferenceException"},
  };
  for (const auto& c : cases) {
    try {
      c.fn();
      // Reached when nothing was thrown; it marks the test as failed but lets the other cases run.
      ADD_FAILURE() << "no exception for " << c.type;
    } catch (const ScriptError& e) {
      EXPECT_EQ(e.typeName(), c.type);
    }
  }
  struct Other {};
  EXPECT_THROW(r.Register<Other>("ItemRow"), ScriptError);  // another C++ type under the same name
  r.Register<ItemRow>("ItemRow");                          // the same type again replaces it
  // Registering again starts from nothing: the earlier name and weight fields are not merged in.
  EXPECT_TRUE(r.Find("ItemRow")->fields.empty());
}

TEST_F(TypeRegistryTest, EnumsKeepOrderValuesAndAttributes) {
  auto& r = TypeRegistry::Instance();
  r.RegisterEnum("Quality").Entry("Low", 1, {{"desc", "low end"}}).Entry("High", 3).Attribute("flags", "no");
  const EnumInfo* e = r.FindEnum("Quality");
  ASSERT_NE(e, nullptr);
  ASSERT_EQ(e->entries.size(), 2u);
  EXPECT_EQ(e->entries[0].name, "Low");
  EXPECT_EQ(e->entries[0].attributes.at("desc"), "low end");
  EXPECT_EQ(e->ValueOf("High"), 3);
  // A missing name gives an empty result and not 0, which could be a real value.
  EXPECT_FALSE(e->ValueOf("Mid"));
  EXPECT_EQ(e->EntryOf(3)->name, "High");
  EXPECT_EQ(e->EntryOf(2), nullptr);

  // The field names its enum by the registered name, so values can be passed as EnumValue with
  // that name and a number.
  r.Register<Holder>("Holder").EnumField("q", "Quality", &Holder::q);
  Holder h;
  // The number 3 is stored as Quality::High, its value in the C++ enum.
  r.SetField("Holder", &h, "q", Value(EnumValue{"Quality", 3}));
  EXPECT_EQ(h.q, Quality::High);
  EXPECT_EQ(r.GetField("Holder", &h, "q").asEnum().value, 3);
}

TEST_F(TypeRegistryTest, TypeAttributesMethodsAndBuiltins) {
  auto& r = TypeRegistry::Instance();
  int calls = 0;
  // The lambda refers to the local counter, so the method may not be called once this test has
  // ended; TearDown clears the registration.
  r.Register<ItemRow>("ItemRow").Attribute("table", "Item").Method(
      "Add", [&](ItemRow& row, const Args& a) {
        ++calls;
        return Value(row.weight + static_cast<float>(a.at(0).toDouble()));
      },
      1);
  const TypeInfo* t = r.Find("ItemRow");
  ASSERT_NE(t->attribute("table"), nullptr);
  EXPECT_EQ(*t->attribute("table"), "Item");
  EXPECT_EQ(t->attribute("none"), nullptr);
  // The argument count is part of the lookup, so asking for "Add" with 2 finds nothing.
  EXPECT_EQ(r.FindMethod("ItemRow", "Add", 2), nullptr);
  const MethodInfo* m = r.FindMethod("ItemRow", "Add", 1);
  ASSERT_NE(m, nullptr);
  ItemRow row;
  row.weight = 1;
  // The row's weight of 1 plus the argument 2 gives 3, returned as a float value.
  EXPECT_EQ(m->call(&row, Args{Value(2)}), Value(3.0f));
  EXPECT_EQ(calls, 1);
  // The test registers none of these; they are there straight after the reset in SetUp.
  for (const char* builtin : {"Object", "Component", "Behaviour", "MonoBehaviour", "Transform", "GameObject"}) {
    EXPECT_NE(r.Find(builtin), nullptr) << builtin;
  }
  // A type can be known and still not be creatable this way; the result is null and not an error.
  EXPECT_EQ(r.CreateComponent("Transform"), nullptr);
  EXPECT_EQ(r.CreateComponent("ItemRow"), nullptr);  // not a component
}
