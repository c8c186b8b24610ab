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
// Rounding: "F" and "N" round the exact binary value to the nearest text, ties to the even
// digit; custom formats first take 15 (double) or 7 (float) significant digits, then round
// half away from zero. A malformed format raises FormatException.
#include <cstdint>
#include <string>
#include <string_view>

#include "core/value/Value.h"

namespace DotNetFormat {

// Composite formatting. ArgumentNullException for a null array; FormatException for a
// malformed format or an index outside the arguments.
std::string Format(std::string_view format, const Args& args);

// One value under a format item's format text (empty: the default text). Strings, bools,
// vectors and other kinds ignore the format.
std::string FormatValue(const Value& v, std::string_view format);

// Default texts.
std::string ToString(float v);
std::string ToString(double v);

// Numbers under a numeric format (standard or custom).
std::string FormatInt(int64_t v, std::string_view format, bool is32Bit = false);
std::string FormatFloat(float v, std::string_view format);
std::string FormatDouble(double v, std::string_view format);

// "F"n of a double: n decimals (0..99), exact value rounded ties-to-even.
std::string Fixed(double v, int decimals);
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
