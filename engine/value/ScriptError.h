#pragma once
// The project's one exception base. Every runtime failure that is defined to reach a caller
// (a Lua script, the hot-fix assembly or native code) is a ScriptError carrying the .NET
// exception type it stands for, so that log texts and script-side handlers see the same
// names as on a device ("NullReferenceException", "IndexOutOfRangeException", ...).
#include <stdexcept>
#include <string>
#include <utility>

class ScriptError : public std::runtime_error {
 public:
  ScriptError(std::string typeName, const std::string& message)
      : std::runtime_error(message), typeName_(std::move(typeName)) {}

  // The .NET type name, e.g. "ArgumentOutOfRangeException".
  const std::string& typeName() const noexcept { return typeName_; }
  // "Type: message", the form an exception prints in the engine log.
  std::string describe() const { return typeName_ + ": " + what(); }

 private:
  std::string typeName_;
};

namespace errors {
[[noreturn]] inline void NullReference(const std::string& msg = "Object reference not set to an instance of an object") {
  throw ScriptError("NullReferenceException", msg);
}
// Raised by any engine call on an object that has been destroyed.
[[noreturn]] inline void MissingReference(const std::string& what) {
  throw ScriptError("MissingReferenceException",
                    "The object of type '" + what + "' has been destroyed but you are still trying to access it.");
}
[[noreturn]] inline void Argument(const std::string& msg) { throw ScriptError("ArgumentException", msg); }
[[noreturn]] inline void ArgumentNull(const std::string& param) {
  throw ScriptError("ArgumentNullException", "Value cannot be null.\nParameter name: " + param);
}
[[noreturn]] inline void ArgumentOutOfRange(const std::string& param) {
  throw ScriptError("ArgumentOutOfRangeException", "Argument is out of range.\nParameter name: " + param);
}
[[noreturn]] inline void IndexOutOfRange() {
  throw ScriptError("IndexOutOfRangeException", "Index was outside the bounds of the array.");
}
[[noreturn]] inline void KeyNotFound(const std::string& key) {
  throw ScriptError("KeyNotFoundException", "The given key '" + key + "' was not present in the dictionary.");
}
[[noreturn]] inline void Format(const std::string& msg = "Input string was not in a correct format.") {
  throw ScriptError("FormatException", msg);
}
[[noreturn]] inline void InvalidCast(const std::string& msg = "Specified cast is not valid.") {
  throw ScriptError("InvalidCastException", msg);
}
[[noreturn]] inline void InvalidOperation(const std::string& msg) { throw ScriptError("InvalidOperationException", msg); }
[[noreturn]] inline void Overflow(const std::string& msg = "Value was either too large or too small.") {
  throw ScriptError("OverflowException", msg);
}
[[noreturn]] inline void DivideByZero() { throw ScriptError("DivideByZeroException", "Attempted to divide by zero."); }
[[noreturn]] inline void NotSupported(const std::string& msg) { throw ScriptError("NotSupportedException", msg); }
[[noreturn]] inline void IO(const std::string& msg) { throw ScriptError("IOException", msg); }
}  // namespace errors
