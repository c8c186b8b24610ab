/*
 * Undoes the XOR scrambling of a bundle while the engine reads it: Read fetches raw bytes through
 * FileStream, and XorWithKey restores them in place. StreamEncryption holds the process-wide key;
 * each stream copies it when constructed, so StreamEncryption::SetEncryKey affects only streams
 * opened later.
 */
#include "resources/EncryptionStream.h"

#include <cstring>

namespace {
uint32_t& Key() {
  static uint32_t key = GAMECORE_SCRAMBLE_KEY;
  return key;
}

// p[j] ^= key[(phase + j) mod 4], sixty-four bytes at a time with the key laid out from the
// phase, then the tail.
void XorWithKey(uint8_t* p, size_t total, const std::array<uint8_t, 4>& key4, size_t phase) {
  using Lanes = uint8_t __attribute__((vector_size(16)));
  Lanes key;
  // One layout serves every block because 64 is a multiple of 4. Phase 3 lays out key bytes 3, 0,
  // 1, 2 and repeats.
  for (size_t k = 0; k < 16; ++k) key[k] = key4[(phase + k) & 3];
  const size_t body = total & ~size_t{63};
  for (size_t j = 0; j < body; j += 64) {
    Lanes v[4];
    // memcpy, because the caller's buffer plus offset need not be aligned for vector access.
    std::memcpy(v, p + j, 64);
    v[0] ^= key;
    v[1] ^= key;
    v[2] ^= key;
    v[3] ^= key;
    std::memcpy(p + j, v, 64);
  }
  for (size_t j = body; j < total; ++j) p[j] ^= key4[(phase + j) & 3];
}
}  // namespace

EncryptionStream::EncryptionStream(const std::string& path, uint32_t key)
    : engine::FileStream(path), key_(UInt32ToByte4(key)) {}

std::array<uint8_t, 4> EncryptionStream::UInt32ToByte4(uint32_t value) {
  return {static_cast<uint8_t>(value & 0xFFu), static_cast<uint8_t>((value >> 8) & 0xFFu),
          static_cast<uint8_t>((value >> 16) & 0xFFu), static_cast<uint8_t>((value >> 24) & 0xFFu)};
}

int32_t EncryptionStream::Read(uint8_t* buffer, size_t bufferSize, int32_t offset, int32_t count) {
  // Taken before the read, which advances the position.
  const int64_t start = Position();
  const int32_t n = engine::FileStream::Read(buffer, bufferSize, offset, count);
  uint8_t* p = buffer + offset;
  const size_t phase = static_cast<size_t>(start & 3);
  // Only the n bytes just read are changed; at 0 or below the buffer is left alone.
  XorWithKey(p, static_cast<size_t>(n > 0 ? n : 0), key_, phase);
  return n;
}

uint32_t StreamEncryption::encryKey() { return Key(); }
void StreamEncryption::SetEncryKey(uint32_t key) { Key() = key; }
void StreamEncryption::ResetForTests() { Key() = GAMECORE_SCRAMBLE_KEY; }

std::shared_ptr<engine::AssetBundle> StreamEncryption::DecryptAssetBundle(const std::string& path) {
  auto stream = std::make_shared<EncryptionStream>(path, encryKey());
  return engine::AssetBundle::LoadFromStream(std::move(stream), path);
}
