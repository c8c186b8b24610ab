#pragma once
// Table helpers reachable by name from the hot-fix code: member values as text and text
// templates filled from an object's members ("{$name}", "{$name:F2}", "{$list[1].member}").
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/Reflection.h"

class ConfigUtil {
 public:
  static constexpr const char* DEFAULT_LANGUAGE = "Chinese (PRC)";

  struct ReplacePattern {
    std::string text;  // the whole placeholder
    std::string fieldName;
    std::optional<std::string> format;
    bool list = false;
    int32_t index = 0;
    std::string memberFieldName;
  };

  // Engine error / warning log, not gated by the log switch.
  static void LogError(const std::string& text);
  static void LogWarning(const std::string& text);
  static void ReleaseAsset(const std::string&, const Value&) {}
  static void RemoveAsset(const std::string&) {}

  // The text of the public field (when the type has one), else of the property; nullopt when
  // neither exists, the value is null or reading fails.
  static std::optional<std::string> GetFieldValue(const ObjRef& obj, const std::string& fieldName);
  static std::optional<std::string> GetListFieldMemberValue(const ObjRef& obj, const std::string& fieldName,
                                                            int32_t memberIndex, const std::string& memberFieldName);

  // "f"/"F" + n: the number with n decimals; "p"/"P"/"%" + n: the number times 100 with n
  // decimals and "%" (DotNetFormat's "F", 15 significant digits, halves away from zero);
  // other formats return the value unchanged. A value that is not a number
  // raises FormatException for the numeric formats. Without digits n is 2.
  static std::string GetFormatValue(const std::string& value, const std::optional<std::string>& format);
  static std::string Format(const ObjRef& obj, const std::string& content);
};
