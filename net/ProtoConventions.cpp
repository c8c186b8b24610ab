/*
 * Converts protobuf messages to and from bytes, with stricter enumeration checks and looser
 * required-field checks than protobuf's own calls. Write fills in a copy of the message and
 * serialises that; Read parses and then looks through the unrecognised fields for values that a
 * declared field could not take. Both walk nested messages through reflection, so they work for
 * any message type, and failures are raised as ProtoException.
 */
#include "net/ProtoConventions.h"

#include <google/protobuf/descriptor.h>
#include <google/protobuf/io/coded_stream.h>

#include <memory>

#include "engine/value/ScriptError.h"

namespace ProtoConventions {
namespace {

using google::protobuf::Descriptor;
using google::protobuf::FieldDescriptor;
using google::protobuf::Message;
using google::protobuf::Reflection;

[[noreturn]] void Fail(const std::string& msg) { throw ScriptError("ProtoException", msg); }

// Returns quietly for a declared member; otherwise the error names the enumeration, the value, the
// message and the field.
void CheckEnum(const FieldDescriptor* f, int value) {
  if (!f->enum_type()->FindValueByNumber(value))
    Fail("No " + f->enum_type()->name() + " enum is mapped to the wire-value " + std::to_string(value) + " (" +
         f->containing_type()->name() + "." + f->name() + ")");
}

// Gives every unset required scalar its constructor value and checks enumeration values,
// through the set nested messages too.
void PrepareForWrite(Message& msg) {
  // Changes the message it is given, which is why Write passes a copy.
  const Descriptor* d = msg.GetDescriptor();
  const Reflection* r = msg.GetReflection();
  for (int i = 0; i < d->field_count(); ++i) {
    const FieldDescriptor* f = d->field(i);
    if (f->is_repeated()) {
      const int n = r->FieldSize(msg, f);
      for (int k = 0; k < n; ++k) {
        if (f->cpp_type() == FieldDescriptor::CPPTYPE_MESSAGE) PrepareForWrite(*r->MutableRepeatedMessage(&msg, f, k));
        if (f->cpp_type() == FieldDescriptor::CPPTYPE_ENUM) CheckEnum(f, r->GetRepeatedEnumValue(msg, f, k));
      }
      continue;
    }
    const bool has = r->HasField(msg, f);
    if (f->cpp_type() == FieldDescriptor::CPPTYPE_MESSAGE) {
      // Only a nested message that is set is entered. An unset one stays unset even when it is
      // required, because MutableMessage would create it and so put it on the wire.
      if (has) PrepareForWrite(*r->MutableMessage(&msg, f));
      continue;
    }
    if (f->cpp_type() == FieldDescriptor::CPPTYPE_ENUM) {
      // An unset enumeration holds 0, which may be no member.
      const int v = has ? r->GetEnumValue(msg, f) : 0;
      // An unset optional enumeration is left out unchecked. An unset required one is written as
      // 0, and raises an error if 0 is not a member.
      if (has || f->is_required()) {
        CheckEnum(f, v);
        if (!has) r->SetEnumValue(&msg, f, 0);
      }
      continue;
    }
    // Setting the value explicitly marks the field as present, so it is written even though it is
    // zero: a required int32 with field number 1 becomes the bytes 08 00 instead of nothing.
    if (has || !f->is_required()) continue;
    switch (f->cpp_type()) {
      case FieldDescriptor::CPPTYPE_INT32: r->SetInt32(&msg, f, 0); break;
      case FieldDescriptor::CPPTYPE_INT64: r->SetInt64(&msg, f, 0); break;
      case FieldDescriptor::CPPTYPE_UINT32: r->SetUInt32(&msg, f, 0); break;
      case FieldDescriptor::CPPTYPE_UINT64: r->SetUInt64(&msg, f, 0); break;
      case FieldDescriptor::CPPTYPE_FLOAT: r->SetFloat(&msg, f, 0.0f); break;
      case FieldDescriptor::CPPTYPE_DOUBLE: r->SetDouble(&msg, f, 0.0); break;
      case FieldDescriptor::CPPTYPE_BOOL: r->SetBool(&msg, f, false); break;
      default: break;  // strings and bytes: written only when set
    }
  }
}

// A declared field number among the unrecognised fields means a value the field cannot hold:
// a non-member enumeration value or a mismatched wire type.
void CheckAfterRead(const Message& msg) {
  const Descriptor* d = msg.GetDescriptor();
  const Reflection* r = msg.GetReflection();
  const auto& unknown = r->GetUnknownFields(msg);
  for (int i = 0; i < unknown.field_count(); ++i) {
    const int number = unknown.field(i).number();
    // Numbers that the message type does not declare are passed over and stay in the unknown set,
    // so extra fields from a newer sender do not fail the read.
    if (const FieldDescriptor* f = d->FindFieldByNumber(number)) {
      // For an enumeration sent as a varint, CheckEnum gives the more exact error with the value
      // in it. Whatever it lets through, and other wire types, end at the general failure below.
      if (f->cpp_type() == FieldDescriptor::CPPTYPE_ENUM && unknown.field(i).type() == google::protobuf::UnknownField::TYPE_VARINT)
        CheckEnum(f, static_cast<int>(unknown.field(i).varint()));
      Fail("Invalid wire-type for field " + d->name() + "." + f->name());
    }
  }
  // Each nested message has its own unknown set, so each one that is present needs its own check.
  for (int i = 0; i < d->field_count(); ++i) {
    const FieldDescriptor* f = d->field(i);
    if (f->cpp_type() != FieldDescriptor::CPPTYPE_MESSAGE) continue;
    if (f->is_repeated()) {
      for (int k = 0; k < r->FieldSize(msg, f); ++k) CheckAfterRead(r->GetRepeatedMessage(msg, f, k));
    } else if (r->HasField(msg, f)) {
      CheckAfterRead(r->GetMessage(msg, f));
    }
  }
}

}  // namespace

std::vector<uint8_t> Write(const Message& msg) {
  std::unique_ptr<Message> copy(msg.New());
  copy->CopyFrom(msg);
  PrepareForWrite(*copy);
  std::string out;
  // The partial form does not insist on required fields, so strings, bytes and nested messages
  // left unset above are simply absent from the output.
  if (!copy->SerializePartialToString(&out)) Fail("Cannot write " + msg.GetDescriptor()->name());
  return std::vector<uint8_t>(out.begin(), out.end());
}

void Read(Message& msg, const uint8_t* data, size_t size) {
  msg.Clear();
  // The stream takes its size as an int, so the limit is tested before the cast.
  if (size > static_cast<size_t>(INT32_MAX)) Fail("Body too large");
  google::protobuf::io::CodedInputStream in(data, static_cast<int>(size));
  // Missing required fields are accepted here too. The second test is needed because parsing can
  // stop successfully at an end-group tag with bytes left over, which must count as a bad body.
  if (!msg.MergePartialFromCodedStream(&in) || !in.ConsumedEntireMessage())
    Fail("Invalid " + msg.GetDescriptor()->name() + " body of " + std::to_string(size) + " bytes");
  CheckAfterRead(msg);
}

// The set belongs to msg, so the pointer must not outlive it. Null is returned only when the set
// is empty and the caller did not ask for one; with createIfMissing an empty set is returned,
// ready to be filled.
google::protobuf::UnknownFieldSet* GetExtensionObject(Message& msg, bool createIfMissing) {
  auto* set = msg.GetReflection()->MutableUnknownFields(&msg);
  if (set->empty() && !createIfMissing) return nullptr;
  return set;
}

}  // namespace ProtoConventions
