// The "pb" module: the wire-format helper that generated Lua message modules call.
// Positions are 0-based byte offsets into the buffer string; decoders return the value and
// the offset just past it. 64-bit values follow the binding layer's rule: a plain number
// while exact (magnitude up to 2^53), an int64/uint64 cdata beyond.
#include <cmath>
#include <cstring>
#include <string>

#include "engine/lua/LuaState.h"
#include "engine/lua/Modules.h"
#include "engine/lua/PbCodec.h"
#include "engine/lua/Stack.h"
#include "engine/lua/UserdataTag.h"

namespace engine::lua {

namespace {

using namespace pbcodec;

// Implements protobuf's scalar wire encodings for Lua, plus a byte buffer to collect the output.
// Encoders validate a Lua value, build its bytes in a small local array and hand them as one
// string to a writer function given by the caller. Decoders validate a buffer and position, then
// return values, with the varint and tag readers also returning the next position. Bad input
// raises a Lua error from the shared check helpers, so code after such a call can rely on the
// value. OpenPb registers the buffer's metatable and the module table.
constexpr const char* kIoStringMt = "pb.iostring";

// The 64 bits of an integral number in [-2^63, 2^64) or of a 64-bit cdata.
uint64_t Bits64(lua_State* L, int idx, const char* fn) {
  // Range and integrality are tested before the casts, because converting a double that does not
  // fit is undefined in C++.
  if (lua_type(L, idx) == LUA_TNUMBER) {
    double d = lua_tonumber(L, idx);
    if (!std::isfinite(d) || d != std::trunc(d))
      luaL_error(L, "bad argument #%d to '%s' (number has no integer representation)", idx, fn);
    if (d < -9223372036854775808.0 || d >= 18446744073709551616.0)
      luaL_error(L, "bad argument #%d to '%s' (integer out of 64-bit range)", idx, fn);
    // Goes through int64_t because a negative double cannot be converted directly to an unsigned
    // type. -1 becomes 64 one bits, which as a varint takes ten bytes.
    if (d < 0) return static_cast<uint64_t>(static_cast<int64_t>(d));
    return static_cast<uint64_t>(d);
  }
  int64_t s;
  uint64_t u;
  if (ReadUInt64(L, idx, u)) return u;
  if (ReadInt64(L, idx, s)) return static_cast<uint64_t>(s);
  luaL_error(L, "bad argument #%d to '%s' (integer expected, got %s)", idx, fn, luaL_typename(L, idx));
  // Never reached, as luaL_error does not return; it only satisfies the compiler.
  return 0;
}

// Both bounds are inclusive. v is compared only after ReadInt64 succeeds, so it is never read
// unset.
int64_t CheckInt(lua_State* L, int idx, int64_t lo, int64_t hi, const char* fn) {
  int64_t v;
  if (!ReadInt64(L, idx, v) || v < lo || v > hi)
    luaL_error(L, "bad argument #%d to '%s' (integer in [%s, %s] expected)", idx, fn, std::to_string(lo).c_str(),
               std::to_string(hi).c_str());
  return v;
}

uint64_t CheckUInt(lua_State* L, int idx, uint64_t hi, const char* fn) {
  uint64_t v;
  if (!ReadUInt64(L, idx, v) || v > hi)
    luaL_error(L, "bad argument #%d to '%s' (unsigned integer expected)", idx, fn);
  return v;
}

// The buffer at idx and the 0-based position at idx + 1 (0 <= pos <= #buffer).
const uint8_t* CheckBuffer(lua_State* L, int idx, size_t& len, size_t& pos, const char* fn) {
  // The returned pointer belongs to the Lua string, so it is valid while that string stays at idx.
  const char* s = luaL_checklstring(L, idx, &len);
  double p = luaL_checknumber(L, idx + 1);
  // Written as !(p >= 0) so that NaN is refused too. A position equal to len is accepted here, and
  // the decoders then report the missing bytes themselves.
  if (!(p >= 0) || p != std::trunc(p) || p > static_cast<double>(len))
    luaL_error(L, "bad argument #%d to '%s' (position out of buffer)", idx + 1, fn);
  pos = static_cast<size_t>(p);
  return reinterpret_cast<const uint8_t*>(s);
}

// lua_pushlstring copies the bytes, so the caller's local array may go away afterwards. An error
// raised by the writer passes through to the script.
void WriteBytes(lua_State* L, int writer, const void* data, size_t n) {
  lua_pushvalue(L, writer);
  lua_pushlstring(L, static_cast<const char*>(data), n);
  lua_call(L, 1, 0);
}

// Signed and unsigned encoders share this because they write the same 64 bits; the name only
// changes the error text. For example 300 is written as the bytes AC 02.
int Encode(lua_State* L, const char* fn) {
  luaL_checkany(L, 1);
  uint64_t v = Bits64(L, 2, fn);
  uint8_t buf[kMaxVarintBytes];
  size_t n = EncodeVarint(v, buf);
  WriteBytes(L, 1, buf, n);
  return 0;
}

int VarintEncoder(lua_State* L) { return Encode(L, "varint_encoder"); }
int SignedVarintEncoder(lua_State* L) { return Encode(L, "signed_varint_encoder"); }

// Takes the buffer and position from arguments 1 and 2, and leaves pos just past the varint on
// success. Truncated and overlong input raises, so a return always means a complete value.
uint64_t Decode(lua_State* L, const char* fn, size_t& pos) {
  size_t len;
  const uint8_t* p = CheckBuffer(L, 1, len, pos, fn);
  uint64_t v = 0;
  switch (DecodeVarint(p, len, pos, v)) {
    case DecodeStatus::Ok: break;
    case DecodeStatus::Truncated: luaL_error(L, "%s: truncated varint at position %d", fn, int(pos)); break;
    case DecodeStatus::TooLong: luaL_error(L, "%s: varint longer than 10 bytes at position %d", fn, int(pos)); break;
  }
  return v;
}

int VarintDecoder(lua_State* L) {
  size_t pos;
  uint64_t v = Decode(L, "varint_decoder", pos);
  PushUInt64(L, v);
  lua_pushnumber(L, static_cast<lua_Number>(pos));
  return 2;
}

// Differs from VarintDecoder only in reading the 64 bits as signed: nine FF bytes and 01 give -1
// here and 2^64 - 1 there.
int SignedVarintDecoder(lua_State* L) {
  size_t pos;
  uint64_t v = Decode(L, "signed_varint_decoder", pos);
  PushInt64(L, static_cast<int64_t>(v));
  lua_pushnumber(L, static_cast<lua_Number>(pos));
  return 2;
}

// The tag's raw bytes (as generated modules key their field tables by them) and the
// position after it.
int ReadTag(lua_State* L) {
  size_t start;
  size_t pos;
  {
    // Decode overwrites its position, so the start is read separately first.
    size_t len;
    CheckBuffer(L, 1, len, start, "read_tag");
  }
  // The value is dropped; the call checks that the varint is complete and finds its end. For the
  // bytes 08 96 01 at position 0 the result is the string "\8" and position 1.
  Decode(L, "read_tag", pos);
  size_t len;
  const char* s = lua_tolstring(L, 1, &len);
  // The key is the bytes as written, so a padded form such as 88 00 gives a different key from 08
  // although both decode to 8.
  lua_pushlstring(L, s + start, pos - start);
  lua_pushnumber(L, static_cast<lua_Number>(pos));
  return 2;
}

// Takes a one-character string or its character code: "i" and 105 are the same format. The string
// test comes first, so "5" means the character and not the code 5.
char FormatLetter(lua_State* L, int idx, const char* fn) {
  if (lua_type(L, idx) == LUA_TSTRING) {
    size_t n;
    const char* s = lua_tolstring(L, idx, &n);
    if (n == 1) return s[0];
  } else if (lua_type(L, idx) == LUA_TNUMBER) {
    double d = lua_tonumber(L, idx);
    if (d >= 0 && d < 128 && d == std::trunc(d)) return static_cast<char>(static_cast<int>(d));
  }
  luaL_error(L, "bad argument #%d to '%s' (format letter expected)", idx, fn);
  return 0;
}

// Shifting makes the byte order independent of the host: 258 in four bytes is 02 01 00 00. n must
// not exceed 8, since a shift by 64 or more is undefined.
void StoreLE(uint64_t v, uint8_t* out, size_t n) {
  for (size_t i = 0; i < n; ++i) out[i] = static_cast<uint8_t>(v >> (8 * i));
}
uint64_t LoadLE(const uint8_t* p, size_t n) {
  uint64_t v = 0;
  for (size_t i = 0; i < n; ++i) v |= static_cast<uint64_t>(p[i]) << (8 * i);
  return v;
}

// struct_pack(write, format, value): 'i' int32, 'I' uint32, 'q' int64, 'Q' uint64,
// 'f' float, 'd' double, little-endian.
int StructPack(lua_State* L) {
  luaL_checkany(L, 1);
  char f = FormatLetter(L, 2, "struct_pack");
  uint8_t buf[8];
  size_t n = 0;
  // Each case sets n inside the StoreLE call, and WriteBytes below uses the same width.
  switch (f) {
    // A negative value is sign-extended to 64 bits and then cut to its low four bytes: -2 is
    // stored as FE FF FF FF.
    case 'i': StoreLE(static_cast<uint64_t>(CheckInt(L, 3, INT32_MIN, INT32_MAX, "struct_pack")), buf, n = 4); break;
    case 'I': StoreLE(CheckUInt(L, 3, UINT32_MAX, "struct_pack"), buf, n = 4); break;
    case 'q': StoreLE(static_cast<uint64_t>(CheckInt(L, 3, INT64_MIN, INT64_MAX, "struct_pack")), buf, n = 8); break;
    case 'Q': StoreLE(CheckUInt(L, 3, UINT64_MAX, "struct_pack"), buf, n = 8); break;
    case 'f': {
      double d = luaL_checknumber(L, 3);
      float x = static_cast<float>(d);
      // A finite double beyond the largest float is stored as an infinity of the same sign.
      if (std::isfinite(d) && std::fabs(d) > 3.4028234663852886e38) x = d > 0 ? INFINITY : -INFINITY;
      uint32_t bits;
      std::memcpy(&bits, &x, 4);
      StoreLE(bits, buf, n = 4);
      break;
    }
    case 'd': {
      double d = luaL_checknumber(L, 3);
      uint64_t bits;
      std::memcpy(&bits, &d, 8);
      StoreLE(bits, buf, n = 8);
      break;
    }
    default: return luaL_error(L, "struct_pack: unknown format '%c'", f);
  }
  WriteBytes(L, 1, buf, n);
  return 0;
}

// struct_unpack(format, buffer, pos) -> value (the caller advances by the width).
int StructUnpack(lua_State* L) {
  char f = FormatLetter(L, 1, "struct_unpack");
  size_t len, pos;
  const uint8_t* p = CheckBuffer(L, 2, len, pos, "struct_unpack");
  // A width of 0 marks an unknown letter, so past the next check the switch can treat its default
  // case as 'd'.
  size_t need = (f == 'i' || f == 'I' || f == 'f') ? 4 : (f == 'q' || f == 'Q' || f == 'd') ? 8 : 0;
  if (!need) return luaL_error(L, "struct_unpack: unknown format '%c'", f);
  // CheckBuffer guarantees pos <= len, so the subtraction cannot wrap, and no sum is formed that
  // could overflow.
  if (len - pos < need) return luaL_error(L, "struct_unpack: buffer too short (%d bytes needed at position %d)", int(need), int(pos));
  uint64_t v = LoadLE(p + pos, need);
  switch (f) {
    // Narrowing to 32 bits before the signed cast restores the sign: FE FF FF FF gives -2, not
    // 4294967294.
    case 'i': lua_pushnumber(L, static_cast<int32_t>(static_cast<uint32_t>(v))); break;
    case 'I': lua_pushnumber(L, static_cast<uint32_t>(v)); break;
    case 'q': PushInt64(L, static_cast<int64_t>(v)); break;
    case 'Q': PushUInt64(L, v); break;
    case 'f': {
      uint32_t bits = static_cast<uint32_t>(v);
      float x;
      std::memcpy(&x, &bits, 4);
      lua_pushnumber(L, x);
      break;
    }
    default: {
      double d;
      std::memcpy(&d, &v, 8);
      lua_pushnumber(L, d);
      break;
    }
  }
  return 1;
}

// Zig-zag keeps small magnitudes small: 0, -1, 1, -2 map to 0, 1, 2, 3, and -2^31 maps to 2^32 -
// 1. Every 32-bit result is exact as a Lua number.
int ZigZagEncode32L(lua_State* L) {
  lua_pushnumber(L, ZigZagEncode32(static_cast<int32_t>(CheckInt(L, 1, INT32_MIN, INT32_MAX, "zig_zag_encode32"))));
  return 1;
}
int ZigZagDecode32L(lua_State* L) {
  lua_pushnumber(L, ZigZagDecode32(static_cast<uint32_t>(CheckUInt(L, 1, UINT32_MAX, "zig_zag_decode32"))));
  return 1;
}
// The 64-bit pair returns through PushUInt64 and PushInt64 because results can exceed 2^53, where
// a plain number would lose digits.
int ZigZagEncode64L(lua_State* L) {
  PushUInt64(L, ZigZagEncode64(CheckInt(L, 1, INT64_MIN, INT64_MAX, "zig_zag_encode64")));
  return 1;
}
int ZigZagDecode64L(lua_State* L) {
  PushInt64(L, ZigZagDecode64(CheckUInt(L, 1, UINT64_MAX, "zig_zag_decode64")));
  return 1;
}

// ---- iostring: a growable byte buffer ----

struct IoString {
  static constexpr uint64_t kTag = udtag::kIoString;
  uint64_t tag = kTag;  // first: see UserdataTag.h
  // Owns heap memory that Lua does not know about, which is why this userdata needs __gc.
  std::string data;
};

// The buffer at idx, or null. Scripts can give the metatable to any userdata, so the size
// and tag must match as well.
IoString* IoAt(lua_State* L, int idx) {
  if (lua_type(L, idx) != LUA_TUSERDATA || !lua_getmetatable(L, idx)) return nullptr;
  luaL_getmetatable(L, kIoStringMt);
  const bool same = lua_rawequal(L, -1, -2) != 0;
  lua_pop(L, 2);
  return same ? TaggedPayload<IoString>(L, idx) : nullptr;
}

// luaL_typerror does not return, so callers may use the result without a null test.
IoString* CheckIo(lua_State* L) {
  IoString* io = IoAt(L, 1);
  if (!io) luaL_typerror(L, 1, kIoStringMt);
  return io;
}

int NewIoString(lua_State* L) {
  void* mem = lua_newuserdata(L, sizeof(IoString));
  // The object is constructed before the metatable is attached, so __gc cannot run on raw memory.
  new (mem) IoString();
  luaL_getmetatable(L, kIoStringMt);
  lua_setmetatable(L, -2);
  return 1;
}
// Clears the tag and the metatable after destroying the buffer, so that __gc called by
// hand from a script cannot free it twice (later use raises "pb.iostring expected"), and
// does nothing for a value that is not a live buffer.
int IoGc(lua_State* L) {
  IoString* io = IoAt(L, 1);
  if (!io) return 0;
  io->tag = udtag::kDead;
  io->~IoString();
  lua_pushnil(L);
  lua_setmetatable(L, 1);
  return 0;
}
// write(...): appends each string argument.
int IoWrite(lua_State* L) {
  IoString* io = CheckIo(L);
  int n = lua_gettop(L);
  // Arguments are checked one at a time, so a bad one raises after the earlier ones have been
  // appended. Numbers are accepted and appended as their text.
  for (int i = 2; i <= n; ++i) {
    size_t len;
    const char* s = luaL_checklstring(L, i, &len);
    // A C++ exception must not unwind through Lua's C frames, so a failed allocation becomes a Lua
    // error.
    try {
      io->data.append(s, len);
    } catch (const std::exception&) {
      return luaL_error(L, "iostring: out of memory");
    }
  }
  return 0;
}
// sub(i [, j]): bytes i..j with string.sub's rules (1-based, negative from the end).
int IoSub(lua_State* L) {
  IoString* io = CheckIo(L);
  double len = static_cast<double>(io->data.size());
  double i = luaL_optnumber(L, 2, 1);
  double j = luaL_optnumber(L, 3, -1);
  if (!std::isfinite(i) || !std::isfinite(j)) return luaL_error(L, "iostring.sub: bad index");
  i = std::trunc(i);
  j = std::trunc(j);
  // With "hello", sub(-3) gives i = 5 - 3 + 1 = 3 and j = 5 - 1 + 1 = 5, so "llo". sub(0, 2) has i
  // raised to 1 and gives "he".
  if (i < 0) i = std::max(len + i + 1, 0.0);
  if (j < 0) j = len + j + 1;
  if (i < 1) i = 1;
  if (j > len) j = len;
  // Also covers an empty buffer, where i = 1 and j = 0. Past this point 1 <= i <= j <= len holds,
  // so the casts and the pointer offset stay within the data.
  if (i > j) {
    lua_pushliteral(L, "");
    return 1;
  }
  lua_pushlstring(L, io->data.data() + static_cast<size_t>(i) - 1, static_cast<size_t>(j - i + 1));
  return 1;
}
int IoClear(lua_State* L) {
  CheckIo(L)->data.clear();
  return 0;
}
int IoLen(lua_State* L) {
  lua_pushnumber(L, static_cast<lua_Number>(CheckIo(L)->data.size()));
  return 1;
}
// Passes the length explicitly, so zero bytes in the data are kept. The result is a copy, and
// later writes do not affect it.
int IoToString(lua_State* L) {
  IoString* io = CheckIo(L);
  lua_pushlstring(L, io->data.data(), io->data.size());
  return 1;
}

}  // namespace

// Leaves the module table on the stack as its single result. The metatable is created first, since
// new_iostring looks it up by name.
int OpenPb(lua_State* L) {
  luaL_newmetatable(L, kIoStringMt);
  const luaL_Reg io[] = {{"write", IoWrite}, {"sub", IoSub}, {"clear", IoClear}, {"len", IoLen},
                         {"tostring", IoToString}, {nullptr, nullptr}};
  lua_newtable(L);
  // With a null name, luaL_register fills the table on top of the stack instead of creating a
  // global, so methods are found through __index while the metamethods stay apart from them.
  luaL_register(L, nullptr, io);
  lua_setfield(L, -2, "__index");
  lua_pushcfunction(L, IoGc);
  lua_setfield(L, -2, "__gc");
  lua_pushcfunction(L, IoLen);
  lua_setfield(L, -2, "__len");
  lua_pushcfunction(L, IoToString);
  lua_setfield(L, -2, "__tostring");
  lua_pop(L, 1);

  const luaL_Reg fns[] = {{"varint_encoder", VarintEncoder},
                          {"signed_varint_encoder", SignedVarintEncoder},
                          {"varint_decoder", VarintDecoder},
                          {"signed_varint_decoder", SignedVarintDecoder},
                          {"read_tag", ReadTag},
                          {"struct_pack", StructPack},
                          {"struct_unpack", StructUnpack},
                          {"zig_zag_encode32", ZigZagEncode32L},
                          {"zig_zag_decode32", ZigZagDecode32L},
                          {"zig_zag_encode64", ZigZagEncode64L},
                          {"zig_zag_decode64", ZigZagDecode64L},
                          {"new_iostring", NewIoString},
                          {nullptr, nullptr}};
  // Given a name, luaL_register also publishes the table as the global "pb" and in package.loaded.
  luaL_register(L, "pb", fns);
  return 1;
}

}  // namespace engine::lua
