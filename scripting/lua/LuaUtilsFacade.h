#pragma once
// Shared pieces of the three host facades (LuaUtils, LuaUtilsCallAfterCheckGlobalVersionCode,
// LuaDBHelper): the error raised by a member whose owning subsystem is not part of this
// build, and the Lua listeners of the message bus.
#include <cstdint>
#include <memory>
#include <string>

#include "core/Message.h"
#include "engine/lua/LuaRef.h"

namespace facade {

// Raises "<Class>.<Member> is not implemented: <owner> is not built" as a script error, so
// a script reaching such a member fails loudly instead of silently doing nothing.
[[noreturn]] void NotBuilt(const std::string& member, const std::string& owner);

// A Lua function registered on the bus through LuaUtils.AddMessage. It is called as
// fn(cmd, data) while its Lua state is open; once the state is closed it is skipped (the
// bus holds listeners strongly and may outlive the state). Errors of the function reach the
// sender, as for every listener.
class LuaMessageListener final : public IMessage {
 public:
  explicit LuaMessageListener(engine::lua::LuaFunction fn) : fn_(std::move(fn)) {}
  void RecvMsg(int32_t cmd, const Args& data) override;
  bool skippedClosed() const { return skipped_; }

 private:
  engine::lua::LuaFunction fn_;
  bool skipped_ = false;
};

// The one listener object of (state, function) for a command, so that AddMessage of the
// same function twice registers it once and RemoveMessage finds it; null for Remove when
// the function was never added.
std::shared_ptr<IMessage> LuaListenerFor(int32_t cmd, const engine::lua::LuaFunction& fn, bool create);
void ResetLuaListenersForTests();

}  // namespace facade
