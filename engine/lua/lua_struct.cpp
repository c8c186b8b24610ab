// The "struct" module: struct.pack(fmt, ...), struct.unpack(fmt, s [, i]) and
// struct.size(fmt).
//
// Format: "<" little-endian, ">" big-endian, "=" native; "!n" aligns items to at most n
// bytes ("!" alone: 8); "x" one zero byte of padding; "b"/"B" signed/unsigned 1 byte,
// "h"/"H" 2 bytes, "l"/"L" 8 bytes, "i"/"I" 4 bytes or "in"/"In" n bytes (1..8); "f" float,
// "d" double; "cn" a string of n bytes ("c0": for pack the whole string, for unpack the
// length is the previous value read); "s" a zero-terminated string. Spaces are ignored.
// unpack returns the values and the 1-based position after the last one read. Integers
// beyond 2^53 unpack as int64/uint64 cdata.
#include <cmath>
#include <cstring>
#include <string>

#include "engine/lua/Modules.h"
#include "engine/lua/Stack.h"

namespace engine::lua {

namespace {

// The alignment that "!" selects when no number follows it.
constexpr size_t kMaxAlign = 8;
// Caps numbers in a format, a "c0" length and the total that Size returns. At 2^30 they still fit
// the int casts used for error messages.
constexpr size_t kMaxCount = 1u << 30;

// One parsed format option. A size of 0 marks an item whose length is not in the format ("s" or
// "c0"). Pack and Unpack overwrite it with the real length so their common advance step works.
struct Item {
  char op = 0;
  size_t size = 0;
  bool isSigned = false;
};

// Parser shared by Pack, Unpack and Size. Options such as "<" or "!4" change its state and hold
// until the next such option, so "<h>h" mixes byte orders; callers must read little() after next()
// for the current item.
class Format {
 public:
  // Keeps the pointer without copying, so the format string must stay on the Lua stack, as it does
  // at argument 1.
  Format(lua_State* L, const char* fmt) : L_(L), p_(fmt) {}

  // The next item, or false at the end. Endianness and alignment options are consumed.
  bool next(Item& it) {
    while (*p_) {
      char c = *p_++;
      switch (c) {
        case ' ': continue;
        case '<': little_ = true; continue;
        case '>': little_ = false; continue;
        case '=': little_ = NativeLittle(); continue;
        case '!': {
          size_t a = number(kMaxAlign);
          // The mask test clears the lowest set bit, so only a power of 2 gives zero: 6 & 5 is 4
          // and is refused. 16 is accepted but acts like 8, since padding() never aligns beyond
          // the item's own size.
          if (a == 0 || (a & (a - 1)) != 0 || a > 16) luaL_error(L_, "struct: alignment %d is not a power of 2 up to 16", int(a));
          align_ = a;
          continue;
        }
        case 'x': it = {c, 1, false}; return true;
        case 'b': it = {c, 1, true}; return true;
        case 'B': it = {c, 1, false}; return true;
        case 'h': it = {c, 2, true}; return true;
        case 'H': it = {c, 2, false}; return true;
        case 'l': it = {c, 8, true}; return true;
        case 'L': it = {c, 8, false}; return true;
        case 'i':
        case 'I': {
          size_t n = number(4);
          if (n < 1 || n > 8) luaL_error(L_, "struct: integral size %d is out of limits [1, 8]", int(n));
          it = {c, n, c == 'i'};
          return true;
        }
        case 'f': it = {c, 4, false}; return true;
        case 'd': it = {c, 8, false}; return true;
        case 'c': it = {c, number(1), false}; return true;
        case 's': it = {c, 0, false}; return true;
        // luaL_error does not return, so an unknown option never reaches the loop again.
        default: luaL_error(L_, "struct: invalid format option '%c'", c);
      }
    }
    return false;
  }

  bool little() const { return little_; }
  // Padding before an item placed at offset.
  size_t padding(const Item& it, size_t offset) const {
    if (it.op == 'x' || it.op == 'c' || it.op == 's' || align_ <= 1) return 0;
    // An item aligns to its own size or to the "!" limit, whichever is smaller. With "!4", "i3"
    // would need alignment 3 and is refused; with "!2" it aligns to 2.
    size_t a = it.size < align_ ? it.size : align_;
    if ((a & (a - 1)) != 0) luaL_error(L_, "struct: option '%c%d' cannot be aligned", it.op, int(it.size));
    // The outer remainder turns a full step into 0. For a = 4, offset 5 gives 3 and offset 8 gives
    // (4 - 0) % 4 = 0.
    return (a - offset % a) % a;
  }

 private:
  static bool NativeLittle() {
    const uint16_t one = 1;
    uint8_t b;
    std::memcpy(&b, &one, 1);
    return b == 1;
  }
  size_t number(size_t def) {
    if (*p_ < '0' || *p_ > '9') return def;
    size_t n = 0;
    while (*p_ >= '0' && *p_ <= '9') {
      n = n * 10 + static_cast<size_t>(*p_++ - '0');
      // Checked after each digit, so a long run of digits stops before n can wrap around.
      if (n > kMaxCount) luaL_error(L_, "struct: size in format is too large");
    }
    return n;
  }

  lua_State* L_;
  const char* p_;
  bool little_ = NativeLittle();
  size_t align_ = 1;
};

// Writes the low n bytes of v and drops the rest, which is what two's complement needs: -2 in 2
// little-endian bytes is FE FF. 0x0102 comes out as 02 01 little-endian and 01 02 big-endian.
void PutInt(luaL_Buffer* b, uint64_t v, size_t n, bool little) {
  for (size_t i = 0; i < n; ++i) {
    size_t shift = little ? i : n - 1 - i;
    luaL_addchar(b, static_cast<char>(static_cast<uint8_t>(v >> (8 * shift))));
  }
}

uint64_t GetInt(const uint8_t* p, size_t n, bool little) {
  uint64_t v = 0;
  for (size_t i = 0; i < n; ++i) {
    size_t shift = little ? i : n - 1 - i;
    v |= static_cast<uint64_t>(p[i]) << (8 * shift);
  }
  return v;
}

// The 64 bits of an integer argument, checked against the item's range.
uint64_t IntArg(lua_State* L, int arg, const Item& it) {
  int64_t s;
  uint64_t u;
  // Both readings are tried because neither covers the other: negative values fit only int64, and
  // values from 2^63 up fit only uint64.
  bool okS = ReadInt64(L, arg, s), okU = ReadUInt64(L, arg, u);
  if (!okS && !okU) {
    if (lua_type(L, arg) == LUA_TNUMBER)
      luaL_error(L, "bad argument #%d to 'pack' (number has no integer representation)", arg);
    luaL_error(L, "bad argument #%d to 'pack' (number expected, got %s)", arg, luaL_typename(L, arg));
  }
  // Full-width items leave here because the shift by bits below would be by 64, which is
  // undefined.
  if (it.size == 8) return okU ? u : static_cast<uint64_t>(s);
  unsigned bits = static_cast<unsigned>(it.size * 8);
  if (it.isSigned) {
    // One byte gives lim = 128, so -128 to 127 pass.
    int64_t lim = int64_t(1) << (bits - 1);
    if (!okS || s < -lim || s >= lim) luaL_error(L, "bad argument #%d to 'pack' (integer overflow)", arg);
    return static_cast<uint64_t>(s);
  }
  if (!okU || u >= (uint64_t(1) << bits)) luaL_error(L, "bad argument #%d to 'pack' (unsigned overflow)", arg);
  return u;
}

int Pack(lua_State* L) {
  Format f(L, luaL_checkstring(L, 1));
  luaL_Buffer b;
  luaL_buffinit(L, &b);
  int arg = 2;
  size_t offset = 0;
  Item it;
  while (f.next(it)) {
    size_t pad = f.padding(it, offset);
    for (size_t i = 0; i < pad; ++i) luaL_addchar(&b, '\0');
    offset += pad;
    switch (it.op) {
      // The continue skips the shared advance at the bottom, which would count this byte a second
      // time.
      case 'x': luaL_addchar(&b, '\0'); offset += 1; continue;
      case 'b': case 'B': case 'h': case 'H': case 'l': case 'L': case 'i': case 'I': {
        uint64_t v = IntArg(L, arg++, it);
        PutInt(&b, v, it.size, f.little());
        break;
      }
      case 'f': {
        double d = luaL_checknumber(L, arg++);
        float x = static_cast<float>(d);
        // A finite number beyond the largest float is written as infinity of the same sign; NaN
        // and real infinities keep what the cast gave.
        if (std::isfinite(d) && std::fabs(d) > 3.4028234663852886e38) x = d > 0 ? INFINITY : -INFINITY;
        uint32_t bits;
        std::memcpy(&bits, &x, 4);
        PutInt(&b, bits, 4, f.little());
        break;
      }
      case 'd': {
        double d = luaL_checknumber(L, arg++);
        uint64_t bits;
        std::memcpy(&bits, &d, 8);
        PutInt(&b, bits, 8, f.little());
        break;
      }
      case 'c': {
        size_t len;
        const char* s = luaL_checklstring(L, arg, &len);
        if (it.size == 0) {
          // From here "c0" behaves like "cn" with n = len. A longer string given to "cn" is cut to
          // n bytes, while a shorter one is an error.
          it.size = len;
        } else if (len < it.size) {
          luaL_error(L, "bad argument #%d to 'pack' (string shorter than %d bytes)", arg, int(it.size));
        }
        luaL_addlstring(&b, s, it.size);
        ++arg;
        break;
      }
      case 's': {
        size_t len;
        const char* s = luaL_checklstring(L, arg, &len);
        // An embedded zero would cut the string short when it is read back.
        if (std::memchr(s, 0, len)) luaL_error(L, "bad argument #%d to 'pack' (string contains zeros)", arg);
        luaL_addlstring(&b, s, len);
        luaL_addchar(&b, '\0');
        it.size = len + 1;
        ++arg;
        break;
      }
    }
    offset += it.size;
  }
  luaL_pushresult(&b);
  return 1;
}

int Unpack(lua_State* L) {
  Format f(L, luaL_checkstring(L, 1));
  size_t len;
  const uint8_t* data = reinterpret_cast<const uint8_t*>(luaL_checklstring(L, 2, &len));
  double start = luaL_optnumber(L, 3, 1);
  // Written as !(start >= 1) so that NaN fails too. One past the end is allowed: a 3-byte string
  // takes positions 1 to 4, and at 4 there is simply nothing left to read.
  if (!(start >= 1) || start != std::trunc(start) || start > static_cast<double>(len) + 1)
    return luaL_error(L, "bad argument #3 to 'unpack' (position out of string)");
  size_t pos = static_cast<size_t>(start) - 1;
  int results = 0;
  bool havePrev = false;
  double prev = 0;
  Item it;
  auto need = [&](size_t n) {
    // Comparing with len - pos avoids the overflow that pos + n could have. It relies on pos <=
    // len, which holds because each advance is checked first.
    if (n > len - pos) luaL_error(L, "struct.unpack: data string too short (%d bytes needed at position %d)", int(n), int(pos + 1));
  };
  while (f.next(it)) {
    size_t pad = f.padding(it, pos);
    need(pad);
    pos += pad;
    // One slot for this item's value and one for the final position pushed after the loop.
    luaL_checkstack(L, 2, "too many results to unpack");
    switch (it.op) {
      case 'x': need(1); pos += 1; continue;
      case 'b': case 'B': case 'h': case 'H': case 'l': case 'L': case 'i': case 'I': {
        need(it.size);
        uint64_t v = GetInt(data + pos, it.size, f.little());
        if (it.isSigned) {
          // Fills the bytes above the item with ones when its top bit is set: the byte FE becomes
          // -2. Size 8 is left out because it has no higher bits and a shift by 64 is undefined.
          if (it.size < 8 && (v >> (it.size * 8 - 1)) & 1) v |= ~uint64_t(0) << (it.size * 8);  // sign-extend
          int64_t s = static_cast<int64_t>(v);
          PushInt64(L, s);
          prev = static_cast<double>(s);
        } else {
          PushUInt64(L, v);
          prev = static_cast<double>(v);
        }
        havePrev = true;
        break;
      }
      case 'f': {
        need(4);
        uint32_t bits = static_cast<uint32_t>(GetInt(data + pos, 4, f.little()));
        float x;
        std::memcpy(&x, &bits, 4);
        lua_pushnumber(L, x);
        prev = x;
        havePrev = true;
        break;
      }
      case 'd': {
        need(8);
        uint64_t bits = GetInt(data + pos, 8, f.little());
        double d;
        std::memcpy(&d, &bits, 8);
        lua_pushnumber(L, d);
        prev = d;
        havePrev = true;
        break;
      }
      case 'c': {
        if (it.size == 0) {
          // The length may come from any numeric item and is not removed from the results. Strings
          // clear havePrev, so "Bc0c0" fails at the second "c0", while padding keeps it and "Bxc0"
          // works.
          if (!havePrev || !(prev >= 0) || prev != std::trunc(prev) || prev > static_cast<double>(kMaxCount))
            luaL_error(L, "struct.unpack: 'c0' needs a preceding length");
          it.size = static_cast<size_t>(prev);
        }
        need(it.size);
        lua_pushlstring(L, reinterpret_cast<const char*>(data + pos), it.size);
        havePrev = false;
        break;
      }
      case 's': {
        const void* z = pos < len ? std::memchr(data + pos, 0, len - pos) : nullptr;
        if (!z) luaL_error(L, "struct.unpack: unfinished string for format 's'");
        size_t n = static_cast<size_t>(static_cast<const uint8_t*>(z) - (data + pos));
        lua_pushlstring(L, reinterpret_cast<const char*>(data + pos), n);
        // Counts the terminator too, so the next item starts after the zero that the pushed string
        // leaves out.
        it.size = n + 1;
        havePrev = false;
        break;
      }
    }
    pos += it.size;
    ++results;
  }
  lua_pushnumber(L, static_cast<lua_Number>(pos + 1));
  return results + 1;
}

int Size(lua_State* L) {
  Format f(L, luaL_checkstring(L, 1));
  size_t total = 0;
  Item it;
  while (f.next(it)) {
    if (it.op == 's' || (it.op == 'c' && it.size == 0)) return luaL_error(L, "struct.size: options 's' and 'c0' have no fixed size");
    // Padding depends on the total before this item. For "!4bi", b ends at 1, i needs 3 bytes of
    // padding, and the result is 8.
    total += f.padding(it, total) + it.size;
    if (total > kMaxCount) return luaL_error(L, "struct.size: format too large");
  }
  lua_pushnumber(L, static_cast<lua_Number>(total));
  return 1;
}

}  // namespace

// luaL_register creates the global table "struct" and leaves it on the stack, which is the one
// value returned. The null pair ends the list.
int OpenStruct(lua_State* L) {
  const luaL_Reg fns[] = {{"pack", Pack}, {"unpack", Unpack}, {"size", Size}, {nullptr, nullptr}};
  luaL_register(L, "struct", fns);
  return 1;
}

}  // namespace engine::lua
