// Lua glue of TweenProgressBar: from, to, value, cachedProgress, Begin and the four
// current-value helpers.
#include "engine/lua/Binding.h"
#include "engine/luaglue/BindingSets.h"
#include "ui/list/UI2Types.h"
#include "ui/tween/TweenProgressBar.h"

namespace {

// The declared base is engine::Component, so UITweener's own members are not bound here. The value
// property goes through the accessors, so a read gives 0 and a write does nothing when no bar is
// found. Begin is registered as a function that takes the bar, since it creates or reuses the
// tween itself.
void RegisterTweenProgressBar(engine::lua::LuaState& s) {
  engine::lua::ClassBuilder<TweenProgressBar>(s, "TweenProgressBar")
      .base<engine::Component>()
      .field("from", &TweenProgressBar::from)
      .field("to", &TweenProgressBar::to)
      .field("cachedProgress", &TweenProgressBar::cachedProgress)
      .property(
          "value", [](TweenProgressBar& t) { return t.value(); }, [](TweenProgressBar& t, float v) { t.setValue(v); })
      .function("Begin", [](std::shared_ptr<engine::UIProgressBar> bar, float duration, float from,
                            float to) { return TweenProgressBar::Begin(bar, duration, from, to); })
      .method("SetStartToCurrentValue", [](TweenProgressBar& t) { t.SetStartToCurrentValue(); })
      .method("SetEndToCurrentValue", [](TweenProgressBar& t) { t.SetEndToCurrentValue(); })
      .method("SetCurrentValueToStart", [](TweenProgressBar& t) { t.SetCurrentValueToStart(); })
      .method("SetCurrentValueToEnd", [](TweenProgressBar& t) { t.SetCurrentValueToEnd(); });
}

}  // namespace

// Passes the function on without calling it, so adding the set binds nothing by itself.
void AddTweenProgressBarBindings(engine::lua::BindingSets& sets) { sets.Add("TweenProgressBar", RegisterTweenProgressBar); }
