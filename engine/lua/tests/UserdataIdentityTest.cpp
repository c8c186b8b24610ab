// The userdata this layer makes are recognised by more than their metatable: a script can
// give any userdata one of those metatables (or swap a closure's upvalue), and every
// function and finaliser must then refuse the value instead of reading foreign memory.
#include <gtest/gtest.h>

#include "engine/lua/Binding.h"
#include "engine/lua/LuaState.h"

using namespace engine::lua;

namespace {

struct Counter {
  int value = 7;
  int Get() const { return value; }
};

class UserdataIdentityTest : public ::testing::Test {
 protected:
  void SetUp() override {
    s.openNativeModules();
    ClassBuilder<Counter>(s, "Counter").constructor<>().method("Get", &Counter::Get);
    s.setGlobal("hostcb", Value(Callback([](const Args&) { return Value(5); })));
    // A table of another state crosses as an opaque script reference box.
    other.doString("T = {}");
    s.setGlobal("foreignref", other.getGlobal("T"));
    // probe(name, fn): "ok" or the error text, and it must not bring the host down.
    s.doString(
        "function probe(f, ...) local ok, e = pcall(f, ...) return ok and 'ok' or tostring(e) end\n"
        "function fake(mt) local p = newproxy(false) debug.setmetatable(p, mt) return p end\n"
        "function mtof(v) return debug.getmetatable(v) end\n");
  }
  std::string probe(const std::string& setup, const std::string& call) {
    return s.doString(setup + "\nreturn probe(function() " + call + " end)")[0].asString();
  }
  LuaState other;
  LuaState s;
};

TEST_F(UserdataIdentityTest, ForeignUserdataWithOurMetatablesAreRefusedEverywhere) {
  struct Case {
    const char* setup;  // defines `f`, a userdata that only looks like ours
    const char* call;
    const char* want;   // "ok" or a part of the error
  };
  const char* io = "local f = fake(mtof(pb.new_iostring()))";
  const char* v3 = "local f = fake(mtof(Vector3(1, 2, 3)))";
  const char* obj = "local f = fake(mtof(Counter()))";
  const char* ref = "local f = fake(mtof(foreignref))";
  // Same payload size, other kind: a colour given the quaternion's or the script
  // reference box's metatable.
  const char* colorAsQuat = "local f = Color(1, 2, 3, 4) debug.setmetatable(f, mtof(Quaternion(0, 0, 0, 1)))";
  const char* colorAsRef = "local f = Color(1, 2, 3, 4) debug.setmetatable(f, mtof(foreignref))";
  // A light userdata (here the class pointer a bound closure keeps) shares one metatable
  // for its whole type, which a script may set to a class metatable.
  const char* light = "local _, f = debug.getupvalue(mtof(Counter()).__newindex, 1) debug.setmetatable(f, mtof(Counter()))";
  const Case cases[] = {
      {light, "local ok, e = pcall(f.Get, f) debug.setmetatable(f, nil) error(e)", "bad self for 'Counter.Get'"},
      {io, "f:write('x')", "pb.iostring expected, got userdata"},
      {io, "return f:len()", "pb.iostring expected"},
      {io, "return f:sub(1)", "pb.iostring expected"},
      {io, "return f:tostring()", "pb.iostring expected"},
      {io, "return #f", "pb.iostring expected"},
      {io, "mtof(f).__gc(f)", "ok"},
      {v3, "assert(f.x == nil)", "ok"},
      {v3, "f.x = 1", "Vector3 has no field 'x'"},
      {v3, "return f + Vector3(1, 1, 1)", "attempt to add"},
      {v3, "assert(not (f == Vector3(1, 2, 3)))", "ok"},
      {v3, "return Vector3(0, 1, 0) + f", "attempt to add"},
      {colorAsQuat, "assert(f.x == nil and f.w == nil)", "ok"},
      {colorAsQuat, "return f * Vector3(1, 0, 0)", "attempt to multiply"},
      {obj, "return f:Get()", "bad self for 'Counter.Get' (Counter expected, got userdata)"},
      {obj, "assert(tostring(f) == '?' and not IsNull(f) and not (f == Counter()))", "ok"},
      {obj, "mtof(f).__gc(f)", "ok"},
      {ref, "assert(tostring(f) == '?')", "ok"},
      {ref, "mtof(f).__gc(f)", "ok"},
      {colorAsRef, "assert(tostring(f) == '?')", "ok"},
      {colorAsRef, "mtof(f).__gc(f)", "ok"},
  };
  for (const Case& c : cases) {
    std::string got = probe(c.setup, c.call);
    if (std::string(c.want) == "ok") EXPECT_EQ(got, "ok") << c.setup << " / " << c.call;
    else EXPECT_NE(got.find(c.want), std::string::npos) << c.setup << " / " << c.call << ": " << got;
  }
  // The fakes are finalised by the collector as well, and the real values still work.
  s.doString("collectgarbage() collectgarbage()");
  EXPECT_EQ(s.doString("local io = pb.new_iostring() io:write('ab') return io:len() + Vector3(1, 2, 3).z + "
                       "Counter():Get()")[0].asInt32(), 12);
}

TEST_F(UserdataIdentityTest, AHostCallbackWhoseUpvalueWasReplacedRaisesInsteadOfCrashing) {
  EXPECT_EQ(probe("", "assert(hostcb() == 5)"), "ok");
  // The callback box's metatable on a foreign userdata: its finaliser leaves it alone.
  EXPECT_EQ(probe("local _, box = debug.getupvalue(hostcb, 1) local f = fake(mtof(box))", "mtof(f).__gc(f)"), "ok");
  EXPECT_EQ(probe("", "assert(hostcb() == 5)"), "ok");
  EXPECT_NE(probe("debug.setupvalue(hostcb, 1, newproxy(false))", "return hostcb()")
                .find("host callback has lost its function"),
            std::string::npos);
  EXPECT_NE(probe("debug.setupvalue(hostcb, 1, Color(1, 2, 3, 4))", "return hostcb()")
                .find("host callback has lost its function"),
            std::string::npos);
  s.doString("collectgarbage() collectgarbage()");
}

TEST_F(UserdataIdentityTest, AValueFinalisedByHandIsDeadForEveryLaterCall) {
  // The finaliser clears the tag with the metatable: putting the metatable back does not
  // revive the destroyed payload.
  EXPECT_NE(probe("local b = pb.new_iostring() b:write('x') local mt = mtof(b) mt.__gc(b) debug.setmetatable(b, mt)",
                  "return b:len()")
                .find("pb.iostring expected"),
            std::string::npos);
  EXPECT_NE(probe("local c = Counter() local mt = mtof(c) mt.__gc(c) debug.setmetatable(c, mt)", "return c:Get()")
                .find("bad self for 'Counter.Get'"),
            std::string::npos);
  EXPECT_EQ(probe("local r = foreignref local mt = mtof(r) mt.__gc(r) debug.setmetatable(r, mt)",
                  "assert(tostring(r) == '?') mt.__gc(r)"),
            "ok");
  s.doString("collectgarbage() collectgarbage()");
}

}  // namespace
