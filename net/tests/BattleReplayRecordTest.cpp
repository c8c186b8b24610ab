// Battle replay records: raw DEFLATE of one BattleMsgDTO, decoded with a bounded inflate and
// the encoding conventions; every failure is one ScriptError. Also the bound of the shared
// raw inflate, and a bounded random-input run of the replay decoder's fuzz entry point.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "core/Inflate.h"
#include "core/tests/CoreFakes.h"
#include "net/BattleReplayRecord.h"
#include "net/fuzz/BattleReplayFuzzTargets.h"

namespace {

using namespace slg::protocol;
using coretest::ErrorType;
using Bytes = std::vector<uint8_t>;

// A raw DEFLATE stream of one final stored block holding body (written by hand: header byte
// 0x01, LEN and its complement NLEN, little-endian, then the bytes as they are).
Bytes Stored(const Bytes& body) {
  const auto n = static_cast<uint16_t>(body.size());
  Bytes out{0x01, static_cast<uint8_t>(n & 0xFF), static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(~n & 0xFF),
            static_cast<uint8_t>((~n >> 8) & 0xFF)};
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

std::string Str(const Bytes& b) { return std::string(b.begin(), b.end()); }

BattleMsgDTO SampleRecord() {
  BattleMsgDTO rec;
  auto* f = rec.add_msgdetail();
  f->set_frame(7);
  UnitDeathMsg death;
  death.set_unitid(3);
  auto* c1 = f->add_msgdetail();
  c1->set_msgcmd(2);
  c1->set_data(Str(ProtoConventions::Write(death)));
  SetMultTargetIdsMsg targets;
  targets.set_unitid(4);
  targets.add_multtargetids(5);
  targets.add_multtargetids(6);
  auto* c2 = f->add_msgdetail();
  c2->set_msgcmd(9);
  c2->set_data(Str(ProtoConventions::Write(targets)));
  rec.add_msgdetail()->set_frame(3);  // frames keep record order
  rec.add_resources("Prefab/Hero_1");
  rec.set_isswop(true);
  return rec;
}

TEST(BattleReplayRecordTest, DecodesHandWrittenRecords) {
  // Frame 2 with command {msgCMD 5, data = UnitDeathMsg{unitId 7}}, then isSwop true.
  const Bytes body{0x0A, 0x0A, 0x08, 0x02, 0x12, 0x06, 0x08, 0x05, 0x12, 0x02, 0x08, 0x07, 0x18, 0x01};
  const BattleMsgDTO rec = BattleReplayRecord::Decode(Stored(body));
  ASSERT_EQ(rec.msgdetail_size(), 1);
  EXPECT_EQ(rec.msgdetail(0).frame(), 2);
  ASSERT_EQ(rec.msgdetail(0).msgdetail_size(), 1);
  EXPECT_EQ(rec.msgdetail(0).msgdetail(0).msgcmd(), 5);
  EXPECT_EQ(BattleReplayRecord::ReadCommand<UnitDeathMsg>(rec.msgdetail(0).msgdetail(0)).unitid(), 7);
  EXPECT_TRUE(rec.isswop());

  // An empty record: a stored block of no bytes, and a fixed-Huffman block holding only its end.
  for (const Bytes& empty : {Stored({}), Bytes{0x03, 0x00}}) {
    const BattleMsgDTO e = BattleReplayRecord::Decode(empty);
    EXPECT_EQ(e.msgdetail_size(), 0);
    EXPECT_EQ(e.resources_size(), 0);
    EXPECT_FALSE(isSwopSpecified(e));
  }
}

TEST(BattleReplayRecordTest, EncodedRecordsDecodeToTheSameFramesAndCommands) {
  const BattleMsgDTO in = SampleRecord();
  const Bytes record = BattleReplayRecord::Encode(in);
  EXPECT_EQ(Inflate::Raw(record), ProtoConventions::Write(in));
  const BattleMsgDTO out = BattleReplayRecord::Decode(record);
  ASSERT_EQ(out.msgdetail_size(), 2);
  EXPECT_EQ(out.msgdetail(0).frame(), 7);
  EXPECT_EQ(out.msgdetail(1).frame(), 3);
  const auto& cmds = out.msgdetail(0).msgdetail();
  ASSERT_EQ(cmds.size(), 2);
  EXPECT_EQ(BattleReplayRecord::ReadCommand<UnitDeathMsg>(cmds[0]).unitid(), 3);
  const auto targets = BattleReplayRecord::ReadCommand<SetMultTargetIdsMsg>(cmds[1]);
  ASSERT_EQ(targets.multtargetids_size(), 2);
  EXPECT_EQ(targets.multtargetids(1), 6);
  EXPECT_EQ(out.resources(0), "Prefab/Hero_1");
  EXPECT_EQ(ProtoConventions::Write(out), ProtoConventions::Write(in));
}

TEST(BattleReplayRecordTest, BadRecordsFailWithOneCheckedError) {
  const Bytes good = BattleReplayRecord::Encode(SampleRecord());
  Bytes badNlen = Stored({0x18, 0x01});
  badNlen[3] ^= 0x01;
  struct Case {
    const char* what;
    Bytes record;
    const char* error;
  };
  const Case cases[] = {
      {"no bytes at all", {}, "InvalidDataException"},
      {"stream cut before its end", Bytes(good.begin(), good.end() - 3), "InvalidDataException"},
      {"stored block cut short", Bytes{0x01, 0x05, 0x00, 0xFA, 0xFF, 0x18}, "InvalidDataException"},
      {"reserved block type", {0x07, 0x00}, "InvalidDataException"},
      {"stored block with a bad length complement", badNlen, "InvalidDataException"},
      {"truncated varint in the message", Stored({0x0A, 0x02, 0x08, 0xFF}), "ProtoException"},
      {"field claiming 1 MB in a 10-byte body", Stored({0x0A, 0x80, 0x80, 0x40, 0x08, 0x01, 0x12, 0x00, 0x18, 0x01}),
       "ProtoException"},
      {"unterminated group", Stored({0x08 + 0x20 + 0x03, 0x08, 0x01}), "ProtoException"},
      {"bad wire type", Stored({0x0F}), "ProtoException"},
      {"frame list sent as a varint", Stored({0x08, 0x01}), "ProtoException"},
      {"frame number sent as fixed64 inside a frame", Stored({0x0A, 0x09, 0x09, 0, 0, 0, 0, 0, 0, 0, 0}), "ProtoException"},
  };
  for (const auto& c : cases) EXPECT_EQ(ErrorType([&] { BattleReplayRecord::Decode(c.record); }), c.error) << c.what;

  // Groups nested past libprotobuf's recursion limit (100) fail rather than recursing on.
  Bytes deep(150, 0x4B);  // start group, field 9
  deep.insert(deep.end(), 150, 0x4C);
  EXPECT_EQ(ErrorType([&] { BattleReplayRecord::Decode(Stored(deep)); }), "ProtoException");
  Bytes shallow(20, 0x4B);
  shallow.insert(shallow.end(), 20, 0x4C);
  EXPECT_EQ(ErrorType([&] { BattleReplayRecord::Decode(Stored(shallow)); }), "none");

  // A command's data is read only when asked for, and fails then.
  BattleMsgDTO rec;
  rec.add_msgdetail()->add_msgdetail()->set_data(std::string("\x12\x80\x80\x40", 4));
  const BattleMsgDTO decoded = BattleReplayRecord::Decode(BattleReplayRecord::Encode(rec));
  EXPECT_EQ(ErrorType([&] { BattleReplayRecord::ReadCommand<UnitMoveMsg>(decoded.msgdetail(0).msgdetail(0)); }),
            "ProtoException");
}

TEST(BattleReplayRecordTest, InflatedSizeIsBounded) {
  BattleMsgDTO rec;
  rec.add_resources(std::string(5000, 'r'));
  const Bytes body = ProtoConventions::Write(rec);
  const Bytes record = Inflate::DeflateRaw(body);
  EXPECT_EQ(BattleReplayRecord::Decode(record, body.size()).resources(0).size(), 5000u);
  EXPECT_EQ(ErrorType([&] { BattleReplayRecord::Decode(record, body.size() - 1); }), "InvalidDataException");

  // A small record that would inflate past the default bound stops at it.
  const Bytes bomb = Inflate::DeflateRaw(Bytes(BattleReplayRecord::kMaxInflatedBytes + 1, 0));
  ASSERT_LT(bomb.size(), size_t{1} << 20);
  EXPECT_EQ(ErrorType([&] { BattleReplayRecord::Decode(bomb); }), "InvalidDataException");
}

TEST(BattleReplayRecordTest, RawInflateHoldsItsBoundAtEveryChunkSize) {
  // Exactly at the bound is fine, one byte over fails, across chunk boundaries.
  for (size_t size : {size_t{0}, size_t{1}, size_t{1023}, size_t{1024}, size_t{1025}, size_t{5000}}) {
    Bytes data(size);
    for (size_t i = 0; i < size; ++i) data[i] = static_cast<uint8_t>(i * 7 + i / 13);
    const Bytes z = Inflate::DeflateRaw(data);
    for (size_t chunk : {size_t{1}, size_t{1024}, size_t{65536}}) {
      SCOPED_TRACE(std::to_string(size) + " bytes, chunk " + std::to_string(chunk));
      const Bytes bounded = Inflate::Raw(z, chunk, size);
      EXPECT_EQ(bounded, data);
      EXPECT_LE(bounded.capacity(), size + 1);  // the buffer never grows past the bound
      EXPECT_EQ(Inflate::Raw(z, chunk), data);
      if (size > 0) {
        EXPECT_EQ(ErrorType([&] { Inflate::Raw(z, chunk, size - 1); }), "InvalidDataException");
      }
    }
  }
}

TEST(BattleReplayRecordTest, DecoderSurvivesRandomInput) {
  std::mt19937 rng(20261227);
  const Bytes body = ProtoConventions::Write(SampleRecord());
  const Bytes record = BattleReplayRecord::Encode(SampleRecord());
  auto run = [](const Bytes& in) { return battlefuzz::ReplayRecord(in.data(), in.size()); };
  for (int round = 0; round < 3000; ++round) {
    Bytes in;
    switch (round % 3) {
      case 0:  // random bytes, either form
        in.resize(rng() % 160);
        for (auto& b : in) b = static_cast<uint8_t>(rng() % 4 == 0 ? rng() % 16 : rng());
        break;
      case 1:  // a good record with a few bytes changed or cut
        in.push_back(0);
        in.insert(in.end(), record.begin(), record.begin() + static_cast<long>(1 + rng() % record.size()));
        for (int k = 0; k < 2; ++k) in[1 + rng() % (in.size() - 1)] = static_cast<uint8_t>(rng());
        break;
      default:  // a good message body with a few bytes changed or cut
        in.push_back(1);
        in.insert(in.end(), body.begin(), body.begin() + static_cast<long>(1 + rng() % body.size()));
        for (int k = 0; k < 3; ++k) in[1 + rng() % (in.size() - 1)] = static_cast<uint8_t>(rng());
        break;
    }
    EXPECT_NO_THROW(run(in)) << round;
  }
}

}  // namespace
