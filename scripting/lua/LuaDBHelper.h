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

// What the facade asks of the world scene's camera controller (Global.sceneCtrl). The world
// scenes register it while a controller exists; without one there is no controller.
class ISceneCameraControl {
 public:
  virtual ~ISceneCameraControl() = default;
  virtual float GetScale() = 0;
  // A finger is down or was lifted less than delayTime seconds ago.
  virtual bool IsTouch(float delayTime) = 0;
};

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
  // Raises without a scene camera controller.
  static float GetCameraScale();
  // True without a scene camera controller.
  static bool IsTouch(float delayTime);
  // HexUtils.GridToWorld of the cell as the ground position (px, 0, py).
  static engine::Vector3 GetMapGridPosition(int32_t posX, int32_t posY);
  static std::optional<std::vector<std::string>> GetConfigText(const std::string& name);
  static std::optional<std::vector<std::string>> GetTerrainTreeCfgText(const std::string& name);
  static bool IsUseSdk();
  static void OpenFaq();

  static void SetSceneCameraControl(std::shared_ptr<ISceneCameraControl> control);
  static void ResetForTests();
};
