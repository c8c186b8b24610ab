#pragma once
// LuaDBHelper: the server clock and date texts, the scene state, the scene camera's zoom and
// touch state, configuration texts, the selected server and the download state, for Lua
// and for native callers.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/math/Math.h"

class LuaDBHelper {
 public:
  static int32_t SysTime();
  static double SysTimeMS();
  static std::string ServerTime();
  static std::string NextDayTime();
  static int32_t NextDayTimeSecond();
  // The selected game server's id as a decimal integer; 0 when it does not parse.
  static int32_t ServerCode();
  static bool Downloading();

  // "HH:mm:ss" when isHMS, else "yyyy-MM-dd HH:mm:ss", of the server timestamp time.
  static std::string GetDisplayDate(int32_t time, bool isHMS);
  static std::string GetDisplayDateByFormat(int32_t time, const std::string& format);
  static int32_t GetSceneState();
  static int32_t GetPrevStateScene();
  static void SetSceneState(int32_t state);
  // The scale of the controller the scripts keep in Global.sceneCtrl; raises without one.
  static float GetCameraScale();
  // A finger is down or was lifted less than delayTime seconds ago; true without a controller.
  static bool IsTouch(float delayTime);
  // HexUtils.GridToWorld of the cell as the ground position (px, 0, py).
  static engine::Vector3 GetMapGridPosition(int32_t posX, int32_t posY);
  static std::optional<std::vector<std::string>> GetConfigText(const std::string& name);
  static std::optional<std::vector<std::string>> GetTerrainTreeCfgText(const std::string& name);
  static bool IsUseSdk();
  static void OpenFaq();

  static void ResetForTests();
};
