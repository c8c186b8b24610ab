#include "core/ConfigBase.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <limits>

namespace {
bool IsSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

std::string_view Trim(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && IsSpace(s[b])) ++b;
  while (e > b && IsSpace(s[e - 1])) --e;
  return s.substr(b, e - b);
}

// A decimal number in the invariant culture: optional sign, digits with an optional point,
// optional exponent; also the culture's "Infinity", "-Infinity" and "NaN".
template <class F>
std::optional<F> ParseFloating(std::string_view s) {
  std::string_view t = Trim(s);
  if (t == "Infinity" || t == "+Infinity") return std::numeric_limits<F>::infinity();
  if (t == "-Infinity") return -std::numeric_limits<F>::infinity();
  if (t == "NaN") return std::numeric_limits<F>::quiet_NaN();
  bool neg = false;
  if (!t.empty() && (t[0] == '+' || t[0] == '-')) {
    neg = t[0] == '-';
    t.remove_prefix(1);
  }
  if (t.empty() || !(std::isdigit(static_cast<unsigned char>(t[0])) || t[0] == '.')) return std::nullopt;
  F v{};
  auto [ptr, ec] = std::from_chars(t.data(), t.data() + t.size(), v, std::chars_format::general);
  if (ptr != t.data() + t.size()) return std::nullopt;
  if (ec == std::errc::result_out_of_range) {
    // Too large overflows to infinity; too small underflows to zero.
    bool big = false;
    for (char c : t) {
      if (c == 'e' || c == 'E') break;
      if (c >= '1' && c <= '9') big = true;
    }
    size_t e = t.find_first_of("eE");
    if (e != std::string_view::npos && e + 1 < t.size() && t[e + 1] == '-') big = false;
    v = big ? std::numeric_limits<F>::infinity() : F(0);
  } else if (ec != std::errc()) {
    return std::nullopt;
  }
  return neg ? -v : v;
}
}  // namespace

void ConfigBase::Init(const std::vector<std::string>& key, const std::vector<std::string>& data) {
  const size_t n = std::min(key.size(), data.size());
  dataDic.reserve(n);
  for (size_t i = 0; i < n; ++i) dataDic[key[i]] = data[i];
  ReadData();
}

std::string ConfigBase::ReadString(const std::string& key) const {
  auto it = dataDic.find(key);
  return it == dataDic.end() ? std::string() : it->second;
}

std::string ConfigBase::ReadDataByKey(const std::string& key) const {
  if (key.empty()) return "";
  return ReadString(key);
}

int32_t ConfigBase::ReadInt(const std::string& key) const {
  auto it = dataDic.find(key);
  if (it == dataDic.end()) return 0;
  return TryParseInt32(it->second).value_or(0);
}

float ConfigBase::ReadFloat(const std::string& key) const {
  auto it = dataDic.find(key);
  if (it == dataDic.end()) return 0;
  return TryParseFloat(it->second).value_or(0.0f);
}

bool ConfigBase::TryReadOneStringAndIntToTempData(const std::string& stringValueKey, const std::string& intValueKey) {
  tempStringValue = ReadString(stringValueKey);
  tempIntValue = ReadInt(intValueKey);
  return !tempStringValue.empty() && tempIntValue > 0;
}

bool ConfigBase::TryReadOneStringAndFloatToTempData(const std::string& stringValueKey, const std::string& intValueKey) {
  tempStringValue = ReadString(stringValueKey);
  tempFloatValue = ReadFloat(intValueKey);
  return !tempStringValue.empty();
}

std::optional<int32_t> ConfigBase::TryParseInt32(std::string_view s) {
  std::string_view t = Trim(s);
  if (!t.empty() && t[0] == '+') t.remove_prefix(1);
  if (t.empty() || t[0] == '+') return std::nullopt;
  int32_t v = 0;
  auto [ptr, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
  if (ec != std::errc() || ptr != t.data() + t.size()) return std::nullopt;
  return v;
}

std::optional<float> ConfigBase::TryParseFloat(std::string_view s) { return ParseFloating<float>(s); }
std::optional<double> ConfigBase::TryParseDouble(std::string_view s) { return ParseFloating<double>(s); }
