// Lua binding layer hot paths, each beside its floor in the same run:
//   bound member call from Lua          vs a raw lua_CFunction call                (goal <= 2x)
//   call by name from C++               vs a cached-reference lua_pcall with the
//                                          same traceback handler                  (goal <= 2x)
//   call through a cached LuaFunction   vs a bare cached-reference lua_pcall       (goal <= 2x)
//   pushing a 1 KB string body          vs lua_pushlstring                         (goal <= 2x)
//   pb varint encode/decode, 1e6 values vs a plain C loop                          (goal <= 1.5x)
// After the run the ratios are printed against their goals.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "bench/BenchRatio.h"
#include "engine/lua/Binding.h"
#include "engine/lua/LuaState.h"
#include "engine/lua/PbCodec.h"

using namespace engine::lua;

namespace {

// The object behind both method-call loops: the bound Acc and the hand-written RawAcc userdata run
// this same Add, so the two timings differ by the binding and not by the work done. The total is
// kept for the life of the object and is not reset between benchmarks.
struct Acc {
  double total = 0;
  int Add(double x) { return static_cast<int>(total += x); }
};

// Floor for the bound Bench.Add. luaL_checknumber raises a Lua error on an argument that is not a
// number, so the floor pays for argument checks too. The returned 1 tells Lua how many values on
// the stack are results.
int RawAdd(lua_State* L) {
  double a = luaL_checknumber(L, 1);
  double b = luaL_checknumber(L, 2);
  lua_pushnumber(L, a + b);
  return 1;
}

// The floor of a method call: a raw userdata checked by luaL_checkudata, its method found
// through an __index table, as a hand-written binding would do it.
int RawMethod(lua_State* L) {
  // The name must match the one given to luaL_newmetatable in PushRawAcc. A userdata with another
  // metatable raises a Lua error here, so the cast is reached with an Acc.
  auto* acc = static_cast<Acc*>(luaL_checkudata(L, 1, "RawAcc"));
  lua_pushnumber(L, acc->Add(luaL_checknumber(L, 2)));
  return 1;
}

// Leaves one new userdata on the stack, with the Acc built in place inside memory that Lua owns.
// Acc holds just a double and needs no destructor, so the metatable has no __gc.
void PushRawAcc(lua_State* L) {
  new (lua_newuserdata(L, sizeof(Acc))) Acc();
  // luaL_newmetatable pushes the metatable whether or not it already existed and returns 0 in the
  // second case. The table is therefore filled once, while lua_setmetatable below finds it on top
  // either way.
  if (luaL_newmetatable(L, "RawAcc")) {
    lua_newtable(L);
    lua_pushcfunction(L, &RawMethod);
    // With userdata, metatable and method table stacked, this stores the function in the method
    // table and pops it. The next lua_setfield then stores the method table in the metatable, so
    // a:Add resolves through __index.
    lua_setfield(L, -2, "Add");
    lua_setfield(L, -2, "__index");
  }
  lua_setmetatable(L, -2);
}

// Lua state used by all the Lua benchmarks. The script at the end of the constructor calls Acc(),
// so the class has to be registered before it runs.
struct Fixture {
  LuaState s;
  Fixture() {
    s.openNativeModules();
    StaticBuilder(s, "Bench").function("Add", [](double a, double b) { return a + b; });
    ClassBuilder<Acc>(s, "Acc").constructor<>().method("Add", &Acc::Add);
    lua_register(s.L(), "RawAdd", &RawAdd);
    PushRawAcc(s.L());
    // The global keeps the userdata reachable; without it the collector could free the object
    // between runs.
    lua_setglobal(s.L(), "rawacc");
    // LoopBound and LoopRaw fetch their function into a local before the loop, so the table or
    // global lookup is paid once per n calls. The method loops write a:Add(1) inside the loop, so
    // there the method lookup is part of what both sides measure. LoopBound(1000) counts up from 0
    // and returns 1000.
    s.doString(
        "Mod = {} function Mod.F(x) return x + 1 end\n"
        "acc = Acc()\n"
        "function LoopBound(n) local f, s = Bench.Add, 0 for i = 1, n do s = f(s, 1) end return s end\n"
        "function LoopRaw(n) local f, s = RawAdd, 0 for i = 1, n do s = f(s, 1) end return s end\n"
        "function LoopMethod(n) local a = acc for i = 1, n do a:Add(1) end end\n"
        "function LoopRawMethod(n) local a = rawacc for i = 1, n do a:Add(1) end end\n");
  }
};

// Built on first use and not deleted, so the Lua state is not torn down during static destruction.
// Globals set by one benchmark stay visible to later ones.
Fixture& F() {
  static Fixture* f = new Fixture();
  return *f;
}

// Calls made inside Lua for one entry from C++. Spread over 1000 calls, the cost of entering the
// loop function hardly shows in the time per item.
constexpr int kCalls = 1000;

// Looks the loop function up before timing starts, then times whole loops. Items are inner calls:
// 50 iterations report 50,000 items.
void RunLoop(benchmark::State& st, const char* fn) {
  LuaFunction loop = F().s.getFunction(fn);
  for (auto _ : st) loop.call(Args{Value(kCalls)});
  st.SetItemsProcessed(st.iterations() * kCalls);
}
void BM_BoundCall(benchmark::State& st) { RunLoop(st, "LoopBound"); }
void BM_RawCFunctionCall(benchmark::State& st) { RunLoop(st, "LoopRaw"); }
void BM_BoundMethodCall(benchmark::State& st) { RunLoop(st, "LoopMethod"); }
void BM_RawCFunctionMethodCall(benchmark::State& st) { RunLoop(st, "LoopRawMethod"); }

void BM_CallByName(benchmark::State& st) {
  LuaState& s = F().s;
  // Built outside the timed loop, so constructing the string is not charged to the call by name.
  // Mod.F(1) returns 2.
  const std::string path = "Mod.F";
  for (auto _ : st) benchmark::DoNotOptimize(s.invoke<int>(path, 1));
}
// Floor without a message handler: function and argument are pushed and called directly through
// the Lua API.
void BM_CachedPcall(benchmark::State& st) {
  lua_State* L = F().s.L();
  lua_getglobal(L, "Mod");
  lua_getfield(L, -1, "F");
  // luaL_ref pops the function and stores it in the registry; the lua_pop after it removes Mod, so
  // the loop starts with the stack as it was found.
  int ref = luaL_ref(L, LUA_REGISTRYINDEX);
  lua_pop(L, 1);
  for (auto _ : st) {
    lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
    lua_pushnumber(L, 1);
    if (lua_pcall(L, 1, 1, 0) != 0) st.SkipWithError("pcall failed");
    benchmark::DoNotOptimize(lua_tonumber(L, -1));
    // lua_pcall leaves one value here, the result on success or the error message on failure, so
    // one pop balances both outcomes.
    lua_pop(L, 1);
  }
  luaL_unref(L, LUA_REGISTRYINDEX, ref);
}
// The floor of a call by name: the function already referenced, called under the same
// message handler the layer uses, so that an error keeps its traceback.
void BM_CachedPcallWithHandler(benchmark::State& st) {
  LuaState& s = F().s;
  lua_State* L = s.L();
  // A registry reference, not a stack position. lua_pcall wants a stack index for its handler, so
  // the loop pushes the handler first and passes h.
  const int handler = s.registry().traceback;
  lua_getglobal(L, "Mod");
  lua_getfield(L, -1, "F");
  int ref = luaL_ref(L, LUA_REGISTRYINDEX);
  lua_pop(L, 1);
  for (auto _ : st) {
    lua_rawgeti(L, LUA_REGISTRYINDEX, handler);
    // The handler must lie below the function and its argument. On an empty stack h is 1, the
    // function is at 2 and the argument at 3; after the call the result is at 2.
    int h = lua_gettop(L);
    lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
    lua_pushnumber(L, 1);
    if (lua_pcall(L, 1, 1, h) != 0) st.SkipWithError("pcall failed");
    benchmark::DoNotOptimize(lua_tonumber(L, -1));
    // Drops the result or error message together with the handler, so the stack does not grow from
    // one iteration to the next.
    lua_settop(L, h - 1);
  }
  luaL_unref(L, LUA_REGISTRYINDEX, ref);
}
// Resolves the dotted path once, before timing, and then calls through the held reference. This
// separates the cost of the call from that of the lookup in BM_CallByName.
void BM_CachedReferenceInvoke(benchmark::State& st) {
  LuaFunction f = F().s.getFunction("Mod.F");
  for (auto _ : st) benchmark::DoNotOptimize(f.invoke<int>(1));
}

const std::string& Body() {
  static std::string body(1024, 'x');
  return body;
}
void BM_PushString1K(benchmark::State& st) {
  lua_State* L = F().s.L();
  for (auto _ : st) {
    // Both string benchmarks call Body() inside the loop, so its small access cost falls on both
    // sides. The pop after the push keeps the stack level.
    Stack<std::string>::push(L, Body());
    lua_pop(L, 1);
  }
}
void BM_PushLString1K(benchmark::State& st) {
  lua_State* L = F().s.L();
  for (auto _ : st) {
    lua_pushlstring(L, Body().data(), Body().size());
    lua_pop(L, 1);
  }
}

// One million test values from a fixed seed, so runs and both sides of a ratio work on the same
// numbers.
const std::vector<uint64_t>& Values() {
  static std::vector<uint64_t> v = [] {
    std::mt19937_64 rng(7);
    std::vector<uint64_t> out(1000000);
    // The shift of 0 to 63 bits varies the encoded length. Unshifted values can need ten bytes,
    // while a shift of 57 or more leaves at most seven bits and so a single byte.
    for (auto& x : out) x = rng() >> (rng() % 64);
    return out;
  }();
  return v;
}
std::vector<uint8_t>& Encoded() {
  static std::vector<uint8_t> buf = [] {
    // A 64-bit value takes at most ten groups of seven bits, so ten bytes per value is the worst
    // case. The buffer is cut to the bytes really written afterwards, because both decoders run to
    // its end.
    std::vector<uint8_t> b(Values().size() * 10);
    size_t n = 0;
    for (uint64_t v : Values()) n += pbcodec::EncodeVarint(v, b.data() + n);
    b.resize(n);
    return b;
  }();
  return buf;
}

// The plain loops: no bounds checks, no status.
size_t PlainEncode(const std::vector<uint64_t>& in, uint8_t* out) {
  uint8_t* p = out;
  for (uint64_t v : in) {
    // Writes the low seven bits with the continuation bit set while more remain. For 300 the first
    // byte is 0xAC, v becomes 2, and the last byte is 0x02. The caller must provide ten bytes per
    // value.
    while (v >= 0x80) {
      *p++ = static_cast<uint8_t>(v | 0x80);
      v >>= 7;
    }
    *p++ = static_cast<uint8_t>(v);
  }
  return static_cast<size_t>(p - out);
}
uint64_t PlainDecode(const uint8_t* p, const uint8_t* end) {
  uint64_t sum = 0;
  while (p < end) {
    uint64_t v = 0;
    unsigned shift = 0;
    uint8_t b;
    // The end is tested between values and not inside one, so the input must finish on a complete
    // varint. Bytes 0xAC 0x02 give 44 + (2 << 7) = 300.
    do {
      b = *p++;
      v |= static_cast<uint64_t>(b & 0x7F) << shift;
      shift += 7;
    } while (b & 0x80);
    sum += v;
  }
  return sum;
}

void BM_PbVarintEncode(benchmark::State& st) {
  // Allocated once, outside the timed loop, at the same worst-case size as for the plain encoder.
  std::vector<uint8_t> out(Values().size() * 10);
  for (auto _ : st) {
    size_t n = 0;
    for (uint64_t v : Values()) n += pbcodec::EncodeVarint(v, out.data() + n);
    benchmark::DoNotOptimize(n);
    benchmark::ClobberMemory();
  }
}
void BM_PlainVarintEncode(benchmark::State& st) {
  std::vector<uint8_t> out(Values().size() * 10);
  for (auto _ : st) {
    benchmark::DoNotOptimize(PlainEncode(Values(), out.data()));
    benchmark::ClobberMemory();
  }
}
void BM_PbVarintDecode(benchmark::State& st) {
  const auto& buf = Encoded();
  for (auto _ : st) {
    size_t pos = 0;
    uint64_t v = 0, sum = 0;
    while (pos < buf.size()) {
      // DecodeVarint moves pos past the value it read, which is what ends the loop. Leaving on
      // another status keeps the loop from spinning on input it cannot decode.
      if (pbcodec::DecodeVarint(buf.data(), buf.size(), pos, v) != pbcodec::DecodeStatus::Ok) break;
      sum += v;
    }
    benchmark::DoNotOptimize(sum);
  }
}
void BM_PlainVarintDecode(benchmark::State& st) {
  const auto& buf = Encoded();
  for (auto _ : st) benchmark::DoNotOptimize(PlainDecode(buf.data(), buf.data() + buf.size()));
}
// For information: the same decode driven from Lua through pb.varint_decoder.
void BM_PbVarintDecodeFromLua(benchmark::State& st) {
  LuaState& s = F().s;
  // Takes the first 100,000 bytes. The encoded buffer is longer than that, since a million values
  // need at least one byte each.
  std::string data(reinterpret_cast<const char*>(Encoded().data()), 100000);
  s.setGlobal("pbdata", Value(data));
  s.doString("function PbLoop() local d, pos, n, dec = pbdata, 0, 0, pb.varint_decoder "
             "while pos < #d do local _, p = dec(d, pos) pos = p n = n + 1 end return n end");
  LuaFunction loop = s.getFunction("PbLoop");
  int64_t items = 0;
  // PbLoop returns how many values it decoded, so items per second counts varints and not loop
  // runs.
  for (auto _ : st) items += loop.invoke<int>();
  st.SetItemsProcessed(items);
}

BENCHMARK(BM_BoundCall);
BENCHMARK(BM_RawCFunctionCall);
BENCHMARK(BM_BoundMethodCall);
BENCHMARK(BM_RawCFunctionMethodCall);
BENCHMARK(BM_CallByName);
BENCHMARK(BM_CachedReferenceInvoke);
BENCHMARK(BM_CachedPcall);
BENCHMARK(BM_CachedPcallWithHandler);
BENCHMARK(BM_PushString1K);
BENCHMARK(BM_PushLString1K);
BENCHMARK(BM_PbVarintEncode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainVarintEncode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PbVarintDecode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainVarintDecode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PbVarintDecodeFromLua)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  using benchratio::Ratio;
  // The two names in a Ratio are the registered benchmark functions, measured side first and floor
  // second, followed by the goal. Renaming a benchmark means changing its string here too.
  return benchratio::Main(
      argc, argv,
      {Ratio{"bound static call / raw lua_CFunction call", "BM_BoundCall", "BM_RawCFunctionCall", 2.0},
       Ratio{"bound method call / raw lua_CFunction method call", "BM_BoundMethodCall", "BM_RawCFunctionMethodCall", 2.0},
       Ratio{"call by name / cached-reference pcall with the same handler", "BM_CallByName", "BM_CachedPcallWithHandler", 2.0},
       Ratio{"cached reference invoke / bare cached-reference pcall", "BM_CachedReferenceInvoke", "BM_CachedPcall", 2.0},
       Ratio{"string push 1 KB / lua_pushlstring", "BM_PushString1K", "BM_PushLString1K", 2.0},
       Ratio{"pb varint encode / plain loop", "BM_PbVarintEncode", "BM_PlainVarintEncode", 1.5},
       Ratio{"pb varint decode / plain loop", "BM_PbVarintDecode", "BM_PlainVarintDecode", 1.5}});
}
