// Scene-object pools: 10,000 gets and returns of one template through PoolManager (name-based
// get, activated, then AddToPool under the pool root) against instantiating the same template
// 10,000 times (and destroying each copy, so that both runs keep the scene the same size). The
// pool first hands out 1,000 distinct instances, so the handed-out record the gets consult
// holds 1,000 entries: its "each instance once" test must stay constant-time.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "bench/BenchRatio.h"
#include "engine/assets/Assets.h"
#include "engine/runtime/Clock.h"
#include "engine/runtime/Engine.h"
#include "resources/PoolManager.h"
#include "resources/ResourceManager.h"
#include "resources/SystemMemory.h"

namespace {

constexpr int kOps = 10000;
constexpr int kDistinct = 1000;

// A small UI-like template: a root with three children, one of them with a child.
std::shared_ptr<engine::Template> MakeTemplate(const std::string& name) {
  auto root = engine::GameObject::CreateTemplate(name);
  std::shared_ptr<engine::GameObject> last;
  for (const char* child : {"bg", "label", "icon"}) {
    last = engine::GameObject::CreateTemplate(child);
    last->transform()->SetParent(root->transform(), false);
  }
  auto leaf = engine::GameObject::CreateTemplate("frame");
  leaf->transform()->SetParent(last->transform(), false);
  return std::make_shared<engine::Template>(name, nlohmann::ordered_json::object(), root);
}

struct World {
  std::shared_ptr<engine::ManualClock> clock = std::make_shared<engine::ManualClock>();
  std::shared_ptr<engine::Template> tpl;
  World() {
    engine::Engine::ResetForTests(clock);
    PoolManager::ResetForTests();
    ResourceManager::ResetForTests();
    SystemMemory::SetMBForTests(2048);
    tpl = MakeTemplate("Cell");
    auto rc = ResourceManager::Instance().AddNew("Cell", "GameUI");
    auto map = std::make_shared<ResourceConfig::DataMap>();
    (*map)["Cell"] = Value(std::static_pointer_cast<engine::Object>(tpl));
    rc->setData(map);
  }
  ~World() {
    PoolManager::ResetForTests();
    ResourceManager::ResetForTests();
    engine::Engine::ResetForTests();
  }
};

void BM_PoolGetReturn(benchmark::State& state) {
  World w;
  auto& pm = PoolManager::Instance();
  pm.InitPreRes(AssetType::GameUI, "Cell", kDistinct);
  for (auto _ : state) {
    for (int i = 0; i < kOps; ++i) {
      auto go = pm.GetAtPool("Cell", nullptr);
      benchmark::DoNotOptimize(go.get());
      pm.AddToPool("Cell", go);
    }
  }
  if (pm.HandedOutCount("Cell") != static_cast<size_t>(kDistinct) || pm.PoolCount("Cell") != static_cast<size_t>(kDistinct))
    state.SkipWithError("the pool did not keep its instances");
  state.SetItemsProcessed(state.iterations() * kOps);
}
BENCHMARK(BM_PoolGetReturn)->Unit(benchmark::kMillisecond);

void BM_InstantiateEach(benchmark::State& state) {
  World w;
  for (auto _ : state) {
    for (int i = 0; i < kOps; ++i) {
      auto go = w.tpl->Instantiate();
      benchmark::DoNotOptimize(go.get());
      engine::Object::DestroyImmediate(go);
    }
  }
  state.SetItemsProcessed(state.iterations() * kOps);
}
BENCHMARK(BM_InstantiateEach)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  return benchratio::Main(argc, argv,
                          {benchratio::Ratio{"10,000 pool gets and returns / 10,000 instantiations of the template",
                                             "BM_PoolGetReturn", "BM_InstantiateEach", 0.5, true}});
}
