/*
 * Checks file and in-memory digests against known answers, CRC-32 against zlib, and a byte
 * scrambler against its own second pass. File tests write their input into a TempDir and hash the
 * path that Write returns. In-memory input is passed as a view made by Bytes. The scrambler's key
 * is static state, so its test resets it at both ends.
 */
#include "core/HashUtils.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <filesystem>
#include <fstream>
#include <random>

#include "core/EncyptUtils.h"
#include "engine/value/ScriptError.h"

namespace {
// The process id and a random number in the name keep parallel runs apart. Paths from Write stop
// being valid when the object is destroyed.
struct TempDir {
  std::filesystem::path path;
  TempDir() {
    path = std::filesystem::temp_directory_path() / ("hashutils_" + std::to_string(::getpid()) + "_" +
                                                     std::to_string(std::random_device{}()));
    std::filesystem::create_directories(path);
  }
  ~TempDir() { std::filesystem::remove_all(path); }
  std::string Write(const std::string& name, const std::string& bytes) const {
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // a caller hashes the file. Binary mode keeps LF bytes unchanged.
    std::ofstream(path / name, std::ios::binary) << bytes;
    return (path / name).string();
  }
};

// The span borrows the string's storage. A temporary, as in Bytes("abc"), lasts just until the end
// of the calling expression.
std::span<const uint8_t> Bytes(const std::string& s) {
  return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}
}  // namespace

TEST(HashUtils, FileDigests) {
  TempDir dir;
  const std::string empty = dir.Write("empty", "");
  const std::string digits = dir.Write("digits", "123456789");
  EXPECT_EQ(HashUtils::MD5(empty), "d41d8cd98f00b204e9800998ecf8427e");
  EXPECT_EQ(HashUtils::SHA1(empty), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
  EXPECT_EQ(HashUtils::CRC32(digits), "cbf43926");
  EXPECT_EQ(HashUtils::MD5(digits), "25f9e794323b453885f5181f1b624d0b");
  const std::string missing = (dir.path / "missing").string();
  // A file that does not exist gives an empty string, not an exception.
  EXPECT_EQ(HashUtils::MD5(missing), "");
  EXPECT_EQ(HashUtils::SHA1(missing), "");
  EXPECT_EQ(HashUtils::CRC32(missing), "");
}

TEST(HashUtils, BytesDigestAcrossBlockBoundaries) {
  TempDir dir;
  std::string big(200000, '\0');
  std::mt19937 rng(7);
  for (char& c : big) c = static_cast<char>(rng());
  const std::string file = dir.Write("big", big);
  EXPECT_EQ(HashUtils::MD5(file), HashUtils::MD5(Bytes(big)));
  EXPECT_EQ(HashUtils::MD5(Bytes("abc")), "900150983cd24fb0d6963f7d28e17f72");
}

TEST(Crc32, MatchesZlibForStreamedBlocks) {
  std::mt19937 rng(3);
  for (size_t len : {0u, 1u, 7u, 255u, 4096u, 100001u}) {
    std::string data(len, '\0');
    for (char& c : data) c = static_cast<char>(rng());
    const uint32_t ref = static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(len)));
    EXPECT_EQ(Crc32::Compute(Bytes(data)), ref) << len;
    Crc32 streamed;
    // The split is uneven on purpose of coverage: length 7 gives pieces of 2 and 5 bytes, length 1
    // an empty first piece.
    size_t half = len / 3;
    streamed.HashCore(Bytes(data), 0, static_cast<int32_t>(half));
    streamed.HashCore(Bytes(data), static_cast<int32_t>(half), static_cast<int32_t>(len - half));
    // HashFinal returns the bytes most significant first, so the reference is converted before
    // comparing.
    EXPECT_EQ(streamed.HashFinal(), Crc32::UInt32ToBigEndianBytes(ref)) << len;
  }
  // Offset 1 plus count 2 runs past the two bytes of input.
  EXPECT_THROW(Crc32().HashCore(Bytes("ab"), 1, 2), ScriptError);
}

TEST(Crc32, OtherPolynomialAndSeed) {
  // CRC-32C (Castagnoli) of "123456789" is e3069283.
  EXPECT_EQ(Crc32::Compute(0x82F63B78u, 0xFFFFFFFFu, Bytes("123456789")), 0xE3069283u);
  EXPECT_EQ(Crc32::InitializeTable(Crc32::DefaultPolynomial)[1], 0x77073096u);
}

TEST(EncyptUtils, TwiceRestoresAndKeyIsASetting) {
  EncyptUtils::ResetForTests();
  std::vector<uint8_t> data{0, 1, 2, 250};
  auto copy = data;
  EncyptUtils::Encypt(data);
  EXPECT_NE(data, copy);
  // The first input byte is 0 and comes out as the key itself, which shows the key in use. The
  // second pass makes it 0 again for the check with 0x11.
  EXPECT_EQ(data[0], EncyptUtils::kDefaultKey);
  EncyptUtils::Encypt(data);
  EXPECT_EQ(data, copy);
  EncyptUtils::SetKey(0x11);
  EncyptUtils::Encypt(data);
  EXPECT_EQ(data[0], 0x11);
  EncyptUtils::ResetForTests();
}
