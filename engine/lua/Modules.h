#pragma once
// The native Lua modules of the host. "pb" and "struct" are ours; "lpeg", "socket.core",
// "cjson" and "cjson.safe" are Debian's static archives (their headers lack extern "C", so
// the entry points are declared here).
#include <lua.hpp>

extern "C" {
int luaopen_lpeg(lua_State* L);
int luaopen_socket_core(lua_State* L);
int luaopen_cjson(lua_State* L);
int luaopen_cjson_safe(lua_State* L);
}

namespace engine::lua {

// Open "pb" / "struct": create the module table, store it as a global and in package.loaded.
int OpenPb(lua_State* L);
int OpenStruct(lua_State* L);

}  // namespace engine::lua
