#pragma once
// The login road's Lua binding set: "ServerMgr" (ServerNode and the ServerMgr statics). The
// root object adds it to the script host's binding sets at start-up.
#include "engine/luaglue/BindingSets.h"

void AddLoginBindings(engine::lua::BindingSets& sets);
