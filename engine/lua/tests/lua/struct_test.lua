-- "struct": every format letter, positions, alignment, bad formats and short inputs.
local function hex(s) return (s:gsub(".", function(c) return string.format("%02X ", c:byte()) end)):sub(1, -2) end
local function eq(got, want, what)
  if got ~= want then error(string.format("%s: got %s, want %s", what, tostring(got), tostring(want)), 2) end
end
local function fails(pattern, f, ...)
  local ok, err = pcall(f, ...)
  if ok then error("expected an error matching '" .. pattern .. "'", 2) end
  if not tostring(err):find(pattern, 1, true) then error("error '" .. tostring(err) .. "' lacks '" .. pattern .. "'", 2) end
end

local cases = {
  {"<b", -1, "FF"}, {"<B", 255, "FF"}, {"<h", -2, "FE FF"}, {">H", 258, "01 02"},
  {"<l", -1, "FF FF FF FF FF FF FF FF"}, {">L", 1, "00 00 00 00 00 00 00 01"},
  {"<i", 1, "01 00 00 00"}, {">i", -1, "FF FF FF FF"}, {"<i3", -2, "FE FF FF"}, {">I2", 513, "02 01"},
  {"<I3", 65536, "00 00 01"}, {"<i8", -3, "FD FF FF FF FF FF FF FF"}, {"<i1", 5, "05"},
  {"<f", 1.5, "00 00 C0 3F"}, {">d", 1.0, "3F F0 00 00 00 00 00 00"},
  {"c3", "abc", "61 62 63"}, {"c0", "xyz", "78 79 7A"}, {"s", "hi", "68 69 00"},
}
for _, c in ipairs(cases) do
  local packed = struct.pack(c[1], c[2])
  eq(hex(packed), c[3], "pack " .. c[1])
  local value, nextpos = struct.unpack(c[1] == "c0" and "c3" or c[1], packed)
  eq(value, c[2], "unpack " .. c[1])
  eq(nextpos, #packed + 1, "next position " .. c[1])
end

-- "=" is the machine's own byte order; the last option given wins
local native = require("ffi").abi("le") and "<" or ">"
eq(struct.pack("=i", 258), struct.pack(native .. "i", 258), "= is native order")
eq(hex(struct.pack(">=<H", 1)), "01 00", "the last order option wins")
eq(select(1, struct.unpack("=I2", struct.pack("=I2", 513))), 513, "= round trip")

-- padding, several values, start positions
eq(hex(struct.pack("<bxh", 1, 2)), "01 00 02 00", "x pads")
local a, b, c, n = struct.unpack("<B h s", "\009\001\000ok\000tail")
eq(a, 9, "a") eq(b, 1, "b") eq(c, "ok", "c") eq(n, 7, "next after s")
eq(select(1, struct.unpack("B", "\000\005", 2)), 5, "start position")
eq(select(2, struct.unpack("B", "\000\005", 2)), 3, "next from start")
local s1, after = struct.unpack("B c0 B", "\003abc\007")
eq(s1, 3, "length") eq(after, "abc", "c0 takes the previous value")
eq(select(3, struct.unpack("B c0 B", "\003abc\007")), 7, "after c0")

-- alignment
eq(struct.size("!4 b i"), 8, "!4 aligns the int")
eq(hex(struct.pack("<!4 b i", 1, 2)), "01 00 00 00 02 00 00 00", "aligned pack")
eq(struct.size("! b d"), 16, "! aligns to 8")
eq(struct.size("!2 b d"), 10, "!2 caps alignment")
eq(struct.size("b d"), 9, "no alignment by default")
eq(select(2, struct.unpack("<!4 b i", "\001\000\000\000\002\000\000\000")), 2, "aligned unpack")
eq(struct.size("<i h b x c5"), 4 + 2 + 1 + 1 + 5, "size")

-- 64-bit values keep precision
local big = 4611686018427387905LL
eq(struct.unpack("<l", struct.pack("<l", big)), big, "int64 round trip")
eq(struct.unpack("<L", string.rep("\255", 8)), 18446744073709551615ULL, "uint64 max")
eq(struct.unpack("<l", string.rep("\255", 8)), -1, "int64 -1 as number")
eq(type(struct.unpack("<L", "\001\000\000\000\000\000\000\000")), "number", "small values are numbers")

-- bad formats
fails("invalid format option 'z'", struct.pack, "z", 1)
fails("integral size 9 is out of limits", struct.size, "i9")
fails("integral size 0 is out of limits", struct.unpack, "i0", "abcd")
fails("not a power of 2", struct.size, "!3 i")
fails("cannot be aligned", struct.size, "!8 i3")
fails("no fixed size", struct.size, "s")
fails("no fixed size", struct.size, "c0")
fails("too large", struct.size, "c99999999999")
-- short inputs and bad values
fails("data string too short", struct.unpack, "<i", "ab")
fails("data string too short", struct.unpack, "c5", "abc")
fails("data string too short", struct.unpack, "!4 b i", "\001\000")
fails("unfinished string", struct.unpack, "s", "abc")
fails("needs a preceding length", struct.unpack, "c0", "abc")
fails("position out of string", struct.unpack, "b", "a", 3)
fails("integer overflow", struct.pack, "b", 200)
fails("unsigned overflow", struct.pack, "B", -1)
fails("no integer representation", struct.pack, "i", 1.5)
fails("string shorter than 4 bytes", struct.pack, "c4", "ab")
fails("string contains zeros", struct.pack, "s", "a\000b")
fails("number expected", struct.pack, "i", "x")
print("struct ok")
