// Frame codec: Packet framing and the sequence counter, ByteBuffer growth, marks and bounds,
// body encryption, and the frame reader's cutting of a byte stream.
#include <gtest/gtest.h>

#include "core/Global.h"
#include "engine/runtime/Log.h"
#include "engine/value/ScriptError.h"
#include "net/ByteBuffer.h"
#include "net/Cryptography.h"
#include "net/FrameReader.h"
#include "net/Packet.h"

namespace {

// Returns the type name of the ScriptError that f throws, or "none" when f returns normally, so a
// missing error shows up as a plain string mismatch. An exception of another type is not caught
// here.
std::string ErrorType(const std::function<void()>& f) {
  try {
    f();
  } catch (const ScriptError& e) {
    return e.typeName();
  }
  return "none";
}

constexpr const char* kTestKey = "0123456789abcdef";  // a test setting, not a product key

class FrameCodecTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The key and the sequence counter are static and outlive a test. Each test therefore starts
    // with no key set and with the counter at 0, which makes 1 the first number handed out.
    Cryptography::ResetForTests();
    Packet::SetCurseqForTests(0);
  }
  void TearDown() override { Cryptography::ResetForTests(); }
};

TEST_F(FrameCodecTest, SequenceCounterStartsAtOneWrapsToOneAndNeverUsesZero) {
  EXPECT_EQ(Packet::GetNextSeqId(), 1);
  // From 65534 the next number is 65535, the largest 16-bit value. The one after that would be 0,
  // which is skipped in favour of 1.
  Packet::SetCurseqForTests(65534);
  EXPECT_EQ(Packet::GetNextSeqId(), 65535);
  EXPECT_EQ(Packet::GetNextSeqId(), 1);
  // Every outgoing packet takes one number when made; a received one takes none.
  Packet a(1001, std::make_shared<const Bytes>());
  // The constructor with four arguments takes the sequence number from the caller and leaves the
  // counter alone, so b gets 3 directly after a's 2.
  Packet r(77, 50001, std::make_shared<const Bytes>(), nullptr);
  Packet b(1001, std::make_shared<const Bytes>());
  EXPECT_EQ(a.seq, 2);
  EXPECT_EQ(r.seq, 77);
  EXPECT_EQ(b.seq, 3);
  EXPECT_EQ(Packet::curseq(), 3);
}

TEST_F(FrameCodecTest, HeaderIsBigEndianTotalZeroSeqId) {
  // 3 body bytes and 8 header bytes give a total of 11, or 0x000B. Two zero bytes follow, then seq
  // 7 and id 1001, which is 0x03E9.
  Packet p(7, 1001, std::make_shared<const Bytes>(Bytes{0xAA, 0xBB, 0xCC}), nullptr);
  EXPECT_EQ(Packet::GetBuffer(p, false), (Bytes{0x00, 0x0B, 0x00, 0x00, 0x00, 0x07, 0x03, 0xE9, 0xAA, 0xBB, 0xCC}));
  // A null body is framed like an empty one: the frame is the bare header with total 8.
  Packet empty(0x1234, 0xC351, nullptr, nullptr);
  EXPECT_EQ(Packet::GetBuffer(empty, false), (Bytes{0x00, 0x08, 0x00, 0x00, 0x12, 0x34, 0xC3, 0x51}));
}

TEST_F(FrameCodecTest, BodyLimitIsCheckedBeforeTheSixteenBitTotal) {
  // 65527 + 8 = 65535, or 0xFFFF, is the largest total the 16-bit field can hold. One more body
  // byte makes 65536, which would wrap to 0 in the header, so GetBuffer has to refuse it rather
  // than cut the number down.
  Packet largest(1, 2, std::make_shared<const Bytes>(Bytes(65527, 1)), nullptr);
  const Bytes frame = Packet::GetBuffer(largest, false);
  ASSERT_EQ(frame.size(), 65535u);
  EXPECT_EQ(frame[0], 0xFF);
  EXPECT_EQ(frame[1], 0xFF);
  Packet tooLarge(1, 2, std::make_shared<const Bytes>(Bytes(65528, 1)), nullptr);
  EXPECT_EQ(ErrorType([&] { Packet::GetBuffer(tooLarge, false); }), "ArgumentException");
}

TEST_F(FrameCodecTest, Id119LogsItsLengths) {
  engine::LogCapture log;
  Packet p(1, 119, std::make_shared<const Bytes>(Bytes(5, 0)), nullptr);
  Packet::GetBuffer(p, false);
  EXPECT_EQ(log.CountContaining("HeadLen: 8, PacketLen:5, TotalLen:13"), 1u);
}

TEST_F(FrameCodecTest, EncryptionNeedsAKeyAndRoundTrips) {
  // No key has been set since SetUp cleared it, so encryption throws instead of producing a body.
  EXPECT_EQ(ErrorType([] { Cryptography::AESEncrypt(Bytes{1}, Cryptography::AESKEY()); }), "CryptographicException");
  EXPECT_EQ(ErrorType([] { Cryptography::SetKey("short"); }), "ArgumentException");
  Cryptography::SetKey(kTestKey);
  const Bytes one{0x42};
  const Bytes enc = Cryptography::AESEncrypt(one, Cryptography::AESKEY());
  EXPECT_EQ(enc.size(), 16u);
  EXPECT_EQ(Cryptography::AESDecrypt(enc, Cryptography::AESKEY()), one);
  // The lengths lie on both sides of the 16-byte block, with an empty and a long body added.
  // Comparing whole vectors also proves that decryption removes exactly the padding that was
  // added.
  for (size_t n : {0u, 15u, 16u, 17u, 1000u}) {
    Bytes x(n);
    // The cast wraps at 256, so i = 37 gives 259 - 256 = 3. The pattern repeats only after 256
    // bytes, which keeps neighbouring blocks different.
    for (size_t i = 0; i < n; ++i) x[i] = static_cast<uint8_t>(i * 7);
    EXPECT_EQ(Cryptography::AESDecrypt(Cryptography::AESEncrypt(x, kTestKey), kTestKey), x) << n;
  }
  // A body that is not whole blocks, or whose padding is wrong, fails.
  EXPECT_EQ(ErrorType([&] { Cryptography::AESDecrypt(Bytes(15, 0), kTestKey); }), "CryptographicException");
  Bytes tampered = enc;
  // enc is a single block, so the changed byte lies in the block that holds the padding, and the
  // padding check fails.
  tampered.back() ^= 0x5A;
  EXPECT_EQ(ErrorType([&] { Cryptography::AESDecrypt(tampered, kTestKey); }), "CryptographicException");
}

TEST_F(FrameCodecTest, EncryptedNativeBodyOfOneBlockMakesATwentyFourByteFrame) {
  Cryptography::SetKey(kTestKey);
  // The shortest native bodies are 2 bytes (tag and value); like a 1-byte body they pad to
  // one 16-byte block.
  auto hb = std::make_shared<quorvanes::protocol::HeartBeatResponse>();
  // Timestamp 1 serializes to the tag 0x08 and the value 0x01, the two bytes expected after
  // decryption below.
  hb->set_timestamp(1);
  Packet p(1003, std::static_pointer_cast<const google::protobuf::Message>(hb));
  const Bytes frame = Packet::GetBuffer(p, true);
  EXPECT_EQ(frame.size(), 24u);
  // The total counts the encrypted size, 16 + 8 = 24, not the 2 plain bytes. The header itself
  // stays unencrypted, because a reader needs it to find the end of the frame.
  EXPECT_EQ(FrameHeader::Parse(frame.data()).totalLength, 24);
  EXPECT_EQ(Cryptography::AESDecrypt(Bytes(frame.begin() + 8, frame.end()), kTestKey), (Bytes{0x08, 0x01}));
  // Lua bodies pass unencrypted.
  Packet lua(5000, std::make_shared<const Bytes>(Bytes{9}));
  // 1 + 8 = 9 bytes, although a key is set and encryption is asked for.
  EXPECT_EQ(Packet::GetBuffer(lua, true).size(), 9u);
}

TEST(ByteBufferTest, FixLengthFollowsThePowerRule) {
  // Results are powers of two, but not always the nearest one above: 3 gives 8, not 4.
  const std::pair<int, int> cases[] = {{1, 2}, {2, 2}, {3, 8}, {8, 8}, {9, 16}, {2049, 4096}};
  for (auto [n, want] : cases) EXPECT_EQ(ByteBuffer::FixLength(n), want) << n;
  ByteBuffer b(2048);
  // 2048 bytes fill the storage exactly and must not make it grow. The next 100 need 2148, which
  // is rounded up to 4096.
  b.WriteBytes(Bytes(2048, 1));
  EXPECT_EQ(b.GetCapacity(), 2048);
  b.WriteBytes(Bytes(100, 2));
  EXPECT_EQ(b.GetCapacity(), 4096);
  EXPECT_EQ(b.ReadableBytes(), 2148);
}

TEST(ByteBufferTest, WriteBytesTakesAnEndIndexAndChecksTheSource) {
  ByteBuffer b(4);
  const Bytes src{0, 1, 2, 3, 4, 5, 6, 7};
  // The third argument is an end index, not a count. From 5 to 5 copies nothing, while from 2 to 6
  // copies elements 2 to 5, four bytes that fill the buffer, and the first one read back is 2.
  b.WriteBytes(src, 5, 5);
  EXPECT_EQ(b.writeIndex, 0);
  b.WriteBytes(src, 2, 6);
  EXPECT_EQ(b.writeIndex, 4);
  EXPECT_EQ(b.ReadByte(), 2);
  // The source has 8 elements, so an end of 9 is refused. A refused write copies nothing, and
  // writeIndex stays at 4.
  EXPECT_EQ(ErrorType([&] { b.WriteBytes(src, 4, 9); }), "ArgumentOutOfRangeException");
  EXPECT_EQ(ErrorType([&] { b.WriteBytes(src, -1, 3); }), "ArgumentOutOfRangeException");
  EXPECT_EQ(b.writeIndex, 4);
}

TEST(ByteBufferTest, TypedValuesAreBigEndianAndRoundTrip) {
  // Two bytes of storage are full after the first value, so the later writes have to grow the
  // buffer and keep what it already holds.
  ByteBuffer b(2);
  b.WriteUshort(0x0102).WriteInt(-2).WriteLong(0x0102030405060708LL).WriteFloat(1.5f).WriteDouble(-0.25);
  // The accented letter takes two bytes in UTF-8, so the text has 5 characters but 6 bytes. A
  // length counted in characters would shift every value read after it.
  b.WriteString("héllo").WriteShort(-3).WriteUint(7).WriteUlong(9).WriteByte(0xFE);
  EXPECT_EQ(b.buf[0], 0x01);
  EXPECT_EQ(b.buf[1], 0x02);
  EXPECT_EQ(b.buf[2], 0xFF);
  // The buffer stores no type marks, so the reads must follow the exact order of the writes.
  EXPECT_EQ(b.ReadUshort(), 0x0102);
  EXPECT_EQ(b.ReadInt(), -2);
  EXPECT_EQ(b.ReadLong(), 0x0102030405060708LL);
  EXPECT_EQ(b.ReadFloat(), 1.5f);
  EXPECT_EQ(b.ReadDouble(), -0.25);
  EXPECT_EQ(b.ReadString(), "héllo");
  EXPECT_EQ(b.ReadShort(), -3);
  EXPECT_EQ(b.ReadUint(), 7u);
  EXPECT_EQ(b.ReadUlong(), 9u);
  EXPECT_EQ(b.ReadByte(), 0xFE);
  EXPECT_EQ(b.ReadableBytes(), 0);
}

TEST(ByteBufferTest, ReadsPastTheStorageRaiseInsteadOfTouchingMemory) {
  ByteBuffer b(4);
  b.WriteBytes(Bytes{1, 2, 3});
  b.SetReaderIndex(3);
  // One byte of storage is left: a u16 read does not fit.
  EXPECT_EQ(ErrorType([&] { b.ReadUshort(); }), "IndexOutOfRangeException");
  // A refused read leaves readIndex where it was, so the single remaining byte can still be read.
  EXPECT_EQ(b.readIndex, 3);
  // Reads up to the capacity are not checked against the write position, as specified.
  EXPECT_EQ(b.ReadByte(), 0);
  EXPECT_EQ(ErrorType([&] { b.ReadByte(); }), "IndexOutOfRangeException");
  EXPECT_EQ(ErrorType([&] { b.Read(-1); }), "ArgumentOutOfRangeException");

  ByteBuffer s(16);
  // ReadString first reads an int as the length. A negative one is refused, and so is the 1000
  // below, which reaches far beyond the 16 bytes of storage.
  s.WriteInt(-1);
  EXPECT_EQ(ErrorType([&] { s.ReadString(); }), "ArgumentOutOfRangeException");
  ByteBuffer big(16);
  big.WriteInt(1000).WriteBytes(Bytes{1, 2, 3});
  EXPECT_EQ(ErrorType([&] { big.ReadString(); }), "IndexOutOfRangeException");

  ByteBuffer d(8);
  d.WriteBytes(Bytes{1, 2, 3, 4});
  Bytes dest(2);
  // Here the third argument is a length, unlike in WriteBytes: 2 bytes from offset 1 would need a
  // destination of 3.
  EXPECT_EQ(ErrorType([&] { d.ReadBytes(dest, 1, 2); }), "ArgumentOutOfRangeException");
  EXPECT_EQ(ErrorType([&] { d.ReadBytes(dest, 0, 9); }), "ArgumentOutOfRangeException");
  EXPECT_EQ(d.readIndex, 0);
}

TEST(ByteBufferTest, MarksAndDiscardFollowTheirRules) {
  ByteBuffer b(64);
  b.WriteBytes(Bytes(30, 1));
  b.SetReaderIndex(10);
  b.MarkReaderIndex();
  b.ReadUshort();
  b.ResetReaderIndex();
  EXPECT_EQ(b.readIndex, 10);
  // A negative index is ignored without an error, and the position stays at 10.
  b.SetReaderIndex(-1);
  EXPECT_EQ(b.readIndex, 10);

  b.SetReaderIndex(20);
  b.MarkReaderIndex();
  // The 10 unread bytes move to the front: readIndex goes from 20 to 0, writeIndex from 30 to 10,
  // and the mark at 20 moves along to 0.
  b.DiscardReadBytes();
  EXPECT_EQ(b.readIndex, 0);
  EXPECT_EQ(b.writeIndex, 10);
  EXPECT_EQ(b.markReadIndex, 0);
  // A mark before the dropped bytes comes back as the old read position; the write mark
  // falls back to the new write position.
  ByteBuffer c(64);
  c.WriteBytes(Bytes(30, 1));
  c.MarkWriterIndex();
  c.SetReaderIndex(20);
  c.DiscardReadBytes();
  EXPECT_EQ(c.markReadIndex, 20);
  EXPECT_EQ(c.markWirteIndex, 10);
  c.Clear();
  EXPECT_EQ(c.readIndex + c.writeIndex + c.markReadIndex + c.markWirteIndex, 0);
}

// ---- frame reader -------------------------------------------------------------------------

struct Cut {
  uint16_t seq, id;
  Bytes body;
};

// Returns the frames completed by this call. An unfinished frame stays in r, so the next bytes of
// a stream must go to the same reader. Bodies are copied, which keeps the result independent of
// the reader.
std::vector<Cut> Feed(FrameReader& r, const Bytes& bytes) {
  std::vector<Cut> out;
  r.Append(bytes.data(), static_cast<int32_t>(bytes.size()));
  r.Parse([&](uint16_t seq, uint16_t id, std::shared_ptr<Bytes> body) {
    out.push_back({seq, id, *body});
    return true;
  });
  return out;
}

// Builds an unencrypted frame with a given number, so the shared sequence counter is not used up.
Bytes MakeFrame(uint16_t seq, uint16_t id, const Bytes& body) {
  Packet p(seq, id, std::make_shared<const Bytes>(body), nullptr);
  return Packet::GetBuffer(p, false);
}

TEST(FrameReaderTest, AFrameSplitAtEveryByteBoundaryIsCutOnceWhenItsLastByteArrives) {
  Bytes two = MakeFrame(5, 1001, Bytes{1, 2, 3, 4, 5});
  const Bytes second = MakeFrame(6, 50000, Bytes{});
  two.insert(two.end(), second.begin(), second.end());
  // The frames take 13 and 8 bytes, so the cut runs from 1 to 20. It falls inside both headers,
  // inside the body and, at 13, exactly between the frames.
  for (size_t cut = 1; cut < two.size(); ++cut) {
    FrameReader r;
    auto first = Feed(r, Bytes(two.begin(), two.begin() + static_cast<long>(cut)));
    auto rest = Feed(r, Bytes(two.begin() + static_cast<long>(cut), two.end()));
    first.insert(first.end(), rest.begin(), rest.end());
    ASSERT_EQ(first.size(), 2u) << cut;
    EXPECT_EQ(first[0].seq, 5);
    EXPECT_EQ(first[0].body, (Bytes{1, 2, 3, 4, 5}));
    EXPECT_EQ(first[1].id, 50000);
    EXPECT_TRUE(first[1].body.empty());
    EXPECT_EQ(r.buffer.ReadableBytes(), 0) << cut;
  }
}

TEST(FrameReaderTest, SevenBytesWaitAndEightGiveAnEmptyBody) {
  const Bytes f = MakeFrame(9, 1003, Bytes{});
  FrameReader r;
  EXPECT_TRUE(Feed(r, Bytes(f.begin(), f.begin() + 7)).empty());
  auto got = Feed(r, Bytes(f.begin() + 7, f.end()));
  ASSERT_EQ(got.size(), 1u);
  EXPECT_TRUE(got[0].body.empty());
}

TEST(FrameReaderTest, TotalLengthBelowTheHeaderIsABrokenStream) {
  for (uint16_t total : {0, 1, 7}) {
    FrameReader r;
    // Ten bytes are supplied, more than a header, so the error comes from the total and not from a
    // lack of data. A total below 8 would mean a negative body length.
    Bytes f{static_cast<uint8_t>(total >> 8), static_cast<uint8_t>(total), 0, 0, 0, 1, 0, 2, 9, 9};
    EXPECT_EQ(ErrorType([&] { Feed(r, f); }), "InvalidDataException") << total;
  }
  FrameReader ok;
  EXPECT_EQ(Feed(ok, Bytes{0, 8, 0, 0, 0, 1, 0, 2}).size(), 1u);
}

TEST(FrameReaderTest, BurstOfManyFramesAcrossChunksKeepsOrder) {
  Bytes stream;
  for (uint16_t i = 1; i <= 300; ++i) {
    // Body lengths run from 0 to 36, so frames differ in size and the 2048-byte chunks do not line
    // up with them. The 7738 bytes arrive in four chunks, the last one shorter.
    const Bytes f = MakeFrame(i, static_cast<uint16_t>(2000 + i), Bytes(i % 37, static_cast<uint8_t>(i)));
    stream.insert(stream.end(), f.begin(), f.end());
  }
  FrameReader r;
  std::vector<Cut> all;
  for (size_t off = 0; off < stream.size(); off += 2048) {
    const size_t end = std::min(stream.size(), off + 2048);
    auto got = Feed(r, Bytes(stream.begin() + static_cast<long>(off), stream.begin() + static_cast<long>(end)));
    all.insert(all.end(), got.begin(), got.end());
  }
  ASSERT_EQ(all.size(), 300u);
  for (uint16_t i = 1; i <= 300; ++i) {
    EXPECT_EQ(all[i - 1u].seq, i);
    EXPECT_EQ(all[i - 1u].body.size(), i % 37u);
  }
}

}  // namespace
