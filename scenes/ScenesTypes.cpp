#include "scenes/ScenesTypes.h"

#include "engine/object/TypeRegistry.h"
#include "scenes/CameraShake.h"
#include "scenes/SceneController.h"
#include "scenes/SceneControllerVariants.h"
#include "scenes/SceneInputManager.h"

void RegisterScenesTypes() {
  auto& r = engine::TypeRegistry::Instance();
  r.Register<SceneController>("SceneController", "MonoBehaviour");
  r.Register<SceneControllerIn2dMode>("SceneControllerIn2dMode", "SceneController");
  r.Register<SceneControllerInOrthographicMode>("SceneControllerInOrthographicMode", "SceneController");
  r.Register<SceneInputManager>("SceneInputManager", "MonoBehaviour");
  r.Register<CameraShake>("CameraShake", "MonoBehaviour")
      .Field("range", &CameraShake::range)
      .Field("shakeTime", &CameraShake::shakeTime)
      .Field("shakeInterval", &CameraShake::shakeInterval);
}
