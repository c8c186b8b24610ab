#pragma once
// StrPart: a movable window (start, length) over a shared text, so that parsers can search,
// cut and advance through a large text without copying it. StrPartCharEx holds the character
// tests its skip operations take; StringEx holds ASCII-only case changes.
//
// Texts are UTF-8; a "character" here is one byte of the text. Every separator the parsers
// look for (BEL, CR, LF, '=', '/', ...) is ASCII, and ASCII bytes never occur inside a
// multi-byte sequence, so searches and cuts land on the same characters as they would on
// UTF-16 text. Every position is range-checked: a bad position raises
// ArgumentOutOfRangeException and nothing is ever read outside the text.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class StrPartCharEx {
 public:
  // A Unicode letter. Takes a code point (a single byte of ASCII text is its own code point).
  static bool IsLetter(char32_t c);
  static bool IsSpaceTab(char32_t c) { return c == U'\t' || c == U' '; }
  static bool IsWhite(char32_t c) { return c == U'\n' || c == U'\r' || c == U'\t' || c == U' '; }
  static bool IsLnFd(char32_t c) { return c == U'\n' || c == U'\r'; }
};

class StrPart {
 public:
  struct IntPair {
    int32_t n1 = 0;  // saved start
    int32_t n2 = 0;  // saved length
  };
  using CharPred = std::function<bool(char)>;

  StrPart() = default;
  // The text is shared, never copied: a null pointer is a slice over no text.
  StrPart(std::shared_ptr<const std::string> data, int32_t index, int32_t count);
  StrPart(std::string data, int32_t index, int32_t count);
  void Init(std::shared_ptr<const std::string> data, int32_t index, int32_t count);

  void PushState();
  void PopState();
  int32_t CountChar(char) const { return 0; }

  int32_t count() const { return count_; }
  int32_t startIdx() const { return startIdx_; }
  // The whole text ("" when there is none).
  const std::string& data() const;
  bool hasData() const { return data_ != nullptr; }
  std::string_view view() const;  // the slice itself

  char CharAt(int32_t i) const;
  int32_t IndexOf(char c, int32_t start) const;
  int32_t IndexOf(std::string_view str, int32_t start) const;
  int32_t IndexOfPred(const CharPred& predFind, int32_t start) const;
  int32_t LastIndexOf(char c, int32_t start) const;
  bool StartsWith(std::string_view str) const { return IndexOf(str, 0) == 0; }
  bool Contains(std::string_view str) const { return IndexOf(str, 0) >= 0; }
  bool Contains(char c) const { return IndexOf(c, 0) >= 0; }
  std::string Substring(int32_t start, int32_t count) const;
  std::vector<std::string> Split(const std::vector<char>& arr) const;
  // The slice's text; nullopt when there is no text.
  std::optional<std::string> ToString() const;
  bool Equals(std::string_view str) const;
  bool Equals(const StrPart* other) const;
  // Identity hash: equal slices do not hash alike.
  int32_t GetHashCode() const;

  void ShiftStartIndexDirect(int32_t step);
  void ShiftStartIndexDirect(const StrPart* dest, bool toStart);
  int32_t ShiftStartIndex(const CharPred& predToSkip, bool backAllSkip);
  int32_t TryShiftStartUtil(const CharPred& predicate);
  int32_t TryShiftStartUtil(char c);
  int32_t TryShiftStartBySkipStr(std::string_view str);
  void SetCountByEndIndex(int32_t endIndex);

  const std::optional<IntPair>& pushState() const { return pushState_; }

 private:
  std::shared_ptr<const std::string> data_;
  int32_t startIdx_ = 0;
  int32_t count_ = 0;
  std::optional<IntPair> pushState_;
};

class StringEx {
 public:
  static std::string ToLower2(std::string_view str);
  static std::string ToUpper2(std::string_view str);
  static std::string Replace2(std::string_view str, char oldChar, char newChar);
};
