// GameUtils, text half: durations, dates, numbers, name checks, bytes, digests, colours
// and the geo-IP lookup.
#include <openssl/evp.h>

#include <cmath>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <mutex>
#include <pugixml.hpp>

#include "core/DatabaseManager.h"
#include "core/GameUtils.h"
#include "core/GameUtilsText.h"
#include "core/Global.h"
#include "core/LanguageManager.h"
#include "core/SystemUtils.h"
#include "engine/runtime/Engine.h"
#include "engine/runtime/Log.h"
#include "engine/runtime/PlayerPrefs.h"
#include "engine/web/BlockingHttp.h"

namespace GameUtils {
namespace {

// Turns seconds, numbers, bytes and player-entered text into display texts, measures and yes/no
// checks. Name checks first decode UTF-8 into UTF-16 units with ToUtf16 and then test unit by
// unit, while the byte measures work on re-encoded UTF-8. Dates pass through LocalTm, which
// applies the zone rules, and then FromTm or WallSeconds. The state shared between calls is the
// text builder, which has no lock, and the lookup settings, which this mutex guards. GetAreaInfo
// copies those settings before it starts its blocking request, so the lock is not held while the
// network is busy.
std::mutex gSettingsMutex;
// Callers hold gSettingsMutex while they use the returned reference; the function itself takes no
// lock.
AreaInfoSettings& Settings() {
  static AreaInfoSettings s;
  return s;
}

std::string& Builder() {
  static std::string b;
  return b;
}

// Half of a surrogate pair has no UTF-8 form of its own, so it is written as U+FFFD instead of an
// invalid sequence.
std::string UnitToUtf8(char16_t u) {
  std::string out;
  Utf8::Append(out, (u >= 0xD800 && u <= 0xDFFF) ? char32_t{0xFFFD} : char32_t{u});
  return out;
}

// Relies on ArgumentNull raising, since the dereference follows directly. The result refers into
// the caller's optional and lives no longer than it does.
const std::string& Require(const OptString& s, const char* param) {
  if (!s) errors::ArgumentNull(param);
  return *s;
}

// ---- character classes of the name checks -----------------------------------------------

bool IsSpace(char16_t c) {
  // Line feed lies in the range 0x09 to 0x0D, so the checks that allow spaces also accept line
  // breaks anywhere in the text. The zero-width space U+200B falls just outside the range ending
  // at 0x200A and counts as a visible character.
  if (c == ' ' || (c >= 0x09 && c <= 0x0D) || c == 0x85 || c == 0xA0) return true;
  return c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
         c == 0x205F || c == 0x3000;
}

// Unicode decimal digits of the basic plane: each block holds ten consecutive digits.
bool IsDigit(char16_t c) {
  // Each entry is the zero of its block, and a unit matches when it lies less than ten above one.
  // The sum z + 10 is computed as int, so the last entry cannot wrap around 16 bits.
  static constexpr char16_t kZeros[] = {0x0030, 0x0660, 0x06F0, 0x07C0, 0x0966, 0x09E6, 0x0A66, 0x0AE6,
                                        0x0B66, 0x0BE6, 0x0C66, 0x0CE6, 0x0D66, 0x0DE6, 0x0E50, 0x0ED0,
                                        0x0F20, 0x1040, 0x1090, 0x17E0, 0x1810, 0x1946, 0x19D0, 0x1A80,
                                        0x1A90, 0x1B50, 0x1BB0, 0x1C40, 0x1C50, 0xA620, 0xA8D0, 0xA900,
                                        0xA9D0, 0xA9F0, 0xAA50, 0xABF0, 0xFF10};
  for (char16_t z : kZeros)
    if (c >= z && c < z + 10) return true;
  return false;
}

// GetStrByte repeats this range on code points; change both together, or the name check and the
// width count will disagree about the same character.
bool IsIdeograph(char16_t c) { return c >= 0x4E00 && c <= 0x9FA5; }
bool IsAsciiLetter(char16_t c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsAsciiLetterOrDigit(char16_t c) { return IsAsciiLetter(c) || (c >= '0' && c <= '9'); }

// "^[class]+$": one or more units of the class, the end anchor also matching just before
// one final line feed.
template <class Pred>
bool WholeMatch(const std::u16string& s, Pred pred) {
  // Tests the first n units and fails for n = 0, which stands for the "one or more" of the
  // pattern: an empty text never matches.
  auto all = [&](size_t n) {
    for (size_t i = 0; i < n; ++i)
      if (!pred(s[i])) return false;
    return n > 0;
  };
  if (all(s.size())) return true;
  // With letters as the class, "abc\n" passes here after failing the full test. The size check
  // repeats the "one or more" rule, so a lone line feed is accepted only when the class itself
  // contains it.
  return s.size() >= 2 && s.back() == u'\n' && all(s.size() - 1);
}

// One part of the address pattern: 2[0-4]\d | 25[0-5] | [01]?\d\d?
bool IsOctet(const std::u16string& p) {
  // The length picks which alternatives can apply. "256" fails all three tests: the second digit
  // is not 0 to 4, the last is above 5, and the first is neither 0 nor 1. "007" passes the last
  // one, so leading zeros are allowed.
  switch (p.size()) {
    case 1: return IsDigit(p[0]);
    case 2: return IsDigit(p[0]) && IsDigit(p[1]);
    case 3:
      if (p[0] == u'2' && p[1] >= u'0' && p[1] <= u'4' && IsDigit(p[2])) return true;
      if (p[0] == u'2' && p[1] == u'5' && p[2] >= u'0' && p[2] <= u'5') return true;
      return (p[0] == u'0' || p[0] == u'1') && IsDigit(p[1]) && IsDigit(p[2]);
    default: return false;
  }
}

// ---- local time --------------------------------------------------------------------------

LocalDateTime FromTm(const std::tm& tm, int32_t ticks) {
  // std::tm counts years from 1900 and months from 0, hence the two corrections. Its weekday
  // already runs from 0 for Sunday, so it is copied unchanged.
  LocalDateTime dt;
  dt.year = tm.tm_year + 1900;
  dt.month = tm.tm_mon + 1;
  dt.day = tm.tm_mday;
  dt.hour = tm.tm_hour;
  dt.minute = tm.tm_min;
  dt.second = tm.tm_sec;
  dt.dayOfWeek = tm.tm_wday;
  dt.ticks = ticks;
  return dt;
}

std::tm LocalTm(int64_t unixSeconds) {
  const std::time_t t = static_cast<std::time_t>(unixSeconds);
  std::tm tm{};
  // localtime_r fills the caller's own structure, so calls on different threads do not overwrite
  // one another's result. It returns null when the year cannot be represented.
  if (!localtime_r(&t, &tm)) errors::ArgumentOutOfRange("time");
  return tm;
}

// Seconds of a local wall-clock reading counted as if it were UTC: differences of these are
// the wall-clock differences the platform's local date-times subtract to.
int64_t WallSeconds(int year, int month, int day, int hour, int minute, int second) {
  std::tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_sec = second;
  // timegm applies no zone or daylight-saving rule, so two readings one calendar day apart differ
  // by exactly 86400 even when the local day had 23 or 25 hours.
  return static_cast<int64_t>(timegm(&tm));
}

int64_t DeviceNowMillis() { return engine::Engine::Instance().clock().UtcMillis(); }

int64_t FloorDiv(int64_t a, int64_t b) {
  int64_t q = a / b;
  // C++ division cuts towards zero, which would merge the units on both sides of 1970. For -1 and
  // 1000 the quotient is 0 with a remainder and differing signs, so it becomes -1.
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

// LuaUtils.Format over the language table: the text of `id` as a composite format with
// the arguments, debug-marked; a failing format gives the error text.
std::string LocalisedFormat(const std::string& id, const Args& args) {
  const LanguageManager& lm = LanguageManager::Instance();
  if (id.empty()) return "";
  // The format runs on the text fetched with false; the id is handed to GetDebugLan only after the
  // arguments are in place. A ScriptError from either call becomes a visible error text instead of
  // reaching the screen's code.
  const std::string text = lm.GetLanguage(id, false);
  try {
    return lm.GetDebugLan(DotNetFormat::Format(text, args), id, true);
  } catch (const ScriptError&) {
    return "[FF0000]Format error :" + lm.GetLanguage(id, true) + "[-]";
  }
}

// The caller decides on the zero: it is put in front whatever the value, so pad must be true for
// single digits only.
std::string Padded(int32_t v, bool pad) { return pad ? "0" + std::to_string(v) : std::to_string(v); }

// Joins text and CDATA in document order, descending into child elements and skipping comments. A
// null node has no children and gives an empty text, so callers need not test for a missing
// element.
std::string InnerText(const pugi::xml_node& node) {
  std::string out;
  for (pugi::xml_node child : node.children()) {
    if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata) out += child.value();
    else if (child.type() == pugi::node_element) out += InnerText(child);
  }
  return out;
}

pugi::xml_node FirstElement(const pugi::xml_node& root, const char* name) {
  return root.find_node([name](const pugi::xml_node& n) {
    return n.type() == pugi::node_element && std::string_view(n.name()) == name;
  });
}

}  // namespace

// ---- logging -------------------------------------------------------------------------------

void Log(const std::string& message) {
  // The gate covers the output alone: callers have already built the message text by the time it
  // is tested.
  if (Global::isLog) engine::Debug::Log(message);
}
void Log22(const std::string& message) { Log(message); }
void LogWarning(const std::string& message) {
  if (Global::isLog) engine::Debug::LogWarning(message);
}
void LogError(const std::string& message) {
  if (Global::isLog) engine::Debug::LogError(message);
}
void PrintConnectInfo(const std::string&, const std::string&, const std::string&) {}
void PrintExceptionConnectInfo(const std::string&, const std::string&, const std::string&) {}

std::string& StrBuilder() {
  Builder().clear();
  return Builder();
}

// ---- durations -------------------------------------------------------------------------------

std::string GetTimeWDHM(int32_t time) {
  const int32_t d = time / 86400;
  // Total hours less the hours of the whole days. For 93784 seconds: d = 1, h = 26 - 24 = 2, and m
  // = 184 / 60 = 3, giving the arguments "01", "02" and "03".
  const int32_t h = time / 3600 - d * 24;
  const int32_t m = time % 3600 / 60;
  const LanguageManager& lm = LanguageManager::Instance();
  // The day is padded below 864000 seconds, which is ten days, so it gets its zero exactly while
  // it has one digit. Values are passed as texts because the zero would be lost in a number.
  return DotNetFormat::Format(lm.GetLanguage("DayNum", true), Args{Value(Padded(d, time < 864000))}) +
         DotNetFormat::Format(lm.GetLanguage("HourNum", true), Args{Value(Padded(h, h <= 9))}) +
         DotNetFormat::Format(lm.GetLanguage("MinuteNum", true), Args{Value(Padded(m, m <= 9))});
}

// A float holds whole numbers exactly up to 16777216; beyond that the seconds may be rounded
// before the division, so the result can differ from integer division close to a boundary.
int32_t GetTimeDay(int32_t time) { return checked::ToInt32(static_cast<float>(time) / 86400.0f); }
int32_t GetTimeHour(int32_t time) { return time / 3600; }
// For 16777259 seconds the float becomes 16777260, so this gives 279621 where integer division
// would give 279620. GetTimeYDHM and GetTimeDHM compute their minutes the same way, which keeps
// the texts consistent with it.
int32_t GetTimeMinute(int32_t time) { return checked::ToInt32(static_cast<float>(time) / 60.0f); }

std::string GetTimeYDHM(int32_t time) {
  // Anything below 60 seconds, zero and negative values included, is shown as one minute.
  int32_t value = 1;
  const char* key = "alliance_members_online_time_minutes";
  if (time >= 60) {
    const int32_t m = checked::ToInt32(static_cast<float>(time) / 60.0f);
    value = m;
    // Each larger unit is cut from the previous one, and the key changes along with the value.
    // 31536000 seconds pass through 525600 minutes, 8760 hours and 365 days to end as 1 with the
    // years key.
    if (m >= 60) {
      const int32_t h = m / 60;
      value = h;
      key = "alliance_members_online_time_hours";
      if (h >= 24) {
        const int32_t d = h / 24;
        value = d;
        key = "alliance_members_online_time_days";
        if (d >= 365) {
          value = d / 365;
          key = "alliance_members_online_time_years";
        }
      }
    }
  }
  return LocalisedFormat(key, Args{Value(value)});
}

std::string GetTimeDHM(int32_t time) {
  const LanguageManager& lm = LanguageManager::Instance();
  const std::string ago = lm.GetLanguage("id_ago", true);
  // Unlike GetTimeYDHM, times below a minute show 0 here, and days are the largest unit: 400 days
  // stay 400 days.
  if (time < 60) return "0 " + lm.GetLanguage("id_minute", true) + " " + ago;
  const int32_t m = checked::ToInt32(static_cast<float>(time) / 60.0f);
  if (m < 60) return std::to_string(m) + " " + lm.GetLanguage("id_minute", true) + " " + ago;
  const int32_t h = m / 60;
  if (h < 24) return std::to_string(h) + " " + lm.GetLanguage("id_hour", true) + " " + ago;
  return std::to_string(h / 24) + " " + lm.GetLanguage("id_day", true) + " " + ago;
}

// ---- dates ---------------------------------------------------------------------------------

LocalDateTime GetLocalTime(int32_t time) { return FromTm(LocalTm(time), 0); }

std::string GetTimeFormat(int32_t time, const std::string& format) {
  std::string text = DotNetFormat::FormatDate(GetLocalTime(time), format);
  engine::Debug::Log(text);
  return text;
}

int32_t TimeDifferenceBetweenLocalNow(int32_t time) {
  // Widened to 64 bits before subtracting, so a difference beyond 32 bits reaches the checked
  // conversion instead of wrapping. A double holds it exactly.
  const int64_t diff = static_cast<int64_t>(DatabaseManager::SysTime()) - time;
  return checked::ToInt32(static_cast<double>(diff));
}

int32_t DayDifferenceBetweenLocalNow(int32_t time) {
  const std::tm now = LocalTm(DatabaseManager::SysTime());
  const int64_t midnight = WallSeconds(now.tm_year + 1900, now.tm_mon + 1, now.tm_mday, 0, 0, 0);
  const LocalDateTime t = GetLocalTime(time);
  const int64_t then = WallSeconds(t.year, t.month, t.day, t.hour, t.minute, t.second);
  // Measures from today's local midnight back to the time, adds one day and drops the fraction.
  // Yesterday at 18:00 gives 0.25 + 1 = 1.25, so 1; today at 06:00 gives -0.25 + 1 = 0.75, so 0.
  const double days = static_cast<double>(midnight - then) / 86400.0 + 1.0;
  const int32_t whole = checked::ToInt32(days);
  // Times more than a day or two ahead make the value negative; the clamp reports them as 0.
  return whole < 0 ? 0 : whole;
}

int32_t GetLocalWeek(int32_t time) { return GetLocalTime(time).dayOfWeek; }

bool CheckIsNextDay() {
  // Today comes from the device clock here, not from the server clock that
  // DayDifferenceBetweenLocalNow uses.
  const std::tm now = LocalTm(FloorDiv(DeviceNowMillis(), 1000));
  const int32_t today = (now.tm_year + 1900) * 10000 + (now.tm_mon + 1) * 100 + now.tm_mday;
  // A preference that was never stored reads as 0, which is no date, so the answer is then true.
  // Nothing is written here; the answer stays true until other code stores today's number.
  return engine::PlayerPrefs::GetInt("NotTipTime", 0) != today;
}

bool CheckIsNextDayHaveParam(int32_t time, int32_t nowSysTime) {
  constexpr int64_t kOffset = 8 * 3600;
  // Shifting by eight hours puts the day boundary at 16:00 UTC: 57599 gives day 0 and 57600 gives
  // day 1. The sum is 64-bit so late times cannot overflow, and FloorDiv keeps days before 1970
  // apart.
  return FloorDiv(static_cast<int64_t>(time) + kOffset, 86400) != FloorDiv(static_cast<int64_t>(nowSysTime) + kOffset, 86400);
}

std::string GetDateString() {
  const int64_t ms = DeviceNowMillis();
  const int64_t seconds = FloorDiv(ms, 1000);
  // One tick is 100 nanoseconds, so a millisecond is 10000 ticks. With 1234 ms the second is 1 and
  // the rest 234 ms, or 2340000 ticks, which "ffff" prints as 2340. Floor division keeps the rest
  // from going negative.
  const int32_t ticks = static_cast<int32_t>((ms - seconds * 1000) * 10000);
  return DotNetFormat::FormatDate(FromTm(LocalTm(seconds), ticks), "yyyyMMddHHmmssffff");
}

// ---- numbers -------------------------------------------------------------------------------

std::string GetMoneyNum(int64_t num) { return DotNetFormat::Grouped(num); }

std::string GetKMNum(int64_t num) {
  // Negative numbers also leave here, so they are printed in full and never shortened.
  if (num <= 999) return std::to_string(num);
  int64_t divisor = 1000000000;
  const char* suffix = "B";
  if (num <= 999999) {
    divisor = 1000;
    suffix = "k";
  } else if (num <= 999999999) {
    divisor = 1000000;
    suffix = "M";
  }
  const float scaled = static_cast<float>(num) / static_cast<float>(divisor) * 10.0f;
  // Scaled to tenths and then cut, not rounded: 1999 gives 19.99, then 19, and prints "1.9k".
  const int64_t t = checked::ToInt64(std::floor(scaled));
  // v = t / 10 with its one decimal, written from the integer so that large values print whole.
  return std::to_string(t / 10) + "." + std::to_string(t % 10) + suffix;
}

std::string GetCompareValue(float v1, float v2) {
  // Keeps a value in thousands when it stands beside one: 500 next to 1500 reads "0.5k". Below 100
  // it would show as little more than zero, so 50 falls through and prints "50".
  if (v2 < 1000.0f && v1 >= 1000.0f && v2 >= 100.0f) return DotNetFormat::FormatFloat(v2 / 1000.0f, "0.0") + "k";
  return GetKMNum(checked::ToInt64(v2));
}

int64_t GetLong(const OptString& str) {
  const std::string& s = Require(str, "s");
  size_t b = 0, e = s.size();
  auto white = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
  while (b < e && white(s[b])) ++b;
  while (e > b && white(s[e - 1])) --e;
  bool neg = false;
  if (b < e && (s[b] == '+' || s[b] == '-')) neg = s[b++] == '-';
  // Reached by empty text, white space alone, and a sign with nothing after it.
  if (b >= e) errors::Format();
  uint64_t mag = 0;
  // The negative range reaches one further than the positive one, so the limit depends on the
  // sign.
  const uint64_t limit = neg ? 9223372036854775808ULL : 9223372036854775807ULL;
  for (size_t i = b; i < e; ++i) {
    if (s[i] < '0' || s[i] > '9') errors::Format();
    const uint64_t digit = static_cast<uint64_t>(s[i] - '0');
    // Tested before multiplying, because mag * 10 + digit could itself wrap. After
    // 922337203685477580 a digit 7 still fits the positive limit, while 8 fits only the negative
    // one.
    if (mag > (limit - digit) / 10) errors::Overflow("Value was either too large or too small for an Int64.");
    mag = mag * 10 + digit;
  }
  // Negated while unsigned: the magnitude of the smallest 64-bit number has no positive signed
  // form, so casting first and negating afterwards would overflow.
  return neg ? static_cast<int64_t>(0 - mag) : static_cast<int64_t>(mag);
}

// ---- text measures ---------------------------------------------------------------------------

int32_t GetStrLength(const OptString& str) {
  if (!str || str->empty()) return 0;
  return static_cast<int32_t>(ToUtf16(*str).size());
}

int32_t GetStrLength1(const OptString& str) {
  if (!str || str->empty()) return 0;
  return static_cast<int32_t>(StringToBytes(*str).size());
}

int32_t GetStrByteLength(const OptString& str) { return static_cast<int32_t>(StringToBytes(Require(str, "s")).size()); }

int32_t GetStrByte(const OptString& str) {
  const std::string& s = Require(str, "input");
  std::string rest;
  int32_t count = 0;
  for (size_t i = 0; i < s.size();) {
    const char32_t c = Utf8::Next(s, i);
    // Ideographs add a fixed 2, while everything else is collected and counted by its UTF-8 size
    // at the end. "a中é" gives 1 + 2 + 2 = 5.
    if (c >= 0x4E00 && c <= 0x9FA5) count += 2;
    else Utf8::Append(rest, c);
  }
  return count + static_cast<int32_t>(rest.size());
}

std::string GetStringIndex(const OptString& str, int32_t index) {
  if (!str) errors::NullReference();
  const std::u16string u = ToUtf16(*str);
  // Returns a text of length one holding a zero byte, not an empty text; callers testing for
  // empty() will not notice it.
  if (u.empty() || index < 0 || static_cast<size_t>(index) >= u.size()) return std::string(1, '\0');
  return UnitToUtf8(u[static_cast<size_t>(index)]);
}

// ---- name checks -------------------------------------------------------------------------------

bool HasChinese(const OptString& str) {
  for (char16_t c : ToUtf16(Require(str, "input")))
    if (IsIdeograph(c)) return true;
  return false;
}

bool IsLegal(const OptString& str) {
  // A list of forbidden characters, so an empty text passes, unlike in the checks built on
  // WholeMatch.
  static const std::u16string kForbidden = u"*&^%$#@!~.,\u3002?/+=;'";
  for (char16_t c : ToUtf16(Require(str, "input")))
    if (kForbidden.find(c) != std::u16string::npos) return false;
  return true;
}

bool IsLegalEnNumSpace(const OptString& str) {
  return WholeMatch(ToUtf16(Require(str, "input")), [](char16_t c) { return IsAsciiLetterOrDigit(c) || IsSpace(c); });
}

bool IsLegalEnNumChineseSpace(const OptString& str) {
  return WholeMatch(ToUtf16(Require(str, "input")),
                    [](char16_t c) { return IsAsciiLetterOrDigit(c) || IsSpace(c) || IsIdeograph(c); });
}

bool IsLegalEn(const OptString& str) { return WholeMatch(ToUtf16(Require(str, "input")), IsAsciiLetter); }
bool IsLegalEnNum(const OptString& str) { return WholeMatch(ToUtf16(Require(str, "input")), IsAsciiLetterOrDigit); }

bool IsLegalSpace(const OptString& str) {
  if (!str) errors::NullReference();
  // True as soon as one character is not white space; empty and all-blank texts give false.
  for (char16_t c : ToUtf16(*str))
    if (!IsSpace(c)) return true;
  return false;
}

bool IsIP(const OptString& ip) {
  std::u16string s = ToUtf16(Require(ip, "input"));
  if (!s.empty() && s.back() == u'\n') s.pop_back();  // '$' also matches before a final LF
  std::u16string part;
  int parts = 0;
  // Runs one step past the end so that the last part is checked like those closed by a dot. An
  // empty part, as in "1..2.3" or an empty text, fails in IsOctet.
  for (size_t i = 0; i <= s.size(); ++i) {
    if (i == s.size() || s[i] == u'.') {
      if (!IsOctet(part)) return false;
      ++parts;
      part.clear();
    } else {
      part += s[i];
    }
  }
  return parts == 4;
}

// ---- bytes ---------------------------------------------------------------------------------------

std::string BytesToString(const OptBytes& data) {
  if (!data) return "";
  const std::string_view raw(reinterpret_cast<const char*>(data->data()), data->size());
  std::string out;
  out.reserve(raw.size());
  // Decoding and re-encoding makes the result valid UTF-8 whatever the bytes were, so its length
  // may differ from the input's. StringToBytes does the same in the other direction.
  for (size_t i = 0; i < raw.size();) Utf8::Append(out, Utf8::Next(raw, i));
  return out;
}

std::vector<uint8_t> StringToBytes(const std::string& data) {
  std::string clean;
  clean.reserve(data.size());
  for (size_t i = 0; i < data.size();) Utf8::Append(clean, Utf8::Next(data, i));
  return std::vector<uint8_t>(clean.begin(), clean.end());
}

// Two null arrays are not equal: both must be present.
bool BytesEqual(const OptBytes& b1, const OptBytes& b2) { return b1 && b2 && *b1 == *b2; }

std::string Replace(const std::string& data, char32_t oldValue, char32_t newValue) {
  std::string out;
  out.reserve(data.size());
  for (size_t i = 0; i < data.size();) {
    const char32_t c = Utf8::Next(data, i);
    Utf8::Append(out, c == oldValue ? newValue : c);
  }
  return out;
}

namespace {
std::string ReplaceOnce(const std::string& data, const std::string& oldValue, const std::string& newValue) {
  std::string out;
  size_t pos = 0;
  // Searching resumes behind the match in the source text, so inserted text is not examined in the
  // same pass. oldValue must not be empty, because find would then match at the same position
  // forever.
  for (size_t at; (at = data.find(oldValue, pos)) != std::string::npos; pos = at + oldValue.size()) {
    out.append(data, pos, at - pos);
    out += newValue;
  }
  out.append(data, pos, std::string::npos);
  return out;
}
}  // namespace

std::string Replace(const std::string& data, const std::string& oldValue, const std::string& newValue) {
  if (oldValue.empty()) errors::Argument("String cannot be of zero length.\nParameter name: oldValue");
  if (newValue.find(oldValue) != std::string::npos) return ReplaceOnce(data, oldValue, newValue);
  // A pass can bring new matches together, hence the repetition. Replacing two spaces by one turns
  // four spaces into two, and the next pass turns those into one.
  std::string cur = data;
  while (cur.find(oldValue) != std::string::npos) cur = ReplaceOnce(cur, oldValue, newValue);
  return cur;
}

std::string GetHashCode(const OptBytes& bytes) {
  if (!bytes) return "";
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  // An empty but present array is still hashed and gives the digest of no data; only null gives
  // the empty text.
  if (EVP_Digest(bytes->data(), bytes->size(), md, &len, EVP_sha1(), nullptr) != 1)
    errors::InvalidOperation("SHA-1 digest failed");
  static const char* kHex = "0123456789ABCDEF";
  std::string out;
  for (unsigned int i = 0; i < len; ++i) {
    if (i) out += '-';
    out += kHex[md[i] >> 4];
    out += kHex[md[i] & 0xF];
  }
  return out;
}

std::string GetHashCode(const std::string& path) {
  std::error_code ec;
  // The error_code form reports a missing file as false instead of throwing, and directories are
  // turned away here too. An existing empty file goes on and gets a real digest.
  if (!std::filesystem::is_regular_file(path, ec)) return "";
  std::vector<uint8_t> bytes;
  try {
    std::ifstream in(path, std::ios::binary);
    if (!in) return "";
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (in.bad()) return "";
  } catch (const std::exception&) {
    return "";  // unreadable
  }
  return GetHashCode(OptBytes(std::move(bytes)));
}

engine::Color StringToColor(const OptString& colorStr) {
  // Null or empty gives transparent black, whereas white space alone is a format error. A prefix
  // such as "#" or "0x" is rejected as well.
  if (!colorStr || colorStr->empty()) return engine::Color(0, 0, 0, 0);
  const std::string& s = *colorStr;
  size_t b = 0, e = s.size();
  auto white = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
  while (b < e && white(s[b])) ++b;
  while (e > b && white(s[e - 1])) --e;
  if (b >= e) errors::Format();
  uint64_t v = 0;
  for (size_t i = b; i < e; ++i) {
    const char c = s[i];
    int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
    if (d < 0) errors::Format();
    v = v * 16 + static_cast<uint64_t>(d);
    // Checked after every digit, so v stays small enough that the next multiplication by 16 cannot
    // overflow 64 bits.
    if (v > 0xFFFFFFFFULL) errors::Overflow("Value was either too large or too small for an Int32.");
  }
  // Goes through 32 unsigned bits so that values from 80000000 up become negative integers with
  // the same bits, which IntToColor reads back unchanged.
  return IntToColor(static_cast<int32_t>(static_cast<uint32_t>(v)));
}

engine::Color IntToColor(int32_t colorInt) {
  const uint32_t u = static_cast<uint32_t>(colorInt);
  // The lowest 24 bits are red, green and blue; the top byte is ignored and alpha is always 1.
  // 0xFF8000 gives 1, 128 / 255 (about 0.5) and 0.
  return engine::Color(static_cast<float>((u >> 16) & 0xFF) / 255.0f, static_cast<float>((u >> 8) & 0xFF) / 255.0f,
                       static_cast<float>(u & 0xFF) / 255.0f, 1.0f);
}

// ---- geo-IP lookup --------------------------------------------------------------------------------

void SetAreaInfoSettings(const AreaInfoSettings& settings) {
  std::lock_guard<std::mutex> lock(gSettingsMutex);
  Settings() = settings;
}

AreaInfoSettings GetAreaInfoSettings() {
  std::lock_guard<std::mutex> lock(gSettingsMutex);
  return Settings();
}

std::string GetAreaInfo() {
  const AreaInfoSettings s = GetAreaInfoSettings();
  engine::HttpRequest req;
  req.url = s.serviceUrl + "/xml/" + s.address;
  // Written as a negated comparison so that NaN is refused too; infinity needs the separate test.
  if (!(s.timeoutSeconds > 0) || !std::isfinite(s.timeoutSeconds)) errors::ArgumentOutOfRange("timeoutSeconds");
  req.limits.totalTimeout = s.timeoutSeconds;
  req.limits.connectTimeout = s.timeoutSeconds;
  engine::BlockingHttpClient client(s.clock);
  const engine::HttpResponse resp = client.Fetch(req);
  if (!resp.ok()) {
    throw ScriptError("WebException", resp.error.empty() ? "The request failed." : resp.error);
  }
  pugi::xml_document doc;
  const pugi::xml_parse_result parsed = doc.load_buffer(resp.body.data(), resp.body.size());
  if (!parsed) throw ScriptError("XmlException", parsed.description());
  // Searches the whole document for "City", so this line is printed, possibly with no name, even
  // when the reply has no "Response" element.
  std::cout << "获取单个物理位置:" << InnerText(FirstElement(doc, "City")) << std::endl;
  const pugi::xml_node response = FirstElement(doc, "Response");
  if (!response) return "";
  return "国家名称:" + InnerText(response.child("CountryName")) + "\n区域名称:" + InnerText(response.child("RegionName")) +
         "\n城市名称:" + InnerText(response.child("City"));
}

void ResetForTests() {
  Builder().clear();
  // The setter takes gSettingsMutex itself, and that mutex is not recursive, so do not call this
  // while holding it.
  SetAreaInfoSettings(AreaInfoSettings{});
}

}  // namespace GameUtils

namespace GameUtils {

std::u16string ToUtf16(std::string_view s) {
  std::u16string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    char32_t c = Utf8::Next(s, i);
    if (c >= 0x10000) {
      // Code points above the basic plane become two units carrying ten bits each. U+1F600 leaves
      // 0xF600, whose upper bits 0x3D give 0xD83D and lower bits 0x200 give 0xDE00.
      c -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (c >> 10));
      out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
    } else {
      out += static_cast<char16_t>(c);
    }
  }
  return out;
}

std::string FromUtf16(std::u16string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    const char16_t u = s[i];
    // A high half is joined only with a low half directly after it. Otherwise it becomes U+FFFD
    // alone and the following unit is handled in its own turn, so nothing valid is swallowed.
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
      Utf8::Append(out, 0x10000 + ((static_cast<char32_t>(u) - 0xD800) << 10) + (static_cast<char32_t>(s[i + 1]) - 0xDC00));
      // Skips the low half just used, which would otherwise be written again as U+FFFD.
      ++i;
    } else {
      Utf8::Append(out, (u >= 0xD800 && u <= 0xDFFF) ? char32_t{0xFFFD} : char32_t{u});
    }
  }
  return out;
}

}  // namespace GameUtils
