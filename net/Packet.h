#pragma once
// One game-server message, sent or received, and its frame: an 8-byte header of four
// unsigned 16-bit big-endian numbers (total length including the header, 0, sequence number,
// message id) followed by the body (a native message's protobuf encoding, or bytes encoded
// by Lua). Message ids above 49999 are server pushes.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include <google/protobuf/message.h>

#include "net/ProtoConventions.h"

using Bytes = std::vector<uint8_t>;
// A native message handler (UnitySocket.ProtocolHandler): receives the body.
using ProtocolHandler = std::function<void(const Bytes& body)>;

class Packet {
 public:
  static constexpr uint16_t headLen = 8;
  static constexpr int32_t kMaxBodyLength = 65535 - headLen;  // 65527

  // An outgoing native message; takes the next sequence number.
  Packet(uint16_t id, std::shared_ptr<const google::protobuf::Message> data);
  // An outgoing body encoded elsewhere (the array itself is shared, not copied); takes the
  // next sequence number.
  Packet(uint16_t id, std::shared_ptr<const Bytes> bytes);
  // A received packet; leaves the counter alone.
  Packet(uint16_t seq, uint16_t id, std::shared_ptr<const Bytes> bytes, ProtocolHandler handler);

  // The process-wide sequence counter: 65535 is followed by 1; 0 is never used.
  static uint16_t GetNextSeqId();
  static uint16_t curseq() { return curseq_.load(); }
  static void SetCurseqForTests(uint16_t v) { curseq_.store(v); }

  // The complete frame, in one array of its exact size. A body longer than 65527 bytes raises
  // ArgumentException and no frame is made. With isEncrypt, a native body is encrypted with
  // Cryptography::AESKEY (Lua bodies pass unchanged).
  static Bytes GetBuffer(const Packet& packet, bool isEncrypt);
  static Bytes Serialize(const google::protobuf::Message& message) { return ProtoConventions::Write(message); }
  template <class T>
  static T Deserialize(const Bytes& body) {
    return ProtoConventions::Read<T>(body);
  }

  uint16_t seq = 0;
  uint16_t id = 0;
  std::shared_ptr<const google::protobuf::Message> data;
  std::shared_ptr<const Bytes> bytes;
  bool isWait = false;
  ProtocolHandler handler;

 private:
  static std::atomic<uint16_t> curseq_;
};

// Reads the four header fields of a frame at `p` (at least 8 bytes).
struct FrameHeader {
  uint16_t totalLength, reserved, seq, id;
  static FrameHeader Parse(const uint8_t* p) {
    auto u16 = [p](int o) { return static_cast<uint16_t>((p[o] << 8) | p[o + 1]); };
    return {u16(0), u16(2), u16(4), u16(6)};
  }
};
