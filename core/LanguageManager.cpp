#include "core/LanguageManager.h"

#include <algorithm>
#include <cstring>
#include <ostream>

#include "core/ConfigManager.h"
#include "core/DotNetFormat.h"
#include "core/Global.h"
#include "core/ResourceText.h"
#include "core/Services.h"
#include "engine/runtime/DeviceProfile.h"
#include "engine/runtime/Log.h"
#include "engine/runtime/PlayerPrefs.h"

bool LanguageManager::DebugKey = false;

namespace {
std::unique_ptr<LanguageManager>& Slot() {
  static std::unique_ptr<LanguageManager> m;
  return m;
}

// The built-in text resources as configuration lines (nothing for an empty text).
std::optional<ConfigText> PreConfigText(const std::string& name) {
  std::optional<std::string> text = Services::Resources().GetBuiltinText(name);
  if (!text || text->empty()) return std::nullopt;
  return ConfigText::Split(std::move(*text));
}
}  // namespace

LanguageManager& LanguageManager::Instance() {
  auto& slot = Slot();
  if (!slot) slot = std::make_unique<LanguageManager>();
  return *slot;
}

void LanguageManager::ResetForTests() {
  Slot().reset();
  DebugKey = false;
}

LanguageManager::LanguageManager() {
  RegisterConfigRowTypes();
  ConfigManager& pre = ConfigManager::CreatePreInstance(PreConfigText);
  auto rows = pre.GetConfig<PreLanguageConfig>("Text/translate_loading");
  if (rows) {
    // A repeated key keeps its first row, as keyed tables do.
    for (const auto& row : *rows) preLangDic.emplace(row->Keys, row);
  }
}

std::string LanguageManager::LanguageOfDevice(const std::string& deviceLanguage) {
  if (deviceLanguage == "Chinese" || deviceLanguage == "ChineseSimplified" || deviceLanguage == "ChineseTraditional")
    return CH;
  return EN;
}

void LanguageManager::Init() {
  std::string saved = engine::PlayerPrefs::GetString("Language", "");
  if (saved.empty()) {
    saved = LanguageOfDevice(engine::SystemLanguageName(engine::DeviceProfile::Current().systemLanguage));
  }
  language = saved;
  engine::Debug::Log("Get Language:" + saved);
}

void LanguageManager::SetLanguage(const std::string& lang) {
  language = lang;
  languageDic.clear();
  engine::PlayerPrefs::SetString("Language", lang);
  LoadLanguage(BASE_LANGUAGE);
  if (lang != BASE_LANGUAGE) LoadLanguage(lang);
  if (Global::isUseSdk) Services::Platform().SetLanaguage(lang);
}

void LanguageManager::LoadLanguage(const std::string& name) {
  std::optional<std::string> text = CoreResources::GetTextObject(name, name);
  if (!text) {
    engine::Debug::LogError("！！！！语言包" + name + "还未配置");
    return;
  }
  LoadLanguageText(*text);
}

namespace {
size_t Find(std::string_view s, char c, size_t from) {
  if (from >= s.size()) return std::string_view::npos;
  const void* hit = std::memchr(s.data() + from, c, s.size() - from);
  return hit ? static_cast<size_t>(static_cast<const char*>(hit) - s.data()) : std::string_view::npos;
}

// Whether "</br>" starts at v[i], compared in two loads instead of a library call.
bool IsBreakTag(std::string_view v, size_t i) {
  if (v.size() - i < 5) return false;
  uint32_t head;
  std::memcpy(&head, v.data() + i, 4);
  uint32_t want;
  std::memcpy(&want, "</br", 4);
  return head == want && v[i + 4] == '>';
}

// Writes a value to `out` with "</br>" and backslash-n turned into LF, and returns its length
// (at most v.size()). One pass gives the same text as replacing every "</br>" first and every
// backslash-n after: neither pattern shares a character with the other or with LF, so no
// replacement creates or splits a match.
// lt and bs: the first '<' and the first backslash of v (npos when none).
size_t WriteUnescaped(char* out, std::string_view v, size_t lt, size_t bs) {
  constexpr size_t npos = std::string_view::npos;
  size_t n = 0;
  size_t start = 0;
  while (lt != npos || bs != npos) {
    const size_t i = std::min(lt, bs);
    size_t skip = 0;
    if (i == lt) {
      if (IsBreakTag(v, i)) skip = 5;
      lt = Find(v, '<', i + (skip ? skip : 1));
    } else {
      if (i + 1 < v.size() && v[i + 1] == 'n') skip = 2;
      bs = Find(v, '\\', i + (skip ? skip : 1));
    }
    if (skip == 0) continue;
    std::memcpy(out + n, v.data() + start, i - start);
    n += i - start;
    out[n++] = '\n';
    start = i + skip;
  }
  std::memcpy(out + n, v.data() + start, v.size() - start);
  return n + v.size() - start;
}
}  // namespace

std::ostream& operator<<(std::ostream& os, const LanguageValue& v) { return os << v.view(); }

void LanguageManager::LoadLanguageText(std::string_view text) {
  constexpr size_t npos = std::string_view::npos;
  const size_t len = text.size();
  // The next CR after the current BEL, found once per stretch of text: "the first CR after the
  // BEL anywhere later" without rescanning the rest of the text for every entry.
  size_t nextCR = 0;
  bool crKnown = false;  // nextCR holds a CR position (or npos: none left)
  size_t p = 0;
  struct Entry {
    std::string_view key;
    std::string_view value;
    uint32_t hash = 0;
    size_t end = 0;  // position of the value's terminator
  };
  // Finds the entry at p and moves p past it; false when no complete entry is left. A key with
  // LF in it is rebuilt without them in `scratch`.
  auto next = [&](Entry& e, std::string& scratch) {
    if (p >= len) return false;
    const size_t bel = Find(text, '\a', p);
    if (bel == npos) return false;
    if (!crKnown || (nextCR != npos && nextCR <= bel)) {
      nextCR = Find(text, '\r', bel + 1);
      crKnown = true;
    }
    const size_t end = nextCR != npos ? nextCR : Find(text, '\n', bel + 1);
    if (end == npos) return false;  // the entry has no line end: not read
    e.key = text.substr(p, bel - p);
    if (e.key.find('\n') != npos) {
      scratch.clear();
      for (char c : e.key) {
        if (c != '\n') scratch += c;
      }
      e.key = scratch;
    }
    e.hash = HashText(e.key);
    e.value = text.substr(bel + 1, end - bel - 1);
    e.end = end;
    // Skip the terminator actually found: CR and the LF after it, or a lone LF.
    p = end + 1;
    if (text[end] == '\r' && p < len && text[p] == '\n') ++p;
    return true;
  };

  // Values are laid end to end in one buffer, taken at the first entry and sized to the rest of
  // the text: values only come from it and unescaping only shortens them.
  char* out = nullptr;
  size_t used = 0;
  constexpr size_t kSample = 256;
  size_t entries = 0;
  std::string scratch[2];
  int k = 0;
  Entry cur, ahead;
  bool have = next(cur, scratch[k]);
  if (have) out = languageDic.NewText(len - static_cast<size_t>(cur.value.data() - text.data()));
  while (have) {
    // The entry after this one is found first and its index slot prefetched, so that the
    // memory arrives while this entry's value is copied and stored.
    const bool haveAhead = next(ahead, scratch[k ^ 1]);
    if (haveAhead) languageDic.Prefetch(ahead.hash);
    const std::string_view value = cur.value;
    const size_t lt = Find(value, '<', 0);
    const size_t bs = Find(value, '\\', 0);
    size_t n = value.size();
    if (lt == npos && bs == npos) {
      if (n) std::memcpy(out + used, value.data(), n);
    } else {
      n = WriteUnescaped(out + used, value, lt, bs);
    }
    languageDic.Upsert(cur.key, cur.hash).value.Bind(std::string_view(out + used, n));
    used += n;
    if (++entries == kSample && cur.end + 1 < len) {
      // Size the index once for the rest of the text, from the entries read so far, instead of
      // growing it step by step.
      languageDic.Reserve(languageDic.size() + (len - cur.end) / ((cur.end + 1) / kSample + 1) + 1);
    }
    cur = ahead;
    k ^= 1;
    have = haveAhead;
  }
}

char* LanguageTable::NewText(size_t n) {
  // Not zeroed: every byte a value refers to is written first.
  texts_.push_back(std::make_unique_for_overwrite<char[]>(n == 0 ? 1 : n));
  return texts_.back().get();
}

void LanguageTable::clear() {
  chunks_.clear();
  texts_.clear();
  size_ = 0;
  index_.Clear();
}

const LanguageConfig* LanguageTable::find(std::string_view key) const {
  const int64_t pos = index_.Find(key, HashText(key), [this](size_t i) { return std::string_view(entry(i).id); });
  return pos < 0 ? nullptr : &entry(static_cast<size_t>(pos));
}

const LanguageConfig& LanguageTable::at(std::string_view key) const {
  const LanguageConfig* e = find(key);
  if (!e) errors::KeyNotFound(std::string(key));
  return *e;
}

LanguageConfig& LanguageTable::operator[](std::string_view key) { return Upsert(key, HashText(key)); }

LanguageConfig& LanguageTable::Upsert(std::string_view key, uint32_t h) {
  size_t slot = 0;
  const int64_t pos = index_.Probe(key, h, [this](size_t i) { return std::string_view(entry(i).id); }, &slot);
  if (pos >= 0) return entry(static_cast<size_t>(pos));
  // Everything that can throw happens before the index records the entry.
  if (size_ % kChunk == 0) chunks_.push_back(std::make_unique<LanguageConfig[]>(kChunk));
  LanguageConfig& e = entry(size_);
  // A new chunk's entries are empty: appending skips assign's general path.
  e.id.clear();
  e.id.append(key.data(), key.size());
  index_.Commit(slot, h, static_cast<uint32_t>(size_));
  ++size_;
  return e;
}

std::string LanguageManager::GetLanguage(const std::string& id, bool enableDeubg) const {
  if (const LanguageConfig* e = languageDic.find(id)) {
    std::string v(e->value.view());
    return Marking(enableDeubg) ? "[" + v + "]" : v;
  }
  return Marking(enableDeubg) ? "[FF0000]*" + id + "*[-]" : id;
}

std::string LanguageManager::GetDebugLan(const std::string& result, const std::string& id, bool enableDeubg) const {
  if (!Marking(enableDeubg)) return result;
  return result.empty() ? "[FF0000]*" + id + "*[-]" : "[" + result + "]";
}

std::optional<std::string> LanguageManager::GetLanguageText(const std::string& listID, const Args& args) const {
  const std::string format = GetLanguage(listID, true);
  try {
    return DotNetFormat::Format(format, args, DotNetFormat::Rounding::Significant);
  } catch (const ScriptError& e) {
    // "key表 文本{0}Error:{1}" filled in one step, so that braces in the key stay as they are.
    engine::Debug::LogError("key表 文本" + listID + "Error:" + e.what());
    return std::nullopt;
  }
}

std::string LanguageManager::GetPreLanguage(const std::string& id, const std::string&) const {
  auto it = preLangDic.find(id);
  if (it == preLangDic.end()) {
    if (Global::isLog) engine::Debug::LogError("pre language error dont exist id" + id);
    return id;
  }
  const PreLanguageConfig& row = *it->second;
  std::string cell = language ? row.ReadString(*language) : std::string();
  return cell.empty() ? row.English : cell;
}

std::string LanguageManager::GetSystemLanguage(const std::string& languageId) {
  const std::string cur = language.value_or("");
  systemLanguage = systemLangDic.count(cur) ? cur : BASE_LANGUAGE;
  auto table = systemLangDic.find(systemLanguage);
  if (table != systemLangDic.end()) {
    auto entry = table->second.find(languageId);
    if (entry != table->second.end()) return entry->second;
  }
  return languageId;
}

std::string LanguageManager::GetCurLanguageCode(const std::string& lang) const {
  const std::string cur = language.value_or("");
  if (cur == CH) return "zh";
  const std::string& name = lang.empty() ? cur : lang;
  if (name == DE) return "de";
  if (name == FR) return "fr";
  if (name == RE) return "ru";
  return "en";
}

std::string LanguageManager::GetFaqLanguageCode() const {
  const std::string cur = language.value_or("");
  if (cur == DE) return "de-DE";
  if (cur == FR) return "fr-FR";
  if (cur == RE) return "ru-RU";
  return "en-US";
}
