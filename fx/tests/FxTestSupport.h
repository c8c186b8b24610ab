#pragma once
// Shared fixture of the effects tests: a reset engine with a manual clock, the device profile,
// platform, quality presets, preferences and the effects singletons put back after each test.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/math/Math.h"
#include "engine/runtime/TestSupport.h"
#include "resources/ResourcesManager.h"

namespace engine {
class Template;
namespace lua {
class LuaState;
}
}  // namespace engine

namespace fxtest {

// A facade loader that records the loading-task counts it is given; synchronous loads find
// the assets placed in `assets` by path.
class RecordingLoader : public ResourcesLoaderBase {
 public:
  std::vector<int32_t> taskCounts;
  std::map<std::string, std::shared_ptr<engine::AssetObject>> assets;
  void Init(const std::string&, const std::string&, int32_t) override {}
  std::shared_ptr<engine::AssetObject> LoadResources(const std::string& path, const std::string&, const std::string&,
                                                     AssetLoadedEvents) override {
    auto it = assets.find(path);
    return it == assets.end() ? nullptr : it->second;
  }
  Result AsyncLoadResources(const std::string&, const std::string&, const std::string&, LoadPriority,
                            AssetLoadedEvents) override {
    return nullptr;
  }
  using ResourcesLoaderBase::AsyncLoadResources;
  std::shared_ptr<engine::AssetObject> LoadSpriteFromAtlas(const std::string&, const std::string&,
                                                           const std::string&, AssetLoadedEvents) override {
    return nullptr;
  }
  Result AsyncLoadSpriteFromAtlas(const std::string&, const std::string&, const std::string&, LoadPriority,
                                  AssetLoadedEvents) override {
    return nullptr;
  }
  void UnloadResources(const std::shared_ptr<engine::AssetObject>&) override {}
  void UnloadBundleByName(const std::string&) override {}
  void OnUpdate() override {}
  void RecycleLoader(const Result&) override {}
  void Release() override {}
  void SetLoadingTaskCnt(int32_t cnt) override { taskCounts.push_back(cnt); }
};

// Component-wise closeness of the vectors the geometry tests compare.
inline void ExpectNear(const engine::Vector2& a, const engine::Vector2& b, float eps = 1e-5f) {
  EXPECT_NEAR(a.x, b.x, eps);
  EXPECT_NEAR(a.y, b.y, eps);
}
inline void ExpectNear(const engine::Vector3& a, const engine::Vector3& b, float eps = 1e-4f) {
  EXPECT_NEAR(a.x, b.x, eps);
  EXPECT_NEAR(a.y, b.y, eps);
  EXPECT_NEAR(a.z, b.z, eps);
}

class FxTest : public engine::EngineTest {
 protected:
  void SetUp() override;
  void TearDown() override;
};

// Registers resource `id` holding a particle effect template `id` with one non-looping system;
// `keep` holds the template (the registry's values hold objects weakly).
void AddParticleTemplate(const std::string& id, std::vector<std::shared_ptr<engine::Template>>& keep);

// A Lua state with the engine's and the effects layer's bindings.
std::unique_ptr<engine::lua::LuaState> FxLua();

}  // namespace fxtest
