-- "pb" on known wire bytes.
local function hex(s) return (s:gsub(".", function(c) return string.format("%02X ", c:byte()) end)):sub(1, -2) end
local function eq(got, want, what)
  if got ~= want then error(string.format("%s: got %s, want %s", what, tostring(got), tostring(want)), 2) end
end
local function fails(pattern, f, ...)
  local ok, err = pcall(f, ...)
  if ok then error("expected an error matching '" .. pattern .. "'", 2) end
  if not tostring(err):find(pattern, 1, true) then error("error '" .. tostring(err) .. "' lacks '" .. pattern .. "'", 2) end
end
local function encoded(enc, v)
  local io = pb.new_iostring()
  enc(function(s) io:write(s) end, v)
  return hex(tostring(io))
end

-- varints
local varints = {
  {0, "00"}, {1, "01"}, {127, "7F"}, {128, "80 01"}, {300, "AC 02"}, {150, "96 01"},
  {4294967296, "80 80 80 80 10"},
  {-1, "FF FF FF FF FF FF FF FF FF 01"},
  {18446744073709551615ULL, "FF FF FF FF FF FF FF FF FF 01"},
  {9223372036854775807LL, "FF FF FF FF FF FF FF FF 7F"},
}
for _, c in ipairs(varints) do
  eq(encoded(pb.varint_encoder, c[1]), c[2], "varint_encoder " .. tostring(c[1]))
end
eq(encoded(pb.signed_varint_encoder, -1), "FF FF FF FF FF FF FF FF FF 01", "signed_varint_encoder -1")
eq(encoded(pb.signed_varint_encoder, -2147483648), "80 80 80 80 F8 FF FF FF FF 01", "signed int32 min")

local v, pos = pb.varint_decoder("\172\002", 0)
eq(v, 300, "decode 300") eq(pos, 2, "pos after 300")
v, pos = pb.varint_decoder("\000\172\002\008", 1)
eq(v, 300, "decode at offset") eq(pos, 3, "pos at offset")
v = pb.varint_decoder("\255\255\255\255\255\255\255\255\255\001", 0)
eq(v, 18446744073709551615ULL, "uint64 max survives")
v = pb.signed_varint_decoder("\255\255\255\255\255\255\255\255\255\001", 0)
eq(v, -1, "signed -1")
eq(type(v), "number", "small values are numbers")
v = pb.varint_decoder("\129\128\128\128\128\128\128\016", 0)  -- 2^53 + 1
eq(v, 9007199254740993ULL, "2^53 + 1 keeps precision")
fails("truncated varint", pb.varint_decoder, "\172", 0)
fails("truncated varint", pb.varint_decoder, "", 0)
fails("longer than 10 bytes", pb.varint_decoder, string.rep("\128", 11) .. "\001", 0)
fails("position out of buffer", pb.varint_decoder, "\001", 5)
fails("position out of buffer", pb.varint_decoder, "\001", -1)
-- what is wrong with a number that is no 64-bit integer, for each encoder
for _, enc in ipairs({pb.varint_encoder, pb.signed_varint_encoder}) do
  fails("(number has no integer representation)", enc, function() end, 1.5)
  fails("(number has no integer representation)", enc, function() end, -0.25)
  fails("(number has no integer representation)", enc, function() end, 0/0)
  fails("(number has no integer representation)", enc, function() end, math.huge)
  fails("(integer out of 64-bit range)", enc, function() end, 2^64)
  fails("(integer out of 64-bit range)", enc, function() end, -2^63 - 4096)
end
fails("integer expected, got string", pb.varint_encoder, function() end, "x")

-- tags: the raw bytes and the next position
local tag, p = pb.read_tag("\008\150\001", 0)
eq(hex(tag), "08", "one-byte tag") eq(p, 1, "after tag")
tag, p = pb.read_tag("\001\130\001\005", 1)
eq(hex(tag), "82 01", "two-byte tag") eq(p, 3, "after two-byte tag")
fails("truncated varint", pb.read_tag, "\130", 0)
fails("position out of buffer", pb.read_tag, "\008", 2)

-- fixed-width little-endian values, by letter or by byte code
local function packed(fmt, value)
  local io = pb.new_iostring()
  pb.struct_pack(function(s) io:write(s) end, fmt, value)
  return tostring(io)
end
local fixed = {
  {"i", -2, "FE FF FF FF"}, {"I", 1, "01 00 00 00"}, {"q", -1, "FF FF FF FF FF FF FF FF"},
  {"Q", 18446744073709551615ULL, "FF FF FF FF FF FF FF FF"}, {"f", 1.5, "00 00 C0 3F"},
  {"d", 1.0, "00 00 00 00 00 00 F0 3F"}, {string.byte("i"), 7, "07 00 00 00"},
}
for _, c in ipairs(fixed) do
  local bytes = packed(c[1], c[2])
  eq(hex(bytes), c[3], "struct_pack " .. tostring(c[1]))
  eq(pb.struct_unpack(c[1], "\000" .. bytes, 1), c[2], "struct_unpack " .. tostring(c[1]))
end
eq(pb.struct_unpack("q", packed("q", 9007199254740993LL), 0), 9007199254740993LL, "int64 keeps precision")
fails("buffer too short", pb.struct_unpack, "i", "\001\002\003", 0)
fails("buffer too short", pb.struct_unpack, "d", "\001\002\003\004\005\006\007\008", 1)
fails("unknown format", pb.struct_pack, function() end, "z", 1)
fails("integer in", pb.struct_pack, function() end, "i", 2147483648)
fails("unsigned", pb.struct_pack, function() end, "I", -1)

-- zig-zag
local zz32 = {{0, 0}, {-1, 1}, {1, 2}, {-2, 3}, {2147483647, 4294967294}, {-2147483648, 4294967295}}
for _, c in ipairs(zz32) do
  eq(pb.zig_zag_encode32(c[1]), c[2], "zig_zag_encode32 " .. c[1])
  eq(pb.zig_zag_decode32(c[2]), c[1], "zig_zag_decode32 " .. c[2])
end
eq(pb.zig_zag_encode64(-1), 1, "zig_zag_encode64 -1")
eq(pb.zig_zag_encode64(-9223372036854775807LL - 1), 18446744073709551615ULL, "zig_zag_encode64 min")
eq(pb.zig_zag_decode64(18446744073709551615ULL), -9223372036854775807LL - 1, "zig_zag_decode64 max")
eq(pb.zig_zag_decode64(18446744073709551614ULL), 9223372036854775807LL, "zig_zag_decode64")
fails("integer in", pb.zig_zag_encode32, 2147483648)

-- iostring
local io = pb.new_iostring()
io:write("ab", "cd")
eq(#io, 4, "#io") eq(io:len(), 4, "len") eq(tostring(io), "abcd", "tostring") eq(io:tostring(), "abcd", "method tostring")
eq(io:sub(2, 3), "bc", "sub") eq(io:sub(-2), "cd", "negative sub") eq(io:sub(3, 2), "", "empty sub")
eq(io:sub(0, 100), "abcd", "clamped sub")
io:clear()
eq(#io, 0, "clear")
-- __gc called by hand frees nothing twice; the buffer is unusable afterwards
local gone = pb.new_iostring()
gone:write("x")
getmetatable(gone).__gc(gone)
eq(pcall(function() return gone:len() end), false, "buffer after __gc")
gone = nil
collectgarbage() collectgarbage()

-- a small message: field 1 (varint) = 150
local msg = pb.new_iostring()
local write = function(s) msg:write(s) end
pb.varint_encoder(write, 8)  -- field 1, wire type 0
pb.varint_encoder(write, 150)
eq(hex(tostring(msg)), "08 96 01", "message bytes")
local t, n = pb.read_tag(tostring(msg), 0)
local value = pb.varint_decoder(tostring(msg), n)
eq(hex(t) .. " " .. value, "08 150", "message read back")
print("pb ok")
