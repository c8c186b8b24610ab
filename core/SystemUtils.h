#pragma once
// Small shared services: guarded callbacks (EventHelper), assertions, unit conversions and
// text helpers (Utils::SysUtil), name constants (Util) and the emoji test (EmojiUtils).
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "engine/math/Math.h"
#include "engine/runtime/Input.h"

namespace engine {
class GameObject;
}  // namespace engine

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
  static bool isDebug;  // enables Assert, DebugBreak and DrawDebugBounds; default true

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

  // The 12 edges of the box as debug lines in `col`, each corner transformed by `mtx` as a
  // point; only while isDebug is set. The lines go to the debug-line sink of the scene
  // helpers (seen only in an editor).
  static void DrawDebugBounds(const engine::Bounds& bound, const engine::Matrix4x4& mtx, const engine::Color& col);
  // The same number in the other type.
  static engine::KeyCode TransKeyToKeyCode(int32_t key) { return static_cast<engine::KeyCode>(key); }
  static int32_t TransKeyCodeToKey(engine::KeyCode key) { return static_cast<int32_t>(key); }
  // A new empty scene object with that name, kept across scene loads.
  static std::shared_ptr<engine::GameObject> CreateEmptyGameObj(const std::string& name);
  // `pos` is set to zero first; on a hit in front of the ray's origin it becomes
  // origin + direction * distance and the result is true.
  static bool RaycastPlane(const engine::Ray& ray, const engine::Plane& plane, engine::Vector3& pos);
  // The same for the ray from `from` along `dir` (normalised by the ray).
  static bool RaycastPlane(const engine::Vector3& from, const engine::Vector3& dir, const engine::Plane& plane,
                           engine::Vector3& pos);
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
