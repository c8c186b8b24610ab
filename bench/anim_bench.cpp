// Sprite-sheet animation hot paths, each against its reference:
//  - 500 playing SimpleAnimations ticked by AnimationManager.Update (frame clock and sprite
//    shown) per frame against a raw loop over structs with the same clock fields and a sprite
//    slot (goal <= 2x), with the allocations per frame counted (must be 0);
//  - 10,000 bus-1001 loads over 100 waiting animations, 100 of the loads waking one each,
//    against a map id -> waiting list doing the same wake-ups (goal <= 1.5x), and the manager's
//    handler alone (the same loads without the bus) against the same reference.
#include <benchmark/benchmark.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "bench/BenchRatio.h"
#include "core/Message.h"
#include "core/MsgCMD.h"
#include "core/Services.h"
#include "engine/render/RenderTypes.h"
#include "engine/render/Texture.h"
#include "engine/runtime/Clock.h"
#include "engine/runtime/Engine.h"
#include "engine/testing/AllocationCounter.h"
#include "fx/AnimationManager.h"
#include "fx/FxReset.h"
#include "fx/FxTypes.h"
#include "fx/SimpleAnimation.h"
#include "resources/PoolManager.h"
#include "resources/ResourceManager.h"

namespace {

// Pairs of timings are taken here, the manager's work and a plain reference for it, and main
// divides one by the other. The manager benchmarks first build a World, which resets the shared
// singletons, installs a hand-driven clock and registers one sheet, and then fetch the
// AnimationManager. Animations and load messages are made before the timed loop, while waiting
// lists that a pass uses up are refilled inside it on both sides. Checks after the loops report an
// error if animations stopped or stayed waiting, so an idle run does not pass as a fast one.
constexpr int kAnimations = 500;
// Keep this a multiple of kWaiting: LoadIds divides the two to space out the sheet ids, and a
// remainder would produce ids past the last waiting animation.
constexpr int kLoads = 10000;
constexpr int kWaiting = 100;
constexpr int kFrames = 8;

struct World {
  std::shared_ptr<engine::ManualClock> clock = std::make_shared<engine::ManualClock>();
  std::shared_ptr<SpriteAtlas> sheet;
  World() {
    // The engine gets the manual clock, so its time moves just when Step advances it and not with
    // the speed of the machine.
    engine::Engine::ResetForTests(clock);
    ResetFxForTests();
    PoolManager::ResetForTests();
    ResourceManager::ResetForTests();
    Message::Instance().ResetForTests();
    engine::RegisterRenderTypes();
    RegisterFxTypes();
    Services::SetResources(ResourceManager::InstancePtr());
    // A sheet "army" with one 8-frame walk cycle at 12 fps.
    sheet = std::make_shared<SpriteAtlas>("army");
    sheet->texture = std::make_shared<engine::Texture2D>(128, 16);
    auto seq = std::make_shared<AnimationData>();
    seq->name = "2_0";
    seq->frameRate = 12;
    seq->totalFrame = kFrames;
    for (int i = 0; i < kFrames; ++i) {
      auto d = std::make_shared<SpriteData>();
      d->name = "f" + std::to_string(i);
      // Frames lie side by side, 16 pixels each: frame 7 starts at x = 112 and ends at the
      // texture's width of 128, so a larger kFrames needs a wider texture.
      d->x = 16 * i, d->w = 16, d->h = 16, d->sw = 16, d->sh = 16;
      sheet->datas.push_back(d);
      // The sequence refers to its sprites by name, so these strings must match the names in
      // datas.
      seq->frames.push_back(d->name);
    }
    sheet->animations.push_back(seq);
    ResourceManager::Instance().AddSprite(ResourceManager::Instance().AddNew("army", "SpriteAtlas"), sheet);
  }
  // The singletons outlive this object, and two of the benchmarks build no World, so the state is
  // cleared on the way out as well as on the way in.
  ~World() {
    ResetFxForTests();
    PoolManager::ResetForTests();
    ResourceManager::ResetForTests();
    Message::Instance().ResetForTests();
    Services::ResetForTests();
    engine::Engine::ResetForTests();
  }
  void Step() {
    clock->Advance(1.0 / 60.0);
    engine::Engine::Instance().Step();
  }
};

void BM_AnimationManagerTick(benchmark::State& state) {
  World w;
  auto& mgr = AnimationManager::Instance();
  for (int i = 0; i < kAnimations; ++i) {
    auto a = mgr.Create(true);
    a->Play("army", ActionType::Walk, 0, (i & 1) != 0, std::numeric_limits<int32_t>::max(), FrameType::First, 3);
    mgr.aniList.push_back(a);
  }
  // Stepping once out here and calling mgr.Update directly in the loop keeps the engine's own step
  // out of the timing.
  w.Step();  // a frame time of 1/60 s for every tick below
  uint64_t allocs = 0, frames = 0;
  for (auto _ : state) {
    const uint64_t before = engine::testing::AllocationCount();
    mgr.Update();
    allocs += engine::testing::AllocationCount() - before;
    ++frames;
  }
  if (mgr.aniList.size() != kAnimations || !mgr.aniList[0]->isPlay) state.SkipWithError("animations ended");
  state.counters["allocs_per_frame"] = static_cast<double>(allocs) / static_cast<double>(frames);
  // Tests the total and not the average, so a single allocation in one tick is enough to fail the
  // run.
  if (allocs != 0) state.SkipWithError("the tick allocated");
}
BENCHMARK(BM_AnimationManagerTick);

// The same clock steps over plain structs: frame number, play count, call frame and the
// sprite shown.
struct RawClock {
  bool state, isPlay;
  int32_t currentPlayCount, totalPlayCount, currentFrame, totalFrame, callFrame, curCallFrame;
  bool isCall;
  float space, startTime, nowTime, frameTime;
  const void* shown;
  bool flip;
};
void BM_RawClockLoop(benchmark::State& state) {
  std::vector<const void*> sprites(kFrames);
  for (int i = 0; i < kFrames; ++i) sprites[static_cast<size_t>(i)] = &sprites[static_cast<size_t>(i)];
  // Starting one space before zero makes the first tick land on frame 1: (1/60 + 1/12) / (1/12) =
  // 1.2, so n = 1.
  std::vector<RawClock> cs(kAnimations, RawClock{true, true, 0, std::numeric_limits<int32_t>::max(), 1, kFrames, 3, 0,
                                                  false, 1.0f / 12, -1.0f / 12, 0, -1.0f / 12, nullptr, false});
  const float dt = 1.0f / 60;
  for (auto _ : state) {
    for (auto& c : cs) {
      if (!c.state) continue;
      if (!c.isPlay) continue;
      c.nowTime += dt;
      if (std::isfinite(c.space) && c.nowTime - c.frameTime >= c.space) {
        const double e = (static_cast<double>(c.nowTime) - c.startTime) / c.space;
        // The range is checked before the cast because converting an out-of-range double to
        // int32_t is undefined; a NaN fails the test too.
        if (e >= 0 && e < static_cast<double>(std::numeric_limits<int32_t>::max())) {
          const int32_t n = static_cast<int32_t>(e);
          // The frame time is derived from startTime and n, not added up step by step, so a late
          // tick skips frames without drifting.
          c.frameTime = c.startTime + c.space * static_cast<float>(n);
          c.currentFrame = n % c.totalFrame;
          // Multiples of the cycle length are its last frame: n = 8 gives 8 % 8 = 0, hence frame
          // 8, with the play count already at 1.
          if (c.currentFrame == 0) c.currentFrame = c.totalFrame;
          c.currentPlayCount = n / c.totalFrame;
          // Widened to 64 bits because n may be close to the int32_t limit and adding callFrame
          // could pass it.
          const int64_t call = int64_t{c.callFrame} + int64_t{c.totalFrame} * c.currentPlayCount;
          if (call != c.curCallFrame) {
            if (c.currentPlayCount < c.totalPlayCount) {
              c.curCallFrame = static_cast<int32_t>(call);
              c.isCall = false;
            } else {
              c.currentFrame = c.totalFrame;
            }
          }
        }
      }
      if (c.currentFrame >= 1 && c.currentFrame <= kFrames) c.shown = sprites[static_cast<size_t>(c.currentFrame - 1)];
      // The last frame is left out because the play count has already moved on there: at n = 8 the
      // sum is 1 * 8 + 8 = 16, which would reach the new call frame 11 at once instead of at n =
      // 11.
      if (c.callFrame >= 1 && !c.isCall && c.currentFrame != c.totalFrame &&
          int64_t{c.currentPlayCount} * c.totalFrame + c.currentFrame >= c.curCallFrame)
        c.isCall = true;
      if (c.currentPlayCount >= c.totalPlayCount) c.isPlay = false;
    }
    benchmark::DoNotOptimize(cs.data());
  }
}
BENCHMARK(BM_RawClockLoop);

// Ids of the 10,000 loads: every hundredth is the sheet one waiting animation needs.
std::vector<std::string> LoadIds() {
  std::vector<std::string> ids;
  // With a step of 100, i = 300 yields "sheet3" and i = 301 yields "other10" (301 % 97). Each
  // sheet id occurs once, and the 9,900 others share 97 names.
  for (int i = 0; i < kLoads; ++i)
    ids.push_back(i % (kLoads / kWaiting) == 0 ? "sheet" + std::to_string(i / (kLoads / kWaiting)) : "other" + std::to_string(i % 97));
  return ids;
}

void BM_LoadsWakeWaiting(benchmark::State& state) {
  World w;
  auto& mgr = AnimationManager::Instance();
  std::vector<std::shared_ptr<SimpleAnimation>> waiting;
  for (int i = 0; i < kWaiting; ++i) {
    auto a = mgr.Create(true);
    a->Play("sheet" + std::to_string(i), ActionType::Walk, 0, false, 1, FrameType::First, 0);
    waiting.push_back(a);
  }
  std::vector<Args> msgs;
  for (const auto& id : LoadIds()) msgs.push_back(Args{Value(id)});
  for (auto _ : state) {
    // Waking empties loadList, so each pass refills it from waiting, which keeps the animations
    // alive. The copy is timed, as is the map rebuild in the reference.
    mgr.loadList = waiting;
    for (const auto& m : msgs) Message::Instance().Send(MsgCMD::LoadComplete, m);
  }
  if (!mgr.loadList.empty()) state.SkipWithError("some animations were not woken");
}
BENCHMARK(BM_LoadsWakeWaiting)->Unit(benchmark::kMillisecond);

// The manager's share of the same loads: its bus handler called directly, without the bus.
void BM_LoadsHandlerOnly(benchmark::State& state) {
  World w;
  auto& mgr = AnimationManager::Instance();
  std::vector<std::shared_ptr<SimpleAnimation>> waiting;
  for (int i = 0; i < kWaiting; ++i) {
    auto a = mgr.Create(true);
    a->Play("sheet" + std::to_string(i), ActionType::Walk, 0, false, 1, FrameType::First, 0);
    waiting.push_back(a);
  }
  std::vector<Args> msgs;
  for (const auto& id : LoadIds()) msgs.push_back(Args{Value(id)});
  // Same setup and messages as BM_LoadsWakeWaiting, so the difference between the two times is the
  // cost of the bus.
  for (auto _ : state) {
    mgr.loadList = waiting;
    for (const auto& m : msgs) mgr.RecvMsg(MsgCMD::LoadComplete, m);
  }
  if (!mgr.loadList.empty()) state.SkipWithError("some animations were not woken");
}
BENCHMARK(BM_LoadsHandlerOnly)->Unit(benchmark::kMillisecond);

void BM_MapIdToWaitingList(benchmark::State& state) {
  struct Waiter {
    bool woken = false;
  };
  // Sized once and not resized afterwards, since byId keeps pointers to the elements.
  std::vector<Waiter> waiters(kWaiting);
  std::unordered_map<std::string, std::vector<Waiter*>> byId;
  const auto ids = LoadIds();
  for (auto _ : state) {
    byId.clear();
    for (int i = 0; i < kWaiting; ++i) byId["sheet" + std::to_string(i)].push_back(&waiters[static_cast<size_t>(i)]);
    for (const auto& id : ids) {
      auto it = byId.find(id);
      if (it == byId.end()) continue;
      for (auto* wt : it->second) wt->woken = true;
      // A woken id leaves the map, so a pass ends with it empty, just as loadList must be in the
      // manager benchmarks.
      byId.erase(it);
    }
    benchmark::DoNotOptimize(waiters.data());
  }
}
BENCHMARK(BM_MapIdToWaitingList)->Unit(benchmark::kMillisecond);

}  // namespace

// The strings are the names BENCHMARK registers, numerator first, so renaming a benchmark function
// means changing them here too.
int main(int argc, char** argv) {
  return benchratio::Main(
      argc, argv,
      {benchratio::Ratio{"500 SimpleAnimation clocks with AnimationManager.Update per frame / a raw loop over the same structs",
                         "BM_AnimationManagerTick", "BM_RawClockLoop", 2.0, true},
       benchratio::Ratio{"10,000 loads waking 100 waiting animations / a map id -> list", "BM_LoadsWakeWaiting",
                         "BM_MapIdToWaitingList", 1.5, true},
       benchratio::Ratio{"the manager's 1001 handler alone, the same loads / a map id -> list", "BM_LoadsHandlerOnly",
                         "BM_MapIdToWaitingList", 1.5, true}});
}
