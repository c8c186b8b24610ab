/*
 * Implements a boxed value held in a variant, plus the nullable, shared array that carries such
 * values as call arguments. The variant's index serves as the kind, and the switches pick their
 * path by it. The "as" accessors demand the exact stored kind, while the "to" conversions read
 * through those accessors and then round, range-check or parse. Failures leave as ScriptError,
 * raised through the errors helpers. An object value holds a handle that does not keep its object
 * alive, so the same value can be non-null now and null later.
 */
#include "engine/value/Value.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

namespace {
// Args::get and Args::items return references, so the null value and the empty vector they fall
// back on need static lifetime.
const Value kNullValue;
const std::vector<Value> kNoItems;

// T plays no part in the message; target carries the .NET name, which can differ from the C++
// type, as Single does from float. Being noreturn, it lets the accessors end on this call without
// a return value.
template <class T>
[[noreturn]] void BadCast(const Value& v, const char* target) {
  errors::InvalidCast("Specified cast is not valid: " + v.typeName() + " to " + target);
}

std::string ShortestDouble(double d) {
  // NaN and the infinities are handled before to_chars, which would spell them "nan" and "inf".
  if (std::isnan(d)) return "NaN";
  if (std::isinf(d)) return d > 0 ? "Infinity" : "-Infinity";
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, d);
  return std::string(buf, r.ptr);
}
// Floats need their own to_chars overload: widened to double first, 0.1f would print as
// 0.10000000149011612 instead of 0.1.
std::string ShortestFloat(float f) {
  if (std::isnan(f)) return "NaN";
  if (std::isinf(f)) return f > 0 ? "Infinity" : "-Infinity";
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, f);
  return std::string(buf, r.ptr);
}
}  // namespace

// ---------------------------------------------------------------- Args

Args Args::Empty() { return Args(std::vector<Value>{}); }

// The vector sits behind a shared_ptr, so copies of an Args refer to one array and a write through
// one copy shows in the others.
Args::Args(std::vector<Value> items) : items_(std::make_shared<std::vector<Value>>(std::move(items))) {}
Args::Args(std::initializer_list<Value> items) : items_(std::make_shared<std::vector<Value>>(items)) {}

size_t Args::size() const { return items_ ? items_->size() : 0; }

const Value& Args::at(size_t i) const {
  if (!items_) errors::NullReference();
  if (i >= items_->size()) errors::IndexOutOfRange();
  return (*items_)[i];
}

Value& Args::at(size_t i) {
  if (!items_) errors::NullReference();
  if (i >= items_->size()) errors::IndexOutOfRange();
  return (*items_)[i];
}

const Value& Args::get(size_t i) const {
  if (!items_ || i >= items_->size()) return kNullValue;
  return (*items_)[i];
}

// Pushing to a null array creates a vector for this Args alone; copies taken while it was null
// stay null. On a non-null array the copies see the new element too, and references obtained
// earlier from at() or get() may dangle once the vector grows.
void Args::push_back(Value v) {
  if (!items_) items_ = std::make_shared<std::vector<Value>>();
  items_->push_back(std::move(v));
}

const std::vector<Value>& Args::items() const { return items_ ? *items_ : kNoItems; }

// Null equals only null, not an empty array. Otherwise lengths and elements are compared through
// Value's equality, so an Int32 1 and an Int64 1 in the same position make the arrays differ.
bool Args::operator==(const Args& o) const {
  if (isNull() || o.isNull()) return isNull() == o.isNull();
  return *items_ == *o.items_;
}

// ---------------------------------------------------------------- Value

Value::Value(Callback cb) {
  // An empty function leaves the value at kind Null, so a callback stored here has a non-null
  // pointer, which asCallback relies on when it dereferences twice. Copies of the value share that
  // pointer and with it their identity.
  if (cb) v_ = std::make_shared<const Callback>(std::move(cb));
}

Value::Value(std::shared_ptr<engine::Object> o) {
  // A null pointer becomes kind Null, whereas the Handle constructor stores kind Object even for
  // an empty handle; isNull() is true for both.
  if (o) v_ = ObjectRef{engine::Handle<engine::Object>(o)};
}

const char* Value::KindName(Kind k) {
  switch (k) {
    case Kind::Null: return "Null";
    case Kind::Bool: return "Bool";
    case Kind::Int32: return "Int32";
    case Kind::Int64: return "Int64";
    case Kind::Float: return "Float";
    case Kind::Double: return "Double";
    case Kind::String: return "String";
    case Kind::Enum: return "Enum";
    case Kind::Vector2: return "Vector2";
    case Kind::Vector3: return "Vector3";
    case Kind::Quaternion: return "Quaternion";
    case Kind::Color: return "Color";
    case Kind::Callback: return "Callback";
    case Kind::Object: return "Object";
    case Kind::Script: return "Script";
    case Kind::Array: return "Array";
  }
  return "?";
}

// These names follow .NET and differ in places from KindName: a float is "Single" here and "Float"
// there. An enum reports the type name it was boxed with.
std::string Value::typeName() const {
  switch (kind()) {
    case Kind::Null: return "null";
    case Kind::Bool: return "Boolean";
    case Kind::Int32: return "Int32";
    case Kind::Int64: return "Int64";
    case Kind::Float: return "Single";
    case Kind::Double: return "Double";
    case Kind::String: return "String";
    case Kind::Enum: return std::get<EnumValue>(v_).typeName;
    case Kind::Vector2: return "Vector2";
    case Kind::Vector3: return "Vector3";
    case Kind::Quaternion: return "Quaternion";
    case Kind::Color: return "Color";
    case Kind::Callback: return "Delegate";
    case Kind::Object: {
      // Goes to the weak pointer directly, and falls back to "Object" when nothing is left to ask
      // for its type.
      auto p = std::get<ObjectRef>(v_).handle.weak().lock();
      return p ? p->typeName() : "Object";
    }
    case Kind::Script: return "LuaTable";
    case Kind::Array: return "Object[]";
  }
  return "?";
}

// An object reference is tested afresh on each call. A null Args or a null script pointer still
// has kind Array or Script and so counts as non-null.
bool Value::isNull() const {
  if (kind() == Kind::Null) return true;
  if (kind() == Kind::Object) return !std::get<ObjectRef>(v_).handle;
  return false;
}

bool Value::isNumber() const {
  switch (kind()) {
    case Kind::Int32: case Kind::Int64: case Kind::Float: case Kind::Double: return true;
    default: return false;
  }
}

bool Value::asBool() const {
  if (auto p = std::get_if<bool>(&v_)) return *p;
  BadCast<bool>(*this, "Boolean");
}
int32_t Value::asInt32() const {
  if (auto p = std::get_if<int32_t>(&v_)) return *p;
  BadCast<int32_t>(*this, "Int32");
}
int64_t Value::asInt64() const {
  if (auto p = std::get_if<int64_t>(&v_)) return *p;
  BadCast<int64_t>(*this, "Int64");
}
float Value::asFloat() const {
  if (auto p = std::get_if<float>(&v_)) return *p;
  BadCast<float>(*this, "Single");
}
double Value::asDouble() const {
  if (auto p = std::get_if<double>(&v_)) return *p;
  BadCast<double>(*this, "Double");
}
const std::string& Value::asString() const {
  if (auto p = std::get_if<std::string>(&v_)) return *p;
  BadCast<std::string>(*this, "String");
}
const EnumValue& Value::asEnum() const {
  if (auto p = std::get_if<EnumValue>(&v_)) return *p;
  BadCast<EnumValue>(*this, "Enum");
}
engine::Vector2 Value::asVector2() const {
  if (auto p = std::get_if<engine::Vector2>(&v_)) return *p;
  BadCast<engine::Vector2>(*this, "Vector2");
}
engine::Vector3 Value::asVector3() const {
  if (auto p = std::get_if<engine::Vector3>(&v_)) return *p;
  BadCast<engine::Vector3>(*this, "Vector3");
}
engine::Quaternion Value::asQuaternion() const {
  if (auto p = std::get_if<engine::Quaternion>(&v_)) return *p;
  BadCast<engine::Quaternion>(*this, "Quaternion");
}
engine::Color Value::asColor() const {
  if (auto p = std::get_if<engine::Color>(&v_)) return *p;
  BadCast<engine::Color>(*this, "Color");
}
const Callback& Value::asCallback() const {
  if (auto p = std::get_if<CallbackPtr>(&v_)) return **p;
  BadCast<Callback>(*this, "Delegate");
}
std::shared_ptr<engine::Object> Value::asObject() const {
  // Null is accepted here, unlike in the other exact accessors, because it is a valid object
  // reference.
  if (kind() == Kind::Null) return nullptr;
  if (auto p = std::get_if<ObjectRef>(&v_)) return p->handle.lock();
  BadCast<engine::Object>(*this, "Object");
}
const std::shared_ptr<ScriptRef>& Value::asScript() const {
  if (auto p = std::get_if<std::shared_ptr<ScriptRef>>(&v_)) return *p;
  BadCast<ScriptRef>(*this, "LuaTable");
}
const Args& Value::asArray() const {
  if (auto p = std::get_if<Args>(&v_)) return *p;
  BadCast<Args>(*this, "Object[]");
}

static double ParseNumber(const std::string& s) {
  // Invariant-culture number text with optional surrounding white space.
  size_t b = s.find_first_not_of(" \t\r\n");
  size_t e = s.find_last_not_of(" \t\r\n");
  // Blank text must be refused before substr, since b and e are both npos here.
  if (b == std::string::npos) errors::Format();
  std::string t = s.substr(b, e - b + 1);
  // from_chars does not accept a leading plus sign, so it is dropped first.
  if (!t.empty() && t[0] == '+') t.erase(0, 1);
  double d = 0;
  auto r = std::from_chars(t.data(), t.data() + t.size(), d);
  if (r.ec == std::errc::result_out_of_range) errors::Overflow();
  // Parsing stops at the first character that doesn't fit, so the end pointer must be checked as
  // well: "1.25x" yields 1.25 but leaves the x unread and is refused.
  if (r.ec != std::errc() || r.ptr != t.data() + t.size()) errors::Format();
  return d;
}

int64_t Value::toInt64() const {
  switch (kind()) {
    case Kind::Null: return 0;
    case Kind::Bool: return asBool() ? 1 : 0;
    case Kind::Int32: return asInt32();
    case Kind::Int64: return asInt64();
    case Kind::Enum: return asEnum().value;
    // Rounding comes before the range check, so the check sees the final integer. In the default
    // rounding mode 2.5 gives 2 and 3.5 gives 4.
    case Kind::Float: return checked::ToInt64(std::nearbyint(static_cast<double>(asFloat())));
    case Kind::Double: return checked::ToInt64(std::nearbyint(asDouble()));
    case Kind::String: {
      const std::string& s = asString();
      int64_t i = 0;
      auto r = std::from_chars(s.data(), s.data() + s.size(), i);
      // The whole text must be consumed: "42" passes, while "4x" and "2.5" stop early and end in
      // FormatException.
      if (r.ec == std::errc() && r.ptr == s.data() + s.size()) return i;
      if (r.ec == std::errc::result_out_of_range) errors::Overflow();
      // Convert.ToInt64(string) accepts only integers.
      errors::Format();
    }
    default: errors::InvalidCast("Cannot convert " + typeName() + " to Int64");
  }
}

int32_t Value::toInt32() const {
  // Converts to 64 bits first, then narrows. 2147483647.5 rounds to 2147483648, which fits an
  // int64 but fails the test below.
  int64_t v = toInt64();
  if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max())
    errors::Overflow("Value was either too large or too small for an Int32.");
  return static_cast<int32_t>(v);
}

double Value::toDouble() const {
  switch (kind()) {
    case Kind::Null: return 0;
    case Kind::Bool: return asBool() ? 1 : 0;
    case Kind::Int32: return asInt32();
    // Magnitudes above 2^53 may lose low digits: 9007199254740993 becomes 9007199254740992.
    case Kind::Int64: return static_cast<double>(asInt64());
    case Kind::Enum: return static_cast<double>(asEnum().value);
    case Kind::Float: return asFloat();
    case Kind::Double: return asDouble();
    case Kind::String: return ParseNumber(asString());
    default: errors::InvalidCast("Cannot convert " + typeName() + " to Double");
  }
}

bool Value::toBool() const {
  switch (kind()) {
    case Kind::Null: return false;
    case Kind::Bool: return asBool();
    case Kind::Int32: case Kind::Int64: case Kind::Enum: return toInt64() != 0;
    case Kind::Float: case Kind::Double: return toDouble() != 0;
    case Kind::String: {
      std::string s = asString();
      for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      size_t b = s.find_first_not_of(" \t"), e = s.find_last_not_of(" \t");
      // Blank text skips the trim, since b is npos, and then matches neither word. Only the two
      // words pass, in any letter case; "1" is a FormatException.
      if (b != std::string::npos) s = s.substr(b, e - b + 1);
      if (s == "true") return true;
      if (s == "false") return false;
      errors::Format("String was not recognized as a valid Boolean.");
    }
    default: errors::InvalidCast("Cannot convert " + typeName() + " to Boolean");
  }
}

std::string Value::toString() const {
  switch (kind()) {
    case Kind::Null: return "";
    case Kind::Bool: return asBool() ? "True" : "False";
    case Kind::Int32: return std::to_string(asInt32());
    case Kind::Int64: return std::to_string(asInt64());
    case Kind::Float: return ShortestFloat(asFloat());
    case Kind::Double: return ShortestDouble(asDouble());
    case Kind::String: return asString();
    // An enum prints its number; its member names are not stored in the value.
    case Kind::Enum: return std::to_string(asEnum().value);
    case Kind::Vector2: return engine::ToString(asVector2());
    case Kind::Vector3: return engine::ToString(asVector3());
    case Kind::Quaternion: return engine::ToString(asQuaternion());
    case Kind::Color: return engine::ToString(asColor());
    case Kind::Callback: return "System.Delegate";
    case Kind::Object: {
      auto p = asObject();
      return p ? p->name() + " (" + p->typeName() + ")" : "null";
    }
    case Kind::Script: return asScript() ? asScript()->describe() : "null";
    case Kind::Array: return "System.Object[]";
  }
  return "";
}

bool Value::operator==(const Value& o) const {
  // Runs before the kind check so that a destroyed object equals a plain null, and two different
  // destroyed objects equal each other.
  if (isNull() && o.isNull()) return true;
  if (kind() != o.kind()) return false;
  switch (kind()) {
    case Kind::Callback: return std::get<CallbackPtr>(v_) == std::get<CallbackPtr>(o.v_);
    case Kind::Object: return std::get<ObjectRef>(v_).handle == std::get<ObjectRef>(o.v_).handle;
    case Kind::Script: return std::get<std::shared_ptr<ScriptRef>>(v_) == std::get<std::shared_ptr<ScriptRef>>(o.v_);
    default: return v_ == o.v_;
  }
}

Value Value::call(const Args& args) const {
  // Tested before asCallback, which would report a null value as InvalidCastException instead of
  // NullReferenceException.
  if (kind() == Kind::Null) errors::NullReference("Delegate is null");
  const Callback& cb = asCallback();
  if (!cb) errors::NullReference("Delegate is null");
  return cb(args);
}

namespace checked {
int64_t ToInt64(double v) {
  // 2^63 is exact as a double but the largest int64 is not, hence >= above and < below, where
  // -2^63 itself is valid. NaN fails ordinary comparisons, so isfinite is what catches it.
  if (!std::isfinite(v) || v >= 9223372036854775808.0 || v < -9223372036854775808.0)
    errors::Overflow("Value was either too large or too small for an Int64.");
  return static_cast<int64_t>(v);
}
int32_t ToInt32(double v) {
  // The limits lie one beyond the int32 range because the cast drops the fraction: 2147483647.9
  // gives 2147483647 and -2147483648.9 gives -2147483648, both valid.
  if (!std::isfinite(v) || v >= 2147483648.0 || v <= -2147483649.0)
    errors::Overflow("Value was either too large or too small for an Int32.");
  return static_cast<int32_t>(v);
}
int32_t RoundToInt32(double v) { return ToInt32(std::nearbyint(v)); }
}  // namespace checked
