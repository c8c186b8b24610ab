/*
 * Makes the UI's component types known to the type registry in one call, language components first
 * and the UI's own component families last.
 */
#include "ui/UITypes.h"

#include "core/LanguageComponents.h"
#include "engine/object/TypeRegistry.h"
#include "ui/lists2/Lists2Types.h"
#include "ui/widgets2/Widgets2Types.h"
#include "ui/list/UI2Types.h"

void RegisterUITypes() {
  RegisterLanguageComponents();
  auto& r = engine::TypeRegistry::Instance();
  r.Register<UISkipUI>("UISkipUI", "MonoBehaviour");
  RegisterLists2Types();
  RegisterWidgets2Types();
  RegisterUI2Types();
}
