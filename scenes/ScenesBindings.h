#pragma once
// The Lua glue of the world scenes and of the map grid, added by the script host's own
// registration.
#include "engine/luaglue/BindingSets.h"

// "MapGrid": HexUtils and MapUtils.
void AddScenesBindings(engine::lua::BindingSets& sets);
