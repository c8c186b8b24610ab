#pragma once
// The boxed value of the system's untyped arguments ("object") and Args, its nullable array
// ("object[]"). Boxing keeps the system's types: an int stays an int32, a long an int64, a
// float a float. A null Args and an empty Args are different and stay so.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "engine/value/ScriptError.h"
#include "engine/math/Math.h"
#include "engine/object/Object.h"

class Value;
class Args;

// An enumeration value: its type name and its underlying number.
struct EnumValue {
  std::string typeName;
  int64_t value = 0;
  bool operator==(const EnumValue&) const = default;
};

// A reference into a script runtime (a Lua table or function, a hot-fix object). The runtime
// that made it subclasses this; the value only keeps it alive and compares it by identity.
class ScriptRef {
 public:
  virtual ~ScriptRef() = default;
  virtual std::string describe() const { return "ScriptRef"; }
};

using Callback = std::function<Value(const Args&)>;

class Args {
 public:
  Args() = default;                      // null array
  static Args Null() { return Args(); }
  static Args Empty();  // an array of no elements
  explicit Args(std::vector<Value> items);
  Args(std::initializer_list<Value> items);

  bool isNull() const { return !items_; }
  size_t size() const;                   // 0 for a null array
  bool empty() const { return size() == 0; }
  // Bounds-checked element access; a null array raises NullReferenceException and a bad
  // index IndexOutOfRangeException.
  const Value& at(size_t i) const;
  Value& at(size_t i);
  const Value& operator[](size_t i) const { return at(i); }
  // Element i, or a null value when the array is null or shorter.
  const Value& get(size_t i) const;
  void push_back(Value v);
  const std::vector<Value>& items() const;  // empty vector for a null array
  bool operator==(const Args& o) const;

 private:
  std::shared_ptr<std::vector<Value>> items_;
};

class Value {
 public:
  enum class Kind {
    Null, Bool, Int32, Int64, Float, Double, String, Enum,
    Vector2, Vector3, Quaternion, Color, Callback, Object, Script, Array
  };

  Value() = default;
  Value(std::nullptr_t) {}
  Value(bool b) : v_(b) {}
  Value(int32_t i) : v_(i) {}
  Value(int64_t i) : v_(i) {}
  Value(float f) : v_(f) {}
  Value(double d) : v_(d) {}
  Value(const char* s) : v_(std::string(s)) {}
  Value(std::string s) : v_(std::move(s)) {}
  Value(EnumValue e) : v_(std::move(e)) {}
  Value(engine::Vector2 v) : v_(v) {}
  Value(engine::Vector3 v) : v_(v) {}
  Value(engine::Quaternion q) : v_(q) {}
  Value(engine::Color c) : v_(c) {}
  Value(Callback cb);
  Value(std::shared_ptr<engine::Object> o);
  Value(engine::Handle<engine::Object> o) : v_(ObjectRef{o}) {}
  Value(std::shared_ptr<ScriptRef> r) : v_(std::move(r)) {}
  Value(Args a) : v_(std::move(a)) {}
  template <class T, class = std::enable_if_t<std::is_base_of_v<engine::Object, T> && !std::is_same_v<T, engine::Object>>>
  Value(std::shared_ptr<T> o) : Value(std::static_pointer_cast<engine::Object>(std::move(o))) {}

  Kind kind() const { return static_cast<Kind>(v_.index()); }
  static const char* KindName(Kind k);
  // The .NET type name of the boxed value ("Int32", "String", ...), for error texts.
  std::string typeName() const;

  // Null, or an object reference whose object is destroyed or gone ("fake null").
  bool isNull() const;
  bool is(Kind k) const { return kind() == k; }
  bool isNumber() const;

  // Exact unboxing: the kind must match, else InvalidCastException (as a .NET unbox).
  bool asBool() const;
  int32_t asInt32() const;
  int64_t asInt64() const;
  float asFloat() const;
  double asDouble() const;
  const std::string& asString() const;
  const EnumValue& asEnum() const;
  engine::Vector2 asVector2() const;
  engine::Vector3 asVector3() const;
  engine::Quaternion asQuaternion() const;
  engine::Color asColor() const;
  const Callback& asCallback() const;
  // The referenced object, or null when it is destroyed (raises InvalidCast on other kinds).
  std::shared_ptr<engine::Object> asObject() const;
  template <class T>
  std::shared_ptr<T> asObjectOf() const { return std::dynamic_pointer_cast<T>(asObject()); }
  const std::shared_ptr<ScriptRef>& asScript() const;
  const Args& asArray() const;

  // Numeric conversions of any number, bool, enum or numeric string ("Convert.ToInt32"):
  // rounds half to even, OverflowException outside the range, FormatException for bad text.
  int32_t toInt32() const;
  int64_t toInt64() const;
  double toDouble() const;
  bool toBool() const;
  // The value's default text: null is "", numbers in invariant culture.
  std::string toString() const;

  // Equality as boxed .NET values: same kind and equal contents; callbacks, objects and
  // script references by identity; arrays element by element.
  bool operator==(const Value& o) const;

  // Calls a callback value (InvalidCast for other kinds, NullReference for an empty one).
  Value call(const Args& args) const;

 private:
  struct ObjectRef {
    engine::Handle<engine::Object> handle;
    bool operator==(const ObjectRef& o) const { return handle == o.handle; }
  };
  using CallbackPtr = std::shared_ptr<const Callback>;
  std::variant<std::monostate, bool, int32_t, int64_t, float, double, std::string, EnumValue, engine::Vector2,
               engine::Vector3, engine::Quaternion, engine::Color, CallbackPtr, ObjectRef, std::shared_ptr<ScriptRef>,
               Args>
      v_;
};

// Checked conversions of floating-point values to integers: NaN, infinities and values
// outside the target range raise OverflowException instead of undefined behaviour.
namespace checked {
int32_t ToInt32(double v);          // truncates toward zero
int64_t ToInt64(double v);          // truncates toward zero
int32_t RoundToInt32(double v);     // half to even
}  // namespace checked
