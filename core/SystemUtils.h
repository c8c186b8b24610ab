#pragma once
// Small shared services: guarded callbacks (EventHelper), assertions, unit conversions and
// text helpers (Utils::SysUtil), name constants (Util) and the emoji test (EmojiUtils).
#include <cstdint>
#include <exception>
#include <functional>
#include <string>
#include <string_view>

#include "engine/math/Math.h"

// Runs optional callbacks and keeps their exceptions from spreading: an exception is written
// in full to the engine's error log (not gated by the log switch) and the call returns.
class EventHelper {
 public:
  static EventHelper& Instance();

  void Do(const std::function<void()>& action) { Guard([&] { action(); }, static_cast<bool>(action)); }
  template <class T1>
  void Do(const std::function<void(T1)>& action, T1 t1) {
    Guard([&] { action(t1); }, static_cast<bool>(action));
  }
  template <class T1, class T2>
  void Do(const std::function<void(T1, T2)>& action, T1 t1, T2 t2) {
    Guard([&] { action(t1, t2); }, static_cast<bool>(action));
  }
  template <class T1, class T2, class T3>
  void Do(const std::function<void(T1, T2, T3)>& action, T1 t1, T2 t2, T3 t3) {
    Guard([&] { action(t1, t2, t3); }, static_cast<bool>(action));
  }
  template <class T1, class T2, class T3, class T4>
  void Do(const std::function<void(T1, T2, T3, T4)>& action, T1 t1, T2 t2, T3 t3, T4 t4) {
    Guard([&] { action(t1, t2, t3, t4); }, static_cast<bool>(action));
  }

  // Writes the exception ("Type: message" and its stack text) to the engine's error log.
  static void DoException(const std::exception& ex);

 private:
  EventHelper() = default;
  template <class F>
  void Guard(F&& f, bool present) {
    if (!present) return;
    try {
      f();
    } catch (const std::exception& ex) {
      DoException(ex);
    } catch (...) {
      DoUnknownException();
    }
  }
  static void DoUnknownException();
};

namespace Utils {
class SysUtil {
 public:
  static bool isDebug;  // enables Assert and DebugBreak; default true

  static void Assert(bool val, const std::string& msg);
  static void DebugBreak();
  // 32 lower-case hexadecimal digits, no separators.
  static std::string CreateGUID();
  static int32_t MilliSecToFps(int64_t time);
  static int64_t FpsToMilliSec(int32_t fps);
  static int64_t TickToMilliSec(int64_t tick);
  // Checked: OverflowException outside the 64-bit range.
  static int64_t MilliSecToTick(int64_t time);
  static float MilliSecToSec(int64_t ms);
  // Checked: OverflowException for NaN, infinities and values outside the 64-bit range.
  static int64_t SecToMilliSec(float s);
  static std::string GetAddr(const std::string& ip, int32_t port);
  // MD5 of the ASCII encoding (every UTF-16 unit outside ASCII becomes '?').
  static std::string GetMD5Str(std::string_view str);
  // Lower-cased, trimmed, then every tab, blank and '-' replaced by '_'.
  static std::string GetPureStr(std::string_view txt);
  static bool StrPureEqual(std::string_view txt1, std::string_view txt2);
  static bool DetectEnterKeyInStr(std::string_view str);
  static std::string RmEnterKeyInStr(std::string_view str);
  static bool IsEqual(float f1, float f2);
  static bool IsEqualXZ(const engine::Vector3& v1, const engine::Vector3& v2);
  static bool IsEqual(const engine::Vector3& v1, const engine::Vector3& v2);
  // (target - from) with y set to 0, normalised.
  static engine::Vector3 MakeOrientation(const engine::Vector3& target, const engine::Vector3& from);
};
}  // namespace Utils

class Util {
 public:
  static constexpr const char* ResourcesPrefab = "Prefabs/";
  static constexpr const char* Item = "xinShouSanXiaoItem";
  static constexpr const char* Item_bg = "xinShouSanXiaoFrameItem";
  static constexpr const char* Pressed = "Pressed";
  static constexpr const char* Exit = "Exit";
};

class EmojiUtils {
 public:
  static bool IsEmoji(int32_t code);
  // True when any UTF-16 unit of the text lies in an emoji or symbol range (characters
  // outside the basic plane are caught through their surrogate units).
  static bool HasEmoji(std::string_view str);
};

// UTF-8 helpers shared by the text utilities.
namespace Utf8 {
// Decodes one code point at `i` and advances; an invalid sequence yields U+FFFD for one byte.
char32_t Next(std::string_view s, size_t& i);
void Append(std::string& out, char32_t c);
}  // namespace Utf8
