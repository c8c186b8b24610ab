// Battle replay frame messages (battle_replay.proto) through the encoding conventions: byte
// fixtures from the field tables, the exact field names the battle code uses, presence,
// unpacked lists and the record container's edge cases.
#include <gtest/gtest.h>

#include "core/tests/CoreFakes.h"
#include "net/tests/BattleFixtures.h"

namespace {

using namespace slg::protocol;
using namespace battletest;
using coretest::ErrorType;

// Returns the bare message body, with no frame or length in front, so each expected list starts at
// the first field's tag.
Bytes W(const google::protobuf::Message& m) { return ProtoConventions::Write(m); }

// T has to be named at the call, because it can't be deduced from the bytes. A body that can't be
// read throws from here; MalformedBodiesFailTheRead relies on that.
template <class T>
T R(const Bytes& b) {
  return ProtoConventions::Read<T>(b);
}

// Callers pass a mutable_ accessor's result. That call is what makes the nested field present, so
// a Position that is never touched stays out of the written body, as the fresh CreateUnitMsg row
// shows.
void P(Position* p, float x, float y) {
  p->set_posx(x);
  p->set_posy(y);
}
// Position{1, 2} as a nested field body.
const Bytes kPos12 = Cat({{0x0A, 0x0D}, kF1, {0x15}, kF2});

TEST(BattleReplayMessagesTest, EveryMessageWritesItsFieldTable) {
  // Each row holds a label, a built message and its exact bytes. A tag is the field number times 8
  // plus the wire type: 0x1A is field 3, length-delimited, and 0x1D is field 3 as a 4-byte float.
  // Varints put the low 7 bits first, so 250 becomes FA 01 (0x7A plus 1 times 128). The "fresh"
  // rows pin which fields are written as zero without being set.
  const std::vector<Fixture> table = {
      {"BattleMsgDTO, empty record is zero bytes", Make<BattleMsgDTO>([](auto&) {}), {}},
      {"BattleMsgDTO, isSwop false is written", Make<BattleMsgDTO>([](auto& m) { m.set_isswop(false); }), {0x18, 0x00}},
      {"BattleMsgDTO, frames in record order, not by number",
       Make<BattleMsgDTO>([](auto& m) {
         // Frame 2 is added before frame 1, so a writer that sorted by frame number would fail
         // this row. Its length of 10 is 2 bytes for the number, 2 for the command's tag and
         // length, and 6 for the command.
         auto* f2 = m.add_msgdetail();
         f2->set_frame(2);
         auto* c = f2->add_msgdetail();
         c->set_msgcmd(5);
         // The command's data is an opaque byte field that holds another message's encoded body,
         // here field 1 with value 7. The explicit length keeps the string independent of zero
         // terminators.
         c->set_data(std::string("\x08\x07", 2));
         m.add_msgdetail()->set_frame(1);
         m.add_resources("a");
         m.add_resources("bc");
         m.set_isswop(true);
       }),
       {0x0A, 0x0A, 0x08, 0x02, 0x12, 0x06, 0x08, 0x05, 0x12, 0x02, 0x08, 0x07, 0x0A, 0x02, 0x08, 0x01, 0x12, 0x01, 'a',
        0x12, 0x02, 'b', 'c', 0x18, 0x01}},
      {"EachFrameMsgDTO, fresh", Make<EachFrameMsgDTO>([](auto&) {}), {0x08, 0x00}},
      {"MsgDetailDTO, data unset", Make<MsgDetailDTO>([](auto& m) { m.set_msgcmd(3); }), {0x08, 0x03}},
      {"MsgDetailDTO, data empty", Make<MsgDetailDTO>([](auto& m) { m.set_data(""); }), {0x08, 0x00, 0x12, 0x00}},
      {"Position, fresh", Make<Position>([](auto&) {}), Cat({{0x0D}, kF0, {0x15}, kF0})},
      {"Position", Make<Position>([](auto& m) { P(&m, 0.5f, -1.0f); }), Cat({{0x0D}, kF05, {0x15}, kFMinus1})},
      {"CreateUnitMsg",
       Make<CreateUnitMsg>([](auto& m) {
         // The scalar values differ from each other, so two swapped fields would change the bytes.
         // After tag 0x2A the expected list goes straight to kPos12, which already begins with its
         // own length, 10: two tags and two 4-byte floats.
         m.set_unitid(1); m.set_unitteam(2); m.set_unittype(3); m.set_prefabres("p"); P(m.mutable_position(), 1, 2);
         m.set_formationid(4); m.set_formationnum(5); m.set_color(6);
       }),
       Cat({{0x08, 0x01, 0x10, 0x02, 0x18, 0x03, 0x22, 0x01, 'p', 0x2A}, kPos12, {0x30, 0x04, 0x38, 0x05, 0x40, 0x06}})},
      {"CreateUnitMsg, fresh: unset string and message are left out", Make<CreateUnitMsg>([](auto&) {}),
       {0x08, 0x00, 0x10, 0x00, 0x18, 0x00, 0x30, 0x00, 0x38, 0x00, 0x40, 0x00}},
      {"CreateBuildingMsg",
       Make<CreateBuildingMsg>([](auto& m) { m.set_unitid(1); m.set_unitteam(2); m.set_prefabres("b"); P(m.mutable_position(), 1, 2); }),
       Cat({{0x08, 0x01, 0x10, 0x02, 0x1A, 0x01, 'b', 0x22}, kPos12})},
      {"UnitDeathMsg", Make<UnitDeathMsg>([](auto& m) { m.set_unitid(9); }), {0x08, 0x09}},
      {"UnitMoveMsg, optionals absent",
       Make<UnitMoveMsg>([](auto& m) { m.set_unitid(1); P(m.mutable_rotate(), 1, 2); P(m.mutable_position(), 0.5f, -1.0f); }),
       Cat({{0x08, 0x01, 0x12}, kPos12, {0x1A, 0x0A, 0x0D}, kF05, {0x15}, kFMinus1})},
      {"UnitMoveMsg, optionals present",
       Make<UnitMoveMsg>([](auto& m) {
         // Same message as the row above with both optionals set. They add tags 0x25 and 0x2D,
         // fields 4 and 5 as 4-byte floats.
         m.set_unitid(1); P(m.mutable_rotate(), 1, 2); P(m.mutable_position(), 1, 2); m.set_height(2); m.set_animstandmovespeed(1);
       }),
       Cat({{0x08, 0x01, 0x12}, kPos12, {0x1A}, kPos12, {0x25}, kF2, {0x2D}, kF1})},
      {"ChangeAnimMsg",
       Make<ChangeAnimMsg>([](auto& m) { m.set_unitid(1); m.set_action(2); m.set_substate(3); m.set_targetid(-1); }),
       Cat({{0x08, 0x01, 0x10, 0x02, 0x18, 0x03, 0x20, 0x00, 0x28}, kMinus1})},
      {"UpdateUnitAnimSpeedMsg", Make<UpdateUnitAnimSpeedMsg>([](auto& m) { m.set_unitid(4); m.set_animspeed(0.5f); }),
       Cat({{0x08, 0x04, 0x15}, kF05})},
      {"SetUnitFastRotateMsg, bool animSpeed", Make<SetUnitFastRotateMsg>([](auto& m) { m.set_unitid(4); m.set_animspeed(true); m.set_rotaterate(90); }),
       {0x08, 0x04, 0x10, 0x01, 0x18, 0x5A}},
      {"SetUnitFastRotateMsg, rotateRate absent", Make<SetUnitFastRotateMsg>([](auto& m) { m.set_unitid(4); }),
       {0x08, 0x04, 0x10, 0x00}},
      {"SetUnitHpMsg", Make<SetUnitHpMsg>([](auto& m) { m.set_unitid(1); m.set_remainlife(250); m.set_remainliferate(0.5f); }),
       Cat({{0x08, 0x01, 0x10, 0xFA, 0x01, 0x1D}, kF05})},
      {"SetMultTargetIdsMsg, one entry per target",
       Make<SetMultTargetIdsMsg>([](auto& m) { m.set_unitid(1); m.add_multtargetids(3); m.add_multtargetids(5); m.add_multtargetids(7); }),
       {0x08, 0x01, 0x10, 0x03, 0x10, 0x05, 0x10, 0x07}},
      {"RefreshBossHpMsg", Make<RefreshBossHpMsg>([](auto& m) { m.set_currentlife(5000000000); m.set_maxlife(int64_t{1} << 40); }),
       {0x08, 0x80, 0xE4, 0x97, 0xD0, 0x12, 0x10, 0x80, 0x80, 0x80, 0x80, 0x80, 0x20}},
      {"PassiveSkillTriggerMsg", Make<PassiveSkillTriggerMsg>([](auto& m) { m.set_unitid(1); m.set_skillid(2); }),
       {0x08, 0x01, 0x10, 0x02}},
      {"AddBuffEffectMsg",
       Make<AddBuffEffectMsg>([](auto& m) {
         // buffTime is a float although it is set from an integer, so 2 is written as tag 0x35 and
         // the four bytes of 2.0, not as a varint.
         m.set_unitid(1); m.set_buffid(2); m.set_buffconfigid(3); m.set_effect("e"); m.set_postype(4); m.set_bufftime(2);
       }),
       Cat({{0x08, 0x01, 0x10, 0x02, 0x18, 0x03, 0x22, 0x01, 'e', 0x28, 0x04, 0x35}, kF2})},
      {"RemoveBuffEffectMsg", Make<RemoveBuffEffectMsg>([](auto& m) { m.set_unitid(1); m.set_buffid(2); m.set_buffconfigid(3); }),
       {0x08, 0x01, 0x10, 0x02, 0x18, 0x03}},
      {"RemoveBuffEffectInDeadMsg", Make<RemoveBuffEffectInDeadMsg>([](auto& m) { m.set_unitid(1); m.set_skillid(2); }),
       {0x08, 0x01, 0x10, 0x02}},
      {"AddEffectToSceneMsg",
       Make<AddEffectToSceneMsg>([](auto& m) { m.set_filename("f"); P(m.mutable_pos(), 1, 2); m.set_life(1); m.set_radius(2); }),
       Cat({{0x0A, 0x01, 'f', 0x12}, kPos12, {0x1D}, kF1, {0x25}, kF2})},
      {"PlayUnitHitEffectMsg",
       Make<PlayUnitHitEffectMsg>([](auto& m) { m.set_unitid(1); P(m.mutable_frompos(), 1, 2); m.set_effectname("h"); }),
       Cat({{0x08, 0x01, 0x12}, kPos12, {0x1A, 0x01, 'h'}})},
      {"PlayUnitPosEffectMsg",
       Make<PlayUnitPosEffectMsg>([](auto& m) { m.set_unitid(2); P(m.mutable_frompos(), 1, 2); m.set_effectname("q"); }),
       Cat({{0x08, 0x02, 0x12}, kPos12, {0x1A, 0x01, 'q'}})},
      {"AddSoundEffectMsg", Make<AddSoundEffectMsg>([](auto& m) { m.set_soundid(12); }), {0x08, 0x0C}},
      {"AddBulletObjMsg",
       Make<AddBulletObjMsg>([](auto& m) {
         // The bytes follow field numbers, not the order of the setters. startHeight is field 5
         // and lands between unitDir (4) and endPos (6). The last tag, 0x70, is field 14; from
         // field 16 on a tag would take two bytes.
         m.set_bulletid(1); P(m.mutable_startpos(), 1, 2); P(m.mutable_startoffset(), 1, 2); P(m.mutable_unitdir(), 1, 2);
         m.set_startheight(1); P(m.mutable_endpos(), 1, 2); m.set_endheight(2); m.set_hitpointy(0.5f); m.set_alltime(-1);
         m.set_targetid(2); m.set_isverticalrise(true); m.set_bulletconfigid(3); m.set_ownerid(4); m.set_armyvariety(5);
       }),
       Cat({{0x08, 0x01, 0x12}, kPos12, {0x1A}, kPos12, {0x22}, kPos12, {0x2D}, kF1, {0x32}, kPos12, {0x3D}, kF2, {0x45},
            kF05, {0x4D}, kFMinus1, {0x50, 0x02, 0x58, 0x01, 0x60, 0x03, 0x68, 0x04, 0x70, 0x05}})},
      {"PlayStartEffectMsg", Make<PlayStartEffectMsg>([](auto& m) { m.set_ownerid(4); m.set_bulletid(1); }),
       {0x08, 0x04, 0x10, 0x01}},
      {"TheBulletHitMsg", Make<TheBulletHitMsg>([](auto& m) { m.set_bulletid(1); }), {0x08, 0x01}},
      {"BattleEndMsg, false is written", Make<BattleEndMsg>([](auto&) {}), {0x08, 0x00}},
  };
  CheckFixtures(table);
}

// The generated C++ accessors are all lower case, so buffconfigId and buffConfigId look the same
// to code that compiles against them. Only the descriptors keep the exact spelling, and a changed
// capital would show up here and nowhere in the byte fixtures.
TEST(BattleReplayMessagesTest, FieldNamesAreTheBattleCodesOwn) {
  struct Case {
    const google::protobuf::Descriptor* msg;
    int number;
    const char* name;
    // The type is checked as well because a name alone doesn't settle it: animSpeed is a bool in
    // SetUnitFastRotateMsg and a float in UpdateUnitAnimSpeedMsg.
    google::protobuf::FieldDescriptor::Type type;
  };
  using FD = google::protobuf::FieldDescriptor;
  const Case cases[] = {
      {AddBuffEffectMsg::descriptor(), 3, "buffconfigId", FD::TYPE_INT32},
      {RemoveBuffEffectMsg::descriptor(), 3, "buffConfigId", FD::TYPE_INT32},
      {AddBulletObjMsg::descriptor(), 8, "HitPointY", FD::TYPE_FLOAT},
      {AddBulletObjMsg::descriptor(), 9, "AllTime", FD::TYPE_FLOAT},
      {AddBulletObjMsg::descriptor(), 12, "BulletConfigId", FD::TYPE_INT32},
      {AddBulletObjMsg::descriptor(), 14, "ArmyVariety", FD::TYPE_INT32},
      {SetUnitFastRotateMsg::descriptor(), 2, "animSpeed", FD::TYPE_BOOL},
      {UpdateUnitAnimSpeedMsg::descriptor(), 2, "animSpeed", FD::TYPE_FLOAT},
      {MsgDetailDTO::descriptor(), 1, "msgCMD", FD::TYPE_INT32},
  };
  for (const auto& c : cases) {
    // Looks up by number, the part that the wire format fixes, so a renamed field is still found
    // and then fails on its name. An undeclared number gives null.
    const FD* f = c.msg->FindFieldByNumber(c.number);
    // Must be an ASSERT, since the next checks dereference f. It ends the whole test, so later
    // rows are not checked after a missing field.
    ASSERT_NE(f, nullptr) << c.msg->name() << " " << c.number;
    EXPECT_EQ(f->name(), c.name) << c.msg->full_name();
    EXPECT_EQ(f->type(), c.type) << c.msg->full_name() << "." << c.name;
  }
  // The full name includes the proto package, which is also the source of the slg::protocol
  // namespace.
  EXPECT_EQ(BattleMsgDTO::descriptor()->full_name(), "slg.protocol.BattleMsgDTO");
}

TEST(BattleReplayMessagesTest, PresenceAndEmptyValuesReadBack) {
  // isSwop: absent reads false and is not written.
  BattleMsgDTO rec = R<BattleMsgDTO>(Bytes{});
  EXPECT_FALSE(rec.isswop());
  // The getter can't tell an absent field from one set to false, so presence is asked for
  // separately.
  EXPECT_FALSE(isSwopSpecified(rec));
  EXPECT_EQ(rec.msgdetail_size(), 0);
  EXPECT_EQ(rec.resources_size(), 0);
  // Marking the field present without giving a value keeps it false, yet it is now written: tag
  // 0x18, value 0.
  isSwopSpecified(rec, true);
  EXPECT_EQ(W(rec), (Bytes{0x18, 0x00}));
  // Reset drops presence along with the value, so the record is back to zero bytes.
  ResetisSwop(rec);
  EXPECT_TRUE(W(rec).empty());

  // UnitMoveMsg without its optionals reads 0.0 and not Specified.
  const UnitMoveMsg mv = R<UnitMoveMsg>(Cat({{0x08, 0x01, 0x12}, kPos12, {0x1A}, kPos12}));
  EXPECT_EQ(mv.height(), 0.0f);
  EXPECT_EQ(mv.animstandmovespeed(), 0.0f);
  // The one-argument Specified form and the ShouldSerialize form below both ask about presence;
  // the two-argument form used elsewhere in this test changes it.
  EXPECT_FALSE(heightSpecified(mv));
  EXPECT_FALSE(ShouldSerializeanimStandMoveSpeed(mv));
  // Reading 2.0 from the nested message shows that leaving out the optionals doesn't disturb the
  // fields before them.
  EXPECT_EQ(mv.rotate().posy(), 2.0f);

  // data unset vs empty stay apart through a read.
  EXPECT_FALSE(R<MsgDetailDTO>(Bytes{0x08, 0x03}).has_data());
  // A zero-length field 2 (0x12, 0x00) still counts as present, although the string it yields is
  // as empty as the unset one.
  EXPECT_TRUE(R<MsgDetailDTO>(Bytes{0x08, 0x03, 0x12, 0x00}).has_data());

  AddEffectToSceneMsg e;
  // On a fresh message this makes radius present at its default, so a value of 0 can be sent on
  // purpose.
  radiusSpecified(e, true);
  EXPECT_TRUE(ShouldSerializeradius(e));
  EXPECT_EQ(e.radius(), 0.0f);
  SetUnitFastRotateMsg r;
  rotateRateSpecified(r, true);
  // The first two fields are written as zero without being touched, while the final 0x18, 0x00 is
  // there only because rotateRate was marked present.
  EXPECT_EQ(W(r), (Bytes{0x08, 0x00, 0x10, 0x00, 0x18, 0x00}));

  // A packed list (one length-delimited field 2) is accepted on read, as libprotobuf reads both forms.
  const SetMultTargetIdsMsg packed = R<SetMultTargetIdsMsg>(Bytes{0x08, 0x01, 0x12, 0x03, 0x03, 0x05, 0x07});
  ASSERT_EQ(packed.multtargetids_size(), 3);
  // The form that was read is not remembered: writing goes back to one 0x10 tag per target.
  EXPECT_EQ(W(packed), (Bytes{0x08, 0x01, 0x10, 0x03, 0x10, 0x05, 0x10, 0x07}));
}

TEST(BattleReplayMessagesTest, MalformedBodiesFailTheRead) {
  struct Case {
    const char* what;
    Bytes body;
  };
  // Some worked rows: the length 80 80 40 is 64 times 16384, or 1048576. The nested Position
  // promises 10 bytes and brings 5. 0x33 opens a group for field 6 that is never closed. 0x20 is
  // field 4 as a varint and 0x11 is field 2 as fixed64; both numbers are known, and the mismatched
  // wire type has to fail rather than be kept as an unknown field.
  const Case cases[] = {
      {"truncated float", {0x08, 0x01, 0x15, 0x00, 0x00}},
      {"truncated nested Position", Cat({{0x08, 0x01, 0x12, 0x0A, 0x0D}, kF1})},
      {"length of 1 MB in a 10-byte body", {0x12, 0x80, 0x80, 0x40, 0x0D, 0x00, 0x00, 0x80, 0x3F, 0x00}},
      {"unterminated group", {0x33, 0x08, 0x01}},
      {"float field sent as a varint", {0x20, 0x01}},
      {"Position sent as fixed64", {0x11, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"wire type 6", {0x0E}},
  };
  // The read's result is dropped because only the error's type name matters. A read that succeeded
  // would yield a different string and fail with the row's label.
  for (const auto& c : cases) EXPECT_EQ(ErrorType([&] { R<UnitMoveMsg>(c.body); }), "ProtoException") << c.what;
}

}  // namespace
