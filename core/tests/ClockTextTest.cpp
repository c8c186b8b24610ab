/*
 * Checks the text of the duration formatters against a table of function, seconds and expected
 * string, then tries negative and extreme int32 values.
 */
#include <gtest/gtest.h>

#include "core/ClockText.h"

using namespace GameUtils;

TEST(ClockTextTest, Table) {
  struct Case {
    std::string (*fn)(int32_t);
    int32_t time;
    const char* want;
  };
  // The times sit at or beside carry points. GetTimeMS drops whole hours, so 3725 (1 h 2 min 5 s)
  // gives "02:05"; GetTimeHM drops whole days, so 90061 gives "01:01".
  const Case cases[] = {
      {GetTimeHMS, 3725, "01:02:05"},   {GetTimeHMS, 36000, "10:00:00"},  {GetTimeHMS, 360000, "100:00:00"},
      {GetTimeHMS, 59, "00:00:59"},     {GetTimeHMS, 35999, "09:59:59"},  {GetTimeHMS, 0, "00:00:00"},
      {GetTimeMS, 3725, "02:05"},       {GetTimeMS, 600, "10:00"},        {GetTimeMS, 599, "09:59"},
      {GetTimeMS, 7199, "59:59"},       {GetTimeHM, 3725, "01:02"},       {GetTimeHM, 90061, "01:01"},
      {GetTimeHM, 86399, "23:59"},      {GetTimeDHMS, 86399, "23:59:59"}, {GetTimeDHMS, 90061, "1d 01:01:01"},
      {GetTimeDHMS, 864000, "10d 00:00:00"}, {GetTimeD, 863999, "09"},    {GetTimeD, 864000, "10"},
      {GetTimeD, 0, "00"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.fn(c.time), c.want) << c.time;
}

TEST(ClockTextTest, ExtremesStayDefined) {
  EXPECT_EQ(GetTimeHMS(2147483647), "596523:14:07");
  // Negative durations follow the integer rules (remainders are negative, padding applies).
  EXPECT_EQ(GetTimeHMS(-5), "00:00:0-5");
  // This is the lowest int32; only a non-empty result is required.
  EXPECT_FALSE(GetTimeDHMS(-2147483647 - 1).empty());
}
