#include "core/GameUtils.h"

#include <atomic>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <limits>

#include <gtest/gtest.h>
#include <httplib.h>

#include "core/DatabaseManager.h"
#include "core/LanguageManager.h"
#include "core/tests/CoreFakes.h"
#include "engine/runtime/Log.h"
#include "engine/runtime/PlayerPrefs.h"
#include "engine/web/testing/TestHttpServer.h"

namespace {

using GameUtils::OptBytes;
using GameUtils::OptString;

OptBytes Bytes(std::initializer_list<uint8_t> b) { return OptBytes(std::vector<uint8_t>(b)); }

using coretest::ErrorType;

class GameUtilsTextTest : public coretest::CoreTest {
 protected:
  void SetUp() override {
    coretest::CoreTest::SetUp();
    GameUtils::ResetForTests();
    LanguageManager::ResetForTests();
    const char* tz = std::getenv("TZ");
    savedTz_ = tz ? std::optional<std::string>(tz) : std::nullopt;
  }
  void TearDown() override {
    if (savedTz_) setenv("TZ", savedTz_->c_str(), 1);
    else unsetenv("TZ");
    tzset();
    LanguageManager::ResetForTests();
    GameUtils::ResetForTests();
    coretest::CoreTest::TearDown();
  }
  static void Zone(const char* tz) {
    setenv("TZ", tz, 1);
    tzset();
  }
  static void Texts(const std::string& entries) { LanguageManager::Instance().LoadLanguageText(entries); }

  std::optional<std::string> savedTz_;
};

// ---- durations and numbers -------------------------------------------------------------------

TEST_F(GameUtilsTextTest, ShortNumbers) {
  struct Case {
    int64_t num;
    const char* text;
  } cases[] = {
      {999, "999"},          {1000, "1.0k"},        {1550, "1.5k"},   {999999, "999.9k"},
      {1000000, "1.0M"},     {-5000, "-5000"},      {123456789, "123.4M"}, {5000000000, "5.0B"},
      {1099511627776, "1099.5B"},  // beyond 32 bits
  };
  for (const auto& c : cases) EXPECT_EQ(GameUtils::GetKMNum(c.num), c.text) << c.num;
}

TEST_F(GameUtilsTextTest, MoneyAndCompareValues) {
  EXPECT_EQ(GameUtils::GetMoneyNum(999), "999");
  EXPECT_EQ(GameUtils::GetMoneyNum(-1234), "-1,234");
  EXPECT_EQ(GameUtils::GetMoneyNum(1234567), "1,234,567");
  EXPECT_EQ(GameUtils::GetMoneyNum(-123456), "-123,456");
  EXPECT_EQ(GameUtils::GetMoneyNum(std::numeric_limits<int64_t>::min()), "-9,223,372,036,854,775,808");

  EXPECT_EQ(GameUtils::GetCompareValue(2000, 500), "0.5k");
  EXPECT_EQ(GameUtils::GetCompareValue(2000, 250), "0.3k");  // custom format: half away from zero
  EXPECT_EQ(GameUtils::GetCompareValue(2000, 50), "50");
  EXPECT_EQ(GameUtils::GetCompareValue(500, 500), "500");
  EXPECT_EQ(GameUtils::GetCompareValue(500, 1500.7f), "1.5k");
  EXPECT_EQ(ErrorType([] { GameUtils::GetCompareValue(0, std::numeric_limits<float>::quiet_NaN()); }), "OverflowException");
  EXPECT_EQ(ErrorType([] { GameUtils::GetCompareValue(0, std::numeric_limits<float>::infinity()); }), "OverflowException");
  EXPECT_EQ(ErrorType([] { GameUtils::GetCompareValue(0, 1e30f); }), "OverflowException");
}

TEST_F(GameUtilsTextTest, GetLongParsesLikeThePlatform) {
  EXPECT_EQ(GameUtils::GetLong(std::string(" -42 ")), -42);
  EXPECT_EQ(GameUtils::GetLong(std::string("+9223372036854775807")), std::numeric_limits<int64_t>::max());
  EXPECT_EQ(GameUtils::GetLong(std::string("-9223372036854775808")), std::numeric_limits<int64_t>::min());
  EXPECT_EQ(ErrorType([] { GameUtils::GetLong(std::string("9223372036854775808")); }), "OverflowException");
  for (const char* bad : {"", " ", "12a", "1.5", "--1", "0x10"})
    EXPECT_EQ(ErrorType([&] { GameUtils::GetLong(std::string(bad)); }), "FormatException") << bad;
  EXPECT_EQ(ErrorType([] { GameUtils::GetLong(std::nullopt); }), "ArgumentNullException");
}

TEST_F(GameUtilsTextTest, DurationsInWordsUseTheLanguageTable) {
  Texts(
      "alliance_members_online_time_minutes\a{0} min\r\n"
      "alliance_members_online_time_hours\a{0} h\r\n"
      "alliance_members_online_time_days\a{0} d\r\n"
      "alliance_members_online_time_years\a{0} y\r\n"
      "id_minute\aminute\r\nid_hour\ahour\r\nid_day\aday\r\nid_ago\aago\r\n"
      "DayNum\a{0}d \r\nHourNum\a{0}h \r\nMinuteNum\a{0}m\r\n");
  struct Case {
    int32_t t;
    const char* online;
    const char* ago;
  } cases[] = {
      {30, "1 min", "0 minute ago"},        {59, "1 min", "0 minute ago"},      {150, "2 min", "2 minute ago"},
      {3600, "1 h", "1 hour ago"},          {7200, "2 h", "2 hour ago"},        {86400 * 3, "3 d", "3 day ago"},
      {86400 * 365, "1 y", "365 day ago"},  {-5, "1 min", "0 minute ago"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(GameUtils::GetTimeYDHM(c.t), c.online) << c.t;
    EXPECT_EQ(GameUtils::GetTimeDHM(c.t), c.ago) << c.t;
  }
  EXPECT_EQ(GameUtils::GetTimeWDHM(90061), "01d 01h 01m");
  EXPECT_EQ(GameUtils::GetTimeWDHM(864000 + 36000 + 600), "10d 10h 10m");
  // A text that is not a valid format gives the error text instead of failing.
  Texts("alliance_members_online_time_minutes\a{1} min\r\n");
  EXPECT_EQ(GameUtils::GetTimeYDHM(30), "[FF0000]Format error :{1} min[-]");
}

TEST_F(GameUtilsTextTest, WholeUnitsInSinglePrecision) {
  EXPECT_EQ(GameUtils::GetTimeDay(863999), 9);
  EXPECT_EQ(GameUtils::GetTimeHour(7199), 1);
  EXPECT_EQ(GameUtils::GetTimeMinute(119), 1);
  // 33554459 is not a float: the quotient is taken from 33554460.
  EXPECT_EQ(GameUtils::GetTimeMinute(33554459), 559241);
}

// ---- dates --------------------------------------------------------------------------------------

TEST_F(GameUtilsTextTest, LocalTimesFollowTheZoneRulesOfEachInstant) {
  const char* f = "yyyy-MM-dd HH:mm:ss";
  Zone("Europe/Berlin");
  EXPECT_EQ(GameUtils::GetTimeFormat(0, f), "1970-01-01 01:00:00");
  EXPECT_EQ(GameUtils::GetTimeFormat(1711846799, f), "2024-03-31 01:59:59");  // last second of winter time
  EXPECT_EQ(GameUtils::GetTimeFormat(1711846800, f), "2024-03-31 03:00:00");  // summer time begins
  EXPECT_EQ(GameUtils::GetTimeFormat(1719835200, f), "2024-07-01 14:00:00");
  Zone("Asia/Shanghai");
  EXPECT_EQ(GameUtils::GetTimeFormat(1711846800, f), "2024-03-31 09:00:00");
  EXPECT_EQ(GameUtils::GetTimeFormat(1719835200, "yyyyMMdd"), "20240701");
  EXPECT_EQ(GameUtils::GetLocalWeek(1709604000), 2);  // Tuesday 2024-03-05
  // The text is logged whatever the log switch says.
  engine::LogCapture log;
  Global::isLog = false;
  GameUtils::GetTimeFormat(0, "yyyy");
  EXPECT_EQ(log.CountContaining("1970"), 1u);
}

TEST_F(GameUtilsTextTest, DayDifferenceCountsCalendarDays) {
  Zone("Asia/Shanghai");
  const int32_t now = 1709604000;  // 2024-03-05 10:00 local
  DatabaseManager::SetSysTime(now);
  struct Case {
    int32_t time;
    int32_t days;
  } cases[] = {
      {now - 2 * 3600, 0},             // earlier today
      {now - 11 * 3600, 1},            // yesterday 23:00
      {now - 33 * 3600 + 60, 1},       // yesterday 01:00
      {now - 2 * 86400, 2},            // two days ago
      {now + 5 * 3600, 0},             // later today
      {now + 3 * 86400, 0},            // future
  };
  for (const auto& c : cases) EXPECT_EQ(GameUtils::DayDifferenceBetweenLocalNow(c.time), c.days) << c.time;
  EXPECT_EQ(GameUtils::TimeDifferenceBetweenLocalNow(now - 75), 75);

  // Across the start of summer time: 2024-03-30 23:30 CET is yesterday for 2024-03-31 12:00 CEST.
  Zone("Europe/Berlin");
  DatabaseManager::SetSysTime(1711879200);
  EXPECT_EQ(GameUtils::DayDifferenceBetweenLocalNow(1711837800), 1);
  EXPECT_EQ(GameUtils::DayDifferenceBetweenLocalNow(1711879200 - 3600), 0);

  DatabaseManager::SetSysTime(std::numeric_limits<int32_t>::max());
  EXPECT_EQ(ErrorType([] { GameUtils::TimeDifferenceBetweenLocalNow(-10); }), "OverflowException");
}

TEST_F(GameUtilsTextTest, NextDayChecks) {
  // The manual clock starts at 2026-01-01T00:00:00Z.
  Zone("Asia/Shanghai");
  EXPECT_TRUE(GameUtils::CheckIsNextDay());
  engine::PlayerPrefs::SetInt("NotTipTime", 20260101);
  EXPECT_FALSE(GameUtils::CheckIsNextDay());
  Zone("America/New_York");  // still 2025-12-31 there
  EXPECT_TRUE(GameUtils::CheckIsNextDay());

  EXPECT_TRUE(GameUtils::CheckIsNextDayHaveParam(1709654399, 1709654400));   // 23:59:59 → 00:00 UTC+8
  EXPECT_FALSE(GameUtils::CheckIsNextDayHaveParam(1709654400, 1709654400 + 86399));
  EXPECT_TRUE(GameUtils::CheckIsNextDayHaveParam(-28801, -28800));            // before 1970 in UTC+8
}

TEST_F(GameUtilsTextTest, DateStringOfTheDeviceNow) {
  Zone("Asia/Shanghai");
  clock().Advance(61.2345);
  EXPECT_EQ(GameUtils::GetDateString(), "202601010801012340");
  Zone("Europe/Berlin");
  EXPECT_EQ(GameUtils::GetDateString(), "202601010101012340");
}

// ---- text measures and checks ----------------------------------------------------------------

TEST_F(GameUtilsTextTest, TextMeasures) {
  EXPECT_EQ(GameUtils::GetStrByte(std::string("中文ab")), 6);
  EXPECT_EQ(GameUtils::GetStrByte(std::string("é〇")), 5);  // U+3007 is not in the ideograph range
  EXPECT_EQ(GameUtils::GetStrLength(std::string("a😀")), 3);
  EXPECT_EQ(GameUtils::GetStrLength(std::nullopt), 0);
  EXPECT_EQ(GameUtils::GetStrLength1(std::string("a😀")), 5);
  EXPECT_EQ(GameUtils::GetStrLength1(std::string()), 0);
  EXPECT_EQ(GameUtils::GetStrByteLength(std::string("中")), 3);
  EXPECT_EQ(ErrorType([] { GameUtils::GetStrByteLength(std::nullopt); }), "ArgumentNullException");

  EXPECT_EQ(GameUtils::GetStringIndex(std::string("abc"), 1), "b");
  EXPECT_EQ(GameUtils::GetStringIndex(std::string("a中"), 1), "中");
  EXPECT_EQ(GameUtils::GetStringIndex(std::string("a😀"), 1), "\xEF\xBF\xBD");
  for (int32_t i : {3, -1}) EXPECT_EQ(GameUtils::GetStringIndex(std::string("abc"), i), std::string(1, '\0'));
  EXPECT_EQ(GameUtils::GetStringIndex(std::string(), 0), std::string(1, '\0'));
}

TEST_F(GameUtilsTextTest, NameChecks) {
  using Check = bool (*)(const OptString&);
  struct Case {
    Check check;
    const char* name;
    const char* text;
    bool expected;
  } cases[] = {
      {GameUtils::HasChinese, "HasChinese", "abc中", true},
      {GameUtils::HasChinese, "HasChinese", "abc〇", false},
      {GameUtils::IsLegal, "IsLegal", "abc_123", true},
      {GameUtils::IsLegal, "IsLegal", "a.b", false},
      {GameUtils::IsLegal, "IsLegal", "a。b", false},
      {GameUtils::IsLegal, "IsLegal", "it's", false},
      {GameUtils::IsLegal, "IsLegal", "", true},
      {GameUtils::IsLegalEn, "IsLegalEn", "", false},
      {GameUtils::IsLegalEn, "IsLegalEn", "abcXYZ", true},
      {GameUtils::IsLegalEn, "IsLegalEn", "abc\n", true},  // '$' before a final line feed
      {GameUtils::IsLegalEn, "IsLegalEn", "abc\n\n", false},
      {GameUtils::IsLegalEn, "IsLegalEn", "\n", false},
      {GameUtils::IsLegalEn, "IsLegalEn", "ab c", false},
      {GameUtils::IsLegalEnNum, "IsLegalEnNum", "abc123", true},
      {GameUtils::IsLegalEnNum, "IsLegalEnNum", "abc١", false},  // \d is not part of this class
      {GameUtils::IsLegalEnNumSpace, "IsLegalEnNumSpace", "ab 12\t", true},
      {GameUtils::IsLegalEnNumSpace, "IsLegalEnNumSpace", "ab\u3000", true},  // Unicode white space
      {GameUtils::IsLegalEnNumSpace, "IsLegalEnNumSpace", "ab_", false},
      {GameUtils::IsLegalEnNumChineseSpace, "IsLegalEnNumChineseSpace", "玩家 one", true},
      {GameUtils::IsLegalEnNumChineseSpace, "IsLegalEnNumChineseSpace", "玩家!", false},
      {GameUtils::IsLegalSpace, "IsLegalSpace", " \t\u3000 ", false},
      {GameUtils::IsLegalSpace, "IsLegalSpace", " a ", true},
      {GameUtils::IsIP, "IsIP", "192.168.1.1", true},
      {GameUtils::IsIP, "IsIP", "0.0.0.0", true},
      {GameUtils::IsIP, "IsIP", "255.255.255.255", true},
      {GameUtils::IsIP, "IsIP", "01.02.003.4", true},
      {GameUtils::IsIP, "IsIP", "1.2.3.4\n", true},
      {GameUtils::IsIP, "IsIP", "\u0661.2.3.4", true},  // any Unicode decimal digit
      {GameUtils::IsIP, "IsIP", "256.1.1.1", false},
      {GameUtils::IsIP, "IsIP", "1.2.3", false},
      {GameUtils::IsIP, "IsIP", "1.2.3.4.5", false},
      {GameUtils::IsIP, "IsIP", "1..2.3", false},
      {GameUtils::IsIP, "IsIP", "1.2.3.4 ", false},
      {GameUtils::IsIP, "IsIP", "1234.1.1.1", false},
      {GameUtils::IsIP, "IsIP", "", false},
  };
  for (const auto& c : cases) EXPECT_EQ(c.check(std::string(c.text)), c.expected) << c.name << "(" << c.text << ")";
  for (Check check : {GameUtils::HasChinese, GameUtils::IsLegal, GameUtils::IsLegalEn, GameUtils::IsIP})
    EXPECT_EQ(ErrorType([&] { check(std::nullopt); }), "ArgumentNullException");
  EXPECT_EQ(ErrorType([] { GameUtils::IsLegalSpace(std::nullopt); }), "NullReferenceException");
}

// ---- bytes, digests and colours ---------------------------------------------------------------

TEST_F(GameUtilsTextTest, BytesAndReplacement) {
  EXPECT_EQ(GameUtils::BytesToString(std::nullopt), "");
  EXPECT_EQ(GameUtils::BytesToString(Bytes({'a', 0xFF, 'b'})), "a\xEF\xBF\xBD" "b");
  EXPECT_EQ(GameUtils::StringToBytes("中"), (std::vector<uint8_t>{0xE4, 0xB8, 0xAD}));
  EXPECT_TRUE(GameUtils::BytesEqual(Bytes({1, 2}), Bytes({1, 2})));
  EXPECT_FALSE(GameUtils::BytesEqual(Bytes({1, 2}), Bytes({1, 3})));
  EXPECT_FALSE(GameUtils::BytesEqual(Bytes({1}), Bytes({1, 1})));
  EXPECT_FALSE(GameUtils::BytesEqual(std::nullopt, std::nullopt));

  EXPECT_EQ(GameUtils::Replace("aaaa", "aa", "a"), "a");  // repeated until none is left
  EXPECT_EQ(GameUtils::Replace("xabcx", "x", ""), "abc");
  EXPECT_EQ(GameUtils::Replace("abc", "b", "bb"), "abbc");  // newValue holds oldValue: one pass
  EXPECT_EQ(GameUtils::Replace("aaa", "a", "a"), "aaa");
  EXPECT_EQ(ErrorType([] { GameUtils::Replace("abc", "", "x"); }), "ArgumentException");
  EXPECT_EQ(GameUtils::Replace("a中a", U'a', U'中'), "中中中");
}

TEST_F(GameUtilsTextTest, HashCodesAreUpperCasePairs) {
  const std::string abc = GameUtils::GetHashCode(Bytes({'a', 'b', 'c'}));
  EXPECT_EQ(abc, "A9-99-3E-36-47-06-81-6A-BA-3E-25-71-78-50-C2-6C-9C-D0-D8-9D");
  EXPECT_EQ(abc.size(), 59u);
  EXPECT_EQ(GameUtils::GetHashCode(OptBytes()), "");
  const auto dir = std::filesystem::temp_directory_path() / ("gu_hash_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  { std::ofstream(dir / "f.bin", std::ios::binary) << "abc"; }
  EXPECT_EQ(GameUtils::GetHashCode((dir / "f.bin").string()), abc);
  EXPECT_EQ(GameUtils::GetHashCode((dir / "missing.bin").string()), "");
  EXPECT_EQ(GameUtils::GetHashCode(dir.string()), "");  // a folder cannot be read as a file
  std::filesystem::remove_all(dir);
}

TEST_F(GameUtilsTextTest, Colours) {
  const engine::Color c = GameUtils::StringToColor(std::string("FF8800"));
  EXPECT_FLOAT_EQ(c.r, 1.0f);
  EXPECT_NEAR(c.g, 0.533f, 0.001f);
  EXPECT_FLOAT_EQ(c.b, 0.0f);
  EXPECT_FLOAT_EQ(c.a, 1.0f);
  EXPECT_EQ(GameUtils::StringToColor(std::string("7FFF8800")), c);  // bits 24-31 ignored
  EXPECT_EQ(GameUtils::IntToColor(0xFF8800), c);
  EXPECT_EQ(GameUtils::StringToColor(std::nullopt), engine::Color(0, 0, 0, 0));
  EXPECT_EQ(GameUtils::StringToColor(std::string()), engine::Color(0, 0, 0, 0));
  for (const char* bad : {"GG", "#FF8800", "0xFF", " "})
    EXPECT_EQ(ErrorType([&] { GameUtils::StringToColor(std::string(bad)); }), "FormatException") << bad;
  EXPECT_EQ(ErrorType([] { GameUtils::StringToColor(std::string("100000000")); }), "OverflowException");
}

// ---- geo-IP lookup ------------------------------------------------------------------------------

class AreaInfoTest : public GameUtilsTextTest {
 protected:
  void Use(engine::testing::TestHttpServer& server, double timeout = 10.0, std::shared_ptr<engine::Clock> clock = {}) {
    GameUtils::AreaInfoSettings s;
    s.serviceUrl = server.Url("");
    s.address = "1.2.3.4";
    s.timeoutSeconds = timeout;
    s.clock = std::move(clock);
    GameUtils::SetAreaInfoSettings(s);
  }
};

TEST_F(AreaInfoTest, ReadsTheLookupReply) {
  engine::testing::TestHttpServer server;
  server.ServeBody("/xml/1.2.3.4",
                   "<?xml version=\"1.0\"?><Response><IP>1.2.3.4</IP><CountryName>Germany</CountryName>"
                   "<RegionName>Berlin</RegionName><City>Berlin <![CDATA[Mitte]]></City></Response>",
                   "text/xml");
  Use(server);
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(GameUtils::GetAreaInfo(), "国家名称:Germany\n区域名称:Berlin\n城市名称:Berlin Mitte");
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "获取单个物理位置:Berlin Mitte\n");
  EXPECT_EQ(server.requestCount("/xml/1.2.3.4"), 1u);
}

TEST_F(AreaInfoTest, FailuresRaise) {
  engine::testing::TestHttpServer server;
  server.ServeBody("/xml/1.2.3.4", "<Other><City>X</City></Other>", "text/xml");
  Use(server);
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(GameUtils::GetAreaInfo(), "");  // no "Response" element
  ::testing::internal::GetCapturedStdout();

  server.ServeBody("/xml/5.5.5.5", "<Response><City>", "text/xml");
  auto settings = GameUtils::GetAreaInfoSettings();
  settings.address = "5.5.5.5";
  GameUtils::SetAreaInfoSettings(settings);
  EXPECT_EQ(ErrorType([] { GameUtils::GetAreaInfo(); }), "XmlException");

  settings.address = "9.9.9.9";  // not served: 404
  GameUtils::SetAreaInfoSettings(settings);
  EXPECT_EQ(ErrorType([] { GameUtils::GetAreaInfo(); }), "WebException");

  settings.timeoutSeconds = 0;
  GameUtils::SetAreaInfoSettings(settings);
  EXPECT_EQ(ErrorType([] { GameUtils::GetAreaInfo(); }), "ArgumentOutOfRangeException");
}

// A clock that moves one second every time it is read: time-outs pass without waiting.
class SteppingClock : public engine::Clock {
 public:
  double Now() const override { return now_ += 1.0; }
  int64_t UtcMillis() const override { return 0; }

 private:
  mutable std::atomic<double> now_{0};
};

TEST_F(AreaInfoTest, StalledLookupTimesOut) {
  engine::testing::TestHttpServer server;
  server.ServeStalled("/xml/1.2.3.4", std::string(4096, 'x'), 10);
  Use(server, 10.0, std::make_shared<SteppingClock>());
  EXPECT_EQ(ErrorType([] { GameUtils::GetAreaInfo(); }), "WebException");
  server.Stop();
}

}  // namespace
