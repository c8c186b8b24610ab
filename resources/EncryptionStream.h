#pragma once
// The unscrambling stream of the scrambled code bundles (ABEncryptTools). A scrambled bundle
// is the plain bundle with byte i combined (XOR) with key byte i mod 4, least significant
// byte first. EncryptionStream undoes that while the engine reads the bundle, so the plain
// bundle never exists on disk. This is scrambling, not protection.
//
// The key phase follows the file position: byte j of a read that starts at position p is
// combined with key byte (p + j) mod 4, so reads of any size and after any seek give the
// plain bytes.
#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "engine/assets/AssetBundle.h"
#include "engine/assets/Stream.h"

class EncryptionStream : public engine::FileStream {
 public:
  // Opens an existing file for reading (IOException when it cannot be opened).
  EncryptionStream(const std::string& path, uint32_t key);

  bool CanSeek() const override { return true; }
  int32_t Read(uint8_t* buffer, size_t bufferSize, int32_t offset, int32_t count) override;

  const std::array<uint8_t, 4>& EncryKey() const { return key_; }
  void SetEncryKey(const std::array<uint8_t, 4>& key) { key_ = key; }

  static std::array<uint8_t, 4> UInt32ToByte4(uint32_t value);

 private:
  std::array<uint8_t, 4> key_;
};

class StreamEncryption {
 public:
  // The key (the build setting GAMECORE_SCRAMBLE_KEY unless changed). Never logged.
  static uint32_t encryKey();
  static void SetEncryKey(uint32_t key);
  static void ResetForTests();

  // The bundle read through an EncryptionStream over path; null when the engine cannot load
  // one. Raises IOException when the file cannot be opened.
  static std::shared_ptr<engine::AssetBundle> DecryptAssetBundle(const std::string& path);
};
