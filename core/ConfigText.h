#pragma once
// Building blocks of the table and language-text readers: a fast hash for short text keys,
// an open-addressing index over keys stored elsewhere, and ConfigText, a table text split
// once into lines and '|'-fields that all point into one kept buffer (no per-line or
// per-field copies).
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// A 32-bit hash of a text key, reading it eight bytes at a time.
inline uint32_t HashText(std::string_view s) {
  auto load8 = [](const char* p) {
    uint64_t w;
    std::memcpy(&w, p, 8);
    return w;
  };
  auto load4 = [](const char* p) {
    uint32_t w;
    std::memcpy(&w, p, 4);
    return static_cast<uint64_t>(w);
  };
  const char* p = s.data();
  size_t n = s.size();
  uint64_t h = 0x9E3779B97F4A7C15ull ^ (static_cast<uint64_t>(n) * 0xC2B2AE3D27D4EB4Full);
  auto mix = [&h](uint64_t w) {
    h = (h ^ w) * 0xFF51AFD7ED558CCDull;
    h ^= h >> 32;
  };
  if (n >= 8) {
    const char* end = p + n;
    while (end - p > 8) {
      mix(load8(p));
      p += 8;
    }
    mix(load8(end - 8));  // the last eight bytes, overlapping the loop's last word
  } else if (n >= 4) {
    mix(load4(p) | (load4(p + n - 4) << 32));
  } else if (n > 0) {
    const auto b = [](char c) { return static_cast<uint64_t>(static_cast<unsigned char>(c)); };
    mix(b(p[0]) | (b(p[n / 2]) << 8) | (b(p[n - 1]) << 16));
  }
  h *= 0xC4CEB9FE1A85EC53ull;
  h ^= h >> 29;
  return static_cast<uint32_t>(h);
}

// A text of up to kMaxBytes bytes as three words that tell it from any other text of the same
// size: its first eight bytes, its last eight (overlapping) and bytes 8..15 when it is longer
// than 16; shorter texts pack their bytes into the first word. Inlined for a constant text
// (a key literal), packing folds into constants and comparing is three word compares.
struct PackedText {
  static constexpr size_t kMaxBytes = 24;
  uint64_t a = 0, b = 0, c = 0;

  [[gnu::always_inline]] static PackedText Of(std::string_view s) {
    auto load8 = [](const char* p) {
      uint64_t w;
      std::memcpy(&w, p, 8);
      return w;
    };
    auto load4 = [](const char* p) {
      uint32_t w;
      std::memcpy(&w, p, 4);
      return static_cast<uint64_t>(w);
    };
    const char* p = s.data();
    const size_t n = s.size();
    PackedText t;
    if (n >= 8) {
      t.a = load8(p);
      t.b = load8(p + n - 8);
      if (n > 16) t.c = load8(p + 8);
    } else if (n >= 4) {
      t.a = load4(p) | (load4(p + n - 4) << 32);
    } else if (n > 0) {
      const auto byte = [](char ch) { return static_cast<uint64_t>(static_cast<unsigned char>(ch)); };
      t.a = byte(p[0]) | (byte(p[n / 2]) << 8) | (byte(p[n - 1]) << 16);
    }
    return t;
  }
  [[gnu::always_inline]] bool operator==(const PackedText& o) const { return ((a ^ o.a) | (b ^ o.b) | (c ^ o.c)) == 0; }
};

// Open-addressing index from text keys to positions 0..n-1; the keys themselves live with the
// owner, which hands a position -> key accessor to Find. Stored hashes keep most probes away
// from the keys' memory.
class TextKeyIndex {
 public:
  // The position of `key` (hash `h`), or -1.
  template <class KeyAt>
  int64_t Find(std::string_view key, uint32_t h, const KeyAt& keyAt) const {
    if (slots_.empty()) return -1;
    for (size_t i = h & mask_;; i = (i + 1) & mask_) {
      const Slot& s = slots_[i];
      if (s.pos1 == 0) return -1;
      if (s.hash == h) {
        std::string_view k = keyAt(s.pos1 - 1);
        if (k.size() == key.size() && std::memcmp(k.data(), key.data(), key.size()) == 0) return s.pos1 - 1;
      }
    }
  }
  // One probe for `key`: its position, or -1 with `*slot` set to where Commit records a new
  // position for it. Room for one more key is made first, so nothing moves before Commit.
  template <class KeyAt>
  int64_t Probe(std::string_view key, uint32_t h, const KeyAt& keyAt, size_t* slot) {
    if ((used_ + 1) * 2 > slots_.size()) Grow();
    for (size_t i = h & mask_;; i = (i + 1) & mask_) {
      const Slot& s = slots_[i];
      if (s.pos1 == 0) {
        *slot = i;
        return -1;
      }
      if (s.hash == h) {
        std::string_view k = keyAt(s.pos1 - 1);
        if (k.size() == key.size() && std::memcmp(k.data(), key.data(), key.size()) == 0) return s.pos1 - 1;
      }
    }
  }
  // Records the position of a key whose Probe found it absent, with no change in between.
  void Commit(size_t slot, uint32_t h, uint32_t pos) {
    slots_[slot] = Slot{h, pos + 1};
    ++used_;
  }
  // Adds a position for a key that is not in the index.
  void Insert(uint32_t h, uint32_t pos) {
    if ((used_ + 1) * 2 > slots_.size()) Grow();
    Place(h, pos + 1);
    ++used_;
  }
  void Prefetch(uint32_t h) const {
    if (!slots_.empty()) __builtin_prefetch(&slots_[h & mask_]);
  }
  void Clear() {
    slots_.clear();
    used_ = 0;
    mask_ = 0;
  }
  size_t size() const { return used_; }
  // Room for n keys without growing.
  void Reserve(size_t n);

 private:
  struct Slot {
    uint32_t hash = 0;
    uint32_t pos1 = 0;  // position + 1; 0 marks an empty slot
  };
  void Place(uint32_t h, uint32_t pos1) {
    size_t i = h & mask_;
    while (slots_[i].pos1 != 0) i = (i + 1) & mask_;
    slots_[i] = Slot{h, pos1};
  }
  void Grow() { Reserve(used_ + 1 < 8 ? 8 : (used_ + 1) * 2); }

  std::vector<Slot> slots_;
  size_t used_ = 0;
  size_t mask_ = 0;
};

// A table text as lines, each line as its '|'-separated fields, all within one kept buffer.
// Built either from a whole text (split at every CR and LF, empty lines dropped, in a single
// scan that also finds the fields) or from lines given one by one (kept as given, empty lines
// included, and copied once into the buffer). Copies share the buffer.
class ConfigText {
 public:
  ConfigText() = default;
  // Lines as a provider lists them.
  ConfigText(const std::vector<std::string>& lines);  // NOLINT: providers return line lists
  // A whole table text; the shared form keeps the caller's text instead of copying it.
  static ConfigText Split(std::shared_ptr<const std::string> text);
  static ConfigText Split(std::string text);
  // One line holding exactly these fields (a field may contain "|").
  static ConfigText OneLine(const std::vector<std::string>& fields);

  size_t size() const { return lines_.size(); }
  bool empty() const { return lines_.empty(); }
  std::string_view line(size_t i) const;
  std::string_view operator[](size_t i) const { return line(i); }
  // Number of fields of line i (a text line without "|" is one field; only OneLine of an
  // empty list has none).
  size_t fieldCount(size_t i) const { return lines_.at(i).fields; }
  // Field boundaries of line i: fieldCount(i) + 1 offsets into buffer(); field f spans
  // [b[f], b[f + 1] - 1).
  const uint32_t* bounds(size_t i) const { return bounds_.data() + lines_.at(i).first; }
  std::string_view field(size_t i, size_t f) const;
  std::vector<std::string> fields(size_t i) const;
  const std::shared_ptr<const std::string>& buffer() const { return text_; }

 private:
  struct Line {
    uint32_t first = 0;   // index of its first bound in bounds_
    uint32_t fields = 0;  // number of fields
  };
  void AddFields(uint32_t begin, uint32_t end);  // one line [begin, end) of the buffer
  void ScanText();                                 // whole-text form
  static void CheckSize(size_t n);

  std::shared_ptr<const std::string> text_;
  std::vector<Line> lines_;
  std::vector<uint32_t> bounds_;
};
