#include "scenes/ScenesTypes.h"

#include "engine/object/TypeRegistry.h"
#include "scenes/SceneController.h"

void RegisterScenesTypes() {
  auto& r = engine::TypeRegistry::Instance();
  r.Register<SceneController>("SceneController", "MonoBehaviour");
}
