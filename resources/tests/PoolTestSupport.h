#pragma once
// Fixture of the pool, template-registry and texture-loader tests: a clean resource registry on
// a device that releases (2 GB), a facade loader that records unloads, recording effect and
// load-queue services, and helpers that register loaded templates and textures.
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/GameUtilsScene.h"
#include "engine/assets/Assets.h"
#include "engine/assets/Resources.h"
#include "engine/render/Texture.h"
#include "resources/AssetType.h"
#include "resources/ImageManager.h"
#include "resources/PoolInstantiater.h"
#include "resources/PoolManager.h"
#include "resources/PrefabManager.h"
#include "resources/PrefabSpriteAssetManager.h"
#include "resources/ResourceManager.h"
#include "resources/SystemMemory.h"
#include "resources/TextureLoadManager.h"
#include "resources/tests/ResTestSupport.h"

namespace restest {


class RegistryFixture : public ResTest {
 protected:
  void SetUp() override {
    ResTest::SetUp();
    ResetAll();
    SystemMemory::SetMBForTests(2048);
    unloads = std::make_shared<UnloadRecorder>();
    ResourcesManager::instance().SetLoader(unloads);
    effects = std::make_shared<coretest::FakeEffects>();
    Services::SetEffects(effects);
    queue = std::make_shared<coretest::FakeLoadQueue>();
    Services::SetLoadQueue(queue);
  }
  void TearDown() override {
    ResetAll();
    assets.clear();
    SystemMemory::SetMBForTests(std::nullopt);
    ResTest::TearDown();
  }

 public:
  static void ResetAll() {
    PoolInstantiater::ResetForTests();
    PoolManager::ResetForTests();
    PrefabManager::ResetForTests();
    PrefabSpriteAssetManager::ResetForTests();
    TextureLoadManager::ResetForTests();
    ImageManager::ResetForTests();
    GameUtils::ResetSceneServicesForTests();
    ResourceManager::ResetForTests();
    engine::Resources::ResetForTests();
  }

  ResourceManager& reg() { return ResourceManager::Instance(); }

  // A template asset whose root is named name, with one child "child".
  static std::shared_ptr<engine::Template> MakeTemplate(const std::string& name) {
    auto root = engine::GameObject::CreateTemplate(name);
    auto child = engine::GameObject::CreateTemplate("child");
    child->transform()->SetParent(root->transform(), false);
    return std::make_shared<engine::Template>(name, nlohmann::ordered_json::object(), root);
  }
  // Registers package as kind with the loaded object obj under id (id = package by default).
  std::shared_ptr<ResourceConfig> Register(const std::string& package, const std::shared_ptr<engine::Object>& obj,
                                           AssetType kind = AssetType::GameUI, std::string id = "") {
    auto rc = reg().Find(package);
    if (!rc) rc = reg().AddNew(package, AssetTypeName(kind));
    auto map = rc->dataMap() ? nullptr : std::make_shared<ResourceConfig::DataMap>();
    if (map) rc->setData(map);
    (*rc->dataMap())[id.empty() ? package : id] = Value(obj);
    assets.push_back(obj);  // the registry's values are weak; a loaded bundle would hold the asset
    return rc;
  }
  std::shared_ptr<engine::Template> RegisterTemplate(const std::string& name, AssetType kind = AssetType::GameUI) {
    auto t = MakeTemplate(name);
    Register(name, t, kind);
    return t;
  }
  int32_t Refs(const std::string& id) {
    auto rc = reg().Find(id);
    return rc ? rc->GetReferenceCount() : -1;
  }

  std::vector<std::shared_ptr<engine::Object>> assets;
  std::shared_ptr<UnloadRecorder> unloads;
  std::shared_ptr<coretest::FakeEffects> effects;
  std::shared_ptr<coretest::FakeLoadQueue> queue;
};

}  // namespace restest
