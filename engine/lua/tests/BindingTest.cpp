// Binding forms, overload choice, defaults, weak handles, errors both ways, callbacks,
// conversions and 64-bit values, exercised through real Lua code.
#include <gtest/gtest.h>

#include <stdexcept>

#include "engine/lua/Binding.h"
#include "engine/lua/LuaState.h"

using namespace engine::lua;

namespace {

// A plain class outside the engine::Object hierarchy. Lua shares ownership of its instances,
// unlike Unit, whose Lua values do not keep the object alive.
struct Counter {
  Counter() = default;
  explicit Counter(int start) : value(start) {}
  int value = 0;
  std::string label = "none";
  int Add(int n) { return value += n; }
  int Get() const { return value; }
};

// An engine object whose destroy() lets a test mark it destroyed while a C++ shared_ptr still
// holds it, which separates "destroyed" from "freed".
struct Unit : engine::Object {
  explicit Unit(std::string n) : engine::Object(std::move(n)) {}
  std::string typeName() const override { return "Unit"; }
  int hp = 10;
  int Hit(int d) { return hp -= d; }
  void destroy() { MarkDestroyed(); }
};

// Adds only Shout to the binding, so Hit, hp and name must be found through the base classes when
// Lua uses a Hero.
struct Hero : Unit {
  using Unit::Unit;
  std::string typeName() const override { return "Hero"; }
  std::string Shout() const { return "hey " + name(); }
};

// The values have a gap, so a conversion that used the position in the list instead of the value
// would be noticed.
enum class Kind { Small = 1, Large = 7 };

// What the test facade saw last.
struct Seen {
  std::string form;
  std::string id;
  bool flag = false;
  double number = 0;
  std::shared_ptr<Unit> unit;
  // Hold Lua functions beyond the call that passed them in, once untyped and once with a C++
  // signature.
  Callback stored;
  std::function<int(int, std::string)> typed;
  int64_t wide = 0;
  uint64_t uwide = 0;
};

class BindingTest : public ::testing::Test {
 protected:
  // Runs before each test, so each one gets a new Lua state with all the bindings and an empty
  // Seen.
  void SetUp() override {
    seen = std::make_shared<Seen>();
    // The closures below copy this pointer, so they and the fixture see one Seen object. A test
    // that wants a reset must assign to *seen; pointing seen at a new object would cut it off from
    // the closures.
    auto w = seen;
    // "value" has only a getter and is therefore read-only, while the "label" field can be
    // written. Halves returns two results.
    ClassBuilder<Counter>(s, "Game.Data.Counter")
        .constructor<>()
        .constructor<int>()
        .method("Add", &Counter::Add)
        .method("Get", &Counter::Get)
        .method("Halves", [](const Counter& c) { return Results(c.value / 2, c.value - c.value / 2); })
        .property("value", [](const Counter& c) { return c.value; })
        .field("label", &Counter::label)
        .function("Twice", [](int x) { return 2 * x; })
        .staticProperty("version", [] { return std::string("1.2"); })
        .constant("MAX", Value(99));
    // Neither this builder nor the next registers name or GetInstanceID, though tests use both on
    // a Hero: they have to come from engine::Object at the root of the chain.
    ClassBuilder<Unit>(s, "Unit").base<engine::Object>().method("Hit", &Unit::Hit).field("hp", &Unit::hp);
    ClassBuilder<Hero>(s, "Hero").base<Unit>().method("Shout", &Hero::Shout);
    BindEnum<Kind>(s, "Game.Kind", {{"Small", Kind::Small}, {"Large", Kind::Large}});
    // The two NewPlaySound entries are overloads. The first takes one or two arguments because of
    // its default and the second exactly two, so with two arguments only the type of the last one
    // decides. Defaults fill from the right: in Sum, 10 is for b and 100 for c.
    StaticBuilder(s, "Facade")
        .function("NewPlaySound", [w](std::string id, bool loop) { w->form = "loop"; w->id = id; w->flag = loop; },
                  Defaults(false))
        .function("NewPlaySound", [w](std::string id, double delay) { w->form = "delay"; w->id = id; w->number = delay; })
        .function("Sum", [](int a, int b, int c) { return a + b + c; }, Defaults(10, 100))
        .function("Describe", [](const Counter& c) { return c.label; })
        .function("HitUnit", [](Unit& u, int d) { return u.Hit(d); })
        .function("Target", [w](std::shared_ptr<Unit> u) { w->unit = u; return u != nullptr; })
        .function("Fail", [](std::string kind) -> int {
          // The return type is spelled out because the body has no return statement and would
          // otherwise be deduced as void. The two kinds give a script-style error and a standard
          // C++ exception.
          if (kind == "script") errors::ArgumentOutOfRange("index");
          throw std::runtime_error("plain failure " + kind);
        })
        .function("Store", [w](Callback cb) { w->stored = std::move(cb); })
        .function("StoreTyped", [w](std::function<int(int, std::string)> f) { w->typed = std::move(f); })
        .function("CallStored", [w](int x) { return w->stored.operator()(Args{Value(x)}); })
        .function("Wide", [w](int64_t v) { w->wide = v; return v; })
        .function("UWide", [w](uint64_t v) { w->uwide = v; return v; })
        .function("MaxWide", [] { return std::numeric_limits<int64_t>::max(); })
        .function("Echo", [](Value v) { return v; })
        .function("Count", [](Args a) { return a.isNull() ? -1 : static_cast<int>(a.size()); })
        .function("Lengths", [](std::vector<std::string> v) {
          int n = 0;
          for (auto& x : v) n += static_cast<int>(x.size());
          return n;
        })
        .function("Labels",
                  [](std::vector<std::shared_ptr<Counter>> v) {
                    std::string out;
                    for (auto& c : v) out += c->label;
                    return out;
                  })
        .function("Move", [](engine::Vector3 v, float k) { return v * k; })
        .function("Widen", [](engine::Vector4 v) { return engine::Vector4(v.x - 1, v.y, v.z + 1, v.w); })
        .function("Tint", [](engine::Color c) { return engine::Color(c.r, c.g, c.b, 0.5f); })
        .function("KindOf", [](Kind k) { return k == Kind::Large ? std::string("large") : std::string("small"); })
        .function("Split", [](int v) { return Results(v / 2, v % 2); })
        .function("Place", [](std::string key) {
          // Fails before any result is built, so a test can check that an error yields no partial
          // results. On success the empty optional is the fourth result and becomes nil.
          if (key.empty()) errors::ArgumentOutOfRange("key");
          return Results(key, engine::Vector3(1, 2, 3), std::vector<int>{4, 5}, std::optional<std::string>());
        })
        .property("ready", [w] { return w->flag; }, [w](bool b) { w->flag = b; })
        .property("fixed", [] { return 5; });
  }

  // The message of the Lua error the code raises ("" when it raises none).
  std::string errorOf(const std::string& code) {
    // Only LuaError is caught; another exception type escapes and fails the test. Since no error
    // gives "", the searches with find() also fail when the code unexpectedly succeeds.
    try {
      s.doString(code);
    } catch (const LuaError& e) {
      return e.luaMessage();
    }
    return "";
  }
  Value run(const std::string& code) {
    // Keeps just the first result and gives a null Value when there is none. Tests that need more
    // results call s.doString themselves.
    Args r = s.doString(code);
    return r.empty() ? Value() : r[0];
  }

  LuaState s;
  std::shared_ptr<Seen> seen;
};

TEST_F(BindingTest, PlainClassMembersPropertiesStaticsAndConstants) {
  // 5 + 3 = 8 through New. The next check creates the object by calling the class table, which
  // uses the default constructor: 0 + 2 = 2.
  EXPECT_EQ(run("local c = Game.Data.Counter.New(5); c:Add(3); return c:Get()").asInt32(), 8);
  EXPECT_EQ(run("local c = Game.Data.Counter(); c:Add(2); return c.value").asInt32(), 2);
  // The label is written from Lua, then read once by Lua and once by C++ code, so "xx" shows that
  // both see the same object.
  EXPECT_EQ(run("local c = Game.Data.Counter(); c.label = 'x'; return c.label .. Facade.Describe(c)").asString(), "xx");
  EXPECT_EQ(run("return Game.Data.Counter.Twice(21)").asInt32(), 42);
  EXPECT_EQ(run("return Game.Data.Counter.version").asString(), "1.2");
  EXPECT_EQ(run("return Game.Data.Counter.MAX").asInt32(), 99);
  EXPECT_NE(errorOf("local c = Game.Data.Counter(); c.value = 3").find("property 'value' of 'Game.Data.Counter' is read-only"),
            std::string::npos);
  EXPECT_NE(errorOf("Game.Data.Counter.version = '2'").find("read-only"), std::string::npos);
  // Writing an unknown name on an instance is an error, so a misspelt property does not silently
  // create a new one. Static tables such as Facade do accept new names.
  EXPECT_NE(errorOf("local c = Game.Data.Counter(); c.nothing = 1").find("has no member 'nothing'"), std::string::npos);
}

TEST_F(BindingTest, SharedInstancesKeepIdentityAndOwnership) {
  auto c = std::make_shared<Counter>(4);
  s.setGlobal("a", Value(std::shared_ptr<ScriptRef>()));
  lua_State* L = s.L();
  Stack<std::shared_ptr<Counter>>::push(L, c);
  lua_setglobal(L, "a");
  // Pushing the same pointer again must give the same Lua value. rawequal is used because it
  // ignores any __eq metamethod and compares identity.
  Stack<std::shared_ptr<Counter>>::push(L, c);
  lua_setglobal(L, "b");
  EXPECT_TRUE(run("return rawequal(a, b)").asBool());
  std::weak_ptr<Counter> weak = c;
  // Lua now holds the only owners, so the call that follows works just if they keep the counter
  // alive: 4 + 1 = 5.
  c.reset();
  EXPECT_EQ(run("return a:Add(1)").asInt32(), 5);  // Lua shares ownership
  // A userdata with a finalizer needs one cycle to be finalized and a later one to be freed, hence
  // two full collections.
  s.doString("a = nil b = nil collectgarbage() collectgarbage()");
  EXPECT_TRUE(weak.expired());
}

TEST_F(BindingTest, InheritanceReachesBaseMembers) {
  auto h = std::make_shared<Hero>("ann");
  s.setGlobal("h", Value(h));
  // Operands run from left to right, so Hit(3) brings hp from 10 to 7 before h.hp is read. The
  // object keeps its state, and the next check goes on from 7 to 5.
  EXPECT_EQ(run("return h:Shout() .. ' ' .. h:Hit(3) .. ' ' .. h.hp .. ' ' .. h.name").asString(), "hey ann 7 7 ann");
  // A Hero is accepted where the bound function takes a Unit&.
  EXPECT_EQ(run("return Facade.HitUnit(h, 2)").asInt32(), 5);
  EXPECT_EQ(run("return h:GetInstanceID()").asInt32(), h->GetInstanceID());
  EXPECT_EQ(run("return tostring(h)").asString(), "ann (Hero)");
}

TEST_F(BindingTest, DestroyedObjectsReadAsNullAndRaiseOnUse) {
  auto u = std::make_shared<Unit>("grunt");
  s.setGlobal("u", Value(u));
  EXPECT_FALSE(run("return IsNull(u)").asBool());
  // The C++ pointer u is still held here, so the object's memory is alive and only its destroyed
  // mark changes what Lua sees.
  u->destroy();
  EXPECT_TRUE(run("return IsNull(u)").asBool());
  // The whole text is compared, so the message has no script position in front of it.
  EXPECT_EQ(errorOf("u:Hit(1)"), "The object of type 'Unit' has been destroyed but you are still trying to access it.");
  EXPECT_NE(errorOf("return u.hp").find("has been destroyed"), std::string::npos);
  // The facade's null checks see a destroyed object as null.
  EXPECT_FALSE(run("return Facade.Target(u)").asBool());
  EXPECT_EQ(seen->unit, nullptr);
  // Pushing a destroyed object gives nil; a freed one reads as null as well.
  s.setGlobal("again", Value(u));
  EXPECT_TRUE(run("return again == nil").asBool());
  auto v = std::make_shared<Unit>("v");
  s.setGlobal("v", Value(v));
  // Frees the unit although the global v still refers to it: engine objects are held weakly by
  // Lua.
  v.reset();
  EXPECT_TRUE(run("return IsNull(v)").asBool());
  EXPECT_NE(errorOf("Facade.HitUnit(v, 1)").find("destroyed"), std::string::npos);
}

TEST_F(BindingTest, ForgedAndHandFinalizedInstancesNeverCrash) {
  auto u = std::make_shared<Unit>("grunt");
  s.setGlobal("u", Value(u));
  // A table given an instance metatable is not an instance.
  EXPECT_EQ(errorOf("Facade.HitUnit(setmetatable({}, getmetatable(u)), 1)"),
            "bad argument #1 to 'Facade.HitUnit' (Unit expected, got table)");
  // The same forgery used as self: the table finds Hit through the metatable, but the call must
  // still reject it by its real type.
  EXPECT_EQ(errorOf("setmetatable({}, getmetatable(u)):Hit(1)"),
            "bad self for 'Unit.Hit' (Unit expected, got table)");
  // __gc called by hand (on anything, or before the collector) destroys nothing twice.
  s.doString(
      "local mt = getmetatable(u) mt.__gc({}) mt.__gc(u) u = nil\n"
      "local c = Game.Data.Counter() getmetatable(c).__gc(c) c = nil\n"
      "collectgarbage() collectgarbage()");
  // The unit is untouched after one finalizer call by hand and another chance for the collector.
  // The counter has no check of its own; finalizing it twice must simply not crash.
  EXPECT_EQ(u->hp, 10);
}

TEST_F(BindingTest, OverloadsAreChosenByCountThenType) {
  struct Case {
    const char* call;
    const char* form;
    bool flag;
    double number;
  };
  // One argument fits only the form with a default. With two, true selects the bool parameter and
  // 2.5 the double.
  const Case cases[] = {
      {"Facade.NewPlaySound('a')", "loop", false, 0},
      {"Facade.NewPlaySound('a', true)", "loop", true, 0},
      {"Facade.NewPlaySound('a', 2.5)", "delay", false, 2.5},
  };
  // Seen is cleared in place before each call so that values left by the previous case cannot make
  // this one pass.
  for (const auto& c : cases) {
    *seen = Seen{};
    s.doString(c.call);
    EXPECT_EQ(seen->form, c.form) << c.call;
    EXPECT_EQ(seen->id, "a") << c.call;
    EXPECT_EQ(seen->flag, c.flag) << c.call;
    EXPECT_EQ(seen->number, c.number) << c.call;
  }
  // Two arguments are a valid count, so the message lists their types. With three or none, no form
  // has the right count and the message names the count instead.
  EXPECT_EQ(errorOf("Facade.NewPlaySound('a', 'x')"), "no form of 'Facade.NewPlaySound' matches the arguments (string, string)");
  EXPECT_EQ(errorOf("Facade.NewPlaySound('a', 1, 2)"), "no form of 'Facade.NewPlaySound' takes 3 argument(s)");
  EXPECT_NE(errorOf("Facade.NewPlaySound()").find("takes 0"), std::string::npos);
}

TEST_F(BindingTest, TrailingDefaultsMayBeLeftOut) {
  // 1 + 10 + 100 = 111; with b given, 1 + 2 + 100 = 103.
  EXPECT_EQ(run("return Facade.Sum(1)").asInt32(), 111);
  EXPECT_EQ(run("return Facade.Sum(1, 2)").asInt32(), 103);
  EXPECT_EQ(run("return Facade.Sum(1, 2, 3)").asInt32(), 6);
  // The lower bound is the three parameters less the two defaults.
  EXPECT_EQ(errorOf("Facade.Sum()"), "'Facade.Sum' takes 1 to 3 argument(s), got 0");
}

TEST_F(BindingTest, WrongArgumentsNameMemberPositionAndExpectation) {
  EXPECT_EQ(errorOf("Facade.Sum(1, 'x')"), "bad argument #2 to 'Facade.Sum' (number expected, got string)");
  // 1.5 is a Lua number but not an integer, so it is refused rather than cut to 1, and the message
  // asks for an int32.
  EXPECT_EQ(errorOf("Facade.Sum(1.5)"), "bad argument #1 to 'Facade.Sum' (int32 in range expected, got number)");
  // Self is not counted, so the table is argument 1 even though it is the second value Lua passes.
  EXPECT_EQ(errorOf("local c = Game.Data.Counter() c:Add({})"),
            "bad argument #1 to 'Game.Data.Counter.Add' (number expected, got table)");
  // With a dot instead of a colon, 5 lands in the place of self and the error says so instead of
  // blaming an argument.
  EXPECT_EQ(errorOf("local c = Game.Data.Counter() c.Add(5, 1)"),
            "bad self for 'Game.Data.Counter.Add' (Game.Data.Counter expected, got number)");
  // Unit here is the class table, not an instance, so it is reported as a plain table.
  EXPECT_EQ(errorOf("Facade.Describe(Unit)"), "bad argument #1 to 'Facade.Describe' (Game.Data.Counter expected, got table)");
  EXPECT_EQ(errorOf("Facade.HitUnit(nil, 1)"), "bad argument #1 to 'Facade.HitUnit' (Unit expected, got nil)");
  // obj.Method() with no value at all for self.
  EXPECT_EQ(errorOf("local c = Game.Data.Counter() c.Add()"),
            "bad self for 'Game.Data.Counter.Add' (Game.Data.Counter expected, got no value)");
}

TEST_F(BindingTest, CppExceptionsBecomeLuaErrorsWithTheirMessage) {
  // The message is compared exactly: a C++ exception gets no chunk name or line prefix.
  EXPECT_EQ(run("local ok, e = pcall(Facade.Fail, 'x') return e").asString(), "plain failure x");
  EXPECT_EQ(run("local ok, e = pcall(Facade.Fail, 'script') return e").asString(),
            "Argument is out of range.\nParameter name: index");
  try {
    // The leading "@" makes Lua treat the chunk name as a file name, which is how
    // "facade_test.lua:1" gets into the traceback.
    s.doString("local function deep() Facade.Fail('y') end deep()", "@facade_test.lua");
    FAIL() << "no error";
  } catch (const LuaError& e) {
    EXPECT_EQ(e.luaMessage(), "plain failure y");
    EXPECT_NE(e.traceback().find("facade_test.lua:1"), std::string::npos) << e.traceback();
    EXPECT_EQ(e.typeName(), "LuaException");
  }
}

TEST_F(BindingTest, LuaErrorsReachCppWithMessageAndTraceback) {
  s.doString("Mod = {} function Mod.Inner() error('broken ' .. 42) end function Mod.Outer() Mod.Inner() end",
             "@mod.lua");
  try {
    // The function is looked up by its dotted path from C++.
    s.call("Mod.Outer");
    FAIL() << "no error";
  } catch (const LuaError& e) {
    // Lua's error() adds the position to a string message by default, so here the prefix is
    // expected.
    EXPECT_EQ(e.luaMessage(), "mod.lua:1: broken 42");
    EXPECT_NE(e.traceback().find("stack traceback:"), std::string::npos);
    EXPECT_NE(e.traceback().find("Inner"), std::string::npos) << e.traceback();
    EXPECT_NE(std::string(e.what()).find("broken 42\nstack traceback:"), std::string::npos);
  }
  // A failed call must leave nothing on the Lua stack, or repeated errors would slowly fill it.
  EXPECT_EQ(lua_gettop(s.L()), 0);
  // Errors raised in a callback that C++ calls from inside a bound member come back out.
  s.doString("Facade.Store(function(x) error('in callback ' .. x, 0) end)");
  // The error crosses from Lua into C++, back into Lua and out again. It was raised with level 0,
  // which adds no position, so the text must arrive unchanged.
  EXPECT_EQ(errorOf("Facade.CallStored(7)"), "in callback 7");
  EXPECT_THROW(s.doString("this is not lua"), LuaError);
}

TEST_F(BindingTest, LuaFunctionsBecomeCallbacksReleasedWhenDropped) {
  s.doString(
      "weak = setmetatable({}, {__mode = 'v'})\n"
      "local function f(a, b) return (a or 0) * 10 + #(b or '') end\n"
      "weak[1] = f Facade.Store(f)\n"
      "Facade.StoreTyped(function(n, t) return n + #t end)");
  ASSERT_TRUE(seen->stored);
  // 4 * 10 + 3 = 43 through the untyped callback, and 5 + 2 = 7 through the typed one.
  EXPECT_EQ(seen->stored(Args{Value(4), Value("abc")}).asInt32(), 43);
  EXPECT_EQ(seen->typed(5, "xy"), 7);
  s.doString("collectgarbage() collectgarbage()");
  // The weak table does not keep f alive and the local is gone once the chunk ends, so f survives
  // only through the stored callback.
  EXPECT_TRUE(run("return weak[1] ~= nil").asBool());
  // Dropping the callback must release its reference; the next collection then clears the weak
  // entry.
  seen->stored = nullptr;
  s.doString("collectgarbage() collectgarbage()");
  EXPECT_TRUE(run("return weak[1] == nil").asBool());
  // A host callback crosses into Lua as a function, and a Lua function comes back as itself.
  int calls = 0;
  // The lambda refers to a local of this test, so the global "host" may only be called while the
  // test runs.
  s.setGlobal("host", Value(Callback([&](const Args& a) {
    ++calls;
    return Value(static_cast<int32_t>(a.size()));
  })));
  EXPECT_EQ(run("return host(1, 2, 3)").asInt32(), 3);
  EXPECT_EQ(calls, 1);
  // A function that passes through a Value must come back as the same function, not as a wrapper
  // around it.
  EXPECT_TRUE(run("local f = function() end return rawequal(Facade.Echo(f), f)").asBool());
}

TEST_F(BindingTest, ArgumentsThatCannotCrossLeaveTheStackClean) {
  Args deep = Args::Empty();
  // Each pass wraps the array in another one, 80 levels deep, which is more nesting than the
  // conversion to Lua accepts.
  for (int i = 0; i < 80; ++i) deep = Args{Value(deep)};
  s.doString("Facade.Store(function(t) return 1 end) function Echo1(t) return 1 end");
  LuaFunction echo = s.getFunction("Echo1");
  ASSERT_TRUE(echo.valid());
  // Repeated so that a slot left behind by a failed conversion would add up and show in
  // lua_gettop. Both the stored callback and LuaFunction are covered, as each pushes its arguments
  // for a call.
  for (int round = 0; round < 3; ++round) {
    EXPECT_THROW(seen->stored(Args{Value(deep)}), ScriptError);
    EXPECT_THROW(echo.invoke<int>(deep), ScriptError);
    EXPECT_EQ(lua_gettop(s.L()), 0) << "round " << round;
  }
  // The same function still works after the failures when its argument can be converted.
  EXPECT_EQ(echo.invoke<int>(Args::Empty()), 1);
}

TEST_F(BindingTest, CallbacksAndReferencesFailClearlyAfterClose) {
  s.doString("Facade.Store(function() return 1 end) T = {1, 2}");
  // The function, the table and the stored callback all outlive the state they refer to once it is
  // closed below.
  LuaFunction f = s.getFunction("Facade.Sum");
  auto table = std::static_pointer_cast<LuaTable>(s.getGlobal("T").asScript());
  ASSERT_TRUE(f.valid());
  ASSERT_EQ(table->length(), 2u);
  s.close();
  EXPECT_FALSE(f.valid());
  try {
    seen->stored(Args::Empty());
    FAIL() << "no error";
  } catch (const ScriptError& e) {
    // A call after close must end in a script error with its own type name instead of reaching the
    // closed state.
    EXPECT_EQ(e.typeName(), "ObjectDisposedException");
    EXPECT_NE(std::string(e.what()).find("Lua state has been closed"), std::string::npos);
  }
  EXPECT_THROW(f.call(), ScriptError);
  EXPECT_THROW(table->length(), ScriptError);
  EXPECT_THROW(s.doString("return 1"), ScriptError);
  seen->stored = nullptr;  // dropping after close touches nothing
}

TEST_F(BindingTest, ValuesConvertBothWays) {
  struct Case {
    const char* lua;
    Value::Kind kind;
  };
  // The integers test the int32 border: -2147483648 is the lowest int32 and stays one, while
  // 2147483648 is one too large and becomes int64. 9007199254740993 is 2^53 + 1, which a double
  // cannot hold, so it is written with the LL suffix.
  const Case cases[] = {
      {"nil", Value::Kind::Null},        {"true", Value::Kind::Bool},     {"7", Value::Kind::Int32},
      {"-2147483648", Value::Kind::Int32}, {"2147483648", Value::Kind::Int64}, {"2.5", Value::Kind::Double},
      {"'s'", Value::Kind::String},      {"{}", Value::Kind::Script},      {"function() end", Value::Kind::Callback},
      {"Vector3(1,2,3)", Value::Kind::Vector3}, {"Color(1,0,0,1)", Value::Kind::Color}, {"Vector2(1,2)", Value::Kind::Vector2},
      {"Quaternion(0,0,0,1)", Value::Kind::Quaternion}, {"9007199254740993LL", Value::Kind::Int64},
  };
  for (const auto& c : cases) EXPECT_EQ(run(std::string("return ") + c.lua).kind(), c.kind) << c.lua;

  // Host values into Lua and back unchanged.
  const Value values[] = {Value(), Value(true), Value(int32_t(-5)), Value(int64_t(1) << 60), Value(std::string("x\0y", 3)),
                          Value(engine::Vector3(1, 2, 3)), Value(engine::Color(0.5f, 0.25f, 1, 1)), Value(2.5)};
  // The string has a zero in the middle and an explicit length of 3, so it only survives if
  // lengths are carried across. The fractions are exact in binary, so plain equality is enough.
  for (const auto& v : values) {
    s.setGlobal("v", v);
    EXPECT_EQ(s.getGlobal("v"), v) << v.toString();
  }
  // Enumerations and floats cross as numbers.
  s.setGlobal("e", Value(EnumValue{"Kind", 7}));
  // The enumeration's type name is lost in Lua: only the number 7 arrives.
  EXPECT_EQ(run("return e").asInt32(), 7);
  s.setGlobal("f", Value(1.5f));
  EXPECT_EQ(run("return f").asDouble(), 1.5);
  EXPECT_EQ(run("return Facade.KindOf(Game.Kind.Large)").asString(), "large");
  EXPECT_NE(errorOf("Game.Kind.Huge = 3").find("read-only"), std::string::npos);
}

TEST_F(BindingTest, ArraysAndTables) {
  // A null array and an empty array stay different.
  s.setGlobal("n", Value(Args::Null()));
  s.setGlobal("e", Value(Args::Empty()));
  EXPECT_TRUE(run("return n == nil").asBool());
  EXPECT_TRUE(run("return type(e) == 'table' and #e == 0").asBool());
  // Nil reaches C++ as a null array, which Count reports as -1; an empty table would give 0.
  EXPECT_EQ(run("return Facade.Count(nil)").asInt32(), -1);
  EXPECT_EQ(run("return Facade.Count({1, 'a', {}})").asInt32(), 3);
  EXPECT_EQ(run("return Facade.Lengths({'ab', 'cde'})").asInt32(), 5);
  // The position names the list argument as a whole, while the types describe the element that
  // failed.
  EXPECT_EQ(errorOf("Facade.Lengths({'ab', {}})"), "bad argument #1 to 'Facade.Lengths' (string expected, got table)");
  // A list of bound class instances; another element is named against the class.
  EXPECT_EQ(run("local a, b = Game.Data.Counter.New(), Game.Data.Counter.New(); a.label = 'x'; b.label = 'y'; "
                "return Facade.Labels({a, b})")
                .asString(),
            "xy");
  EXPECT_EQ(errorOf("Facade.Labels({Game.Data.Counter.New(), 3})"),
            "bad argument #1 to 'Facade.Labels' (Game.Data.Counter expected, got number)");
  s.setGlobal("arr", Value(Args{Value(1), Value(Args{Value("in")}), Value()}));
  // "+" binds tighter than "..", so this is (1 + 1) joined with "in".
  EXPECT_EQ(run("return arr[1] + #arr[2] .. arr[2][1]").asString(), "2in");

  auto t = std::static_pointer_cast<LuaTable>(run("return {10, 20, 30, name = 'x', [5] = 'five'}").asScript());
  ASSERT_TRUE(t);
  // Index 4 is missing, so the sequence ends at 3 and toList stops there too. toMap takes the
  // three items, "name" and key 5, which makes 5.
  EXPECT_EQ(t->length(), 3u);
  EXPECT_EQ(t->get(2).asInt32(), 20);
  EXPECT_EQ(t->get("name").asString(), "x");
  EXPECT_TRUE(t->get("missing").isNull());
  Args list = t->toList();
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[2].asInt32(), 30);
  EXPECT_EQ(t->toMap().size(), 5u);
  // The table goes back into Lua as the same table.
  s.setGlobal("same", Value(std::shared_ptr<ScriptRef>(t)));
  EXPECT_EQ(run("return same.name").asString(), "x");
}

TEST_F(BindingTest, SixtyFourBitIntegersSurviveBothWays) {
  // 2^62 + 1 would lose its last bit as a double, so equality shows that the value never passed
  // through one.
  EXPECT_EQ(run("return Facade.Wide(4611686018427387905LL) == 4611686018427387905LL").asBool(), true);
  EXPECT_EQ(seen->wide, 4611686018427387905LL);
  EXPECT_TRUE(run("return Facade.MaxWide() == 9223372036854775807LL").asBool());
  EXPECT_TRUE(run("return Facade.UWide(18446744073709551615ULL) == 18446744073709551615ULL").asBool());
  EXPECT_EQ(seen->uwide, UINT64_MAX);
  // -2^53 is exact as an ordinary Lua number, so no suffix is needed.
  EXPECT_EQ(run("return Facade.Wide(-9007199254740992)").asInt64(), -9007199254740992LL);
  EXPECT_EQ(run("return type(Facade.Wide(123))").asString(), "number");  // small values stay numbers
  // Written as a subtraction because the positive literal 9223372036854775808 does not fit int64.
  s.setGlobal("big", Value(int64_t(-9223372036854775807LL - 1)));
  EXPECT_EQ(s.getGlobal("big").asInt64(), INT64_MIN);
  EXPECT_TRUE(run("return big == -9223372036854775807LL - 1").asBool());
  // 2^63 is one above the largest int64, and -1 is below the range of uint64; both are refused
  // instead of wrapping.
  EXPECT_NE(errorOf("Facade.Wide(2^63)").find("bad argument #1 to 'Facade.Wide'"), std::string::npos);
  EXPECT_NE(errorOf("Facade.UWide(-1)").find("bad argument #1"), std::string::npos);
}

TEST_F(BindingTest, VectorAndColourValues) {
  EXPECT_EQ(run("return Facade.Move(Vector3(1, 2, 3), 2)").asVector3(), engine::Vector3(2, 4, 6));
  EXPECT_EQ(run("return Facade.Tint(Color(1, 0, 0, 1))").asColor(), engine::Color(1, 0, 0, 0.5f));
  EXPECT_TRUE(run("return Vector3(1,2,3) - Vector3(1,1,1) == Vector3(0,1,2)").asBool());
  // Vector4.New(1) leaves the other parts at 0, so doubling gives (2, 0, 0, 0).
  EXPECT_TRUE(run("local r = Facade.Widen(Vector4(0, 10, 5, -3)); return r == Vector4(-1, 10, 6, -3) and r.w == -3"
                  " and tostring(r) == '(-1, 10, 6, -3)' and Vector4.New(1) * 2 == Vector4(2, 0, 0, 0)").asBool());
  // A Color also has four parts, but values are matched by type and not by shape. For the same
  // reason a plain table of three numbers is no Vector3.
  EXPECT_EQ(errorOf("Facade.Widen(Color(1,1,1,1))"), "bad argument #1 to 'Facade.Widen' (Vector4 expected, got Color)");
  // Unary minus applies before the multiplication: (-1, -2) * 3.
  EXPECT_TRUE(run("return -Vector2(1,2) * 3 == Vector2(-3,-6)").asBool());
  EXPECT_TRUE(run("return Color(1,1,1,1) * Color(0.5,0.5,0.5,1) == Color(0.5,0.5,0.5,1)").asBool());
  EXPECT_NE(errorOf("return Vector3(1,2,3) + 1").find("attempt to add"), std::string::npos);
  EXPECT_EQ(errorOf("Facade.Move({1,2,3}, 1)"), "bad argument #1 to 'Facade.Move' (Vector3 expected, got table)");
}

TEST_F(BindingTest, SeveralResultsArePushedInOrder) {
  // Uses doString directly because run() would drop the second result. 7 / 2 is 3 and 7 % 2 is 1.
  Args r = s.doString("return Facade.Split(7)");
  ASSERT_EQ(r.size(), 2u);
  EXPECT_EQ(r[0].asInt32(), 3);
  EXPECT_EQ(r[1].asInt32(), 1);
  // Mixed kinds, a table among them and a trailing nil that still counts as a result.
  EXPECT_TRUE(run("local k, v, t, n = Facade.Place('a')\n"
                  "return select('#', Facade.Place('a')) == 4 and k == 'a' and v == Vector3(1,2,3)"
                  " and t[1] == 4 and t[2] == 5 and n == nil").asBool());
  // 9 / 2 rounds down to 4 and the rest, 5, is the second result, here from a method called on an
  // instance.
  EXPECT_TRUE(run("local c = Game.Data.Counter.New(9); local a, b = c:Halves(); return a == 4 and b == 5").asBool());
  // An error raised before the results leaves nothing half-pushed.
  EXPECT_NE(errorOf("local a, b = Facade.Place('')").find("key"), std::string::npos);
  EXPECT_EQ(run("return select('#', Facade.Split(1))").asInt32(), 2);
}

TEST_F(BindingTest, StaticClassProperties) {
  // The assignment runs the property's setter, which writes to Seen, instead of storing a plain
  // field in the table.
  s.doString("Facade.ready = true");
  EXPECT_TRUE(seen->flag);
  EXPECT_TRUE(run("return Facade.ready").asBool());
  EXPECT_EQ(run("return Facade.fixed").asInt32(), 5);
  EXPECT_NE(errorOf("Facade.fixed = 1").find("property 'fixed' of 'Facade' is read-only"), std::string::npos);
  s.doString("function Facade.Extra() return 3 end");  // scripts may extend the table
  EXPECT_EQ(run("return Facade.Extra()").asInt32(), 3);
}

// A plain class whose base part does not sit at the start of the object (the derived
// class adds the vtable): self must be cast along the class chain, not reinterpreted.
struct PlainBase {
  int b = 21;
  int GetB() const { return b; }
  void SetB(int v) { b = v; }
};
// The virtual functions are declared here and not in the base, so the pointer to the base part can
// differ from the pointer to the whole object.
struct PlainDerived : PlainBase {
  virtual ~PlainDerived() = default;
  virtual int Extra() const { return 1; }
};

TEST(BindingSelfTest, InheritedMembersOfPlainClassesReadTheBasePart) {
  LuaState s;
  // No base is registered at first. The member pointers still have PlainBase as their class, even
  // when named through PlainDerived, so the binding has to go by the class it was built for.
  ClassBuilder<PlainDerived>(s, "PlainDerived")
      .constructor<>()
      .method("GetB", &PlainDerived::GetB)
      .property("b", &PlainDerived::GetB, &PlainDerived::SetB)
      .method("Doubled", [](const PlainBase& p) { return 2 * p.b; });
  // The setter and both ways of reading must reach the same b: 4 + 4 = 8. A wrong offset would
  // read or overwrite other bytes of the object.
  EXPECT_EQ(s.doString("local d = PlainDerived() d.b = 4 return d:GetB() + d.b")[0].asInt32(), 8);
  // A self parameter of an unregistered base type cannot be cast safely: a clear error.
  try {
    s.doString("PlainDerived():Doubled()");
    FAIL() << "no error";
  } catch (const LuaError& e) {
    EXPECT_EQ(e.luaMessage(), "PlainDerived.Doubled: self parameter type is not a registered class");
  }
  // With the base registered, the same form reads the base part.
  LuaState t;
  // A second state is used because the class is already registered without a base in the first.
  // PlainBase needs no members; being registered is enough for the cast.
  ClassBuilder<PlainBase>(t, "PlainBase");
  ClassBuilder<PlainDerived>(t, "PlainDerived")
      .base<PlainBase>()
      .constructor<>()
      .method("Doubled", [](const PlainBase& p) { return 2 * p.b; });
  // 2 * 21 = 42, from the initial value of b.
  EXPECT_EQ(t.doString("return PlainDerived():Doubled()")[0].asInt32(), 42);
}

}  // namespace
