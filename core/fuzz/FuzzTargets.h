#pragma once
// Fuzz entry points for the text readers: configuration tables, language texts and the small
// JSON reader. Each takes arbitrary bytes; the only acceptable failures are ScriptErrors.
// Used by the libFuzzer programs beside this file and by a bounded random-input test.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/ConfigManager.h"
#include "core/JSONConvert.h"
#include "core/LanguageManager.h"
#include "core/StrPart.h"
#include "core/WordFilterManager.h"

namespace corefuzz {

class FuzzRow : public ConfigBase {
 public:
  void ReadData() override {
    (void)ReadInt("a");
    (void)ReadFloat("b");
    (void)ReadString("c");
  }
};

inline void EnsureRowRegistered() {
  auto& reg = engine::TypeRegistry::Instance();
  if (!reg.Find<FuzzRow>()) reg.Register<FuzzRow, ConfigBase>("FuzzRow", "ConfigBase");
}

inline int ConfigTable(const uint8_t* data, size_t size) {
  EnsureRowRegistered();
  const std::string text(reinterpret_cast<const char*>(data), size);
  ConfigManager m([&text](const std::string&) { return std::optional(ConfigManager::SplitLines(text)); });
  try {
    auto list = m.GetConfig<FuzzRow>("t");
    (void)list;
  } catch (const ScriptError&) {
  }
  return 0;
}

inline int LanguageText(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  LanguageManager::DebugKey = false;
  // A manager without a pre-login table: only the text parser runs.
  static LanguageManager* manager = nullptr;
  if (!manager) manager = new LanguageManager();
  manager->languageDic.clear();
  manager->LoadLanguageText(text);
  for (const auto& [k, v] : manager->languageDic) {
    try {
      (void)manager->GetLanguageText(k, Args{Value(1), Value("x")});
    } catch (const ScriptError&) {
    }
  }
  return 0;
}

inline int Json(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  try {
    if (auto o = JSONConvert::DeserializeObject(text)) (void)JSONConvert::SerializeObject(o);
  } catch (const ScriptError&) {
  }
  try {
    if (auto a = JSONConvert::DeserializeArray(text)) (void)JSONConvert::SerializeArray(a);
  } catch (const ScriptError&) {
  }
  return 0;
}

inline int WordFilter(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  WordFilterManager f(text);
  (void)f.IsLegal(text);
  return 0;
}

}  // namespace corefuzz
