#pragma once
// The encoding conventions of the native message classes, over libprotobuf's generated
// proto2 classes:
//   - required scalar fields are always written, also when never set (their constructor
//     value 0 or false); required strings and nested messages only when set;
//   - enumeration fields carry only member values: writing a non-member (an unset required
//     enumeration whose 0 is no member included) fails the whole write, and reading one fails
//     the whole read;
//   - reading does not check that required fields are present (a missing one keeps its
//     constructor value); malformed input (truncated varints, lengths beyond the body, bad or
//     mismatched wire types, unterminated groups, nesting past the recursion limit) fails;
//   - unrecognised fields are kept and written back after the known ones.
// Failures raise ScriptError "ProtoException".
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <google/protobuf/message.h>
#include <google/protobuf/unknown_field_set.h>

#include "net/protocol/login.pb.h"

namespace ProtoConventions {

std::vector<uint8_t> Write(const google::protobuf::Message& msg);
void Read(google::protobuf::Message& msg, const uint8_t* data, size_t size);

template <class T>
T Read(const std::vector<uint8_t>& body) {
  T msg;
  Read(msg, body.data(), body.size());
  return msg;
}

// The holder of the fields a message met but does not declare; null when there are none and
// createIfMissing is false.
google::protobuf::UnknownFieldSet* GetExtensionObject(google::protobuf::Message& msg, bool createIfMissing);

}  // namespace ProtoConventions

// Presence operations of an optional field of a generated message, named after the field as
// the scripts and handlers know them: <field>Specified (get / set), ShouldSerialize<field>,
// Reset<field>. Setting Specified to true on an unset field gives it its default value; false
// makes it absent. Every protocol's header declares its fields with it.
#define GAMECORE_PROTO_OPTIONAL_FIELD(Msg, field, lower, defaultValue)              \
  inline bool field##Specified(const Msg& m) { return m.has_##lower(); }           \
  inline void field##Specified(Msg& m, bool v) {                                   \
    if (!v)                                                                        \
      m.clear_##lower();                                                           \
    else if (!m.has_##lower())                                                     \
      m.set_##lower(defaultValue);                                                 \
  }                                                                                \
  inline bool ShouldSerialize##field(const Msg& m) { return m.has_##lower(); }     \
  inline void Reset##field(Msg& m) { m.clear_##lower(); }

namespace quorvanes::protocol {

// The login messages' optional fields.

GAMECORE_PROTO_OPTIONAL_FIELD(AuthResponse, newbie, newbie, false)
GAMECORE_PROTO_OPTIONAL_FIELD(AuthResponse, createdAt, createdat, 0)
GAMECORE_PROTO_OPTIONAL_FIELD(ErrorMessage, flag, flag, 0)
GAMECORE_PROTO_OPTIONAL_FIELD(HalcykAccount, deviceToken, devicetoken, "")

}  // namespace quorvanes::protocol
