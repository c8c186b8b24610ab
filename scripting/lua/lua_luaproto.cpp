// Lua glue of LuaProto and of LuaUtils' hook members.
#include <map>

#include "engine/lua/Binding.h"
#include "fx/FxBindings.h"
#include "scenes/ScenesBindings.h"
#include "scripting/lua/LuaProto.h"
#include "scripting/lua/LuaUtils.h"
#include "scripting/lua/ScriptBindings.h"
#include "ui/list/UI2Types.h"
#include "ui/UIManager.h"

// LuaProto.data as read from Lua: the body pushed straight as a Lua string (nil when none),
// without an intermediate copy; every packet's handler reads it.
struct ProtoDataView {
  const Bytes* body;  // null shows nil
};

// LuaProto.FilterProto as read from Lua: a table mapping each exempt id to itself, so that
// FilterProto[id] is the id when it is exempt and nil otherwise. Each read is a fresh table;
// the filter itself changes only through AddFilterProto and its siblings.
struct FilterMapView {
  const std::map<uint16_t, uint16_t>* filter;
};

namespace engine::lua {
template <>
struct Stack<ProtoDataView> {
  static constexpr bool kValue = true;
  static void push(lua_State* L, const ProtoDataView& v) {
    if (!v.body) {
      lua_pushnil(L);
      return;
    }
    lua_pushlstring(L, reinterpret_cast<const char*>(v.body->data()), v.body->size());
  }
};
template <>
struct Stack<FilterMapView> {
  static constexpr bool kValue = true;
  static void push(lua_State* L, const FilterMapView& v) {
    lua_createtable(L, 0, static_cast<int>(v.filter->size()));
    for (const auto& [id, same] : *v.filter) {
      Stack<uint16_t>::push(L, id);
      Stack<uint16_t>::push(L, same);
      lua_rawset(L, -3);
    }
  }
};
}  // namespace engine::lua

namespace {

using engine::lua::StaticBuilder;

void RegisterLuaProto(engine::lua::LuaState& s) {
  StaticBuilder(s, "LuaProto")
      .property(
          "data",
          [] { return ProtoDataView{LuaProto::Body()}; },
          [](Value v) {
            if (v.isNull()) {
              LuaProto::SetData(std::nullopt);
              return;
            }
            if (!v.is(Value::Kind::String)) errors::Argument("LuaProto.data must be a string or nil");
            const std::string& text = v.asString();
            LuaProto::SetData(Bytes(text.begin(), text.end()));
          })
      .property("Empty", [] { return LuaProto::Empty(); })
      .property("FilterProto", [] { return FilterMapView{&LuaProto::filterProto}; })
      .property("checkedTime", [] { return LuaProto::checkedTime; }, [](float v) { LuaProto::checkedTime = v; })
      .property("maxcheckedTime", [] { return LuaProto::maxcheckedTime; }, [](float v) { LuaProto::maxcheckedTime = v; })
      .property("logTime", [] { return LuaProto::logTime; }, [](float v) { LuaProto::logTime = v; })
      .property("openRecord", [] { return LuaProto::openRecord; }, [](bool v) { LuaProto::openRecord = v; })
      .function("Send", [](uint16_t id, bool isWait, int32_t step, int32_t parser) { return LuaProto::Send(id, isWait, step, parser); })
      .function("ResetLuaHandlerFun", [] { LuaProto::ResetLuaHandlerFun(); })
      .function("AddFilterProto", [](uint16_t id) { LuaProto::AddFilterProto(id); })
      .function("RemoveFilterProto", [](uint16_t id) { LuaProto::RemoveFilterProto(id); })
      .function("ClearFilterProto", [] { LuaProto::ClearFilterProto(); })
      .function("AddRecordSend", [](uint16_t id) { LuaProto::AddRecordSend(id); })
      .function("RemoveRecordSend", [](uint16_t id) { LuaProto::RemoveRecordSend(id); })
      .function("ClearRecordSend", [] { LuaProto::ClearRecordSend(); })
      .function("AddGmLogProto", [](uint16_t id) { LuaProto::AddGmLogProto(id); })
      .function("AddGmLogTime", [](uint16_t id) { LuaProto::AddGmLogTime(id); })
      .function("SendGMLog", [](uint16_t id) { LuaProto::SendGMLog(id); });
}

void RegisterLuaUtilsHooks(engine::lua::LuaState& s) {
  StaticBuilder(s, "LuaUtils")
      .function("ClearForRepair", [] { LuaUtils::ClearForRepair(); })
      .function("SetLuaReady", [](bool ready) { LuaUtils::SetLuaReady(ready); });
}

}  // namespace

void AddLuaViewBindings(engine::lua::BindingSets& sets);
void AddFacadeBindings(engine::lua::BindingSets& sets);

void AddScriptingBindings(engine::lua::BindingSets& sets) {
  sets.Add("LuaUtils", RegisterLuaUtilsHooks);
  sets.Add("LuaProto", RegisterLuaProto);
  AddUI2Bindings(sets);  // before LuaView, which adds ScrollController.NowView
  AddLuaViewBindings(sets);
  AddFacadeBindings(sets);
  AddFxBindings(sets);
  AddScenesBindings(sets);
  AddUIManagerBindings(sets);
}
