// The game's own tweens and the Lua-driven recycled list, each against its reference in the
// same run:
//   10,000 scale tweens (own tween components on their own objects, looping) for 1,000 engine
//   frames, against a raw lerp loop over arrays doing the same clock and lerp arithmetic;
//   1,000 layouts of the recycled list (moves of 50 px from the middle of the list, 8 items
//   of 100 px in view) with 100,000 entries against the same with 1,000 entries: the first
//   entry is found by bisection and the walk stops at the first entry outside the view, so the
//   time per layout must stay nearly equal.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "bench/BenchRatio.h"
#include "engine/math/Math.h"
#include "engine/object/GameObject.h"
#include "engine/object/Transform.h"
#include "engine/runtime/Clock.h"
#include "engine/runtime/Engine.h"
#include "engine/widgets/UIPanel.h"
#include "engine/widgets/WidgetTypes.h"
#include "resources/PoolManager.h"
#include "ui/UITypes.h"
#include "ui/list/ScrollController.h"
#include "ui/tween/UTweener.h"

namespace {

using namespace engine;

constexpr int kTweens = 10000;
constexpr int kFrames = 1000;
constexpr double kDt = 1.0 / 60;

void BM_OwnScaleTweens(benchmark::State& state) {
  auto clock = std::make_shared<ManualClock>();
  Engine::ResetForTests(clock);
  RegisterUITypes();
  std::vector<std::shared_ptr<GameObject>> objects;
  objects.reserve(kTweens);
  for (int i = 0; i < kTweens; ++i) {
    auto go = GameObject::Create("t");
    auto t = go->AddComponent<UTweenScale>();
    t->from = {1, 1, 1};
    t->to = {2, 2, 2};
    t->m_style = AutoRun::Style::Loop;
    t->m_duration = 1.5f;
    t->Play();
    objects.push_back(std::move(go));
  }
  for (auto _ : state) {
    for (int f = 0; f < kFrames; ++f) {
      clock->Advance(kDt);
      Engine::Instance().Step();
    }
    benchmark::DoNotOptimize(objects.front()->transform()->localScale());
  }
  state.SetItemsProcessed(state.iterations() * kFrames * static_cast<int64_t>(kTweens));
  objects.clear();
  Engine::ResetForTests();
}

void BM_RawLerpArrays(benchmark::State& state) {
  const size_t n = kTweens;
  std::vector<Vector3> from(n, Vector3{1, 1, 1}), to(n, Vector3{2, 2, 2}), out(n);
  std::vector<float> time(n, 0);
  for (auto _ : state) {
    for (int f = 0; f < kFrames; ++f) {
      for (size_t i = 0; i < n; ++i) {
        float t = time[i] + static_cast<float>(kDt);
        const float p = t / 1.5f;
        out[i] = from[i] + (to[i] - from[i]) * p;
        if (t >= 1.5f) t = 0;
        time[i] = t;
      }
      benchmark::ClobberMemory();
    }
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * kFrames * static_cast<int64_t>(n));
}

constexpr int kLayouts = 1000;
constexpr float kStep = 50;
constexpr float kView = 800;

void BM_ListLayout(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  Engine::ResetForTests(std::make_shared<ManualClock>());
  RegisterWidgetTypes();
  RegisterUITypes();
  PoolManager::ResetForTests();
  auto go = GameObject::Create("list");
  auto panel = go->AddComponent<UIPanel>();
  panel->setClipping(UIPanel::Clipping::SoftClip);
  panel->setBaseClipRegion({0, 0, kView, kView});
  auto list = go->AddComponent<ScrollController>();
  list->movement = UIScrollView::Movement::Horizontal;
  list->SetParent(go);
  auto tmpl = GameObject::CreateTemplate("Item");
  tmpl->AddComponent<ScrollItem>();
  list->AddPrefab("Item", tmpl);
  std::vector<std::shared_ptr<ScrollData>> entries;
  entries.reserve(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) entries.push_back(ScrollData::Create("Item", 100, 100, Value(i), 0));
  list->SetData(entries, true);
  // The same span of moves in both lists, centred on the middle of the list.
  const float start = (list->scrollSize - kView) / 2 - kStep * kLayouts / 2;
  for (auto _ : state) {
    for (int k = 0; k < kLayouts; ++k) list->MoveToPosition(start + kStep * static_cast<float>(k), false);
    benchmark::DoNotOptimize(list->LastIndex());
  }
  state.counters["shown"] = static_cast<double>(list->itemDic.size());
  state.SetItemsProcessed(state.iterations() * kLayouts);
  list->Dispose();
  entries.clear();
  PoolManager::ResetForTests();
  Engine::ResetForTests();
}

BENCHMARK(BM_OwnScaleTweens)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawLerpArrays)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ListLayout)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  return benchratio::Main(
      argc, argv,
      {benchratio::Ratio{"10000 own scale tweens x 1000 frames / raw lerp loop over arrays", "BM_OwnScaleTweens",
                         "BM_RawLerpArrays", 0, true},
       benchratio::Ratio{"recycled list layout, 100000 entries / 1000 entries (per layout)", "BM_ListLayout/100000",
                         "BM_ListLayout/1000", 1.5, true}});
}
