// Entries checked per 32 KiB block: the written block checksums, reads through every kind of
// stream (split between the caller and the helper thread, or on the caller alone), a corrupt
// byte in any block, a file cut short after it was opened, and readers on several threads.
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <random>
#include <thread>

#include "engine/assets/tests/AssetTestUtil.h"

using namespace assettest;
using namespace engine;

namespace {

constexpr size_t kB = bundle::kBlockSize;

std::vector<uint8_t> RandomBytes(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<uint8_t> v(n);
  for (auto& b : v) b = static_cast<uint8_t>(rng());
  return v;
}

// Sizes at and around block and chunk boundaries (chunks are up to 8 blocks).
const std::vector<size_t> kSizes = {0, 1, kB - 1, kB, kB + 1, 2 * kB, 2 * kB + 13, 9 * kB + 5, 40 * kB + 3};

std::vector<EntryInput> SizedEntries() {
  std::vector<EntryInput> v;
  for (size_t i = 0; i < kSizes.size(); ++i)
    v.push_back(E("assets/blob/" + std::to_string(i) + ".bytes", AssetKind::Bytes,
                  RandomBytes(kSizes[i], static_cast<uint32_t>(i + 1))));
  return v;
}

struct TempFile {
  explicit TempFile(const std::vector<uint8_t>& bytes, const std::string& tag = "") {
    path = std::filesystem::temp_directory_path() /
           ("gc_blocks_" + std::to_string(::getpid()) + "_" + tag + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".ab");
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  }
  ~TempFile() { std::filesystem::remove(path); }
  std::filesystem::path path;
};

// Derived stream types offer no positioned reads: everything goes through their Read.
class CountingFileStream : public FileStream {
 public:
  using FileStream::FileStream;
  int32_t Read(uint8_t* buf, size_t size, int32_t off, int32_t count) override {
    ++reads;
    return FileStream::Read(buf, size, off, count);
  }
  int reads = 0;
};
class DerivedMemoryStream : public MemoryStream {
 public:
  using MemoryStream::MemoryStream;
};

// The client's unscrambling stream: a key by file position, restarted at every read.
class XorFileStream : public FileStream {
 public:
  XorFileStream(const std::string& path, uint32_t key) : FileStream(path), key_(key) {}
  int32_t Read(uint8_t* buf, size_t size, int32_t off, int32_t count) override {
    int32_t n = FileStream::Read(buf, size, off, count);
    for (int32_t j = 0; j < n; ++j) buf[off + j] ^= static_cast<uint8_t>(key_ >> (8 * (j % 4)));
    return n;
  }

 private:
  uint32_t key_;
};

std::vector<uint8_t> Scrambled(std::vector<uint8_t> b, uint32_t key) {
  for (size_t i = 0; i < b.size(); ++i) b[i] ^= static_cast<uint8_t>(key >> (8 * (i % 4)));
  return b;
}

std::unique_ptr<bundle::BundleReader> OpenReader(std::shared_ptr<Stream> s) {
  std::string error;
  auto r = bundle::BundleReader::Open(std::move(s), &error);
  EXPECT_TRUE(r) << error;
  return r;
}

TEST(BundleBlocks, WriterStoresOneChecksumPerBlockOfEachEntry) {
  const auto data = RandomBytes(2 * kB + 13, 5);
  auto b = bundle::WriteBundle({E("a", AssetKind::Bytes, data), E("b", AssetKind::Bytes, {})});
  auto u64 = [&](size_t at) {
    uint64_t v = 0;
    for (int i = 7; i >= 0; --i) v = (v << 8) | b[at + i];
    return v;
  };
  // Record of "a": name length, name, kind, encoding, type length, offset, size, 3 checksums.
  const size_t a = 64, aSums = a + 2 + 1 + 4 + 16;
  const size_t bRecord = aSums + 3 * 8, bSums = bRecord + 2 + 1 + 4 + 16;
  EXPECT_EQ(u64(16), bSums + 8 - 64);  // the table ends after b's single checksum
  EXPECT_EQ(u64(a + 7 + 8), data.size());
  EXPECT_EQ(u64(aSums), bundle::Checksum(data.data(), kB));
  EXPECT_EQ(u64(aSums + 8), bundle::Checksum(data.data() + kB, kB));
  EXPECT_EQ(u64(aSums + 16), bundle::Checksum(data.data() + 2 * kB, 13));
  EXPECT_EQ(u64(bSums), bundle::Checksum(nullptr, 0));  // an empty entry: the checksum of no bytes
  auto r = OpenReader(std::make_shared<MemoryStream>(b));
  ASSERT_TRUE(r);
  EXPECT_EQ(r->blockChecksums(), (std::vector<uint64_t>{u64(aSums), u64(aSums + 8), u64(aSums + 16), u64(bSums)}));
  EXPECT_EQ(r->entries()[1].firstBlock, 3u);
}

// Every size reads back exactly through plain streams (split reads), derived streams (read on
// the caller through their Read) and an unscrambling file stream, whose bytes only come out
// right through its Read.
TEST(BundleBlocks, EveryStreamKindReadsEveryEntrySize) {
  const auto entries = SizedEntries();
  const auto bytes = bundle::WriteBundle(entries);
  const uint32_t key = 0x6A3C95E1u;
  TempFile plain(bytes, "plain"), scrambled(Scrambled(bytes, key), "scrambled");
  auto counting = std::make_shared<CountingFileStream>(plain.path.string());
  struct Case {
    std::string label;
    std::shared_ptr<Stream> stream;
    bool positioned;
  };
  std::vector<Case> cases = {
      {"file", std::make_shared<FileStream>(plain.path.string()), true},
      {"memory", std::make_shared<MemoryStream>(bytes), true},
      {"derived file", counting, false},
      {"derived memory", std::make_shared<DerivedMemoryStream>(bytes), false},
      {"scrambled file", std::make_shared<XorFileStream>(scrambled.path.string(), key), false},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(c.stream->CanReadAt(), c.positioned);
    auto r = OpenReader(c.stream);
    ASSERT_TRUE(r);
    ASSERT_EQ(r->entries().size(), entries.size());
    for (int pass = 0; pass < 2; ++pass)
      for (const auto& in : entries) {
        const auto* e = r->Find(in.name);
        ASSERT_TRUE(e);
        std::vector<uint8_t> out(3, 0xEE);  // a used buffer is replaced
        std::string error;
        ASSERT_TRUE(r->ReadEntry(*e, &out, &error)) << in.name << ": " << error;
        ASSERT_EQ(out, in.data) << in.name;
      }
  }
  EXPECT_GT(counting->reads, static_cast<int>(entries.size()));
}

// A flipped byte in any block of an entry, or in the padding after it, fails that entry's
// read, whether the read is split between two threads or done on the caller; bytes of the
// header, the table and its padding fail the open.
TEST(BundleBlocks, ACorruptByteInAnyBlockIsDetected) {
  const std::vector<EntryInput> entries = {E("a", AssetKind::Bytes, RandomBytes(2 * kB + 13, 7)),
                                           E("b", AssetKind::Bytes, RandomBytes(5, 8)),
                                           E("c", AssetKind::Bytes, RandomBytes(3 * kB, 9))};
  const auto good = bundle::WriteBundle(entries);
  auto r = OpenReader(std::make_shared<MemoryStream>(good));
  ASSERT_TRUE(r);
  uint64_t dataOffset = 0;
  for (int k = 7; k >= 0; --k) dataOffset = (dataOffset << 8) | good[24 + k];
  // Flip every byte before the data, and in the data the first, second, middle, last but one
  // and last byte of every block, and every padding byte.
  std::vector<size_t> flips;
  for (size_t i = 0; i < dataOffset; ++i) flips.push_back(i);
  for (const auto& e : r->entries()) {
    for (uint64_t at = 0; at < e.size; at += kB) {
      uint64_t end = std::min<uint64_t>(at + kB, e.size);
      for (uint64_t k : {at, at + 1, (at + end) / 2, end - 2, end - 1}) flips.push_back(dataOffset + e.offset + k);
    }
    for (uint64_t p = e.offset + e.size; p % 8 != 0; ++p) flips.push_back(dataOffset + p);
  }
  ASSERT_EQ(flips.back(), good.size() - 1);
  for (bool positioned : {true, false}) {
    SCOPED_TRACE(positioned ? "split reads" : "reads on the caller");
    for (size_t i : flips) {
      auto bad = good;
      bad[i] ^= static_cast<uint8_t>(1u << (i % 8));
      std::shared_ptr<Stream> s = positioned ? std::make_shared<MemoryStream>(bad)
                                             : std::make_shared<DerivedMemoryStream>(bad);
      auto br = bundle::BundleReader::Open(s, nullptr);
      if (!br) {
        ASSERT_LT(i, dataOffset) << "byte " << i;  // only header and table bytes fail the open
        continue;
      }
      ASSERT_GE(i, dataOffset) << "byte " << i << " of the header or table passed the open";
      for (size_t k = 0; k < entries.size(); ++k) {
        const auto& e = br->entries()[k];
        bool inside = i >= dataOffset + e.offset && i < dataOffset + e.offset + e.size;
        bool padding = i >= dataOffset + e.offset + e.size && i < dataOffset + ((e.offset + e.size + 7) & ~7ull);
        std::vector<uint8_t> out;
        std::string error;
        bool ok = br->ReadEntry(e, &out, &error);
        if (inside || padding) {
          ASSERT_FALSE(ok) << "byte " << i;
          ASSERT_EQ(error, (inside ? "checksum mismatch in '" : "nonzero padding after '") + e.name + "'");
          ASSERT_TRUE(out.empty());
        } else {
          ASSERT_TRUE(ok) << "byte " << i << ": " << error;
          ASSERT_EQ(out, entries[k].data) << "byte " << i;
        }
      }
    }
  }
}

// The file shrinks after the bundle was opened: reads behind the cut fail as truncated and
// leave no data, reads before it still succeed.
TEST(BundleBlocks, AFileCutShortAfterOpenFailsTheReadsBehindTheCut) {
  const std::vector<EntryInput> entries = {E("a", AssetKind::Bytes, RandomBytes(kB + 100, 3)),
                                           E("b", AssetKind::Bytes, RandomBytes(20 * kB + 5, 4))};
  const auto bytes = bundle::WriteBundle(entries);
  for (bool positioned : {true, false}) {
    SCOPED_TRACE(positioned ? "split reads" : "reads on the caller");
    TempFile f(bytes, positioned ? "p" : "c");
    std::shared_ptr<Stream> s = positioned ? std::make_shared<FileStream>(f.path.string())
                                           : std::make_shared<CountingFileStream>(f.path.string());
    auto r = OpenReader(s);
    ASSERT_TRUE(r);
    const auto& b = r->entries()[1];
    uint64_t bStart = bytes.size() - ((b.size + 7) & ~uint64_t{7});
    std::filesystem::resize_file(f.path, bStart + 11 * kB + 3);  // inside b's twelfth block
    std::vector<uint8_t> out;
    std::string error;
    EXPECT_FALSE(r->ReadEntry(b, &out, &error));
    EXPECT_EQ(error, "truncated data of 'b'");
    EXPECT_TRUE(out.empty());
    ASSERT_TRUE(r->ReadEntry(r->entries()[0], &out, &error)) << error;
    EXPECT_EQ(out, entries[0].data);
  }
}

TEST(BundleBlocks, AnEntryOfAnotherBundleIsRefused) {
  auto small = OpenReader(std::make_shared<MemoryStream>(bundle::WriteBundle({E("x", AssetKind::Bytes, {1})})));
  auto big = OpenReader(std::make_shared<MemoryStream>(bundle::WriteBundle(SizedEntries())));
  ASSERT_TRUE(small && big);
  std::vector<uint8_t> out{1};
  std::string error;
  EXPECT_FALSE(small->ReadEntry(big->entries().back(), &out, &error));
  EXPECT_EQ(error, "'" + big->entries().back().name + "' is not an entry of this bundle");
  EXPECT_TRUE(out.empty());
}

// Readers on several threads share the one helper thread: each read is served by it or done
// on the caller alone, never mixed up with another read.
TEST(BundleBlocks, ReadersOnSeveralThreadsReadTheirOwnEntries) {
  std::vector<EntryInput> entries;
  for (int i = 0; i < 12; ++i)
    entries.push_back(E("e" + std::to_string(i), AssetKind::Bytes,
                        RandomBytes(static_cast<size_t>(i % 4 + 1) * kB + static_cast<size_t>(i) * 8, 40u + i)));
  const auto bytes = bundle::WriteBundle(entries);
  TempFile f(bytes);
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      std::shared_ptr<Stream> s = t % 2 ? std::shared_ptr<Stream>(std::make_shared<FileStream>(f.path.string()))
                                        : std::make_shared<MemoryStream>(bytes);
      auto r = bundle::BundleReader::Open(s, nullptr);
      if (!r) {
        ++wrong;
        return;
      }
      std::vector<uint8_t> out;
      for (int pass = 0; pass < 30; ++pass)
        for (size_t k = 0; k < entries.size(); ++k) {
          size_t i = (k + static_cast<size_t>(t) * 5) % entries.size();
          const auto* e = r->Find(entries[i].name);
          if (!e || !r->ReadEntry(*e, &out, nullptr) || out != entries[i].data) ++wrong;
        }
    });
  for (auto& th : threads) th.join();
  EXPECT_EQ(wrong.load(), 0);
}

TEST(BundleBlocks, PositionedReadsLeaveThePositionAlone) {
  const std::vector<uint8_t> content = B("0123456789");
  TempFile f(content);
  FileStream file(f.path.string());
  MemoryStream memory(content);
  for (Stream* s : {static_cast<Stream*>(&file), static_cast<Stream*>(&memory)}) {
    SCOPED_TRACE(s == &file ? "file" : "memory");
    ASSERT_TRUE(s->CanReadAt());
    s->Seek(2, SeekOrigin::Begin);
    uint8_t buf[8] = {};
    EXPECT_EQ(s->ReadAt(6, buf, 8), 4u);  // short only at the end
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), 4), "6789");
    EXPECT_EQ(s->ReadAt(10, buf, 8), 0u);
    EXPECT_EQ(s->ReadAt(1000, buf, 8), 0u);
    EXPECT_EQ(s->ReadAt(0, buf, 3), 3u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), 3), "012");
    EXPECT_EQ(s->Position(), 2);
    EXPECT_THROW(s->ReadAt(-1, buf, 1), ScriptError);
  }
  EXPECT_FALSE(CountingFileStream(f.path.string()).CanReadAt());
  EXPECT_FALSE(DerivedMemoryStream(content).CanReadAt());
}

}  // namespace
