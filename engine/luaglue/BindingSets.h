#pragma once
// The one registrar of Lua binding sets. Each subsystem adds its sets (the glue of its
// classes, in lua_<name>.cpp files) under a name; a host state, the script host's or luarun's,
// registers every set in the order they were added. Adding a name again replaces that set
// in place, so a subsystem can add its sets more than once without doubling them.
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "engine/lua/LuaState.h"

namespace engine::lua {

class BindingSets {
 public:
  using Register = std::function<void(LuaState&)>;

  void Add(const std::string& name, Register fn);
  bool Has(const std::string& name) const;
  std::vector<std::string> Names() const;
  // Registers every set into the state, in the order the names were first added.
  void RegisterAll(LuaState& state) const;

 private:
  std::vector<std::pair<std::string, Register>> sets_;
};

// The engine classes' glue: "GameObject", "Component", "Transform", "LuaLooper", then the
// widgets (AddWidgetBindings).
void AddEngineBindings(BindingSets& sets);
// The widget toolkit's glue: "UIWidget", "UILabel", "UISprite", "UITexture", "UIAtlas", "UIProgressBar", "UISlider" and
// "UIEventListener" (its event slots take Lua functions).
void AddWidgetBindings(BindingSets& sets);

}  // namespace engine::lua
