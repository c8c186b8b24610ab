// The load queue's prescribed sort (quicksort then reversal) against std::sort of the same
// array, at 1,000 and 5,000 entries with equal and with random priorities; and one queue tick
// with 1,000 waiting entries and 200 pending requests against a plain walk over the same
// entries and requests.
//
// Equal priorities are the common case (foreground priorities step once per second). The
// prescribed partition moves its upper index all the way down on equal keys, so that case is
// quadratic: its ratio is printed without a goal, to show what the contract costs.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/BenchRatio.h"
#include "core/Global.h"
#include "engine/object/GameObject.h"
#include "engine/runtime/Clock.h"
#include "engine/runtime/Engine.h"
#include "resources/LoadManager.h"
#include "resources/Loader.h"
#include "resources/ResourceManager.h"

namespace {

using ResList = std::vector<std::shared_ptr<ResourceConfig>>;

ResList MakeEntries(int n, bool equal) {
  std::mt19937 rng(42);
  ResList list;
  for (int i = 0; i < n; ++i) {
    auto rc = std::make_shared<ResourceConfig>();
    rc->id = "r" + std::to_string(i);
    rc->priority = equal ? 100 : static_cast<int32_t>(rng() % 100000);
    list.push_back(rc);
  }
  return list;
}

const ResList& Entries(int n, bool equal) {
  static std::map<std::pair<int, bool>, ResList> cache;
  auto& l = cache[{n, equal}];
  if (l.empty()) l = MakeEntries(n, equal);
  return l;
}

void BM_PrescribedSort(benchmark::State& state) {
  const auto& src = Entries(static_cast<int>(state.range(0)), state.range(1) != 0);
  for (auto _ : state) {
    ResList a = src;
    LoadManager::SortByPriority(a);
    benchmark::DoNotOptimize(a.data());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_StdSort(benchmark::State& state) {
  const auto& src = Entries(static_cast<int>(state.range(0)), state.range(1) != 0);
  for (auto _ : state) {
    ResList a = src;
    std::sort(a.begin(), a.end(), [](const auto& x, const auto& y) { return x->priority > y->priority; });
    benchmark::DoNotOptimize(a.data());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

// A loader that stays busy, so every waiting entry stays in the list.
class BusyLoader : public Loader {
 public:
  using Loader::Load;
  void Load(const std::shared_ptr<ResourceConfig>&) override {}
  bool IsTimeOut(int) override { return false; }
  LoadState State() const override { return LoadState::Progress; }
  float Progress() const override { return 0.5f; }
};

struct TickScene {
  std::shared_ptr<engine::ManualClock> clock;
  bool built = false;
};

TickScene gScene;

void BuildTickScene() {
  if (gScene.built) return;
  gScene.built = true;
  gScene.clock = std::make_shared<engine::ManualClock>();
  engine::Engine::ResetForTests(gScene.clock);
  Global::isLog = false;
  LoadManager::SetLoaderFactory([](engine::GameObject& go) {
    auto l = std::make_shared<BusyLoader>();
    go.AddComponentInstance(l);
    return l;
  });
  auto& q = LoadManager::Instance();
  q.Init(nullptr);
  auto& reg = ResourceManager::Instance();
  auto make = [&](const std::string& id) {
    auto rc = std::make_shared<ResourceConfig>();
    rc->id = id;
    rc->path = "bench/";
    rc->extension = ".bytes";
    rc->hash = "h";
    reg.Add(rc);
  };
  make("busy");
  q.Load("ExcelDataBytesFile", "busy", nullptr);
  q.Update();  // "busy" takes the load slot for good
  for (int node = 0; node < 200; ++node) {
    std::vector<std::string> ids;
    for (int k = 0; k < 5; ++k) {
      ids.push_back("e" + std::to_string(node * 5 + k));
      make(ids.back());
    }
    q.Load(ids, [] {}, "bench");
  }
}

void BM_QueueTick(benchmark::State& state) {
  BuildTickScene();
  auto& q = LoadManager::Instance();
  if (q.LoadResList().size() != 1000 || q.CbList().size() != 200)
    state.SkipWithError(("scene not as built: " + std::to_string(q.LoadResList().size()) + " waiting, " +
                         std::to_string(q.CbList().size()) + " requests").c_str());
  for (auto _ : state) q.Update();
}

// The floor: read each waiting entry's path type and priority and test each request for an
// empty wait set.
void BM_PlainWalk(benchmark::State& state) {
  BuildTickScene();
  auto& q = LoadManager::Instance();
  for (auto _ : state) {
    int64_t sum = 0;
    for (const auto& e : q.LoadResList()) sum += static_cast<int64_t>(e->pathType) + e->priority;
    for (const auto& n : q.CbList()) sum += n->resDic.empty() ? 1 : 0;
    benchmark::DoNotOptimize(sum);
  }
}

BENCHMARK(BM_PrescribedSort)->Args({1000, 0})->Args({1000, 1})->Args({5000, 0})->Args({5000, 1});
BENCHMARK(BM_StdSort)->Args({1000, 0})->Args({1000, 1})->Args({5000, 0})->Args({5000, 1});
BENCHMARK(BM_QueueTick);
BENCHMARK(BM_PlainWalk);

}  // namespace

int main(int argc, char** argv) {
  std::vector<benchratio::Ratio> ratios;
  for (const char* n : {"1000", "5000"}) {
    ratios.push_back({std::string("prescribed sort / std::sort, random priorities, N=") + n,
                      std::string("BM_PrescribedSort/") + n + "/0", std::string("BM_StdSort/") + n + "/0", 3.0});
    ratios.push_back({std::string("prescribed sort / std::sort, equal priorities, N=") + n,
                      std::string("BM_PrescribedSort/") + n + "/1", std::string("BM_StdSort/") + n + "/1", 0});
  }
  ratios.push_back({"queue tick (1000 waiting, 200 requests) / plain walk of the same", "BM_QueueTick",
                    "BM_PlainWalk", 5.0});
  return benchratio::Main(argc, argv, std::move(ratios));
}
