/*
 * Keeps the two process-wide managers and does the untyped part of table loading for the typed
 * parse in the header. A table request asks Lookup for a cached table under the row class's name,
 * then Lines for the text; the header code parses that and stores the result in dataDic_.
 * SplitLines and SplitFields only cut text. Apart from that path, idDic leads from a configuration
 * id to the bundle GetResourceConfig reads from.
 */
#include "core/ConfigManager.h"

#include <cstring>

#include "core/Services.h"

const std::vector<char> ConfigManager::Comma = {','};
const std::vector<char> ConfigManager::Semicolon = {';'};
const std::vector<char> ConfigManager::Comma_Semicolon = {',', ';'};

namespace {
std::unique_ptr<ConfigManager>& InstanceSlot() {
  // A function-local static is built on first use, so creation does not depend on the order in
  // which other files' statics start.
  static std::unique_ptr<ConfigManager> m;
  return m;
}
std::unique_ptr<ConfigManager>& PreInstanceSlot() {
  static std::unique_ptr<ConfigManager> m;
  return m;
}
}  // namespace

ConfigManager& ConfigManager::CreateInstance(LineProvider provider) {
  auto& slot = InstanceSlot();
  if (!slot) slot = std::make_unique<ConfigManager>(std::move(provider));
  return *slot;
}

ConfigManager& ConfigManager::CreatePreInstance(LineProvider provider) {
  auto& slot = PreInstanceSlot();
  if (!slot) slot = std::make_unique<ConfigManager>(std::move(provider));
  return *slot;
}

ConfigManager* ConfigManager::Instance() { return InstanceSlot().get(); }
ConfigManager* ConfigManager::PreInstance() { return PreInstanceSlot().get(); }
void ConfigManager::DestorInstance() { InstanceSlot().reset(); }

void ConfigManager::ResetForTests() {
  InstanceSlot().reset();
  PreInstanceSlot().reset();
}

void ConfigManager::AddAB(const std::vector<std::string>& manifestNames, const std::string& abName) {
  for (const auto& name : manifestNames) idDic[name] = abName;
}

void ConfigManager::AddConfigEditor(const std::vector<std::string>& resourceKeys, const std::string& abName) {
  for (const auto& key : resourceKeys) idDic[key] = abName;
}

Value ConfigManager::GetResourceConfig(const std::string& id) const {
  auto it = idDic.find(id);
  if (it == idDic.end()) return Value();
  return Services::Resources().GetResource(it->second, id);
}

std::shared_ptr<const void> ConfigManager::Lookup(const std::string& name, Shape shape) {
  auto it = dataDic_.find(name);
  if (it == dataDic_.end()) return nullptr;
  if (it->second.shape == shape) return it->second.table;
  // Tables are stored as const void and the caller casts back to the type it asked for, so another
  // shape must count as a miss. List and map share one name, so asking for them in turn parses the
  // text again each time.
  dataDic_.erase(it);
  return nullptr;
}

std::optional<ConfigText> ConfigManager::Lines(const std::string& id) {
  // Calling an empty std::function throws; nullopt instead makes the table look absent, and the
  // getters return null.
  if (!function) return std::nullopt;
  return function(id);
}

std::vector<std::string> ConfigManager::SplitLines(std::string_view text) {
  std::vector<std::string> lines;
  const char* p = text.data();
  const char* end = p + text.size();
  while (p < end) {
    const char* q = p;
    while (q < end && *q != '\r' && *q != '\n') ++q;
    // For "a\r\nb" the LF right after the CR gives an empty piece, which is skipped, leaving "a"
    // and "b".
    if (q > p) lines.emplace_back(p, static_cast<size_t>(q - p));
    p = q + 1;
  }
  return lines;
}

std::vector<std::string> ConfigManager::SplitFields(std::string_view line) {
  std::vector<std::string> fields;
  size_t from = 0;
  for (;;) {
    size_t bar = line.find('|', from);
    if (bar == std::string_view::npos) {
      // The rest after the last bar counts even when empty: "a||" gives "a", "", "" and an empty
      // line gives one empty field.
      fields.emplace_back(line.substr(from));
      return fields;
    }
    fields.emplace_back(line.substr(from, bar - from));
    from = bar + 1;
  }
}
