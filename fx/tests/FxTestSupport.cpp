/*
 * Prepares and restores the process-wide state that the effects tests share, and builds the two
 * things they need most: a particle template found through the resource registry and a Lua state
 * with bindings. The fixture runs the same reset before and after a test, then registers types and
 * services anew, so the helpers are meant to be called after SetUp.
 */
#include "fx/tests/FxTestSupport.h"

#include "core/Global.h"
#include "core/Services.h"
#include "engine/runtime/Application.h"
#include "engine/runtime/DeviceProfile.h"
#include "engine/runtime/PlayerPrefs.h"
#include "engine/render/Material.h"
#include "engine/render/RenderSettings.h"
#include "engine/render/RenderTypes.h"
#include "core/Message.h"
#include "resources/PoolManager.h"
#include "core/ConfigManager.h"
#include "core/GameUtilsScene.h"
#include "core/Singleton.h"
#include "engine/assets/AssetBundle.h"
#include "engine/assets/Assets.h"
#include "engine/lua/LuaState.h"
#include "engine/luaglue/BindingSets.h"
#include "engine/object/GameObject.h"
#include "engine/render/ParticleSystem.h"
#include "resources/ResourceConfig.h"
#include "engine/object/TypeRegistry.h"
#include "fx/FxBindings.h"
#include "fx/FxReset.h"
#include "fx/FxTypes.h"
#include "resources/AssetsManager.h"
#include "resources/LoadManager.h"
#include "resources/ResourceManager.h"
#include "resources/SystemMemory.h"

namespace fxtest {

namespace {
// Puts singletons and static overrides back to their defaults. A new singleton that keeps state
// between tests belongs in this list, or one test's leftovers can change the next one's result.
void ResetAll() {
  engine::DeviceProfile::ResetForTests();
  engine::Application::ResetForTests();
  engine::QualitySettings::ResetForTests();
  engine::Shader::ResetForTests();
  engine::PlayerPrefs::ResetForTests();
  SystemMemory::SetMBForTests(std::nullopt);
  ResourcesManager::ResetForTests();
  ResourceManager::ResetForTests();
  LoadManager::ResetForTests();
  Singleton<AssetsManager>::ResetForTests();
  ConfigManager::ResetForTests();
  GameUtils::ResetSceneServicesForTests();
  engine::AssetBundle::ResetForTests();
  engine::TypeRegistry::ResetForTests();
  Services::ResetForTests();
  Global::ResetForTests();
  ResetFxForTests();
  Message::Instance().ResetForTests();
  PoolManager::ResetForTests();
}
}  // namespace

// Registration follows the reset because ResetAll also resets the type registry and the services.
// The resource manager is fetched after its own reset, so the services get the current instance.
void FxTest::SetUp() {
  engine::EngineTest::SetUp();
  ResetAll();
  engine::RegisterRenderTypes();
  RegisterFxTypes();
  Services::SetResources(ResourceManager::InstancePtr());
}

// Mirrors SetUp: the upper layers are reset first, while the engine fixture is still set up.
void FxTest::TearDown() {
  ResetAll();
  engine::EngineTest::TearDown();
}

void AddParticleTemplate(const std::string& id, std::vector<std::shared_ptr<engine::Template>>& keep) {
  auto root = engine::GameObject::CreateTemplate(id);
  root->AddComponent<engine::ParticleSystem>()->main().loop = false;
  keep.push_back(std::make_shared<engine::Template>(id, nullptr, root));
  auto rc = ResourceManager::Instance().Find(id);
  // An existing entry is reused, so adding the same id twice replaces its data instead of adding a
  // second entry.
  if (!rc) rc = ResourceManager::Instance().Add(id, "", ".ab");
  // The map has one asset, stored under the resource's own id. Its value does not own the
  // template, so the caller's keep list must outlive every use of the effect.
  auto map = std::make_shared<ResourceConfig::DataMap>();
  (*map)[id] = Value(std::static_pointer_cast<engine::Object>(keep.back()));
  rc->setData(map);
}

std::unique_ptr<engine::lua::LuaState> FxLua() {
  engine::lua::BindingSets sets;
  engine::lua::AddEngineBindings(sets);
  AddFxBindings(sets);
  auto lua = std::make_unique<engine::lua::LuaState>();
  // The binding sets are local and end with this function; the caller owns only the returned
  // state.
  sets.RegisterAll(*lua);
  return lua;
}

}  // namespace fxtest
