#pragma once
// AES-128 in ECB mode with PKCS7 padding for the optional frame-body encryption. ECB is what
// the game server speaks, so it is kept as is. The key text `AESKEY` is a setting shared with
// the server (exactly 16 ASCII characters); it has no default in the source, is read from the
// configuration and is never logged.
#include <cstdint>
#include <string>
#include <vector>

class Cryptography {
 public:
  // The configured key text; empty while none is configured.
  static std::string AESKEY();
  // Sets the key text; ArgumentException unless it is 16 ASCII characters. An empty text
  // clears it.
  static void SetKey(const std::string& key);
  static bool HasKey() { return !AESKEY().empty(); }

  // Raise CryptographicException on a bad key or (decryption) a bad length or padding.
  static std::vector<uint8_t> AESEncrypt(const std::vector<uint8_t>& data, const std::string& key);
  static std::vector<uint8_t> AESDecrypt(const std::vector<uint8_t>& data, const std::string& key);

  static void ResetForTests();  // no key
};
