/*
 * Supplies exception logging, unit conversions, text normalising, geometry helpers and an emoji
 * test. The text functions that look at whole characters share one path: Utf8::Next decodes a code
 * point and advances the index, the caller classifies or changes it, and Utf8::Append writes it
 * back where text is produced. Next advances by at least one byte even on bad input, so those
 * loops end. Assert and DrawDebugBounds both depend on the isDebug switch.
 */
#include "core/SystemUtils.h"

#include <locale.h>
#include <openssl/rand.h>
#include <wctype.h>

#include <cmath>
#include <vector>

#include "core/GameUtilsScene.h"
#include "core/HashUtils.h"
#include "engine/value/ScriptError.h"
#include "engine/value/Value.h"
#include "engine/object/GameObject.h"
#include "engine/runtime/Log.h"

EventHelper& EventHelper::Instance() {
  static EventHelper instance;
  return instance;
}

void EventHelper::DoException(const std::exception& ex) {
  // A ScriptError carries a fuller description than what(), so it is recognised first; other
  // exceptions log only their message.
  if (auto* se = dynamic_cast<const ScriptError*>(&ex)) {
    engine::Debug::LogError(se->describe());
  } else {
    engine::Debug::LogError(std::string("Exception: ") + ex.what());
  }
}

void EventHelper::DoUnknownException() { engine::Debug::LogError("Exception: unknown exception"); }

namespace Utf8 {
char32_t Next(std::string_view s, size_t& i) {
  // The caller must ensure i < s.size(), because this byte is read before any length check.
  const auto b0 = static_cast<unsigned char>(s[i]);
  if (b0 < 0x80) {
    ++i;
    return b0;
  }
  int len = b0 >= 0xF0 && b0 <= 0xF4 ? 4 : b0 >= 0xE0 ? 3 : b0 >= 0xC2 && b0 < 0xE0 ? 2 : 0;
  // A stray continuation byte, or a sequence cut off by the end of the text, uses up one byte and
  // decoding resumes at the next.
  if (len == 0 || i + static_cast<size_t>(len) > s.size()) {
    ++i;
    return 0xFFFD;
  }
  char32_t c = b0 & (len == 2 ? 0x1F : len == 3 ? 0x0F : 0x07);
  for (int k = 1; k < len; ++k) {
    const auto b = static_cast<unsigned char>(s[i + static_cast<size_t>(k)]);
    if ((b & 0xC0) != 0x80) {
      // Only the lead byte is dropped, so the byte that broke the sequence is decoded afresh: E2
      // 41 42 gives U+FFFD, 'A', 'B'.
      ++i;
      return 0xFFFD;
    }
    // Each continuation byte adds six bits: E2 82 AC builds 0x2, then 0x82, then 0x20AC.
    c = (c << 6) | (b & 0x3F);
  }
  // Rejects values written with more bytes than they need, such as E0 80 80 for 0, along with
  // surrogates and values beyond Unicode.
  const char32_t minimum = len == 2 ? 0x80 : len == 3 ? 0x800 : 0x10000;
  if (c < minimum || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
    ++i;
    return 0xFFFD;
  }
  i += static_cast<size_t>(len);
  return c;
}

void Append(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    // The reverse of Next: 0x20AC becomes E2 82 AC. The value itself is not validated here.
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}
}  // namespace Utf8

namespace Utils {
bool SysUtil::isDebug = true;

void SysUtil::Assert(bool val, const std::string& msg) {
  // A failed assertion is logged and the caller carries on, since DebugBreak does nothing.
  if (isDebug && !val) {
    engine::Debug::Log("assert failed:\n" + msg);
    DebugBreak();
  }
}

// Pauses a development editor; a headless client has none, so there is nothing to do.
void SysUtil::DebugBreak() {}

std::string SysUtil::CreateGUID() {
  uint8_t bytes[16];
  // A failing random source raises an error, so no identifier is built from unfilled bytes. The
  // two masks below fix 6 of the 128 bits and leave 122 random.
  if (RAND_bytes(bytes, sizeof bytes) != 1) errors::InvalidOperation("random source failed");
  bytes[6] = static_cast<uint8_t>((bytes[6] & 0x0F) | 0x40);  // version 4
  bytes[8] = static_cast<uint8_t>((bytes[8] & 0x3F) | 0x80);  // RFC 4122 variant
  return HashUtils::ToHex(std::span<const uint8_t>(bytes, sizeof bytes));
}

int32_t SysUtil::MilliSecToFps(int64_t time) {
  const auto t = static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(time)));
  // Integer division drops the fraction: 16 ms gives 62, and times from 1001 ms up to the 32-bit
  // limit give 0. Zero is caught first to avoid dividing by it.
  return t == 0 ? 0 : 1000 / t;
}

// 60 gives 16, and converting that back gives 62, so the two conversions are not exact inverses.
int64_t SysUtil::FpsToMilliSec(int32_t fps) { return fps == 0 ? 0 : 1000 / fps; }

// A tick is 100 nanoseconds, so 10,000 make a millisecond; 25,000 ticks give 2.
int64_t SysUtil::TickToMilliSec(int64_t tick) { return tick / 10000; }

int64_t SysUtil::MilliSecToTick(int64_t time) {
  int64_t out = 0;
  if (__builtin_mul_overflow(time, int64_t{10000}, &out)) errors::Overflow();
  return out;
}

float SysUtil::MilliSecToSec(int64_t ms) { return static_cast<float>(ms) / 1000.0f; }

int64_t SysUtil::SecToMilliSec(float s) {
  // The product is rounded to float before the checked conversion, so large values carry only
  // float precision.
  const float ms = s * 1000.0f;
  return checked::ToInt64(static_cast<double>(ms));
}

std::string SysUtil::GetAddr(const std::string& ip, int32_t port) { return ip + ":" + std::to_string(port); }

std::string SysUtil::GetMD5Str(std::string_view str) {
  std::vector<uint8_t> ascii;
  ascii.reserve(str.size());
  for (size_t i = 0; i < str.size();) {
    char32_t c = Utf8::Next(str, i);
    if (c < 0x80) {
      ascii.push_back(static_cast<uint8_t>(c));
    } else {
      ascii.push_back('?');
      if (c >= 0x10000) ascii.push_back('?');  // two UTF-16 units
    }
  }
  return HashUtils::MD5(std::span<const uint8_t>(ascii.data(), ascii.size()));
}

namespace {
locale_t Utf8Ctype() {
  static locale_t loc = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
  return loc;
}

bool IsTrimSpace(char32_t c) {
  // Covers the Unicode blanks as well as the ASCII ones, including the no-break space (0xA0) and
  // the ideographic space (0x3000).
  return c == U' ' || (c >= 0x09 && c <= 0x0D) || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}
}  // namespace

std::string SysUtil::GetPureStr(std::string_view txt) {
  // Decoding first lets the trim step back from the end by whole characters instead of bytes.
  std::vector<char32_t> cps;
  for (size_t i = 0; i < txt.size();) cps.push_back(Utf8::Next(txt, i));
  size_t b = 0, e = cps.size();
  while (b < e && IsTrimSpace(cps[b])) ++b;
  while (e > b && IsTrimSpace(cps[e - 1])) --e;
  std::string out;
  locale_t loc = Utf8Ctype();
  for (size_t k = b; k < e; ++k) {
    char32_t c = cps[k];
    if (c < 0x80) {
      if (c >= U'A' && c <= U'Z') c += 32;
    } else if (loc != static_cast<locale_t>(nullptr)) {
      c = static_cast<char32_t>(towlower_l(static_cast<wint_t>(c), loc));
    }
    // Runs after the trim, so outer blanks vanish while inner ones become '_': " Foo-Bar Baz "
    // gives "foo_bar_baz". An outer '-' is not a blank and survives as '_'.
    if (c == U'\t' || c == U' ' || c == U'-') c = U'_';
    Utf8::Append(out, c);
  }
  return out;
}

// Case, outer blanks and the choice of separator do not matter: "A b" equals "a-B", as both become
// "a_b".
bool SysUtil::StrPureEqual(std::string_view txt1, std::string_view txt2) { return GetPureStr(txt1) == GetPureStr(txt2); }

bool SysUtil::DetectEnterKeyInStr(std::string_view str) { return !str.empty() && str.back() == '\n'; }

std::string SysUtil::RmEnterKeyInStr(std::string_view str) {
  size_t e = str.size();
  while (e > 0 && (str[e - 1] == '\n' || str[e - 1] == '\r')) --e;
  return std::string(str.substr(0, e));
}

// The tolerance is absolute, so it does not grow with the values. NaN equals nothing, and neither
// do two equal infinities, whose difference is NaN.
bool SysUtil::IsEqual(float f1, float f2) { return std::fabs(f1 - f2) < 0.00001f; }

bool SysUtil::IsEqualXZ(const engine::Vector3& v1, const engine::Vector3& v2) {
  return IsEqual(v1.x, v2.x) && IsEqual(v1.z, v2.z);
}

bool SysUtil::IsEqual(const engine::Vector3& v1, const engine::Vector3& v2) {
  return IsEqual(v1.x, v2.x) && IsEqual(v1.y, v2.y) && IsEqual(v1.z, v2.z);
}

engine::Vector3 SysUtil::MakeOrientation(const engine::Vector3& target, const engine::Vector3& from) {
  engine::Vector3 d = target - from;
  // Height is dropped before normalising, so the result has full length in the horizontal plane:
  // an offset of (3, 9, 4) gives (0.6, 0, 0.8).
  d.y = 0;
  return d.normalized();
}

void SysUtil::DrawDebugBounds(const engine::Bounds& bound, const engine::Matrix4x4& mtx, const engine::Color& col) {
  if (!isDebug) return;
  const engine::Vector3 lo = bound.min(), hi = bound.max();
  // Corner k has x from bit 0, y from bit 1 and z from bit 2 (clear: min, set: max).
  engine::Vector3 c[8];
  for (int k = 0; k < 8; ++k) {
    // Corners are transformed one by one because a rotated box is no longer described by its min
    // and max alone.
    c[k] = mtx.MultiplyPoint({(k & 1) ? hi.x : lo.x, (k & 2) ? hi.y : lo.y, (k & 4) ? hi.z : lo.z});
  }
  const auto& drawLine = GameUtils::GetSceneServices().drawLine;
  // An edge joins two corners that differ in one bit.
  for (int k = 0; k < 8; ++k) {
    for (int bit = 1; bit < 8; bit <<= 1) {
      // Drawing only from the corner whose bit is clear visits each edge once: 8 corners with 3
      // bits make 24 pairs, of which 12 pass.
      if ((k & bit) == 0) drawLine(c[k], c[k | bit], col, 0.0f);
    }
  }
}

std::shared_ptr<engine::GameObject> SysUtil::CreateEmptyGameObj(const std::string& name) {
  auto go = engine::GameObject::Create(name);
  engine::Object::DontDestroyOnLoad(go);
  return go;
}

bool SysUtil::RaycastPlane(const engine::Ray& ray, const engine::Plane& plane, engine::Vector3& pos) {
  pos = engine::Vector3::zero();
  float enter = 0;
  if (!plane.Raycast(ray, enter)) return false;
  pos = ray.origin + ray.direction * enter;
  return true;
}

bool SysUtil::RaycastPlane(const engine::Vector3& from, const engine::Vector3& dir, const engine::Plane& plane,
                           engine::Vector3& pos) {
  return RaycastPlane(engine::Ray(from, dir), plane, pos);
}
}  // namespace Utils

bool EmojiUtils::IsEmoji(int32_t code) {
  struct Range {
    int32_t lo, hi;
  };
  // Both ends of a range are included. The last entry accepts every code from 0x10000 up, and the
  // surrogate entry serves callers that pass single UTF-16 units.
  static constexpr Range kRanges[] = {
      {0x2000, 0x200F}, {0x2028, 0x202F}, {0x203C, 0x203C}, {0x2049, 0x2049}, {0x205F, 0x205F},
      {0x2065, 0x206F}, {0x2100, 0x214F}, {0x2300, 0x23FF}, {0x2600, 0x27BF}, {0x2900, 0x297F},
      {0x2B00, 0x2BFF}, {0x303D, 0x303D}, {0x3200, 0x32FF}, {0xD800, 0xDFFF}, {0xE000, 0xF8FF},
      {0xFE00, 0xFE0F}, {0x10000, INT32_MAX},
  };
  for (const auto& r : kRanges) {
    if (code >= r.lo && code <= r.hi) return true;
  }
  return false;
}

bool EmojiUtils::HasEmoji(std::string_view str) {
  for (size_t i = 0; i < str.size();) {
    char32_t c = Utf8::Next(str, i);
    // A supplementary character is two surrogate units, both inside D800-DFFF.
    if (c >= 0x10000) return true;
    // Next never returns a surrogate, so here the surrogate range cannot match. Invalid bytes
    // arrive as U+FFFD, which lies in none of the ranges and does not count as an emoji.
    if (IsEmoji(static_cast<int32_t>(c))) return true;
  }
  return false;
}
