#include "core/ConfigText.h"

#include <bit>
#include <limits>

#include "engine/value/ScriptError.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

void TextKeyIndex::Reserve(size_t n) {
  size_t want = 8;
  while (want < n * 2) want *= 2;
  if (want <= slots_.size()) return;
  std::vector<Slot> old;
  old.swap(slots_);
  slots_.assign(want, Slot{});
  mask_ = want - 1;
  for (const Slot& s : old) {
    if (s.pos1 != 0) Place(s.hash, s.pos1);
  }
}

void ConfigText::CheckSize(size_t n) {
  // Offsets are 32-bit and the last field's end bound is one past the text.
  if (n >= std::numeric_limits<uint32_t>::max()) errors::InvalidOperation("Table text is too large (4 GiB or more)");
}

ConfigText::ConfigText(const std::vector<std::string>& lines) {
  size_t total = 0;
  for (const auto& l : lines) total += l.size() + 1;
  CheckSize(total);
  auto buf = std::make_shared<std::string>();
  buf->reserve(total);
  lines_.reserve(lines.size());
  text_ = buf;
  for (const auto& l : lines) {
    const auto begin = static_cast<uint32_t>(buf->size());
    buf->append(l);
    buf->push_back('\n');  // never read: keeps "end bound = field end + 1" inside the buffer
    AddFields(begin, begin + static_cast<uint32_t>(l.size()));
  }
}

void ConfigText::AddFields(uint32_t begin, uint32_t end) {
  const char* p = text_->data();
  const auto first = static_cast<uint32_t>(bounds_.size());
  bounds_.push_back(begin);
  uint32_t from = begin;
  while (const void* bar = std::memchr(p + from, '|', end - from)) {
    from = static_cast<uint32_t>(static_cast<const char*>(bar) - p) + 1;
    bounds_.push_back(from);
  }
  bounds_.push_back(end + 1);
  lines_.push_back(Line{first, static_cast<uint32_t>(bounds_.size()) - first - 1});
}

ConfigText ConfigText::OneLine(const std::vector<std::string>& fields) {
  size_t total = 0;
  for (const auto& f : fields) total += f.size() + 1;
  CheckSize(total);
  ConfigText t;
  auto buf = std::make_shared<std::string>();
  buf->reserve(total);
  t.bounds_.reserve(fields.size() + 1);
  t.bounds_.push_back(0);
  for (const auto& f : fields) {
    buf->append(f);
    buf->push_back('|');
    t.bounds_.push_back(static_cast<uint32_t>(buf->size()));
  }
  t.lines_.push_back(Line{0, static_cast<uint32_t>(t.bounds_.size()) - 1});
  t.text_ = std::move(buf);
  return t;
}

ConfigText ConfigText::Split(std::string text) { return Split(std::make_shared<const std::string>(std::move(text))); }

ConfigText ConfigText::Split(std::shared_ptr<const std::string> text) {
  ConfigText t;
  t.text_ = text ? std::move(text) : std::make_shared<const std::string>();
  CheckSize(t.text_->size());
  t.ScanText();
  return t;
}

// One scan over the bytes for CR, LF and '|'. Every line starts with a tentative bound at its
// first byte; '|' adds a bound; a line end closes the line (or, for an empty line, moves the
// tentative bound past it).
void ConfigText::ScanText() {
  const char* p = text_->data();
  const auto n = static_cast<uint32_t>(text_->size());
  // Room for a field per six bytes, typical of tables of ids and numbers, so that a table
  // rarely grows the list (a growth copies every bound found so far).
  bounds_.reserve(n / 6 + 2);
  uint32_t begin = 0;
  uint32_t first = 0;
  bounds_.push_back(0);
  auto on = [&](uint32_t i, char c) {
    if (c == '|') {
      bounds_.push_back(i + 1);
    } else if (i == begin) {  // empty line: no bound since the tentative one
      bounds_.back() = i + 1;
      begin = i + 1;
    } else {
      bounds_.push_back(i + 1);
      lines_.push_back(Line{first, static_cast<uint32_t>(bounds_.size()) - first - 1});
      first = static_cast<uint32_t>(bounds_.size());
      bounds_.push_back(i + 1);
      begin = i + 1;
    }
  };
  uint32_t i = 0;
#if defined(__SSE2__)
  const __m128i cr = _mm_set1_epi8('\r');
  const __m128i lf = _mm_set1_epi8('\n');
  const __m128i bar = _mm_set1_epi8('|');
  for (; n - i >= 16; i += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    auto m = static_cast<uint32_t>(_mm_movemask_epi8(
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, cr), _mm_cmpeq_epi8(v, lf)), _mm_cmpeq_epi8(v, bar))));
    while (m != 0) {
      const auto k = static_cast<uint32_t>(std::countr_zero(m));
      m &= m - 1;
      on(i + k, p[i + k]);
    }
  }
#endif
  for (; i < n; ++i) {
    const char c = p[i];
    if (c == '|' || c == '\r' || c == '\n') on(i, c);
  }
  if (n > begin) {
    bounds_.push_back(n + 1);
    lines_.push_back(Line{first, static_cast<uint32_t>(bounds_.size()) - first - 1});
  } else {
    bounds_.pop_back();
  }
}

std::string_view ConfigText::line(size_t i) const {
  const Line& l = lines_.at(i);
  if (l.fields == 0) return {};  // only a field list can be empty
  const uint32_t b = bounds_[l.first];
  const uint32_t e = bounds_[l.first + l.fields] - 1;
  return std::string_view(text_->data() + b, e - b);
}

std::string_view ConfigText::field(size_t i, size_t f) const {
  const Line& l = lines_.at(i);
  if (f >= l.fields) errors::ArgumentOutOfRange("f");
  const uint32_t* b = bounds_.data() + l.first;
  return std::string_view(text_->data() + b[f], b[f + 1] - 1 - b[f]);
}

std::vector<std::string> ConfigText::fields(size_t i) const {
  const size_t n = fieldCount(i);
  std::vector<std::string> out;
  out.reserve(n);
  for (size_t f = 0; f < n; ++f) out.emplace_back(field(i, f));
  return out;
}
