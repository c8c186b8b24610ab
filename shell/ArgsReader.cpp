/*
 * Turns an untyped argument array into typed values. The readers fetch their element through At,
 * which calls Require, so the length is checked before the type. The array is held by reference
 * and must outlive the reader.
 */
#include "shell/ArgsReader.h"

#include <limits>

ArgsReader::ArgsReader(const Args& data, std::string what) : data_(data), what_(std::move(what)) {}

void ArgsReader::Require(size_t n) const {
  if (data_.size() >= n) return;
  // A null array is reported as such, for example "RecvMsg 1306 needs 1 argument(s), got null".
  errors::Argument(what_ + " needs " + std::to_string(n) + " argument(s), got " +
                   (data_.isNull() ? std::string("null") : std::to_string(data_.size())));
}

const Value& ArgsReader::At(size_t i) const {
  Require(i + 1);
  return data_.at(i);
}

void ArgsReader::BadType(size_t i, const char* expected) const {
  errors::InvalidCast(what_ + ": argument " + std::to_string(i) + " is " + data_.at(i).typeName() +
                      ", expected " + expected);
}

const std::string& ArgsReader::String(size_t i) const {
  const Value& v = At(i);
  if (!v.is(Value::Kind::String)) BadType(i, "String");
  return v.asString();
}

std::string ArgsReader::OptString(size_t i) const {
  const Value& v = At(i);
  if (v.isNull()) return {};
  if (!v.is(Value::Kind::String)) BadType(i, "String");
  return v.asString();
}

int32_t ArgsReader::Int(size_t i) const {
  const Value& v = At(i);
  int64_t n = 0;
  switch (v.kind()) {
    case Value::Kind::Int32: return v.asInt32();
    // Int64 and enumeration values are held in 64 bits until the range check below, so 2147483648
    // raises an overflow error instead of wrapping to a negative number.
    case Value::Kind::Int64: n = v.asInt64(); break;
    case Value::Kind::Enum: n = v.asEnum().value; break;
    default: BadType(i, "Int32");
  }
  if (n < std::numeric_limits<int32_t>::min() || n > std::numeric_limits<int32_t>::max())
    errors::Overflow(what_ + ": argument " + std::to_string(i) + " does not fit Int32");
  return static_cast<int32_t>(n);
}

int32_t ArgsReader::ToInt(size_t i) const {
  const Value& v = At(i);
  // Null is refused here, so it is never converted to a number.
  if (v.isNull()) BadType(i, "a number");
  return v.toInt32();
}

bool ArgsReader::Bool(size_t i) const {
  const Value& v = At(i);
  if (!v.is(Value::Kind::Bool)) BadType(i, "Boolean");
  return v.asBool();
}

Callback ArgsReader::OptCallback(size_t i) const {
  const Value& v = At(i);
  if (v.isNull()) return {};
  if (!v.is(Value::Kind::Callback)) BadType(i, "a callback");
  return v.asCallback();
}

const Args& ArgsReader::Array(size_t i) const {
  const Value& v = At(i);
  if (!v.is(Value::Kind::Array)) BadType(i, "an array");
  return v.asArray();
}
