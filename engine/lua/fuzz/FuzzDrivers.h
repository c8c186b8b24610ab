#pragma once
// Drivers that feed untrusted bytes to the "pb" and "struct" decoders. Every decoder call
// runs under pcall: a Lua error is an accepted outcome, a crash or a broken invariant is not.
// Shared by the libFuzzer targets and the deterministic random-input test.
#include <string>
#include <string_view>

#include "engine/lua/LuaState.h"

namespace engine::lua::fuzz {

// Walks the buffer as a protobuf message: tags, varints, fixed-width values, lengths.
inline constexpr const char* kPbDriver = R"lua(
local buf = ...
local pos, steps = 0, 0
local function try(f, ...) local ok, a, b = pcall(f, ...) if ok then return a, b end end
while pos < #buf and steps < 4096 do
  steps = steps + 1
  local tag, np = try(pb.read_tag, buf, pos)
  if not tag then break end
  assert(np > pos and np <= #buf, "read_tag moved badly")
  local wire = tag:byte(1) % 8
  pos = np
  if wire == 0 then
    local v, p2 = try(pb.varint_decoder, buf, pos)
    local s = try(pb.signed_varint_decoder, buf, pos)
    if not v then break end
    assert(p2 > pos and p2 <= #buf and s ~= nil, "varint moved badly")
    pos = p2
  elseif wire == 1 or wire == 5 then
    local w = wire == 1 and 8 or 4
    for _, f in ipairs(wire == 1 and {"q", "Q", "d"} or {"i", "I", "f"}) do try(pb.struct_unpack, f, buf, pos) end
    pos = pos + w
  elseif wire == 2 then
    local n, p2 = try(pb.varint_decoder, buf, pos)
    if not n or type(n) ~= "number" then break end
    pos = p2 + n
  else
    break
  end
end
-- zig-zag and positions taken from the data itself
for i = 1, math.min(#buf, 16) do
  local b = buf:byte(i)
  try(pb.varint_decoder, buf, b)
  try(pb.read_tag, buf, b % (#buf + 2))
  local z = pb.zig_zag_decode32(pb.zig_zag_encode32(b - 128))
  assert(z == b - 128, "zig-zag round trip")
end
)lua";

// The first byte gives the format length; format bytes map onto the format alphabet (or
// stay raw when the high bit is set); the rest is the data. A successful unpack must pack
// back to values that unpack equal.
inline constexpr const char* kStructDriver = R"lua(
local input = ...
if #input < 1 then return end
local alphabet = "<>=!xbBhHlLiIfdcs0123456789 "
local n = input:byte(1) % 24
local fmt = {}
for i = 2, math.min(#input, n + 1) do
  local b = input:byte(i)
  if b >= 128 then fmt[#fmt + 1] = string.char(b - 128)
  else local k = b % #alphabet + 1 fmt[#fmt + 1] = alphabet:sub(k, k) end
end
fmt = table.concat(fmt)
local data = input:sub(n + 2)
pcall(struct.size, fmt)
local res = {pcall(struct.unpack, fmt, data)}
if not res[1] or fmt:find("c0", 1, true) then return end
local values = {}
for i = 2, #res - 1 do values[#values + 1] = res[i] end
local ok, packed = pcall(struct.pack, fmt, unpack(values))
if not ok then
  -- unpacked strings may carry zeros that 's' refuses to pack; nothing else may fail
  assert(fmt:find("s", 1, true), "repack failed: " .. tostring(packed) .. " for " .. fmt)
  return
end
local again = {pcall(struct.unpack, fmt, packed)}
assert(again[1], "re-unpack failed for " .. fmt)
for i = 2, #res - 1 do
  local a, b = res[i], again[i]
  assert(a == b or a ~= a, "round trip changed a value for " .. fmt)
end
)lua";

// Compiles a driver into a function of one string argument.
inline LuaFunction LoadDriver(LuaState& s, const char* source, const char* name) {
  s.doString(std::string("Fuzz_") + name + " = function(...) " + source + " end", name);
  return s.getFunction(std::string("Fuzz_") + name, false);
}

inline void RunDriver(const LuaFunction& f, std::string_view bytes) { f.call(Args{Value(std::string(bytes))}); }

}  // namespace engine::lua::fuzz
