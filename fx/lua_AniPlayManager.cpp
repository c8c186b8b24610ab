// Lua glue of the timed UI animations: AniPlayManager.Instance with AddAni, RemoveAni, Play,
// RemoveCallback, and AniPlayManager.AniCallback, which makes a callback from a Lua function.
#include "engine/lua/Binding.h"
#include "engine/lua/LuaRef.h"
#include "engine/lua/Stack.h"
#include "engine/luaglue/BindingSets.h"
#include "fx/AniPlayManager.h"
#include "fx/FxBindings.h"

namespace {

using engine::lua::LuaFunction;

// A Lua callback called with the animation's length; skipped once its Lua state has closed.
AniPlayManager::AniCallback FromLua(const LuaFunction& fn) {
  if (!fn) return nullptr;
  return [fn](float delayTime) {
    if (fn.valid()) fn.call(Args({Value(delayTime)}));
  };
}

void RegisterAniPlayManager(engine::lua::LuaState& s) {
  using M = AniPlayManager;
  engine::lua::ClassBuilder<M>(s, "AniPlayManager")
      .staticProperty("Instance", [] { return AniPlayManager::InstancePtr(); })
      .function("AniCallback", [](LuaFunction fn) { return fn; })
      .method("AddAni", [](M& m, std::shared_ptr<engine::Transform> tf) { return m.AddAni(tf); })
      .method("RemoveAni", [](M& m, int32_t code) { m.RemoveAni(code); })
      .method("Play", [](M& m, int32_t code, bool forward, LuaFunction cb,
                         Value param) { m.Play(code, forward, FromLua(cb), param); },
              engine::lua::Defaults(Value()))
      .method("RemoveCallback", [](M& m, int32_t code) { m.RemoveCallback(code); });
}

}  // namespace

void AddAniPlayBindings(engine::lua::BindingSets& sets) { sets.Add("AniPlayManager", RegisterAniPlayManager); }
