// Render hot paths against their floors, with the ratio printed after the runs:
//  - Physics::RaycastAll over N box colliders against a loop of Bounds::IntersectRay over N
//    axis-aligned boxes plus the sort of the hits;
//  - UIPanel::UpdateAll over N sprites against a stable sort of N (depth, order) keys with
//    the batching pass;
//  - an engine frame with N still sprites under one panel against a frame with the same N
//    objects under one parent carrying a plain behaviour each (empty Update and LateUpdate);
//    the same still frame with the panel forced to rebuild every frame (UpdateAll in a
//    LateUpdate, as panels did before they kept track of changes) is printed beside it.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "bench/BenchRatio.h"
#include "engine/object/GameObject.h"
#include "engine/render/Physics.h"
#include "engine/render/RenderTypes.h"
#include "engine/runtime/Clock.h"
#include "engine/runtime/Engine.h"
#include "engine/widgets/UIPanel.h"
#include "engine/widgets/UISprite.h"
#include "engine/widgets/WidgetTypes.h"

namespace {

engine::Vector3 Spot(int i) {
  // Deterministic spread around the z axis.
  return {static_cast<float>((i * 37) % 21 - 10) * 0.1f, static_cast<float>((i * 53) % 17 - 8) * 0.1f,
          static_cast<float>(5 + i % 97)};
}

void BM_RaycastAll(benchmark::State& state) {
  engine::Engine::ResetForTests();
  engine::ResetRenderForTests();
  const int n = static_cast<int>(state.range(0));
  for (int i = 0; i < n; ++i) {
    auto go = engine::GameObject::Create("box");
    go->transform()->setPosition(Spot(i));
    go->AddComponent<engine::BoxCollider>();
  }
  const engine::Ray ray({0, 0, 0}, {0, 0, 1});
  for (auto _ : state) benchmark::DoNotOptimize(engine::Physics::RaycastAll(ray));
  state.SetItemsProcessed(state.iterations() * n);
  engine::Engine::ResetForTests();
  engine::ResetRenderForTests();
}

void BM_BoundsLoop(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  std::vector<engine::Bounds> boxes;
  for (int i = 0; i < n; ++i) boxes.emplace_back(Spot(i), engine::Vector3(1, 1, 1));
  const engine::Ray ray({0, 0, 0}, {0, 0, 1});
  for (auto _ : state) {
    std::vector<float> hits;
    for (auto& b : boxes) {
      float d;
      if (b.IntersectRay(ray, &d)) hits.push_back(d);
    }
    std::stable_sort(hits.begin(), hits.end());
    benchmark::DoNotOptimize(hits);
  }
  state.SetItemsProcessed(state.iterations() * n);
}

void BM_PanelRebuild(benchmark::State& state) {
  engine::Engine::ResetForTests();
  engine::ResetWidgetsForTests();
  const int n = static_cast<int>(state.range(0));
  auto atlasA = std::make_shared<engine::UIAtlas>("A");
  atlasA->AddSprite({"s", 0, 0, 10, 10});
  auto atlasB = std::make_shared<engine::UIAtlas>("B");
  atlasB->AddSprite({"s", 0, 0, 10, 10});
  std::vector<std::shared_ptr<engine::UIPanel>> panels;
  for (int p = 0; p < 4; ++p) {
    panels.push_back(engine::GameObject::Create("panel")->AddComponent<engine::UIPanel>());
    panels.back()->setDepth(p);
  }
  for (int i = 0; i < n; ++i) {
    auto go = engine::GameObject::Create("s");
    go->transform()->SetParent(panels[static_cast<size_t>(i % 4)]->transform(), false);
    auto s = go->AddComponent<engine::UISprite>();
    s->setAtlas(i % 3 ? atlasA : atlasB);
    s->setSpriteName("s");
    s->setDepth((i * 7) % 50);
  }
  for (auto _ : state) engine::UIPanel::UpdateAll();
  state.SetItemsProcessed(state.iterations() * n);
  engine::Engine::ResetForTests();
  engine::ResetWidgetsForTests();
}

void BM_SortReference(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  struct Key {
    int panel, depth, order;
    const void* batch;
  };
  int a = 0, b = 0;
  std::vector<Key> keys;
  for (int i = 0; i < n; ++i) keys.push_back({i % 4, (i * 7) % 50, i, i % 3 ? &a : &b});
  for (auto _ : state) {
    auto k = keys;
    std::stable_sort(k.begin(), k.end(), [](const Key& x, const Key& y) {
      if (x.panel != y.panel) return x.panel < y.panel;
      if (x.depth != y.depth) return x.depth < y.depth;
      return x.order < y.order;
    });
    int calls = 0;
    const void* last = nullptr;
    for (auto& e : k) {
      if (e.batch != last) ++calls;
      last = e.batch;
    }
    benchmark::DoNotOptimize(calls);
  }
  state.SetItemsProcessed(state.iterations() * n);
}

class PlainBehaviour : public engine::MonoBehaviour {
 public:
  void Update() override { benchmark::DoNotOptimize(this); }
  void LateUpdate() override { benchmark::DoNotOptimize(this); }
};

// Rebuilds every panel each frame, whether anything changed or not.
class ForcedRebuild : public engine::MonoBehaviour {
 public:
  void LateUpdate() override { engine::UIPanel::UpdateAll(); }
};

enum class StillKind { Widgets, WidgetsForcedRebuild, PlainBehaviours };

void StillFrame(benchmark::State& state, StillKind kind) {
  auto clock = std::make_shared<engine::ManualClock>();
  engine::Engine::ResetForTests(clock);
  engine::ResetWidgetsForTests();
  const int n = static_cast<int>(state.range(0));
  auto atlas = std::make_shared<engine::UIAtlas>("A");
  atlas->AddSprite({"s", 0, 0, 10, 10});
  auto parent = engine::GameObject::Create("parent");
  if (kind != StillKind::PlainBehaviours) parent->AddComponent<engine::UIPanel>();
  if (kind == StillKind::WidgetsForcedRebuild) parent->AddComponent<ForcedRebuild>();
  for (int i = 0; i < n; ++i) {
    auto go = engine::GameObject::Create("w");
    go->transform()->SetParent(parent->transform(), false);
    go->transform()->setLocalPosition({static_cast<float>(i % 40) * 12, static_cast<float>(i / 40) * 12, 0});
    if (kind == StillKind::PlainBehaviours) {
      go->AddComponent<PlainBehaviour>();
    } else {
      auto s = go->AddComponent<engine::UISprite>();
      s->setAtlas(atlas);
      s->setSpriteName("s");
      s->setDepth(i % 50);
    }
  }
  for (int i = 0; i < 3; ++i) {
    clock->Advance(1.0 / 60.0);
    engine::Engine::Instance().Step();
  }
  for (auto _ : state) {
    clock->Advance(1.0 / 60.0);
    engine::Engine::Instance().Step();
  }
  state.SetItemsProcessed(state.iterations() * n);
  engine::Engine::ResetForTests();
  engine::ResetWidgetsForTests();
}

void BM_StillWidgetsFrame(benchmark::State& state) { StillFrame(state, StillKind::Widgets); }
void BM_StillWidgetsForcedRebuildFrame(benchmark::State& state) { StillFrame(state, StillKind::WidgetsForcedRebuild); }
void BM_PlainBehavioursFrame(benchmark::State& state) { StillFrame(state, StillKind::PlainBehaviours); }

BENCHMARK(BM_RaycastAll)->Arg(100)->Arg(1000);
BENCHMARK(BM_BoundsLoop)->Arg(100)->Arg(1000);
BENCHMARK(BM_PanelRebuild)->Arg(100)->Arg(1000);
BENCHMARK(BM_SortReference)->Arg(100)->Arg(1000);
BENCHMARK(BM_StillWidgetsFrame)->Arg(1000);
BENCHMARK(BM_StillWidgetsForcedRebuildFrame)->Arg(1000);
BENCHMARK(BM_PlainBehavioursFrame)->Arg(1000);

}  // namespace

int main(int argc, char** argv) {
  // No goal was set for these ratios: they are printed with goal 0 (none).
  std::vector<benchratio::Ratio> ratios;
  for (const char* n : {"100", "1000"}) {
    ratios.push_back({std::string("raycast all / bounds loop, N=") + n, std::string("BM_RaycastAll/") + n,
                      std::string("BM_BoundsLoop/") + n, 0});
    ratios.push_back({std::string("panel rebuild / sort reference, N=") + n, std::string("BM_PanelRebuild/") + n,
                      std::string("BM_SortReference/") + n, 0});
  }
  ratios.push_back({"frame of 1000 still widgets under one panel / 1000 plain behaviours", "BM_StillWidgetsFrame/1000",
                    "BM_PlainBehavioursFrame/1000", 1.5});
  ratios.push_back({"same frame, panel rebuilt every frame / 1000 plain behaviours",
                    "BM_StillWidgetsForcedRebuildFrame/1000", "BM_PlainBehavioursFrame/1000", 1.5});
  return benchratio::Main(argc, argv, std::move(ratios));
}
