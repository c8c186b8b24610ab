#pragma once
// The Lua host as the view manager's Lua half: LuaView seen through ui's ILuaView, and the
// ILuaViewHost that makes them. The Lua host registers it at start-up (RegisterWithUI), so
// UIManager.ShowLuaNew opens Lua views; it also arms the Lua views' blurred background with the
// UI camera's grab component.
#include <memory>

#include "ui/LuaViewHost.h"

class LuaView;

namespace luaviewui {

// ILuaView over one LuaView.
std::shared_ptr<ILuaView> Wrap(std::shared_ptr<LuaView> view);
// The wrapped LuaView of an ILuaView made here (null for any other).
std::shared_ptr<LuaView> Unwrap(const std::shared_ptr<ILuaView>& view);

// Registers the host with the view manager and, unless something set it already,
// LuaView::StartCreateBackground to the grab component on the UI camera's object.
void RegisterWithUI();

}  // namespace luaviewui
