-- The demo's protocol module over "pb": a round trip, and malformed bodies raise errors that
-- pcall catches (never a read past the string).
local demo_pb = require("demo_pb")

local wire = demo_pb.encode_Greeting({id = 300, text = "hi there"})
local t = demo_pb.decode_Greeting(wire)
assert(t.id == 300 and t.text == "hi there", "round trip")
assert(demo_pb.decode_Greeting("").id == 0, "an empty body is all defaults")

local function fails(pattern, body)
  local ok, err = pcall(demo_pb.decode_Greeting, body)
  assert(not ok, "expected an error for " .. pattern)
  assert(tostring(err):find(pattern, 1, true), "error '" .. tostring(err) .. "' lacks '" .. pattern .. "'")
end
fails("truncated varint", wire:sub(1, 2):sub(1, 1) .. "\172")        -- id's varint cut short
fails("truncated varint", "\008")                                    -- key without its value
fails("length past the end", "\018\009short")                        -- text claims 9 bytes, has 5
fails("longer than 10 bytes", "\008" .. string.rep("\255", 11))      -- over-long varint
fails("truncated varint", wire:sub(1, #wire - #"hi there" - 1) .. "\200")
print("demo_pb ok")
