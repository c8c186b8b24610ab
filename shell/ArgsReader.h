#pragma once
// Checked reads of a bus or view argument array ("object[] data"). Every read checks the
// array's length and the element's type first; a bad shape raises a ScriptError that names
// the receiver and the index (ArgumentException for a short or null array,
// InvalidCastException for an element of the wrong type), so a sender that passed the wrong
// shape gets a clear error instead of undefined behaviour.
#include <cstdint>
#include <string>

#include "engine/value/Value.h"

class ArgsReader {
 public:
  // `what` names the receiver in error texts, e.g. "RecvMsg 1306" or "LoginNoticeView.Show".
  ArgsReader(const Args& data, std::string what);

  size_t size() const { return data_.size(); }
  bool has(size_t i) const { return i < data_.size(); }
  // ArgumentException unless the array holds at least n elements.
  void Require(size_t n) const;

  // Element i, after the length check (the element itself may be null).
  const Value& At(size_t i) const;
  // A boxed string (null is refused; use OptString for "string or null").
  const std::string& String(size_t i) const;
  // A string or null ("" for null).
  std::string OptString(size_t i) const;
  // A boxed integer of any width or an enumeration value that fits Int32 (no text parsing,
  // no float truncation).
  int32_t Int(size_t i) const;
  // Any number, bool, enumeration value or numeric text, converted as Convert.ToInt32.
  int32_t ToInt(size_t i) const;
  bool Bool(size_t i) const;
  // A callback, or an empty function when the element is null.
  Callback OptCallback(size_t i) const;
  // A nested array.
  const Args& Array(size_t i) const;

 private:
  [[noreturn]] void BadType(size_t i, const char* expected) const;
  const Args& data_;
  std::string what_;
};
