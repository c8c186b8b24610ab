// The game's own tweens and the Lua-driven recycled list, each against its reference in the
// same run:
//   10,000 scale tweens (own tween components on their own objects, looping) for 1,000 engine
//   frames, and the same with the widget toolkit's scale tweeners, against a raw lerp loop over
//   arrays doing the same clock and lerp arithmetic;
//   1,000 layouts of the recycled list (moves of 50 px from the middle of the list, 8 items
//   of 100 px in view) with 100,000 entries against the same with 1,000 entries: the first
//   entry is found by bisection and the walk stops at the first entry outside the view, so the
//   time per layout must stay nearly equal;
//   the recycled list scrolled end to end against a plain loop over the same cells (below).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "bench/BenchRatio.h"
#include "engine/math/Math.h"
#include "engine/object/GameObject.h"
#include "engine/object/Transform.h"
#include "engine/runtime/Clock.h"
#include "engine/runtime/Engine.h"
#include "engine/widgets/UIPanel.h"
#include "engine/widgets/UITweener.h"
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

// kTweens objects, each with one scale tween set up by `play` (1 -> 2 over 1.5 s, looping),
// stepped for kFrames engine frames per iteration.
template <class Tween, class Play>
void ScaleTweens(benchmark::State& state, Play play) {
  auto clock = std::make_shared<ManualClock>();
  Engine::ResetForTests(clock);
  RegisterUITypes();
  std::vector<std::shared_ptr<GameObject>> objects;
  objects.reserve(kTweens);
  for (int i = 0; i < kTweens; ++i) {
    auto go = GameObject::Create("t");
    auto t = go->AddComponent<Tween>();
    t->from = {1, 1, 1};
    t->to = {2, 2, 2};
    play(*t);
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

void BM_OwnScaleTweens(benchmark::State& state) {
  ScaleTweens<UTweenScale>(state, [](UTweenScale& t) {
    t.m_style = AutoRun::Style::Loop;
    t.m_duration = 1.5f;
    t.Play();
  });
}

// The widget toolkit's scale tweener on the same set-up.
void BM_ToolkitScaleTweeners(benchmark::State& state) {
  ScaleTweens<TweenScale>(state, [](TweenScale& t) {
    t.style = UITweener::Style::Loop;
    t.setDuration(1.5f);
    t.ignoreTimeScale = false;
    t.PlayForward();
  });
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

// A horizontal recycled list of `n` entries of `cell` px in a clip region of width x height.
struct ListScene {
  std::shared_ptr<ScrollController> list;
  std::vector<std::shared_ptr<ScrollData>> entries;
  ListScene(int n, float cell, float width, float height) {
    Engine::ResetForTests(std::make_shared<ManualClock>());
    RegisterWidgetTypes();
    RegisterUITypes();
    PoolManager::ResetForTests();
    auto go = GameObject::Create("list");
    auto panel = go->AddComponent<UIPanel>();
    panel->setClipping(UIPanel::Clipping::SoftClip);
    panel->setBaseClipRegion({0, 0, width, height});
    list = go->AddComponent<ScrollController>();
    list->movement = UIScrollView::Movement::Horizontal;
    list->SetParent(go);
    auto tmpl = GameObject::CreateTemplate("Item");
    tmpl->AddComponent<ScrollItem>();
    list->AddPrefab("Item", tmpl);
    entries.reserve(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) entries.push_back(ScrollData::Create("Item", cell, cell, Value(i), 0));
    list->SetData(entries, true);
  }
  ~ListScene() {
    list->Dispose();
    entries.clear();
    PoolManager::ResetForTests();
    Engine::ResetForTests();
  }
};

void BM_ListLayout(benchmark::State& state) {
  ListScene scene(static_cast<int>(state.range(0)), 100, kView, kView);
  auto& list = scene.list;
  // The same span of moves in both lists, centred on the middle of the list.
  const float start = (list->scrollSize - kView) / 2 - kStep * kLayouts / 2;
  for (auto _ : state) {
    for (int k = 0; k < kLayouts; ++k) list->MoveToPosition(start + kStep * static_cast<float>(k), false);
    benchmark::DoNotOptimize(list->LastIndex());
  }
  state.counters["shown"] = static_cast<double>(list->itemDic.size());
  state.SetItemsProcessed(state.iterations() * kLayouts);
}

// The recycled list scrolled from its first entry to its last: 100,000 entries of 100 px, a
// view of 10 cells, moves of 50 px; against a plain loop doing what any recycler must on each
// move: find the first entry in view (bisection over the entry positions), then read each of
// the 10 entries in view and move its cell (cells taken round-robin).
constexpr int kEndToEndEntries = 100000;
constexpr float kCell = 100;
constexpr int kCells = 10;
constexpr float kEndToEndStep = 50;

void BM_ListScrollEndToEnd(benchmark::State& state) {
  ListScene scene(kEndToEndEntries, kCell, kCell * kCells, kCell);
  const float end = scene.list->scrollSize - kCell * kCells;
  int64_t moves = 0;
  for (auto _ : state) {
    for (float x = 0; x <= end; x += kEndToEndStep, ++moves) scene.list->MoveToPosition(x, false);
    benchmark::DoNotOptimize(scene.list->LastIndex());
  }
  state.counters["shown"] = static_cast<double>(scene.list->itemDic.size());
  state.SetItemsProcessed(moves);
}

void BM_PlainCellsEndToEnd(benchmark::State& state) {
  ListScene scene(kEndToEndEntries, kCell, kCell * kCells, kCell);  // the same entries
  std::vector<float> positions;
  for (const auto& e : scene.entries) positions.push_back(e->position);
  std::vector<std::shared_ptr<Transform>> cells;
  for (int k = 0; k <= kCells; ++k) {
    auto go = GameObject::Create("cell");
    go->transform()->SetParent(scene.list->ownerUnchecked()->transform(), false);
    cells.push_back(go->transform());
  }
  const float end = scene.list->scrollSize - kCell * kCells;
  int64_t moves = 0, read = 0;
  for (auto _ : state) {
    for (float x = 0; x <= end; x += kEndToEndStep, ++moves) {
      const auto first = std::upper_bound(positions.begin(), positions.end(), x) - positions.begin() - 1;
      for (auto i = static_cast<size_t>(std::max<std::ptrdiff_t>(first, 0)); i < positions.size(); ++i) {
        const ScrollData& d = *scene.entries[i];
        if (d.position > x + kCell * kCells) break;
        read += d.data.asInt32();
        cells[i % cells.size()]->setLocalPosition({d.position - x, d.axisPos, 0});
      }
    }
    benchmark::DoNotOptimize(read);
  }
  state.SetItemsProcessed(moves);
}

BENCHMARK(BM_OwnScaleTweens)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ToolkitScaleTweeners)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawLerpArrays)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ListLayout)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ListScrollEndToEnd)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainCellsEndToEnd)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  return benchratio::Main(
      argc, argv,
      {benchratio::Ratio{"10000 own scale tweens x 1000 frames / raw lerp loop over arrays", "BM_OwnScaleTweens",
                         "BM_RawLerpArrays", 3, true},
       benchratio::Ratio{"10000 toolkit scale tweeners x 1000 frames / raw lerp loop over arrays",
                         "BM_ToolkitScaleTweeners", "BM_RawLerpArrays", 3, true},
       benchratio::Ratio{"recycled list layout, 100000 entries / 1000 entries (per layout)", "BM_ListLayout/100000",
                         "BM_ListLayout/1000", 1.5, true},
       benchratio::Ratio{"recycled list (100000 entries, 10 cells) scrolled end to end / plain loop moving and reading "
                         "the same cells",
                         "BM_ListScrollEndToEnd", "BM_PlainCellsEndToEnd", 3, true}});
}
