// Battle setup and result messages (battle.proto) through the encoding conventions: byte
// fixtures from the field tables, presence operations, unrecognised fields, enumeration
// membership and malformed bodies.
#include <gtest/gtest.h>

#include "core/tests/CoreFakes.h"
#include "net/tests/BattleFixtures.h"

namespace {

using namespace slg::protocol;
using namespace battletest;
using coretest::ErrorType;

Bytes W(const google::protobuf::Message& m) { return ProtoConventions::Write(m); }

template <class T>
T R(const Bytes& b) {
  return ProtoConventions::Read<T>(b);
}

// Sets only the position, so the result encodes as two bytes for small values, such as 08 01; the
// optional fields stay absent.
void Formation(FormationDTO& f, int position) { f.set_position(position); }

TEST(BattleMessagesTest, EveryMessageWritesItsFieldTable) {
  // Each key byte is the field number times 8 plus the wire type, so 0x18 is field 3 as a varint.
  // A required scalar left unset is still written as 0, as in the 18 00 that ends the first
  // AttributeDTO case, while an unset optional field is left out.
  const std::vector<Fixture> table = {
      {"AdditionDTO", Make<AdditionDTO>([](auto& m) { m.set_type(HP); m.set_abs(5); m.set_per(-1); }),
       Cat({{0x08, 0x02, 0x10, 0x05, 0x18}, kMinus1})},
      {"AttributeDTO, required fields only", Make<AttributeDTO>([](auto& m) { m.set_hp(100); m.set_attack(7); }),
       {0x08, 0x64, 0x10, 0x07, 0x18, 0x00}},
      {"AttributeDTO, all fields",
       Make<AttributeDTO>([](auto& m) {
         // Set out of field order on purpose of nothing but the setters' names: the bytes follow
         // field numbers 1 to 7, and the four optional fields appear because they were set.
         m.set_hp(1); m.set_attack(2); m.set_armycount(3); m.set_defense(4); m.set_fight(5); m.set_develop(6); m.set_assist(7);
       }),
       {0x08, 0x01, 0x10, 0x02, 0x18, 0x03, 0x20, 0x04, 0x28, 0x05, 0x30, 0x06, 0x38, 0x07}},
      {"HeroSkillDTO",
       Make<HeroSkillDTO>([](auto& m) { m.set_id(300); m.set_level(2); m.set_index(1); m.set_herotype(3); }),
       {0x08, 0xAC, 0x02, 0x10, 0x02, 0x18, 0x00, 0x20, 0x01, 0x28, 0x03}},
      {"FormationDTO, negative position", Make<FormationDTO>([](auto& m) { m.set_position(-1); }), Cat({{0x08}, kMinus1})},
      {"FormationDTO, all fields",
       Make<FormationDTO>([](auto& m) {
         // configId 1001 needs two varint bytes: 7 * 128 + 105, written low group first as E9 07.
         m.set_position(2); m.set_formationid(3); m.set_type(UNIT_TYPE_MECH); m.set_configid(1001); m.set_count(50);
         // A value beyond 32 bits: five empty 7-bit groups (80) cover 35 bits, and the last byte
         // 0x20 is bit 5 of the sixth group, giving bit 40.
         m.set_playerid(int64_t{1} << 40);
         m.mutable_attribute()->set_hp(1); m.mutable_attribute()->set_attack(2); m.mutable_attribute()->set_armycount(3);
         m.set_autoadd(true);
       }),
       {0x08, 0x02, 0x10, 0x03, 0x18, 0x06, 0x20, 0xE9, 0x07, 0x28, 0x32, 0x30, 0x80, 0x80, 0x80, 0x80, 0x80, 0x20,
        0x3A, 0x06, 0x08, 0x01, 0x10, 0x02, 0x18, 0x03, 0x40, 0x01}},
      {"FormationDetailDTO, lists in insertion order",
       Make<FormationDetailDTO>([](auto& m) {
         Formation(*m.mutable_formation(), 1);
         m.set_level(10);
         // The index is left unset here but set to 1 in the second skill. Both entries still take
         // 8 bytes, because the index is written as 20 00 when unset; heroType is absent from
         // both.
         auto* s1 = m.add_skilllist(); s1->set_id(1); s1->set_level(1);
         auto* s2 = m.add_skilllist(); s2->set_id(2); s2->set_level(1); s2->set_index(1);
         m.set_color(4);
         // The type has to be set, since its unset value 0 is not an enumeration member and would
         // fail the write. The third field is left unset and goes out as 18 00.
         auto* a = m.add_additions(); a->set_type(ATK); a->set_abs(10);
       }),
       {0x0A, 0x02, 0x08, 0x01, 0x10, 0x0A, 0x1A, 0x08, 0x08, 0x01, 0x10, 0x01, 0x18, 0x00, 0x20, 0x00, 0x1A, 0x08,
        0x08, 0x02, 0x10, 0x01, 0x18, 0x00, 0x20, 0x01, 0x20, 0x04, 0x2A, 0x06, 0x08, 0x01, 0x10, 0x0A, 0x18, 0x00}},
      {"FormationDetailDTO, unset required formation is left out", Make<FormationDetailDTO>([](auto& m) { m.set_level(1); }),
       {0x10, 0x01}},
      {"BattleSetting, battleVersion unset", Make<BattleSetting>([](auto& m) { m.set_framecount(3); }), {0x18, 0x03}},
      {"BattleSetting, battleVersion empty", Make<BattleSetting>([](auto& m) { m.set_battleversion(""); }), {0x12, 0x00}},
      {"BattleSetting, all fields",
       Make<BattleSetting>([](auto& m) { m.set_battleversion("1.2"); m.set_framecount(1800); m.set_framedeltams(33); }),
       {0x12, 0x03, '1', '.', '2', 0x18, 0x88, 0x0E, 0x20, 0x21}},
      {"BattleStartDTO",
       Make<BattleStartDTO>([](auto& m) {
         // Two levels of nesting: 0A 04 wraps the list entry and 0A 02 the formation inside it.
         // Position 0 is still written, as 08 00.
         Formation(*m.add_formations()->mutable_formation(), 0);
         Formation(*m.add_formations()->mutable_formation(), 1);
       }),
       {0x0A, 0x04, 0x0A, 0x02, 0x08, 0x00, 0x0A, 0x04, 0x0A, 0x02, 0x08, 0x01}},
      {"BattleEndDTO, fresh: false and 0 are written, unset bytes are not", Make<BattleEndDTO>([](auto&) {}),
       {0x18, 0x00, 0x20, 0x00}},
      {"BattleEndDTO, all fields",
       Make<BattleEndDTO>([](auto& m) {
         // The formation, the operations and the setting each carry a length, while the index and
         // the win flag are plain varints. The setting holds only its frame count, so it takes two
         // bytes.
         Formation(*m.add_formations(), 3);
         m.set_operations(std::string("\x01\x02", 2));
         m.set_monsterindex(2);
         m.set_iswin(true);
         m.mutable_setting()->set_framecount(1);
       }),
       {0x0A, 0x02, 0x08, 0x03, 0x12, 0x02, 0x01, 0x02, 0x18, 0x02, 0x20, 0x01, 0x2A, 0x02, 0x18, 0x01}},
      {"BattlePVPTower", Make<BattlePVPTower>([](auto& m) { m.set_ammoamount(20); m.set_atk(150); m.set_buildingid(7); }),
       {0x08, 0x14, 0x10, 0x96, 0x01, 0x18, 0x07}},
      {"BattlePVPBuilding",
       Make<BattlePVPBuilding>([](auto& m) {
         // 5000 is 39 * 128 + 8, written as 88 27.
         m.set_wallhp(5000);
         m.mutable_tower1()->set_ammoamount(1); m.mutable_tower1()->set_atk(2); m.mutable_tower1()->set_buildingid(3);
         // Setting an optional bool to false makes it present, so 20 00 is written. The
         // BattlePVPDefender case leaves it unset in its building, and there it is missing from
         // the bytes.
         m.set_aoe(false);
       }),
       {0x08, 0x88, 0x27, 0x12, 0x06, 0x08, 0x01, 0x10, 0x02, 0x18, 0x03, 0x20, 0x00}},
      {"BattlePVPApart",
       Make<BattlePVPApart>([](auto& m) { Formation(*m.add_formations()->mutable_formation(), 2); m.set_type(1); }),
       {0x0A, 0x04, 0x0A, 0x02, 0x08, 0x02, 0x18, 0x01}},
      {"BattlePVPDefender",
       Make<BattlePVPDefender>([](auto& m) {
         m.mutable_defender()->set_type(2);
         m.mutable_building()->set_wallhp(0);
         // Too large for 32 bits, so this fails if the field is ever narrowed; the varint takes
         // five bytes.
         m.set_bosshp(9000000000);
       }),
       {0x0A, 0x02, 0x18, 0x02, 0x12, 0x02, 0x08, 0x00, 0x18, 0x80, 0xB4, 0xC4, 0xC3, 0x21}},
      {"BattleOrder", Make<BattleOrder>([](auto& m) { m.set_attackerid(1); m.set_defenderid(-1); }),
       Cat({{0x08, 0x01, 0x10}, kMinus1})},
      {"BattleStartPVPDTO",
       Make<BattleStartPVPDTO>([](auto& m) {
         m.set_battleid(77);
         m.set_battlestarttime(1700000000);
         m.mutable_attacker()->set_type(1);
         // Two messages deep: 22 04 is the defender side, 0A 02 the part inside it, and 18 02 its
         // type. Each level adds one key byte and one length byte.
         m.mutable_defender()->mutable_defender()->set_type(2);
         m.mutable_order()->set_attackerid(1);
         m.mutable_order()->set_defenderid(2);
       }),
       {0x08, 0x4D, 0x10, 0x80, 0xE2, 0xCF, 0xAA, 0x06, 0x1A, 0x02, 0x18, 0x01, 0x22, 0x04, 0x0A, 0x02, 0x18, 0x02,
        0x2A, 0x04, 0x08, 0x01, 0x10, 0x02}},
      {"BattleEndPVPDTO, fresh", Make<BattleEndPVPDTO>([](auto&) {}), {0x20, 0x00, 0x28, 0x00}},
      {"BattleEndPVPDTO, all fields",
       Make<BattleEndPVPDTO>([](auto& m) {
         // One attacker and two defenders keep the lists distinguishable: 0A appears once and 12
         // twice, the latter in the order added.
         Formation(*m.add_attackerremain(), 1);
         Formation(*m.add_defenderremain(), 2);
         Formation(*m.add_defenderremain(), 3);
         m.mutable_defenderbuilding()->set_wallhp(10);
         m.mutable_setting()->set_battleversion("v");
         // Optional and last by field number. The two required fields before the setting are not
         // set, yet appear as 20 00 and 28 00, as in the fresh case.
         m.set_bosshp(5);
       }),
       {0x0A, 0x02, 0x08, 0x01, 0x12, 0x02, 0x08, 0x02, 0x12, 0x02, 0x08, 0x03, 0x1A, 0x02, 0x08, 0x0A, 0x20, 0x00,
        0x28, 0x00, 0x32, 0x03, 0x12, 0x01, 'v', 0x38, 0x05}},
  };
  CheckFixtures(table);
}

TEST(BattleMessagesTest, OptionalScalarsCarryPresence) {
  // FormationDTO.type: absent reads UNIT_TYPE_HERO and is not written; Specified stores 1.
  FormationDTO f = R<FormationDTO>(Bytes{0x08, 0x05});
  EXPECT_EQ(f.type(), UNIT_TYPE_HERO);
  EXPECT_FALSE(typeSpecified(f));
  EXPECT_FALSE(ShouldSerializetype(f));
  EXPECT_EQ(W(f), (Bytes{0x08, 0x05}));
  typeSpecified(f, true);
  EXPECT_TRUE(ShouldSerializetype(f));
  EXPECT_EQ(W(f), (Bytes{0x08, 0x05, 0x18, 0x01}));
  // A value other than the default is needed here: if Specified stored the default again, the type
  // would fall back to UNIT_TYPE_HERO.
  f.set_type(UNIT_TYPE_ARMY);
  typeSpecified(f, true);  // already present: unchanged
  EXPECT_EQ(f.type(), UNIT_TYPE_ARMY);
  Resettype(f);
  EXPECT_EQ(W(f), (Bytes{0x08, 0x05}));

  // AttributeDTO.defense: Specified true writes 4:0, false removes it again.
  AttributeDTO a;
  // Nothing was set before this call, so the first three pairs of zeros are the required fields
  // and only the last pair, 20 00, comes from Specified.
  defenseSpecified(a, true);
  EXPECT_EQ(a.defense(), 0);
  EXPECT_EQ(W(a), (Bytes{0x08, 0x00, 0x10, 0x00, 0x18, 0x00, 0x20, 0x00}));
  defenseSpecified(a, false);
  EXPECT_FALSE(defenseSpecified(a));
  EXPECT_EQ(W(a), (Bytes{0x08, 0x00, 0x10, 0x00, 0x18, 0x00}));

  // Read: a present optional is Specified with its value, an absent one reads its default.
  const FormationDTO g = R<FormationDTO>(Bytes{0x08, 0x00, 0x30, 0x07, 0x40, 0x00});
  EXPECT_TRUE(playerIdSpecified(g));
  EXPECT_EQ(g.playerid(), 7);
  // The bytes 40 00 carry false, which equals the default, so only presence tells this field apart
  // from an absent one.
  EXPECT_TRUE(autoAddSpecified(g));
  EXPECT_FALSE(countSpecified(g));
  EXPECT_EQ(g.count(), 0);

  // battleVersion: unset reads "" and is not written; set to "" it is.
  const BattleSetting unset = R<BattleSetting>(Bytes{});
  EXPECT_EQ(unset.battleversion(), "");
  EXPECT_FALSE(unset.has_battleversion());
  // 12 00 is a string of length zero: the value equals the unset one, but the field counts as
  // present.
  EXPECT_TRUE(R<BattleSetting>(Bytes{0x12, 0x00}).has_battleversion());

  BattleEndPVPDTO e;
  // A fresh message already writes its two required zeros; Specified adds 38 00 behind them.
  bossHpSpecified(e, true);
  EXPECT_EQ(W(e), (Bytes{0x20, 0x00, 0x28, 0x00, 0x38, 0x00}));
}

TEST(BattleMessagesTest, UnrecognisedFieldsAreWrittenBackAfterTheDeclaredOnes) {
  struct Case {
    const char* what;
    // Wraps the read and the write in one function, because each case uses a different message
    // class.
    std::function<Bytes(const Bytes&)> roundTrip;
    Bytes in, out;
  };
  // The inputs put the unrecognised field first, so the expected bytes differ from the input. In
  // the nested case 08 2A moves behind 18 01 but stays inside the setting, whose length remains 4;
  // the setting itself moves behind fields 3 and 4.
  const Case cases[] = {
      {"BattleSetting field 1", [](const Bytes& b) { return W(R<BattleSetting>(b)); },
       {0x0A, 0x01, 'x', 0x18, 0x03}, {0x18, 0x03, 0x0A, 0x01, 'x'}},
      {"BattlePVPApart field 2", [](const Bytes& b) { return W(R<BattlePVPApart>(b)); },
       {0x10, 0x05, 0x18, 0x01}, {0x18, 0x01, 0x10, 0x05}},
      {"nested: BattleEndDTO.setting field 1", [](const Bytes& b) { return W(R<BattleEndDTO>(b)); },
       {0x2A, 0x04, 0x08, 0x2A, 0x18, 0x01, 0x18, 0x00, 0x20, 0x01},
       {0x18, 0x00, 0x20, 0x01, 0x2A, 0x04, 0x18, 0x01, 0x08, 0x2A}},
  };
  for (const auto& c : cases) EXPECT_EQ(c.roundTrip(c.in), c.out) << c.what;

  BattleSetting s = R<BattleSetting>(Bytes{0x0A, 0x01, 'x'});
  // With false, the call returns null for a message that holds no unrecognised fields, as the
  // plain setting below shows.
  const auto* holder = ProtoConventions::GetExtensionObject(s, false);
  ASSERT_NE(holder, nullptr);
  EXPECT_EQ(holder->field_count(), 1);
  EXPECT_EQ(holder->field(0).number(), 1);
  BattleSetting plain;
  EXPECT_EQ(ProtoConventions::GetExtensionObject(plain, false), nullptr);
}

TEST(BattleMessagesTest, OnlyEnumerationMembersTravel) {
  // Writing: an unset required type holds 0, no member; also when nested in a list.
  EXPECT_EQ(ErrorType([] { W(AdditionDTO()); }), "ProtoException");
  FormationDetailDTO d;
  d.add_additions()->set_abs(1);
  EXPECT_EQ(ErrorType([&] { W(d); }), "ProtoException");
  d.mutable_additions(0)->set_type(ASSIST);
  // The formation is still unset here, but a missing required message is just left out; only the
  // enumeration value made the write fail.
  EXPECT_EQ(ErrorType([&] { W(d); }), "none");

  // Reading: 8 or 0 in an enumeration field fails the whole read, at any depth.
  struct Case {
    const char* what;
    std::function<void()> read;
  };
  // In the deepest case, 1A 06, 0A 04 and 0A 02 open the attacker, its list entry and the
  // formation, and 18 07 is the type that fails.
  const Case cases[] = {
      {"AdditionDTO.type = 8", [] { R<AdditionDTO>(Bytes{0x08, 0x08, 0x10, 0x00, 0x18, 0x00}); }},
      {"AdditionDTO.type = 0", [] { R<AdditionDTO>(Bytes{0x08, 0x00}); }},
      {"FormationDTO.type = 8", [] { R<FormationDTO>(Bytes{0x08, 0x00, 0x18, 0x08}); }},
      {"FormationDTO.type = 0", [] { R<FormationDTO>(Bytes{0x18, 0x00}); }},
      {"FormationDetailDTO.additions[0].type = 8", [] { R<FormationDetailDTO>(Bytes{0x2A, 0x02, 0x08, 0x08}); }},
      {"BattleStartPVPDTO.attacker.formations[0].formation.type = 7",
       [] { R<BattleStartPVPDTO>(Bytes{0x1A, 0x06, 0x0A, 0x04, 0x0A, 0x02, 0x18, 0x07}); }},
  };
  for (const auto& c : cases) EXPECT_EQ(ErrorType(c.read), "ProtoException") << c.what;
  // 7 is a member of this enumeration but not of the unit type's, where the last case above fails
  // with it. Each field is checked against its own enumeration.
  EXPECT_EQ(R<AdditionDTO>(Bytes{0x08, 0x07}).type(), ASSIST);
  // A read without the required type keeps it unset (its C++ accessor shows the first member),
  // so it cannot be written back.
  const AdditionDTO noType = R<AdditionDTO>(Bytes{0x10, 0x05});
  EXPECT_FALSE(noType.has_type());
  EXPECT_EQ(noType.type(), ATK);
  EXPECT_EQ(ErrorType([&] { W(noType); }), "ProtoException");
  EXPECT_EQ(R<FormationDTO>(Bytes{0x18, 0x06}).type(), UNIT_TYPE_MECH);
}

TEST(BattleMessagesTest, MalformedBodiesFailTheRead) {
  // Position 2, type 6, configId 1001 and an attribute with hp 1, in 11 bytes. The first two cases
  // cut it: six bytes end at E9, whose high bit announces another byte, and dropping the last byte
  // leaves the attribute one short of its length 2.
  const Bytes full{0x08, 0x02, 0x18, 0x06, 0x20, 0xE9, 0x07, 0x3A, 0x02, 0x08, 0x01};
  struct Case {
    const char* what;
    Bytes body;
  };
  // The keys decide these failures: 4B and 4C open and close a group for field 9, 0F has the
  // undefined wire type 7, 38 is field 7 as a varint, and 0D is field 1 as four fixed bytes. The 1
  // MB length has only six bytes behind it.
  const Case cases[] = {
      {"truncated inside a varint", Bytes(full.begin(), full.begin() + 6)},
      {"truncated inside a nested message", Bytes(full.begin(), full.end() - 1)},
      {"truncated varint at the end", {0x08, 0x80}},
      {"length of 1 MB in a 10-byte body", {0x3A, 0x80, 0x80, 0x40, 0x08, 0x01, 0x10, 0x02, 0x18, 0x03}},
      {"nested length beyond its parent", {0x3A, 0x02, 0x08, 0x05, 0x08}},
      {"unterminated group", {0x4B, 0x08, 0x01}},
      {"stray end of group", {0x08, 0x01, 0x4C}},
      {"wire type 7", {0x0F, 0x00}},
      {"message field sent as a varint", {0x38, 0x01}},
      {"int32 field sent as fixed32", {0x0D, 0x01, 0x00, 0x00, 0x00}},
  };
  for (const auto& c : cases) EXPECT_EQ(ErrorType([&] { R<FormationDTO>(c.body); }), "ProtoException") << c.what;
  // The uncut body must read, which shows that the truncated cases fail because of the cut. Its
  // attribute lacks the other required fields, and the read accepts that.
  const FormationDTO ok = R<FormationDTO>(full);
  EXPECT_EQ(ok.configid(), 1001);
  EXPECT_EQ(ok.attribute().hp(), 1);
}

}  // namespace
