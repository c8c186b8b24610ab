// Conversions between Lua values and host values: numbers and 64-bit integers, Value and
// Args, callbacks, bound instances, argument errors.
#include <cmath>
#include <cstring>

#include "engine/lua/Binding.h"
#include "engine/lua/LuaState.h"
#include "engine/lua/Stack.h"

namespace engine::lua {

namespace {

// Turns Lua stack values into host values and back, so that scripts and C++ can exchange
// arguments, results, callbacks and objects. PushValue and ToValue switch on the kind of value and
// hand the harder kinds to the callback, 64-bit integer and box helpers. A table or function goes
// back to its own state as the same Lua value; in another state it travels inside a tagged
// userdata. The helpers share the state's Registry for metatables, constructors and the object
// cache, so CreateConvertMetatables must run before callbacks or script references are pushed.
Registry& Reg(lua_State* L) {
  LuaState* s = LuaState::From(L);
  if (!s) errors::InvalidOperation("lua_State is not owned by a LuaState");
  return s->registry();
}

// A registry reference is just a slot number, which names an unrelated value in another state.
// Comparing tokens proves that the slot belongs to L's state; an empty or closed reference gives
// false.
bool SameState(const LuaRef& r, lua_State* L) {
  LuaState* s = LuaState::From(L);
  return s && r.token() && r.token() == s->token() && r.valid();
}

// Values held by a host callback pushed into Lua as a C closure.
struct CallbackBox {
  static constexpr uint64_t kTag = udtag::kCallback;
  uint64_t tag = kTag;  // first: see UserdataTag.h
  Callback cb;
};

// True when the value at idx is a userdata whose metatable is mt.
bool HasMetatable(lua_State* L, int idx, const void* mt) {
  // lua_getmetatable pushes nothing when there is no metatable, so the early return leaves the
  // stack balanced. The type test also turns away tables and light userdata that share the
  // metatable.
  if (lua_type(L, idx) != LUA_TUSERDATA || !lua_getmetatable(L, idx)) return false;
  bool same = lua_topointer(L, -1) == mt;
  lua_pop(L, 1);
  return same;
}
// The payload of kind T at idx when the value is a userdata with metatable mt and T's size
// and tag. Finalizers check this, clear the tag and the metatable, so that a script calling
// __gc by hand (with any value, or before the collector does) cannot destroy a payload
// twice or one that is not there.
template <class T>
T* OwnPayload(lua_State* L, int idx, const void* mt) {
  return HasMetatable(L, idx, mt) ? TaggedPayload<T>(L, idx) : nullptr;
}
// idx must be a positive index: the nil is pushed first, so -1 would name that nil instead of the
// userdata.
void ClearMetatable(lua_State* L, int idx) {
  lua_pushnil(L);
  lua_setmetatable(L, idx);
}

int CallbackBoxGc(lua_State* L) {
  // callbackMt is a registry slot, not a pointer, so the metatable is fetched to learn its
  // address. The address stays usable after the pop because the registry keeps the table alive.
  lua_rawgeti(L, LUA_REGISTRYINDEX, Reg(L).callbackMt);
  const void* mt = lua_topointer(L, -1);
  lua_pop(L, 1);
  auto* box = OwnPayload<CallbackBox>(L, 1, mt);
  if (!box) return 0;
  // The tag goes dead before the destructor runs, so another __gc call on this userdata finds no
  // payload to destroy.
  box->tag = udtag::kDead;
  box->~CallbackBox();
  ClearMetatable(L, 1);
  return 0;
}

int CallHostCallback(lua_State* L) {
  // The upvalue can be replaced from a script (debug.setupvalue): check what it holds.
  lua_rawgeti(L, LUA_REGISTRYINDEX, Reg(L).callbackMt);
  const void* mt = lua_topointer(L, -1);
  lua_pop(L, 1);
  auto* box = OwnPayload<CallbackBox>(L, lua_upvalueindex(1), mt);
  if (!box) return luaL_error(L, "host callback has lost its function");
  return Guarded(L, [&]() -> int {
    int n = lua_gettop(L);
    std::vector<Value> items;
    items.reserve(static_cast<size_t>(n));
    // A nil argument becomes a null Value, so the later arguments keep their positions.
    for (int i = 1; i <= n; ++i) items.push_back(ToValue(L, i));
    Callback cb = box->cb;  // the closure may be collected while it runs
    Value r = cb(Args(std::move(items)));
    PushValue(L, r);
    return 1;
  });
}

struct ScriptRefBox {
  static constexpr uint64_t kTag = udtag::kScriptRef;
  uint64_t tag = kTag;  // first: see UserdataTag.h
  std::shared_ptr<ScriptRef> ref;
};

}  // namespace

// A host callback that calls a Lua function.
struct LuaCallbackFn {
  // LuaRef is move-only; holding it through a shared_ptr makes this functor copyable, and the
  // copies share one registry reference.
  std::shared_ptr<LuaRef> ref;
  Value operator()(const Args& args) const {
    // This is the state's main lua_State, so the function runs there even when the callback was
    // made inside a coroutine. A closed state raises before the stack is touched.
    lua_State* L = ref->stateOrThrow("call a Lua callback");
    int top = lua_gettop(L);
    if (!lua_checkstack(L, static_cast<int>(args.size()) + 8)) errors::InvalidOperation("Lua stack overflow");
    try {
      ref->push(L);
      for (const Value& v : args.items()) PushValue(L, v);  // may raise: nothing stays behind
      // One result is requested, so Lua pads with nil when the function returns nothing, and the
      // caller then gets a null Value. Further results are dropped.
      PCall(*ref->token()->owner, L, static_cast<int>(args.size()), 1);
      Value r = ToValue(L, -1);
      lua_settop(L, top);
      return r;
    } catch (...) {  // restore the stack, then let the error (or Lua's unwind) go on
      lua_settop(L, top);
      throw;
    }
  }
};

// ---- errors ----------------------------------------------------------------------------

std::string TypeNameAt(lua_State* L, int idx) {
  int t = lua_type(L, idx);
  if (t == LUA_TUSERDATA) {
    // Bound instances are named by their class, and value types by the reader that accepts them.
    // Other userdata falls through to Lua's plain type name.
    if (ClassInfo* c = BoxClassAt(L, idx)) {
      Box* b = static_cast<Box*>(lua_touserdata(L, idx));
      // The box can outlive its object; the suffix tells a script author that the type was right
      // but the instance is gone.
      if (c->isObject && !b->obj) return c->name + " (destroyed)";
      return c->name;
    }
    if (ToVector3(L, idx)) return "Vector3";
    if (ToVector2(L, idx)) return "Vector2";
    if (ToColor(L, idx)) return "Color";
    if (ToQuaternion(L, idx)) return "Quaternion";
  }
  if (t == kTypeCData) {
    switch (CDataKindAt(L, idx)) {
      case CDataKind::Int64: return "int64";
      case CDataKind::UInt64: return "uint64";
      default: return "cdata";
    }
  }
  if (t == LUA_TNONE) return "no value";
  return lua_typename(L, t);
}

// A negative idx marks a bad result rather than an argument. gotIdx gives the stack slot of the
// offending value when it differs from idx, and 0 means that idx is that slot.
void ThrowArgError(lua_State* L, const ArgContext& c, int idx, const std::string& expected, int gotIdx) {
  std::string got = TypeNameAt(L, gotIdx ? gotIdx : idx);
  std::string msg;
  if (idx < 0) {
    msg = std::string("bad result from '") + c.member + "' (" + expected + " expected, got " + got + ")";
  } else if (c.method && idx == 1) {
    msg = std::string("bad self for '") + c.member + "' (" + expected + " expected, got " + got + ")";
  } else {
    // Self takes slot 1 of a method call, so the script's own count starts one later: slot 3 of a
    // method is reported as argument #2, and slot 3 of a plain function as #3.
    int pos = c.method ? idx - 1 : idx;
    msg = "bad argument #" + std::to_string(pos) + " to '" + c.member + "' (" + expected + " expected, got " + got + ")";
  }
  throw ArgumentError(msg);
}

void ThrowStateClosed(const char* what) {
  throw ScriptError("ObjectDisposedException", std::string("Cannot ") + what + ": its Lua state has been closed.");
}

// ---- 64-bit integers -------------------------------------------------------------------

CDataKind CDataKindAt(lua_State* L, int idx) {
  if (lua_type(L, idx) != kTypeCData) return CDataKind::None;
  Registry& r = Reg(L);
  // The pushes below would shift a relative index, so it is made absolute first: with three values
  // on the stack, -1 becomes 3. Pseudo-indices are negative too and would be miscounted here, so
  // they must not be passed.
  int a = idx < 0 ? lua_gettop(L) + idx + 1 : idx;
  lua_rawgeti(L, LUA_REGISTRYINDEX, r.cdataKind);
  lua_pushvalue(L, a);
  lua_call(L, 1, 1);  // ffi.istype never raises
  int k = static_cast<int>(lua_tonumber(L, -1));
  lua_pop(L, 1);
  return k == 1 ? CDataKind::Int64 : k == 2 ? CDataKind::UInt64 : CDataKind::Other;
}

// Calls the stored constructor for a fresh cdata and writes the eight bytes over its zero payload.
// A new cdata is needed for each push because scripts treat 64-bit integers as immutable values,
// and a shared one would change under them.
static void PushCData64(lua_State* L, int ctorRef, const void* bytes) {
  lua_rawgeti(L, LUA_REGISTRYINDEX, ctorRef);
  lua_call(L, 0, 1);  // a zero-initialised 64-bit cdata
  std::memcpy(const_cast<void*>(lua_topointer(L, -1)), bytes, 8);
}

void PushInt64(lua_State* L, int64_t v) {
  // Up to 2^53 in size a double holds each integer exactly, so a plain number loses nothing.
  // 9007199254740993 (2^53 + 1) would round to 9007199254740992 and therefore goes out as cdata.
  // Scripts can thus meet either type from the same call.
  if (v >= -int64_t(1LL << 53) && v <= int64_t(1LL << 53)) {
    lua_pushnumber(L, static_cast<lua_Number>(v));
    return;
  }
  PushCData64(L, Reg(L).int64Ctor, &v);
}

void PushUInt64(lua_State* L, uint64_t v) {
  if (v <= uint64_t(1ULL << 53)) {
    lua_pushnumber(L, static_cast<lua_Number>(v));
    return;
  }
  PushCData64(L, Reg(L).uint64Ctor, &v);
}

// Accepts a whole number in range or a 64-bit cdata, without Lua's string-to-number coercion. On
// false, out is left untouched.
bool ReadInt64(lua_State* L, int idx, int64_t& out) {
  int t = lua_type(L, idx);
  if (t == LUA_TNUMBER) {
    double d = lua_tonumber(L, idx);
    // The upper test is >= because 2^63 is itself a double but does not fit int64_t, while -2^63
    // does fit. The tests come before the cast, since converting a double that is out of range is
    // undefined in C++.
    if (!std::isfinite(d) || d != std::trunc(d) || d < -9223372036854775808.0 || d >= 9223372036854775808.0)
      return false;
    out = static_cast<int64_t>(d);
    return true;
  }
  if (t != kTypeCData) return false;
  CDataKind k = CDataKindAt(L, idx);
  if (k == CDataKind::Int64) {
    std::memcpy(&out, lua_topointer(L, idx), 8);
    return true;
  }
  if (k == CDataKind::UInt64) {
    uint64_t u;
    std::memcpy(&u, lua_topointer(L, idx), 8);
    // Both types have the same width, so a uint64 above INT64_MAX would turn negative if its bits
    // were copied; it is refused instead.
    if (u > uint64_t(INT64_MAX)) return false;
    out = static_cast<int64_t>(u);
    return true;
  }
  return false;
}

// The unsigned twin of ReadInt64: a signed cdata of 5 is accepted and -1 is refused, whichever
// numeric form it arrives in.
bool ReadUInt64(lua_State* L, int idx, uint64_t& out) {
  int t = lua_type(L, idx);
  if (t == LUA_TNUMBER) {
    double d = lua_tonumber(L, idx);
    if (!std::isfinite(d) || d != std::trunc(d) || d < 0 || d >= 18446744073709551616.0) return false;
    out = static_cast<uint64_t>(d);
    return true;
  }
  if (t != kTypeCData) return false;
  CDataKind k = CDataKindAt(L, idx);
  if (k == CDataKind::UInt64) {
    std::memcpy(&out, lua_topointer(L, idx), 8);
    return true;
  }
  if (k == CDataKind::Int64) {
    int64_t v;
    std::memcpy(&v, lua_topointer(L, idx), 8);
    if (v < 0) return false;
    out = static_cast<uint64_t>(v);
    return true;
  }
  return false;
}

// Unlike the integer readers, this rounds instead of refusing: a 64-bit cdata beyond 2^53 may lose
// its low digits in the double.
bool ReadNumber(lua_State* L, int idx, double& out) {
  int t = lua_type(L, idx);
  if (t == LUA_TNUMBER) {
    out = lua_tonumber(L, idx);
    return true;
  }
  if (t != kTypeCData) return false;
  CDataKind k = CDataKindAt(L, idx);
  if (k == CDataKind::Int64) {
    int64_t v;
    std::memcpy(&v, lua_topointer(L, idx), 8);
    out = static_cast<double>(v);
    return true;
  }
  if (k == CDataKind::UInt64) {
    uint64_t v;
    std::memcpy(&v, lua_topointer(L, idx), 8);
    out = static_cast<double>(v);
    return true;
  }
  return false;
}

// Tests the type and not the value, so a true answer does not promise that ReadInt64 will succeed:
// 1.5 passes here and fails there.
bool IsNumberLike(lua_State* L, int idx) {
  int t = lua_type(L, idx);
  if (t == LUA_TNUMBER) return true;
  if (t != kTypeCData) return false;
  CDataKind k = CDataKindAt(L, idx);
  return k == CDataKind::Int64 || k == CDataKind::UInt64;
}

// ---- bound instances -------------------------------------------------------------------

ClassInfo* FindClass(lua_State* L, std::type_index t) { return Reg(L).find(t); }

uint64_t RegistryIdOf(lua_State* L) { return Reg(L).id(); }

ClassInfo* ClassFor(lua_State* L, std::type_index t, uint64_t& cacheId, ClassInfo*& cache) {
  Registry& r = Reg(L);
  // Registry ids come from a counter that starts at 1, so 0 can mark an empty cache, and a pointer
  // cached for another state's registry does not match. A miss is not cached, so a class
  // registered later is still found.
  if (cacheId == r.id() && cache) return cache;
  cache = r.find(t);
  cacheId = cache ? r.id() : 0;
  return cache;
}

// expected is a hint for a quick match, not a filter: a box of another class returns that other
// class, so the caller has to compare. On null, box is left unchanged.
ClassInfo* BoxClassAt(lua_State* L, int idx, const ClassInfo* expected, Box*& box) {
  // Scripts can give a table one of the class metatables (setmetatable({}, getmetatable(obj))),
  // or any userdata (debug.setmetatable), so the value must be a userdata of a box's size
  // and tag as well (a light userdata, which may share a metatable too, has size 0).
  void* p = lua_touserdata(L, idx);
  if (!p || !lua_getmetatable(L, idx)) return nullptr;
  const void* mt = lua_topointer(L, -1);
  lua_pop(L, 1);
  // When the metatable is the expected one, the registry look-up is skipped.
  ClassInfo* c = expected && mt == expected->metatablePtr ? const_cast<ClassInfo*>(expected) : Reg(L).byMetatable(mt);
  if (!c || lua_objlen(L, idx) != sizeof(Box) || static_cast<Box*>(p)->tag != Box::kTag) return nullptr;
  box = static_cast<Box*>(p);
  return c;
}

ClassInfo* BoxClassAt(lua_State* L, int idx, const ClassInfo* expected) {
  Box* unused = nullptr;
  return BoxClassAt(L, idx, expected, unused);
}

// Walks the base chain and lets each toBase adjust the pointer, since a base subobject may sit at
// a different address. For a chain C, B, A, casting C to A applies C's step and then B's. A link
// without toBase, or a target that is not on the chain, gives null.
void* CastPlain(const ClassInfo* from, void* p, const ClassInfo* to) {
  for (const ClassInfo* c = from; c; c = c->base) {
    if (c == to) return p;
    if (!c->toBase) return nullptr;
    p = c->toBase(p);
  }
  return nullptr;
}

// Leaves one box for key on the stack, either the cached one or a new one, so that pushing the
// same instance again gives scripts an equal userdata. The cache holds its values weakly and does
// not keep a box alive.
static void PushBox(lua_State* L, const void* key, ClassInfo* cls, const std::function<void(Box*)>& fill,
                    const std::function<bool(Box*)>& reuse) {
  Registry& r = Reg(L);
  lua_rawgeti(L, LUA_REGISTRYINDEX, r.objectCache);
  lua_pushlightuserdata(L, const_cast<void*>(key));
  lua_rawget(L, -2);
  // The key is a bare address, which a new object may occupy after an old one is freed. reuse
  // therefore confirms that the cached box still stands for this very instance.
  if (lua_type(L, -1) == LUA_TUSERDATA && BoxClassAt(L, -1) && reuse(static_cast<Box*>(lua_touserdata(L, -1)))) {
    lua_remove(L, -2);
    return;
  }
  lua_pop(L, 1);
  void* mem = lua_newuserdata(L, sizeof(Box));
  Box* b = new (mem) Box();
  b->cls = cls;
  // The box is built and filled before it gets its metatable, so the class's metamethods do not
  // meet a half-made box.
  fill(b);
  lua_rawgeti(L, LUA_REGISTRYINDEX, cls->metatable);
  lua_setmetatable(L, -2);
  lua_pushlightuserdata(L, const_cast<void*>(key));
  lua_pushvalue(L, -2);
  // The stack is now cache, box, key, box, which puts the cache at -4. The store pops the last
  // two, and removing the cache leaves the box alone.
  lua_rawset(L, -4);
  lua_remove(L, -2);
}

// A null or destroyed object reaches Lua as nil, so scripts can test it plainly.
void PushObject(lua_State* L, const std::shared_ptr<engine::Object>& o, ClassInfo* fallback) {
  if (!o || o->destroyed()) {
    lua_pushnil(L);
    return;
  }
  Registry& r = Reg(L);
  const engine::Object& ref = *o;
  // The class is looked up by the object's dynamic type. An unregistered subclass falls back to
  // the caller's class, and then to the one bound for engine::Object.
  ClassInfo* cls = r.find(typeid(ref));
  if (!cls) cls = fallback ? fallback : r.find(typeid(engine::Object));
  engine::Object* raw = o.get();
  PushBox(
      L, raw, cls, [&](Box* b) { b->obj = engine::Handle<engine::Object>(o); },
      [&](Box* b) { return b->obj.weak().lock().get() == raw; });
}

void PushPlain(lua_State* L, std::shared_ptr<void> p, ClassInfo* cls) {
  if (!p) {
    lua_pushnil(L);
    return;
  }
  // Taken now because filling a new box moves p away, while the key is still needed afterwards to
  // store the box in the cache.
  const void* key = p.get();
  PushBox(
      L, key, cls, [&](Box* b) { b->plain = std::move(p); },
      [&](Box* b) { return b->plain.get() == key && b->cls == cls; });
}

// ---- callbacks -------------------------------------------------------------------------

Callback MakeCallback(lua_State* L, int idx) {
  LuaCallbackFn fn{std::make_shared<LuaRef>(L, idx)};
  return Callback(std::move(fn));
}

void PushCallback(lua_State* L, const Callback& cb) {
  if (!cb) {
    lua_pushnil(L);
    return;
  }
  // A callback that wraps a Lua function of this state is unwrapped, so a function that went to
  // the host and back still equals itself. One from another state is called through a host closure
  // instead.
  if (const LuaCallbackFn* f = cb.target<LuaCallbackFn>()) {
    if (SameState(*f->ref, L)) {
      f->ref->push(L);
      return;
    }
  }
  void* mem = lua_newuserdata(L, sizeof(CallbackBox));
  new (mem) CallbackBox{.cb = cb};
  lua_rawgeti(L, LUA_REGISTRYINDEX, Reg(L).callbackMt);
  lua_setmetatable(L, -2);
  // The closure takes the userdata off the stack as its upvalue 1, where CallHostCallback looks
  // for it. The copied Callback then lives as long as the closure keeps the userdata reachable.
  lua_pushcclosure(L, &CallHostCallback, 1);
}

int CallbackMetatableGc(lua_State* L) { return CallbackBoxGc(L); }

// ---- Value -----------------------------------------------------------------------------

static int ScriptRefGc(lua_State* L) {
  auto* b = OwnPayload<ScriptRefBox>(L, 1, Reg(L).scriptRefMt);
  if (!b) return 0;
  b->tag = udtag::kDead;
  b->~ScriptRefBox();
  ClearMetatable(L, 1);
  return 0;
}
static int ScriptRefToString(lua_State* L) {
  auto* b = OwnPayload<ScriptRefBox>(L, 1, Reg(L).scriptRefMt);
  // Reached for a foreign value passed by hand or a box that was already finalized; it answers
  // with text instead of raising.
  if (!b) {
    lua_pushstring(L, "?");
    return 1;
  }
  std::string d = b->ref ? b->ref->describe() : "null";
  lua_pushlstring(L, d.data(), d.size());
  return 1;
}

// Must run before the first callback or script reference is pushed, as both take their metatables
// from what is stored here.
void CreateConvertMetatables(lua_State* L, Registry& r) {
  lua_newtable(L);
  lua_pushcfunction(L, &CallbackBoxGc);
  lua_setfield(L, -2, "__gc");
  r.callbackMt = luaL_ref(L, LUA_REGISTRYINDEX);
  lua_newtable(L);
  lua_pushcfunction(L, &ScriptRefGc);
  lua_setfield(L, -2, "__gc");
  lua_pushcfunction(L, &ScriptRefToString);
  lua_setfield(L, -2, "__tostring");
  // Only the address is kept for comparisons; the named registry field set next holds the table
  // itself alive.
  r.scriptRefMt = lua_topointer(L, -1);
  lua_setfield(L, LUA_REGISTRYINDEX, "engine.ScriptRef");
}

static void PushValueDepth(lua_State* L, const Value& v, int depth);

// Builds a 1-based table, nesting through PushValueDepth. A null array becomes nil and an empty
// one an empty table. Null items leave holes: [1, null] arrives with length 1, so trailing nulls
// do not survive a round trip.
static void PushArgsDepth(lua_State* L, const Args& a, int depth) {
  if (a.isNull()) {
    lua_pushnil(L);
    return;
  }
  // The outer array is at depth 0, so 65 nested levels pass and the next one raises. The limit
  // also bounds the C++ recursion.
  if (depth > 64) errors::InvalidOperation("array nested too deeply to pass to Lua");
  // Each level leaves its table on the stack while its items are pushed, so each level reserves
  // its own slots.
  if (!lua_checkstack(L, 4)) errors::InvalidOperation("Lua stack overflow");
  const auto& items = a.items();
  lua_createtable(L, static_cast<int>(items.size()), 0);
  for (size_t i = 0; i < items.size(); ++i) {
    PushValueDepth(L, items[i], depth + 1);
    lua_rawseti(L, -2, static_cast<int>(i + 1));
  }
}

static void PushValueDepth(lua_State* L, const Value& v, int depth) {
  switch (v.kind()) {
    case Value::Kind::Null: lua_pushnil(L); return;
    case Value::Kind::Bool: lua_pushboolean(L, v.asBool()); return;
    case Value::Kind::Int32: lua_pushnumber(L, v.asInt32()); return;
    case Value::Kind::Int64: PushInt64(L, v.asInt64()); return;
    // Widening keeps the float's exact value, so 0.1f shows in Lua as about 0.10000000149.
    case Value::Kind::Float: lua_pushnumber(L, static_cast<double>(v.asFloat())); return;
    case Value::Kind::Double: lua_pushnumber(L, v.asDouble()); return;
    case Value::Kind::String: {
      const std::string& s = v.asString();
      lua_pushlstring(L, s.data(), s.size());
      return;
    }
    // Just the numeric value crosses, so an enum read back through ToValue is a plain integer.
    case Value::Kind::Enum: PushInt64(L, v.asEnum().value); return;
    case Value::Kind::Vector2: PushVector2(L, v.asVector2()); return;
    case Value::Kind::Vector3: PushVector3(L, v.asVector3()); return;
    case Value::Kind::Quaternion: PushQuaternion(L, v.asQuaternion()); return;
    case Value::Kind::Color: PushColor(L, v.asColor()); return;
    case Value::Kind::Callback: PushCallback(L, v.asCallback()); return;
    case Value::Kind::Object: PushObject(L, v.asObject()); return;
    case Value::Kind::Script: {
      const auto& r = v.asScript();
      if (!r) {
        lua_pushnil(L);
        return;
      }
      // A table or opaque value of this state goes back as the original Lua value. Any other
      // script reference is boxed, and ToValue can unwrap that box again.
      if (auto* t = dynamic_cast<const LuaTable*>(r.get()); t && SameState(t->ref(), L)) {
        t->push(L);
        return;
      }
      if (auto* o = dynamic_cast<const LuaValueRef*>(r.get()); o && SameState(o->ref(), L)) {
        o->push(L);
        return;
      }
      void* mem = lua_newuserdata(L, sizeof(ScriptRefBox));
      new (mem) ScriptRefBox{.ref = r};
      lua_getfield(L, LUA_REGISTRYINDEX, "engine.ScriptRef");
      lua_setmetatable(L, -2);
      return;
    }
    case Value::Kind::Array: PushArgsDepth(L, v.asArray(), depth); return;
  }
  lua_pushnil(L);
}

void PushValue(lua_State* L, const Value& v) { PushValueDepth(L, v, 0); }
void PushArgsTable(lua_State* L, const Args& a) { PushArgsDepth(L, a, 0); }

Value ToValue(lua_State* L, int idx) {
  switch (lua_type(L, idx)) {
    case LUA_TNONE:
    case LUA_TNIL: return Value();
    case LUA_TBOOLEAN: return Value(lua_toboolean(L, idx) != 0);
    case LUA_TNUMBER: {
      double d = lua_tonumber(L, idx);
      // Lua numbers carry no integer type, so the value decides: 5 becomes Int32, 3000000000
      // becomes Int64, and 2.5, NaN and infinities stay Double. Negative zero becomes Int32 0 and
      // loses its sign.
      if (std::isfinite(d) && d == std::trunc(d)) {
        if (d >= -2147483648.0 && d <= 2147483647.0) return Value(static_cast<int32_t>(d));
        if (std::fabs(d) <= kMaxExactInteger) return Value(static_cast<int64_t>(d));
      }
      return Value(d);
    }
    case LUA_TSTRING: {
      size_t n = 0;
      const char* s = lua_tolstring(L, idx, &n);
      return Value(std::string(s, n));
    }
    case LUA_TTABLE: return Value(std::shared_ptr<ScriptRef>(std::make_shared<LuaTable>(LuaRef(L, idx))));
    case LUA_TFUNCTION: return Value(MakeCallback(L, idx));
    case LUA_TUSERDATA: {
      if (const auto* v3 = ToVector3(L, idx)) return Value(*v3);
      if (const auto* v2 = ToVector2(L, idx)) return Value(*v2);
      if (const auto* c = ToColor(L, idx)) return Value(*c);
      if (const auto* q = ToQuaternion(L, idx)) return Value(*q);
      if (ClassInfo* c = BoxClassAt(L, idx)) {
        Box* b = static_cast<Box*>(lua_touserdata(L, idx));
        if (c->isObject) return Value(b->obj);
        // A plain host instance has no Value kind of its own, so it is kept as an opaque reference
        // below, and pushing that back gives the same userdata.
        break;
      }
      if (auto* b = OwnPayload<ScriptRefBox>(L, idx, Reg(L).scriptRefMt)) return Value(b->ref);
      break;
    }
    case kTypeCData: {
      CDataKind k = CDataKindAt(L, idx);
      if (k == CDataKind::Int64 || k == CDataKind::UInt64) {
        int64_t v;
        // For these two kinds the read fails just when a uint64 exceeds INT64_MAX: 2^63 - 1
        // converts and 2^63 raises.
        if (!ReadInt64(L, idx, v)) errors::Overflow("uint64 value too large for Int64");
        return Value(v);
      }
      break;
    }
    default: break;
  }
  // The registry reference keeps the Lua value from being collected for as long as the host holds
  // the Value.
  return Value(std::shared_ptr<ScriptRef>(std::make_shared<LuaValueRef>(LuaRef(L, idx))));
}

// None or nil gives a default Args, and other non-tables raise. The length is read once without
// metamethods, and keys outside 1..n are ignored.
Args ToArgs(lua_State* L, int idx) {
  if (lua_isnoneornil(L, idx)) return Args();
  if (!lua_istable(L, idx)) errors::InvalidCast(std::string("table expected, got ") + TypeNameAt(L, idx));
  int a = idx < 0 ? lua_gettop(L) + idx + 1 : idx;
  size_t n = lua_objlen(L, a);
  std::vector<Value> items;
  items.reserve(n);
  for (size_t k = 1; k <= n; ++k) {
    // The raw read skips __index, so a hole inside the length becomes a null item.
    lua_rawgeti(L, a, static_cast<int>(k));
    try {
      items.push_back(ToValue(L, -1));
    } catch (...) {  // keep the stack balanced; the error (or Lua's unwind) goes on
      lua_pop(L, 1);
      throw;
    }
    lua_pop(L, 1);
  }
  return Args(std::move(items));
}

}  // namespace engine::lua
