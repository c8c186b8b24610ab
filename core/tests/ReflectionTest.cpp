/*
 * Checks name-based access to enums, types and members that C++ itself does not offer. The fixture
 * fills the process-wide type registry with one enum and a chain of three classes, and the helpers
 * under test answer from those entries. Enum cases cover ordering, aliases, parsing and
 * attributes, and the others cover subclass lookup, member reading, creation by name and list
 * helpers. The registry is cleared before and after each case, so the cases do not depend on each
 * other.
 */
#include "core/Reflection.h"

#include <gtest/gtest.h>

namespace {
// Alias shares the value of One and Neg is negative, which are the two cases where name lookup and
// ordering are least obvious.
enum class Kind : int32_t { Zero = 0, One = 1, Alias = 1, Neg = -1, Big = 7 };
}
// Links the C++ enum to its registry entry for the templated helpers. The string must equal the
// one given to RegisterEnum.
template <>
struct EnumTypeName<Kind> {
  static constexpr const char* value = "Kind";
};

namespace {
struct Base {
  virtual ~Base() = default;
  std::string label = "base";
};
struct Child : Base {
  std::string shadow;  // a null-ish (empty registered as null below) field
  int32_t n = 4;
};
struct GrandChild : Child {};

class ReflectionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine::TypeRegistry::ResetForTests();
    auto& reg = engine::TypeRegistry::Instance();
    reg.RegisterEnum("Kind")
        .Entry("Zero", 0)
        .Entry("One", 1, {{"Folder", "ones/"}})
        .Entry("Alias", 1)
        .Entry("Neg", -1)
        .Entry("Big", 7);
    reg.Register<Base>("Base").Field("label", &Base::label);
    // "shadow" is registered twice, as a field and as a property, so the lookup order between the
    // two can be tested. The field getter reports an empty string as null.
    reg.Register<Child, Base>("Child", "Base")
        .RawField(
            "shadow", "String",
            [](const Child& c) { return c.shadow.empty() ? Value() : Value(c.shadow); }, nullptr)
        .Property<std::string>("shadow", [](const Child&) { return std::string("from property"); }, nullptr,
                               {{kMemberKindKey, kMemberProperty}})
        .Field("n", &Child::n);
    reg.Register<GrandChild, Child>("GrandChild", "Child");
  }
  void TearDown() override { engine::TypeRegistry::ResetForTests(); }
};
}  // namespace

TEST_F(ReflectionTest, EnumNamesValuesAndAliases) {
  // Unsigned order puts -1 last.
  EXPECT_EQ(EnumHelper::GetNames<Kind>(), (std::vector<std::string>{"Zero", "One", "Alias", "Big", "Neg"}));
  // The list has one element per name, so One appears twice because of Alias.
  EXPECT_EQ(EnumHelper::GetEnumValues<Kind>(), (std::vector<Kind>{Kind::Zero, Kind::One, Kind::One, Kind::Big, Kind::Neg}));
  // A value with several names yields the one registered first.
  EXPECT_EQ(EnumHelper::GetName(Kind::Alias), "One");
  EXPECT_EQ(EnumHelper::GetName("Kind", 42), std::nullopt);
  // 42 belongs to no entry, so nothing is left out and all five remain.
  EXPECT_EQ(EnumHelper::GetEnumValuesNoContainsValue(static_cast<Kind>(42)).size(), 5u);
  // Entries are excluded by value, so Alias disappears together with One.
  EXPECT_EQ(EnumHelper::GetEnumNamesNoContainsValue(Kind::One), (std::vector<std::string>{"Zero", "Big", "Neg"}));
  EXPECT_THROW(EnumHelper::GetNames("NoSuchEnum"), ScriptError);
}

TEST_F(ReflectionTest, EnumParsing) {
  EXPECT_EQ(EnumHelper::GetEnumValues<Kind>("Big"), Kind::Big);
  // A comma list combines its values bit by bit: 1 | 7 = 7.
  EXPECT_EQ(EnumHelper::GetEnumValues("Kind", "One, Big"), 7);
  EXPECT_EQ(EnumHelper::GetEnumValues("Kind", "-1"), -1);
  // GetEnumValues respects case, whereas Parse below accepts "big" for Big.
  EXPECT_THROW(EnumHelper::GetEnumValues("Kind", "big"), ScriptError);
  EXPECT_EQ(EnumHelper::Parse<Kind>("big"), Kind::Big);
  EXPECT_THROW(EnumHelper::Parse("Kind", "nothing"), ScriptError);
  EXPECT_EQ(EnumHelper::Parse("Kind", "+1"), 1);
  EXPECT_THROW(EnumHelper::Parse("Kind", "+-1"), ScriptError);  // one sign at most
}

TEST_F(ReflectionTest, EnumAttributes) {
  const auto& entry = EnumHelper::GetEnumFieldInfo(Kind::One);
  // Attributes belong to the entry that was found. One and Alias share a value, but only One was
  // registered with "Folder".
  EXPECT_EQ(EnumHelper::GetAttribute(entry.attributes, "Folder"), "ones/");
  EXPECT_EQ(EnumHelper::GetAttribute(entry.attributes, "Other"), std::nullopt);
  EXPECT_TRUE(EnumHelper::GetAttributes(entry.attributes, "Other").empty());
  EXPECT_THROW(EnumHelper::GetEnumFieldInfo("Kind", 99), ScriptError);
}

// GrandChild also descends from Base, but through Child, so it is not listed.
TEST_F(ReflectionTest, DirectSubclassesOnly) {
  auto subs = AssemblyHelper::GetTypesByBaseClassType("Base");
  ASSERT_EQ(subs.size(), 1u);
  EXPECT_EQ(subs[0]->name, "Child");
}

TEST_F(ReflectionTest, MembersByName) {
  GrandChild g;
  ObjRef ref = ObjRef::Of(g);
  EXPECT_EQ(AssemblyHelper::ReflectField(ref, "label")->asString(), "base");  // through the bases
  EXPECT_EQ(AssemblyHelper::ReflectField(ref, "nothing"), std::nullopt);
  EXPECT_EQ(AssemblyHelper::ReflectProperty(ref, "shadow")->asString(), "from property");
  // A null field falls back to the property of the same name.
  EXPECT_EQ(ArrayUtils::GetFieldValue(ref, "shadow"), "from property");
  g.shadow = "field";
  EXPECT_EQ(ArrayUtils::GetFieldValue(ref, "shadow"), "field");
  EXPECT_EQ(ArrayUtils::GetFieldValue(ref, "n"), "4");
  // Inherited fields count, properties do not, so "shadow" is counted once.
  EXPECT_EQ(AssemblyHelper::GetClassFieldValues(ref).size(), 3u);  // label, shadow, n
  // An empty reference is an error, unlike an unknown member name, which gives an empty result.
  EXPECT_THROW(ArrayUtils::GetFieldValue(ObjRef{}, "n"), ScriptError);
}

TEST_F(ReflectionTest, CreateByNameAndToArray) {
  auto c = AssemblyHelper::CreateInstanceByFullName<Child>("Child", Args::Null());
  ASSERT_TRUE(c);
  EXPECT_EQ(c->n, 4);
  // Child has no constructor taking an argument, so passing one is refused instead of being
  // ignored.
  EXPECT_THROW(AssemblyHelper::CreateInstanceByFullName("Child", Args{Value(1)}), ScriptError);
  EXPECT_THROW(AssemblyHelper::CreateInstanceByFullName("Nope", Args::Null()), ScriptError);
  auto arr = AssemblyHelper::ToArray(Args{Value(5), Value("s"), Value()});
  // Nothing is converted to text: a number ends up empty just like a null, and only the string
  // survives.
  EXPECT_EQ(arr, (std::vector<std::optional<std::string>>{std::nullopt, "s", std::nullopt}));
}

TEST_F(ReflectionTest, ListPlusAndListMembers) {
  std::vector<int> a{1, 2}, b{3};
  EXPECT_EQ(ArrayUtils::ListPlus(a, b, std::optional<int>()), (std::vector<int>{1, 2, 3}));
  // The optional element goes between the two lists, not at the end.
  EXPECT_EQ(ArrayUtils::ListPlus(a, b, std::optional<int>(9)), (std::vector<int>{1, 2, 9, 3}));
  // The result is a new list and the first input keeps its two elements.
  EXPECT_EQ(a.size(), 2u);
  Child c;
  // "label" is not a list; an index past the end gives nothing either.
  EXPECT_EQ(ArrayUtils::GetListFieldMemberValue(ObjRef::Of(c), "label", 0, "x"), std::nullopt);
  EXPECT_EQ(ArrayUtils::GetListFieldMemberValue(ObjRef::Of(c), "label", 5, "x"), std::nullopt);
}
