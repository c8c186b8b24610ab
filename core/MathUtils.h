#pragma once
// Arithmetic helpers: decimal rounding and string-array joining, cutting and padding
// (Framework::Util::MathUtil), the game-economy helpers the scripts reach (MathUtils), and
// component-wise vector operations (VectorHelpers).
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/value/Value.h"
#include "engine/math/Math.h"

namespace Framework::Util {
class MathUtil {
 public:
  MathUtil() = default;
  // floor(10^digit * value + 0.5) / 10^digit in double precision: halves go upward.
  static double Round(double value, int32_t digit);
  static double Ceiling(double v);
  static double Floor(double v);
  static double Truncate(double v);
  static std::vector<int32_t> RandomInt(int32_t length, bool isSeed);
  template <class T>
  static std::vector<T>& randomize(std::vector<T>& arr, bool) {
    return arr;
  }
  static std::vector<std::string> MergerArray(const std::vector<std::string>& First, const std::vector<std::string>& Second);
  static std::vector<std::string> MergerArray(const std::vector<std::string>& Source, const std::string& str);
  // Entries StartIndex..EndIndex inclusive; empty when the range is reversed or outside.
  static std::vector<std::string> SplitArray(const std::vector<std::string>& Source, int32_t StartIndex, int32_t EndIndex);
  // Exactly byteLen entries: the last byteLen of First, or First preceded by " " entries.
  // A negative byteLen raises OverflowException (an array cannot have a negative length).
  static std::vector<std::string> MergerArray(const std::vector<std::string>& First, int32_t byteLen);
  static bool IsEqual(float f1, float f2);
  static bool IsEqual(const engine::Vector3& v1, const engine::Vector3& v2);
  // (v AND (v - 1)) == 0: true for powers of two, 0 and INT32_MIN.
  static bool IsPowerOfTwo(int32_t v);
};
}  // namespace Framework::Util

class MathUtils {
 public:
  MathUtils() = default;
  // |startX - endX| + |startY - endY|; OverflowException when it does not fit 32 bits.
  static int32_t GetMapDistance(int32_t startX, int32_t startY, int32_t endX, int32_t endY);
  // 0 when time <= 0 or while the time rate is 0 (no rate configured); otherwise the smallest
  // integer not below time / rate (OverflowException outside the 32-bit range).
  static int32_t Time2Diamond(float totalTime, float time);
  static float NormalSpeedRate() { return normalSpeedRate; }
  static void CheckParameter() {}
  static int32_t ImmediatelyComplete(float, const std::vector<std::vector<int32_t>>&) { return 0; }
  static int32_t Resource2DiamondOne(int32_t, int64_t) { return 0; }
  static int32_t Resource2Diamond(const std::vector<std::vector<int32_t>>*);
  static int32_t BattleTime(int32_t, int32_t, int32_t, int32_t, int32_t) { return 0; }
  static bool CheckUpDiamond(int64_t) { return false; }
  static bool CheckHaveEnoughRes(int32_t, int32_t) { return false; }
  static bool CheckUpLackRes(int32_t, int32_t, const std::function<void()>&) { return false; }
  static bool CheckUpLackRes2(const Value&, const Value&, const std::function<void()>&) { return true; }

  // The conversion rates are never given values: all stay 0 unless set here.
  static void SetDiamondToTimeForTests(int32_t rate) { DiamondToTime = rate; }

 private:
  static inline int32_t DiamondToGold = 0;
  static inline int32_t DiamondToWood = 0;
  static inline int32_t DiamondToStone = 0;
  static inline int32_t DiamondToIron = 0;
  static inline int32_t DiamondToOil = 0;
  static inline int32_t DiamondToTime = 0;
  static inline float normalSpeedRate = 0;
};

class VectorHelpers {
 public:
  static engine::Vector2 Mul(const engine::Vector2& a, const engine::Vector2& b) { return {a.x * b.x, a.y * b.y}; }
  static engine::Vector4 Mul(const engine::Vector4& a, const engine::Vector4& b) {
    return {a.x * b.x, a.y * b.y, a.z * b.z, a.w * b.w};
  }
  static engine::Vector4 Div(const engine::Vector4& a, const engine::Vector4& b) {
    return {a.x / b.x, a.y / b.y, a.z / b.z, a.w / b.w};
  }
  static engine::Vector4 Sin(const engine::Vector4& v);
  static engine::Vector4 Pow(const engine::Vector4& v, const engine::Vector4& e);
  static float Sum(const engine::Vector4& v) { return ((v.x + v.y) + v.z) + v.w; }
};
