// Battle replay record decoding against its reference, in one run: BattleReplayRecord::Decode
// of a multi-megabyte record (bounded raw inflate, then the conventions read straight from the
// inflated buffer) against zlib's raw inflate into a buffer of the known inflated size plus
// libprotobuf's parse of the same bytes. The difference is mostly the conventions' check after
// the parse (a walk over every read message for non-member enumeration values and declared
// fields with the wrong wire type), which plain libprotobuf does not make.
#include <benchmark/benchmark.h>

#include <malloc.h>
#include <zlib.h>

#include <string>
#include <vector>

#include "bench/BenchRatio.h"
#include "core/Inflate.h"
#include "net/BattleReplayRecord.h"

namespace {

using namespace slg::protocol;

struct Record {
  std::vector<uint8_t> deflated;
  size_t inflatedSize = 0;
};

template <class T>
void AddCommand(EachFrameMsgDTO* frame, int cmd, const T& msg) {
  auto* c = frame->add_msgdetail();
  c->set_msgcmd(cmd);
  c->set_data(msg.SerializePartialAsString());
}

// About 4 MB inflated: 24000 frames of five to six commands each, varied values so that the
// DEFLATE ratio stays near what real records reach.
const Record& MultiMegabyteRecord() {
  static const Record rec = [] {
    BattleMsgDTO msg;
    for (int i = 0; i < 40; ++i) msg.add_resources("Prefab/Battle/Unit_" + std::to_string(i * 37));
    for (int f = 0; f < 24000; ++f) {
      auto* frame = msg.add_msgdetail();
      frame->set_frame(f);
      UnitMoveMsg mv;
      mv.set_unitid(f % 60);
      mv.mutable_rotate()->set_posx(0.01f * static_cast<float>(f % 97));
      mv.mutable_rotate()->set_posy(-0.5f);
      mv.mutable_position()->set_posx(static_cast<float>(f) * 0.25f);
      mv.mutable_position()->set_posy(static_cast<float>(f % 311) * 0.5f);
      mv.set_height(1.5f);
      AddCommand(frame, 4, mv);
      SetUnitHpMsg hp;
      hp.set_unitid(f % 60);
      hp.set_remainlife(100000 - f * 3);
      hp.set_remainliferate(static_cast<float>(f % 100) / 100.0f);
      AddCommand(frame, 8, hp);
      ChangeAnimMsg anim;
      anim.set_unitid(f % 53);
      anim.set_action(f % 7);
      anim.set_substate(f % 3);
      anim.set_framerandom(f % 2 == 0);
      anim.set_targetid(f % 60);
      AddCommand(frame, 5, anim);
      AddBulletObjMsg b;
      b.set_bulletid(f);
      b.mutable_startpos()->set_posx(static_cast<float>(f % 13));
      b.mutable_startpos()->set_posy(static_cast<float>(f % 17));
      b.mutable_startoffset()->set_posx(0.1f);
      b.mutable_startoffset()->set_posy(0.2f);
      b.mutable_unitdir()->set_posx(1.0f);
      b.mutable_unitdir()->set_posy(0.0f);
      b.mutable_endpos()->set_posx(static_cast<float>(f % 19));
      b.mutable_endpos()->set_posy(static_cast<float>(f % 23));
      b.set_hitpointy(0.75f);
      b.set_alltime(0.4f + static_cast<float>(f % 5) * 0.1f);
      b.set_targetid(f % 60);
      b.set_bulletconfigid(2000 + f % 11);
      b.set_ownerid(f % 60);
      b.set_armyvariety(f % 4);
      AddCommand(frame, 20, b);
      SetMultTargetIdsMsg t;
      t.set_unitid(f % 60);
      for (int k = 0; k < 4; ++k) t.add_multtargetids((f + k * 11) % 60);
      AddCommand(frame, 10, t);
      if (f % 3 == 0) {
        AddBuffEffectMsg buff;
        buff.set_unitid(f % 60);
        buff.set_buffid(f);
        buff.set_buffconfigid(300 + f % 29);
        buff.set_effect("Effect/Buff_" + std::to_string(f % 29));
        buff.set_bufftime(3.0f);
        AddCommand(frame, 12, buff);
      }
    }
    const std::vector<uint8_t> body = ProtoConventions::Write(msg);
    return Record{Inflate::DeflateRaw(body), body.size()};
  }();
  return rec;
}

void BM_ReplayRecordDecode(benchmark::State& state) {
  const Record& rec = MultiMegabyteRecord();
  malloc_trim(0);  // both sides start from the same heap state, not from the record's leftovers
  for (auto _ : state) {
    BattleMsgDTO msg = BattleReplayRecord::Decode(rec.deflated);
    benchmark::DoNotOptimize(msg.msgdetail_size());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * rec.inflatedSize));
  state.counters["inflated_bytes"] = static_cast<double>(rec.inflatedSize);
}
BENCHMARK(BM_ReplayRecordDecode)->Unit(benchmark::kMillisecond);

void BM_ZlibInflateAndProtobufParse(benchmark::State& state) {
  const Record& rec = MultiMegabyteRecord();
  malloc_trim(0);  // both sides start from the same heap state, not from the record's leftovers
  for (auto _ : state) {
    std::vector<uint8_t> out(rec.inflatedSize);
    z_stream zs{};
    inflateInit2(&zs, -15);
    zs.next_in = const_cast<Bytef*>(rec.deflated.data());
    zs.avail_in = static_cast<uInt>(rec.deflated.size());
    zs.next_out = out.data();
    zs.avail_out = static_cast<uInt>(out.size());
    const int rc = inflate(&zs, Z_FINISH);
    inflateEnd(&zs);
    if (rc != Z_STREAM_END) state.SkipWithError("inflate failed");
    BattleMsgDTO msg;
    if (!msg.ParsePartialFromArray(out.data(), static_cast<int>(out.size()))) state.SkipWithError("parse failed");
    benchmark::DoNotOptimize(msg.msgdetail_size());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * rec.inflatedSize));
}
BENCHMARK(BM_ZlibInflateAndProtobufParse)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  using benchratio::Ratio;
  return benchratio::Main(argc, argv,
                          {Ratio{"replay record decode (~4 MB) / zlib raw inflate + libprotobuf parse",
                                 "BM_ReplayRecordDecode", "BM_ZlibInflateAndProtobufParse", 1.5, true}});
}
