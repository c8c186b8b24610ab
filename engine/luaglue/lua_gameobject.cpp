// Lua glue of the scene object classes: GameObject, Component, Transform and the looper.
#include "engine/lua/Binding.h"
#include "engine/luaglue/BindingSets.h"
#include "engine/luaglue/LuaLooper.h"
#include "engine/object/GameObject.h"
#include "engine/object/Transform.h"

namespace engine::lua {
namespace {

// The lambdas given to function take no receiver, so Lua calls them with a dot, as in
// GameObject.Find(path), while those given to method take the object and are called with a colon.
// activeSelf has only a getter; a script changes it through SetActive.
void RegisterGameObject(LuaState& s) {
  ClassBuilder<engine::GameObject>(s, "GameObject")
      .base<engine::Object>()
      .factory([](std::string name) { return engine::GameObject::Create(name); })
      .property("transform", [](const engine::GameObject& g) { return g.transform(); })
      .property("activeSelf", [](const engine::GameObject& g) { return g.activeSelf(); })
      .property("activeInHierarchy", [](const engine::GameObject& g) { return g.activeInHierarchy(); })
      .method("SetActive", [](engine::GameObject& g, bool v) { g.SetActive(v); })
      .method("GetComponent", [](const engine::GameObject& g, std::string type) { return g.GetComponent(type); })
      .function("Find", [](std::string path) { return engine::GameObject::Find(path); })
      .function("Destroy", [](std::shared_ptr<engine::GameObject> g) { engine::Object::Destroy(g); })
      .function("DestroyImmediate", [](std::shared_ptr<engine::GameObject> g) { engine::Object::DestroyImmediate(g); });
}

// Registers three classes under one set name, each after the class it names as its base: Transform
// and LuaLooper both build on Component.
void RegisterComponent(LuaState& s) {
  ClassBuilder<engine::Component>(s, "Component")
      .base<engine::Object>()
      .property("gameObject", [](const engine::Component& c) { return c.gameObject(); })
      .property("transform", [](const engine::Component& c) { return c.transform(); })
      .method("GetComponent",
              [](const engine::Component& c, std::string type) -> std::shared_ptr<engine::Component> {
                // The owner can be null, so it is tested before use; the script then gets nil
                // instead of a call through a null pointer.
                auto go = c.gameObject();
                return go ? go->GetComponent(type) : nullptr;
              });
  // Only localPosition and position get a setter. Scripts can read parent and childCount but can't
  // assign them here.
  ClassBuilder<engine::Transform>(s, "Transform")
      .base<engine::Component>()
      .property("parent", [](const engine::Transform& t) { return t.parent(); })
      .property("childCount", [](const engine::Transform& t) { return t.childCount(); })
      .property(
          "localPosition", [](const engine::Transform& t) { return t.localPosition(); },
          [](engine::Transform& t, engine::Vector3 v) { t.setLocalPosition(v); })
      .property(
          "position", [](const engine::Transform& t) { return t.position(); },
          [](engine::Transform& t, engine::Vector3 v) { t.setPosition(v); })
      .method("Find", [](const engine::Transform& t, std::string path) { return t.Find(path); })
      .method("GetChild", [](const engine::Transform& t, int i) { return t.GetChild(i); });
  ClassBuilder<LuaLooper>(s, "LuaLooper")
      .base<engine::Component>()
      .property("ticks", [](const LuaLooper& l) { return l.ticks(); });
}

}  // namespace

// The order matters because RegisterAll follows it: the widget classes name Component as a base,
// so the Component set goes in before them.
void AddEngineBindings(BindingSets& sets) {
  sets.Add("GameObject", RegisterGameObject);
  // This name also covers Transform and LuaLooper, so adding "Component" again replaces the glue
  // of all three together.
  sets.Add("Component", RegisterComponent);
  AddWidgetBindings(sets);
}

}  // namespace engine::lua
