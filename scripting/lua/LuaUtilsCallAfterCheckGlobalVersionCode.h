#pragma once
// The second host facade: members added in later client versions, which scripts call only
// after checking the client version. It keeps the install id (preference "guid") and two
// process-wide values shared with the SDK interface and the root object.
#include <memory>
#include <string>
#include <vector>

#include "engine/math/Math.h"
#include "engine/value/Value.h"

namespace engine {
class Component;
class GameObject;
class Shader;
}  // namespace engine

class LuaUtilsCallAfterCheckGlobalVersionCode {
 public:
  // The SDK's sub-application id (set by the SDK interface from its login answer).
  static inline std::string sub_app_id;
  // While true, going to the background schedules no local notifications; the root object
  // sets it back to false when the app returns.
  static inline bool blockAppPause = false;

  // The install id: the cached one, else the preference "guid", else a new random id as
  // 32 lower-case hexadecimal digits in groups 8-4-4-4-12, stored under "guid".
  static std::string GetGUID();
  // Destroys the pool of template id (unload takes no part).
  static void RemoveResource(const std::string& id, bool unload = true);
  static void Repair();
  // Drops the connection and login data and shows the restart dialog, whose confirm
  // reloads the game.
  static void ForceNetRestart();
  static void SendTranslate(const std::string& url, int32_t channel, int32_t msgId, int32_t outTime = 5);
  static std::vector<std::string> GetUIManagerShowList();
  // A plain capture of the next UI frame into the UI camera's capture component's cacheTexture
  // (the scene-change view's background). NullReferenceException without that component.
  static void Screenshot();
  static std::shared_ptr<engine::Shader> FindShader(const std::string& name);
  static void FixCameraColor();
  static std::vector<std::shared_ptr<engine::Component>> GetComponentsInChildren(
      const std::shared_ptr<engine::GameObject>& parent, const std::string& componentType, bool includeInActive);
  static engine::Vector3 GetUICameraLastHitPoint();
  static std::string GetActiveSceneName();
  // Binds the scene camera at cameraPath to the first timeline output named tranceName;
  // nothing without a director.
  static void BindCastleSceneCGCamera(const std::shared_ptr<engine::Component>& director, const std::string& tranceName,
                                      const std::string& cameraPath);
  static std::shared_ptr<engine::Component> GetCinemachineBodyComponent(const std::shared_ptr<engine::Component>& virCamera);
  static void SetCinemaBrainTransPattern(const std::shared_ptr<engine::Component>& brain, int32_t style, float time);

  static void ResetForTests();

 private:
  static inline std::string _guid;
};
