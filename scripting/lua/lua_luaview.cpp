// Lua glue of LuaView and LuaValueInfo.
#include "engine/lua/Binding.h"
#include "engine/object/GameObject.h"
#include "engine/value/ScriptError.h"
#include "engine/widgets/UITexture.h"
#include "scripting/lua/LuaView.h"
#include "scripting/lua/LuaViewUIHost.h"
#include "scripting/lua/ScriptBindings.h"
#include "ui/list/ScrollController.h"

namespace {

// Views made from a script come from make_shared, so Lua and C++ share ownership and either side
// may let go first. The two isLanguageText and canShowLoadLevelUpUI fields can be written from
// Lua; MGameObject, Layer and LuaName have a getter only. Layer crosses as a plain int32, so
// scripts compare it with numbers.
void RegisterLuaView(engine::lua::LuaState& s) {
  engine::lua::ClassBuilder<LuaView>(s, "LuaView")
      .factory([](std::string name) { return std::make_shared<LuaView>(name); })
      .function("LoadLuaViewResource", [](std::string module) { LuaView::LoadLuaViewResource(module); })
      .method("GetViewHeight", [](const LuaView& v) { return v.GetViewHeight(); })
      .method("CreateBlurBackground",
              [](LuaView& v, std::shared_ptr<engine::UITexture> w) { v.CreateBlurBackground(std::move(w)); })
      .method("CreateBlurBackgroundForFull",
              [](LuaView& v, std::shared_ptr<engine::UITexture> w, std::shared_ptr<engine::GameObject> o) {
                v.CreateBlurBackgroundForFull(std::move(w), std::move(o));
              })
      .method("DestoryBlurBackground", [](LuaView& v) { v.DestoryBlurBackground(); })
      .field("isLanguageText", &LuaView::isLanguageText)
      .field("canShowLoadLevelUpUI", &LuaView::canShowLoadLevelUpUI)
      .property("MGameObject", [](const LuaView& v) { return v.MGameObject(); })
      .property("Layer", [](const LuaView& v) { return static_cast<int32_t>(v.Layer()); })
      .property("LuaName", [](const LuaView& v) { return v.LuaName(); });
  // The empty constructor lets a script make a blank entry and then fill its four fields, all of
  // which can be read and written.
  engine::lua::ClassBuilder<LuaValueInfo>(s, "LuaValueInfo")
      .constructor<>()
      .field("name", &LuaValueInfo::name)
      .field("valueType", &LuaValueInfo::valueType)
      .field("valueStr", &LuaValueInfo::valueStr)
      .field("isValue", &LuaValueInfo::isValue);
  // The list's write-only NowView takes a Lua view (nil clears it); the list's class itself
  // comes with the UI's glue.
  engine::lua::ClassBuilder<ScrollController>(s, "ScrollController")
      .property(
          "NowView",
          [](const ScrollController&) -> bool {
            // The builder wants a getter beside the setter, so this one exists only to raise.
            // Since the call doesn't return, the declared bool is never produced.
            errors::InvalidOperation("ScrollController.NowView is write-only");
          },
          [](ScrollController& c, std::shared_ptr<LuaView> v) { c.NowView(luaviewui::Wrap(std::move(v))); });
}

}  // namespace

// One set carries three classes, so a state that skips "LuaView" also loses LuaValueInfo and the
// list's NowView.
void AddLuaViewBindings(engine::lua::BindingSets& sets) { sets.Add("LuaView", RegisterLuaView); }
