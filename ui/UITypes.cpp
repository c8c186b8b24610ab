#include "ui/UITypes.h"

#include "core/LanguageComponents.h"
#include "engine/object/TypeRegistry.h"
#include "ui/AniPlayManager.h"
#include "ui/BlurBackground.h"
#include "ui/lists2/Lists2Types.h"

void RegisterUITypes() {
  RegisterLanguageComponents();
  auto& r = engine::TypeRegistry::Instance();
  r.Register<UISkipUI>("UISkipUI", "MonoBehaviour");
  r.Register<CreateBlurBackground>("CreateBlurBackground", "MonoBehaviour");
  r.Register<AniPlayManager>("AniPlayManager", "MonoBehaviour");
  RegisterLists2Types();
}
