/*
 * Reads lenient JSON-like text into a tree of JSONValue nodes and writes such trees back as text.
 * FindDocument copies the input into per-thread state and locates the outer brackets; the object
 * and array readers and ReadValue then call one another, passing on a single index that each
 * leaves behind what it consumed. Writing recurses in the same way through WriteValue, and both
 * directions count their nesting with the same per-thread depth.
 */
#include "core/JSONConvert.h"

#include "engine/value/ScriptError.h"

namespace {
// The parse state: the characters of the document and the index of its last character.
// One document per thread at a time.
struct ParseState {
  std::string text;
  // Index of the last closing bracket. The text behind it stays in the buffer, so a scan through
  // At may run past this index.
  int32_t aryend = -1;
};
thread_local ParseState g_state;

// Nesting is bounded so that a hostile text cannot exhaust the stack.
constexpr int kMaxDepth = 512;
thread_local int g_depth = 0;
struct DepthGuard {
  DepthGuard() {
    if (++g_depth > kMaxDepth) {
      // A constructor that throws gets no destructor call, so the count is taken back here. 512
      // nested containers pass, the next one raises.
      --g_depth;
      errors::InvalidOperation("JSON nesting is too deep");
    }
  }
  ~DepthGuard() { --g_depth; }
};

bool IsWhite(char c) { return c == '\t' || c == '\n' || c == '\r' || c == ' '; }
bool IsQuote(char c) { return c == '"' || c == '\''; }

// Bounds-checked character access over the whole text.
char At(int32_t i) {
  if (i < 0 || static_cast<size_t>(i) >= g_state.text.size()) errors::IndexOutOfRange();
  return g_state.text[static_cast<size_t>(i)];
}

std::string Slice(int32_t from, int32_t to) {
  return g_state.text.substr(static_cast<size_t>(from), static_cast<size_t>(to - from));
}

// Index of the quote that closes the one at `open` (same kind, not after a backslash).
int32_t ClosingQuote(int32_t open) {
  const char q = At(open);
  // No end condition is needed, because At raises once k passes the text.
  for (int32_t k = open + 1;; ++k) {
    if (At(k) == q && At(k - 1) != '\\') return k;
  }
}

// Raw text from p up to (not including) one of the two stop characters, trailing white
// space removed; p stays on the stop character.
std::string Bare(int32_t& p, char stop1, char stop2) {
  // For "12 }" the scan stops at the bracket and the trim cuts back to "12". The stop character is
  // left for the caller's loop, which must see the bracket to finish its container. A stop
  // character right at p gives an empty string.
  int32_t k = p;
  while (At(k) != stop1 && At(k) != stop2) ++k;
  int32_t end = k;
  while (end > p && IsWhite(At(end - 1))) --end;
  std::string out = Slice(p, end);
  p = k;
  return out;
}

// bareStop is the closing bracket of the enclosing container, so only that one or a comma ends an
// unquoted value: in an object, 1] is read as plain text up to the next '}' or comma.
JSONValue ReadValue(int32_t& p, char bareStop) {
  while (IsWhite(At(p))) ++p;
  const char c = At(p);
  if (IsQuote(c)) {
    int32_t close = ClosingQuote(p);
    std::string s = Slice(p + 1, close);
    p = close + 1;
    return JSONValue(std::move(s));
  }
  if (c == '[') {
    // The container readers expect the index just after the opening bracket.
    ++p;
    return JSONValue(JSONConvert::DeserializeSingletonArray(p));
  }
  if (c == '{') {
    ++p;
    return JSONValue(JSONConvert::DeserializeSingletonObject(p));
  }
  return JSONValue(Bare(p, bareStop, ','));
}

// Top level: the last closing bracket, the first opening bracket before it.
int32_t FindDocument(std::string_view input, char open, char close) {
  g_state.text.assign(input.data(), input.size());
  int64_t end = static_cast<int64_t>(input.size()) - 1;
  if (end > INT32_MAX) errors::ArgumentOutOfRange("input");
  while (end > 0 && input[static_cast<size_t>(end)] != close) --end;
  g_state.aryend = static_cast<int32_t>(end);
  // Covers empty input (end is -1) and text without a closing bracket.
  if (end <= 0) return -1;
  // Starting at aryend makes a missing opening bracket fail the length test below.
  int32_t a = g_state.aryend;
  for (int32_t i = 0; i < g_state.aryend; ++i) {
    if (input[static_cast<size_t>(i)] == open) {
      a = i;
      break;
    }
  }
  // At least one character must lie between the brackets: "{}" has aryend 1 and a 0, so 1 < 2
  // gives -1, while "{ }" passes and reads as an empty object.
  if (g_state.aryend < a + 2) return -1;
  return a + 1;
}
}  // namespace

bool JSONValue::isNull() const {
  if (std::holds_alternative<std::monostate>(v)) return true;
  // A null pointer held in the variant counts as null too, as WriteValue also treats it.
  if (auto o = std::get_if<std::shared_ptr<JSONObject>>(&v)) return !*o;
  if (auto a = std::get_if<std::shared_ptr<JSONArray>>(&v)) return !*a;
  return false;
}

const std::string& JSONValue::asString() const {
  if (auto s = std::get_if<std::string>(&v)) return *s;
  errors::InvalidCast();
}

std::shared_ptr<JSONObject> JSONValue::asObject() const {
  if (auto o = std::get_if<std::shared_ptr<JSONObject>>(&v)) return *o;
  return nullptr;
}

std::shared_ptr<JSONArray> JSONValue::asArray() const {
  if (auto a = std::get_if<std::shared_ptr<JSONArray>>(&v)) return *a;
  return nullptr;
}

void JSONObject::set(const std::string& key, JSONValue value) {
  auto it = index_.find(key);
  if (it != index_.end()) {
    entries_[it->second].second = std::move(value);
    return;
  }
  // The size before the append is the position of the new entry, so the index is written first.
  // Entries are never removed, which keeps stored positions valid.
  index_.emplace(key, entries_.size());
  entries_.emplace_back(key, std::move(value));
}

const JSONValue& JSONObject::at(const std::string& key) const {
  auto it = index_.find(key);
  if (it == index_.end()) errors::KeyNotFound(key);
  // The reference lasts until set adds another key, since entries_ may then reallocate.
  return entries_[it->second].second;
}

const JSONValue& JSONArray::at(size_t i) const {
  if (i >= items_.size()) errors::IndexOutOfRange();
  return items_[i];
}

std::shared_ptr<JSONObject> JSONConvert::DeserializeObject(std::string_view input) {
  int32_t left = FindDocument(input, '{', '}');
  if (left < 0) return nullptr;
  return DeserializeSingletonObject(left);
}

std::shared_ptr<JSONArray> JSONConvert::DeserializeArray(std::string_view input) {
  int32_t left = FindDocument(input, '[', ']');
  if (left < 0) return nullptr;
  return DeserializeSingletonArray(left);
}

std::shared_ptr<JSONObject> JSONConvert::DeserializeSingletonObject(int32_t& p) {
  DepthGuard depth;
  auto obj = std::make_shared<JSONObject>();
  while (p <= g_state.aryend) {
    const char c = At(p);
    // Commas are skipped like white space, so repeated or trailing ones add nothing.
    if (IsWhite(c) || c == ',') {
      ++p;
      continue;
    }
    if (c == '}') {
      ++p;
      return obj;
    }
    std::string key;
    // A quoted key ends only at a quote directly followed by ':', so a"b can be a key within its
    // own quotes. The index then moves past both characters.
    if (IsQuote(c)) {
      int32_t k = p + 1;
      while (!(At(k) == c && At(k - 1) != '\\' && At(k + 1) == ':')) ++k;
      key = Slice(p + 1, k);
      p = k + 2;
    } else {
      int32_t k = p;
      while (At(k) != ':') ++k;
      // Unlike a bare value, the key is not trimmed: white space before the ':' belongs to it.
      key = Slice(p, k);
      p = k + 1;
    }
    JSONValue value = ReadValue(p, '}');
    // For a repeated key the last value wins, in the place of the first.
    obj->set(key, std::move(value));
  }
  // Reached when the brackets run out: in {"a":{"b":1} the inner object takes the last '}', and
  // the outer one returns with what it has.
  return obj;
}

std::shared_ptr<JSONArray> JSONConvert::DeserializeSingletonArray(int32_t& p) {
  DepthGuard depth;
  auto arr = std::make_shared<JSONArray>();
  while (p <= g_state.aryend) {
    const char c = At(p);
    if (IsWhite(c) || c == ',') {
      ++p;
      continue;
    }
    if (c == ']') {
      ++p;
      return arr;
    }
    // ReadValue consumes at least one character here, so the loop moves on.
    arr->push_back(ReadValue(p, ']'));
  }
  return arr;
}

namespace {
// Declared ahead because WriteValue and these two call each other.
void WriteObject(std::string& out, const JSONObject& o);
void WriteArray(std::string& out, const JSONArray& a);

// Containers and strings are written alike in both forms; integers only inside objects.
void WriteValue(std::string& out, const JSONValue& v, bool integersAsNumbers) {
  if (auto o = v.asObject()) return WriteObject(out, *o);
  if (auto a = v.asArray()) return WriteArray(out, *a);
  if (auto s = std::get_if<std::string>(&v.v)) {
    out += '"';
    out += *s;
    out += '"';
    return;
  }
  if (integersAsNumbers) {
    if (auto i = std::get_if<int32_t>(&v.v)) return void(out += std::to_string(*i));
    if (auto l = std::get_if<int64_t>(&v.v)) return void(out += std::to_string(*l));
  }
  // Null containers, booleans, doubles and integers in an array end here: an array holding the
  // integer 5 becomes [""].
  out += "\"\"";
}

void WriteObject(std::string& out, const JSONObject& o) {
  DepthGuard depth;
  out += '{';
  for (const auto& [key, value] : o.entries()) {
    out += '"';
    out += key;
    out += "\":";
    WriteValue(out, value, true);
    out += ',';
  }
  // An empty object ends in '{' at this point and loses nothing.
  if (out.back() == ',') out.pop_back();
  out += '}';
}

void WriteArray(std::string& out, const JSONArray& a) {
  DepthGuard depth;
  out += '[';
  for (const auto& item : a.items()) {
    WriteValue(out, item, false);
    out += ',';
  }
  if (out.back() == ',') out.pop_back();
  out += ']';
}
}  // namespace

std::string JSONConvert::SerializeObject(const std::shared_ptr<JSONObject>& jsonObject) {
  // WriteObject takes a reference, so null has to be caught before the dereference.
  if (!jsonObject) errors::NullReference();
  std::string out;
  WriteObject(out, *jsonObject);
  return out;
}

std::string JSONConvert::SerializeArray(const std::shared_ptr<JSONArray>& jsonArray) {
  if (!jsonArray) errors::NullReference();
  std::string out;
  WriteArray(out, *jsonArray);
  return out;
}
