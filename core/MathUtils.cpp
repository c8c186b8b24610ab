/*
 * Numeric and string-array helpers that return new values and leave their inputs unchanged. Range
 * failures are raised through errors::Overflow or checked::ToInt32 instead of wrapping. The one
 * piece of shared state read here is the DiamondToTime rate, which Time2Diamond needs non-zero to
 * give a charge.
 */
#include "core/MathUtils.h"

#include <cmath>
#include <cstdlib>

#include "engine/value/ScriptError.h"

namespace Framework::Util {
double MathUtil::Round(double value, int32_t digit) {
  const double p = std::pow(10.0, digit);
  // With digit 2, 3.14159 becomes 314.159, floors to 314 and returns 3.14; with digit 0, -2.5
  // gives -2.
  return std::floor(p * value + 0.5) / p;
}
double MathUtil::Ceiling(double v) { return std::ceil(v); }
double MathUtil::Floor(double v) { return std::floor(v); }
double MathUtil::Truncate(double v) { return std::trunc(v); }

std::vector<int32_t> MathUtil::RandomInt(int32_t, bool) { return {}; }

std::vector<std::string> MathUtil::MergerArray(const std::vector<std::string>& First,
                                               const std::vector<std::string>& Second) {
  std::vector<std::string> out(First);
  out.insert(out.end(), Second.begin(), Second.end());
  return out;
}

std::vector<std::string> MathUtil::MergerArray(const std::vector<std::string>& Source, const std::string& str) {
  std::vector<std::string> out(Source);
  out.push_back(str);
  return out;
}

std::vector<std::string> MathUtil::SplitArray(const std::vector<std::string>& Source, int32_t StartIndex,
                                              int32_t EndIndex) {
  // Test order matters: once EndIndex >= StartIndex >= 0 holds, the cast to size_t cannot turn a
  // negative index into a huge one.
  if (EndIndex < StartIndex || StartIndex < 0 || static_cast<size_t>(EndIndex) >= Source.size()) return {};
  return std::vector<std::string>(Source.begin() + StartIndex, Source.begin() + EndIndex + 1);
}

std::vector<std::string> MathUtil::MergerArray(const std::vector<std::string>& First, int32_t byteLen) {
  if (byteLen < 0) errors::Overflow("Arithmetic operation resulted in an overflow.");
  const size_t n = static_cast<size_t>(byteLen);
  if (n < First.size()) return std::vector<std::string>(First.end() - static_cast<std::ptrdiff_t>(n), First.end());
  // Padding goes in front: a, b, c with byteLen 5 gets two " " entries first, while byteLen 2 took
  // the branch above and kept b, c.
  std::vector<std::string> out(n - First.size(), " ");
  out.insert(out.end(), First.begin(), First.end());
  return out;
}

bool MathUtil::IsEqual(float f1, float f2) { return std::fabs(f1 - f2) < 0.00001f; }

bool MathUtil::IsEqual(const engine::Vector3& v1, const engine::Vector3& v2) {
  return IsEqual(v1.x, v2.x) && IsEqual(v1.y, v2.y) && IsEqual(v1.z, v2.z);
}

bool MathUtil::IsPowerOfTwo(int32_t v) {
  // Unsigned arithmetic keeps v - 1 defined for INT32_MIN and lets 0 wrap to all ones.
  const auto u = static_cast<uint32_t>(v);
  return (u & (u - 1u)) == 0;
}
}  // namespace Framework::Util

int32_t MathUtils::GetMapDistance(int32_t startX, int32_t startY, int32_t endX, int32_t endY) {
  // Widened before subtracting, since the gap between two int32 values can reach 4294967295.
  const int64_t d = std::llabs(static_cast<int64_t>(startX) - endX) + std::llabs(static_cast<int64_t>(startY) - endY);
  if (d > INT32_MAX) errors::Overflow("Arithmetic operation resulted in an overflow.");
  return static_cast<int32_t>(d);
}

int32_t MathUtils::Time2Diamond(float, float time) {
  // Written as a negated test so that a NaN time also returns 0.
  if (!(time > 0) || DiamondToTime == 0) return 0;
  // A started unit counts whole: time 61 at rate 60 gives 2.
  const double q = std::ceil(static_cast<double>(time) / DiamondToTime);
  return checked::ToInt32(q);
}

int32_t MathUtils::Resource2Diamond(const std::vector<std::vector<int32_t>>* costRes) {
  if (!costRes) errors::NullReference();
  return 0;
}

engine::Vector4 VectorHelpers::Sin(const engine::Vector4& v) {
  return {std::sin(v.x), std::sin(v.y), std::sin(v.z), std::sin(v.w)};
}

engine::Vector4 VectorHelpers::Pow(const engine::Vector4& v, const engine::Vector4& e) {
  return {std::pow(v.x, e.x), std::pow(v.y, e.y), std::pow(v.z, e.z), std::pow(v.w, e.w)};
}
