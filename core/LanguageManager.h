#pragma once
// The player's language and every user-visible text of the native side. Texts are looked up by
// key in one table built from per-language text resources: English first, the chosen
// language over it, so that a key missing from a translation shows its English text. A
// built-in table of pre-login texts serves the screens shown before any download.
//
// Language text resource: entries "key BEL value" ended by CR LF (or a lone LF); in a value
// "</br>" and backslash-n stand for line breaks.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "core/ConfigRows.h"
#include "core/value/Value.h"

struct LanguageConfig {
  std::string id;
  std::string value;
};

class LanguageManager {
 public:
  static constexpr const char* BASE_LANGUAGE = "English";
  static constexpr const char* EN = "English";
  static constexpr const char* DE = "German";
  static constexpr const char* FR = "French";
  static constexpr const char* RE = "Russian";
  static constexpr const char* CH = "Chinese(Simplified)";
  static constexpr const char* JP = "Japanese";

  // Debug marking of texts (set by the developer login view).
  static bool DebugKey;

  // Created on first use; the constructor loads the pre-login table.
  static LanguageManager& Instance();
  static void ResetForTests();  // drops the instance and clears DebugKey

  LanguageManager();

  // The language name for a device language without a saved choice.
  static std::string LanguageOfDevice(const std::string& deviceLanguage);

  void Init();
  void SetLanguage(const std::string& language);
  std::string GetLanguage(const std::string& id, bool enableDeubg) const;
  // The text of listID used as a composite format; nullopt (and an error log) when the
  // format fails.
  std::optional<std::string> GetLanguageText(const std::string& listID, const Args& args) const;
  std::string GetDebugLan(const std::string& result, const std::string& id, bool enableDeubg) const;
  std::string GetPreLanguage(const std::string& id, const std::string& language = "") const;
  // No built-in table is supplied: the id itself comes back.
  std::string GetSystemLanguage(const std::string& languageId);
  std::string GetCurLanguageCode(const std::string& lang) const;
  std::string GetFaqLanguageCode() const;
  void InitSystemLanguage() {}

  // Parses one language text into the table (entries replace those of the same key).
  void LoadLanguageText(std::string_view text);

  std::unordered_map<std::string, LanguageConfig> languageDic;
  std::optional<std::string> language;  // unset until Init
  std::string systemLanguage;
  std::unordered_map<std::string, std::unordered_map<std::string, std::string>> systemLangDic;
  std::unordered_map<std::string, std::shared_ptr<PreLanguageConfig>> preLangDic;

  // .NET composite formatting ("{0}", "{1,5}", "{0:F2}", "{{"): FormatException on a bad
  // format or an index outside the arguments, ArgumentNullException for a null array.
  static std::string FormatComposite(const std::string& format, const Args& args);

 private:
  bool Marking(bool enableDeubg) const { return enableDeubg && DebugKey; }
  void LoadLanguage(const std::string& name);
};
