// The frame loop against its floors: one engine frame over N idle behaviours against a plain
// loop of the same virtual calls of both passes (Update and LateUpdate) on the same behaviours;
// destroying N objects in one frame, and N children of one parent in one frame, as time per
// object at two sizes; and loading a scene of
// 20,000 roots from a generated document against parsing the same document.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "bench/BenchRatio.h"
#include "engine/object/GameObject.h"
#include "engine/object/World.h"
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

// N root objects with one idle behaviour each, started, shared by the engine frame and its
// reference at the same N so that both walk the very same objects. `behaviours` is in creation
// order, the order the frame calls them in.
struct IdleScene {
  int n = -1;
  std::shared_ptr<engine::ManualClock> clock;
  std::vector<engine::MonoBehaviour*> behaviours;
};

IdleScene gIdleScene;

IdleScene& SharedIdleScene(int n) {
  IdleScene& scene = gIdleScene;
  if (scene.n != n || engine::World::Instance().behaviourCount() != static_cast<size_t>(n)) {
    scene.clock = std::make_shared<engine::ManualClock>();
    engine::Engine::ResetForTests(scene.clock);
    scene.behaviours.clear();
    scene.behaviours.reserve(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
      scene.behaviours.push_back(engine::GameObject::Create("idle")->AddComponent<Idle>().get());
    }
    engine::Engine::Instance().Step();  // Start runs once
    scene.n = n;
  }
  return scene;
}

// Any other benchmark resets the engine: the shared scene is gone then.
void DropSharedIdleScene() {
  gIdleScene.n = -1;
  gIdleScene.behaviours.clear();
}

void BM_EngineFrame(benchmark::State& state) {
  IdleScene& scene = SharedIdleScene(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    scene.clock->Advance(1.0 / 60.0);
    engine::Engine::Instance().Step();
  }
  state.SetItemsProcessed(state.iterations() * scene.n);
}

// Both passes as two plain loops over base pointers. Not inlined, and the pointers reach it
// through DoNotOptimize, so the compiler cannot see which class the objects are of: every call
// stays an indirect virtual call, as in the engine.
[[gnu::noinline]] void CallBothPasses(engine::MonoBehaviour* const* items, size_t n) {
  for (size_t i = 0; i < n; ++i) items[i]->Update();
  for (size_t i = 0; i < n; ++i) items[i]->LateUpdate();
}

// The floor of an idle frame: the same virtual Update() and LateUpdate() calls on the very
// behaviours the engine frame walks, in the same order, through MonoBehaviour pointers. Any
// frame must make these calls and touch these objects (at N=100,000 they do not fit in the
// caches, for the engine as for this loop); what the engine frame costs beyond is its own.
void BM_PlainVirtualLoop(benchmark::State& state) {
  IdleScene& scene = SharedIdleScene(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    engine::MonoBehaviour* const* items = scene.behaviours.data();
    benchmark::DoNotOptimize(items);
    CallBothPasses(items, scene.behaviours.size());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * scene.n);
}

// N roots with a behaviour each, all destroyed in one frame (the set-up is not timed).
void BM_DestroyFrame(benchmark::State& state) {
  DropSharedIdleScene();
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

// N children of one parent with a behaviour each, all destroyed in one frame (the set-up is not
// timed).
void BM_DestroyChildrenFrame(benchmark::State& state) {
  DropSharedIdleScene();
  auto clock = std::make_shared<engine::ManualClock>();
  engine::Engine::ResetForTests(clock);
  const auto n = static_cast<int>(state.range(0));
  auto parent = engine::GameObject::Create("parent");
  std::vector<std::shared_ptr<engine::GameObject>> objects;
  for (auto _ : state) {
    state.PauseTiming();
    objects.clear();
    for (int i = 0; i < n; ++i) {
      objects.push_back(engine::GameObject::Create("doomed"));
      objects.back()->transform()->SetParent(parent->transform(), false);
      objects.back()->AddComponent<Idle>();
    }
    clock->Advance(1.0 / 60.0);
    engine::Engine::Instance().Step();
    for (const auto& go : objects) engine::Object::Destroy(go);
    state.ResumeTiming();
    clock->Advance(1.0 / 60.0);
    engine::Engine::Instance().Step();
    if (parent->transform()->childCount() != 0) state.SkipWithError("children left");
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
  DropSharedIdleScene();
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

// Each frame size next to its reference, so that the shared scene is built once per size.
BENCHMARK(BM_EngineFrame)->Arg(1000);
BENCHMARK(BM_PlainVirtualLoop)->Arg(1000);
BENCHMARK(BM_EngineFrame)->Arg(100000);
BENCHMARK(BM_PlainVirtualLoop)->Arg(100000);
BENCHMARK(BM_DestroyFrame)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DestroyChildrenFrame)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);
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
  ratios.push_back({"destroy time per child of one parent, N=100000 / N=1000", "BM_DestroyChildrenFrame/100000",
                    "BM_DestroyChildrenFrame/1000", 2.0, true, 1.0 / 100000, 1.0 / 1000});
  // No goal was set for the scene load ratio; its absolute time is in the table (well under 0.1 s).
  ratios.push_back({"scene load of 20000 roots / parsing its document", "BM_SceneLoad/20000",
                    "BM_SceneDocumentParse/20000", 0});
  return benchratio::Main(argc, argv, std::move(ratios));
}
