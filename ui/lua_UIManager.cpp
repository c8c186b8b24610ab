// Lua glue of the view manager: UIManager.Instance with ShowLuaNew, Hide and IsShow.
#include "engine/lua/Binding.h"
#include "engine/luaglue/BindingSets.h"
#include "ui/UIManager.h"

namespace {

void RegisterUIManager(engine::lua::LuaState& s) {
  using M = UIManager;
  // Instance is read through a getter, so script does not hold a pointer fixed at registration.
  // ShowLuaNew has two overloads, and leaving out the data passes empty Args.
  engine::lua::ClassBuilder<M>(s, "UIManager")
      .staticProperty("Instance", [] { return UIManager::InstancePtr(); })
      .method("ShowLuaNew", [](M& m, std::string name) { m.ShowLuaNew(name, Args::Empty()); })
      .method("ShowLuaNew", [](M& m, std::string name, Args data) { m.ShowLuaNew(name, data); })
      .method("Hide", [](M& m, std::string name) { m.Hide(name); })
      .method("IsShow", [](M& m, std::string name) { return m.IsShow(name); });
}

}  // namespace

// RegisterUIManager is local to this unit, so this function is how it gets into the binding sets.
void AddUIManagerBindings(engine::lua::BindingSets& sets) { sets.Add("UIManager", RegisterUIManager); }
