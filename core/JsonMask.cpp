#include "core/JsonMask.h"

#include <algorithm>
#include <regex>

#include <nlohmann/json.hpp>

namespace JsonMask {

namespace {

using Json = nlohmann::ordered_json;

// Nesting limit of JSON texts held in strings; deeper ones are masked by pattern.
constexpr int kMaxEmbedded = 8;

std::string MaskByPattern(std::string text, const std::vector<std::string>& keys);

bool IsKey(const std::string& k, const std::vector<std::string>& keys) {
  return std::find(keys.begin(), keys.end(), k) != keys.end();
}

void MaskValue(Json& j, const std::vector<std::string>& keys, int depth);

// A string that holds a JSON object or array is masked inside and written back.
void MaskString(Json& j, const std::vector<std::string>& keys, int depth) {
  const std::string& s = j.get_ref<const std::string&>();
  auto first = s.find_first_not_of(" \t\r\n");
  if (first == std::string::npos || (s[first] != '{' && s[first] != '[')) return;
  if (depth >= kMaxEmbedded) {
    j = MaskByPattern(s, keys);
    return;
  }
  Json inner = Json::parse(s, nullptr, false);
  if (inner.is_discarded()) {
    j = MaskByPattern(s, keys);
    return;
  }
  MaskValue(inner, keys, depth + 1);
  j = inner.dump(-1, ' ', false, Json::error_handler_t::replace);
}

void MaskValue(Json& j, const std::vector<std::string>& keys, int depth) {
  if (j.is_object()) {
    for (auto& [k, v] : j.items()) {
      if (IsKey(k, keys)) v = kMask;
      else MaskValue(v, keys, depth);
    }
  } else if (j.is_array()) {
    for (auto& v : j) MaskValue(v, keys, depth);
  } else if (j.is_string()) {
    MaskString(j, keys, depth);
  }
}

std::string EscapeRegex(const std::string& s) {
  static const std::regex special(R"([.^$|()\[\]{}*+?\\])");
  return std::regex_replace(s, special, R"(\$&)");
}

std::string MaskByPattern(std::string text, const std::vector<std::string>& keys) {
  for (const auto& key : keys) {
    const std::string k = EscapeRegex(key);
    // Escaped form first: \"key\":\"value\" (value up to the next \" or the end).
    std::regex escaped("(\\\\+\"" + k + "\\\\+\"\\s*:\\s*\\\\+\")(.*?)(\\\\+\"|$)");
    text = std::regex_replace(text, escaped, std::string("$1") + kMask + "$3");
    // Plain string form: "key":"value" with escapes inside the value.
    std::regex plain("(\"" + k + "\"\\s*:\\s*\")((?:[^\"\\\\]|\\\\.)*)(\"?)");
    text = std::regex_replace(text, plain, std::string("$1") + kMask + "\"");
    // Plain bare value: "key":123 or "key":true.
    std::regex bare("(\"" + k + "\"\\s*:\\s*)([^\"\\s,}\\]][^,}\\]]*)");
    text = std::regex_replace(text, bare, std::string("$1") + "\"" + kMask + "\"");
  }
  return text;
}

}  // namespace

std::string Mask(const std::string& text, const std::vector<std::string>& keys) {
  Json j = Json::parse(text, nullptr, false);
  if (j.is_discarded()) return MaskByPattern(text, keys);
  MaskValue(j, keys, 0);
  return j.dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace JsonMask
