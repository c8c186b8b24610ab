// Effects managers' hot paths, each against its reference:
//  - the per-frame ticks of 1,000 timed particle entities and 500 looping sounds against a raw
//    loop over structs with the same fields (goal <= 2x), with the allocations per frame
//    counted (must be 0);
//  - 10,000 bus-1001 sends over 100 waiting particle entries against a map from id to waiting
//    list (goal <= 1.5x), and the manager's handler alone (the same sends without the bus's
//    dispatch and forward) against the same reference;
//  - one sound played at the cap of 20 (eviction walk, play, pooling) against a stable sort of
//    20 structs (goal <= 3x);
//  - pooled particle Add/Remove against the object pool's get/return (goal <= 1.5x, 0
//    allocations).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "bench/BenchRatio.h"
#include "core/Message.h"
#include "core/MsgCMD.h"
#include "core/Services.h"
#include "engine/assets/Assets.h"
#include "engine/object/GameObject.h"
#include "engine/render/ParticleSystem.h"
#include "engine/render/RenderTypes.h"
#include "engine/runtime/Clock.h"
#include "engine/runtime/Engine.h"
#include "engine/runtime/Time.h"
#include "engine/testing/AllocationCounter.h"
#include "fx/FxReset.h"
#include "fx/FxTypes.h"
#include "fx/ParticleManager.h"
#include "fx/SoundManager.h"
#include "resources/AssetType.h"
#include "resources/PoolManager.h"
#include "resources/ResourceConfig.h"
#include "resources/ResourceManager.h"
#include "resources/SystemMemory.h"

namespace {

// Times the particle and sound managers against plain data structures doing the same kind of work.
// A benchmark that touches a manager first builds a World, which resets the shared singletons,
// puts them on a manual clock and registers ready-made assets, so it inherits nothing from an
// earlier run. Setup stays outside the timed loop, and a check after it reports the run as an
// error if entities, waiting entries or playing sounds changed in number. The main function then
// pairs benchmarks by name and hands each pair its goal.
constexpr int kParticles = 1000;
constexpr int kSounds = 500;
constexpr int kSends = 10000;
constexpr int kWaiting = 100;

// Fixture for one benchmark run. It works on process-wide singletons, so two Worlds must not be
// alive at once: the second would reset the state the first relies on.
struct World {
  std::shared_ptr<engine::ManualClock> clock = std::make_shared<engine::ManualClock>();
  // Holds a shared reference to each registered asset until the World ends. Members are destroyed
  // after the destructor body, so the assets and the clock outlive the resets made there.
  std::vector<std::shared_ptr<engine::AssetObject>> keep;
  World() {
    engine::Engine::ResetForTests(clock);
    ResetFxForTests();
    PoolManager::ResetForTests();
    ResourceManager::ResetForTests();
    Message::Instance().ResetForTests();
    SystemMemory::SetMBForTests(2048);
    engine::RegisterRenderTypes();
    RegisterFxTypes();
    // Set after the ResourceManager reset, so that Services receives the instance the rest of the
    // run works with.
    Services::SetResources(ResourceManager::InstancePtr());
  }
  ~World() {
    ResetFxForTests();
    PoolManager::ResetForTests();
    ResourceManager::ResetForTests();
    Message::Instance().ResetForTests();
    Services::ResetForTests();
    engine::Engine::ResetForTests();
  }
  // Makes an asset available without reading a bundle: it adds a resource entry and gives it a
  // data map whose single key is the entry's own id. The id passed to Add or Play later must
  // therefore be the one registered here.
  void Register(const std::string& id, const std::shared_ptr<engine::AssetObject>& asset) {
    keep.push_back(asset);
    auto rc = ResourceManager::Instance().Add(id, "", ".ab");
    auto map = std::make_shared<ResourceConfig::DataMap>();
    (*map)[id] = Value(std::static_pointer_cast<engine::Object>(asset));
    rc->setData(map);
  }
  // Builds a template with one particle system, set not to loop, and registers it under the same
  // id.
  void Effect(const std::string& id) {
    auto root = engine::GameObject::CreateTemplate(id);
    root->AddComponent<engine::ParticleSystem>()->main().loop = false;
    Register(id, std::make_shared<engine::Template>(id, nullptr, root));
  }
  // The length is passed on in thousandths of a second, so 1 s gives 1000 and 1000 s gives
  // 1,000,000; the cast drops any fraction.
  void Clip(const std::string& id, float seconds) {
    Register(id, std::make_shared<engine::AudioClip>(id, 1000, 1, static_cast<int64_t>(seconds * 1000)));
  }
  void Step() {
    clock->Advance(1.0 / 60.0);
    engine::Engine::Instance().Step();
  }
};

void BM_ManagerTicks(benchmark::State& state) {
  World w;
  w.Effect("fx");
  // One clip per sound, under the ids s0 to s499, so that the sounds do not share a clip.
  for (int i = 0; i < kSounds; ++i) w.Clip("s" + std::to_string(i), 1);
  auto& pm = ParticleManager::Instance();
  auto& sm = SoundManager::Instance();
  // The time of 1.0e6 lies far ahead and the loop never advances the manual clock, so no particle
  // comes due while the ticks are timed.
  for (int i = 0; i < kParticles; ++i) pm.Add("fx", "fx", 1.0e6f, nullptr, false, false, nullptr, 0);
  for (int i = 0; i < kSounds; ++i) sm.Play("s" + std::to_string(i), SoundType::Sound, true, 1, 0, 128, nullptr);
  uint64_t allocs = 0, frames = 0;
  for (auto _ : state) {
    // The counter is read right around the two updates, so the allocations of the setup above are
    // left out. Both reads fall inside the timed region.
    const uint64_t before = engine::testing::AllocationCount();
    sm.Update();
    pm.Update();
    allocs += engine::testing::AllocationCount() - before;
    ++frames;
  }
  // An entity that ended early would make later ticks cheaper and the ratio too good, so both
  // lists must still have their full size.
  if (pm.particleList().size() != kParticles || sm.sounds().size() != kSounds) state.SkipWithError("entities ended");
  state.counters["allocs_per_frame"] = static_cast<double>(allocs) / static_cast<double>(frames);
  if (allocs != 0) state.SkipWithError("the ticks allocated");
}
BENCHMARK(BM_ManagerTicks);

// The same per-frame decisions over plain structs: an end-time test per entity.
struct RawParticle {
  float time;
  bool removed;
};
struct RawSound {
  float time;
  bool isRemove;
  // Only tested for null, never dereferenced; the benchmark stores the address of an unrelated
  // vector here.
  const void* source;
};
void BM_RawTicks(benchmark::State& state) {
  std::vector<RawParticle> ps(kParticles, RawParticle{1.0e6f, false});
  // A time of -1 fails the test for a time above 0, so these sounds have no end time and the check
  // goes on to the source pointer.
  std::vector<RawSound> ss(kSounds, RawSound{-1, false, &ps});
  float now = 1;
  for (auto _ : state) {
    for (auto& s : ss) {
      // With the values set above no condition holds, so the loop reads every entry and writes
      // none, like a tick in which nothing ends.
      if (s.isRemove || (s.time > 0 && s.time < now) || !s.source) s.isRemove = true;
    }
    for (auto& p : ps) {
      if (p.time > 0 && p.time < now) p.removed = true;
    }
    benchmark::DoNotOptimize(ps.data());
    benchmark::DoNotOptimize(ss.data());
    // This cannot reach the particles' end time of 1.0e6: at 524288 neighbouring floats are 0.0625
    // apart, so adding 0.016 rounds back to the same value and the sum stops growing.
    now += 0.016f;
  }
}
BENCHMARK(BM_RawTicks);

void BM_Bus1001(benchmark::State& state) {
  World w;
  auto& pm = ParticleManager::Instance();
  // No asset is registered for pack0 to pack99, so these entries stay in the waiting list.
  for (int i = 0; i < kWaiting; ++i) pm.Add("pack" + std::to_string(i), "w" + std::to_string(i), -1, nullptr, false, false, nullptr, 0);
  // Built once, outside the loop, so the sends do not pay for it. The id "other" belongs to none
  // of the waiting entries, so each send takes the path without a match and leaves the list as it
  // was.
  Args msg{Value("other")};
  for (auto _ : state) {
    for (int i = 0; i < kSends; ++i) Message::Instance().Send(MsgCMD::LoadComplete, msg);
  }
  if (pm.loadList().size() != kWaiting) state.SkipWithError("the waiting list changed");
}
BENCHMARK(BM_Bus1001)->Unit(benchmark::kMillisecond);

// The manager's share of the same sends: its handler for the loaded id, without the bus.
void BM_Bus1001Handler(benchmark::State& state) {
  World w;
  auto& pm = ParticleManager::Instance();
  for (int i = 0; i < kWaiting; ++i) pm.Add("pack" + std::to_string(i), "w" + std::to_string(i), -1, nullptr, false, false, nullptr, 0);
  // A ready string keeps its construction out of the timed calls; like the bus benchmark's id, it
  // matches no entry.
  const std::string id = "other";
  for (auto _ : state) {
    for (int i = 0; i < kSends; ++i) pm.LoadComplete(id);
  }
  if (pm.loadList().size() != kWaiting) state.SkipWithError("the waiting list changed");
}
BENCHMARK(BM_Bus1001Handler)->Unit(benchmark::kMillisecond);

void BM_MapIdToList(benchmark::State& state) {
  std::unordered_map<std::string, std::vector<int>> waiting;
  for (int i = 0; i < kWaiting; ++i) waiting["w" + std::to_string(i)].push_back(i);
  const std::string id = "other";
  for (auto _ : state) {
    for (int i = 0; i < kSends; ++i) {
      // The id is absent, so each lookup is a miss, the same outcome as in the two benchmarks
      // compared with this one.
      auto it = waiting.find(id);
      benchmark::DoNotOptimize(it);
    }
  }
}
BENCHMARK(BM_MapIdToList)->Unit(benchmark::kMillisecond);

void BM_PlayAtCap(benchmark::State& state) {
  World w;
  auto& sm = SoundManager::Instance();
  // Fills the cap with sounds of 1000 s that do not loop. The clock stands still during the run,
  // so none of them finishes and frees a place.
  for (int i = 0; i < 20; ++i) {
    w.Clip("f" + std::to_string(i), 1000);
    sm.Play("f" + std::to_string(i), SoundType::Sound, false, 1, 0, 128, nullptr);
  }
  w.Clip("hit", 1000);
  auto row = std::make_shared<SoundConfig>();
  // The row carries 128, the value the 20 playing sounds were given too, which makes the
  // priorities equal.
  row->Init({"1", "hit", "1", "0", "100", "128", "999"});
  for (auto _ : state) {
    auto e = sm.PlaySound(row, false, nullptr);  // at the cap, equal priority: refused after the walk
    benchmark::DoNotOptimize(e);
  }
  if (sm.ActiveSoundCount() != 20) state.SkipWithError("the cap was not held");
}
BENCHMARK(BM_PlayAtCap);

struct SortEntry {
  int priority;
  float time;
};
void BM_StableSort20(benchmark::State& state) {
  std::vector<SortEntry> base;
  // 7 and 20 share no factor, so the times are 0 to 19, each once, in mixed order: 0, 7, 14, 1, 8
  // and so on. Equal priorities send every comparison on to the time.
  for (int i = 0; i < 20; ++i) base.push_back({128, static_cast<float>((i * 7) % 20)});
  std::vector<SortEntry> v;
  v.reserve(20);
  for (auto _ : state) {
    // Restores the unsorted order, as later rounds would otherwise sort a sorted array. The space
    // reserved above lets this copy reuse its storage.
    v = base;
    std::stable_sort(v.begin(), v.end(), [](const SortEntry& a, const SortEntry& b) {
      // Higher priority comes first, and among equals the smaller time.
      if (a.priority != b.priority) return a.priority > b.priority;
      return a.time < b.time;
    });
    benchmark::DoNotOptimize(v.data());
  }
}
BENCHMARK(BM_StableSort20);

// Shared by both pool benchmarks: their times are compared per iteration, so each iteration must
// do the same number of operations.
constexpr int kPoolOps = 1000;
void BM_PooledAddRemove(benchmark::State& state) {
  World w;
  w.Effect("fx");
  auto& pm = ParticleManager::Instance();
  std::vector<ParticleManager::Entity> held;
  // Four entities are held at the same time and then removed together, so the pool is stocked
  // before counting starts. The timed loop has only one out at a time.
  for (int i = 0; i < 4; ++i) held.push_back(pm.Add("fx", "fx", -1, nullptr, false, false, nullptr, 0));
  for (auto& e : held) pm.Remove(e);
  uint64_t allocs = 0, ops = 0;
  for (auto _ : state) {
    const uint64_t before = engine::testing::AllocationCount();
    for (int i = 0; i < kPoolOps; ++i) {
      auto e = pm.Add("fx", "fx", -1, nullptr, false, false, nullptr, 0);
      pm.Remove(e);
    }
    allocs += engine::testing::AllocationCount() - before;
    ops += kPoolOps;
  }
  state.counters["allocs_per_op"] = static_cast<double>(allocs) / static_cast<double>(ops);
}
BENCHMARK(BM_PooledAddRemove);

void BM_PoolGetReturn(benchmark::State& state) {
  World w;
  w.Effect("Cell");
  auto& pool = PoolManager::Instance();
  // Stocks four objects in advance, matching the four that the particle benchmark warms up with.
  pool.InitPreRes(AssetType::GameUI, "Cell", 4);
  for (auto _ : state) {
    for (int i = 0; i < kPoolOps; ++i) {
      auto go = pool.GetAtPool("Cell", nullptr);
      benchmark::DoNotOptimize(go.get());
      // The object goes back before the next get, so one object is out at a time, as in the
      // Add/Remove loop.
      pool.AddToPool("Cell", go);
    }
  }
}
BENCHMARK(BM_PoolGetReturn);

}  // namespace

int main(int argc, char** argv) {
  // The second and third strings of each ratio are benchmark names. The compiler does not check
  // them, so renaming a benchmark means changing them here too.
  return benchratio::Main(
      argc, argv,
      {benchratio::Ratio{"1,000 particle and 500 sound entities per frame / a raw loop over the same structs",
                         "BM_ManagerTicks", "BM_RawTicks", 2.0, true},
       benchratio::Ratio{"10,000 bus-1001 sends over 100 waiting entries / a map id -> list", "BM_Bus1001",
                         "BM_MapIdToList", 1.5, true},
       benchratio::Ratio{"the manager's 1001 handler alone, 10,000 ids over 100 waiting entries / a map id -> list",
                         "BM_Bus1001Handler", "BM_MapIdToList", 1.5, true},
       benchratio::Ratio{"a play at the cap of 20 / a stable sort of 20 structs", "BM_PlayAtCap", "BM_StableSort20",
                         3.0, true},
       benchratio::Ratio{"pooled particle Add/Remove / object pool get and return", "BM_PooledAddRemove",
                         "BM_PoolGetReturn", 1.5, true}});
}
