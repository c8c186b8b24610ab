// Lua glue of the flying effects: FlyEffectManager.Instance with RegData, PlayPos, PlayXYZ,
// PlayTF and Clear. Arrival callbacks are Lua functions (nil for none), called with the
// transform that flew.
#include "engine/lua/Binding.h"
#include "engine/lua/LuaRef.h"
#include "engine/lua/Stack.h"
#include "engine/luaglue/BindingSets.h"
#include "engine/object/Transform.h"
#include "fx/FlyEffectManager.h"
#include "fx/FxBindings.h"

namespace {

using engine::lua::LuaFunction;
using TransformPtr = std::shared_ptr<engine::Transform>;

// Skipped once its Lua state has closed.
FlyEffect::CallBack FromLua(const LuaFunction& fn) {
  if (!fn) return nullptr;
  return [fn](const TransformPtr& tf) {
    if (fn.valid()) fn.call(Args({Value(tf)}));
  };
}

void RegisterFlyEffectManager(engine::lua::LuaState& s) {
  using M = FlyEffectManager;
  engine::lua::ClassBuilder<M>(s, "FlyEffectManager")
      .staticProperty("Instance", [] { return FlyEffectManager::InstancePtr(); })
      .method("RegData", [](M& m, int32_t type, TransformPtr target,
                            std::optional<std::string> particle) { m.RegData(type, target, particle.value_or("")); },
              engine::lua::Defaults(std::optional<std::string>()))
      .method("PlayPos", [](M& m, int32_t type, engine::Vector3 pos, LuaFunction cb) { m.PlayPos(type, pos, FromLua(cb)); },
              engine::lua::Defaults(LuaFunction()))
      .method("PlayXYZ", [](M& m, int32_t type, float x, float y, float z,
                            LuaFunction cb) { m.PlayXYZ(type, x, y, z, FromLua(cb)); },
              engine::lua::Defaults(LuaFunction()))
      .method("PlayTF", [](M& m, int32_t type, TransformPtr tf, LuaFunction cb,
                           int32_t maxPoint) { m.PlayTF(type, tf, FromLua(cb), maxPoint); })
      .method("Clear", [](M& m) { m.Clear(); });
}

}  // namespace

void AddFlyEffectBindings(engine::lua::BindingSets& sets) { sets.Add("FlyEffectManager", RegisterFlyEffectManager); }
