/*
 * Keeps the one registered host in a function-local static; the pointer handed out does not own
 * it.
 */
#include "ui/LuaViewHost.h"

namespace {
std::shared_ptr<ILuaViewHost>& HostSlot() {
  static std::shared_ptr<ILuaViewHost> host;
  return host;
}
}  // namespace

void SetLuaViewHost(std::shared_ptr<ILuaViewHost> host) { HostSlot() = std::move(host); }
ILuaViewHost* GetLuaViewHost() { return HostSlot().get(); }
