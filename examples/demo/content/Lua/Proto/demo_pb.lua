-- The demo's protocol messages, in the style of generated protocol modules over "pb":
--   Greeting { uint32 id = 1; string text = 2; }
-- encode(t) gives the wire bytes; decode(s) gives the table and raises on malformed bytes.
local pb = require("pb")

local demo_pb = {}

local function write_string(io, field, s)
  pb.varint_encoder(function(b) io:write(b) end, field * 8 + 2)
  pb.varint_encoder(function(b) io:write(b) end, #s)
  io:write(s)
end

function demo_pb.encode_Greeting(t)
  local io = pb.new_iostring()
  pb.varint_encoder(function(b) io:write(b) end, 1 * 8 + 0)
  pb.varint_encoder(function(b) io:write(b) end, t.id or 0)
  if t.text then write_string(io, 2, t.text) end
  return tostring(io)
end

function demo_pb.decode_Greeting(s)
  local t = {id = 0, text = ""}
  local pos = 0
  while pos < #s do
    local key
    key, pos = pb.varint_decoder(s, pos)
    local field, wire = math.floor(key / 8), key % 8
    if wire == 0 then
      local v
      v, pos = pb.varint_decoder(s, pos)
      if field == 1 then t.id = v end
    elseif wire == 2 then
      local len
      len, pos = pb.varint_decoder(s, pos)
      if pos + len > #s then error("Greeting: length past the end of the message", 2) end
      local bytes = s:sub(pos + 1, pos + len)
      pos = pos + len
      if field == 2 then t.text = bytes end
    else
      error("Greeting: unsupported wire type " .. wire, 2)
    end
  end
  return t
end

return demo_pb
