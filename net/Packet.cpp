/*
 * Numbers outgoing messages and turns a packet into one contiguous frame. The two sending
 * constructors draw from a shared atomic counter, while the receiving one keeps the number it is
 * given. GetBuffer then picks the body, encrypts it if asked, checks its length and writes the
 * header in front of it.
 */
#include "net/Packet.h"

#include <cstring>

#include "core/DotNetFormat.h"
#include "core/GameUtils.h"
#include "engine/value/ScriptError.h"
#include "net/Cryptography.h"

std::atomic<uint16_t> Packet::curseq_{0};

Packet::Packet(uint16_t id_, std::shared_ptr<const google::protobuf::Message> data_)
    : seq(GetNextSeqId()), id(id_), data(std::move(data_)) {}

Packet::Packet(uint16_t id_, std::shared_ptr<const Bytes> bytes_)
    : seq(GetNextSeqId()), id(id_), bytes(std::move(bytes_)) {}

Packet::Packet(uint16_t seq_, uint16_t id_, std::shared_ptr<const Bytes> bytes_, ProtocolHandler handler_)
    : seq(seq_), id(id_), bytes(std::move(bytes_)), handler(std::move(handler_)) {}

// A plain atomic increment would pass through 0, so the next value is worked out first and then
// swapped in: 65534 gives 65535, then 1. When another thread gets in between, the failed exchange
// reloads cur and the loop computes again, so two callers cannot take the same step.
uint16_t Packet::GetNextSeqId() {
  uint16_t cur = curseq_.load();
  uint16_t next;
  do {
    next = cur == 65535 ? 1 : static_cast<uint16_t>(cur + 1);
  } while (!curseq_.compare_exchange_weak(cur, next));
  return next;
}

// A native message wins over raw bytes, and a packet with neither becomes a bare 8-byte header.
Bytes Packet::GetBuffer(const Packet& packet, bool isEncrypt) {
  Bytes encoded;
  const Bytes* body = nullptr;
  if (packet.data) {
    encoded = Serialize(*packet.data);
    // Encryption comes before the length check because padding lengthens the body: 100 bytes
    // become 112, for a frame of 120. A native body of 65519 bytes still fits as 65520, but one of
    // 65520 grows to 65536 and is refused.
    if (isEncrypt) encoded = Cryptography::AESEncrypt(encoded, Cryptography::AESKEY());
    body = &encoded;
  } else if (packet.bytes) {
    body = packet.bytes.get();
  }
  const size_t bodyLength = body ? body->size() : 0;
  // Checked before the 16-bit total is formed: a longer body cannot be framed.
  if (bodyLength > static_cast<size_t>(kMaxBodyLength))
    errors::Argument("The body of " + std::to_string(bodyLength) + " bytes is longer than the frame allows (" +
                     std::to_string(kMaxBodyLength) + ").");
  const uint16_t total = static_cast<uint16_t>(headLen + bodyLength);
  Bytes frame(total);
  const uint16_t fields[4] = {total, 0, packet.seq, packet.id};
  for (int i = 0; i < 4; ++i) {
    // High byte first: a total of 300 (0x012C) is written as 1, then 44.
    frame[static_cast<size_t>(2 * i)] = static_cast<uint8_t>(fields[i] >> 8);
    frame[static_cast<size_t>(2 * i + 1)] = static_cast<uint8_t>(fields[i] & 0xFF);
  }
  // Skipped for an empty body, where body itself may be null.
  if (bodyLength) std::memcpy(frame.data() + headLen, body->data(), bodyLength);
  if (packet.id == 119)
    GameUtils::LogWarning(DotNetFormat::Format("HeadLen: {0}, PacketLen:{1}, TotalLen:{2}",
                                               Args{Value(int32_t{headLen}), Value(static_cast<int32_t>(bodyLength)),
                                                    Value(static_cast<int32_t>(total))}));
  return frame;
}
