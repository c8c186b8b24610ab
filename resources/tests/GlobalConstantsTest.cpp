#include "resources/update/GlobalConstants.h"

#include <gtest/gtest.h>

#include "core/GameConfig.h"
#include "core/Services.h"
#include "resources/ResourceManager.h"

namespace {

class GlobalConstantsTest : public ::testing::Test {
 protected:
  void TearDown() override {
    GlobalConstants::ResetForTests();
    GameConfigManager::ResetForTests();
  }
};

TEST_F(GlobalConstantsTest, AssetAndUpdateAddressFollowTheOnlineSwitch) {
  GlobalConstants::AssetTestUrl = "http://test.example/";
  GlobalConstants::AssetOnlineUrl = "https://cdn.example/";
  GlobalConstants::GameUpdateUrl = "http://test.example/settings.xml";
  GameConfigManager::Instance().OnLineUrlLogin = false;
  EXPECT_EQ(GlobalConstants::GetAssetUrl(), "http://test.example/");
  EXPECT_EQ(GlobalConstants::GetUpdateUrl(), "http://test.example/settings.xml");
  GameConfigManager::Instance().OnLineUrlLogin = true;
  EXPECT_EQ(GlobalConstants::GetAssetUrl(), "https://cdn.example/");
  EXPECT_EQ(GlobalConstants::GetUpdateUrl(), "");
}

TEST_F(GlobalConstantsTest, RegistryAnswersTheClientVersionOfTheVersionRecord) {
  ResourceManager::Install();
  GlobalConstants::ClientVersion = "100";
  EXPECT_EQ(Services::Resources().ClientVersion(), "100");
  Services::ResetForTests();
}

}  // namespace
