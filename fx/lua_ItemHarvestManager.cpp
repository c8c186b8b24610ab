// Lua glue of the reward icons: ItemHarvestManager.Instance and ItemHarvestManager.New, with
// Play, PlayItem (from a transform or a position), PlayForUnit, PlayChest (an icon, or a drop
// from a position), PlayEffect and RemoveEffect. Sprite, atlas and quality names may be nil.
#include "engine/lua/Binding.h"
#include "engine/lua/Stack.h"
#include "engine/luaglue/BindingSets.h"
#include "engine/object/GameObject.h"
#include "engine/object/Transform.h"
#include "fx/FxBindings.h"
#include "fx/ItemHarvestManager.h"

namespace {

using TransformPtr = std::shared_ptr<engine::Transform>;
using GameObjectPtr = std::shared_ptr<engine::GameObject>;
using OptString = std::optional<std::string>;

// A nil name reaches the manager as an empty string, so the manager cannot tell a missing name
// from an empty one.
std::string Str(const OptString& s) { return s.value_or(""); }

void RegisterItemHarvestManager(engine::lua::LuaState& s) {
  using M = ItemHarvestManager;
  // The constructor lets a script make managers of its own beside the shared one that Instance
  // returns. PlayItem is registered twice with nine arguments each, so only the type of the
  // second, a transform or a position, tells the two forms apart. The two PlayChest forms differ
  // in count, six arguments against two.
  engine::lua::ClassBuilder<M>(s, "ItemHarvestManager")
      .constructor<>()
      .staticProperty("Instance", [] { return ItemHarvestManager::InstancePtr(); })
      .method("Play",
              [](M& m, TransformPtr target, TransformPtr item, int32_t quality, OptString sprite, OptString atlas,
                 int32_t value, std::string pool, std::string temp) {
                // Quality is a number here and in the longer PlayChest form and is passed on
                // unchanged, while PlayItem takes it as a name that may be nil. The pool and temp
                // arguments are plain strings without a nil form.
                m.Play(target, item, quality, Str(sprite), Str(atlas), value, pool, temp);
              })
      .method("PlayItem",
              [](M& m, TransformPtr target, TransformPtr from, OptString quality, OptString sprite, OptString atlas,
                 int32_t index, int32_t total, std::string pool, std::string temp) {
                m.PlayItem(target, from, Str(quality), Str(sprite), Str(atlas), index, total, pool, temp);
              })
      .method("PlayItem",
              [](M& m, TransformPtr target, engine::Vector3 position, OptString quality, OptString sprite,
                 OptString atlas, int32_t index, int32_t total, std::string pool, std::string temp) {
                // The start is a position copied at the time of the call, so this form needs no
                // source transform and does not follow one.
                m.PlayItem(target, position, Str(quality), Str(sprite), Str(atlas), index, total, pool, temp);
              })
      .method("PlayForUnit",
              [](M& m, TransformPtr target, TransformPtr item, GameObjectPtr obj) { m.PlayForUnit(target, item, obj); })
      .method("PlayChest",
              [](M& m, TransformPtr target, TransformPtr item, int32_t quality, OptString sprite, OptString atlas,
                 int32_t value) { m.PlayChest(target, item, quality, Str(sprite), Str(atlas), value); })
      .method("PlayChest", [](M& m, TransformPtr target, engine::Vector3 start) { m.PlayChest(target, start); })
      .method("PlayEffect", [](M& m, std::string effectName, TransformPtr target, TransformPtr start, float offsety,
                               float speed) { m.PlayEffect(effectName, target, start, offsety, speed); })
      .method("RemoveEffect", [](M& m, GameObjectPtr obj, std::string temp) { m.RemoveEffect(obj, temp); });
}

}  // namespace

void AddItemHarvestBindings(engine::lua::BindingSets& sets) {
  // The set has the same name as the class it registers, and this one set carries both Instance
  // and the constructor.
  sets.Add("ItemHarvestManager", RegisterItemHarvestManager);
}
