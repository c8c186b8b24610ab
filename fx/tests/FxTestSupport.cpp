#include "fx/tests/FxTestSupport.h"

#include "core/Global.h"
#include "core/Services.h"
#include "engine/runtime/Application.h"
#include "engine/runtime/DeviceProfile.h"
#include "engine/runtime/PlayerPrefs.h"
#include "engine/render/Material.h"
#include "engine/render/RenderSettings.h"
#include "fx/FxReset.h"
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
  Services::ResetForTests();
  Global::ResetForTests();
  ResetFxForTests();
}
}  // namespace

void FxTest::SetUp() {
  engine::EngineTest::SetUp();
  ResetAll();
}

void FxTest::TearDown() {
  ResetAll();
  engine::EngineTest::TearDown();
}

}  // namespace fxtest
