// Flying effects: 100 particle flights of 40 steps each through FlyEffectManager (start, 41
// placing ticks, the callback tick and the tick that returns the effect to its pool) against a
// raw loop over plain structs that makes the same World2UIPosition calls, curve points and
// transform writes (goal <= 1.5x).
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "bench/BenchRatio.h"
#include "core/GameUtilsScene.h"
#include "core/Global.h"
#include "core/Services.h"
#include "engine/assets/Assets.h"
#include "engine/object/GameObject.h"
#include "engine/render/Camera.h"
#include "engine/render/ParticleSystem.h"
#include "engine/render/RenderTypes.h"
#include "engine/runtime/Clock.h"
#include "engine/runtime/Engine.h"
#include "fx/FlyEffectManager.h"
#include "fx/FxReset.h"
#include "fx/FxTypes.h"
#include "resources/PoolManager.h"
#include "resources/ResourceConfig.h"
#include "resources/ResourceManager.h"

namespace {

// Times a batch of pooled flying effects and, as the floor, the same path arithmetic done by hand.
// Both benchmarks first build a World, which resets the shared services and installs the cameras,
// the effect root, the target and a ready-made template; its destructor clears those globals
// again. StartOf gives both sides the same start points, and main pairs the two results by
// benchmark name. The manual clock is never advanced here, so flights progress by the number of
// Update calls and not by elapsed time.
constexpr int kFlights = 100;
constexpr int kSteps = 40;

using engine::Vector3;

// Scene and interface cameras, the effect root, a target and one loaded effect "coin".
struct World {
  std::shared_ptr<engine::ManualClock> clock = std::make_shared<engine::ManualClock>();
  // Keeps a reference to the template until the members are destroyed, which happens after the
  // resets in the destructor body.
  std::vector<std::shared_ptr<engine::AssetObject>> keep;
  std::shared_ptr<engine::GameObject> effectRoot, targetGo;
  // The resets must come before the first object is created: anything made earlier would belong to
  // the state being thrown away.
  World() {
    engine::Engine::ResetForTests(clock);
    ResetFxForTests();
    PoolManager::ResetForTests();
    ResourceManager::ResetForTests();
    engine::RegisterRenderTypes();
    RegisterFxTypes();
    Services::SetResources(ResourceManager::InstancePtr());
    auto main = Camera("Main", false);
    Global::mainCamera = std::static_pointer_cast<engine::Component>(main);
    auto ui = Camera("UI", true);
    GameUtils::SceneServices s;
    // The capture is by value, so the lambda itself shares ownership of the interface camera after
    // the local pointer is gone.
    s.uiCamera = [ui] { return ui; };
    GameUtils::SetSceneServices(s);
    effectRoot = engine::GameObject::Create("GameEffect");
    Global::gameEffect = effectRoot->transform();
    targetGo = engine::GameObject::Create("target");
    targetGo->transform()->setPosition({1, 2, 0});
    auto root = engine::GameObject::CreateTemplate("coin");
    root->AddComponent<engine::ParticleSystem>()->main().loop = false;
    auto tpl = std::make_shared<engine::Template>("coin", nullptr, root);
    keep.push_back(tpl);
    // The data map is filled by hand under "coin", the name BM_FlyEffectFlights registers, so the
    // effect is available without a bundle file.
    auto rc = ResourceManager::Instance().Add("coin", "", ".ab");
    auto map = std::make_shared<ResourceConfig::DataMap>();
    (*map)["coin"] = Value(std::static_pointer_cast<engine::Object>(tpl));
    rc->setData(map);
  }
  // Effects, pools and resources are cleared while the engine they were built on is still in
  // place; the engine goes last.
  ~World() {
    ResetFxForTests();
    PoolManager::ResetForTests();
    ResourceManager::ResetForTests();
    GameUtils::ResetSceneServicesForTests();
    Global::ResetForTests();
    Services::ResetForTests();
    engine::Engine::ResetForTests();
  }
  static std::shared_ptr<engine::Camera> Camera(const char* name, bool ortho) {
    auto go = engine::GameObject::Create(name);
    go->transform()->setPosition({0, 0, -10});
    auto cam = go->AddComponent<engine::Camera>();
    cam->setOrthographic(ortho);
    cam->setOrthographicSize(1);
    return cam;
  }
};

// Spreads the flights over a 10 by 10 grid with x and y from -5 to 4 at depth 5. The row uses
// integer division before the cast: i = 37 gives (2, -2, 5).
Vector3 StartOf(int i) { return Vector3(static_cast<float>(i % 10) - 5, static_cast<float>(i / 10) - 5, 5); }

void BM_FlyEffectFlights(benchmark::State& state) {
  World w;
  auto& fm = FlyEffectManager::Instance();
  fm.RegData(FlyEffectType::Exp, w.targetGo->transform(), "coin");
  int arrived = 0;
  for (auto _ : state) {
    for (int i = 0; i < kFlights; ++i)
      fm.PlayPos(FlyEffectType::Exp, StartOf(i), [&arrived](const std::shared_ptr<engine::Transform>&) { ++arrived; });
    // 40 + 3 = 43 ticks: 41 placements, one for the callback and one for the return to the pool.
    // With fewer, flights would carry over into the next iteration.
    for (int tick = 0; tick < kSteps + 3; ++tick) fm.Update();
  }
  // Guards the measurement: a flight still listed or a missing arrival means the loop timed less
  // work than the raw one, so the result is rejected.
  if (!fm.flyEftList().empty() || arrived != kFlights * static_cast<int>(state.iterations()))
    state.SkipWithError("the flights did not end on schedule");
}
BENCHMARK(BM_FlyEffectFlights);

// The same conversions, curve points and writes over plain structs and the same transforms.
struct RawFlight {
  std::shared_ptr<engine::Transform> tf;
  Vector3 start, offset;
  // Number of the next placement; divided by kSteps it is the curve parameter, so 10 gives 0.25.
  int index;
};
void BM_RawFlights(benchmark::State& state) {
  World w;
  std::vector<RawFlight> flights;
  for (int i = 0; i < kFlights; ++i) {
    auto go = engine::GameObject::Create("coin");
    go->transform()->SetParent(w.effectRoot->transform(), false);
    flights.push_back(RawFlight{go->transform(), StartOf(i), Vector3(0.5f, 5, 0), 0});
  }
  auto target = w.targetGo->transform();
  for (auto _ : state) {
    for (auto& f : flights) {
      f.index = 0;
      f.tf->setPosition(GameUtils::World2UIPosition(f.start));
    }
    // The bound is inclusive: index 0 places the effect at the start and index 40 gives t = 1, the
    // target end of the curve.
    for (int step = 0; step <= kSteps; ++step) {
      for (auto& f : flights) {
        // Both points are converted again at each step although they do not change. Moving this
        // out of the loop would lower the floor and make the ratio stricter than its goal assumes.
        const Vector3 p0 = GameUtils::World2UIPosition(f.start);
        const Vector3 p1 = GameUtils::World2UIPosition(f.start + f.offset);
        const float t = static_cast<float>(f.index) / static_cast<float>(kSteps);
        f.tf->setPosition(GameUtils::GetBezier2Pos(p0, p1, target->position(), t));
        ++f.index;
      }
    }
    benchmark::DoNotOptimize(flights.back().tf->position());
  }
}
BENCHMARK(BM_RawFlights);

}  // namespace

int main(int argc, char** argv) {
  return benchratio::Main(argc, argv,
                          {benchratio::Ratio{"100 flights x 40 steps through FlyEffectManager / a raw loop making the "
                                             "same World2UIPosition calls",
                                             "BM_FlyEffectFlights", "BM_RawFlights", 1.5, true}});
}
