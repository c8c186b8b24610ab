/*
 * Computes MD5, SHA-1 and CRC-32 digests as lowercase hex, from files or from memory. Files are
 * read in blocks and fed to a running digest, so their size does not determine memory use; a path
 * without a regular file gives an empty string. MD5 and SHA-1 go through OpenSSL, while CRC-32
 * uses a lookup table. The CRC register stays uninverted while blocks are added and is inverted
 * only for the final value.
 */
#include "core/HashUtils.h"

#include <openssl/evp.h>

#include <cstdio>
#include <filesystem>
#include <memory>

#include "engine/value/ScriptError.h"

namespace {
// Each entry is the effect of shifting one byte out of the register, lowest bit first, so the
// polynomial must be in reflected form. For example, entry 128 shifts down to 1 in seven steps and
// the eighth leaves the polynomial itself.
Crc32::Table BuildTable(uint32_t polynomial) {
  Crc32::Table t{};
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t e = i;
    for (int k = 0; k < 8; ++k) e = (e & 1u) ? (e >> 1) ^ polynomial : e >> 1;
    t[i] = e;
  }
  return t;
}

const Crc32::Table& DefaultTable() {
  // Built once on first use and kept until the program ends, which lets Crc32 objects hold a plain
  // pointer to it.
  static const Crc32::Table table = BuildTable(Crc32::DefaultPolynomial);
  return table;
}

struct FileCloser {
  void operator()(FILE* f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<FILE, FileCloser>;

// Opens a file for reading; null when nothing exists at the path, IOException when it
// exists but cannot be opened.
FilePtr OpenExisting(const std::string& fileName) {
  std::error_code ec;
  // A directory also gives null, and the error_code overload makes a failed lookup count as absent
  // instead of throwing.
  if (fileName.empty() || !std::filesystem::is_regular_file(fileName, ec)) return nullptr;
  FILE* f = std::fopen(fileName.c_str(), "rb");
  if (!f) errors::IO("Could not open file '" + fileName + "'.");
  return FilePtr(f);
}

// Feeds the file to `sink` in blocks; IOException on a read error.
template <class Sink>
void ReadBlocks(FILE* f, const std::string& fileName, Sink&& sink) {
  std::vector<uint8_t> buf(1 << 16);
  for (;;) {
    size_t n = std::fread(buf.data(), 1, buf.size(), f);
    if (n > 0) sink(std::span<const uint8_t>(buf.data(), n));
    // A short read means end of file or an error, and only ferror tells them apart. A file of
    // exactly 65536 bytes takes a second read of 0 bytes, which is not passed to the sink.
    if (n < buf.size()) {
      if (std::ferror(f)) errors::IO("Read error on file '" + fileName + "'.");
      return;
    }
  }
}

struct MdCtxFree {
  void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};

std::string EvpFile(const std::string& fileName, const EVP_MD* md) {
  FilePtr f = OpenExisting(fileName);
  // An empty result means no file; an existing file of zero bytes still gets the digest of empty
  // input.
  if (!f) return "";
  std::unique_ptr<EVP_MD_CTX, MdCtxFree> ctx(EVP_MD_CTX_new());
  if (!ctx || EVP_DigestInit_ex(ctx.get(), md, nullptr) != 1) errors::InvalidOperation("digest init failed");
  ReadBlocks(f.get(), fileName, [&](std::span<const uint8_t> b) {
    if (EVP_DigestUpdate(ctx.get(), b.data(), b.size()) != 1) errors::InvalidOperation("digest update failed");
  });
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  if (EVP_DigestFinal_ex(ctx.get(), out, &len) != 1) errors::InvalidOperation("digest final failed");
  return HashUtils::ToHex(std::span<const uint8_t>(out, len));
}
}  // namespace

Crc32::Crc32() : Crc32(DefaultPolynomial, DefaultSeed) {}

Crc32::Crc32(uint32_t polynomial, uint32_t s) : seed(s) {
  if (polynomial == DefaultPolynomial) {
    table_ = &DefaultTable();
  } else {
    // The object owns a custom table because table_ is only a plain pointer into it.
    ownTable_ = std::make_shared<const Table>(BuildTable(polynomial));
    table_ = ownTable_.get();
  }
  Initialize();
}

// Continues from the current hash, so successive blocks give the same result as one joined buffer,
// provided they arrive in order.
void Crc32::HashCore(std::span<const uint8_t> buffer, int32_t start, int32_t length) {
  hash = CalculateHash(*table_, hash, buffer, start, length);
}

// Leaves hash untouched, so more data can be added after reading a result.
std::array<uint8_t, 4> Crc32::HashFinal() const { return UInt32ToBigEndianBytes(~hash); }

uint32_t Crc32::Compute(std::span<const uint8_t> buffer) { return Compute(DefaultPolynomial, DefaultSeed, buffer); }

// The seed is the raw register, not an earlier result: to continue after a previous Compute, pass
// the complement of what it returned.
uint32_t Crc32::Compute(uint32_t s, std::span<const uint8_t> buffer) { return Compute(DefaultPolynomial, s, buffer); }

uint32_t Crc32::Compute(uint32_t polynomial, uint32_t s, std::span<const uint8_t> buffer) {
  if (buffer.size() > static_cast<size_t>(INT32_MAX)) errors::ArgumentOutOfRange("buffer");
  if (polynomial == DefaultPolynomial) {
    return ~CalculateHash(DefaultTable(), s, buffer, 0, static_cast<int32_t>(buffer.size()));
  }
  // A custom table is rebuilt on each call; a Crc32 object keeps its own for repeated use.
  Table t = BuildTable(polynomial);
  return ~CalculateHash(t, s, buffer, 0, static_cast<int32_t>(buffer.size()));
}

Crc32::Table Crc32::InitializeTable(uint32_t polynomial) {
  return polynomial == DefaultPolynomial ? DefaultTable() : BuildTable(polynomial);
}

uint32_t Crc32::CalculateHash(const Table& table, uint32_t s, std::span<const uint8_t> buffer, int32_t start,
                              int32_t size) {
  // The sum is taken in size_t because two large int32 values could overflow. With 8 bytes, start
  // 4 and size 5 are rejected since 9 exceeds 8.
  if (start < 0 || size < 0 || static_cast<size_t>(start) + static_cast<size_t>(size) > buffer.size())
    errors::ArgumentOutOfRange("start");
  uint32_t crc = s;
  const uint8_t* p = buffer.data() + start;
  for (int32_t i = 0; i < size; ++i) crc = table[(crc ^ p[i]) & 0xFFu] ^ (crc >> 8);
  return crc;
}

// The highest byte comes first so that the hex text reads like the number: 0x0A0B0C0D becomes
// "0a0b0c0d".
std::array<uint8_t, 4> Crc32::UInt32ToBigEndianBytes(uint32_t x) {
  return {static_cast<uint8_t>(x >> 24), static_cast<uint8_t>(x >> 16), static_cast<uint8_t>(x >> 8),
          static_cast<uint8_t>(x)};
}

std::string HashUtils::ToHex(std::span<const uint8_t> bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.resize(bytes.size() * 2);
  for (size_t i = 0; i < bytes.size(); ++i) {
    // High nibble first and zeros kept: 0x0F gives "0f", so the length is always twice the byte
    // count.
    out[2 * i] = kDigits[bytes[i] >> 4];
    out[2 * i + 1] = kDigits[bytes[i] & 0xF];
  }
  return out;
}

// A std::string argument is a path, not the text to hash; bytes in memory go through the span
// overload.
std::string HashUtils::MD5(const std::string& fileName) { return EvpFile(fileName, EVP_md5()); }

std::string HashUtils::MD5(std::span<const uint8_t> data) {
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  if (EVP_Digest(data.data(), data.size(), out, &len, EVP_md5(), nullptr) != 1)
    errors::InvalidOperation("digest failed");
  return ToHex(std::span<const uint8_t>(out, len));
}

std::string HashUtils::SHA1(const std::string& fileName) { return EvpFile(fileName, EVP_sha1()); }

std::string HashUtils::CRC32(const std::string& fileName) {
  FilePtr f = OpenExisting(fileName);
  if (!f) return "";
  Crc32 crc;
  ReadBlocks(f.get(), fileName, [&](std::span<const uint8_t> b) {
    crc.HashCore(b, 0, static_cast<int32_t>(b.size()));
  });
  auto bytes = crc.HashFinal();
  return ToHex(bytes);
}
