// Battle log operations (battle_log.proto) through the encoding conventions: byte fixtures
// from the field tables (doubles as fixed64), list order and malformed bodies.
#include <gtest/gtest.h>

#include "core/tests/CoreFakes.h"
#include "net/tests/BattleFixtures.h"

namespace {

using namespace BattleLogProtocol;
using namespace battletest;
using coretest::ErrorType;

// Little-endian IEEE doubles: 1.0 is 0x3FF0000000000000 and -2.5 is 0xC004000000000000, so sign
// and exponent come last.
const Bytes kD0{0, 0, 0, 0, 0, 0, 0, 0};
const Bytes kD1{0, 0, 0, 0, 0, 0, 0xF0, 0x3F};
const Bytes kDMinus2_5{0, 0, 0, 0, 0, 0, 0x04, 0xC0};

void Op(BattleOperationDTO* o, int frame, int unit, int skill, double x, double y) {
  o->set_frame(frame);
  o->set_unitid(unit);
  o->set_skillid(skill);
  o->set_posx(x);
  o->set_posy(y);
}

TEST(BattleLogMessagesTest, EveryMessageWritesItsFieldTable) {
  // Keys 0x21 and 0x29 are fields 4 and 5 with wire type 1. Three two-byte varint fields and two
  // nine-byte doubles make 24 bytes, hence the length 0x18 before each log entry.
  const std::vector<Fixture> table = {
      {"BattleOperationDTO, all zero is 24 bytes", Make<BattleOperationDTO>([](auto&) {}),
       Cat({{0x08, 0x00, 0x10, 0x00, 0x18, 0x00, 0x21}, kD0, {0x29}, kD0})},
      {"BattleOperationDTO, negative unitId and posX",
       Make<BattleOperationDTO>([](auto& m) { Op(&m, 1, -1, 2, -2.5, 1.0); }),
       Cat({{0x08, 0x01, 0x10}, kMinus1, {0x18, 0x02, 0x21}, kDMinus2_5, {0x29}, kD1})},
      {"BattleOperation, empty log is zero bytes", Make<BattleOperation>([](auto&) {}), {}},
      {"BattleOperation, operations in list order",
       Make<BattleOperation>([](auto& m) {
         // Frame 9 comes before frame 3, so sorting by frame would change the bytes.
         Op(m.add_operations(), 9, 1, 1, 1.0, 0.0);
         Op(m.add_operations(), 3, 2, 2, 0.0, 1.0);
       }),
       Cat({{0x0A, 0x18, 0x08, 0x09, 0x10, 0x01, 0x18, 0x01, 0x21}, kD1, {0x29}, kD0,
            {0x0A, 0x18, 0x08, 0x03, 0x10, 0x02, 0x18, 0x02, 0x21}, kD0, {0x29}, kD1})},
  };
  CheckFixtures(table);
  EXPECT_EQ(ProtoConventions::Write(BattleOperationDTO()).size(), 24u);

  // Entries are picked by position in the table: 3 is the two-operation log and 1 the negative
  // case. A case inserted before them shifts these indexes.
  const auto log = ProtoConventions::Read<BattleOperation>(table[3].bytes);
  ASSERT_EQ(log.operations_size(), 2);
  EXPECT_EQ(log.operations(0).frame(), 9);
  EXPECT_EQ(log.operations(1).frame(), 3);
  const auto neg = ProtoConventions::Read<BattleOperationDTO>(table[1].bytes);
  EXPECT_EQ(neg.posx(), -2.5);
  EXPECT_EQ(neg.unitid(), -1);
}

TEST(BattleLogMessagesTest, MalformedBodiesFailTheRead) {
  // Each body is read as one operation, and as the single entry of a log.
  struct Case {
    const char* what;
    Bytes body;
  };
  // A declared field with another wire type must fail the read, not be kept as an unrecognised
  // field: 0x25 and 0x20 are both field 4, with wire types 5 and 0.
  const Case cases[] = {
      {"truncated double", {0x21, 0x00, 0x00, 0x00}},
      {"double sent as fixed32", {0x25, 0x00, 0x00, 0x00, 0x00}},
      {"double sent as a varint", {0x20, 0x01}},
      {"truncated varint", {0x08, 0xFF, 0xFF}},
      {"unterminated group", {0x0B, 0x08, 0x01}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ErrorType([&] { ProtoConventions::Read<BattleOperationDTO>(c.body); }), "ProtoException") << c.what;
    // One length byte is enough because each body is shorter than 128 bytes.
    const Bytes log = Cat({{0x0A, static_cast<uint8_t>(c.body.size())}, c.body});
    EXPECT_EQ(ErrorType([&] { ProtoConventions::Read<BattleOperation>(log); }), "ProtoException") << c.what;
  }
  // The length 80 80 40 is 64 * 16384 = 1,048,576, while only six bytes follow.
  const Bytes tooLong{0x0A, 0x80, 0x80, 0x40, 0x08, 0x01, 0x10, 0x01, 0x18, 0x01};  // claims 1 MB
  EXPECT_EQ(ErrorType([&] { ProtoConventions::Read<BattleOperation>(tooLong); }), "ProtoException");
}

}  // namespace
