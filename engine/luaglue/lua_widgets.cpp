// Lua glue of the widget toolkit classes a Lua view touches: the widget base (size, depth,
// colour), labels (text), sprites (atlas, sprite name), textures, atlases, progress bars and
// sliders (value) and the per-object event listener, whose slots take Lua functions as delegates (see LuaDelegate.h).
#include "engine/lua/Binding.h"
#include "engine/luaglue/BindingSets.h"
#include "engine/luaglue/LuaDelegate.h"
#include "engine/object/GameObject.h"
#include "engine/widgets/UICamera.h"
#include "engine/widgets/UIProgressBar.h"
#include "engine/widgets/UILabel.h"
#include "engine/widgets/UISprite.h"
#include "engine/widgets/UITexture.h"
#include "engine/widgets/UIWidget.h"

namespace engine::lua {
namespace {

using engine::UIEventListener;
using GameObjectPtr = std::shared_ptr<engine::GameObject>;

// Each class comes after its base: UIWidget before the label, sprite and texture, UIProgressBar
// before UISlider. Keep that order when adding a class. Writes go through the widgets' own
// setters, not straight to fields.
void RegisterWidgets(LuaState& s) {
  ClassBuilder<engine::UIAtlas>(s, "UIAtlas").base<engine::Object>();
  ClassBuilder<engine::UIWidget>(s, "UIWidget")
      .base<engine::Component>()
      .property(
          "width", [](const engine::UIWidget& w) { return w.width(); }, [](engine::UIWidget& w, int v) { w.setWidth(v); })
      .property(
          "height", [](const engine::UIWidget& w) { return w.height(); },
          [](engine::UIWidget& w, int v) { w.setHeight(v); })
      .property(
          "depth", [](const engine::UIWidget& w) { return w.depth(); }, [](engine::UIWidget& w, int v) { w.setDepth(v); })
      .property(
          "color", [](const engine::UIWidget& w) { return w.color(); },
          [](engine::UIWidget& w, engine::Color c) { w.setColor(c); })
      .property(
          "alpha", [](const engine::UIWidget& w) { return w.alpha(); }, [](engine::UIWidget& w, float a) { w.setAlpha(a); })
      .method("SetDimensions", [](engine::UIWidget& w, int width, int height) { w.SetDimensions(width, height); })
      .method("MakePixelPerfect", [](engine::UIWidget& w) { w.MakePixelPerfect(); });
  // Only the label's own properties are listed. Size, depth and colour come through the UIWidget
  // base, which is how a script can set lb.width on a label.
  ClassBuilder<engine::UILabel>(s, "UILabel")
      .base<engine::UIWidget>()
      .property(
          "text", [](const engine::UILabel& l) { return l.text(); },
          [](engine::UILabel& l, std::string t) { l.setText(t); })
      .property(
          "fontSize", [](const engine::UILabel& l) { return l.fontSize(); },
          [](engine::UILabel& l, int v) { l.setFontSize(v); });
  // The atlas crosses as a shared pointer, so a script hands over an atlas object, while
  // spriteName is plain text. isValid has no setter.
  ClassBuilder<engine::UISprite>(s, "UISprite")
      .base<engine::UIWidget>()
      .property(
          "atlas", [](const engine::UISprite& sp) { return sp.atlas(); },
          [](engine::UISprite& sp, std::shared_ptr<engine::UIAtlas> a) { sp.setAtlas(a); })
      .property(
          "spriteName", [](const engine::UISprite& sp) { return sp.spriteName(); },
          [](engine::UISprite& sp, std::string n) { sp.setSpriteName(n); })
      .property(
          "fillAmount", [](const engine::UISprite& sp) { return sp.fillAmount(); },
          [](engine::UISprite& sp, float f) { sp.setFillAmount(f); })
      .property("isValid", [](const engine::UISprite& sp) { return sp.isValid(); });
  ClassBuilder<engine::UITexture>(s, "UITexture").base<engine::UIWidget>();
  ClassBuilder<engine::UIProgressBar>(s, "UIProgressBar")
      .base<engine::Component>()
      .property(
          "value", [](const engine::UIProgressBar& b) { return b.value(); },
          [](engine::UIProgressBar& b, float v) { b.setValue(v); });
  // Adds no members of its own; a slider's value is read and written through the UIProgressBar
  // property.
  ClassBuilder<engine::UISlider>(s, "UISlider").base<engine::UIProgressBar>();
}

// One event slot as a read-write property holding a Lua function (nil clears the slot).
template <class Slot, class... A>
void EventSlot(ClassBuilder<UIEventListener>& b, const char* name, Slot UIEventListener::*slot) {
  // Built once per slot and copied into the setter, so a closed-state warning can name the slot,
  // for example "UIEventListener.onClick".
  const std::string what = std::string("UIEventListener.") + name;
  // The getter finds the stored delegate by its exact type, LuaDelegate<A...>. Getter and setter
  // must therefore use the same A... pack; with a different one the slot would read as empty
  // although it holds a Lua function.
  b.property(
      name, [slot](const UIEventListener& l) { return LuaFunctionOf<Slot, A...>(l.*slot); },
      [slot, what](UIEventListener& l, LuaFunction fn) {
        // A nil from Lua arrives as an invalid function. Wrapping it would leave the slot
        // non-empty and make it log a closed-state warning when fired, so the slot is reset
        // instead. Each assignment makes a new delegate, with its own log-once flag.
        if (fn.valid()) l.*slot = LuaDelegate<A...>(std::move(fn), what);
        else l.*slot = nullptr;
      });
}

void RegisterEventListener(LuaState& s) {
  // The builder is a named local because EventSlot takes it by reference and adds one property per
  // call.
  ClassBuilder<UIEventListener> b(s, "UIEventListener");
  b.base<engine::Component>()
      .function("Get", [](GameObjectPtr go) { return UIEventListener::Get(go); })
      .field("parameter", &UIEventListener::parameter);
  // The types after the slot type are the arguments the Lua handler receives, in order, and must
  // fit the slot's signature: here just the object, for onPress also a bool.
  EventSlot<UIEventListener::VoidDelegate, GameObjectPtr>(b, "onClick", &UIEventListener::onClick);
  EventSlot<UIEventListener::BoolDelegate, GameObjectPtr, bool>(b, "onPress", &UIEventListener::onPress);
  // The second argument is a Value, so the handler can be given whatever kind of value the script
  // put in the listener's parameter field.
  EventSlot<UIEventListener::ParamDelegate, GameObjectPtr, Value>(b, "onClickParam", &UIEventListener::onClickParam);
}

}  // namespace

void AddWidgetBindings(BindingSets& sets) {
  sets.Add("Widgets", RegisterWidgets);
  sets.Add("UIEventListener", RegisterEventListener);
}

}  // namespace engine::lua
