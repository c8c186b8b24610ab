/*
 * Turns member values of an object into text and fills "{$...}" templates with them. Format first
 * gathers the placeholders of the template, then reads each value through GetFieldValue or
 * GetListFieldMemberValue, passes it through GetFormatValue and replaces it in a working copy. A
 * value that cannot be read is nullopt and leaves its placeholder in the text, while a bad number
 * format or list index raises an error to the caller.
 */
#include "core/ConfigUtil.h"

#include <regex>
#include <vector>

#include "core/ConfigBase.h"
#include "core/DotNetFormat.h"
#include "engine/runtime/Log.h"

void ConfigUtil::LogError(const std::string& text) { engine::Debug::LogError(text); }
void ConfigUtil::LogWarning(const std::string& text) { engine::Debug::LogWarning(text); }

std::optional<std::string> ConfigUtil::GetFieldValue(const ObjRef& obj, const std::string& fieldName) {
  if (obj.isNull()) return std::nullopt;
  try {
    const engine::TypeInfo* declaring = nullptr;
    const engine::FieldInfo* f = FindMember(*obj.type, fieldName, false, &declaring);
    // The property is tried only when there is no field of that name, so a field hides a property.
    // The search also sets the declaring type, which ReadMember needs.
    if (!f) f = FindMember(*obj.type, fieldName, true, &declaring);
    if (!f) return std::nullopt;
    Value v = ReadMember(obj, *f, *declaring);
    if (v.isNull()) return std::nullopt;
    return v.toString();
  } catch (const ScriptError&) {
    return std::nullopt;
  }
}

std::optional<std::string> ConfigUtil::GetListFieldMemberValue(const ObjRef& obj, const std::string& fieldName,
                                                               int32_t memberIndex,
                                                               const std::string& memberFieldName) {
  if (obj.isNull()) return std::nullopt;
  return ArrayUtils::GetListFieldMemberValue(obj, fieldName, memberIndex, memberFieldName);
}

namespace {
// The digits after the format letter; 2 when there are none.
int32_t FormatDigits(const std::string& digits) {
  if (digits.empty()) return 2;
  // At most two digits reach stoi, so it cannot overflow; "F100" raises instead.
  if (digits.size() > 2) errors::Format("Format specifier was invalid.");
  return std::stoi(digits);
}

double NumberOf(const std::string& value) {
  auto d = ConfigBase::TryParseDouble(value);
  if (!d) errors::Format();
  return *d;
}
}  // namespace

std::string ConfigUtil::GetFormatValue(const std::string& value, const std::optional<std::string>& format) {
  if (!format) return value;
  // Both patterns also accept a comma and digits after the precision, which are matched but not
  // used: "F2,8" formats as "F2".
  static const std::regex kFixed(R"(^[fF](\d*)(,\d+)?$)");
  static const std::regex kPercent(R"(^[pP%](\d*)(,\d+)?$)");
  std::smatch m;
  constexpr auto kRule = DotNetFormat::Rounding::Significant;
  if (std::regex_match(*format, m, kFixed)) return DotNetFormat::Fixed(NumberOf(value), FormatDigits(m[1].str()), kRule);
  // For example, "0.256" with "P1" becomes 25.6 and then "25.6%".
  if (std::regex_match(*format, m, kPercent)) {
    return DotNetFormat::Fixed(NumberOf(value) * 100, FormatDigits(m[1].str()), kRule) + "%";
  }
  return value;
}

std::string ConfigUtil::Format(const ObjRef& obj, const std::string& content) {
  static const std::regex kPlaceholder(R"(\{\$([^\}]+)\})");
  // The first group is greedy, so the last index is the one split off: "a[1].b[2].c" gives field
  // "a[1].b", index 2, member "c".
  static const std::regex kListMember(R"((.+)\[(\d+)\]\.(\w+))");
  std::vector<ReplacePattern> patterns;
  for (auto it = std::sregex_iterator(content.begin(), content.end(), kPlaceholder); it != std::sregex_iterator(); ++it) {
    ReplacePattern p;
    p.text = (*it)[0].str();
    std::string inner = (*it)[1].str();
    // Only the first colon separates name from format; later ones belong to the format.
    size_t colon = inner.find(':');
    p.fieldName = inner.substr(0, colon);
    if (colon != std::string::npos) p.format = inner.substr(colon + 1);
    std::smatch lm;
    if (std::regex_search(p.fieldName, lm, kListMember)) {
      p.list = true;
      std::string field = lm[1].str();
      std::string index = lm[2].str();
      p.memberFieldName = lm[3].str();
      p.fieldName = field;
      auto idx = ConfigBase::TryParseInt32(index);
      // The pattern admits only digits here, so a failed parse is reported as a number out of
      // range.
      if (!idx) errors::Overflow("Value was either too large or too small for an Int32.");
      p.index = *idx;
    }
    patterns.push_back(std::move(p));
  }
  std::string work = content;
  for (const auto& p : patterns) {
    std::optional<std::string> value = p.list ? GetListFieldMemberValue(obj, p.fieldName, p.index, p.memberFieldName)
                                              : GetFieldValue(obj, p.fieldName);
    if (!value) continue;
    const std::string replacement = GetFormatValue(*value, p.format);
    size_t pos = 0;
    // The search resumes after the inserted text, so a value that contains its own placeholder
    // cannot loop forever. All occurrences go in one pass, and a repeated pattern later finds
    // nothing left.
    while ((pos = work.find(p.text, pos)) != std::string::npos) {
      work.replace(pos, p.text.size(), replacement);
      pos += replacement.size();
    }
  }
  return work;
}
