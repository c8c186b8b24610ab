#pragma once
// Fuzz entry point for the battle replay decoder. The first input byte chooses the form of the
// rest: even, the bytes are a record as the cache holds it (raw DEFLATE); odd, they are the
// serialized message, DEFLATEd here so that the parser sees them whole. Every command of a
// decoded record is then read as each per-frame message. The only acceptable failures are
// ScriptErrors. Used by the libFuzzer program beside this file and by a bounded random-input test.
#include <cstddef>
#include <cstdint>
#include <span>

#include "core/Inflate.h"
#include "engine/value/ScriptError.h"
#include "net/BattleReplayRecord.h"

namespace battlefuzz {

// Small enough that a bomb in the input costs little, large enough for every input the fuzzer makes.
inline constexpr size_t kFuzzInflateBound = size_t{4} << 20;

template <class... T>
void ReadAs(const slg::protocol::MsgDetailDTO& command) {
  ((void)[&] {
    try {
      (void)BattleReplayRecord::ReadCommand<T>(command);
    } catch (const ScriptError&) {
    }
  }(), ...);
}

inline int ReplayRecord(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const bool asBody = data[0] % 2 == 1;
  const std::span<const uint8_t> rest(data + 1, size - 1);
  try {
    const auto record = asBody ? BattleReplayRecord::Decode(Inflate::DeflateRaw(rest), kFuzzInflateBound)
                               : BattleReplayRecord::Decode(rest, kFuzzInflateBound);
    using namespace slg::protocol;
    for (const auto& frame : record.msgdetail()) {
      for (const auto& command : frame.msgdetail()) {
        ReadAs<CreateUnitMsg, CreateBuildingMsg, UnitDeathMsg, UnitMoveMsg, ChangeAnimMsg, UpdateUnitAnimSpeedMsg,
               SetUnitFastRotateMsg, SetUnitHpMsg, SetMultTargetIdsMsg, RefreshBossHpMsg, PassiveSkillTriggerMsg,
               AddBuffEffectMsg, RemoveBuffEffectMsg, RemoveBuffEffectInDeadMsg, AddEffectToSceneMsg,
               PlayUnitHitEffectMsg, PlayUnitPosEffectMsg, AddSoundEffectMsg, AddBulletObjMsg, PlayStartEffectMsg,
               TheBulletHitMsg, BattleEndMsg>(command);
      }
    }
    // What was read writes again.
    (void)ProtoConventions::Write(record);
  } catch (const ScriptError&) {
  }
  return 0;
}

}  // namespace battlefuzz
