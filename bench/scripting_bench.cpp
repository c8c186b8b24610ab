// The script host's hot paths against their floors: the two per-frame hooks through cached
// references, a call by name, a bus send with its Lua forward, module resolution for
// `require` over 300 modules, and a 1 KB packet handed to LuaReceiver.Handler.
#include <benchmark/benchmark.h>

#include <string>
#include <unordered_map>
#include <vector>

#include "bench/BenchRatio.h"
#include "core/Message.h"
#include "core/Services.h"
#include "engine/assets/Assets.h"
#include "engine/runtime/Engine.h"
#include "scripting/lua/LuaFileUtils.h"
#include "scripting/lua/LuaManager.h"
#include "scripting/lua/LuaProto.h"
#include "scripting/lua/LuaUtils.h"

namespace {

using benchratio::Ratio;
// Sets the number of generated scripts, the entries in the reference map and the length of both
// look-up lists, so these stay in step.
constexpr int kModules = 300;

class Registry : public IResourceRegistry {
 public:
  std::map<std::string, std::shared_ptr<engine::DataAsset>> lua;
  std::optional<std::string> GetBuiltinText(const std::string& name) override {
    if (name == "GameConfig") return std::string(R"({"LuaLocal": false})");
    return std::nullopt;
  }
  std::optional<std::string> GetText(const std::string&) override { return std::nullopt; }
  Value GetResource(const std::string& package, const std::string& id) override {
    auto it = lua.find(id);
    // A bundle is found only when package and id are the same string, such as "GameLua" for both.
    // Anything else yields an empty Value.
    if (package != id || it == lua.end()) return Value();
    return Value(std::static_pointer_cast<engine::Object>(it->second));
  }
  std::string ClientVersion() override { return ""; }
};

std::shared_ptr<engine::DataAsset> LuaAsset(const std::string& name, const std::map<std::string, std::string>& files) {
  // The bundle is two parallel arrays: names[i] is the file whose text is datas[i]. Creating them
  // explicitly as arrays means an empty file map still gives [] and not null.
  nlohmann::ordered_json j;
  j["names"] = nlohmann::ordered_json::array();
  j["datas"] = nlohmann::ordered_json::array();
  for (const auto& [n, t] : files) {
    j["names"].push_back(n);
    j["datas"].push_back(t);
  }
  return std::make_shared<engine::DataAsset>(name, "AssetLuaFiles", j);
}

std::string ModuleName(int i) { return "game.modules.Module" + std::to_string(i); }

// Brings up one script system for the whole run. The order matters: the engine is reset, the
// registry is installed and filled, and only then is LuaManager initialised, so the scripts are in
// place when it starts.
struct Host {
  std::shared_ptr<Registry> registry = std::make_shared<Registry>();
  std::unordered_map<std::string, std::string> plain;  // the hash-map reference of the look-up
  Host() {
    engine::Engine::ResetForTests();
    Services::SetResources(registry);
    // The script bodies only bump a counter, so the timings are dominated by the cost of getting
    // into Lua and back. GameLuas names the two other scripts that the benchmarks call.
    std::map<std::string, std::string> game = {
        {"LuaMain.lua",
         "LuaMain = {n = 0}\n"
         "function LuaMain.GameLuas() return {'SceneManager', 'LuaReceiver'} end\n"
         "function LuaMain.Update() LuaMain.n = LuaMain.n + 1 end\n"
         "function LuaMain.LateUpdate() LuaMain.n = LuaMain.n + 1 end\n"
         "function LuaMain.Ping(a) LuaMain.n = LuaMain.n + a end\n"},
        {"SceneManager.lua", "SceneManager = {n = 0}\nfunction SceneManager.TransmitGlobalMessage(cmd, a) SceneManager.n = SceneManager.n + cmd end\n"},
        {"LuaReceiver.lua", "LuaReceiver = {n = 0}\nfunction LuaReceiver.Handler(id, seq) LuaReceiver.n = LuaReceiver.n + #LuaProto.data end\n"},
    };
    for (int i = 0; i < kModules; ++i) {
      std::string text = "return {index = " + std::to_string(i) + "}\n";
      // The bundle stores the bare file name, "Module7.lua", while the reference map is keyed by
      // the full dotted name, "game.modules.Module7".
      game["Module" + std::to_string(i) + ".lua"] = text;
      plain[ModuleName(i)] = text;
    }
    registry->lua["ToLua"] = LuaAsset("ToLua", {{"tolua.lua", "return {}"}});
    registry->lua["GameLua"] = LuaAsset("GameLua", game);
    LuaManager::Instance().Init();
    // Without a running Lua system the later calls would have nothing to measure, so the process
    // stops here.
    if (!LuaManager::Instance().IsLuaSystemOpen) std::abort();
    LuaProto::ResetLuaHandlerFun();
    // Ping2 is added to the live state once LuaMain exists. The call by name and the cached call
    // both target it, so they differ only in how the function is reached.
    L()->doString("function LuaMain.Ping2(a) LuaMain.n = LuaMain.n + a end");
  }
  static engine::lua::LuaState* L() { return LuaManager::Instance().Lua(); }
};

Host& H() {
  // Built on first use and then shared by the benchmarks, so script counters and globals carry
  // over from one to the next.
  static Host h;
  return h;
}

// Returns a registry reference to module.fn and leaves the stack as it was: luaL_ref pops the
// function and lua_pop the module table. The module must exist, because indexing nil would raise
// an error outside any pcall. The caller releases the reference with luaL_unref.
int RefOf(lua_State* L, const char* module, const char* fn) {
  lua_getglobal(L, module);
  lua_getfield(L, -1, fn);
  int ref = luaL_ref(L, LUA_REGISTRYINDEX);
  lua_pop(L, 1);
  return ref;
}

void BM_Hooks(benchmark::State& st) {
  // Called only to make sure the host is up before the hooks run.
  H();
  for (auto _ : st) {
    LuaUtils::LuaUpdate();
    LuaUtils::LuaLateUpdate();
  }
}
void BM_RawHooks(benchmark::State& st) {
  lua_State* L = H().L()->L();
  // The functions are looked up once here, leaving a registry fetch and a pcall per hook in the
  // loop.
  int u = RefOf(L, "LuaMain", "Update"), l = RefOf(L, "LuaMain", "LateUpdate");
  for (auto _ : st) {
    lua_rawgeti(L, LUA_REGISTRYINDEX, u);
    if (lua_pcall(L, 0, 0, 0) != 0) st.SkipWithError("pcall failed");
    lua_rawgeti(L, LUA_REGISTRYINDEX, l);
    if (lua_pcall(L, 0, 0, 0) != 0) st.SkipWithError("pcall failed");
  }
  // The Lua state outlives this function, and the library may run a benchmark several times, so
  // unreleased references would pile up in the registry.
  luaL_unref(L, LUA_REGISTRYINDEX, u);
  luaL_unref(L, LUA_REGISTRYINDEX, l);
}

// The same pair under the traceback handler every host call uses (errors keep their traceback).
void BM_RawHooksWithHandler(benchmark::State& st) {
  lua_State* L = H().L()->L();
  int u = RefOf(L, "LuaMain", "Update"), l = RefOf(L, "LuaMain", "LateUpdate");
  const int handler = H().L()->registry().traceback;
  for (auto _ : st) {
    for (int f : {u, l}) {
      // The handler has to lie below the function, and pcall takes its stack index. On an empty
      // stack the handler is at 1 and the function at 2; pcall removes the function, and settop(0)
      // then drops the handler together with any error message.
      lua_rawgeti(L, LUA_REGISTRYINDEX, handler);
      int h = lua_gettop(L);
      lua_rawgeti(L, LUA_REGISTRYINDEX, f);
      if (lua_pcall(L, 0, 0, h) != 0) st.SkipWithError("pcall failed");
      lua_settop(L, h - 1);
    }
  }
  luaL_unref(L, LUA_REGISTRYINDEX, u);
  luaL_unref(L, LUA_REGISTRYINDEX, l);
}

void BM_CallByName(benchmark::State& st) {
  H();
  // The arguments are built outside the loop, as in the cached variant, so their construction
  // affects neither side.
  const Args args{Value(1)};
  for (auto _ : st) LuaUtils::CallFunctionNoNeedReturnValue("LuaMain", "Ping2", args);
}
void BM_CachedReferenceCall(benchmark::State& st) {
  // The dotted path is resolved here once, so the loop times only the call through the held
  // reference.
  engine::lua::LuaFunction f = H().L()->getFunction("LuaMain.Ping2");
  const Args args{Value(1)};
  for (auto _ : st) f.call(args);
}

void BM_BusSendWithForward(benchmark::State& st) {
  H();
  // Message 7 with argument 5 matches the integers pushed in BM_RawForwardPcall.
  // TransmitGlobalMessage adds cmd and ignores a, so one forward raises SceneManager.n by 7.
  const Args args{Value(5)};
  for (auto _ : st) Message::Instance().Send(7, args);
}
// The script host's share of the bus send: the forward as the bus hands it over.
void BM_ScriptHostForward(benchmark::State& st) {
  H();
  const Args args{Value(5)};
  // Fetching the host before the loop leaves the service look-up out of the timing.
  IScriptHost& host = Services::Script();
  for (auto _ : st) host.ForwardBusMessage(7, args);
}
void BM_RawForwardPcall(benchmark::State& st) {
  lua_State* L = H().L()->L();
  int ref = RefOf(L, "SceneManager", "TransmitGlobalMessage");
  const int handler = H().L()->registry().traceback;
  for (auto _ : st) {
    lua_rawgeti(L, LUA_REGISTRYINDEX, handler);
    int h = lua_gettop(L);
    lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
    // Arguments follow the function in call order, cmd then a, and the count of 2 given to pcall
    // must match them.
    lua_pushinteger(L, 7);
    lua_pushinteger(L, 5);
    if (lua_pcall(L, 2, 0, h) != 0) st.SkipWithError("pcall failed");
    lua_settop(L, h - 1);
  }
  luaL_unref(L, LUA_REGISTRYINDEX, ref);
}
// The facade's send as a script makes it: LuaUtils.SendMessage(7, {5}) in a Lua function,
// through the binding layer and the bus to the forward.
void BM_FacadeSendMessage(benchmark::State& st) {
  lua_State* L = H().L()->L();
  // The table {5} is created inside the Lua function, so its allocation and later collection count
  // towards the measured send.
  if (luaL_dostring(L, "function BenchFacadeSend() LuaUtils.SendMessage(7, {5}) end") != 0) {
    st.SkipWithError("chunk failed");
    // Leaving here keeps RefOf from taking a reference to a function that was never defined.
    return;
  }
  // A global function is a field of _G, so RefOf can fetch it with "_G" as the module.
  int ref = RefOf(L, "_G", "BenchFacadeSend");
  const int handler = H().L()->registry().traceback;
  for (auto _ : st) {
    lua_rawgeti(L, LUA_REGISTRYINDEX, handler);
    int h = lua_gettop(L);
    lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
    if (lua_pcall(L, 0, 0, h) != 0) st.SkipWithError("pcall failed");
    lua_settop(L, h - 1);
  }
  luaL_unref(L, LUA_REGISTRYINDEX, ref);
}

void BM_ResolveModules(benchmark::State& st) {
  H();
  // The binding layer hands each name over with its dots already turned into slashes.
  std::vector<std::string> names;
  // The 300 paths, such as "game/modules/Module7", are prepared up front so that only ReadFile is
  // timed.
  for (int i = 0; i < kModules; ++i) {
    std::string path = ModuleName(i);
    for (char& c : path)
      if (c == '.') c = '/';
    names.push_back(path);
  }
  auto& files = LuaFileUtils::Instance();
  for (auto _ : st) {
    for (const auto& n : names) benchmark::DoNotOptimize(files.ReadFile(n));
  }
}
void BM_HashMapModules(benchmark::State& st) {
  // Taken by reference, so the map itself is not copied. Its keys keep their dots, which is why
  // the names here are not converted to slashes.
  const auto& plain = H().plain;
  std::vector<std::string> names;
  for (int i = 0; i < kModules; ++i) names.push_back(ModuleName(i));
  for (auto _ : st) {
    for (const auto& n : names) {
      auto it = plain.find(n);
      // The iterator needs no end test because the names come from the same ModuleName range that
      // filled the map. Building the optional copies the module text, so the reference pays for a
      // string copy as well as the look-up.
      benchmark::DoNotOptimize(std::optional<std::string>(it->second));
    }
  }
}

void BM_HandlerBody1K(benchmark::State& st) {
  H();
  // The script's Handler receives only id and seq and reads the length of LuaProto.data, so a
  // 1024-byte body is meant to raise LuaReceiver.n by 1024.
  const Bytes body(1024, 'x');
  for (auto _ : st) LuaProto::Handler(1, 2, body);
}
void BM_EmptyPcallPushLString1K(benchmark::State& st) {
  lua_State* L = H().L()->L();
  H().L()->doString("function EmptyReceiver(s) end");
  int ref = RefOf(L, "_G", "EmptyReceiver");
  const std::string body(1024, 'x');
  for (auto _ : st) {
    lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
    // lua_pushlstring copies the 1024 bytes into a Lua string, so this floor includes the transfer
    // of the body as well as the empty call.
    lua_pushlstring(L, body.data(), body.size());
    if (lua_pcall(L, 1, 0, 0) != 0) st.SkipWithError("pcall failed");
  }
  luaL_unref(L, LUA_REGISTRYINDEX, ref);
}

// No unit is set for these, so they report in the library's default, nanoseconds.
BENCHMARK(BM_Hooks);
BENCHMARK(BM_RawHooks);
BENCHMARK(BM_RawHooksWithHandler);
BENCHMARK(BM_CallByName);
BENCHMARK(BM_CachedReferenceCall);
BENCHMARK(BM_BusSendWithForward);
BENCHMARK(BM_ScriptHostForward);
BENCHMARK(BM_RawForwardPcall);
BENCHMARK(BM_FacadeSendMessage);
BENCHMARK(BM_ResolveModules);
BENCHMARK(BM_HashMapModules);
BENCHMARK(BM_HandlerBody1K);
BENCHMARK(BM_EmptyPcallPushLString1K);

}  // namespace

int main(int argc, char** argv) {
  // Some benchmarks serve more than one row: BM_RawForwardPcall is the floor for both the bus send
  // and the host's forward, and the bus send is in turn the base for the facade. A change to one
  // of them therefore shifts several ratios.
  return benchratio::Main(
      argc, argv,
      {Ratio{"per-frame hooks through cached references / bare lua_rawgeti + lua_pcall", "BM_Hooks", "BM_RawHooks", 0},
       Ratio{"per-frame hooks through cached references / the same pcalls under the traceback handler", "BM_Hooks",
             "BM_RawHooksWithHandler", 2.0},
       Ratio{"call by name / cached-reference call", "BM_CallByName", "BM_CachedReferenceCall", 2.0},
       Ratio{"bus send with its Lua forward / raw lua_pcall of a cached reference", "BM_BusSendWithForward",
             "BM_RawForwardPcall", 2.0},
       Ratio{"the script host's forward alone / raw lua_pcall of a cached reference", "BM_ScriptHostForward",
             "BM_RawForwardPcall", 2.0},
       Ratio{"LuaUtils.SendMessage from a script / the bus send from C++", "BM_FacadeSendMessage",
             "BM_BusSendWithForward", 0},
       Ratio{"require resolution of 300 modules / hash-map lookup", "BM_ResolveModules", "BM_HashMapModules", 4.0},
       Ratio{"1 KB body to LuaReceiver.Handler / empty lua_pcall + lua_pushlstring", "BM_HandlerBody1K",
             "BM_EmptyPcallPushLString1K", 3.0}});
}
