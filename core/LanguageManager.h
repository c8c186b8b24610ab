#pragma once
// The player's language and every user-visible text of the native side. Texts are looked up by
// key in one table built from per-language text resources: English first, the chosen
// language over it, so that a key missing from a translation shows its English text. A
// built-in table of pre-login texts serves the screens shown before any download.
//
// Language text resource: entries "key BEL value" ended by CR LF (or a lone LF); in a value
// "</br>" and backslash-n stand for line breaks.
#include <cstdint>
#include <iosfwd>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/ConfigRows.h"
#include "core/ConfigText.h"
#include "engine/value/Value.h"

// A text value: a view into text its table keeps, or a string of its own once assigned or
// copied (a copy never refers to the table's text, so it may outlive the table).
class LanguageValue {
 public:
  LanguageValue() = default;
  LanguageValue(const LanguageValue& o) { *this = o.view_; }
  // An own string keeps its address when moved; the moved-from value is left empty.
  LanguageValue(LanguageValue&& o) noexcept : view_(std::exchange(o.view_, {})), own_(std::move(o.own_)) {}
  LanguageValue& operator=(const LanguageValue& o) {
    if (this != &o) *this = o.view_;
    return *this;
  }
  LanguageValue& operator=(LanguageValue&& o) noexcept {
    if (this != &o) {
      view_ = std::exchange(o.view_, {});
      own_ = std::move(o.own_);
    }
    return *this;
  }
  LanguageValue& operator=(std::string_view s) {
    if (own_) {
      own_->assign(s.data(), s.size());
    } else {
      own_ = std::make_unique<std::string>(s);
    }
    view_ = *own_;
    return *this;
  }
  // Refers to `s` without copying it: text kept elsewhere (never this value's own string) that
  // lives as long as this value refers to it.
  void Bind(std::string_view s) {
    own_.reset();
    view_ = s;
  }

  std::string_view view() const { return view_; }
  operator std::string_view() const { return view_; }
  std::string str() const { return std::string(view_); }
  const char* data() const { return view_.data(); }
  size_t size() const { return view_.size(); }
  bool empty() const { return view_.empty(); }

  friend bool operator==(const LanguageValue& a, std::string_view b) { return a.view_ == b; }
  friend std::ostream& operator<<(std::ostream& os, const LanguageValue& v);

 private:
  // Entries are kept small: most values only refer to their table's text.
  std::string_view view_;
  std::unique_ptr<std::string> own_;
};

struct LanguageConfig {
  std::string id;
  LanguageValue value;
};

// The text table: key -> LanguageConfig, iterated in the order the keys were first added.
// Entries live in fixed-size chunks (stable addresses, nothing moves while the table grows)
// and are found through an open-addressing index over their ids.
class LanguageTable {
 public:
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  void clear();
  const LanguageConfig* find(std::string_view key) const;
  LanguageConfig* find(std::string_view key) {
    return const_cast<LanguageConfig*>(static_cast<const LanguageTable*>(this)->find(key));
  }
  bool contains(std::string_view key) const { return find(key) != nullptr; }
  size_t count(std::string_view key) const { return contains(key) ? 1 : 0; }
  // KeyNotFoundException when the key is absent.
  const LanguageConfig& at(std::string_view key) const;
  // The entry of the key, added (with an empty value) when absent.
  LanguageConfig& operator[](std::string_view key);
  // The same with the key's HashText already computed.
  LanguageConfig& Upsert(std::string_view key, uint32_t hash);
  // Room for n keys in the index without growing.
  void Reserve(size_t n) { index_.Reserve(n); }
  // A buffer of n bytes the table keeps until clear(), for values to refer to.
  char* NewText(size_t n);
  // Starts loading the index memory a key of this hash probes first.
  void Prefetch(uint32_t hash) const { index_.Prefetch(hash); }

  template <class Table, class Entry>
  class basic_iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = LanguageConfig;
    using difference_type = std::ptrdiff_t;
    using pointer = Entry*;
    using reference = Entry&;
    basic_iterator(Table* t, size_t i) : t_(t), i_(i) {}
    reference operator*() const { return t_->entry(i_); }
    pointer operator->() const { return &t_->entry(i_); }
    basic_iterator& operator++() {
      ++i_;
      return *this;
    }
    bool operator==(const basic_iterator& o) const { return i_ == o.i_; }

   private:
    Table* t_;
    size_t i_;
  };
  using iterator = basic_iterator<LanguageTable, LanguageConfig>;
  using const_iterator = basic_iterator<const LanguageTable, const LanguageConfig>;
  iterator begin() { return iterator(this, 0); }
  iterator end() { return iterator(this, size_); }
  const_iterator begin() const { return const_iterator(this, 0); }
  const_iterator end() const { return const_iterator(this, size_); }

 private:
  static constexpr size_t kChunk = 1024;
  LanguageConfig& entry(size_t i) { return chunks_[i / kChunk][i % kChunk]; }
  const LanguageConfig& entry(size_t i) const { return chunks_[i / kChunk][i % kChunk]; }

  std::vector<std::unique_ptr<LanguageConfig[]>> chunks_;
  std::vector<std::unique_ptr<char[]>> texts_;
  size_t size_ = 0;
  TextKeyIndex index_;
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

  // Parses one language text into the table (entries replace those of the same key), in one
  // pass over the bytes. The values are copied (unescaped where needed) into one buffer the
  // table keeps, so the text may be dropped as soon as this returns.
  void LoadLanguageText(std::string_view text);

  LanguageTable languageDic;
  std::optional<std::string> language;  // unset until Init
  std::string systemLanguage;
  std::unordered_map<std::string, std::unordered_map<std::string, std::string>> systemLangDic;
  std::unordered_map<std::string, std::shared_ptr<PreLanguageConfig>> preLangDic;

 private:
  bool Marking(bool enableDeubg) const { return enableDeubg && DebugKey; }
  void LoadLanguage(const std::string& name);
};
