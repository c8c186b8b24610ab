#pragma once
// The script host's own binding sets: LuaUtils (hook members), LuaProto, LuaView and
// LuaValueInfo. Their glue lives in the lua_<name>.cpp files of this folder.
#include "engine/luaglue/BindingSets.h"

void AddScriptingBindings(engine::lua::BindingSets& sets);
