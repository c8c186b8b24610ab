-- Every packet from the game server reaches Handler(id, seq) with its body in LuaProto.data.
local demo_pb = require("demo_pb")

LuaReceiver = {handled = {}, greetings = {}}

-- The demo's greeting message id.
LuaReceiver.GreetingId = 5001

function LuaReceiver.Handler(id, seq)
  LuaReceiver.handled[#LuaReceiver.handled + 1] = {id = id, seq = seq}
  if id == LuaReceiver.GreetingId then
    LuaReceiver.greetings[#LuaReceiver.greetings + 1] = demo_pb.decode_Greeting(LuaProto.data)
  end
end

function LuaReceiver.SendGreeting(id, text)
  LuaProto.data = demo_pb.encode_Greeting({id = id, text = text})
  return LuaProto.Send(LuaReceiver.GreetingId, true, 1, 2)
end

return LuaReceiver
