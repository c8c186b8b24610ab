/*
 * Runs AES-128 over whole byte buffers through OpenSSL's EVP interface and holds one process-wide
 * key text. Both directions share Run, which takes the key as an argument, so the stored text
 * plays no part unless a caller reads it and passes it in. The reader and the writer of that text
 * take the same mutex.
 */
#include "net/Cryptography.h"

#include <openssl/evp.h>

#include <memory>
#include <mutex>

#include "engine/value/ScriptError.h"

namespace {

std::mutex& KeyMutex() {
  static std::mutex m;
  return m;
}
std::string& KeyText() {
  static std::string k;
  return k;
}

[[noreturn]] void Fail(const std::string& msg) { throw ScriptError("CryptographicException", msg); }

void CheckKey(const std::string& key) {
  if (key.size() != 16) Fail("Specified key is not a valid size for this algorithm.");
}

std::vector<uint8_t> Run(const std::vector<uint8_t>& data, const std::string& key, bool encrypt) {
  CheckKey(key);
  if (!encrypt && data.size() % 16 != 0) Fail("The input data is not a complete block.");
  std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
  if (!ctx) Fail("cipher context");
  if (EVP_CipherInit_ex(ctx.get(), EVP_aes_128_ecb(), nullptr, reinterpret_cast<const unsigned char*>(key.data()),
                        nullptr, encrypt ? 1 : 0) != 1)
    Fail("cipher init");
  // Padding adds 1 to 16 bytes, so one spare block is enough: 5 bytes encrypt to 16, and 16 bytes
  // to 32. The resize below cuts the buffer to what was written.
  std::vector<uint8_t> out(data.size() + 16);
  int n1 = 0, n2 = 0;
  if (EVP_CipherUpdate(ctx.get(), out.data(), &n1, data.data(), static_cast<int>(data.size())) != 1)
    Fail("cipher update");
  // When decrypting, the padding of the last block is checked here. An empty input passes the
  // length test above but fails at this point, as it has no padding block.
  if (EVP_CipherFinal_ex(ctx.get(), out.data() + n1, &n2) != 1) Fail("Padding is invalid and cannot be removed.");
  out.resize(static_cast<size_t>(n1 + n2));
  return out;
}

}  // namespace

std::string Cryptography::AESKEY() {
  std::lock_guard<std::mutex> g(KeyMutex());
  return KeyText();
}

void Cryptography::SetKey(const std::string& key) {
  // The checks run before the lock and the assignment, so a refused key leaves the stored one as
  // it was.
  if (!key.empty()) {
    if (key.size() != 16) errors::Argument("The AES key must be 16 ASCII characters.");
    for (unsigned char c : key)
      if (c < 0x20 || c > 0x7E) errors::Argument("The AES key must be 16 ASCII characters.");
  }
  std::lock_guard<std::mutex> g(KeyMutex());
  KeyText() = key;
}

std::vector<uint8_t> Cryptography::AESEncrypt(const std::vector<uint8_t>& data, const std::string& key) {
  return Run(data, key, true);
}
std::vector<uint8_t> Cryptography::AESDecrypt(const std::vector<uint8_t>& data, const std::string& key) {
  return Run(data, key, false);
}

void Cryptography::ResetForTests() { SetKey(""); }
