#pragma once
// Battle replay records: the raw DEFLATE of one serialized slg.protocol.BattleMsgDTO, as the
// battle record cache and the report endpoint hold it. Decoding inflates the record with the
// checked inflate of core/Inflate.h, bounded by kMaxInflatedBytes, and reads the message
// straight from the inflated buffer through the encoding conventions (libprotobuf's parser
// with its recursion limit of 100 nested messages). Every failure is one ScriptError:
// "InvalidDataException" for corrupt, truncated or oversized DEFLATE data, "ProtoException"
// for a malformed message; no half-filled record is handed out.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "net/BattleProtocol.h"

namespace BattleReplayRecord {

// Upper bound of an inflated record. Records of long battles run to a few megabytes; 64 MiB
// leaves ample room for them while a hostile record (DEFLATE reaches about 1000:1) makes the
// inflate buffer no larger than this (plus one byte) before it fails.
inline constexpr size_t kMaxInflatedBytes = size_t{64} << 20;

// Inflates and reads one record; maxInflated lowers the bound (tests, callers with less room).
slg::protocol::BattleMsgDTO Decode(std::span<const uint8_t> record, size_t maxInflated = kMaxInflatedBytes);

// The record of a message: its conventions encoding, raw-DEFLATEd (tools and tests).
std::vector<uint8_t> Encode(const slg::protocol::BattleMsgDTO& msg);

// Reads one command's data as the per-frame message its msgCMD selects (the battle code owns
// that numbering).
template <class T>
T ReadCommand(const slg::protocol::MsgDetailDTO& command) {
  T msg;
  const std::string& data = command.data();
  ProtoConventions::Read(msg, reinterpret_cast<const uint8_t*>(data.data()), data.size());
  return msg;
}

}  // namespace BattleReplayRecord
