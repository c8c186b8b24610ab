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
#include "engine/object/TypeRegistry.h"
#include "fx/FxReset.h"
#include "fx/FxTypes.h"
#include "resources/AssetsManager.h"
#include "resources/LoadManager.h"
#include "resources/ResourceManager.h"
#include "resources/SystemMemory.h"

namespace fxtest {

namespace {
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

void FxTest::SetUp() {
  engine::EngineTest::SetUp();
  ResetAll();
  engine::RegisterRenderTypes();
  RegisterFxTypes();
  Services::SetResources(ResourceManager::InstancePtr());
}

void FxTest::TearDown() {
  ResetAll();
  engine::EngineTest::TearDown();
}

}  // namespace fxtest
