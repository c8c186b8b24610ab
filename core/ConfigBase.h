#pragma once
// Rows of configuration tables. A row either takes the raw field array (IConfig::Init) or,
// deriving from ConfigBase, reads its typed fields by column name in ReadData.
#include <algorithm>
#include <cstdint>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/ConfigText.h"

class IConfig {
 public:
  virtual ~IConfig() = default;
  // The row takes its fields positionally.
  virtual void Init(const std::vector<std::string>& datas) = 0;
};

// The column keys of one table, parsed once and shared by all its rows. A key that appears
// in several columns reads, for a given row, from its last column that the row reaches.
class ConfigColumns {
 public:
  // The keys are the fields of line `line` of the text (views into its kept buffer); no keys
  // when the text has no such line.
  ConfigColumns(const ConfigText& text, size_t line);

  size_t size() const { return keys_.size(); }
  std::string_view key(size_t column) const { return keys_[column]; }
  // The column a row of `fieldCount` fields holds for `key`, or -1.
  int32_t Find(std::string_view key, size_t fieldCount) const {
    const int64_t d = index_.Find(key, HashText(key), [this](size_t pos) { return keys_[first_[pos]]; });
    if (d < 0) return -1;
    int32_t c = last_[static_cast<size_t>(d)];
    while (c >= 0 && static_cast<size_t>(c) >= fieldCount) c = prev_[static_cast<size_t>(c)];
    return c;
  }
  // True when `column` is the first column of its key.
  bool IsFirst(size_t column) const { return first_[distinct_[column]] == column; }

 private:
  std::shared_ptr<const std::string> keep_;  // owns the bytes the keys view
  std::vector<std::string_view> keys_;
  std::vector<int32_t> prev_;       // per column: the previous column of the same key, or -1
  std::vector<uint32_t> distinct_;  // per column: its key's position among the distinct keys
  std::vector<size_t> first_;       // per distinct key: its first column
  std::vector<int32_t> last_;       // per distinct key: its last column
  TextKeyIndex index_;              // distinct key -> position
};

// A table text with its column keys: what the rows of one parse share.
struct ConfigTable {
  ConfigTable(ConfigText t, std::optional<size_t> headerLine)
      : text(std::move(t)), columns(headerLine ? std::make_optional<ConfigColumns>(text, *headerLine) : std::nullopt) {}
  ConfigText text;
  std::optional<ConfigColumns> columns;
};

// The fields of one row by column key: a read-only map string -> string over the row's
// slice of the shared table text. A repeated key holds its last field; iteration lists each
// present key once, at its first column, with that field.
class ConfigRowFields {
 public:
  size_t size() const;
  bool empty() const { return size() == 0; }
  bool contains(std::string_view key) const { return column(key) >= 0; }
  size_t count(std::string_view key) const { return contains(key) ? 1 : 0; }
  // The field of `key`; nullopt when the column is absent.
  std::optional<std::string_view> find(std::string_view key) const {
    const int32_t c = column(key);
    if (c < 0) return std::nullopt;
    return fieldAt(static_cast<size_t>(c));
  }
  // The field of `key`; KeyNotFoundException when the column is absent.
  std::string at(std::string_view key) const;

  class iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = std::pair<std::string_view, std::string_view>;
    using difference_type = std::ptrdiff_t;
    using pointer = void;
    using reference = value_type;
    iterator(const ConfigRowFields* row, size_t column) : row_(row), column_(column) { Settle(); }
    value_type operator*() const;
    iterator& operator++() {
      ++column_;
      Settle();
      return *this;
    }
    bool operator==(const iterator& o) const { return column_ == o.column_; }

   private:
    void Settle();  // advances to the next column that starts a present key
    const ConfigRowFields* row_;
    size_t column_;
  };
  iterator begin() const { return iterator(this, 0); }
  iterator end() const { return iterator(this, Reach()); }

 private:
  friend class ConfigBase;
  int32_t column(std::string_view key) const {
    return columns_ ? columns_->Find(key, fieldCount_) : -1;
  }
  std::string_view fieldAt(size_t c) const {
    return std::string_view(base_ + bounds_[c], bounds_[c + 1] - 1 - bounds_[c]);
  }
  // Columns a row can hold: min(key count, field count).
  size_t Reach() const { return columns_ ? std::min(columns_->size(), static_cast<size_t>(fieldCount_)) : 0; }

  std::shared_ptr<const ConfigTable> table_;  // keeps text and columns alive
  const ConfigColumns* columns_ = nullptr;
  const char* base_ = nullptr;
  const uint32_t* bounds_ = nullptr;  // fieldCount_ + 1 offsets into base_
  uint32_t fieldCount_ = 0;
};

class ConfigBase : public IConfig {
 public:
  ConfigRowFields dataDic;  // column key -> field text
  bool hasLoadError = false;
  std::string tempStringValue;
  int32_t tempIntValue = 0;
  float tempFloatValue = 0;

  void Init(const std::vector<std::string>&) override {}
  // The row reads its typed fields from dataDic.
  virtual void ReadData() = 0;

  // dataDic[key[i]] = data[i] for the common prefix (a repeated key keeps its last field),
  // then ReadData.
  void Init(const std::vector<std::string>& key, const std::vector<std::string>& data);
  // The same for line `line` of a parsed table whose column keys are set: the row views the
  // shared table text instead of copying its fields.
  void Init(std::shared_ptr<const ConfigTable> table, size_t line);

  // "" when the column is absent.
  std::string ReadString(std::string_view key) const;
  // "" when key is empty or the column is absent.
  std::string ReadDataByKey(std::string_view key) const;
  // 0 when absent or not a number.
  int32_t ReadInt(std::string_view key) const;
  float ReadFloat(std::string_view key) const;
  bool ReadBool(std::string_view key) const { return ReadInt(key) > 0; }
  bool TryReadOneStringAndIntToTempData(std::string_view stringValueKey, std::string_view intValueKey);
  bool TryReadOneStringAndFloatToTempData(std::string_view stringValueKey, std::string_view intValueKey);

  // Invariant-culture number parsing as Int32.TryParse / Single.TryParse read table fields.
  static std::optional<int32_t> TryParseInt32(std::string_view s);
  static std::optional<float> TryParseFloat(std::string_view s);
  static std::optional<double> TryParseDouble(std::string_view s);
};
