// Networking hot paths against their references, in one run:
//   - framing and cutting 1 MB of 2 KB frames (Packet::GetBuffer, then the frame reader fed in
//     2048-byte reads) against a memcpy of the same bytes;
//   - the client's dispatch of a burst of 500 frames in one call against a plain loop that
//     moves the same packets and makes one virtual call for each;
//   - the per-packet hand-over to the main thread (reader side append under the lock, main
//     side take and dispatch) against a bare locked vector append and take.
#include <benchmark/benchmark.h>

#include <cstring>
#include <mutex>
#include <vector>

#include "bench/BenchRatio.h"
#include "core/Global.h"
#include "net/Client.h"
#include "net/FrameReader.h"
#include "net/NetServices.h"
#include "net/Packet.h"

namespace {

// Body size that leaves eight bytes of a 2048-byte frame for what Packet::GetBuffer adds. The
// stream buffer is sized as kFrames * 2048, so the added part must not grow beyond that.
constexpr size_t kFrameBody = 2048 - 8;
constexpr size_t kFrames = 512;  // 512 x 2 KB = 1 MB

// Frame bodies filled with their index modulo 256, made once so that the timed loop shares them
// through pointers.
std::vector<std::shared_ptr<const Bytes>> Bodies() {
  std::vector<std::shared_ptr<const Bytes>> out;
  for (size_t i = 0; i < kFrames; ++i) out.push_back(std::make_shared<const Bytes>(kFrameBody, static_cast<uint8_t>(i)));
  return out;
}

void BM_FrameAndCut1MB(benchmark::State& state) {
  const auto bodies = Bodies();
  Bytes stream(kFrames * 2048);
  for (auto _ : state) {
    size_t off = 0;
    for (size_t i = 0; i < kFrames; ++i) {
      // Sequence numbers run from 1 to 512 in every pass.
      Packet p(static_cast<uint16_t>(i + 1), 6000, bodies[i], nullptr);
      const Bytes frame = Packet::GetBuffer(p, false);
      std::memcpy(stream.data() + off, frame.data(), frame.size());
      off += frame.size();
    }
    // A new reader for each pass, so no partial frame or other state carries over from the last
    // one.
    FrameReader reader(2048);
    size_t got = 0;
    for (size_t at = 0; at < off; at += 2048) {
      // Parsing follows each append, as it would after a socket read. The min limits the last read
      // to the bytes that were written.
      reader.Append(stream.data() + at, static_cast<int32_t>(std::min<size_t>(2048, off - at)));
      reader.Parse([&](uint16_t, uint16_t, std::shared_ptr<Bytes> body) {
        // Adding up the body sizes gives the cut frames a visible result: 512 * 2040 = 1,044,480
        // bytes when all of them come through.
        got += body->size();
        return true;
      });
    }
    benchmark::DoNotOptimize(got);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kFrames * 2048));
}
BENCHMARK(BM_FrameAndCut1MB);

void BM_Memcpy1MB(benchmark::State& state) {
  const Bytes src(kFrames * 2048, 1);
  Bytes dst(src.size());
  for (auto _ : state) {
    std::memcpy(dst.data(), src.data(), src.size());
    benchmark::DoNotOptimize(dst.data());
    // Makes the copied bytes count as read, so the compiler cannot drop the memcpy.
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(src.size()));
}
BENCHMARK(BM_Memcpy1MB);

// Receiver with almost no work of its own, so the timings show the path to it. The added 1 makes
// an empty body count too; a 32-byte body adds 33.
class CountingLua : public ILuaPacketReceiver {
 public:
  size_t n = 0;
  void Handler(uint16_t, uint16_t, const Bytes& body) override { n += body.size() + 1; }
};

// Builds n packets that share one 32-byte body, with sequence numbers from 1. Passing them on
// copies pointers and not payload.
std::vector<std::shared_ptr<Packet>> Burst(size_t n) {
  std::vector<std::shared_ptr<Packet>> out;
  auto body = std::make_shared<const Bytes>(32, 1);
  for (size_t i = 0; i < n; ++i) out.push_back(std::make_shared<Packet>(static_cast<uint16_t>(i + 1), 6000, body, nullptr));
  return out;
}

void BM_DispatchBurst500(benchmark::State& state) {
  Global::isLog = false;
  auto lua = std::make_shared<CountingLua>();
  // Installs the receiver in shared state, which is why the benchmark ends with ResetForTests. The
  // local pointer keeps the counter readable until then.
  NetServices::SetLuaReceiver(lua);
  Client client;
  client.messageStepMax = 0;
  // Equal to the size of the burst below; change the two together.
  client.maxParserCount = 500;
  const auto burst = Burst(500);
  for (auto _ : state) {
    for (const auto& p : burst) client.OnRecvData(p);
    // Set back before every Update, so that a count from the previous pass does not affect this
    // one.
    client.messageStep = 0;
    client.Update();
  }
  benchmark::DoNotOptimize(lua->n);
  NetServices::ResetForTests();
}
BENCHMARK(BM_DispatchBurst500);

void BM_PlainLoop500(benchmark::State& state) {
  CountingLua lua;
  ILuaPacketReceiver* target = &lua;
  // Hides from the compiler which object the pointer refers to, so the Handler call below stays a
  // real virtual call.
  benchmark::DoNotOptimize(target);
  std::mutex m;
  std::vector<std::shared_ptr<Packet>> in;
  const auto burst = Burst(500);
  for (auto _ : state) {
    for (const auto& p : burst) in.push_back(p);
    // A new vector in each pass: the swap hands its empty storage to in, which then has to grow
    // again on the next burst.
    std::vector<std::shared_ptr<Packet>> taken;
    {
      std::lock_guard<std::mutex> g(m);
      taken.swap(in);
    }
    // Runs after the lock is released, so the lock covers just the swap and not the handler calls.
    for (const auto& p : taken) target->Handler(p->seq, p->id, *p->bytes);
  }
  benchmark::DoNotOptimize(lua.n);
}
BENCHMARK(BM_PlainLoop500);

void BM_HandOverPerPacket(benchmark::State& state) {
  Global::isLog = false;
  auto lua = std::make_shared<CountingLua>();
  NetServices::SetLuaReceiver(lua);
  Client client;
  client.messageStepMax = 0;
  const auto burst = Burst(1);
  for (auto _ : state) {
    // The same single packet is handed over and dispatched in each pass, so the fixed cost of
    // OnRecvData and Update is not spread over a burst.
    client.OnRecvData(burst[0]);
    client.messageStep = 0;
    client.Update();
  }
  benchmark::DoNotOptimize(lua->n);
  NetServices::ResetForTests();
}
BENCHMARK(BM_HandOverPerPacket);

void BM_LockedVectorPerPacket(benchmark::State& state) {
  std::mutex m;
  std::vector<std::shared_ptr<Packet>> in, taken;
  const auto burst = Burst(1);
  size_t n = 0;
  for (auto _ : state) {
    {
      // Append and take lock separately, as two threads would, though here one thread does both
      // and never waits.
      std::lock_guard<std::mutex> g(m);
      in.push_back(burst[0]);
    }
    {
      std::lock_guard<std::mutex> g(m);
      taken.swap(in);
    }
    n += taken.size();
    // clear keeps the storage, and the next swap gives it back to in. After the first passes the
    // two vectors trade their buffers and no longer allocate.
    taken.clear();
  }
  benchmark::DoNotOptimize(n);
}
BENCHMARK(BM_LockedVectorPerPacket);

}  // namespace

int main(int argc, char** argv) {
  using benchratio::Ratio;
  // The goals are 8, 6 and 10 times the reference, because the references do much less than
  // framing, cutting or client dispatch.
  return benchratio::Main(argc, argv,
                          {Ratio{"frame+cut 1 MB of 2 KB frames / memcpy 1 MB", "BM_FrameAndCut1MB", "BM_Memcpy1MB", 8.0, true},
                           Ratio{"dispatch of a 500-frame burst / plain loop", "BM_DispatchBurst500", "BM_PlainLoop500", 6.0, true},
                           Ratio{"hand-over per packet / locked vector", "BM_HandOverPerPacket", "BM_LockedVectorPerPacket", 10.0, true}});
}
