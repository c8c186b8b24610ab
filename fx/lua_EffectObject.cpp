// Lua glue of the attachment points and the skeletal animation starter: HangPoints
// (GetHangPointByIndex, GetHangPointByName, hangPoints) and SpineAnimation (PlayAni).
#include "engine/lua/Binding.h"
#include "engine/luaglue/BindingSets.h"
#include "engine/object/Transform.h"
#include "fx/EffectObject.h"
#include "fx/FxBindings.h"

namespace {

using engine::lua::ClassBuilder;
using TransformPtr = std::shared_ptr<engine::Transform>;

void RegisterHangPoints(engine::lua::LuaState& s) {
  using H = HangPoints;
  ClassBuilder<H>(s, "HangPoints")
      .base<engine::Component>()
      .method("GetHangPointByIndex", [](H& h, int32_t index) { return h.GetHangPointByIndex(index); })
      .method("GetHangPointByName", [](H& h, std::string name) { return h.GetHangPointByName(name); })
      .property(
          "hangPoints",
          [](const H& h) {
            // Reading builds a new list, so changing that list does not change the component; a
            // script has to assign the whole list back. A point that no longer exists stays in the
            // list as null, which keeps the positions equal to those in hangPoints.
            std::vector<TransformPtr> out;
            out.reserve(h.hangPoints.size());
            for (const auto& p : h.hangPoints) out.push_back(p.lock());
            return out;
          },
          [](H& h, std::vector<TransformPtr> points) {
            // Assigning replaces the whole list and does not append; an empty list clears it.
            h.hangPoints.assign(points.begin(), points.end());
          });
}

void RegisterSpineAnimation(engine::lua::LuaState& s) {
  using A = SpineAnimation;
  // PlayAni has no default arguments declared, so the index, the name and the loop flag are all
  // spelled out by the script.
  ClassBuilder<A>(s, "SpineAnimation")
      .base<engine::Component>()
      .method("PlayAni", [](A& a, int32_t index, std::string name, bool isLoop) { a.PlayAni(index, name, isLoop); });
}

}  // namespace

void AddEffectObjectBindings(engine::lua::BindingSets& sets) {
  sets.Add("HangPoints", RegisterHangPoints);
  sets.Add("SpineAnimation", RegisterSpineAnimation);
}
