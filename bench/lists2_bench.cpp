// Recycled-list benchmarks, each against its reference in the same run: a 10,000 px fling in
// 1 px steps of the clip region through the lists' clip-move handlers, against the same steps
// with an empty handler on the panel.
//   fixed-cell list: view 800, cells -200, 3 per line, 1,000 entries (50 lines crossed; at
//   most one line refill per line crossed, checked);
//   variable-size list: 10 items of 100 px, 1,000 entries (100 items crossed; at most one
//   refill per item crossed, checked).
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "bench/BenchRatio.h"
#include "engine/object/GameObject.h"
#include "engine/object/TypeRegistry.h"
#include "engine/runtime/Clock.h"
#include "engine/runtime/Engine.h"
#include "engine/widgets/UIPanel.h"
#include "engine/widgets/UIScrollView.h"
#include "engine/widgets/UIWidget.h"
#include "engine/widgets/WidgetTypes.h"
#include "ui/lists2/SuperScrollListWrapper.h"
#include "ui/lists2/SuperScrollTableWrapper.h"

namespace {

using namespace engine;

constexpr int kFling = 10000;

enum class Handler { Empty, FixedCells, VariableSize };

struct Scene {
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
  std::shared_ptr<UIPanel> panel;
  std::shared_ptr<SuperScrollListWrapper> list;
  std::shared_ptr<SuperScrollTableWrapper> table;
  long refills = 0;
  explicit Scene(Handler h) {
    Engine::ResetForTests(clock);
    ResetWidgetsForTests();
    RegisterWidgetTypes();
    auto go = GameObject::Create("Scroll");
    panel = go->AddComponent<UIPanel>();
    panel->setClipping(UIPanel::Clipping::SoftClip);
    panel->clipSoftness = {0, 0};
    panel->setBaseClipRegion({300, -400, 600, 800});
    auto view = go->AddComponent<UIScrollView>();
    view->movement = UIScrollView::Movement::Vertical;
    view->dragEffect = UIScrollView::DragEffect::None;
    auto content = GameObject::Create("Content");
    content->transform()->SetParent(go->transform(), false);
    auto prefab = GameObject::CreateTemplate("Item");
    auto w = prefab->AddComponent<UIWidget>();
    w->setPivot(UIWidget::Pivot::TopLeft);
    Callback count = [this](const Args&) {
      ++refills;
      return Value();
    };
    if (h == Handler::FixedCells) {
      w->SetDimensions(200, 200);
      list = content->AddComponent<SuperScrollListWrapper>();
      list->Grid().arrangement = SuperScrollListWrapper::InternalGrid::Arrangement::Vertical;
      list->Grid().setMaxPerLine(3);
      list->SetRefreshCallback(count);
      list->SpawnNewList(prefab, 1000, 0);
    } else if (h == Handler::VariableSize) {
      w->SetDimensions(600, 100);
      table = content->AddComponent<SuperScrollTableWrapper>();
      table->SetRefreshCallback(count);
      table->SpawnNewList(prefab, 1000, 0);
    } else {
      panel->onClipMove.Add([](UIPanel&) {});
    }
    view->restrictWithinPanel = false;
  }
  ~Scene() { Engine::ResetForTests(); }
};

void Fling(benchmark::State& state, Handler h) {
  Scene scene(h);
  long worst = 0;
  for (auto _ : state) {
    state.PauseTiming();
    scene.panel->setClipOffset({0, 0});
    if (scene.table) scene.table->Refresh(0);  // it walks back one item per notification
    scene.refills = 0;
    state.ResumeTiming();
    for (int y = 1; y <= kFling; ++y) scene.panel->setClipOffset({0, -static_cast<float>(y)});
    benchmark::DoNotOptimize(scene.refills);
    worst = std::max(worst, scene.refills);
  }
  // Lines (or items) crossed by the fling, and refills allowed for them.
  const long allowed = h == Handler::FixedCells ? (kFling / 200) * 3 : h == Handler::VariableSize ? kFling / 100 : 0;
  state.counters["refills"] = static_cast<double>(worst);
  state.counters["allowed"] = static_cast<double>(allowed);
  if (worst > allowed) state.SkipWithError("more refills than lines crossed");
}

void BM_FlingFixedCellList(benchmark::State& state) { Fling(state, Handler::FixedCells); }
void BM_FlingVariableSizeList(benchmark::State& state) { Fling(state, Handler::VariableSize); }
void BM_FlingEmptyHandler(benchmark::State& state) { Fling(state, Handler::Empty); }

BENCHMARK(BM_FlingFixedCellList)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FlingVariableSizeList)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FlingEmptyHandler)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  return benchratio::Main(
      argc, argv,
      {benchratio::Ratio{"10000 px fling through the fixed-cell list / empty clip-move handler",
                         "BM_FlingFixedCellList", "BM_FlingEmptyHandler", 40, true},
       benchratio::Ratio{"10000 px fling through the variable-size list / empty clip-move handler",
                         "BM_FlingVariableSizeList", "BM_FlingEmptyHandler", 40, true}});
}
