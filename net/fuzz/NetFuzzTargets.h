#pragma once
// Fuzz entry point for the frame reader: arbitrary bytes, delivered in chunks whose sizes the
// input itself chooses, are cut into frames, and every body is decoded as each native reply.
// The only acceptable failures are ScriptErrors; every frame handed out must lie inside the
// bytes fed. Used by the libFuzzer program beside this file and by a bounded random-input test.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "engine/value/ScriptError.h"
#include "net/FrameReader.h"
#include "net/Packet.h"

namespace netfuzz {

inline void DecodeAll(const Bytes& body) {
  using namespace quorvanes::protocol;
  try { (void)Packet::Deserialize<AuthResponse>(body); } catch (const ScriptError&) {}
  try { (void)Packet::Deserialize<ReconnectResponse>(body); } catch (const ScriptError&) {}
  try { (void)Packet::Deserialize<ErrorMessage>(body); } catch (const ScriptError&) {}
  try { (void)Packet::Deserialize<HeartBeatResponse>(body); } catch (const ScriptError&) {}
  try { (void)Packet::Deserialize<AuthRequest>(body); } catch (const ScriptError&) {}
}

inline int FrameStream(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const size_t chunk = 1 + data[0] % 64;
  ++data;
  --size;
  FrameReader reader(16);
  size_t handedOut = 0;
  try {
    for (size_t off = 0; off < size; off += chunk) {
      const size_t n = std::min(chunk, size - off);
      reader.Append(data + off, static_cast<int32_t>(n));
      reader.Parse([&](uint16_t, uint16_t, std::shared_ptr<Bytes> body) {
        handedOut += 8 + body->size();
        if (body->size() <= 256) DecodeAll(*body);
        return true;
      });
      if (handedOut > off + n) std::abort();  // a frame from bytes never fed
    }
  } catch (const ScriptError&) {
  }
  return 0;
}

}  // namespace netfuzz
