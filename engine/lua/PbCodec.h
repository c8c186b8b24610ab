#pragma once
// The protobuf wire-format primitives behind the "pb" module: base-128 varints and zig-zag.
#include <cstddef>
#include <cstdint>

namespace engine::lua::pbcodec {

constexpr size_t kMaxVarintBytes = 10;

// Writes v as a varint into out (room for kMaxVarintBytes); returns the bytes written.
inline size_t EncodeVarint(uint64_t v, uint8_t* out) {
  size_t n = 0;
  while (v >= 0x80) {
    out[n++] = static_cast<uint8_t>(v | 0x80);
    v >>= 7;
  }
  out[n++] = static_cast<uint8_t>(v);
  return n;
}

enum class DecodeStatus { Ok, Truncated, TooLong };

// Reads a varint starting at pos and advances pos past it. Bits beyond 64 in the tenth
// byte are dropped, as protobuf parsers do; an eleventh byte is an error.
inline DecodeStatus DecodeVarint(const uint8_t* data, size_t len, size_t& pos, uint64_t& out) {
  uint64_t v = 0;
  size_t p = pos;
  for (unsigned shift = 0, i = 0; i < kMaxVarintBytes; ++i, shift += 7) {
    if (p >= len) return DecodeStatus::Truncated;
    uint8_t b = data[p++];
    v |= static_cast<uint64_t>(b & 0x7F) << shift;
    if (!(b & 0x80)) {
      pos = p;
      out = v;
      return DecodeStatus::Ok;
    }
  }
  return DecodeStatus::TooLong;
}

inline uint32_t ZigZagEncode32(int32_t n) { return (static_cast<uint32_t>(n) << 1) ^ static_cast<uint32_t>(n >> 31); }
inline int32_t ZigZagDecode32(uint32_t n) { return static_cast<int32_t>((n >> 1) ^ (~(n & 1) + 1)); }
inline uint64_t ZigZagEncode64(int64_t n) { return (static_cast<uint64_t>(n) << 1) ^ static_cast<uint64_t>(n >> 63); }
inline int64_t ZigZagDecode64(uint64_t n) { return static_cast<int64_t>((n >> 1) ^ (~(n & 1) + 1)); }

}  // namespace engine::lua::pbcodec
