#pragma once
// The platform's text formatting of numbers, values and dates (invariant culture), written
// once for every native caller:
//   - composite formats "{index[,alignment][:format]}" with "{{" / "}}" escapes;
//   - standard numeric formats "F"n, "N"n, "D"n, "X"n / "x"n, "G" and the default text;
//   - custom numeric formats made of '0', '#', '.', ',' and literals ("0.0", "#,##0", "00");
//   - the default text of a float and a double: the shortest text that reads back to the
//     same value, written in exponent form ("1E+15", "1.5E-05") when the decimal point
//     would fall more than 15 (double) or 7 (float) digits to the right, or the number is
//     below 0.0001;
//   - custom date-time patterns ("yyyy-MM-dd HH:mm:ss", "yyyyMMddHHmmssffff").
// Rounding: "F" and "N" follow a Rounding rule (below; Significant, the rule of the runtime the
// game's scripts and content were written against, unless a caller asks for Exact); custom formats first take 15 (double) or 7 (float) significant digits, then
// round half away from zero. A malformed format raises FormatException.
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/value/Value.h"

namespace DotNetFormat {

// How "F" and "N" round a float or a double.
enum class Rounding {
  // The exact binary value rounded to the nearest text, ties to the even digit; a value that
  // rounds to zero keeps its sign (2.675 "F2" -> "2.67", 0.125 "F2" -> "0.12", -0.001 -> "-0.00").
  Exact,
  // The value first taken to 15 (double) or 7 (float) significant digits, then rounded half
  // away from zero, with no negative zero (1.005 "F2" -> "1.01", 2.5 "F0" -> "3",
  // -0.001 -> "0.00"). Configuration templates and language texts are written this way.
  Significant,
};

// Composite formatting. ArgumentNullException for a null array; FormatException for a
// malformed format or an index outside the arguments.
std::string Format(std::string_view format, const Args& args, Rounding rounding = Rounding::Significant);

// One value under a format item's format text (empty: the default text). Strings, bools,
// vectors and other kinds ignore the format.
std::string FormatValue(const Value& v, std::string_view format, Rounding rounding = Rounding::Significant);

// Default texts.
std::string ToString(float v);
std::string ToString(double v);

// Numbers under a numeric format (standard or custom).
std::string FormatInt(int64_t v, std::string_view format, bool is32Bit = false);
std::string FormatFloat(float v, std::string_view format, Rounding rounding = Rounding::Significant);
std::string FormatDouble(double v, std::string_view format, Rounding rounding = Rounding::Significant);

// "F"n of a double: n decimals (0..99, else FormatException), rounded by `rounding`.
std::string Fixed(double v, int decimals, Rounding rounding = Rounding::Significant);
// Decimal text of an integer with "," between groups of three digits ("N0").
std::string Grouped(int64_t v);

// Rounds to the nearest integer, halves to the even neighbour. OverflowException for NaN,
// infinities and values outside the 32-bit range.
int32_t RoundHalfEven(double v);

// A calendar date and time of day, with the fraction of the second in 100 ns units.
struct DateTimeParts {
  int year = 1970, month = 1, day = 1, hour = 0, minute = 0, second = 0;
  int32_t ticks = 0;    // 0..9999999
  int dayOfWeek = 4;    // 0 Sunday .. 6 Saturday
};

// Custom date-time pattern: y yy yyy yyyy, M MM MMM MMMM, d dd ddd dddd, H HH, h hh, m mm,
// s ss, f..fffffff, F..FFFFFFF, t tt, quoted literals ('…' or "…"), "\x" escapes and "%x"
// for a lone letter; every other character is copied. A pattern of one letter names a
// standard format, which is not supported: FormatException, as for more than seven 'f's.
std::string FormatDate(const DateTimeParts& dt, std::string_view pattern);

}  // namespace DotNetFormat
