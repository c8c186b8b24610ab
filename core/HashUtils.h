#pragma once
// Digests as lower-case hexadecimal text (most significant byte first): MD5 and SHA-1
// through OpenSSL's EVP interface, CRC-32 through our own Crc32.
#include <array>
#include <memory>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

// The reflected CRC-32 (IEEE 802.3) as a streaming digest: Initialize, HashCore blocks,
// HashFinal.
class Crc32 {
 public:
  static constexpr uint32_t DefaultPolynomial = 0xEDB88320u;
  static constexpr uint32_t DefaultSeed = 0xFFFFFFFFu;
  using Table = std::array<uint32_t, 256>;

  Crc32();
  Crc32(uint32_t polynomial, uint32_t seed);

  void Initialize() { hash = seed; }
  void HashCore(std::span<const uint8_t> buffer, int32_t start, int32_t length);
  // The four bytes of NOT hash, most significant first.
  std::array<uint8_t, 4> HashFinal() const;

  static uint32_t Compute(std::span<const uint8_t> buffer);
  static uint32_t Compute(uint32_t seed, std::span<const uint8_t> buffer);
  static uint32_t Compute(uint32_t polynomial, uint32_t seed, std::span<const uint8_t> buffer);

  // The table of a polynomial (the default polynomial's is built once and shared).
  static Table InitializeTable(uint32_t polynomial);
  static uint32_t CalculateHash(const Table& table, uint32_t seed, std::span<const uint8_t> buffer,
                                int32_t start, int32_t size);
  static std::array<uint8_t, 4> UInt32ToBigEndianBytes(uint32_t x);

  uint32_t hash = 0;
  uint32_t seed = DefaultSeed;

 private:
  std::shared_ptr<const Table> ownTable_;  // for a non-default polynomial
  const Table* table_ = nullptr;
};

class HashUtils {
 public:
  // "" when no file exists at fileName; a read error raises IOException.
  static std::string MD5(const std::string& fileName);
  static std::string MD5(std::span<const uint8_t> data);
  static std::string CRC32(const std::string& fileName);
  static std::string SHA1(const std::string& fileName);

  // Lower-case hexadecimal of bytes, two digits each.
  static std::string ToHex(std::span<const uint8_t> bytes);
};
