// UI benchmarks, each against its reference in the same run:
//   a scroll view with 1,000 sprite children dragged for 600 frames (its drag step and
//   LateUpdate) against a plain loop moving the same 1,000 transforms 600 times;
//   10,000 float tweens for 1,000 updates against a raw lerp loop over arrays;
//   reading a template of 1,000 objects whose fields reference another object against the
//   same template with null fields;
//   a recycled list (wrap content) scrolled 600 moves against the bare wrap arithmetic.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "bench/BenchRatio.h"
#include "engine/object/GameObject.h"
#include "engine/object/ObjectTree.h"
#include "engine/runtime/Clock.h"
#include "engine/runtime/Engine.h"
#include "engine/tween/Tween.h"
#include "engine/widgets/UILayout.h"
#include "engine/widgets/UIPanel.h"
#include "engine/widgets/UIScrollView.h"
#include "engine/widgets/UISprite.h"
#include "engine/widgets/WidgetTypes.h"

namespace {

using namespace engine;

// Shared by the scroll, transform and wrap benchmarks, so both sides of those ratios do 600 moves
// per iteration.
constexpr int kFrames = 600;

// Builds one clipped panel with a vertical scroll view and n sprite children, then runs a single
// engine frame so that first-frame work falls outside the timed loops. Both the drag benchmark and
// its reference use it, so they move identical children under the same parent.
struct ScrollScene {
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
  std::shared_ptr<UIScrollView> view;
  std::vector<std::shared_ptr<Transform>> children;
  explicit ScrollScene(int n) {
    Engine::ResetForTests(clock);
    ResetWidgetsForTests();
    RegisterWidgetTypes();
    auto atlas = std::make_shared<UIAtlas>("bench");
    atlas->AddSprite({"item", 0, 0, 100, 40});
    auto go = GameObject::Create("Scroll");
    auto panel = go->AddComponent<UIPanel>();
    panel->setClipping(UIPanel::Clipping::SoftClip);
    panel->setBaseClipRegion({0, 0, 400, 800});
    view = go->AddComponent<UIScrollView>();
    view->movement = UIScrollView::Movement::Vertical;
    view->dragEffect = UIScrollView::DragEffect::None;
    for (int i = 0; i < n; ++i) {
      auto c = GameObject::Create("item");
      c->transform()->SetParent(go->transform(), false);
      // Rows are 40 apart, the height of the atlas sprite, so they touch without gaps: child 0
      // sits at y = 0, child 1 at -40, child 999 at -39960.
      c->transform()->setLocalPosition({0, -40.0f * static_cast<float>(i), 0});
      auto s = c->AddComponent<UISprite>();
      s->setAtlas(atlas);
      s->setSpriteName("item");
      children.push_back(c->transform());
    }
    clock->Advance(1.0 / 60);
    Engine::Instance().Step();
  }
  // The body runs before the members are released, so the engine and widget state are reset while
  // the scene still holds its view and child transforms.
  ~ScrollScene() {
    Engine::ResetForTests();
    ResetWidgetsForTests();
  }
};

// The scroll view's own work of a frame: the drag step and its LateUpdate (panel rebuilds are
// render_bench's).
void BM_ScrollViewDrag(benchmark::State& state) {
  ScrollScene scene(static_cast<int>(state.range(0)));
  // The direction flips after every iteration, so one iteration's 600 unit steps are undone by the
  // next and the drag does not run further away as the library adds iterations.
  float dir = 1;
  for (auto _ : state) {
    scene.view->Press(true);
    for (int f = 0; f < kFrames; ++f) {
      scene.view->Drag({0, dir});
      scene.view->LateUpdate();
    }
    scene.view->Press(false);
    dir = -dir;
  }
  // An item here is one frame, not one child, so the item rate does not grow with the child count.
  state.SetItemsProcessed(state.iterations() * kFrames);
}

// The reference reads and writes each child's own local position: with 1000 children, 600 frames
// make 600,000 position writes per iteration. Steps of 1 on whole-number positions are exact in
// float, so the way back restores the starting values.
void BM_MoveTransformsLoop(benchmark::State& state) {
  ScrollScene scene(static_cast<int>(state.range(0)));
  float dir = 1;
  for (auto _ : state) {
    for (int f = 0; f < kFrames; ++f)
      for (auto& t : scene.children) t->setLocalPosition(t->localPosition() + Vector3(0, dir, 0));
    dir = -dir;
  }
  state.SetItemsProcessed(state.iterations() * kFrames);
}

constexpr int kTweenUpdates = 1000;

// Every iteration starts from n fresh tweens, set up while the timer is paused. The 1000 updates
// of 1/60 s cover about 16.7 s of a duration of 1000, so no tween reaches its end and the number
// of live tweens stays at n throughout the timed part.
void BM_FloatTweens(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  std::vector<double> values(static_cast<size_t>(n));
  for (auto _ : state) {
    state.PauseTiming();
    tween::Tweens::ResetForTests();
    for (int i = 0; i < n; ++i) {
      // The setter keeps a raw pointer into values, which holds only because the vector gets its
      // full size before the loop and is never resized.
      double* slot = &values[static_cast<size_t>(i)];
      tween::Tweens::To(i, i + 100.0, 1000.0, [slot](double v) { *slot = v; });
    }
    state.ResumeTiming();
    for (int f = 0; f < kTweenUpdates; ++f) tween::Tweens::Update(1.0 / 60, 1.0 / 60);
    benchmark::DoNotOptimize(values.data());
  }
  // Drops the tweens while values is still alive; otherwise their setters would keep pointers to
  // freed memory.
  tween::Tweens::ResetForTests();
  state.SetItemsProcessed(state.iterations() * kTweenUpdates * n);
}

// Does the tween arithmetic with no tween objects: the same start and end values, the same step
// and one shared progress t. After 1000 updates t is about 0.0167, so out[i] ends near i + 1.67.
void BM_LerpArrays(benchmark::State& state) {
  const size_t n = static_cast<size_t>(state.range(0));
  std::vector<double> from(n), to(n), out(n);
  for (size_t i = 0; i < n; ++i) {
    from[i] = static_cast<double>(i);
    to[i] = static_cast<double>(i) + 100;
  }
  for (auto _ : state) {
    double t = 0;
    for (int f = 0; f < kTweenUpdates; ++f) {
      t += (1.0 / 60) / 1000.0;
      for (size_t i = 0; i < n; ++i) out[i] = from[i] + (to[i] - from[i]) * t;
      // Makes the compiler assume that out may be read after each update; without it the earlier
      // passes could be dropped, as the next pass overwrites them.
      benchmark::ClobberMemory();
    }
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * kTweenUpdates * static_cast<int64_t>(n));
}

// A recycled list: 20 wrap-content children over a vertical scroll view, scrolled 600 frames
// (each move wraps the children that left the span), against a plain loop doing the same
// wrap arithmetic on 20 positions.
constexpr int kWrapChildren = 20;

// Times MoveRelative on a scroll view whose content holds 20 wrapping children of size 50, a span
// of 1000. The 600 moves of 10 travel 6000 units, six spans, so wrapping recurs throughout an
// iteration and is not a rare event.
void BM_WrapContentScroll(benchmark::State& state) {
  auto clock = std::make_shared<ManualClock>();
  Engine::ResetForTests(clock);
  ResetWidgetsForTests();
  RegisterWidgetTypes();
  auto go = GameObject::Create("Scroll");
  auto panel = go->AddComponent<UIPanel>();
  panel->setClipping(UIPanel::Clipping::SoftClip);
  panel->setBaseClipRegion({0, 0, 400, 800});
  auto view = go->AddComponent<UIScrollView>();
  view->movement = UIScrollView::Movement::Vertical;
  auto content = GameObject::Create("Content");
  content->transform()->SetParent(go->transform(), false);
  auto wrap = content->AddComponent<UIWrapContent>();
  wrap->itemSize = 50;
  wrap->cullContent = false;
  int filled = 0;
  // The callback captures filled by reference, so the engine reset at the end has to come while
  // this function's locals still exist.
  wrap->onInitializeItem = [&filled](const std::shared_ptr<GameObject>&, int, int) { ++filled; };
  for (int i = 0; i < kWrapChildren; ++i) {
    auto c = GameObject::Create("item" + std::to_string(i));
    c->transform()->SetParent(content->transform(), false);
  }
  clock->Advance(1.0 / 60);
  Engine::Instance().Step();  // Start: the children are placed
  float dir = 10;
  for (auto _ : state) {
    for (int f = 0; f < kFrames; ++f) view->MoveRelative({0, dir, 0});
    dir = -dir;
  }
  benchmark::DoNotOptimize(filled);
  state.SetItemsProcessed(state.iterations() * kFrames);
  Engine::ResetForTests();
  ResetWidgetsForTests();
}

// Keeps only the numbers of the wrap: 20 positions, a moving centre and a count of refills. The
// start positions, 0 down to -950, and the step of 10 follow the item size and move used in the
// engine-side benchmark.
void BM_WrapArithmetic(benchmark::State& state) {
  std::vector<float> pos(kWrapChildren);
  for (int i = 0; i < kWrapChildren; ++i) pos[static_cast<size_t>(i)] = -50.0f * static_cast<float>(i);
  const float extents = 50.0f * kWrapChildren * 0.5f;
  float center = 0, dir = 10;
  int filled = 0;
  for (auto _ : state) {
    for (int f = 0; f < kFrames; ++f) {
      // Moving the content by +dir shifts the view centre by -dir in content coordinates.
      center -= dir;
      for (auto& p : pos) {
        const float d = p - center;
        // A position more than 500 from the centre jumps by the whole span of 1000 to the other
        // side. With the centre at -510, the child at 0 has d = 510 and moves to -1000, where d is
        // -490. A distance of exactly 500 stays put, and one jump per frame is enough because the
        // centre moves just 10.
        if (d < -extents) {
          p += extents * 2;
          ++filled;
        } else if (d > extents) {
          p -= extents * 2;
          ++filled;
        }
      }
      benchmark::ClobberMemory();
    }
    dir = -dir;
  }
  benchmark::DoNotOptimize(filled);
  state.SetItemsProcessed(state.iterations() * kFrames);
}

// Builds one root named List with n children, each with a single component. Both variants have the
// same objects, components and fields; only the value of scrollView differs, either a reference to
// List by name or null, so the time difference comes from that field.
std::string TemplateJson(int n, bool withReferences) {
  std::string s = R"({"name": "List", "components": [{"type": "UIPanel"}, {"type": "UIScrollView"}], "children": [)";
  for (int i = 0; i < n; ++i) {
    // The comma goes before every child but the first, since JSON allows no trailing comma.
    if (i) s += ",";
    s += R"({"name": "Item)" + std::to_string(i) + R"(", "components": [{"type": "UIDragScrollView", "fields": {"scrollView": )";
    s += withReferences ? R"({"object": "List"})" : "null";
    s += "}}]}";
  }
  return s + "]}";
}

void LoadTemplate(benchmark::State& state, bool withReferences) {
  Engine::ResetForTests();
  RegisterWidgetTypes();
  const std::string json = TemplateJson(static_cast<int>(state.range(0)), withReferences);
  for (auto _ : state) {
    auto roots = ObjectTree::Read(json, "bench");
    // SkipWithError does not leave the loop body, so the cleanup below has to test roots again.
    if (!roots) state.SkipWithError("the template did not load");
    benchmark::DoNotOptimize(roots);
    // Destroying the loaded roots is kept out of the measurement, yet must happen in each
    // iteration or the objects would pile up.
    state.PauseTiming();
    if (roots)
      for (auto& r : *roots) Object::DestroyImmediate(r);
    state.ResumeTiming();
  }
  Engine::ResetForTests();
}
void BM_TemplateWithReferences(benchmark::State& state) { LoadTemplate(state, true); }
void BM_TemplateWithoutReferences(benchmark::State& state) { LoadTemplate(state, false); }

// The argument becomes part of the reported name, as in BM_ScrollViewDrag/1000. The ratios in main
// refer to those full names, so a changed argument has to be changed there too.
BENCHMARK(BM_ScrollViewDrag)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MoveTransformsLoop)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FloatTweens)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LerpArrays)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WrapContentScroll)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WrapArithmetic)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TemplateWithReferences)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TemplateWithoutReferences)->Arg(1000)->Unit(benchmark::kMillisecond);

}  // namespace

// In each ratio the engine side is named first and its reference second, so a value above 1 means
// the engine side took longer.
int main(int argc, char** argv) {
  return benchratio::Main(
      argc, argv,
      {benchratio::Ratio{"scroll view drag (600 frames, 1000 children) / plain transform loop",
                         "BM_ScrollViewDrag/1000", "BM_MoveTransformsLoop/1000", 0, true},
       benchratio::Ratio{"10000 float tweens x 1000 updates / raw lerp loop", "BM_FloatTweens/10000",
                         "BM_LerpArrays/10000", 0, true},
       benchratio::Ratio{"recycled list of 20 wrap-content children, 600 moves / plain wrap arithmetic",
                         "BM_WrapContentScroll", "BM_WrapArithmetic", 0, true},
       benchratio::Ratio{"template with 1000 references / without", "BM_TemplateWithReferences/1000",
                         "BM_TemplateWithoutReferences/1000", 0, true}});
}
