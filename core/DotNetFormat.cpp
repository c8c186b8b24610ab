/*
 * Turns numbers, enums and dates into text under standard, custom and composite formats. Most
 * floating-point paths first reduce the number to Digits, a digit string plus the place of its
 * decimal point, so that rounding and layout work on decimal digits instead of binary fractions.
 * Format parses each item and hands its argument to FormatValue, which picks the integer or
 * floating-point formatter; that one parses the format text and chooses a standard or custom
 * layout. FormatDate stands apart and walks its own pattern language. The functions keep no state
 * between calls.
 */
#include "core/DotNetFormat.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <vector>

namespace DotNetFormat {
namespace {

[[noreturn]] void BadSpecifier() { errors::Format("Format specifier was invalid."); }

// A decimal number as its significant digits: value = 0.d1d2d3... × 10^scale.
struct Digits {
  bool negative = false;
  std::string d;  // no leading zeros; empty for zero
  // Places of the decimal point from the front of d: 123.45 is "12345" with scale 3, and 0.00123
  // is "123" with scale -2.
  int scale = 0;
};

// Trailing zeros carry no value because scale counts from the front: 1200 is "12" with scale 4.
// Zero gets one form, an empty d with scale 0, which the layout functions test for.
void TrimTrailingZeros(Digits& n) {
  while (!n.d.empty() && n.d.back() == '0') n.d.pop_back();
  if (n.d.empty()) n.scale = 0;
}

// Parses "[-]d.ddde[+-]xx" as printed by to_chars / printf.
Digits FromScientific(const char* s) {
  Digits n;
  if (*s == '-') {
    n.negative = true;
    ++s;
  }
  const char* e = s;
  while (*e && *e != 'e' && *e != 'E') {
    if (*e != '.') n.d += *e;
    ++e;
  }
  // The exponent belongs to a number with one digit before the point, while scale puts the point
  // before the first digit, hence the + 1 below. "-1.5e-05" gives "15" with scale -4. Each leading
  // zero removed lowers the scale by one.
  const int exp10 = *e ? std::atoi(e + 1) : 0;
  size_t lead = 0;
  while (lead < n.d.size() && n.d[lead] == '0') ++lead;
  n.d.erase(0, lead);
  n.scale = exp10 + 1 - static_cast<int>(lead);
  TrimTrailingZeros(n);
  return n;
}

Digits Shortest(double v) {
  char buf[64];
  // One byte is held back so that the terminator written at r.ptr stays inside the buffer;
  // to_chars writes none itself.
  auto r = std::to_chars(buf, buf + sizeof buf - 1, v, std::chars_format::scientific);
  *r.ptr = 0;
  return FromScientific(buf);
}
// A separate overload, since the shortest text depends on the type: 0.1f gives "1" here, but
// widened to double it would need many more digits to read back.
Digits Shortest(float v) {
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf - 1, v, std::chars_format::scientific);
  *r.ptr = 0;
  return FromScientific(buf);
}

// `precision` significant digits of the exact value (ties to even).
Digits Significant(double v, int precision) {
  char buf[64];
  // The conversion prints one digit before the point, so precision - 1 digits after it make
  // `precision` in all. The precision must be at least 1.
  std::snprintf(buf, sizeof buf, "%.*e", precision - 1, v);
  return FromScientific(buf);
}

Digits FromInteger(int64_t v) {
  Digits n;
  n.negative = v < 0;
  // Magnitude without overflow for the smallest value.
  uint64_t m = v < 0 ? static_cast<uint64_t>(0) - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
  n.d = std::to_string(m);
  if (m == 0) n.d.clear();
  // Taken before the trailing zeros go, since the digit count is the point's position only while
  // all digits are present: 1200 gets scale 4, then d shrinks to "12".
  n.scale = static_cast<int>(n.d.size());
  TrimTrailingZeros(n);
  if (n.d.empty()) n.negative = false;
  return n;
}

// Writes the sign in every case and at least two digits: 5 gives "+05", -5 gives "-05" and 100
// gives "+100".
std::string Exponent(int e) {
  std::string s = e < 0 ? "-" : "+";
  std::string digits = std::to_string(e < 0 ? -e : e);
  if (digits.size() < 2) digits.insert(0, 2 - digits.size(), '0');
  return s + digits;
}

// The general layout: fixed notation unless the decimal point lies beyond maxDigits or the
// number is below 0.0001.
std::string General(const Digits& n, int maxDigits) {
  std::string out = n.negative ? "-" : "";
  // Zero has no first digit to lay out, so it leaves here. The sign stays, so a negative zero from
  // a double reads "-0".
  if (n.d.empty()) return out + "0";
  const int len = static_cast<int>(n.d.size());
  // The first digit's exponent is scale - 1. With maxDigits 15, 1E+14 has scale 15 and is written
  // out, while 1E+15 has scale 16 and takes the exponent form. At the low end 0.0001 has scale -3
  // and stays fixed; 0.00001 has scale -4 and becomes "1E-05".
  if (n.scale > maxDigits || n.scale < -3) {
    out += n.d[0];
    if (len > 1) out += "." + n.d.substr(1);
    return out + "E" + Exponent(n.scale - 1);
  }
  if (n.scale <= 0) return out + "0." + std::string(static_cast<size_t>(-n.scale), '0') + n.d;
  if (n.scale >= len) return out + n.d + std::string(static_cast<size_t>(n.scale - len), '0');
  return out + n.d.substr(0, static_cast<size_t>(n.scale)) + "." + n.d.substr(static_cast<size_t>(n.scale));
}

std::string NonFinite(double v) {
  // NaN has to be tested first: it compares false with zero and would otherwise come out as
  // "-Infinity".
  if (std::isnan(v)) return "NaN";
  return v > 0 ? "Infinity" : "-Infinity";
}

// Expects bare digits without a sign or point, as every character counts towards a group.
void InsertGroups(std::string& intDigits) {
  std::string out;
  out.reserve(intDigits.size() + intDigits.size() / 3);
  const size_t n = intDigits.size();
  for (size_t i = 0; i < n; ++i) {
    // A comma goes in where the digits still to come are a multiple of three: for "1234567" that
    // is before index 1 (six left) and index 4 (three left), giving "1,234,567".
    if (i > 0 && (n - i) % 3 == 0) out += ',';
    out += intDigits[i];
  }
  intDigits.swap(out);
}

// Rounds the digits half away from zero so that `decimals` digits follow the point.
void RoundAt(Digits& n, int decimals) {
  // Number of leading digits that survive. For 2.675 at two decimals, scale 1 gives keep 3, the
  // next digit is 5, and "267" becomes "268". A negative `decimals` rounds to the left of the
  // point.
  const long keep = static_cast<long>(n.scale) + decimals;
  // The first digit lies at least one place beyond the first dropped place, so the value is under
  // a tenth of the last kept unit and becomes zero: 0.004 at one decimal has keep -1.
  if (keep < 0) {
    n.d.clear();
    n.scale = 0;
    return;
  }
  if (keep >= static_cast<long>(n.d.size())) return;
  const bool up = n.d[static_cast<size_t>(keep)] >= '5';
  n.d.resize(static_cast<size_t>(keep));
  if (up) {
    long i = keep - 1;
    for (; i >= 0; --i) {
      if (n.d[static_cast<size_t>(i)] == '9') {
        n.d[static_cast<size_t>(i)] = '0';
      } else {
        ++n.d[static_cast<size_t>(i)];
        break;
      }
    }
    // The carry ran out of the front, so a new leading 1 moves the point: 9.99 at one decimal goes
    // from "99" to "00" to "100" with scale 2. It also serves keep 0, where no digit is left: 0.06
    // at one decimal becomes "1" with scale 0, which is 0.1.
    if (i < 0) {
      n.d.insert(n.d.begin(), '1');
      ++n.scale;
    }
  }
  TrimTrailingZeros(n);
}

// Custom numeric format over a digit string (already at the source precision).
std::string Custom(Digits n, std::string_view pattern) {
  // First pass: placeholders and their roles.
  int intPlaceholders = 0, firstIntZero = -1, fracPlaceholders = 0, lastFracZero = 0;
  bool inFraction = false, grouping = false;
  int scaleCommas = 0;  // commas right before the point (or the end) divide by 1000
  int pendingCommas = 0;
  for (size_t i = 0; i < pattern.size(); ++i) {
    const char c = pattern[i];
    // Quoted and escaped characters are skipped in this pass so that a literal 0 or # is not
    // counted as a placeholder. An unclosed quote runs to the end of the pattern; the second pass
    // follows the same rule.
    if (c == '\'' || c == '"') {
      size_t j = pattern.find(c, i + 1);
      i = j == std::string_view::npos ? pattern.size() : j;
      continue;
    }
    if (c == '\\') {
      ++i;
      continue;
    }
    if (!inFraction) {
      if (c == '0' || c == '#') {
        // A comma counts as grouping only once a placeholder follows it and another came before,
        // as in "#,##0". Commas still pending at the point or the end are scaling commas instead.
        if (pendingCommas > 0 && intPlaceholders > 0) grouping = true;
        pendingCommas = 0;
        if (c == '0' && firstIntZero < 0) firstIntZero = intPlaceholders;
        ++intPlaceholders;
      } else if (c == ',') {
        ++pendingCommas;
      } else if (c == '.') {
        inFraction = true;
        scaleCommas = pendingCommas;
        pendingCommas = 0;
      }
    } else if (c == '0' || c == '#') {
      ++fracPlaceholders;
      // Decimals up to the last '0' are mandatory; those after it vanish when zero. "0.0##" sets
      // this to 1.
      if (c == '0') lastFracZero = fracPlaceholders;
    }
  }
  if (!inFraction) scaleCommas = pendingCommas;
  // Scaling comes before rounding, so the rounding place belongs to the scaled value: 1234567
  // under "0,.0" goes from scale 7 to 4 and rounds to "1234.6". Zero is left alone to keep its
  // scale of 0.
  if (!n.d.empty()) n.scale -= 3 * scaleCommas;
  // Rounding has to finish before the integer digits are cut out, since a carry can lengthen them:
  // 9.96 under "0.0" gives "10.0".
  RoundAt(n, fracPlaceholders);

  // Minimum integer digits, counted from the first '0' placeholder to the last: "#,##0" has four
  // placeholders with the first zero at index 3, so 1; "0#" gives 2. Without a '0' the integer
  // part of a value below one is empty.
  const int minInt = firstIntZero < 0 ? 0 : intPlaceholders - firstIntZero;
  std::string intDigits;
  if (n.scale > 0) {
    intDigits = n.d.substr(0, std::min(n.d.size(), static_cast<size_t>(n.scale)));
    if (static_cast<int>(intDigits.size()) < n.scale) intDigits.append(static_cast<size_t>(n.scale) - intDigits.size(), '0');
  }
  // Padding precedes grouping so that the added zeros are grouped as well: 7 under "0,000" becomes
  // "0007", then "0,007".
  if (static_cast<int>(intDigits.size()) < minInt) intDigits.insert(0, static_cast<size_t>(minInt) - intDigits.size(), '0');
  if (grouping) InsertGroups(intDigits);
  std::string frac;
  for (int k = 0; k < fracPlaceholders; ++k) {
    // Negative for the zeros between the point and the first digit: 0.05 has scale -1, so k = 0
    // yields '0' and k = 1 yields '5'.
    const long pos = static_cast<long>(n.scale) + k;  // index into n.d
    frac += pos >= 0 && pos < static_cast<long>(n.d.size()) ? n.d[static_cast<size_t>(pos)] : '0';
  }
  size_t fracLen = frac.size();
  while (fracLen > static_cast<size_t>(lastFracZero) && frac[fracLen - 1] == '0') --fracLen;
  frac.resize(fracLen);

  // Second pass: literals in place, the integer digits at the first integer placeholder,
  // the fraction digits at the fraction placeholders.
  std::string out = n.negative && !n.d.empty() ? "-" : "";
  bool intWritten = false;
  inFraction = false;
  size_t fracIndex = 0;
  for (size_t i = 0; i < pattern.size(); ++i) {
    const char c = pattern[i];
    if (c == '\'' || c == '"') {
      size_t j = pattern.find(c, i + 1);
      if (j == std::string_view::npos) j = pattern.size();
      out.append(pattern.substr(i + 1, j - i - 1));
      i = j;
      continue;
    }
    if (c == '\\') {
      if (i + 1 < pattern.size()) out += pattern[++i];
      continue;
    }
    if (!inFraction) {
      if (c == '0' || c == '#') {
        if (!intWritten) out += intDigits;
        intWritten = true;
      } else if (c == '.') {
        // A pattern such as ".0" has no integer placeholder, so the integer digits go in front of
        // the point: 12.5 gives "12.5".
        if (!intWritten) out += intDigits;
        intWritten = true;
        inFraction = true;
        // The point is written only if decimals survived: 3 under "0.##" reads "3".
        if (!frac.empty()) out += '.';
      } else if (c != ',') {
        out += c;
      }
    } else if (c == '0' || c == '#') {
      if (fracIndex < frac.size()) out += frac[fracIndex];
      ++fracIndex;
    } else if (c != ',' && c != '.') {
      out += c;
    }
  }
  if (!intWritten) out += intDigits;
  return out;
}

struct Standard {
  char letter = 0;  // upper case; 0 for a custom format
  // -1 means that the format text gave no precision; the caller then applies its own default, such
  // as two decimals for F and N.
  int precision = -1;
};

// Accepts a letter with at most two digits: "f3" gives F with 3. Other text, such as "0.0" or
// "F100", keeps letter 0 and is treated as a custom pattern. An empty text counts as G.
Standard ParseStandard(std::string_view f) {
  Standard s;
  if (f.empty()) {
    s.letter = 'G';
    return s;
  }
  const char c = f[0];
  if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))) return s;
  if (f.size() > 3) return s;
  for (size_t i = 1; i < f.size(); ++i)
    if (f[i] < '0' || f[i] > '9') return s;
  // Folding to upper case loses the difference between "X" and "x", so FormatInt looks at the raw
  // format again for it.
  s.letter = static_cast<char>(c >= 'a' ? c - 32 : c);
  if (f.size() > 1) s.precision = std::atoi(std::string(f.substr(1)).c_str());
  return s;
}

// For integers, whose decimals can only be zeros. The digits come without their sign because
// InsertGroups would count it as a digit.
std::string WithDecimals(std::string intDigits, bool negative, int decimals, bool group) {
  if (group) InsertGroups(intDigits);
  std::string out = negative ? "-" : "";
  out += intDigits;
  if (decimals > 0) out += "." + std::string(static_cast<size_t>(decimals), '0');
  return out;
}

// "F"n / "N"n of a finite double.
std::string FixedText(double v, int decimals, bool group) {
  if (decimals < 0 || decimals > 99) BadSpecifier();
  if (!std::isfinite(v)) return NonFinite(v);
  // At most 309 integer digits, the point, 99 decimals and a sign.
  char buf[448];
  const int len = std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
  if (len < 0 || static_cast<size_t>(len) >= sizeof buf) BadSpecifier();
  std::string s(buf, static_cast<size_t>(len));
  if (!group) return s;
  // The sign and the decimals are set aside before grouping; left in place, "-123456" would turn
  // into "-,123,456".
  const bool neg = s[0] == '-';
  std::string body = neg ? s.substr(1) : s;
  const size_t dot = body.find('.');
  std::string intPart = body.substr(0, dot);
  InsertGroups(intPart);
  return (neg ? "-" : "") + intPart + (dot == std::string::npos ? "" : body.substr(dot));
}

// "F"n / "N"n of a double by the Significant rule: `maxDigits` significant digits, then
// half away from zero at the last decimal; a result of zero has no sign.
std::string SignificantFixedText(double v, int maxDigits, int decimals, bool group) {
  if (decimals < 0 || decimals > 99) BadSpecifier();
  if (!std::isfinite(v)) return NonFinite(v);
  // The cut to maxDigits removes binary noise before the decimal rounding: 2.675 is stored
  // slightly below its text, but 15 digits restore "2675", which then rounds to 2.68.
  Digits n = Significant(v, maxDigits);
  RoundAt(n, decimals);
  std::string intDigits;
  if (n.scale > 0) {
    intDigits = n.d.substr(0, std::min(n.d.size(), static_cast<size_t>(n.scale)));
    // Trimmed trailing zeros are put back up to the point: "12" with scale 4 becomes "1200".
    intDigits.append(static_cast<size_t>(n.scale) - intDigits.size(), '0');
  }
  if (intDigits.empty()) intDigits = "0";
  if (group) InsertGroups(intDigits);
  std::string out = n.negative && !n.d.empty() ? "-" : "";
  out += intDigits;
  if (decimals > 0) {
    out += '.';
    for (int k = 0; k < decimals; ++k) {
      const long pos = static_cast<long>(n.scale) + k;
      out += pos >= 0 && pos < static_cast<long>(n.d.size()) ? n.d[static_cast<size_t>(pos)] : '0';
    }
  }
  return out;
}

// maxDigits matters only under Significant; the Exact path prints from the full binary value.
std::string FixedByRule(double v, int maxDigits, int decimals, bool group, Rounding rounding) {
  return rounding == Rounding::Significant ? SignificantFixedText(v, maxDigits, decimals, group)
                                           : FixedText(v, decimals, group);
}

std::string FloatingFormat(double v, bool isFloat, std::string_view format, Rounding rounding) {
  // A float arrives widened to double, which exposes digits it never held; seven significant
  // digits drop them again, so 0.1f is laid out as 0.1.
  const int maxDigits = isFloat ? 7 : 15;
  Standard s = ParseStandard(format);
  if (s.letter == 0) {
    // Must precede Significant: the digit parser would take the letters of a printed infinity or
    // NaN for digits.
    if (!std::isfinite(v)) return NonFinite(v);
    return Custom(Significant(v, maxDigits), format);
  }
  switch (s.letter) {
    case 'F': return FixedByRule(v, maxDigits, s.precision < 0 ? 2 : s.precision, false, rounding);
    case 'N': return FixedByRule(v, maxDigits, s.precision < 0 ? 2 : s.precision, true, rounding);
    case 'G':
    case 'R':
      // Casting back to float selects the overload that finds the shortest float text. R ignores
      // its precision, and "G0" means the same as "G".
      if (s.precision <= 0 || s.letter == 'R') return isFloat ? ToString(static_cast<float>(v)) : ToString(v);
      if (!std::isfinite(v)) return NonFinite(v);
      // The precision also sets the limit for the exponent form: 1234.5 under "G2" has digits "12"
      // with scale 4, which exceeds 2, so it reads "1.2E+03".
      return General(Significant(v, std::min(s.precision, 99)), s.precision);
    default: BadSpecifier();
  }
}

// The width is a minimum: 5 at width 2 gives "05", while a longer number keeps its digits.
std::string Pad(int64_t v, int width) {
  std::string s = std::to_string(v);
  if (static_cast<int>(s.size()) < width) s.insert(0, static_cast<size_t>(width) - s.size(), '0');
  return s;
}

// FormatDate indexes the days from 0 for Sunday and the months from month - 1, and cuts the short
// names from the first three letters, so order and spelling both matter.
constexpr const char* kDays[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
constexpr const char* kMonths[] = {"January", "February", "March",     "April",   "May",      "June",
                                   "July",    "August",   "September", "October", "November", "December"};

}  // namespace

// ---------------------------------------------------------------- default texts

std::string ToString(double v) {
  if (!std::isfinite(v)) return NonFinite(v);
  Digits n = Shortest(v);
  // The shortest text can need more than 15 digits, and the limit grows with it: 1234567890123456
  // has 16 digits and scale 16, so it is written in full instead of with an exponent.
  return General(n, std::max(15, static_cast<int>(n.d.size())));
}

std::string ToString(float v) {
  if (!std::isfinite(v)) return NonFinite(v);
  Digits n = Shortest(v);
  // The same growth for floats: 16777216 needs eight digits and stays in fixed notation.
  return General(n, std::max(7, static_cast<int>(n.d.size())));
}

// ---------------------------------------------------------------- numbers

std::string Fixed(double v, int decimals, Rounding rounding) { return FixedByRule(v, 15, decimals, false, rounding); }

std::string Grouped(int64_t v) {
  Digits n = FromInteger(v);
  // The text comes from the whole magnitude, since the Digits above have lost their trailing zeros
  // and serve only for the sign. Negating in unsigned arithmetic also holds for the smallest
  // value.
  std::string digits = std::to_string(v < 0 ? static_cast<uint64_t>(0) - static_cast<uint64_t>(v) : static_cast<uint64_t>(v));
  return WithDecimals(digits, n.negative, 0, true);
}

std::string FormatInt(int64_t v, std::string_view format, bool is32Bit) {
  Standard s = ParseStandard(format);
  const bool neg = v < 0;
  const std::string magnitude =
      std::to_string(neg ? static_cast<uint64_t>(0) - static_cast<uint64_t>(v) : static_cast<uint64_t>(v));
  if (s.letter == 0) return Custom(FromInteger(v), format);
  switch (s.letter) {
    case 'G':
    case 'R':
      if (s.precision > 0 && s.precision < static_cast<int>(magnitude.size())) {
        Digits n = FromInteger(v);
        // Subtracting the scale makes RoundAt keep exactly `precision` digits: 12345 under "G2"
        // passes -3, keeps "12" with scale 5, and reads "1.2E+04".
        RoundAt(n, s.precision - n.scale);
        return General(n, s.precision);
      }
      return (neg ? "-" : "") + magnitude;
    case 'D': {
      std::string m = magnitude;
      // The precision counts digits only, with the sign outside: -5 under "D3" is "-005".
      if (s.precision > static_cast<int>(m.size())) m.insert(0, static_cast<size_t>(s.precision) - m.size(), '0');
      return (neg ? "-" : "") + m;
    }
    case 'X': {
      // Hexadecimal shows the two's complement bits, so the width matters for negative numbers: -1
      // gives eight F digits as 32-bit and sixteen as 64-bit.
      const uint64_t bits = is32Bit ? static_cast<uint64_t>(static_cast<uint32_t>(static_cast<int32_t>(v)))
                                    : static_cast<uint64_t>(v);
      const bool upper = !format.empty() && format[0] == 'X';
      char buf[32];
      std::snprintf(buf, sizeof buf, upper ? "%llX" : "%llx", static_cast<unsigned long long>(bits));
      std::string h = buf;
      if (s.precision > static_cast<int>(h.size())) h.insert(0, static_cast<size_t>(s.precision) - h.size(), '0');
      return h;
    }
    case 'F': {
      const int d = s.precision < 0 ? 2 : s.precision;
      if (d > 99) BadSpecifier();
      return WithDecimals(magnitude, neg, d, false);
    }
    case 'N': {
      const int d = s.precision < 0 ? 2 : s.precision;
      if (d > 99) BadSpecifier();
      return WithDecimals(magnitude, neg, d, true);
    }
    default: BadSpecifier();
  }
}

std::string FormatFloat(float v, std::string_view format, Rounding rounding) {
  return FloatingFormat(v, true, format, rounding);
}
std::string FormatDouble(double v, std::string_view format, Rounding rounding) {
  return FloatingFormat(v, false, format, rounding);
}

int32_t RoundHalfEven(double v) { return checked::RoundToInt32(v); }

// ---------------------------------------------------------------- values and composites

std::string FormatValue(const Value& v, std::string_view format, Rounding rounding) {
  switch (v.kind()) {
    case Value::Kind::Int32: return FormatInt(v.asInt32(), format, true);
    case Value::Kind::Int64: return FormatInt(v.asInt64(), format, false);
    case Value::Kind::Float: return FormatFloat(v.asFloat(), format, rounding);
    case Value::Kind::Double: return FormatDouble(v.asDouble(), format, rounding);
    case Value::Kind::Enum:
      // Without a format an enum shows its own text; with one its number is formatted as a 64-bit
      // value.
      return format.empty() ? v.toString() : FormatInt(v.asEnum().value, format, false);
    default: return v.toString();
  }
}

std::string Format(std::string_view format, const Args& args, Rounding rounding) {
  if (args.isNull()) errors::ArgumentNull("args");
  std::string out;
  const size_t n = format.size();
  size_t i = 0;
  while (i < n) {
    const char c = format[i];
    if (c == '}') {
      if (i + 1 < n && format[i + 1] == '}') {
        out += '}';
        i += 2;
        continue;
      }
      errors::Format();
    }
    if (c != '{') {
      out += c;
      ++i;
      continue;
    }
    // The doubled brace is tested before an item is opened, so "{{0}}" yields the literal text
    // "{0}".
    if (i + 1 < n && format[i + 1] == '{') {
      out += '{';
      i += 2;
      continue;
    }
    ++i;
    if (i >= n || format[i] < '0' || format[i] > '9') errors::Format();
    int64_t index = 0;
    while (i < n && format[i] >= '0' && format[i] <= '9') {
      index = index * 10 + (format[i] - '0');
      // Checked after each digit, so a long run of digits is refused well before index could
      // overflow; the width below has the same limit.
      if (index >= 1000000) errors::Format();
      ++i;
    }
    while (i < n && format[i] == ' ') ++i;
    int64_t width = 0;
    bool left = false;
    if (i < n && format[i] == ',') {
      ++i;
      while (i < n && format[i] == ' ') ++i;
      if (i < n && format[i] == '-') {
        // A minus sign puts the text on the left: 42 under "{0,-5}" is followed by three spaces,
        // under "{0,5}" preceded by them.
        left = true;
        ++i;
      }
      if (i >= n || format[i] < '0' || format[i] > '9') errors::Format();
      while (i < n && format[i] >= '0' && format[i] <= '9') {
        width = width * 10 + (format[i] - '0');
        if (width >= 1000000) errors::Format();
        ++i;
      }
      while (i < n && format[i] == ' ') ++i;
    }
    std::string_view itemFormat;
    if (i < n && format[i] == ':') {
      const size_t start = ++i;
      // The item format ends at the first closing brace, so it cannot contain a brace of either
      // kind.
      while (i < n && format[i] != '}') {
        if (format[i] == '{') errors::Format();
        ++i;
      }
      itemFormat = format.substr(start, i - start);
    }
    if (i >= n || format[i] != '}') errors::Format();
    ++i;
    if (static_cast<size_t>(index) >= args.size()) {
      errors::Format("Index (zero based) must be greater than or equal to zero and less than the size of the argument list.");
    }
    std::string text = FormatValue(args.at(static_cast<size_t>(index)), itemFormat, rounding);
    // The width is a minimum; longer text is not cut.
    if (static_cast<int64_t>(text.size()) < width) {
      std::string pad(static_cast<size_t>(width) - text.size(), ' ');
      text = left ? text + pad : pad + text;
    }
    out += text;
  }
  return out;
}

// ---------------------------------------------------------------- dates

std::string FormatDate(const DateTimeParts& dt, std::string_view pattern) {
  if (pattern.size() == 1) errors::Format("Input string was not in a correct format.");
  // The month and weekday index the name tables, and ticks must fit seven digits for the fraction
  // below to come out right. The other parts are not checked.
  if (dt.ticks < 0 || dt.ticks > 9999999 || dt.dayOfWeek < 0 || dt.dayOfWeek > 6 || dt.month < 1 || dt.month > 12)
    errors::ArgumentOutOfRange("dateTime");
  std::string out;
  const size_t n = pattern.size();
  size_t i = 0;
  while (i < n) {
    char c = pattern[i];
    bool single = false;
    if (c == '%') {
      // "%x": the next character is a token of its own, whatever follows it.
      if (i + 1 >= n || pattern[i + 1] == '%') errors::Format();
      c = pattern[++i];
      single = true;
    }
    size_t len = 1;
    while (!single && i + len < n && pattern[i + len] == c) ++len;
    switch (c) {
      case 'y':
        out += len <= 2 ? Pad(dt.year % 100, static_cast<int>(len)) : Pad(dt.year, static_cast<int>(len));
        break;
      case 'M':
        if (len <= 2) out += Pad(dt.month, static_cast<int>(len));
        else out += len == 3 ? std::string(kMonths[dt.month - 1]).substr(0, 3) : kMonths[dt.month - 1];
        break;
      case 'd':
        if (len <= 2) out += Pad(dt.day, static_cast<int>(len));
        else out += len == 3 ? std::string(kDays[dt.dayOfWeek]).substr(0, 3) : kDays[dt.dayOfWeek];
        break;
      case 'H': out += Pad(dt.hour, len >= 2 ? 2 : 1); break;
      // Maps hours to the 12-hour clock, where 0 and 12 both show as 12 and 13 shows as 1.
      case 'h': out += Pad(dt.hour % 12 == 0 ? 12 : dt.hour % 12, len >= 2 ? 2 : 1); break;
      case 'm': out += Pad(dt.minute, len >= 2 ? 2 : 1); break;
      case 's': out += Pad(dt.second, len >= 2 ? 2 : 1); break;
      case 'f':
      case 'F': {
        if (len > 7) errors::Format();
        // Dividing cuts the fraction and does not round it: 1234567 ticks under "fff" are divided
        // by 10000 to give "123". The padding then restores leading zeros, so 50000 ticks give
        // "005".
        int64_t div = 1;
        for (size_t k = len; k < 7; ++k) div *= 10;
        std::string frac = Pad(dt.ticks / div, static_cast<int>(len));
        if (c == 'F') {
          while (!frac.empty() && frac.back() == '0') frac.pop_back();
          // When F leaves no digits, a point just written goes too: "ss.FFF" at second 7 with no
          // fraction reads "07".
          if (frac.empty() && !out.empty() && out.back() == '.') out.pop_back();
        }
        out += frac;
        break;
      }
      case 't': {
        const char* ampm = dt.hour < 12 ? "AM" : "PM";
        out += len == 1 ? std::string(1, ampm[0]) : std::string(ampm);
        break;
      }
      case 'z':
      case 'K':
      case 'g': errors::Format("Unsupported date-time pattern letter '" + std::string(1, c) + "'.");
      case '\'':
      case '"': {
        const size_t end = pattern.find(c, i + 1);
        if (end == std::string_view::npos) errors::Format("Cannot find a matching quote character for the character '" + std::string(1, c) + "'.");
        out.append(pattern.substr(i + 1, end - i - 1));
        // Covers both quotes and the text between them, so the common step at the loop's end lands
        // after the closing quote.
        len = end - i + 1;
        break;
      }
      case '\\':
        if (i + 1 >= n) errors::Format();
        out += pattern[i + 1];
        len = 2;
        break;
      default: out.append(len, c); break;
    }
    i += len;
  }
  return out;
}

}  // namespace DotNetFormat
