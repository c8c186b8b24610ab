// One engine frame over N idle behaviours against a plain loop of N virtual calls (the least a
// frame loop can do), and the ratio between them.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <memory>
#include <vector>

#include "bench/BenchRatio.h"
#include "engine/object/GameObject.h"
#include "engine/runtime/Clock.h"
#include "engine/runtime/Engine.h"

namespace {

class Idle : public engine::MonoBehaviour {
 public:
  void Update() override { benchmark::DoNotOptimize(this); }
};

struct PlainBase {
  virtual ~PlainBase() = default;
  virtual void Update() = 0;
};
struct PlainIdle : PlainBase {
  void Update() override { benchmark::DoNotOptimize(this); }
};

void BM_EngineFrame(benchmark::State& state) {
  auto clock = std::make_shared<engine::ManualClock>();
  engine::Engine::ResetForTests(clock);
  const auto n = static_cast<int>(state.range(0));
  for (int i = 0; i < n; ++i) engine::GameObject::Create("idle")->AddComponent<Idle>();
  engine::Engine::Instance().Step();  // Start runs once
  for (auto _ : state) {
    clock->Advance(1.0 / 60.0);
    engine::Engine::Instance().Step();
  }
  state.SetItemsProcessed(state.iterations() * n);
  engine::Engine::ResetForTests();
}

void BM_PlainVirtualLoop(benchmark::State& state) {
  const auto n = static_cast<size_t>(state.range(0));
  std::vector<std::unique_ptr<PlainBase>> items;
  for (size_t i = 0; i < n; ++i) items.push_back(std::make_unique<PlainIdle>());
  for (auto _ : state) {
    for (auto& it : items) it->Update();
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(n));
}

BENCHMARK(BM_EngineFrame)->Arg(1000)->Arg(10000);
BENCHMARK(BM_PlainVirtualLoop)->Arg(1000)->Arg(10000);

}  // namespace

int main(int argc, char** argv) {
  std::vector<benchratio::Ratio> ratios;
  for (const char* n : {"1000", "10000"}) {
    ratios.push_back({std::string("engine frame / plain virtual loop, N=") + n,
                      std::string("BM_EngineFrame/") + n, std::string("BM_PlainVirtualLoop/") + n});
  }
  return benchratio::Main(argc, argv, std::move(ratios));
}
