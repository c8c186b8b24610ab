// Calls into Lua by name and by cached reference, the module loader hook and the native
// modules' registration.
#include <gtest/gtest.h>

#include <map>

#include "engine/lua/LuaState.h"

using namespace engine::lua;

namespace {

class CallTest : public ::testing::Test {
 protected:
  void SetUp() override {
    s.setLogSink([this](const std::string& m) { logs.push_back(m); });
    s.doString(
        "LuaMain = { frames = 0 }\n"
        "function LuaMain.Update() LuaMain.frames = LuaMain.frames + 1 end\n"
        "function LuaMain.IsReady() return true end\n"
        "function LuaMain.Name() return 'main' end\n"
        "function LuaMain.GameLuas() return {'A', 'B'} end\n"
        "function LuaMain.Len(t) return #t end\n"
        "function LuaMain.Join(a, b, c, d) return a .. b .. c .. d end\n"
        "function LuaMain.Skill(id, level) return id .. ':' .. level end\n"
        "function LuaMain.Many() return 1, 'two', nil, true end\n"
        "function LuaMain.Boom() error('boom', 0) end\n"
        "LuaMain.NotFunction = 5\n"
        "Deep = { A = { B = { C = function(x) return x * 2 end } } }\n");
  }
  LuaState s;
  std::vector<std::string> logs;
};

TEST_F(CallTest, TypedCallsByNameWithZeroToFourArguments) {
  EXPECT_TRUE(s.invoke<bool>("LuaMain.IsReady"));
  EXPECT_EQ(s.invoke<std::string>("LuaMain.Name"), "main");
  EXPECT_EQ(s.invoke<int>("LuaMain.Len", std::string("abcd")), 4);
  EXPECT_EQ(s.invoke<std::string>("LuaMain.Skill", std::string("h1"), 3), "h1:3");
  EXPECT_EQ(s.invoke<std::string>("LuaMain.Join", std::string("a"), 1, 2.5, std::string("z")),
            "a12.5z");
  EXPECT_EQ(s.invoke<int>("Deep.A.B.C", 21), 42);
  auto t = s.invoke<std::shared_ptr<LuaTable>>("LuaMain.GameLuas");
  ASSERT_TRUE(t);
  EXPECT_EQ(t->toList(), (Args{Value("A"), Value("B")}));
  s.invoke("LuaMain.Update");
  EXPECT_EQ(s.getGlobal("LuaMain.frames").asInt32(), 1);
  EXPECT_TRUE(logs.empty());
  EXPECT_EQ(lua_gettop(s.L()), 0);
}

TEST_F(CallTest, MissingModulesAndFunctionsAreSkippedWithDefaults) {
  const char* missing[] = {"Nope.Update", "LuaMain.Nope", "LuaMain.NotFunction", "LuaMain.frames.x", "Deep.A.X.C"};
  for (const char* path : missing) {
    logs.clear();
    EXPECT_FALSE(s.invoke<bool>(path)) << path;
    EXPECT_EQ(s.invoke<int>(path, 1), 0) << path;
    EXPECT_EQ(s.invoke<std::string>(path), "") << path;
    EXPECT_EQ(s.invoke<std::shared_ptr<LuaTable>>(path), nullptr) << path;
    EXPECT_FALSE(s.call(path)) << path;
    EXPECT_TRUE(s.callResults(path).isNull()) << path;
    EXPECT_FALSE(s.getFunction(path).valid()) << path;
    ASSERT_FALSE(logs.empty()) << path;
    EXPECT_EQ(logs.back(), std::string("Lua function ") + path + " does not exist");
  }
  EXPECT_EQ(lua_gettop(s.L()), 0);
}

TEST_F(CallTest, ResultArraysAndErrors) {
  Args r = s.callResults("LuaMain.Many");
  ASSERT_EQ(r.size(), 4u);
  EXPECT_EQ(r[0].asInt32(), 1);
  EXPECT_EQ(r[1].asString(), "two");
  EXPECT_TRUE(r[2].isNull());
  EXPECT_TRUE(r[3].asBool());
  // A deeper path leaves its look-up tables below the call: the results are still exactly
  // the function's own, also after an earlier error.
  EXPECT_EQ(s.callResults("Deep.A.B.C", Args{Value(2)}), Args{Value(4)});
  EXPECT_THROW(s.callResults("Deep.A.B.C", Args{Value("x")}), LuaError);
  EXPECT_EQ(lua_gettop(s.L()), 0);
  EXPECT_EQ(s.callResults("Deep.A.B.C", Args{Value(3)}), Args{Value(6)});
  EXPECT_TRUE(s.call("LuaMain.Len", Args{Value(Args{Value(1)})}));
  try {
    s.invoke<int>("LuaMain.Boom");
    FAIL();
  } catch (const LuaError& e) {
    EXPECT_EQ(e.luaMessage(), "boom");
  }
  EXPECT_THROW(s.call("LuaMain.Boom"), LuaError);
  // A result of the wrong type is an error, not a silent default.
  EXPECT_THROW(s.invoke<int>("LuaMain.Name"), ScriptError);
  EXPECT_EQ(lua_gettop(s.L()), 0);
}

TEST_F(CallTest, GlobalsWithRaisingMetamethodsGiveLuaErrors) {
  // A strict-globals guard in the scripts: writes from C++ run in protected mode, so its
  // error reaches the caller as LuaError and the state stays usable.
  s.doString("setmetatable(_G, {__newindex = function(_, k) error('undeclared global ' .. k, 0) end})");
  try {
    s.setGlobal("fresh", Value(1));
    FAIL() << "no error";
  } catch (const LuaError& e) {
    EXPECT_EQ(e.luaMessage(), "undeclared global fresh");
  }
  EXPECT_EQ(lua_gettop(s.L()), 0);
  s.setGlobal("LuaMain", Value(7));  // an existing global is a plain write
  EXPECT_EQ(s.getGlobal("LuaMain").asInt32(), 7);
  EXPECT_EQ(s.doString("return 1 + 1")[0].asInt32(), 2);
}

TEST_F(CallTest, CallsByNameSeeReplacementsAndMetatablesBetweenCalls) {
  EXPECT_EQ(s.invoke<int>("Deep.A.B.C", 1), 2);
  s.doString("Deep.A.B.C = function(x) return x * 3 end");  // the function replaced
  EXPECT_EQ(s.invoke<int>("Deep.A.B.C", 1), 3);
  s.doString("Deep.A = { B = { C = function(x) return x * 4 end } }");  // a table on the way
  EXPECT_EQ(s.invoke<int>("Deep.A.B.C", 1), 4);
  s.doString("Deep = nil");  // the module gone
  logs.clear();
  EXPECT_EQ(s.invoke<int>("Deep.A.B.C", 1), 0);
  ASSERT_EQ(logs.size(), 1u);
  EXPECT_EQ(logs.back(), "Lua function Deep.A.B.C does not exist");
  // A module answering through __index, and globals answering through a metatable on _G.
  s.doString("Proxy = setmetatable({}, {__index = function(_, k) return function() return k end end})");
  EXPECT_EQ(s.invoke<std::string>("Proxy.Hello"), "Hello");
  EXPECT_TRUE(s.getFunction("Proxy.Any").valid());
  s.doString("setmetatable(_G, {__index = function(_, k) if k == 'Lazy' then return {F = function() return 9 end} end end})");
  EXPECT_EQ(s.invoke<int>("Lazy.F"), 9);
  s.doString("Lazy = {F = function() return 10 end}");  // a real global now shadows it
  EXPECT_EQ(s.invoke<int>("Lazy.F"), 10);
  EXPECT_EQ(s.callResults("Lazy.F"), Args{Value(10)});
  // Deep paths and many distinct paths.
  s.doString("local t = _G for i = 1, 12 do t.n = {} t = t.n end t.f = function() return 'deep' end");
  EXPECT_EQ(s.invoke<std::string>("n.n.n.n.n.n.n.n.n.n.n.n.f"), "deep");
  for (int i = 0; i < 600; ++i) EXPECT_EQ(s.invoke<int>("Lazy.F" + std::string(i % 2 ? "" : "x") + (i % 2 ? "" : std::to_string(i))), i % 2 ? 10 : 0);
  EXPECT_EQ(lua_gettop(s.L()), 0);
}

// Each argument count (none to four, and more) has its own caller of a path: every one
// passes exactly its arguments, sees a replaced function, reports a vanished one as missing
// and keeps a function's empty or nil-first results apart from a miss.
TEST_F(CallTest, CallsByNameOfEveryArgumentCountSeeReplacements) {
  s.doString("Count = {} function Count.F(...) return select('#', ...) * 10 + ((...) or 0) end");
  for (int n = 0; n <= 6; ++n) {
    std::vector<Value> items;
    for (int i = 0; i < n; ++i) items.push_back(Value(i + 1));
    const Args args(items);
    const int expect = n * 10 + (n > 0 ? 1 : 0);
    EXPECT_EQ(s.callResults("Count.F", args), Args{Value(expect)}) << n;
    EXPECT_TRUE(s.call("Count.F", args)) << n;
    s.doString("Count.F = function(...) return -select('#', ...) end");
    EXPECT_EQ(s.callResults("Count.F", args), Args{Value(-n)}) << n;
    s.doString("Count.F = nil");
    logs.clear();
    EXPECT_TRUE(s.callResults("Count.F", args).isNull()) << n;
    EXPECT_FALSE(s.call("Count.F", args)) << n;
    ASSERT_EQ(logs.size(), 2u) << n;
    EXPECT_EQ(logs.back(), "Lua function Count.F does not exist");
    s.doString("Count.F = function(...) return select('#', ...) * 10 + ((...) or 0) end");
  }
  EXPECT_EQ(s.invoke<int>("Count.F"), 0);
  EXPECT_EQ(s.invoke<int>("Count.F", 7), 17);
  EXPECT_EQ(s.invoke<int>("Count.F", 7, 8), 27);
  EXPECT_EQ(s.invoke<int>("Count.F", 7, 8, 9), 37);
  EXPECT_EQ(s.invoke<int>("Count.F", 7, 8, 9, 10), 47);
  s.doString("Count.F = function(a) return a * 100 end");
  EXPECT_EQ(s.invoke<int>("Count.F", 7), 700);
  s.doString("function Count.None() end function Count.NilFirst() return nil, 2 end");
  logs.clear();
  EXPECT_EQ(s.callResults("Count.None"), Args(std::vector<Value>{}));
  EXPECT_EQ(s.callResults("Count.NilFirst"), (Args{Value(), Value(2)}));
  EXPECT_TRUE(s.call("Count.None"));
  EXPECT_TRUE(logs.empty());
  // The look-up runs inside the call: a raising __index on the way is the call's LuaError.
  s.doString("Strict = setmetatable({}, {__index = function(_, k) error('no ' .. k, 0) end})");
  try {
    s.invoke<int>("Strict.F", 1);
    FAIL() << "no error";
  } catch (const LuaError& e) {
    EXPECT_EQ(e.luaMessage(), "no F");
  }
  EXPECT_EQ(lua_gettop(s.L()), 0);
}

// A call with a leading Int32 (the bus forward) passes it before the array's elements, for
// every length across the fixed-arity callers, and follows replacements and misses.
TEST_F(CallTest, CallsByNameWithALeadingIntegerPassItFirst) {
  s.doString("Seen = {} function Seen.F(...) Seen.n = select('#', ...) Seen.first = (...) "
             "Seen.last = select(Seen.n, ...) end");
  for (int n = 0; n <= 6; ++n) {
    std::vector<Value> items;
    for (int i = 0; i < n; ++i) items.push_back(Value("v" + std::to_string(i)));
    EXPECT_TRUE(s.call("Seen.F", 1007, Args(items))) << n;
    EXPECT_EQ(s.getGlobal("Seen.n"), Value(n + 1)) << n;
    EXPECT_EQ(s.getGlobal("Seen.first"), Value(1007)) << n;
    if (n > 0) {
      EXPECT_EQ(s.getGlobal("Seen.last"), Value("v" + std::to_string(n - 1))) << n;
    }
  }
  EXPECT_TRUE(s.call("Seen.F", -5, Args()));  // a null array: the integer alone
  EXPECT_EQ(s.getGlobal("Seen.n"), Value(1));
  s.doString("Seen.F = function(cmd) Seen.replaced = cmd end");
  EXPECT_TRUE(s.call("Seen.F", 9, Args{Value(1)}));
  EXPECT_EQ(s.getGlobal("Seen.replaced"), Value(9));
  s.doString("Seen = nil");
  logs.clear();
  EXPECT_FALSE(s.call("Seen.F", 9, Args{Value(1)}));
  ASSERT_EQ(logs.size(), 1u);
  EXPECT_EQ(logs.back(), "Lua function Seen.F does not exist");
  EXPECT_EQ(lua_gettop(s.L()), 0);
}

TEST_F(CallTest, CachedReferencesForHotCalls) {
  LuaFunction update = s.getFunction("LuaMain.Update");
  ASSERT_TRUE(update.valid());
  for (int i = 0; i < 5; ++i) update.call();
  EXPECT_EQ(s.getGlobal("LuaMain.frames").asInt32(), 5);
  LuaFunction skill = s.getFunction("LuaMain.Skill");
  EXPECT_EQ(skill.invoke<std::string>(std::string("x"), 2), "x:2");
  EXPECT_EQ(skill.callResults(Args{Value("y"), Value(1)}), Args{Value("y:1")});
  // The reference keeps the function even when the global is replaced.
  s.doString("LuaMain.Update = nil");
  update.call();
  EXPECT_EQ(s.getGlobal("LuaMain.frames").asInt32(), 6);
  update.Dispose();
  EXPECT_FALSE(update.valid());
  EXPECT_THROW(update.call(), ScriptError);
}

TEST_F(CallTest, ModuleLoaderServesRequire) {
  std::vector<std::string> asked;
  std::map<std::string, std::string> files = {{"Foo", "return { name = 'foo' }"},
                                              {"Bad", "return {"},
                                              {"Fails", "local x = nil\nreturn x.y"}};
  s.setModuleLoader(
      [&](const std::string& name) -> std::optional<std::string> {
        asked.push_back(name);
        std::string last = name.substr(name.rfind('/') + 1);
        auto it = files.find(last);
        if (it == files.end()) return std::nullopt;
        return it->second;
      },
      [](const std::string& name) { return "no file '" + name + ".lua' in the bundles"; });
  EXPECT_EQ(s.doString("return require('game.ui.Foo').name")[0].asString(), "foo");
  EXPECT_EQ(asked.back(), "game/ui/Foo");
  // Loaded once, then package.loaded answers.
  size_t n = asked.size();
  s.doString("require('game.ui.Foo')");
  EXPECT_EQ(asked.size(), n);

  auto err = [&](const std::string& code) {
    try {
      s.doString(code);
    } catch (const LuaError& e) {
      return e.luaMessage();
    }
    return std::string();
  };
  EXPECT_NE(err("require('Missing')").find("no file 'Missing.lua' in the bundles"), std::string::npos);
  EXPECT_NE(err("require('Bad')").find("error loading module 'Bad'"), std::string::npos);
  // The chunk name marks the module as a file.
  EXPECT_NE(err("require('a.Fails')").find("a/Fails.lua:2:"), std::string::npos);
  // Preloaded modules still come first.
  EXPECT_NO_THROW(s.doString("require('ffi')"));
}

TEST(NativeModulesTest, OpenedRegisteredAndHermetic) {
  LuaState s;
  s.openNativeModules();
  EXPECT_EQ(lua_gettop(s.L()), 0);
  Args r = s.doString(
      "return type(pb), type(struct), type(lpeg), package.loaded.pb == pb, package.loaded.struct == struct,\n"
      "  type(package.preload['socket.core']), type(package.loaded.cjson), type(package.loaded['cjson.safe']),\n"
      "  package.cpath, require('cjson').encode({a = 1}), require('cjson.safe').decode('{bad'),\n"
      "  type(require('socket.core').gettime), lpeg.match(lpeg.P('ab'), 'abc')");
  ASSERT_EQ(r.size(), 13u);
  EXPECT_EQ(r[0].asString(), "table");
  EXPECT_EQ(r[1].asString(), "table");
  EXPECT_EQ(r[2].asString(), "table");
  EXPECT_TRUE(r[3].asBool());
  EXPECT_TRUE(r[4].asBool());
  EXPECT_EQ(r[5].asString(), "function");
  EXPECT_EQ(r[6].asString(), "table");
  EXPECT_EQ(r[7].asString(), "table");
  EXPECT_EQ(r[8].asString(), "");
  EXPECT_EQ(r[9].asString(), "{\"a\":1}");
  EXPECT_TRUE(r[10].isNull());
  EXPECT_EQ(r[11].asString(), "function");
  EXPECT_EQ(r[12].asInt32(), 3);
}

}  // namespace
