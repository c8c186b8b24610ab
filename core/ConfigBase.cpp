/*
 * Indexes the columns of a table header, gives each row a view of its line in the shared text, and
 * parses the fields that ReadData asks for. Init sets up the view, attaches the parse's read order
 * if one is passed, then calls ReadData, whose lookups go through that order; lookups made later
 * hash the key instead. Rows share ownership of the table, but the read order is only borrowed and
 * must outlive the ReadData call.
 */
#include "core/ConfigBase.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <charconv>
#include <cmath>
#include <limits>

#include "engine/value/ScriptError.h"

namespace {
bool IsSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

std::string_view Trim(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && IsSpace(s[b])) ++b;
  while (e > b && IsSpace(s[e - 1])) --e;
  return s.substr(b, e - b);
}

// A decimal number in the invariant culture: optional sign, digits with an optional point,
// optional exponent; also the culture's "Infinity", "-Infinity" and "NaN".
template <class F>
std::optional<F> ParseFloating(std::string_view s) {
  std::string_view t = Trim(s);
  if (t == "Infinity" || t == "+Infinity") return std::numeric_limits<F>::infinity();
  if (t == "-Infinity") return -std::numeric_limits<F>::infinity();
  if (t == "NaN") return std::numeric_limits<F>::quiet_NaN();
  bool neg = false;
  if (!t.empty() && (t[0] == '+' || t[0] == '-')) {
    neg = t[0] == '-';
    t.remove_prefix(1);
  }
  // from_chars would itself take a second minus sign or a text such as "inf", so a digit or point
  // is demanded first: "+-5" and "inf" give nullopt.
  if (t.empty() || !(std::isdigit(static_cast<unsigned char>(t[0])) || t[0] == '.')) return std::nullopt;
  F v{};
  auto [ptr, ec] = std::from_chars(t.data(), t.data() + t.size(), v, std::chars_format::general);
  if (ptr != t.data() + t.size()) return std::nullopt;
  if (ec == std::errc::result_out_of_range) {
    // Too large overflows to infinity; too small underflows to zero.
    bool big = false;
    for (char c : t) {
      if (c == 'e' || c == 'E') break;
      if (c >= '1' && c <= '9') big = true;
    }
    size_t e = t.find_first_of("eE");
    // As a float, "1e50" ends as infinity and "1e-50" as 0, because the minus in the exponent
    // clears big.
    if (e != std::string_view::npos && e + 1 < t.size() && t[e + 1] == '-') big = false;
    v = big ? std::numeric_limits<F>::infinity() : F(0);
  } else if (ec != std::errc()) {
    return std::nullopt;
  }
  return neg ? -v : v;
}
}  // namespace

// A header a, b, a leaves first_ = {0, 1}, last_ = {2, 1} and prev_ = {-1, -1, 0}. A row of two
// fields asking for a starts at column 2, follows prev_ and lands on column 0.
ConfigColumns::ConfigColumns(const ConfigText& text, size_t line) : keep_(text.buffer()) {
  if (line >= text.size()) return;
  const size_t n = text.fieldCount(line);
  keys_.reserve(n);
  prev_.assign(n, -1);
  distinct_.resize(n);
  index_.Reserve(n);
  for (size_t c = 0; c < n; ++c) {
    keys_.push_back(text.field(line, c));
    const std::string_view k = keys_.back();
    const uint32_t h = HashText(k);
    const int64_t d = index_.Find(k, h, [this](size_t pos) { return keys_[first_[pos]]; });
    if (d < 0) {
      distinct_[c] = static_cast<uint32_t>(first_.size());
      index_.Insert(h, static_cast<uint32_t>(first_.size()));
      first_.push_back(c);
      last_.push_back(static_cast<int32_t>(c));
    } else {
      const auto pos = static_cast<size_t>(d);
      distinct_[c] = static_cast<uint32_t>(pos);
      prev_[c] = last_[pos];
      last_[pos] = static_cast<int32_t>(c);
    }
  }
}

int32_t ConfigReadOrder::Record(std::string_view key) {
  const int32_t last = columns_->FindLast(key);
  if (key.size() > PackedText::kMaxBytes) {
    // Not recorded; the read still takes its position, so the reads after it keep theirs.
    if (next_ + 1 < reads_.size()) ++next_;
    return last;
  }
  const Read read{PackedText::Of(key), static_cast<uint32_t>(key.size()), last};
  // The last slot must stay kEnd, because Column reads reads_[next_] without a bounds check. An
  // earlier slot is replaced in place; at the end, the new read takes kEnd's slot and a fresh kEnd
  // follows.
  if (next_ + 1 < reads_.size()) {
    reads_[next_++] = read;
    return last;
  }
  // At the end: a row reading far more keys than a table has columns follows no order, so
  // the record stops growing there.
  constexpr size_t kMaxReads = 4096;
  if (next_ < kMaxReads) {
    reads_.back() = read;
    reads_.push_back(kEnd);
    ++next_;
  }
  return last;
}

ConfigKeys::ConfigKeys(std::initializer_list<std::string_view> keys) : keys_(keys.begin(), keys.end()) {
  static std::atomic<uint64_t> next{1};
  serial_ = next.fetch_add(1, std::memory_order_relaxed);
}

const int32_t* ConfigReadOrder::ResolveNew(const ConfigKeys& keys) {
  Resolved r{keys.serial(), std::vector<int32_t>(keys.size())};
  for (size_t i = 0; i < keys.size(); ++i) r.last[i] = columns_->FindLast(keys[i]);
  resolved_.push_back(std::move(r));
  // This points into the inner vector's own buffer, so it survives growth of resolved_, which
  // moves the entries; it is valid until Restart clears them.
  return resolved_.back().last.data();
}

ConfigBase::KeyColumns ConfigBase::Columns(const ConfigKeys& keys) const {
  KeyColumns cols;
  if (dataDic.order_.p) {
    cols.last_ = dataDic.order_.p->Resolve(keys);
    return cols;
  }
  cols.own_.resize(keys.size(), -1);
  if (dataDic.columns_) {
    for (size_t i = 0; i < keys.size(); ++i) cols.own_[i] = dataDic.columns_->FindLast(keys[i]);
  }
  cols.last_ = cols.own_.data();
  return cols;
}

int32_t ConfigRowFields::FindColumn(std::string_view key) const {
  return columns_ ? columns_->Find(key, fieldCount_) : -1;
}

size_t ConfigRowFields::size() const {
  size_t n = 0;
  for (auto it = begin(); it != end(); ++it) ++n;
  return n;
}

std::string ConfigRowFields::at(std::string_view key) const {
  auto v = find(key);
  if (!v) errors::KeyNotFound(std::string(key));
  return std::string(*v);
}

// The key sits at its first column but its value comes from the last one the row reaches, hence
// the second lookup. Before end() that lookup finds a column, as Settle stops within the row's
// reach.
ConfigRowFields::iterator::value_type ConfigRowFields::iterator::operator*() const {
  const std::string_view key = row_->columns_->key(column_);
  const int32_t c = row_->columns_->Find(key, row_->fieldCount_);
  return {key, row_->fieldAt(static_cast<size_t>(c))};
}

void ConfigRowFields::iterator::Settle() {
  const size_t reach = row_->Reach();
  while (column_ < reach && !row_->columns_->IsFirst(column_)) ++column_;
  if (column_ > reach) column_ = reach;
}

void ConfigBase::Init(const std::vector<std::string>& key, const std::vector<std::string>& data) {
  auto table = std::make_shared<ConfigTable>(ConfigText::OneLine(data), std::nullopt);
  table->columns.emplace(ConfigText::OneLine(key), 0);  // the columns keep the key bytes
  Init(std::shared_ptr<const ConfigTable>(std::move(table)), 0);
}

void ConfigBase::Init(std::shared_ptr<const ConfigTable> table, size_t line, ConfigReadOrder* order) {
  ConfigRowFields& d = dataDic;
  // Clearing first means that a null table, one without columns or a line out of range leaves an
  // empty row; ReadData still runs and its reads give their defaults.
  d = ConfigRowFields();
  if (table && table->columns && line < table->text.size()) {
    // The raw pointers are taken before table is moved from; the ConfigTable itself stays in
    // place, kept alive by table_.
    d.columns_ = &*table->columns;
    d.base_ = table->text.buffer()->data();
    d.bounds_ = table->text.bounds(line);
    d.fieldCount_ = static_cast<uint32_t>(table->text.fieldCount(line));
    d.table_ = std::move(table);
    if (order) {
      order->Restart(*d.columns_);
      d.order_.p = order;
    }
  }
  // The order is the parse's: the row drops it when ReadData ends, also by an exception.
  struct Drop {
    ConfigRowFields& d;
    ~Drop() { d.order_.p = nullptr; }
  } drop{d};
  ReadData();
}

std::string ConfigBase::ReadDataByKey(std::string_view key) const {
  if (key.empty()) return "";
  return ReadString(key);
}

float ConfigBase::ReadFloat(std::string_view key) const {
  auto v = dataDic.find(key);
  if (!v) return 0;
  return TryParseFloat(*v).value_or(0.0f);
}

// Unlike the integer form, the result depends on the text alone: a missing or unreadable number
// sets tempFloatValue to 0, and a non-empty text still returns true.
bool ConfigBase::TryReadOneStringAndFloatToTempData(std::string_view stringValueKey, std::string_view intValueKey) {
  ReadStringTo(tempStringValue, stringValueKey);
  tempFloatValue = ReadFloat(intValueKey);
  return !tempStringValue.empty();
}

// TryParseInt32 comes here with what its nine-digit loop can't take, such as blanks, signs or ten
// digits. from_chars reads a minus but not a plus, so the plus is removed by hand; "2147483648" is
// out of range and gives nullopt.
std::optional<int32_t> ConfigBase::TryParseInt32Text(std::string_view s) {
  std::string_view t = Trim(s);
  const bool plus = !t.empty() && t[0] == '+';
  if (plus) t.remove_prefix(1);
  // One sign at most: "+-5" is not a number.
  if (t.empty() || t[0] == '+' || (plus && t[0] == '-')) return std::nullopt;
  int32_t v = 0;
  auto [ptr, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
  if (ec != std::errc() || ptr != t.data() + t.size()) return std::nullopt;
  return v;
}

std::optional<float> ConfigBase::TryParseFloat(std::string_view s) { return ParseFloating<float>(s); }
std::optional<double> ConfigBase::TryParseDouble(std::string_view s) { return ParseFloating<double>(s); }
