// The frame loop against its floors: one engine frame over N idle behaviours against a plain
// loop of the same virtual calls of both passes (Update and LateUpdate); destroying N objects
// in one frame, as time per object at two sizes; and loading a scene of 20,000 roots from a
// generated document against parsing the same document.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "bench/BenchRatio.h"
#include "engine/object/GameObject.h"
#include "engine/runtime/Clock.h"
#include "engine/runtime/Engine.h"
#include "engine/runtime/Log.h"
#include "engine/runtime/SceneManager.h"

namespace {

class Idle : public engine::MonoBehaviour {
 public:
  void Update() override { benchmark::DoNotOptimize(this); }
  void LateUpdate() override { benchmark::DoNotOptimize(this); }
};

struct PlainBase {
  virtual ~PlainBase() = default;
  virtual void Update() = 0;
  virtual void LateUpdate() = 0;
};
struct PlainIdle : PlainBase {
  void Update() override { benchmark::DoNotOptimize(this); }
  void LateUpdate() override { benchmark::DoNotOptimize(this); }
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
    for (auto& it : items) it->LateUpdate();
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(n));
}

// N roots with a behaviour each, all destroyed in one frame (the set-up is not timed).
void BM_DestroyFrame(benchmark::State& state) {
  auto clock = std::make_shared<engine::ManualClock>();
  engine::Engine::ResetForTests(clock);
  const auto n = static_cast<int>(state.range(0));
  std::vector<std::shared_ptr<engine::GameObject>> objects;
  for (auto _ : state) {
    state.PauseTiming();
    objects.clear();
    for (int i = 0; i < n; ++i) {
      objects.push_back(engine::GameObject::Create("doomed"));
      objects.back()->AddComponent<Idle>();
    }
    clock->Advance(1.0 / 60.0);
    engine::Engine::Instance().Step();
    for (const auto& go : objects) engine::Object::Destroy(go);
    state.ResumeTiming();
    clock->Advance(1.0 / 60.0);
    engine::Engine::Instance().Step();
  }
  state.SetItemsProcessed(state.iterations() * n);
  engine::Engine::ResetForTests();
}

std::string SceneDocument(int roots) {
  nlohmann::json objects = nlohmann::json::array();
  for (int i = 0; i < roots; ++i) objects.push_back({{"name", "root" + std::to_string(i)}, {"position", {i, 0, 0}}});
  return nlohmann::json{{"name", "Big"}, {"objects", objects}}.dump();
}

void BM_SceneLoad(benchmark::State& state) {
  engine::Engine::ResetForTests();
  const std::string doc = SceneDocument(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    if (!engine::SceneManager::LoadSceneFromText(doc, "Big")) state.SkipWithError("the scene did not load");
    state.PauseTiming();
    engine::Engine::ResetForTests();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_SceneDocumentParse(benchmark::State& state) {
  const std::string doc = SceneDocument(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    auto j = nlohmann::json::parse(doc);
    benchmark::DoNotOptimize(j);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

BENCHMARK(BM_EngineFrame)->Arg(1000)->Arg(100000);
BENCHMARK(BM_PlainVirtualLoop)->Arg(1000)->Arg(100000);
BENCHMARK(BM_DestroyFrame)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SceneLoad)->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SceneDocumentParse)->Arg(20000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  std::vector<benchratio::Ratio> ratios;
  for (const char* n : {"1000", "100000"}) {
    ratios.push_back({std::string("engine frame / plain virtual loop of both passes, N=") + n,
                      std::string("BM_EngineFrame/") + n, std::string("BM_PlainVirtualLoop/") + n, 3.0});
  }
  // Time per destroyed object at 100,000 against at 1,000: flat within 2x.
  ratios.push_back({"destroy time per object, N=100000 / N=1000", "BM_DestroyFrame/100000", "BM_DestroyFrame/1000", 2.0,
                    true, 1.0 / 100000, 1.0 / 1000});
  // No goal was set for the scene load ratio; its absolute time is in the table (well under 0.1 s).
  ratios.push_back({"scene load of 20000 roots / parsing its document", "BM_SceneLoad/20000",
                    "BM_SceneDocumentParse/20000", 0});
  return benchratio::Main(argc, argv, std::move(ratios));
}
