/*
 * Splits the seconds with integer division and remainder and appends each part through Put, which
 * writes one zero whenever the caller asks and never looks at the number itself.
 */
#include "core/ClockText.h"

#include <charconv>

namespace {

// Appends the decimal text of v, with a leading "0" when pad is set.
void Put(std::string& out, int32_t v, bool pad) {
  char buf[16];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  if (pad) out.push_back('0');
  out.append(buf, r.ptr);
}

}  // namespace

namespace GameUtils {

std::string GetTimeHMS(int32_t time) {
  int32_t h = time / 3600, m = time % 3600 / 60, s = time % 60;
  std::string out;
  out.reserve(12);
  // 35999 is the last second below ten hours: it gives "09:59:59", while 36000 gives "10:00:00".
  Put(out, h, time <= 35999);
  out.push_back(':');
  Put(out, m, m <= 9);
  out.push_back(':');
  Put(out, s, s <= 9);
  return out;
}

std::string GetTimeMS(int32_t time) {
  int32_t m = time % 3600 / 60, s = time % 60;
  std::string out;
  Put(out, m, time % 3600 <= 599);
  out.push_back(':');
  Put(out, s, s <= 9);
  return out;
}

std::string GetTimeHM(int32_t time) {
  // Whole days are taken off the hours: 90000 gives 25 - 1 * 24 = 1, so the text is "01:00".
  int32_t h = time / 3600 - (time / 86400) * 24, m = time % 3600 / 60;
  std::string out;
  Put(out, h, h <= 9);
  out.push_back(':');
  Put(out, m, m <= 9);
  return out;
}

std::string GetTimeDHMS(int32_t time) {
  int32_t h = time / 3600 - (time / 86400) * 24, m = time % 3600 / 60, s = time % 60;
  std::string out;
  if (time >= 86400) {
    Put(out, time / 86400, false);
    out.append("d ");
  }
  Put(out, h, h <= 9);
  out.push_back(':');
  Put(out, m, m <= 9);
  out.push_back(':');
  Put(out, s, s <= 9);
  return out;
}

std::string GetTimeD(int32_t time) {
  std::string out;
  Put(out, time / 86400, time <= 863999);
  return out;
}

}  // namespace GameUtils
