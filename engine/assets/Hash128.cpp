/*
 * Converts a 16-byte hash to and from hexadecimal text and computes one with OpenSSL's MD5.
 * ToString and Parse both take the high nibble first, so parsing a printed hash gives the same
 * bytes back.
 */
#include "engine/assets/Hash128.h"

#include <openssl/evp.h>

#include <stdexcept>

namespace engine {

bool Hash128::isValid() const {
  for (uint8_t b : bytes)
    if (b) return true;
  return false;
}

std::string Hash128::ToString() const {
  static const char* kHex = "0123456789abcdef";
  std::string s;
  s.reserve(32);
  for (uint8_t b : bytes) {
    s.push_back(kHex[b >> 4]);
    s.push_back(kHex[b & 15]);
  }
  return s;
}

std::optional<Hash128> Hash128::Parse(std::string_view hex) {
  if (hex.size() != 32) return std::nullopt;
  auto nib = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  Hash128 h;
  for (size_t i = 0; i < 16; ++i) {
    int hi = nib(hex[2 * i]), lo = nib(hex[2 * i + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    // "a7" gives hi 10 and lo 7, so the byte becomes 10 * 16 + 7 = 167.
    h.bytes[i] = static_cast<uint8_t>(hi * 16 + lo);
  }
  return h;
}

Hash128 Hash128::Md5(const uint8_t* data, size_t size) {
  Hash128 h;
  unsigned int len = 0;
  // Failure throws, so no caller receives a zero or partly filled hash.
  if (EVP_Digest(data, size, h.bytes.data(), &len, EVP_md5(), nullptr) != 1 || len != 16)
    throw std::runtime_error("MD5 digest failed");
  return h;
}

}  // namespace engine
