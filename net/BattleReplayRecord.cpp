#include "net/BattleReplayRecord.h"

#include "core/Inflate.h"

namespace BattleReplayRecord {

slg::protocol::BattleMsgDTO Decode(std::span<const uint8_t> record, size_t maxInflated) {
  // Large input and output chunks: fewer inflate calls for multi-megabyte records.
  const std::vector<uint8_t> raw = Inflate::Raw(record, size_t{64} << 10, maxInflated);
  slg::protocol::BattleMsgDTO msg;
  ProtoConventions::Read(msg, raw.data(), raw.size());
  return msg;
}

std::vector<uint8_t> Encode(const slg::protocol::BattleMsgDTO& msg) {
  return Inflate::DeflateRaw(ProtoConventions::Write(msg));
}

}  // namespace BattleReplayRecord
