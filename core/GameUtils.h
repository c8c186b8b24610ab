#pragma once
// GameUtils: the shared static helpers of every subsystem and of the scripts.
//
// This header holds the text half: durations, Unix times and numbers as the texts the
// screens show, measures and checks of player-entered names, byte arrays, digests and
// colours, and the geo-IP lookup. The clock texts (GetTimeHMS and friends) live in
// core/ClockText.h; the scene half is in core/GameUtilsScene.h.
//
// Conventions: durations and Unix times are 32-bit counts of seconds; text lengths and
// indexes count UTF-16 code units; a null text argument (nullopt) behaves as the platform's
// null string. Local times follow the device's time-zone rules in force at each instant.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/ClockText.h"
#include "core/DotNetFormat.h"
#include "engine/math/Math.h"

namespace engine {
class Clock;
}

namespace GameUtils {

using OptString = std::optional<std::string>;
using OptBytes = std::optional<std::vector<uint8_t>>;
using LocalDateTime = DotNetFormat::DateTimeParts;

// ---- logging gate (Global.isLog) ------------------------------------------------------
void Log(const std::string& message);
void Log22(const std::string& message);
void LogWarning(const std::string& message);
void LogError(const std::string& message);
// Connection milestones: deliberately silent.
void PrintConnectInfo(const std::string& className, const std::string& function, const std::string& purpose);
void PrintExceptionConnectInfo(const std::string& className, const std::string& function, const std::string& purpose);
// The shared builder, handed out emptied. Main thread only; take its text before anyone
// reads the property again.
std::string& StrBuilder();

// ---- durations -------------------------------------------------------------------------
// Days, hours and minutes through the localised formats "DayNum", "HourNum", "MinuteNum".
std::string GetTimeWDHM(int32_t time);
int32_t GetTimeDay(int32_t time);     // whole part of time / 86400 in single precision
int32_t GetTimeHour(int32_t time);    // time / 3600
int32_t GetTimeMinute(int32_t time);  // whole part of time / 60 in single precision
// Online time: "alliance_members_online_time_{minutes|hours|days|years}" with one number.
std::string GetTimeYDHM(int32_t time);
// Time ago: "<n> <unit text> <ago text>" from "id_minute", "id_hour", "id_day", "id_ago".
std::string GetTimeDHM(int32_t time);

// ---- Unix times and dates --------------------------------------------------------------
// The local date and time of a Unix time (zone rules in force at that instant).
LocalDateTime GetLocalTime(int32_t time);
// GetLocalTime(time) under a custom pattern; the text is also written to the engine log
// (info, not gated).
std::string GetTimeFormat(int32_t time, const std::string& format);
// Server clock now − time, in seconds (OverflowException outside 32 bits).
int32_t TimeDifferenceBetweenLocalNow(int32_t time);
// Calendar days from `time` to today (local, today taken from the server clock); 0 for
// times later today or in the future.
int32_t DayDifferenceBetweenLocalNow(int32_t time);
// Day of the week of GetLocalTime(time): 0 Sunday .. 6 Saturday.
int32_t GetLocalWeek(int32_t time);
// Whether the preference "NotTipTime" differs from today's local date as yyyyMMdd.
bool CheckIsNextDay();
// Whether two Unix times fall on different calendar days of UTC+8.
bool CheckIsNextDayHaveParam(int32_t time, int32_t nowSysTime);
// The device's local now as "yyyyMMddHHmmssffff".
std::string GetDateString();

// ---- numbers ---------------------------------------------------------------------------
std::string GetMoneyNum(int64_t num);        // "-1,234,567"
std::string GetKMNum(int64_t num);           // 999, 1.0k, 1.5k, 1.0M, 2.5B
// "0.5k" when v2 < 1000 <= v1 and v2 >= 100, else GetKMNum of v2 truncated (checked).
std::string GetCompareValue(float v1, float v2);
// Decimal 64-bit number (white space and a sign allowed); FormatException / OverflowException.
int64_t GetLong(const OptString& str);

// ---- text measures and checks ----------------------------------------------------------
int32_t GetStrLength(const OptString& str);      // UTF-16 units; 0 for null or empty
int32_t GetStrLength1(const OptString& str);     // UTF-8 bytes; 0 for null or empty
int32_t GetStrByteLength(const OptString& str);  // UTF-8 bytes; ArgumentNullException for null
int32_t GetStrByte(const OptString& str);        // ideographs count 2, the rest their UTF-8 bytes
// The one-unit text at `index`; U+0000 for an empty text or an index outside it (a lone
// surrogate half comes back as U+FFFD).
std::string GetStringIndex(const OptString& str, int32_t index);

// Name checks, with the platform's regular-expression rules ('$' also before one final
// line feed, Unicode white space and decimal digits). ArgumentNullException for null.
bool HasChinese(const OptString& str);
bool IsLegal(const OptString& str);
bool IsLegalEnNumSpace(const OptString& str);
bool IsLegalEnNumChineseSpace(const OptString& str);
bool IsLegalEn(const OptString& str);
bool IsLegalEnNum(const OptString& str);
bool IsLegalSpace(const OptString& str);  // NullReferenceException for null
bool IsIP(const OptString& ip);

// ---- bytes, digests, colours -----------------------------------------------------------
std::string BytesToString(const OptBytes& data);  // "" for null; invalid bytes become U+FFFD
std::vector<uint8_t> StringToBytes(const std::string& data);
bool BytesEqual(const OptBytes& b1, const OptBytes& b2);
// Every oldValue replaced by newValue (code points).
std::string Replace(const std::string& data, char32_t oldValue, char32_t newValue);
// Replacement repeated until `data` no longer holds oldValue; a single pass when newValue
// holds oldValue (repeating could not end). ArgumentException for an empty oldValue.
std::string Replace(const std::string& data, const std::string& oldValue, const std::string& newValue);
// SHA-1 as "XX-XX-…" (59 characters); "" for null.
std::string GetHashCode(const OptBytes& bytes);
// GetHashCode of the file's bytes; "" when it is missing or unreadable.
std::string GetHashCode(const std::string& path);
engine::Color StringToColor(const OptString& colorStr);  // hex digits; FormatException otherwise
engine::Color IntToColor(int32_t colorInt);

// ---- geo-IP lookup ---------------------------------------------------------------------
struct AreaInfoSettings {
  std::string serviceUrl = "https://freegeoip.app";  // the lookup is serviceUrl + "/xml/" + address
  std::string address = "8.8.8.8";
  double timeoutSeconds = 10.0;
  std::shared_ptr<engine::Clock> clock;  // time-outs measured on it; null = a real clock
};
void SetAreaInfoSettings(const AreaInfoSettings& settings);
AreaInfoSettings GetAreaInfoSettings();
// Blocking lookup: "国家名称:…\n区域名称:…\n城市名称:…", "" without a "Response" element.
// Raises WebException when the request fails and XmlException when the reply is not XML.
std::string GetAreaInfo();

// Restores the shared state (builder, settings).
void ResetForTests();

}  // namespace GameUtils
