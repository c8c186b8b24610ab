#include "resources/EncryptionStream.h"

namespace {
uint32_t& Key() {
  static uint32_t key = GAMECORE_SCRAMBLE_KEY;
  return key;
}
}  // namespace

EncryptionStream::EncryptionStream(const std::string& path, uint32_t key)
    : engine::FileStream(path), key_(UInt32ToByte4(key)) {}

std::array<uint8_t, 4> EncryptionStream::UInt32ToByte4(uint32_t value) {
  return {static_cast<uint8_t>(value & 0xFFu), static_cast<uint8_t>((value >> 8) & 0xFFu),
          static_cast<uint8_t>((value >> 16) & 0xFFu), static_cast<uint8_t>((value >> 24) & 0xFFu)};
}

int32_t EncryptionStream::Read(uint8_t* buffer, size_t bufferSize, int32_t offset, int32_t count) {
  const int64_t start = Position();
  const int32_t n = engine::FileStream::Read(buffer, bufferSize, offset, count);
  uint8_t* p = buffer + offset;
  const size_t phase = static_cast<size_t>(start & 3);
  for (int32_t j = 0; j < n; ++j) p[j] ^= key_[(phase + static_cast<size_t>(j)) & 3];
  return n;
}

uint32_t StreamEncryption::encryKey() { return Key(); }
void StreamEncryption::SetEncryKey(uint32_t key) { Key() = key; }
void StreamEncryption::ResetForTests() { Key() = GAMECORE_SCRAMBLE_KEY; }

std::shared_ptr<engine::AssetBundle> StreamEncryption::DecryptAssetBundle(const std::string& path) {
  auto stream = std::make_shared<EncryptionStream>(path, encryKey());
  return engine::AssetBundle::LoadFromStream(std::move(stream), path);
}
