// The binding layer's own vector, colour and rotation values: full userdata holding the
// floats (Vector2, Vector3, Vector4, Color, Quaternion), with fields, arithmetic, equality
// and text in Lua, and a global constructor table each (Vector3.New(x, y, z) or Vector3(x, y, z)).
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include "engine/lua/LuaState.h"
#include "engine/lua/Stack.h"
#include "engine/lua/UserdataTag.h"

namespace engine::lua {

namespace {

// Generates the Lua side of five float aggregates from one set of templates: a Traits
// specialisation supplies names, tag, member pointers and a registry slot, and the generic
// metamethods loop over them. Register must run for a type before Push makes a value of it,
// because it creates the metatable and records its address in the Registry. Metamethods turn
// arguments into C++ pointers through At, which gives null for a foreign value, and arithmetic
// results leave through Push as new userdata, so operands are not changed. The exported functions
// at the end give C++ code the same two paths.
template <class T>
struct Traits;
// kFields and kM are parallel arrays of N entries: the index FieldIndex finds in one selects the
// member in the other, so both must keep the same order. It is also the order of constructor
// arguments and of the printed text.
template <>
struct Traits<engine::Vector2> {
  static constexpr const char* kName = "Vector2";
  static constexpr uint64_t kTag = udtag::kVector2;
  static constexpr int N = 2;
  static constexpr const char* kFields[] = {"x", "y"};
  // A pointer to a Registry member, not a metatable: Reg(L).*mt yields the address recorded for
  // the state that L belongs to.
  static constexpr auto mt = &Registry::vector2Mt;
  static constexpr float engine::Vector2::*kM[] = {&engine::Vector2::x, &engine::Vector2::y};
};
template <>
struct Traits<engine::Vector3> {
  static constexpr const char* kName = "Vector3";
  static constexpr uint64_t kTag = udtag::kVector3;
  static constexpr int N = 3;
  static constexpr const char* kFields[] = {"x", "y", "z"};
  static constexpr auto mt = &Registry::vector3Mt;
  static constexpr float engine::Vector3::*kM[] = {&engine::Vector3::x, &engine::Vector3::y, &engine::Vector3::z};
};
template <>
struct Traits<engine::Vector4> {
  static constexpr const char* kName = "Vector4";
  static constexpr uint64_t kTag = udtag::kVector4;
  static constexpr int N = 4;
  static constexpr const char* kFields[] = {"x", "y", "z", "w"};
  static constexpr auto mt = &Registry::vector4Mt;
  static constexpr float engine::Vector4::*kM[] = {&engine::Vector4::x, &engine::Vector4::y, &engine::Vector4::z, &engine::Vector4::w};
};
template <>
struct Traits<engine::Color> {
  static constexpr const char* kName = "Color";
  static constexpr uint64_t kTag = udtag::kColor;
  static constexpr int N = 4;
  static constexpr const char* kFields[] = {"r", "g", "b", "a"};
  static constexpr auto mt = &Registry::colorMt;
  static constexpr float engine::Color::*kM[] = {&engine::Color::r, &engine::Color::g, &engine::Color::b, &engine::Color::a};
};
template <>
struct Traits<engine::Quaternion> {
  static constexpr const char* kName = "Quaternion";
  static constexpr uint64_t kTag = udtag::kQuaternion;
  static constexpr int N = 4;
  static constexpr const char* kFields[] = {"x", "y", "z", "w"};
  static constexpr auto mt = &Registry::quaternionMt;
  static constexpr float engine::Quaternion::*kM[] = {&engine::Quaternion::x, &engine::Quaternion::y, &engine::Quaternion::z, &engine::Quaternion::w};
};

Registry& Reg(lua_State* L) { return LuaState::From(L)->registry(); }

// The userdata payload of a value: the tag word, then the floats.
template <class T>
struct ValueBox {
  static constexpr uint64_t kTag = Traits<T>::kTag;
  uint64_t tag = kTag;  // first: see UserdataTag.h
  // Register installs no __gc, so a T that needed a destructor would never have it run.
  T v;
};

// Returns a pointer into the userdata itself, so writes through it change the Lua value, or null
// when the value is not a T. It never raises; callers choose between nil, false and an error. The
// stack is left as it was.
template <class T>
T* At(lua_State* L, int idx) {
  // lua_getmetatable pushes nothing when it fails, so this early return has nothing to pop.
  if (lua_type(L, idx) != LUA_TUSERDATA || !lua_getmetatable(L, idx)) return nullptr;
  const void* mt = lua_topointer(L, -1);
  lua_pop(L, 1);
  if (mt != Reg(L).*Traits<T>::mt) return nullptr;
  // The metatable can be given to any userdata from a script: the size and tag must match.
  ValueBox<T>* b = TaggedPayload<ValueBox<T>>(L, idx);
  return b ? &b->v : nullptr;
}

template <class T>
void Push(lua_State* L, const T& v) {
  // The tag comes from its default initialiser, and only v is named here. The metatable goes on
  // last, over a payload that is already complete. Without an earlier Register the lookup gives
  // nil and the value would have no metatable.
  void* mem = lua_newuserdata(L, sizeof(ValueBox<T>));
  new (mem) ValueBox<T>{.v = v};
  luaL_getmetatable(L, Traits<T>::kName);
  lua_setmetatable(L, -2);
}

// Converting a finite double outside float's range is undefined in C++, so it is replaced by an
// infinity of the same sign first: 1e39 becomes +infinity. NaN and infinities skip the test and
// convert as they are.
float ToFloat(double d) {
  if (std::isfinite(d) && std::fabs(d) > double(std::numeric_limits<float>::max()))
    return d > 0 ? std::numeric_limits<float>::infinity() : -std::numeric_limits<float>::infinity();
  return static_cast<float>(d);
}

// Gives -1 for a null key too, which is how Index and NewIndex pass on a key that is not a string.
int FieldIndex(const char* const* fields, int n, const char* key) {
  if (!key) return -1;
  for (int i = 0; i < n; ++i)
    if (std::strcmp(fields[i], key) == 0) return i;
  return -1;
}

// Reading is lenient: an unknown field, a key that is not a string or a foreign value gives nil,
// while NewIndex raises an error for the same cases.
template <class T>
int Index(lua_State* L) {
  T* v = At<T>(L, 1);
  const char* key = lua_type(L, 2) == LUA_TSTRING ? lua_tostring(L, 2) : nullptr;
  int i = FieldIndex(Traits<T>::kFields, Traits<T>::N, key);
  if (!v || i < 0) {
    lua_pushnil(L);
    return 1;
  }
  lua_pushnumber(L, (*v).*Traits<T>::kM[i]);
  return 1;
}

template <class T>
int NewIndex(lua_State* L) {
  T* v = At<T>(L, 1);
  const char* key = lua_type(L, 2) == LUA_TSTRING ? lua_tostring(L, 2) : nullptr;
  int i = FieldIndex(Traits<T>::kFields, Traits<T>::N, key);
  if (!v || i < 0) return luaL_error(L, "%s has no field '%s'", Traits<T>::kName, key ? key : "?");
  // Tests the actual type because lua_tonumber would also accept a numeric string such as "5". By
  // now key is not null, since a null key gave i < 0 above.
  if (lua_type(L, 3) != LUA_TNUMBER) return luaL_error(L, "%s.%s must be a number", Traits<T>::kName, key);
  (*v).*Traits<T>::kM[i] = ToFloat(lua_tonumber(L, 3));
  return 0;
}

template <class T>
int New(lua_State* L) {
  // Called as T.New(...) or T(...) (the table comes first then).
  int first = lua_istable(L, 1) ? 2 : 1;
  // Arguments that are missing or nil keep these defaults: Vector3(1, nil, 3) is (1, 0, 3),
  // Color(1, 0, 0) is opaque with a = 1, and Quaternion() is the identity rotation.
  T v{};
  if constexpr (std::is_same_v<T, engine::Quaternion>) v = engine::Quaternion::identity();
  if constexpr (std::is_same_v<T, engine::Color>) v = engine::Color(0, 0, 0, 1);
  for (int i = 0; i < Traits<T>::N; ++i) {
    int idx = first + i;
    if (lua_isnoneornil(L, idx)) continue;
    // The number reported leaves out the leading table: in Vector3(1, "a") the string sits at
    // index 3 with first = 2, and is reported as argument 2.
    if (lua_type(L, idx) != LUA_TNUMBER) luaL_argerror(L, idx - first + 1, "number expected");
    (v).*Traits<T>::kM[i] = ToFloat(lua_tonumber(L, idx));
  }
  Push(L, v);
  return 1;
}

// Exact float comparison: 0 equals -0, and a NaN component makes two separate values unequal. The
// loop tests eq first, so a null a or b is never dereferenced.
template <class T>
int Eq(lua_State* L) {
  T* a = At<T>(L, 1);
  T* b = At<T>(L, 2);
  bool eq = a && b;
  for (int i = 0; eq && i < Traits<T>::N; ++i) eq = (*a).*Traits<T>::kM[i] == (*b).*Traits<T>::kM[i];
  lua_pushboolean(L, eq);
  return 1;
}

// Gives "(1, 2, 3)" for a vector and "RGBA(1, 0, 0, 1)" for a colour. %g keeps six significant
// digits, so the text may not restore the exact floats.
template <class T>
int ToString(lua_State* L) {
  T* v = At<T>(L, 1);
  if (!v) return 0;
  // Four %g floats of at most about 13 characters plus separators and the prefix stay far below
  // 160, so n cannot pass the end and make the remaining size wrap.
  char buf[160];
  int n = 0;
  n += std::snprintf(buf + n, sizeof(buf) - n, "%s(", std::is_same_v<T, engine::Color> ? "RGBA" : "");
  for (int i = 0; i < Traits<T>::N; ++i)
    n += std::snprintf(buf + n, sizeof(buf) - static_cast<size_t>(n), i ? ", %g" : "%g", double((*v).*Traits<T>::kM[i]));
  std::snprintf(buf + n, sizeof(buf) - static_cast<size_t>(n), ")");
  lua_pushstring(L, buf);
  return 1;
}

template <class T>
int ArithError(lua_State* L, const char* op) {
  return luaL_error(L, "attempt to %s %s and %s", op, luaL_typename(L, 1), luaL_typename(L, 2));
}

// Component-wise a op b, where either side may be a number (scaled) when allowed.
template <class T, class Op>
int Arith(lua_State* L, Op op, bool numberLeft, bool numberRight, bool both, const char* name) {
  // One operand may be null here, since Lua calls the metamethod when either side has it. The
  // three flags say which operand shapes the operator takes; a disallowed shape, or a mix such as
  // Vector2 + Vector3, falls through to ArithError.
  T* a = At<T>(L, 1);
  T* b = At<T>(L, 2);
  T r{};
  if (a && b && both) {
    for (int i = 0; i < Traits<T>::N; ++i) (r).*Traits<T>::kM[i] = op((*a).*Traits<T>::kM[i], (*b).*Traits<T>::kM[i]);
  } else if (a && lua_type(L, 2) == LUA_TNUMBER && numberRight) {
    float s = ToFloat(lua_tonumber(L, 2));
    for (int i = 0; i < Traits<T>::N; ++i) (r).*Traits<T>::kM[i] = op((*a).*Traits<T>::kM[i], s);
  } else if (b && lua_type(L, 1) == LUA_TNUMBER && numberLeft) {
    // The number stays on the left of op, which would matter for an operator that is not
    // commutative.
    float s = ToFloat(lua_tonumber(L, 1));
    for (int i = 0; i < Traits<T>::N; ++i) (r).*Traits<T>::kM[i] = op(s, (*b).*Traits<T>::kM[i]);
  } else {
    return ArithError<T>(L, name);
  }
  Push(L, r);
  return 1;
}

template <class T>
int Add(lua_State* L) { return Arith<T>(L, [](float x, float y) { return x + y; }, false, false, true, "add"); }
template <class T>
int Sub(lua_State* L) { return Arith<T>(L, [](float x, float y) { return x - y; }, false, false, true, "subtract"); }
// Scaling covers all N components, alpha included: Color(1, 1, 1, 1) * 0.5 has a = 0.5.
template <class T>
int Mul(lua_State* L) {
  // Colours multiply component-wise; vectors only scale.
  return Arith<T>(L, [](float x, float y) { return x * y; }, true, true, std::is_same_v<T, engine::Color>, "multiply");
}
// Only value / number is allowed: Vector2(2, 4) / 2 is (1, 2), but 2 / Vector2(2, 4) raises. There
// is no test for a zero divisor; IEEE division gives infinity or NaN.
template <class T>
int Div(lua_State* L) { return Arith<T>(L, [](float x, float y) { return x / y; }, false, true, false, "divide"); }
template <class T>
int Unm(lua_State* L) {
  T* a = At<T>(L, 1);
  if (!a) return ArithError<T>(L, "negate");
  T r{};
  for (int i = 0; i < Traits<T>::N; ++i) (r).*Traits<T>::kM[i] = -((*a).*Traits<T>::kM[i]);
  Push(L, r);
  return 1;
}

// The quaternion must be on the left: q * q composes and q * v applies the rotation to a Vector3.
// Other shapes, such as v * q or q * 2, end in ArithError.
int QuatMul(lua_State* L) {
  auto* a = At<engine::Quaternion>(L, 1);
  if (a) {
    if (auto* b = At<engine::Quaternion>(L, 2)) {
      Push(L, *a * *b);
      return 1;
    }
    if (auto* v = At<engine::Vector3>(L, 2)) {
      Push(L, *a * *v);
      return 1;
    }
  }
  return ArithError<engine::Quaternion>(L, "multiply");
}

// Builds two separate tables under the same name: the metatable, kept in Lua's registry, and the
// global constructor table. Leaves the stack balanced.
template <class T>
void Register(LuaState& s, bool arithmetic) {
  lua_State* L = s.L();
  luaL_newmetatable(L, Traits<T>::kName);
  // At compares this address instead of looking the name up. It stays valid because the registry
  // entry keeps the table alive and Lua does not move tables.
  s.registry().*Traits<T>::mt = lua_topointer(L, -1);
  lua_pushcfunction(L, &Index<T>);
  lua_setfield(L, -2, "__index");
  lua_pushcfunction(L, &NewIndex<T>);
  lua_setfield(L, -2, "__newindex");
  lua_pushcfunction(L, &Eq<T>);
  lua_setfield(L, -2, "__eq");
  lua_pushcfunction(L, &ToString<T>);
  lua_setfield(L, -2, "__tostring");
  if (arithmetic) {
    lua_pushcfunction(L, &Add<T>);
    lua_setfield(L, -2, "__add");
    lua_pushcfunction(L, &Sub<T>);
    lua_setfield(L, -2, "__sub");
    lua_pushcfunction(L, &Mul<T>);
    lua_setfield(L, -2, "__mul");
    lua_pushcfunction(L, &Div<T>);
    lua_setfield(L, -2, "__div");
    lua_pushcfunction(L, &Unm<T>);
    lua_setfield(L, -2, "__unm");
  } else {
    // Specific to Quaternion: another type registered with arithmetic = false would get a __mul
    // that rejects its values.
    lua_pushcfunction(L, &QuatMul);
    lua_setfield(L, -2, "__mul");
  }
  lua_pop(L, 1);

  lua_newtable(L);
  lua_pushcfunction(L, &New<T>);
  lua_setfield(L, -2, "New");
  lua_newtable(L);
  // __call passes the constructor table itself as argument 1, which New detects and skips.
  lua_pushcfunction(L, &New<T>);
  lua_setfield(L, -2, "__call");
  lua_setmetatable(L, -2);
  lua_setglobal(L, Traits<T>::kName);
}

}  // namespace

// Must run once per state before the push functions below are used on it.
void RegisterValueTypes(LuaState& s) {
  Register<engine::Vector2>(s, true);
  Register<engine::Vector3>(s, true);
  Register<engine::Vector4>(s, true);
  Register<engine::Color>(s, true);
  Register<engine::Quaternion>(s, false);
}

void PushVector2(lua_State* L, const engine::Vector2& v) { Push(L, v); }
void PushVector3(lua_State* L, const engine::Vector3& v) { Push(L, v); }
void PushVector4(lua_State* L, const engine::Vector4& v) { Push(L, v); }
void PushColor(lua_State* L, const engine::Color& c) { Push(L, c); }
void PushQuaternion(lua_State* L, const engine::Quaternion& q) { Push(L, q); }
// These return null for any other value. The pointer refers to memory owned by Lua, so use it only
// while the value stays reachable, for example on the stack.
const engine::Vector2* ToVector2(lua_State* L, int idx) { return At<engine::Vector2>(L, idx); }
const engine::Vector3* ToVector3(lua_State* L, int idx) { return At<engine::Vector3>(L, idx); }
const engine::Vector4* ToVector4(lua_State* L, int idx) { return At<engine::Vector4>(L, idx); }
const engine::Color* ToColor(lua_State* L, int idx) { return At<engine::Color>(L, idx); }
const engine::Quaternion* ToQuaternion(lua_State* L, int idx) { return At<engine::Quaternion>(L, idx); }

}  // namespace engine::lua
