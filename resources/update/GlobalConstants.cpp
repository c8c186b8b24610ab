/*
 * Holds the built-in addresses of the content update and chooses by OnLineUrlLogin which one
 * callers get. The flag and the addresses are read on each call, so a change shows at the next
 * call.
 */
#include "resources/update/GlobalConstants.h"

#include "core/GameConfig.h"
#include "core/GameUtils.h"

#ifndef GAMECORE_ASSET_TEST_URL
#define GAMECORE_ASSET_TEST_URL "http://127.0.0.1:8080/"
#endif
#ifndef GAMECORE_GAME_UPDATE_URL
#define GAMECORE_GAME_UPDATE_URL "http://127.0.0.1:8080/clientsettings.xml"
#endif
#ifndef GAMECORE_GAME_STORE_URL
#define GAMECORE_GAME_STORE_URL "http://127.0.0.1:8080/store"
#endif
#ifndef GAMECORE_GM_REPORT_URL
#define GAMECORE_GM_REPORT_URL "http://127.0.0.1:8080/gmlog"
#endif

std::string GlobalConstants::AssetTestUrl = GAMECORE_ASSET_TEST_URL;
std::string GlobalConstants::GameUpdateUrl = GAMECORE_GAME_UPDATE_URL;
std::string GlobalConstants::GameStoreUrl = GAMECORE_GAME_STORE_URL;
std::string GlobalConstants::gmReportUrl = GAMECORE_GM_REPORT_URL;

// The position identifies the step, from 0 for the SDK login to 7 for the loaded scene; inserting
// an entry would shift the later ones.
const std::array<const char*, 8> GlobalConstants::loadingUploadType = {
    "SDK登录", "SDK登录返回", "确定热更", "热更完成", "开始加载needRes资源", "完成加载needRes资源", "开始加载场景资源", "完成加载场景资源",
};

std::string GlobalConstants::GetAssetUrl() {
  return GameConfigManager::Instance().OnLineUrlLogin ? AssetOnlineUrl : AssetTestUrl;
}

std::string GlobalConstants::GetUpdateUrl() {
  std::string url = GameConfigManager::Instance().OnLineUrlLogin ? std::string() : GameUpdateUrl;
  GameUtils::Log("sdk----------GameUpdateUrl----" + url);
  return url;
}

// The initial values are repeated by hand, so a default changed in the header has to be changed
// here as well. The two const name arrays need no reset.
void GlobalConstants::ResetForTests() {
  HttpConnectTimeOut = 0;
  HttpTimeOut = 10;
  AssetTestUrl = GAMECORE_ASSET_TEST_URL;
  AssetOnlineUrl.clear();
  GameUpdateUrlOnline.clear();
  GameUpdateUrl = GAMECORE_GAME_UPDATE_URL;
  GameStoreUrl = GAMECORE_GAME_STORE_URL;
  gmReportUrl = GAMECORE_GM_REPORT_URL;
  ClientVersion.clear();
  AssetVersion = 1;
  ExcelDataVersion = 1;
  FileListVersion = 1;
  isReload = false;
  initializeState = InitializeState::None;
}
