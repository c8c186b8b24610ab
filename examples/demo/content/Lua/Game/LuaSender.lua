-- Requests to the game server. The demo's login request needs no reply: once the game server
-- accepted the connection, the player is logged in.
LuaSender = {logins = 0}

-- Called by the client when the game server answered the authentication.
function LuaSender.LoginRequest()
  LuaSender.logins = LuaSender.logins + 1
  print("LuaSender.LoginRequest: player logged in")
  LuaUtils.SendMessage(6101, nil)
end

return LuaSender
