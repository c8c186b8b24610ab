// Lua glue of the sprite-sheet animations: AnimationManager (Instance, Create, Add, Remove,
// RemoveAnimation), the plain frame-clock runner BaseAnimation that Lua builds and ticks itself,
// and SimpleAnimation. Actions and frame types are passed as their numbers.
#include "engine/lua/Binding.h"
#include "engine/lua/LuaRef.h"
#include "engine/lua/Stack.h"
#include "engine/luaglue/BindingSets.h"
#include "engine/object/Transform.h"
#include "fx/AnimationManager.h"
#include "fx/FxBindings.h"
#include "fx/SimpleAnimation.h"

namespace {

using engine::lua::ClassBuilder;
using engine::lua::Defaults;
using engine::lua::LuaFunction;
using Anim = std::shared_ptr<SimpleAnimation>;

// A Lua callback given the callback data; skipped once its Lua state has closed.
BaseAnimation::AnimationPlayCompleteCallBack FromLua(const LuaFunction& fn) {
  // An empty function becomes a null callback instead of a wrapper that does nothing, so the
  // receiver can tell that none was given.
  if (!fn) return nullptr;
  return [fn](const Value& data) {
    if (fn.valid()) fn.call(Args({data}));
  };
}

// Only the low 8 bits of the number survive: 257 becomes 1 and -1 becomes 255. The result is not
// checked against the values of the enum, so scripts must pass valid numbers. FrameTypeOf converts
// in the same way.
ActionType ActionOf(int32_t v) { return static_cast<ActionType>(static_cast<uint8_t>(v)); }
FrameType FrameTypeOf(int32_t v) { return static_cast<FrameType>(static_cast<uint8_t>(v)); }

void RegisterAnimationManager(engine::lua::LuaState& s) {
  using M = AnimationManager;
  // Instance has a getter only, so scripts cannot replace the manager, and the getter asks for it
  // again on each read. Remove takes the animation object itself, while RemoveAnimation takes its
  // string id.
  ClassBuilder<M>(s, "AnimationManager")
      .staticProperty("Instance", [] { return AnimationManager::InstancePtr(); })
      .method("Create", [](M& m, bool isDefault) { return m.Create(isDefault); })
      .method("Add", [](M& m, Anim a) { m.Add(a); })
      .method("Remove", [](M& m, Anim a) { m.Remove(a); })
      .method("RemoveAnimation", [](M& m, std::string id) { m.RemoveAnimation(id); });
}

// The lambdas take a BaseAnimation whatever class the builder is for, so B only has to offer
// method and property.
template <class B>
void BaseMembers(B& b) {
  using A = BaseAnimation;
  // The forms of one name differ in argument count: Play takes none or five, Stop takes none or a
  // frame. CurrentFrame goes through its accessor functions, while isPlay and state read and write
  // the fields directly.
  b.method("Play", [](A& a) { a.Play(); })
      .method("Play", [](A& a, float space, int32_t total, int32_t plays, int32_t current,
                         int32_t call) { a.Play(space, total, plays, current, call); })
      .method("Stop", [](A& a) { a.Stop(); })
      .method("Stop", [](A& a, int32_t frame) { a.Stop(frame); })
      .method("Update", [](A& a, float time) { a.Update(time); })
      .method("Dispose", [](A& a) { a.Dispose(); })
      .property("isPlay", [](const A& a) { return a.isPlay; }, [](A& a, bool v) { a.isPlay = v; })
      .property("state", [](const A& a) { return a.state; }, [](A& a, bool v) { a.state = v; })
      .property("CurrentFrame", [](const A& a) { return a.CurrentFrame(); },
                [](A& a, int32_t v) { a.setCurrentFrame(v); });
}

void RegisterBaseAnimation(engine::lua::LuaState& s) {
  ClassBuilder<BaseAnimation> b(s, "BaseAnimation");
  // Lua may leave out either function. The default is an empty LuaFunction, which FromLua turns
  // into a null callback. The object is made as a shared pointer, so Lua can hold it while C++
  // code holds it too.
  b.factory([](LuaFunction complete,
               LuaFunction toFrame) { return std::make_shared<BaseAnimation>(FromLua(complete), FromLua(toFrame)); },
            Defaults(LuaFunction(), LuaFunction()));
  BaseMembers(b);
}

void RegisterSimpleAnimation(engine::lua::LuaState& s) {
  using A = SimpleAnimation;
  // The four Play forms take 0, 7, 6 and 5 arguments, so the count tells them apart; the
  // seven-argument form is the six-argument one with an id in front. The five-argument form names
  // BaseAnimation::Play explicitly to get past the Play overloads of SimpleAnimation. LayerName,
  // PlayComplete and PlayToFrame can in effect only be written: reading them gives an empty string
  // or an empty function, whatever was set before.
  ClassBuilder<A>(s, "SimpleAnimation")
      .template base<BaseAnimation>()
      .method("Play", [](A& a) { a.Play(); })
      .method("Play", [](A& a, std::string id, int32_t action, int32_t dir, bool flip, int32_t plays, int32_t ft,
                         int32_t call) { a.Play(id, ActionOf(action), dir, flip, plays, FrameTypeOf(ft), call); })
      .method("Play", [](A& a, int32_t action, int32_t dir, bool flip, int32_t plays, int32_t ft,
                         int32_t call) { a.Play(ActionOf(action), dir, flip, plays, FrameTypeOf(ft), call); })
      .method("Play", [](A& a, float space, int32_t total, int32_t plays, int32_t current,
                         int32_t call) { a.BaseAnimation::Play(space, total, plays, current, call); })
      .property("ATransform", [](const A& a) { return a.ATransform(); },
                [](A& a, std::shared_ptr<engine::Transform> tf) { a.setATransform(tf); })
      .property("LayerName", [](const A&) { return std::string(); }, [](A& a, std::string n) { a.setLayerName(n); })
      .property("PlayComplete", [](const A&) { return LuaFunction(); },
                [](A& a, LuaFunction fn) { a.setPlayComplete(FromLua(fn)); })
      .property("PlayToFrame", [](const A&) { return LuaFunction(); },
                [](A& a, LuaFunction fn) { a.setPlayToFrame(FromLua(fn)); });
}

}  // namespace

void AddAnimationBindings(engine::lua::BindingSets& sets) {
  // Each registration function receives the Lua state it fills and keeps nothing between calls, so
  // it can serve more than one state. BaseAnimation is added ahead of SimpleAnimation, which names
  // it as its base.
  sets.Add("AnimationManager", RegisterAnimationManager);
  sets.Add("BaseAnimation", RegisterBaseAnimation);
  sets.Add("SimpleAnimation", RegisterSimpleAnimation);
}
