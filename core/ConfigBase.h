#pragma once
// Rows of configuration tables. A row either takes the raw field array (IConfig::Init) or,
// deriving from ConfigBase, reads its typed fields by column name in ReadData.
#include <algorithm>
#include <cstdint>
#include <initializer_list>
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
  int32_t Find(std::string_view key, size_t fieldCount) const { return Reached(FindLast(key), fieldCount); }
  // The last column of `key` in the header, or -1.
  int32_t FindLast(std::string_view key) const {
    const int64_t d = index_.Find(key, HashText(key), [this](size_t pos) { return keys_[first_[pos]]; });
    return d < 0 ? -1 : last_[static_cast<size_t>(d)];
  }
  // The column a row of `fieldCount` fields holds for the key whose last column is `last`
  // (-1: none): `last` itself unless the row is shorter.
  [[gnu::always_inline]] int32_t Reached(int32_t last, size_t fieldCount) const {
    int32_t c = last;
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

// A fixed list of the column keys a row class reads, made once (a static of its ReadData). A
// parse resolves a list once per table, so that reading key i of it costs one load and, for a
// column the table lacks, one branch. Each list has its own serial, so a resolved list is
// never taken for another one made later at the same address.
class ConfigKeys {
 public:
  ConfigKeys(std::initializer_list<std::string_view> keys);
  ConfigKeys(const ConfigKeys&) = delete;
  ConfigKeys& operator=(const ConfigKeys&) = delete;
  size_t size() const { return keys_.size(); }
  std::string_view operator[](size_t i) const { return keys_[i]; }
  uint64_t serial() const { return serial_; }

 private:
  std::vector<std::string> keys_;
  uint64_t serial_;
};

// The columns the reads of one row resolved to, in read order, kept while the rows of one
// table are built. Rows of a table read the same keys in the same order, so after the first
// row a read is one comparison with the key read at the same position, whose header column
// (or absence) is known; only a read that differs from the recorded one is looked up by hash
// (and replaces it). Used by one thread, during ReadData only.
class ConfigReadOrder {
 public:
  ConfigReadOrder() : reads_(1, kEnd) {}
  ConfigReadOrder(const ConfigReadOrder&) = delete;
  ConfigReadOrder& operator=(const ConfigReadOrder&) = delete;

  // Starts the reads of a row of `columns`.
  void Restart(const ConfigColumns& columns) {
    if (columns_ != &columns) {
      reads_.assign(1, kEnd);
      resolved_.clear();
      columns_ = &columns;
    }
    // Rows that make a list per read would grow the resolved lists without end; no row's
    // lists are in use between rows.
    if (resolved_.size() > kMaxResolved) resolved_.clear();
    next_ = 0;
  }
  // The last header column of each key of the list (-1: absent), resolved once per table.
  const int32_t* Resolve(const ConfigKeys& keys) {
    for (const Resolved& r : resolved_) {
      if (r.serial == keys.serial()) return r.last.data();
    }
    return ResolveNew(keys);
  }
  // The column a row of `fieldCount` fields holds for `key`, or -1 (as ConfigColumns::Find).
  [[gnu::always_inline]] int32_t Column(std::string_view key, size_t fieldCount) {
    const Read& r = reads_[next_];  // the recorded reads end with kEnd, which matches no key
    int32_t last;
    if (key.size() <= PackedText::kMaxBytes && r.size == key.size() && r.text == PackedText::Of(key)) {
      last = r.last;
      ++next_;
    } else {
      last = Record(key);  // also every key longer than PackedText::kMaxBytes
    }
    return columns_->Reached(last, fieldCount);
  }

 private:
  struct Read {
    PackedText text;
    uint32_t size;  // of the key; never matches when above PackedText::kMaxBytes
    int32_t last;   // the key's last header column, or -1
  };
  static constexpr Read kEnd{PackedText{}, ~uint32_t{0}, -1};
  // Looks the key up and records it at the current position (replacing what was there).
  int32_t Record(std::string_view key);
  const int32_t* ResolveNew(const ConfigKeys& keys);
  static constexpr size_t kMaxResolved = 16;
  struct Resolved {
    uint64_t serial;
    std::vector<int32_t> last;
  };
  std::vector<Resolved> resolved_;

  const ConfigColumns* columns_ = nullptr;
  std::vector<Read> reads_;  // then kEnd
  size_t next_ = 0;          // < reads_.size()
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
  [[gnu::always_inline]] std::optional<std::string_view> find(std::string_view key) const {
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
  // Inline for the reads of a parse (a row's ReadData), which go through the parse's order.
  [[gnu::always_inline]] int32_t column(std::string_view key) const {
    return order_.p ? order_.p->Column(key, fieldCount_) : FindColumn(key);
  }
  int32_t FindColumn(std::string_view key) const;
  // The field of the key whose last header column is `last` (-1: absent).
  [[gnu::always_inline]] std::optional<std::string_view> FieldOfLast(int32_t last) const {
    if (last < 0) return std::nullopt;
    const int32_t c = columns_->Reached(last, fieldCount_);
    if (c < 0) return std::nullopt;
    return fieldAt(static_cast<size_t>(c));
  }
  [[gnu::always_inline]] std::string_view fieldAt(size_t c) const {
    return std::string_view(base_ + bounds_[c], bounds_[c + 1] - 1 - bounds_[c]);
  }
  // Columns a row can hold: min(key count, field count).
  size_t Reach() const { return columns_ ? std::min(columns_->size(), static_cast<size_t>(fieldCount_)) : 0; }

  std::shared_ptr<const ConfigTable> table_;  // keeps text and columns alive
  const ConfigColumns* columns_ = nullptr;
  const char* base_ = nullptr;
  const uint32_t* bounds_ = nullptr;  // fieldCount_ + 1 offsets into base_
  uint32_t fieldCount_ = 0;
  // Set while the row's ReadData runs during a table parse. A copy or an assigned map has
  // none: the order belongs to the parse and to this row's columns.
  struct OrderRef {
    ConfigReadOrder* p = nullptr;
    OrderRef() = default;
    OrderRef(const OrderRef&) noexcept {}
    OrderRef& operator=(const OrderRef&) noexcept {
      p = nullptr;
      return *this;
    }
  } order_;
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
  // shared table text instead of copying its fields. With `order`, the reads of ReadData go
  // through it (the parse keeps one for all rows of the table).
  void Init(std::shared_ptr<const ConfigTable> table, size_t line, ConfigReadOrder* order = nullptr);

  // "" when the column is absent.
  [[gnu::always_inline]] std::string ReadString(std::string_view key) const {
    auto v = dataDic.find(key);
    return v ? std::string(*v) : std::string();
  }
  // out = ReadString(key), reusing out's buffer.
  [[gnu::always_inline]] void ReadStringTo(std::string& out, std::string_view key) const {
    if (auto v = dataDic.find(key)) {
      AssignText(out, *v);
    } else {
      out.clear();
    }
  }
  // "" when key is empty or the column is absent.
  std::string ReadDataByKey(std::string_view key) const;
  // 0 when absent or not a number.
  [[gnu::always_inline]] int32_t ReadInt(std::string_view key) const {
    auto v = dataDic.find(key);
    if (!v) return 0;
    return TryParseInt32(*v).value_or(0);
  }
  float ReadFloat(std::string_view key) const;
  [[gnu::always_inline]] bool ReadBool(std::string_view key) const { return ReadInt(key) > 0; }
  [[gnu::always_inline]] bool TryReadOneStringAndIntToTempData(std::string_view stringValueKey,
                                                                std::string_view intValueKey) {
    ReadStringTo(tempStringValue, stringValueKey);
    tempIntValue = ReadInt(intValueKey);
    return !tempStringValue.empty() && tempIntValue > 0;
  }
  bool TryReadOneStringAndFloatToTempData(std::string_view stringValueKey, std::string_view intValueKey);

  // Invariant-culture number parsing as Int32.TryParse / Single.TryParse read table fields.
  [[gnu::always_inline]] static std::optional<int32_t> TryParseInt32(std::string_view s) {
    // Up to nine plain digits (no sign, no blanks, no overflow): most table numbers.
    if (!s.empty() && s.size() <= 9) {
      uint32_t v = 0;
      size_t i = 0;
      for (; i < s.size(); ++i) {
        const auto d = static_cast<uint32_t>(static_cast<unsigned char>(s[i])) - '0';
        if (d > 9) break;
        v = v * 10 + d;
      }
      if (i == s.size()) return static_cast<int32_t>(v);
    }
    return TryParseInt32Text(s);
  }
  static std::optional<float> TryParseFloat(std::string_view s);
  static std::optional<double> TryParseDouble(std::string_view s);

 protected:
  // The header columns of a key list for this row: a row class reads its list's keys by
  // position with the overloads below, which give what the by-name reads give.
  class KeyColumns {
   public:
    KeyColumns(KeyColumns&&) = default;
    int32_t operator[](size_t i) const { return last_[i]; }

   private:
    friend class ConfigBase;
    KeyColumns() = default;
    const int32_t* last_ = nullptr;
    std::vector<int32_t> own_;  // resolved outside a parse
  };
  KeyColumns Columns(const ConfigKeys& keys) const;
  [[gnu::always_inline]] void ReadStringTo(std::string& out, const KeyColumns& cols, size_t key) const {
    if (auto v = dataDic.FieldOfLast(cols[key])) {
      AssignText(out, *v);
    } else {
      out.clear();
    }
  }
  [[gnu::always_inline]] int32_t ReadInt(const KeyColumns& cols, size_t key) const {
    auto v = dataDic.FieldOfLast(cols[key]);
    if (!v) return 0;
    return TryParseInt32(*v).value_or(0);
  }
  [[gnu::always_inline]] bool ReadBool(const KeyColumns& cols, size_t key) const { return ReadInt(cols, key) > 0; }
  [[gnu::always_inline]] bool TryReadOneStringAndIntToTempData(const KeyColumns& cols, size_t stringValueKey,
                                                                size_t intValueKey) {
    ReadStringTo(tempStringValue, cols, stringValueKey);
    tempIntValue = ReadInt(cols, intValueKey);
    return !tempStringValue.empty() && tempIntValue > 0;
  }

 private:
  // out = v. A field that fits the string's room is appended to the cleared string, which
  // skips assign's general path (overlap checks, replacement in the middle).
  [[gnu::always_inline]] static void AssignText(std::string& out, std::string_view v) {
    if (v.size() <= out.capacity()) {
      out.clear();
      out.append(v.data(), v.size());
    } else {
      out.assign(v.data(), v.size());
    }
  }
  static std::optional<int32_t> TryParseInt32Text(std::string_view s);
};
