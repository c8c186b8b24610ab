#pragma once
// Durations in whole seconds as the clock texts the screens show. Integer division and
// remainder truncate toward zero; "padded" numbers get one leading "0" under the stated
// condition, otherwise they are the plain decimal text.
#include <cstdint>
#include <string>

namespace GameUtils {
// "h:mm:ss", hours not limited to a day; h padded under ten hours.
std::string GetTimeHMS(int32_t time);
// "mm:ss" of the time within the hour.
std::string GetTimeMS(int32_t time);
// "hh:mm" of the time within the day.
std::string GetTimeHM(int32_t time);
// "hh:mm:ss" under a day, else "{days}d hh:mm:ss".
std::string GetTimeDHMS(int32_t time);
// Whole days, padded under ten days.
std::string GetTimeD(int32_t time);
}  // namespace GameUtils
