#pragma once
// The login road's Lua binding set: "ServerMgr" (ServerNode and the ServerMgr statics). The
// client's registration (app::RegisterClientTypes) adds it to the script host's binding sets
// before the host starts.
#include "engine/luaglue/BindingSets.h"

void AddLoginBindings(engine::lua::BindingSets& sets);
