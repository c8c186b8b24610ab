/*
 * Moves a start-and-length window over a shared, immutable text. Init sets the window, the shift
 * methods advance it and SetCountByEndIndex resizes it, while the searches and cuts only read it
 * through view() or CharAt. Positions passed to and returned from the searches count from the
 * window's start, not from the start of the text. The rule behind every read is that startIdx_ +
 * count_ stays within the text, so each change is checked before the fields are written. PushState
 * and PopState let a parser look ahead and return to where it was.
 */
#include "core/StrPart.h"

#include <locale.h>
#include <wctype.h>

#include <algorithm>
#include <cstring>

#include "engine/value/ScriptError.h"

namespace {
// data() returns a reference, so the "no text" case needs an object that outlives the call.
const std::string kEmpty;

// The C.UTF-8 character classes, created once (glibc ships this locale built in).
locale_t Utf8Ctype() {
  // A failed newlocale leaves null here for the rest of the run, since the static is initialised
  // once; callers must test for it.
  static locale_t loc = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
  return loc;
}
}  // namespace

bool StrPartCharEx::IsLetter(char32_t c) {
  // ASCII is answered without the locale, so these letters are recognised even when the locale
  // could not be created.
  if (c < 0x80) return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z');
  locale_t loc = Utf8Ctype();
  if (loc == static_cast<locale_t>(nullptr)) return false;
  return iswalpha_l(static_cast<wint_t>(c), loc) != 0;
}

StrPart::StrPart(std::shared_ptr<const std::string> data, int32_t index, int32_t count) {
  Init(std::move(data), index, count);
}

StrPart::StrPart(std::string data, int32_t index, int32_t count) {
  Init(std::make_shared<const std::string>(std::move(data)), index, count);
}

void StrPart::Init(std::shared_ptr<const std::string> data, int32_t index, int32_t count) {
  // -1 means "from the beginning" for index and "to the end" for count: a 10-byte text with index
  // 4 and count -1 gives start 4 and length 6. A null text has length 0, so it accepts only an
  // empty window. The 64-bit sums keep start + n from overflowing before the check.
  const int64_t len = data ? static_cast<int64_t>(data->size()) : 0;
  if (len > INT32_MAX) errors::ArgumentOutOfRange("data");
  int64_t start = index == -1 ? 0 : index;
  if (start < 0 || start > len) errors::ArgumentOutOfRange("index");
  int64_t n = count == -1 ? len - start : count;
  if (n < 0 || start + n > len) errors::ArgumentOutOfRange("count");
  // Assigned only after every check has passed, so a refused call leaves the previous window in
  // place.
  data_ = std::move(data);
  startIdx_ = static_cast<int32_t>(start);
  count_ = static_cast<int32_t>(n);
}

void StrPart::PushState() {
  // There is one saved window, not a stack: a second push without a pop raises an error instead of
  // overwriting it.
  if (pushState_) errors::InvalidOperation("StrPart: pushState != null");
  pushState_ = IntPair{startIdx_, count_};
}

void StrPart::PopState() {
  if (!pushState_) errors::InvalidOperation("StrPart: pushState == null");
  startIdx_ = pushState_->n1;
  count_ = pushState_->n2;
  pushState_.reset();
}

const std::string& StrPart::data() const { return data_ ? *data_ : kEmpty; }

std::string_view StrPart::view() const {
  if (!data_) return {};
  return std::string_view(*data_).substr(static_cast<size_t>(startIdx_), static_cast<size_t>(count_));
}

char StrPart::CharAt(int32_t i) const {
  // Tested against the window, not the whole text, which also covers a slice without text because
  // its count is 0. A NUL byte inside the text gives the same result as a position out of range.
  if (i < 0 || i >= count_) return '\0';
  return (*data_)[static_cast<size_t>(startIdx_ + i)];
}

int32_t StrPart::IndexOf(char c, int32_t start) const {
  // A start equal to count_ is legal and finds nothing, so a loop may continue from just past the
  // last hit.
  if (start < 0 || start > count_) errors::ArgumentOutOfRange("startIndex");
  std::string_view v = view();
  const void* hit = start < count_ ? std::memchr(v.data() + start, static_cast<unsigned char>(c),
                                                 static_cast<size_t>(count_ - start))
                                   : nullptr;
  return hit ? static_cast<int32_t>(static_cast<const char*>(hit) - v.data()) : -1;
}

int32_t StrPart::IndexOf(std::string_view str, int32_t start) const {
  if (start < 0 || start > count_) errors::ArgumentOutOfRange("startIndex");
  // An empty str is found at start itself, which makes StartsWith("") and Contains("") true.
  size_t pos = view().find(str, static_cast<size_t>(start));
  return pos == std::string_view::npos ? -1 : static_cast<int32_t>(pos);
}

int32_t StrPart::IndexOfPred(const CharPred& predFind, int32_t start) const {
  if (!predFind) errors::ArgumentNull("predFind");
  if (start < 0) errors::ArgumentOutOfRange("start");
  for (int32_t i = start; i < count_; ++i) {
    if (predFind(CharAt(i))) return i;
  }
  return -1;
}

int32_t StrPart::LastIndexOf(char c, int32_t start) const {
  if (start < -1) errors::ArgumentOutOfRange("start");
  if (start >= count_ - 1) return -1;
  int32_t last = start == -1 ? count_ - 1 : start;
  for (int32_t i = last; i >= 0; --i) {
    if (CharAt(i) == c) return i;
  }
  return -1;
}

std::string StrPart::Substring(int32_t start, int32_t count) const {
  if (start < 0 || start > count_) errors::ArgumentOutOfRange("startIndex");
  int32_t n = count == -1 ? count_ - start : count;
  // Comparing with count_ - start avoids the sum start + n, which could overflow for a large
  // count.
  if (n < 0 || n > count_ - start) errors::ArgumentOutOfRange("length");
  return std::string(view().substr(static_cast<size_t>(start), static_cast<size_t>(n)));
}

std::vector<std::string> StrPart::Split(const std::vector<char>& arr) const {
  std::vector<std::string> out;
  std::string_view v = view();
  size_t from = 0;
  for (size_t i = 0; i < v.size(); ++i) {
    // Each separator closes one piece, empty ones included: "a,,b" cut at ',' gives "a", "" and
    // "b". The piece after the last separator is added below, so an empty slice still yields one
    // empty string.
    if (std::find(arr.begin(), arr.end(), v[i]) != arr.end()) {
      out.emplace_back(v.substr(from, i - from));
      from = i + 1;
    }
  }
  out.emplace_back(v.substr(from));
  return out;
}

std::optional<std::string> StrPart::ToString() const {
  if (!data_) return std::nullopt;
  return std::string(view());
}

bool StrPart::Equals(std::string_view str) const {
  // A slice without text equals no string, not even "", although the overload below treats it as
  // equal to an empty slice.
  return hasData() && str.size() == static_cast<size_t>(count_) && view() == str;
}

bool StrPart::Equals(const StrPart* other) const {
  if (other == nullptr) return false;
  if (other == this) return true;
  return other->count_ == count_ && other->view() == view();
}

int32_t StrPart::GetHashCode() const {
  auto p = reinterpret_cast<uintptr_t>(this);
  return static_cast<int32_t>(static_cast<uint32_t>(p ^ (p >> 32)));
}

void StrPart::ShiftStartIndexDirect(int32_t step) {
  // A shift past the end of the slice would leave a window that ends before it starts.
  if (step <= 0 || step > count_) errors::ArgumentOutOfRange("step");
  // Both fields move by the same step, so the window's end stays fixed; a step equal to count_
  // leaves it empty.
  startIdx_ += step;
  count_ -= step;
}

void StrPart::ShiftStartIndexDirect(const StrPart* dest, bool toStart) {
  // Positions carry over between slices only when the texts match, either as the same object or
  // byte for byte.
  if (dest == nullptr || dest->data_ == nullptr || data_ == nullptr ||
      (dest->data_ != data_ && *dest->data_ != *data_)) {
    errors::Argument("ShiftStartIndexDirect");
  }
  // With dest at start 10 and length 5, toStart gives 10 and otherwise 15, the first byte after
  // dest.
  int64_t start = toStart ? dest->startIdx_ : static_cast<int64_t>(dest->startIdx_) + dest->count_;
  // The length stays; a window that would reach past the text is refused.
  if (start + count_ > static_cast<int64_t>(data_->size())) errors::ArgumentOutOfRange("dest");
  startIdx_ = static_cast<int32_t>(start);
}

int32_t StrPart::ShiftStartIndex(const CharPred& predToSkip, bool backAllSkip) {
  if (!predToSkip) errors::ArgumentNull("predToSkip");
  if (count_ <= 0) return 0;
  if (!predToSkip(CharAt(0))) return 0;
  int32_t n = 1;
  while (n < count_ && predToSkip(CharAt(n))) ++n;
  // With backAllSkip, a window made up entirely of skippable characters stays as it was and
  // reports 0; without it, the window becomes empty.
  if (n == count_ && backAllSkip) return 0;
  ShiftStartIndexDirect(n);
  return n;
}

int32_t StrPart::TryShiftStartUtil(const CharPred& predicate) {
  if (!predicate) errors::ArgumentNull("predicate");
  // Skipping while the predicate is false stops on the first match, which stays in the window. If
  // nothing matches, the window is unchanged, so 0 means either no match or a match at the front.
  return ShiftStartIndex([&predicate](char c) { return !predicate(c); }, true);
}

int32_t StrPart::TryShiftStartUtil(char c) {
  return ShiftStartIndex([c](char x) { return x != c; }, true);
}

int32_t StrPart::TryShiftStartBySkipStr(std::string_view str) {
  int32_t pos = IndexOf(str, 0);
  if (pos < 0) return -1;
  int32_t step = pos + static_cast<int32_t>(str.size());
  // For "key=val" and "=", pos is 3 and step is 4, leaving "val". An empty str at the front gives
  // step 0, which ShiftStartIndexDirect would refuse.
  if (step > 0) ShiftStartIndexDirect(step);
  return step;
}

void StrPart::SetCountByEndIndex(int32_t endIndex) {
  if (startIdx_ >= endIndex) errors::ArgumentOutOfRange("StrPart.SetEndIndex()");
  if (static_cast<int64_t>(endIndex) >= static_cast<int64_t>(data().size()))
    errors::ArgumentOutOfRange("StrPart.SetEndIndex()");
  // endIndex is a position in the whole text and is itself included: start 3 and end 7 give length
  // 5. It may lie beyond the current window's end.
  count_ = endIndex - startIdx_ + 1;
}

std::string StringEx::ToLower2(std::string_view str) {
  std::string out(str);
  for (char& c : out) {
    // Bytes of multi-byte sequences lie outside A-Z, so non-ASCII characters pass through
    // unchanged.
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  }
  return out;
}

std::string StringEx::ToUpper2(std::string_view str) {
  std::string out(str);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  }
  return out;
}

std::string StringEx::Replace2(std::string_view str, char oldChar, char newChar) {
  std::string out(str);
  std::replace(out.begin(), out.end(), oldChar, newChar);
  return out;
}
