#pragma once
// A small, lenient JSON-like reader and writer. The reader keeps every scalar as its raw
// text: strings are not unescaped, numbers and the words true, false and null stay strings.
// It accepts single and double quotes and unquoted keys. The writer escapes nothing.
//
// A scan that runs off the end of the text (a quote without its partner, a key without ":")
// raises IndexOutOfRangeException; no partial result is returned. An object or array cut
// short by the end of the document is returned as far as it was read.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

class JSONObject;
class JSONArray;

// One value: the reader produces strings, objects and arrays; callers may also put integers
// (written as numbers in objects) and other values (null, bool, double), which the writer
// writes as an empty string.
struct JSONValue {
  using Storage = std::variant<std::monostate, std::string, int32_t, int64_t, bool, double,
                               std::shared_ptr<JSONObject>, std::shared_ptr<JSONArray>>;
  Storage v;

  JSONValue() = default;
  JSONValue(std::nullptr_t) {}
  JSONValue(std::string s) : v(std::move(s)) {}
  JSONValue(const char* s) : v(std::string(s)) {}
  JSONValue(int32_t i) : v(i) {}
  JSONValue(int64_t i) : v(i) {}
  JSONValue(bool b) : v(b) {}
  JSONValue(double d) : v(d) {}
  JSONValue(std::shared_ptr<JSONObject> o) : v(std::move(o)) {}
  JSONValue(std::shared_ptr<JSONArray> a) : v(std::move(a)) {}

  bool isNull() const;
  bool isString() const { return std::holds_alternative<std::string>(v); }
  // The string, or InvalidCastException.
  const std::string& asString() const;
  // The object/array, or null when the value is another kind.
  std::shared_ptr<JSONObject> asObject() const;
  std::shared_ptr<JSONArray> asArray() const;
};

// A string-keyed map that keeps insertion order (setting an existing key keeps its place).
class JSONObject {
 public:
  void put(const std::string& key, const std::string& value) { set(key, JSONValue(value)); }
  void put(const std::string& key, int32_t value) { set(key, JSONValue(std::to_string(value))); }
  void set(const std::string& key, JSONValue value);
  bool contains(const std::string& key) const { return index_.count(key) != 0; }
  // The value under key; KeyNotFoundException when absent.
  const JSONValue& at(const std::string& key) const;
  size_t size() const { return entries_.size(); }
  const std::vector<std::pair<std::string, JSONValue>>& entries() const { return entries_; }

 private:
  std::vector<std::pair<std::string, JSONValue>> entries_;
  std::unordered_map<std::string, size_t> index_;
};

class JSONArray {
 public:
  void push_back(JSONValue v) { items_.push_back(std::move(v)); }
  size_t size() const { return items_.size(); }
  // Bounds-checked (IndexOutOfRangeException).
  const JSONValue& at(size_t i) const;
  const std::vector<JSONValue>& items() const { return items_; }

 private:
  std::vector<JSONValue> items_;
};

class JSONConvert {
 public:
  // The top-level object or array of the text, or null ("{}" and "[]" read as null).
  static std::shared_ptr<JSONObject> DeserializeObject(std::string_view input);
  static std::shared_ptr<JSONObject> DeserializeCharToObject(std::string_view input) { return DeserializeObject(input); }
  static std::shared_ptr<JSONArray> DeserializeArray(std::string_view input);
  static std::shared_ptr<JSONArray> DeserializeCharsToArray(std::string_view input) { return DeserializeArray(input); }

  // Members or items of one object/array of the document being read, whose opening bracket
  // lies just before `left`; `left` ends after the closing bracket. The document is the one
  // of the last Deserialize call on this thread.
  static std::shared_ptr<JSONObject> DeserializeSingletonObject(int32_t& left);
  static std::shared_ptr<JSONArray> DeserializeSingletonArray(int32_t& left);

  // NullReferenceException for a null argument.
  static std::string SerializeObject(const std::shared_ptr<JSONObject>& jsonObject);
  static std::string SerializeArray(const std::shared_ptr<JSONArray>& jsonArray);
};
