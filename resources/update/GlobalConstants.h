#pragma once
// GlobalConstants: the static settings of the content update: the list-request time-outs, the
// asset-server choice, the versions of the local version record and the analytics step names
// used around the update. Main thread only.
//
// The built-in addresses are build settings (GAMECORE_ASSET_TEST_URL, GAMECORE_GAME_UPDATE_URL,
// GAMECORE_GAME_STORE_URL, GAMECORE_GM_REPORT_URL); by default they name the local development
// servers. Anything may replace them at run time (the client settings replace GameStoreUrl).
#include <array>
#include <cstdint>
#include <string>

enum class InitializeState : uint8_t {
  None = 60,
  SDKInitSucceed = 65,
  StartUpdateRes = 70,
  StartUpdateExcelData = 80,
  UpdateComplete = 95,
  GetNoticeComplete = 96,
  SDKLoginSucceed = 97,
  LobbyLoginSucceed = 100,
};

struct GlobalConstants {
  // In declared order.
  static inline float HttpConnectTimeOut = 0;  // no separate connect limit for the list requests
  static inline float HttpTimeOut = 10;        // total time-out of the list requests
  static std::string AssetTestUrl;
  static inline std::string AssetOnlineUrl;  // the content root of the login reply
  static inline std::string GameUpdateUrlOnline;
  static std::string GameUpdateUrl;
  static std::string GameStoreUrl;
  static std::string gmReportUrl;
  static inline std::string ClientVersion;  // game version of the local version record
  static inline int32_t AssetVersion = 1;
  static inline int32_t ExcelDataVersion = 1;
  static inline int32_t FileListVersion = 1;
  static inline const std::array<const char*, 2> AdjustLogEventName = {"start_update", "end_update"};
  static const std::array<const char*, 8> loadingUploadType;
  static inline bool isReload = false;
  static inline InitializeState initializeState = InitializeState::None;

  // AssetOnlineUrl when the build configuration's OnLineUrlLogin is set, else AssetTestUrl.
  static std::string GetAssetUrl();
  // "" when OnLineUrlLogin is set, else GameUpdateUrl; logs "sdk----------GameUpdateUrl----"
  // followed by the result.
  static std::string GetUpdateUrl();
  static float GetHttpConnectionTimeOut() { return HttpConnectTimeOut; }
  static float GetHttpTimeOut() { return HttpTimeOut; }

  // Every field back to its initial value (tests).
  static void ResetForTests();
};
