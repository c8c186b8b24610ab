/*
 * Exercises positional reads over an Args list from both sides: bad shapes must raise a
 * ScriptError of the right type, and good shapes must come back as the stored values. ErrorType
 * reduces a throw to its type name, so both tests can compare failures as plain strings.
 */
#include "shell/ArgsReader.h"

#include <gtest/gtest.h>

namespace {

// Gives "" when f throws nothing, so a read that wrongly succeeds fails the comparison. Any
// exception other than ScriptError passes straight through.
std::string ErrorType(const std::function<void()>& f) {
  try {
    f();
  } catch (const ScriptError& e) {
    return e.typeName();
  }
  return "";
}

TEST(ArgsReaderTest, BadShapesRaiseCheckedErrorsNamingTheReceiver) {
  const Args empty = Args::Empty();
  const Args null;
  // Two strings: indexes 0 and 1 exist but hold the wrong type, while index 2 is one past the end
  // and so an argument error.
  const Args wrong{Value("a"), Value("b")};
  struct Case {
    const Args* data;
    std::function<void(const ArgsReader&)> read;
    const char* type;
  } cases[] = {
      {&empty, [](const ArgsReader& r) { r.String(0); }, "ArgumentException"},
      {&null, [](const ArgsReader& r) { r.At(0); }, "ArgumentException"},
      {&wrong, [](const ArgsReader& r) { r.Int(1); }, "InvalidCastException"},
      {&wrong, [](const ArgsReader& r) { r.Bool(0); }, "InvalidCastException"},
      {&wrong, [](const ArgsReader& r) { r.Array(0); }, "InvalidCastException"},
      {&wrong, [](const ArgsReader& r) { r.OptCallback(0); }, "InvalidCastException"},
      {&wrong, [](const ArgsReader& r) { r.String(2); }, "ArgumentException"},
      {&wrong, [](const ArgsReader& r) { r.ToInt(0); }, "FormatException"},
  };
  for (const auto& c : cases) {
    ArgsReader r(*c.data, "RecvMsg 1306");
    EXPECT_EQ(ErrorType([&] { c.read(r); }), c.type);
  }
  try {
    ArgsReader(empty, "RecvMsg 1306").Require(2);
    FAIL();
  } catch (const ScriptError& e) {
    EXPECT_NE(std::string(e.what()).find("RecvMsg 1306"), std::string::npos);
  }
}

TEST(ArgsReaderTest, WellShapedReadsReturnTheElements) {
  bool called = false;
  const Args data{Value("x"), Value(int64_t{7}), Value(true), Value(nullptr),
                  Value(Callback([&](const Args&) { called = true; return Value(); })), Value("12")};
  ArgsReader r(data, "t");
  EXPECT_EQ(r.String(0), "x");
  EXPECT_EQ(r.Int(1), 7);
  EXPECT_TRUE(r.Bool(2));
  EXPECT_EQ(r.OptString(3), "");
  EXPECT_FALSE(r.OptCallback(3));
  r.OptCallback(4)(Args());
  EXPECT_TRUE(called);
  EXPECT_EQ(r.ToInt(5), 12);
  // 1 << 40 fits int64_t but not 32 bits, so Int must raise rather than truncate.
  EXPECT_EQ(ErrorType([&] { ArgsReader(Args{Value(int64_t{1} << 40)}, "t").Int(0); }), "OverflowException");
}

}  // namespace
