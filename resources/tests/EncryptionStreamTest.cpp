// The unscrambling stream: reads of any size, at any offset and after seeks give the plain
// bytes of a file scrambled by file position; scrambled bundles open through the configured
// key, which is the key contentpack scrambles with by default.
#include <gtest/gtest.h>

#include "engine/value/ScriptError.h"
#include "resources/EncryptionStream.h"
#include "resources/tests/BundleTestSupport.h"
#include "tools/contentpack/ContentPack.h"

namespace restest {
namespace {

// Four different bytes, used in file order as D4, C3, B2, A1, so a wrong byte order or a shifted
// position changes the result.
constexpr uint32_t kTestKey = 0xA1B2C3D4u;

// The key behind StreamEncryption is static state. It is reset before and after each test, so a
// key set by one test can't reach the next, and tests that set none run with the default.
class EncryptionStreamTest : public BundleTest {
 protected:
  void SetUp() override {
    BundleTest::SetUp();
    StreamEncryption::ResetForTests();
  }
  void TearDown() override {
    StreamEncryption::ResetForTests();
    BundleTest::TearDown();
  }
  // A file of n plain bytes (i * 7 + 3) scrambled with key by file position.
  std::vector<uint8_t> WriteScrambled(const fs::path& p, size_t n, uint32_t key) {
    std::vector<uint8_t> plain(n);
    // The step 7 is odd, so the pattern repeats only after 256 bytes and any smaller shift shows.
    // The cast wraps: i = 36 gives 255, i = 37 gives 6.
    for (size_t i = 0; i < n; ++i) plain[i] = static_cast<uint8_t>(i * 7 + 3);
    std::vector<uint8_t> stored = plain;
    ScrambleInPlace(stored, key);
    Write(p, stored);
    return plain;
  }
};

TEST_F(EncryptionStreamTest, KeyBytesAreLeastSignificantFirst) {
  EXPECT_EQ(EncryptionStream::UInt32ToByte4(0x6A3C95E1u), (std::array<uint8_t, 4>{0xE1, 0x95, 0x3C, 0x6A}));
  // Plain zeros read back as the key itself: a 6-byte read uses key bytes 0, 1, 2, 3, 0, 1.
  Write(root / "zeros", std::vector<uint8_t>(6, 0));
  EncryptionStream s((root / "zeros").string(), kTestKey);
  uint8_t buf[6] = {};
  ASSERT_EQ(s.Read(buf, sizeof buf, 0, 6), 6);
  EXPECT_EQ(std::vector<uint8_t>(buf, buf + 6), (std::vector<uint8_t>{0xD4, 0xC3, 0xB2, 0xA1, 0xD4, 0xC3}));
}

TEST_F(EncryptionStreamTest, AnyChunkSizeReadsThePlainBytes) {
  const fs::path p = root / "scrambled.bin";
  // 10007 is a multiple of none of the chunk sizes above 1, so those loops end with a short read:
  // 4096 takes 4096, 4096 and 1815 bytes. With chunks 3 and 7, three reads in four also begin in
  // the middle of the four-byte key.
  const std::vector<uint8_t> plain = WriteScrambled(p, 10007, kTestKey);
  for (int32_t chunk : {1, 3, 4, 7, 4096}) {
    EncryptionStream s(p.string(), kTestKey);
    std::vector<uint8_t> got;
    std::vector<uint8_t> buf(static_cast<size_t>(chunk));
    for (;;) {
      int32_t n = s.Read(buf.data(), buf.size(), 0, chunk);
      if (n == 0) break;
      got.insert(got.end(), buf.begin(), buf.begin() + n);
    }
    EXPECT_EQ(got, plain) << "chunk " << chunk;
  }
}

TEST_F(EncryptionStreamTest, SeeksKeepThePhase) {
  const fs::path p = root / "scrambled.bin";
  const std::vector<uint8_t> plain = WriteScrambled(p, 64, kTestKey);
  EncryptionStream s(p.string(), kTestKey);
  // Position 5 falls on key byte 1 (5 % 4), so a stream that began the key again after a seek
  // would fail here.
  s.Seek(5, engine::SeekOrigin::Begin);
  uint8_t buf[7] = {};
  ASSERT_EQ(s.Read(buf, sizeof buf, 0, 7), 7);
  EXPECT_EQ(std::vector<uint8_t>(buf, buf + 7), std::vector<uint8_t>(plain.begin() + 5, plain.begin() + 12));
  // Position 61 of 64, again key byte 1. Eight bytes are asked for and only the three left are
  // delivered.
  s.Seek(-3, engine::SeekOrigin::End);
  uint8_t tail[8] = {};
  ASSERT_EQ(s.Read(tail, sizeof tail, 0, 8), 3);
  EXPECT_EQ(std::vector<uint8_t>(tail, tail + 3), std::vector<uint8_t>(plain.end() - 3, plain.end()));
}

TEST_F(EncryptionStreamTest, OffsetReadTouchesOnlyDeliveredBytes) {
  const fs::path p = root / "scrambled.bin";
  const std::vector<uint8_t> plain = WriteScrambled(p, 6, kTestKey);
  EncryptionStream s(p.string(), kTestKey);
  // The 0xEE filler marks what Read leaves alone. The request covers indexes 3 to 10 but 6 bytes
  // come, so 9 and 10 must keep the filler although they were asked for.
  std::vector<uint8_t> buf(12, 0xEE);
  ASSERT_EQ(s.Read(buf.data(), buf.size(), 3, 8), 6);  // only 6 bytes remain
  EXPECT_EQ(std::vector<uint8_t>(buf.begin(), buf.begin() + 3), std::vector<uint8_t>(3, 0xEE));
  EXPECT_EQ(std::vector<uint8_t>(buf.begin() + 3, buf.begin() + 9), plain);
  EXPECT_EQ(std::vector<uint8_t>(buf.begin() + 9, buf.end()), std::vector<uint8_t>(3, 0xEE));
  EXPECT_EQ(s.Read(buf.data(), buf.size(), 0, 4), 0) << "at the end";
  EXPECT_EQ(buf[0], 0xEE) << "a read that delivers nothing changes nothing";
}

TEST_F(EncryptionStreamTest, ScrambledBundleOpensThroughTheConfiguredKey) {
  StreamEncryption::SetEncryKey(kTestKey);
  std::vector<uint8_t> bytes = engine::bundle::WriteBundle({TextEntry("assets/resource/lua/main.lua.txt", "print(1)")});
  ScrambleInPlace(bytes, kTestKey);
  const fs::path p = root / "gamelua.ab";
  Write(p, bytes);
  auto ab = StreamEncryption::DecryptAssetBundle(p.string());
  ASSERT_TRUE(ab);
  auto text = std::dynamic_pointer_cast<engine::TextAsset>(ab->LoadAsset("assets/resource/lua/main.lua.txt", "TextAsset"));
  ASSERT_TRUE(text);
  EXPECT_EQ(text->text(), "print(1)");
  ab->Unload(true);

  // Flips the lowest key bit, which alters one byte in four. Unreadable content gives a null
  // bundle, while a missing file throws.
  StreamEncryption::SetEncryKey(kTestKey ^ 1u);
  EXPECT_FALSE(StreamEncryption::DecryptAssetBundle(p.string())) << "another key reads no bundle";
  EXPECT_THROW(StreamEncryption::DecryptAssetBundle((root / "missing.ab").string()), ScriptError);
}

// A scrambled code bundle with one byte changed anywhere (the padding after its text
// included) never yields its text: the open or the asset read refuses it.
TEST_F(EncryptionStreamTest, AChangedByteAnywhereInAScrambledBundleIsRefused) {
  const std::string name = "assets/resource/lua/main.lua.txt";
  std::vector<uint8_t> plain = engine::bundle::WriteBundle({TextEntry(name, "print(1)--")});  // 10 bytes: 6 padding
  std::vector<uint8_t> stored = plain;
  ScrambleInPlace(stored, StreamEncryption::encryKey());
  const fs::path p = root / "gamelua.ab";
  Write(p, stored);
  // The intact bundle must load first; otherwise the refusals below would prove nothing about the
  // changed byte.
  auto good = StreamEncryption::DecryptAssetBundle(p.string());
  ASSERT_TRUE(good);
  ASSERT_TRUE(good->LoadAsset(name, "TextAsset"));
  good->Unload(true);
  ASSERT_EQ(plain[plain.size() - 1], 0) << "the text should leave padding at the end";
  for (size_t i = 0; i < stored.size(); ++i) {
    for (uint8_t bit : {uint8_t{0x01}, uint8_t{0x80}}) {
      // Each round starts from the intact bytes, so exactly one bit differs at a time.
      auto bad = stored;
      bad[i] ^= bit;
      Write(p, bad);
      auto ab = StreamEncryption::DecryptAssetBundle(p.string());
      // Null at open is already a refusal; only a bundle that opens goes on to the asset check.
      if (!ab) continue;
      EXPECT_FALSE(ab->LoadAsset(name, "TextAsset")) << "byte " << i << " of " << stored.size();
      ab->Unload(true);
    }
  }
}

TEST_F(EncryptionStreamTest, DefaultKeyIsTheKeyContentpackScramblesWith) {
  contentpack::Options options;
  EXPECT_EQ(StreamEncryption::encryKey(), options.scrambleKey);
  std::vector<uint8_t> bytes = engine::bundle::WriteBundle({TextEntry("a.txt", "plain")});
  // Scrambles with contentpack's own function rather than the test helper, so the tool's method as
  // well as its key must fit the stream.
  contentpack::Scramble(bytes, options.scrambleKey);
  Write(root / "c.ab", bytes);
  auto ab = StreamEncryption::DecryptAssetBundle((root / "c.ab").string());
  ASSERT_TRUE(ab);
  EXPECT_TRUE(ab->Contains("a.txt"));
}

}  // namespace
}  // namespace restest
