/*
 * Pins down the rules of boxed values, argument arrays and object handles that callers depend on:
 * null against empty, exact kinds, rounding and overflow, and weak references. Error cases catch
 * ScriptError and mostly compare its type name, since that name is what scripts see. A small
 * engine object that can be destroyed on demand drives the lifetime tests.
 */
#include "engine/value/Value.h"

#include <gtest/gtest.h>

#include <limits>

namespace {
// Kill() exposes MarkDestroyed, so a test can destroy the object while its shared_ptr still holds
// the memory.
class Thing : public engine::Object {
 public:
  using engine::Object::Object;
  std::string typeName() const override { return "Thing"; }
  void Kill() { MarkDestroyed(); }
};
}  // namespace

TEST(Args, NullArrayIsNotEmptyArray) {
  Args null;
  Args empty = Args::Empty();
  EXPECT_TRUE(null.isNull());
  EXPECT_FALSE(empty.isNull());
  EXPECT_EQ(null.size(), 0u);
  EXPECT_EQ(empty.size(), 0u);
  EXPECT_FALSE(null == empty);
  EXPECT_TRUE(null == Args::Null());
  // Boxing must keep the difference too: both sides have kind Array, so the result comes from Args
  // equality.
  EXPECT_TRUE(Value(null) == Value(Args()));
  EXPECT_FALSE(Value(null) == Value(empty));
}

TEST(Args, CheckedAccess) {
  Args a{1, "two"};
  EXPECT_EQ(a.at(1).asString(), "two");
  // get() forgives an index past the end, where at() below throws.
  EXPECT_TRUE(a.get(5).isNull());
  try {
    a.at(2);
    FAIL();
  } catch (const ScriptError& e) {
    EXPECT_EQ(e.typeName(), "IndexOutOfRangeException");
  }
  try {
    Args().at(0);
    FAIL();
  } catch (const ScriptError& e) {
    EXPECT_EQ(e.typeName(), "NullReferenceException");
  }
}

TEST(Value, BoxingKeepsTheSystemsTypes) {
  EXPECT_EQ(Value(1).kind(), Value::Kind::Int32);
  EXPECT_EQ(Value(int64_t{1}).kind(), Value::Kind::Int64);
  EXPECT_EQ(Value(1.5f).kind(), Value::Kind::Float);
  EXPECT_EQ(Value(1.5).kind(), Value::Kind::Double);
  EXPECT_EQ(Value("s").kind(), Value::Kind::String);
  // A boxed int is not equal to a boxed long of the same number, as in .NET.
  EXPECT_FALSE(Value(1) == Value(int64_t{1}));
  EXPECT_TRUE(Value(1) == Value(1));
  try {
    Value(1).asInt64();
    FAIL();
  } catch (const ScriptError& e) {
    EXPECT_EQ(e.typeName(), "InvalidCastException");
  }
}

// The halves check rounding to even: 2.5 goes down to 2, 3.5 up to 4 and -2.5 to -2. Rounding half
// away from zero would give 3 for the first.
TEST(Value, NumericConversions) {
  struct Case {
    Value v;
    int32_t expect;
  } cases[] = {{Value(2.5), 2}, {Value(3.5), 4}, {Value(-2.5f), -2}, {Value("42"), 42}, {Value(true), 1}, {Value(int64_t{7}), 7}};
  for (const auto& c : cases) EXPECT_EQ(c.v.toInt32(), c.expect) << c.v.toString();
  auto expectError = [](const Value& v, const char* type) {
    try {
      v.toInt32();
      ADD_FAILURE() << "no error for " << v.toString();
    } catch (const ScriptError& e) {
      EXPECT_EQ(e.typeName(), type);
    }
  };
  expectError(Value("4x"), "FormatException");
  expectError(Value(std::numeric_limits<double>::quiet_NaN()), "OverflowException");
  // 1e10 and 2^40 both fit an int64, so they reach the narrowing step in toInt32 and fail there;
  // NaN is refused earlier.
  expectError(Value(1e10), "OverflowException");
  expectError(Value(int64_t{1} << 40), "OverflowException");
  expectError(Value(engine::Vector2{}), "InvalidCastException");
  EXPECT_DOUBLE_EQ(Value(" 1.25 ").toDouble(), 1.25);
}

TEST(Value, ObjectReferencesAreWeakAndFakeNull) {
  auto t = std::make_shared<Thing>("t");
  Value v(t);
  EXPECT_FALSE(v.isNull());
  EXPECT_EQ(v.asObjectOf<Thing>(), t);
  EXPECT_EQ(v.typeName(), "Thing");
  // t still owns the object here, so the null results below come from the destroyed mark, not from
  // freed memory.
  t->Kill();
  EXPECT_TRUE(v.isNull());
  EXPECT_EQ(v.asObject(), nullptr);
  EXPECT_TRUE(v == Value());
  // The temporary shared_ptr dies at the end of this statement, taking the object with it because
  // the value holds no ownership.
  Value w(std::make_shared<Thing>("gone"));  // nothing else holds it
  EXPECT_TRUE(w.isNull());
}

TEST(Value, CallbacksCompareByIdentity) {
  int calls = 0;
  Value cb(Callback([&](const Args& a) {
    ++calls;
    return Value(static_cast<int32_t>(a.size()));
  }));
  // Copying the value shares the stored function, so both compare equal; other wraps a separate
  // one.
  Value copy = cb;
  Value other(Callback([](const Args&) { return Value(); }));
  EXPECT_TRUE(cb == copy);
  EXPECT_FALSE(cb == other);
  EXPECT_EQ(cb.call(Args{1, 2}).asInt32(), 2);
  EXPECT_EQ(calls, 1);
  // A null value has no callback to run, so call() throws before looking at the arguments.
  EXPECT_THROW(Value().call(Args()), ScriptError);
}

TEST(Handle, TestsFalseAfterDestroy) {
  auto t = std::make_shared<Thing>("t");
  engine::Handle<Thing> h(t);
  EXPECT_TRUE(h);
  EXPECT_EQ(h->name(), "t");
  t->Kill();
  EXPECT_FALSE(h);
  EXPECT_EQ(h.get(), nullptr);
  try {
    (void)h->name();
    FAIL();
  } catch (const ScriptError& e) {
    EXPECT_EQ(e.typeName(), "MissingReferenceException");
  }
  engine::Handle<Thing> never;
  // empty() separates a handle that was never set from one whose object was destroyed, though both
  // throw on access.
  EXPECT_TRUE(never.empty());
  EXPECT_FALSE(h.empty());
  EXPECT_THROW((void)never->name(), ScriptError);
}
