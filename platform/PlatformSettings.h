#pragma once
// Build settings of the Android side: the package path of the game's Java bridge class, the
// engine's player class (whose static "currentActivity" is the running activity) and the
// store page opened by PlatformCommon::OpenComment (followed by the application identifier),
// and the publisher's FAQ host (reached over HTTPS) with the game code its pages expect.
#include <string>

struct PlatformSettings {
  static inline std::string customInterfaceClass = "org.Engine.Util.CustomInterface";
  static inline std::string playerClass = "org.Engine.Player.EnginePlayer";
  static inline std::string storePage = "https://play.google.com/store/apps/details?id=";
  static inline std::string faqHost = "127.0.0.1:8443";
  static inline std::string faqGameCode = "gamecore";
  static constexpr const char* sdkUtilClass = "org.Engine.Util.SdkUtil";
  static constexpr const char* appActivityClass = "org.Engine.Util.AppActivity";
};
