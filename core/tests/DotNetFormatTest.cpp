/*
 * Pins the exact text that number, date and composite formatting produce. Most tests are tables: a
 * loop feeds each row's input and format to a DotNetFormat function and compares the string with
 * the row's expected text. Rejected formats and values go through ErrorType, whose result is
 * compared with the name of the expected exception. The tests share no fixture or state, so they
 * can run in any order.
 */
#include "core/DotNetFormat.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "core/tests/CoreFakes.h"

namespace {

using DotNetFormat::DateTimeParts;

using coretest::ErrorType;

// The shortest digits that still identify the float are printed, so a third gives 0.33333334.
// Small values switch to an exponent between 0.0001 and 1e-5. For large values size alone does not
// decide: 1e7 becomes 1E+07, while the larger 16777216 needs all eight digits and stays plain.
// Negative zero keeps its sign.
TEST(DotNetFormatTest, DefaultTextOfFloatIsShortestWithPlatformExponents) {
  struct Case {
    float v;
    const char* text;
  } cases[] = {
      {1.5f, "1.5"},          {0.1f, "0.1"},         {1.0f / 3.0f, "0.33333334"}, {123456.7f, "123456.7"},
      {1e7f, "1E+07"},        {16777216.0f, "16777216"}, {1e-5f, "1E-05"},          {0.0001f, "0.0001"},
      {-2.5e-7f, "-2.5E-07"}, {0.0f, "0"},           {-0.0f, "-0"},               {3.4028235e38f, "3.4028235E+38"},
      {std::numeric_limits<float>::quiet_NaN(), "NaN"}, {-std::numeric_limits<float>::infinity(), "-Infinity"},
  };
  for (const auto& c : cases) EXPECT_EQ(DotNetFormat::ToString(c.v), c.text) << c.text;
}

// Doubles follow the same idea with a later switch: 1e14 is written out in full and 1e15 becomes
// 1E+15. Exponents have at least two digits, as in 1.5E-05, and grow to three for the largest and
// smallest values.
TEST(DotNetFormatTest, DefaultTextOfDoubleIsShortestWithPlatformExponents) {
  struct Case {
    double v;
    const char* text;
  } cases[] = {
      {0.1 + 0.2, "0.30000000000000004"},
      {1e14, "100000000000000"},
      {1e15, "1E+15"},
      {123456789012345680.0, "1.2345678901234568E+17"},
      {1.5e-5, "1.5E-05"},
      {std::numeric_limits<double>::max(), "1.7976931348623157E+308"},
      {5e-324, "5E-324"},
      {-60.0, "-60"},
      {std::numeric_limits<double>::infinity(), "Infinity"},
  };
  for (const auto& c : cases) EXPECT_EQ(DotNetFormat::ToString(c.v), c.text) << c.text;
}

TEST(DotNetFormatTest, StandardNumericFormats) {
  struct Case {
    // A callable per row lets one table mix the double, float and integer entry points. For the
    // integer rows the last argument picks the width of negative hex: -1 gives eight f digits with
    // true and sixteen with false. The smallest int64 has its own row because its magnitude does
    // not fit in an int64, so plain negation would overflow.
    std::function<std::string()> f;
    const char* text;
  } cases[] = {
      // "F": 15 significant digits, then half away from zero.
      {[] { return DotNetFormat::FormatDouble(3.14159, "F2"); }, "3.14"},
      {[] { return DotNetFormat::FormatDouble(2.675, "F2"); }, "2.68"},  // 2.67499999... as 2.67500000000000
      {[] { return DotNetFormat::FormatDouble(0.125, "F2"); }, "0.13"},
      {[] { return DotNetFormat::FormatDouble(2.5, "F0"); }, "3"},
      {[] { return DotNetFormat::FormatDouble(1.0, "F"); }, "1.00"},
      {[] { return DotNetFormat::FormatFloat(1.005f, "f3"); }, "1.005"},
      {[] { return DotNetFormat::FormatDouble(1234567.891, "N2"); }, "1,234,567.89"},
      {[] { return DotNetFormat::FormatDouble(-999.5, "N0"); }, "-1,000"},
      {[] { return DotNetFormat::FormatInt(1234567, "N0"); }, "1,234,567"},
      {[] { return DotNetFormat::FormatInt(-1234, "N0"); }, "-1,234"},
      {[] { return DotNetFormat::FormatInt(12, "F1"); }, "12.0"},
      {[] { return DotNetFormat::FormatInt(255, "x2"); }, "ff"},
      {[] { return DotNetFormat::FormatInt(10, "x2"); }, "0a"},
      {[] { return DotNetFormat::FormatInt(255, "X4"); }, "00FF"},
      {[] { return DotNetFormat::FormatInt(-1, "x", true); }, "ffffffff"},
      {[] { return DotNetFormat::FormatInt(-1, "x", false); }, "ffffffffffffffff"},
      {[] { return DotNetFormat::FormatInt(-5, "D3"); }, "-005"},
      {[] { return DotNetFormat::FormatInt(std::numeric_limits<int64_t>::min(), ""); }, "-9223372036854775808"},
      {[] { return DotNetFormat::FormatDouble(std::nan(""), "F2"); }, "NaN"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.f(), c.text);
  // "D" and "X" are integer formats and are refused for a double, while "Q" is refused even for an
  // integer.
  EXPECT_EQ(ErrorType([] { DotNetFormat::FormatDouble(1.5, "D2"); }), "FormatException");
  EXPECT_EQ(ErrorType([] { DotNetFormat::FormatDouble(1.5, "X"); }), "FormatException");
  EXPECT_EQ(ErrorType([] { DotNetFormat::FormatInt(1, "Q"); }), "FormatException");
}

TEST(DotNetFormatTest, SignificantRoundingOfFixedFormats) {
  // The same values under both rules: the exact rule keeps ties and binary shortfalls, the
  // significant-digit rule rounds the 15 (double) or 7 (float) digit text half away from zero.
  constexpr auto kSig = DotNetFormat::Rounding::Significant;
  // Each row holds one value under both rules. 2.675 is stored slightly below its decimal text, so
  // the exact rule gives 2.67; cut to 15 digits it reads 2.67500000000000 and rounds to 2.68.
  // 0.125 is a true tie, which the exact rule sends to the even digit, 0.12. A negative value that
  // rounds to zero keeps its minus sign under the exact rule alone.
  struct Case {
    double v;
    int decimals;
    const char* exact;
    const char* significant;
  } cases[] = {
      {1.005, 2, "1.00", "1.01"},     {2.675, 2, "2.67", "2.68"},        {0.125, 2, "0.12", "0.13"},
      {2.5, 0, "2", "3"},             {-2.5, 0, "-2", "-3"},             {-0.001, 2, "-0.00", "0.00"},
      {-0.005, 2, "-0.01", "-0.01"},  {9.995, 2, "9.99", "10.00"},       {0.0, 3, "0.000", "0.000"},
      {123456789012345678.0, 0, "123456789012345680", "123456789012346000"},
      {1e-20, 2, "0.00", "0.00"},     {7.0, 0, "7", "7"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DotNetFormat::Fixed(c.v, c.decimals, DotNetFormat::Rounding::Exact), c.exact) << c.v;
    // Leaving out the rule must select significant rounding, so this call also pins the default
    // argument.
    EXPECT_EQ(DotNetFormat::Fixed(c.v, c.decimals), c.significant) << c.v;
  }
  // "N" groups the same digits; a float keeps 7 digits; the rule reaches composite formats.
  EXPECT_EQ(DotNetFormat::FormatDouble(1234.5, "N0", kSig), "1,235");
  // The carry lengthens the number from six to seven integer digits, so grouping has to happen
  // after rounding.
  EXPECT_EQ(DotNetFormat::FormatDouble(999999.995, "N2", kSig), "1,000,000.00");
  // Seven digits of 0.1f are 0.1000000 and the rest is zero padding; the exact rule below exposes
  // the stored value instead.
  EXPECT_EQ(DotNetFormat::FormatFloat(0.1f, "F10", kSig), "0.1000000000");
  EXPECT_EQ(DotNetFormat::FormatFloat(0.1f, "F10", DotNetFormat::Rounding::Exact), "0.1000000015");
  // The rule affects the two items that have a format. The third has none and keeps its default
  // text, 2.25.
  EXPECT_EQ(DotNetFormat::Format("{0:F1}|{1:F1}|{2}", Args{Value(2.25), Value(0.05f), Value(2.25)}, kSig),
            "2.3|0.1|2.25");
  EXPECT_EQ(DotNetFormat::Fixed(std::numeric_limits<double>::infinity(), 2, kSig), "Infinity");
  // Decimal counts of 100 and -1 both lie outside the accepted range and raise an error.
  EXPECT_EQ(ErrorType([&] { DotNetFormat::Fixed(1.0, 100, kSig); }), "FormatException");
  EXPECT_EQ(ErrorType([&] { DotNetFormat::Fixed(1.0, -1, kSig); }), "FormatException");
}

TEST(DotNetFormatTest, CustomNumericFormats) {
  // Rows worth tracing: -0.04 rounds to zero and loses its sign, "#" prints nothing for zero, and
  // each trailing comma in "0,," divides by a thousand, so 1234567 becomes 1. Quoted text is
  // copied as it stands.
  struct Case {
    std::function<std::string()> f;
    const char* text;
  } cases[] = {
      // Custom formats round the 7 (float) or 15 (double) significant digits half away
      // from zero.
      {[] { return DotNetFormat::FormatFloat(0.5f, "0.0"); }, "0.5"},
      {[] { return DotNetFormat::FormatFloat(0.05f, "0.0"); }, "0.1"},
      {[] { return DotNetFormat::FormatDouble(0.25, "0.0"); }, "0.3"},
      {[] { return DotNetFormat::FormatDouble(1.0, "0.0"); }, "1.0"},
      {[] { return DotNetFormat::FormatDouble(9.96, "0.0"); }, "10.0"},
      {[] { return DotNetFormat::FormatDouble(-0.04, "0.0"); }, "0.0"},
      {[] { return DotNetFormat::FormatDouble(-1.25, "0.0"); }, "-1.3"},
      {[] { return DotNetFormat::FormatDouble(1.5, "0.##"); }, "1.5"},
      {[] { return DotNetFormat::FormatDouble(1.0, "0.##"); }, "1"},
      {[] { return DotNetFormat::FormatDouble(0.5, "#.0"); }, ".5"},
      {[] { return DotNetFormat::FormatInt(0, "#"); }, ""},
      {[] { return DotNetFormat::FormatInt(5, "00"); }, "05"},
      {[] { return DotNetFormat::FormatInt(1234567, "#,##0"); }, "1,234,567"},
      {[] { return DotNetFormat::FormatInt(1234567, "0,,"); }, "1"},
      {[] { return DotNetFormat::FormatDouble(12.345, "'v'0.00' u'"); }, "v12.35 u"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.f(), c.text);
}

TEST(DotNetFormatTest, CompositeFormats) {
  EXPECT_EQ(DotNetFormat::Format("{0}-{1}", Args{Value(7), Value("a")}), "7-a");
  // A positive width pads on the left and a negative one on the right, both to five characters
  // here.
  EXPECT_EQ(DotNetFormat::Format("[{0,5}][{0,-5}]", Args{Value("ab")}), "[   ab][ab   ]");
  // Doubled braces are literals, so the first of the three closing braces ends the item and the
  // other two print one brace.
  EXPECT_EQ(DotNetFormat::Format("{{{0}}}", Args{Value(int64_t{7})}), "{7}");
  EXPECT_EQ(DotNetFormat::Format("{0:F2} {1:x2} {2}", Args{Value(3.14159), Value(255), Value(0.1f)}), "3.14 ff 0.1");
  // An empty Value prints as no text at all, not as a word for null.
  EXPECT_EQ(DotNetFormat::Format("{0}{1}", Args{Value(true), Value()}), "True");
  // One argument is supplied, so "{1}" is out of range; the other strings are malformed, including
  // the one with a space before the index.
  for (const char* bad : {"{1}", "{0", "}", "{a}", "{0,}", "{0:{x}}", "{ 0}"}) {
    EXPECT_EQ(ErrorType([&] { DotNetFormat::Format(bad, Args{Value(1)}); }), "FormatException") << bad;
  }
  EXPECT_EQ(ErrorType([] { DotNetFormat::Format("{0}", Args::Null()); }), "ArgumentNullException");
  EXPECT_EQ(DotNetFormat::Format("none", Args::Empty()), "none");
}

TEST(DotNetFormatTest, CustomDatePatterns) {
  DateTimeParts dt;
  dt.year = 2024;
  dt.month = 3;
  dt.day = 5;
  dt.hour = 7;
  dt.minute = 8;
  dt.second = 9;
  // The fraction of the second in seven digits. Shorter patterns cut it instead of rounding: ffff
  // gives 1234, although the next digit is 5.
  dt.ticks = 1234567;
  dt.dayOfWeek = 2;
  struct Case {
    const char* pattern;
    const char* text;
  } cases[] = {
      {"yyyy-MM-dd HH:mm:ss", "2024-03-05 07:08:09"},
      {"yyyyMMddHHmmssffff", "202403050708091234"},
      {"yyyyMMdd", "20240305"},
      {"yy/M/d H:m:s", "24/3/5 7:8:9"},
      {"h tt, hh t", "7 AM, 07 A"},
      {"ddd dddd MMM MMMM", "Tue Tuesday Mar March"},
      {"'at' H\\h", "at 7h"},
      {"%d", "5"},
      {"fffffff FF", "1234567 12"},
      {"ss.FFF", "09.123"},
  };
  for (const auto& c : cases) EXPECT_EQ(DotNetFormat::FormatDate(dt, c.pattern), c.text) << c.pattern;
  // With a zero fraction FFF prints nothing and takes the dot before it along, leaving "09". Hour
  // 0 reads as 12 AM on the twelve-hour clock.
  dt.ticks = 0;
  dt.hour = 0;
  EXPECT_EQ(DotNetFormat::FormatDate(dt, "ss.FFF hh tt"), "09 12 AM");
  // A lone "d" is not a custom pattern, which is why the table above writes "%d". Eight f's exceed
  // the seven digits available, and the quote, backslash and percent sign each lack what must
  // follow them.
  for (const char* bad : {"d", "ffffffff", "'open", "HH\\", "%", "zzz"}) {
    EXPECT_EQ(ErrorType([&] { DotNetFormat::FormatDate(dt, bad); }), "FormatException") << bad;
  }
}

// Ties go to the even neighbour, so 0.5 gives 0 and 1.5 gives 2. NaN and 3e9, which is above the
// 32-bit maximum of 2147483647, raise an error instead of wrapping.
TEST(DotNetFormatTest, RoundHalfEvenIsChecked) {
  EXPECT_EQ(DotNetFormat::RoundHalfEven(0.5), 0);
  EXPECT_EQ(DotNetFormat::RoundHalfEven(1.5), 2);
  EXPECT_EQ(DotNetFormat::RoundHalfEven(-2.5), -2);
  EXPECT_EQ(ErrorType([] { DotNetFormat::RoundHalfEven(std::nan("")); }), "OverflowException");
  EXPECT_EQ(ErrorType([] { DotNetFormat::RoundHalfEven(3e9); }), "OverflowException");
}

}  // namespace
