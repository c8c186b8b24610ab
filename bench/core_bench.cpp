// Hot paths of the core services, each beside its floor in the same run:
//  - bus dispatch to 1, 10 and 100 listeners (sends taking turns over several commands) against a plain loop of virtual calls (no
//    script host open), with the allocations per send counted (must be 0);
//  - registering N listeners on one command: the time per listener at N = 100,000 against
//    N = 1,000;
//  - TimerManager::Update over 10,000 timers against a bare loop over the same structs, with
//    the allocations per update counted (must be 0);
//  - the main-thread dispatcher with 8 producers against a mutex-and-swap queue;
//  - GetTimeHMS against snprintf.
// The ratios are printed after the run, each with its goal.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "bench/BenchRatio.h"
#include "core/ClockText.h"
#include "core/Message.h"
#include "core/Services.h"
#include "core/ThreadRun.h"
#include "core/TimerManager.h"
#include "engine/runtime/Application.h"
#include "engine/runtime/Clock.h"
#include "engine/runtime/Engine.h"
#include "engine/testing/AllocationCounter.h"

// Allocations are counted by the replaced operator new of engine_alloc_counter.

namespace {

// ---- bus --------------------------------------------------------------------------------
struct Counter : IMessage {
  long long n = 0;
  void RecvMsg(int32_t, const Args&) override { ++n; }
};

// The same N listeners are registered on each of kBusCommands commands, and the sends go
// through the commands in turn: a game sends many commands, so no send may count on finding
// its command where the previous send left off.
constexpr int32_t kBusCommands = 8;
constexpr int32_t kBusCommandIds[kBusCommands] = {1, 1007, 23, 40961, 512, 77, 3001, 9};

void BM_BusSend(benchmark::State& state) {
  Message::Instance().ResetForTests();
  std::vector<std::shared_ptr<Counter>> ls;
  for (int i = 0; i < state.range(0); ++i) {
    ls.push_back(std::make_shared<Counter>());
    for (int32_t cmd : kBusCommandIds) Message::Instance().Add(cmd, ls.back());
  }
  Args data{Value(int32_t{5})};
  unsigned next = 0;
  const long long before = static_cast<long long>(engine::testing::AllocationCount());
  for (auto _ : state) Message::Instance().Send(kBusCommandIds[next++ % kBusCommands], data);
  const long long allocs = static_cast<long long>(engine::testing::AllocationCount()) - before;
  benchmark::DoNotOptimize(ls[0]->n);
  state.counters["allocs_per_send"] = static_cast<double>(allocs) / static_cast<double>(state.iterations());
  Message::Instance().ResetForTests();
}
BENCHMARK(BM_BusSend)->Arg(1)->Arg(10)->Arg(100);

// Registers N listeners on one command, then clears the bus (both linear in N).
void BM_BusAdd(benchmark::State& state) {
  Message::Instance().ResetForTests();
  std::vector<std::shared_ptr<IMessage>> ls;
  for (int i = 0; i < state.range(0); ++i) ls.push_back(std::make_shared<Counter>());
  for (auto _ : state) {
    for (const auto& l : ls) Message::Instance().Add(1, l);
    benchmark::DoNotOptimize(Message::Instance().SlotCount(1));
    Message::Instance().Clear();
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_BusAdd)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);

void BM_VirtualLoop(benchmark::State& state) {
  std::vector<std::shared_ptr<IMessage>> ls;
  for (int i = 0; i < state.range(0); ++i) ls.push_back(std::make_shared<Counter>());
  Args data{Value(int32_t{5})};
  for (auto _ : state) {
    for (auto& l : ls) l->RecvMsg(1, data);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_VirtualLoop)->Arg(1)->Arg(10)->Arg(100);

// BM_VirtualLoop as the compiler builds it here is no call: it sees one IMessage class in this
// file, compares the vtable slot with Counter::RecvMsg and adds inline. The same loop with a
// real indirect call, for comparison (the goal stays against BM_VirtualLoop). GCC's speculative
// devirtualization is switched off for it; clang has no such pass and no such attribute.
#if defined(__clang__)
#define CORE_BENCH_NO_SPECULATIVE_DEVIRTUALIZATION
#else
#define CORE_BENCH_NO_SPECULATIVE_DEVIRTUALIZATION [[gnu::optimize("no-devirtualize-speculatively")]]
#endif
CORE_BENCH_NO_SPECULATIVE_DEVIRTUALIZATION void BM_IndirectCallLoop(benchmark::State& state) {
  std::vector<std::shared_ptr<IMessage>> ls;
  for (int i = 0; i < state.range(0); ++i) ls.push_back(std::make_shared<Counter>());
  Args data{Value(int32_t{5})};
  for (auto _ : state) {
    for (auto& l : ls) l->RecvMsg(1, data);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_IndirectCallLoop)->Arg(1);

// ---- timers -----------------------------------------------------------------------------
constexpr int kTimers = 10000;

void BM_TimerUpdate(benchmark::State& state) {
  auto clock = std::make_shared<engine::ManualClock>();
  engine::Engine::ResetForTests(clock);
  TimerManager::ResetForTests();
  long long hits = 0;
  for (int i = 0; i < kTimers; ++i) TimerManager::Instance().Add([&hits](int32_t k) { hits += k; }, 1.0f, 2147483647, false);
  long long allocs = 0, updates = 0;
  for (auto _ : state) {
    clock->Advance(1.0);
    long long before = static_cast<long long>(engine::testing::AllocationCount());
    TimerManager::Instance().Update();
    allocs += static_cast<long long>(engine::testing::AllocationCount()) - before;
    ++updates;
  }
  benchmark::DoNotOptimize(hits);
  state.counters["allocs_per_update"] = static_cast<double>(allocs) / static_cast<double>(updates);
  state.counters["ns_per_timer"] =
      benchmark::Counter(static_cast<double>(kTimers), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  TimerManager::ResetForTests();
  engine::Engine::ResetForTests();
}
BENCHMARK(BM_TimerUpdate);

struct BareTimer {
  float delay, oldTime;
  int32_t maxCount;
  std::function<void(int32_t)> cb;
  bool isRemove;
};

void BM_TimerBareLoop(benchmark::State& state) {
  long long hits = 0;
  std::vector<BareTimer> ts(kTimers, BareTimer{1.0f, 0.0f, 2147483647, [&hits](int32_t k) { hits += k; }, false});
  float now = 0;
  for (auto _ : state) {
    now += 1.0f;
    for (auto& t : ts) {
      if (t.isRemove) continue;
      float q = (now - t.oldTime) / t.delay;
      int32_t k = q < 2147483647.0f && q >= 1.0f ? static_cast<int32_t>(q) : 0;
      if (k < 1) continue;
      t.maxCount -= k;
      t.oldTime += t.delay * static_cast<float>(k);
      t.cb(k);
    }
  }
  benchmark::DoNotOptimize(hits);
}
BENCHMARK(BM_TimerBareLoop);

// ---- dispatcher -------------------------------------------------------------------------
constexpr int kProducers = 8;
constexpr int kItems = 100000;

void BM_ThreadRunQueue(benchmark::State& state) {
  engine::Engine::ResetForTests(std::make_shared<engine::ManualClock>());
  ThreadRun::ResetForTests();
  engine::Application::setIsPlaying(true);
  auto cur = ThreadRun::Current();
  if (!cur) {
    state.SkipWithError("no dispatcher");
    return;
  }
  long long ran = 0;
  for (auto _ : state) {
    std::vector<std::thread> ps;
    for (int p = 0; p < kProducers; ++p)
      ps.emplace_back([&ran] {
        for (int i = 0; i < kItems; ++i) ThreadRun::QueueOnMainThread([&ran](const Value&) { ++ran; }, Value());
      });
    for (auto& t : ps) t.join();
    cur->Update();
  }
  benchmark::DoNotOptimize(ran);
  ThreadRun::ResetForTests();
  engine::Engine::ResetForTests();
}
BENCHMARK(BM_ThreadRunQueue)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_MutexSwapQueue(benchmark::State& state) {
  std::mutex m;
  std::vector<std::pair<std::function<void(const Value&)>, Value>> q, cur;
  long long ran = 0;
  for (auto _ : state) {
    std::vector<std::thread> ps;
    for (int p = 0; p < kProducers; ++p)
      ps.emplace_back([&] {
        for (int i = 0; i < kItems; ++i) {
          std::lock_guard<std::mutex> g(m);
          q.emplace_back([&ran](const Value&) { ++ran; }, Value());
        }
      });
    for (auto& t : ps) t.join();
    {
      std::lock_guard<std::mutex> g(m);
      cur.swap(q);
    }
    for (auto& [a, v] : cur) a(v);
    cur.clear();
  }
  benchmark::DoNotOptimize(ran);
}
BENCHMARK(BM_MutexSwapQueue)->Unit(benchmark::kMillisecond)->UseRealTime();

// ---- clock text -------------------------------------------------------------------------
void BM_GetTimeHMS(benchmark::State& state) {
  int32_t t = 0;
  for (auto _ : state) {
    auto s = GameUtils::GetTimeHMS(t);
    benchmark::DoNotOptimize(s);
    t = (t + 7919) % 400000;
  }
}
BENCHMARK(BM_GetTimeHMS);

void BM_SnprintfHMS(benchmark::State& state) {
  int32_t t = 0;
  for (auto _ : state) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", t / 3600, t % 3600 / 60, t % 60);
    std::string s(buf);
    benchmark::DoNotOptimize(s);
    t = (t + 7919) % 400000;
  }
}
BENCHMARK(BM_SnprintfHMS);

}  // namespace

int main(int argc, char** argv) {
  using benchratio::Ratio;
  return benchratio::Main(
      argc, argv,
      {
          Ratio{"bus send, 1 listener, no script host / virtual call", "BM_BusSend/1", "BM_VirtualLoop/1", 5},
          Ratio{"bus send, 1 listener, no script host / indirect call", "BM_BusSend/1", "BM_IndirectCallLoop/1"},
          Ratio{"bus send, 10 listeners / 10 virtual calls", "BM_BusSend/10", "BM_VirtualLoop/10"},
          Ratio{"bus send, 100 listeners / 100 virtual calls", "BM_BusSend/100", "BM_VirtualLoop/100"},
          Ratio{"bus add, time per listener at N=100000 / at N=1000", "BM_BusAdd/100000", "BM_BusAdd/1000", 2, true,
                1.0 / 100000, 1.0 / 1000},
          Ratio{"TimerManager.Update / bare timer loop", "BM_TimerUpdate", "BM_TimerBareLoop"},
          Ratio{"ThreadRun queue / mutex-and-swap queue", "BM_ThreadRunQueue/real_time", "BM_MutexSwapQueue/real_time"},
          Ratio{"GetTimeHMS / snprintf", "BM_GetTimeHMS", "BM_SnprintfHMS"},
      });
}
