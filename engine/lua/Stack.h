#pragma once
// Moving C++ values on and off the Lua stack.
//
// Numbers: Lua numbers are doubles. Integers whose magnitude is at most 2^53 cross as plain
// numbers; 64-bit integers beyond that cross as LuaJIT 64-bit integer cdata (int64_t, or
// uint64_t for unsigned values), so no 64-bit value loses precision in either direction.
// Typed 64-bit parameters accept both forms. An untyped Value made from a Lua number is an
// Int32 when the number is integral and fits, an Int64 when it is integral and exact beyond
// that, and a Double otherwise.
//
// Engine objects cross as userdata holding a weak handle (a destroyed object is pushed as
// nil and reads as null); plain host classes cross as userdata sharing ownership through a
// shared_ptr. Vectors and colours cross as the binding layer's own value userdata.
#include <lua.hpp>

#include <cmath>
#include <concepts>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <typeindex>
#include <vector>

#include "engine/value/Value.h"
#include "engine/lua/LuaRef.h"
#include "engine/lua/UserdataTag.h"
#include "engine/math/Math.h"
#include "engine/object/Object.h"

namespace engine::lua {

// ---- argument errors -------------------------------------------------------------------

// Where an argument is read: the member's full name, and whether stack slot 1 is self.
struct ArgContext {
  const char* member = "?";
  bool method = false;
  const struct ClassInfo* selfClass = nullptr;
};

// The failure of a bound member's argument check. Its message names the member, the
// argument position and what was expected.
class ArgumentError : public ScriptError {
 public:
  explicit ArgumentError(const std::string& msg) : ScriptError("ArgumentException", msg) {}
};

// The type of the value at idx for messages: the class name of bound userdata, else the
// Lua type name.
std::string TypeNameAt(lua_State* L, int idx);
// The type named as "got" is the value at gotIdx when given (elements of a table argument).
[[noreturn]] void ThrowArgError(lua_State* L, const ArgContext& c, int idx, const std::string& expected, int gotIdx = 0);

// ---- 64-bit integers -------------------------------------------------------------------

constexpr int kTypeCData = 10;  // LuaJIT's type tag for FFI cdata (not in lua.h)
constexpr double kMaxExactInteger = 9007199254740992.0;  // 2^53

enum class CDataKind { None, Int64, UInt64, Other };
CDataKind CDataKindAt(lua_State* L, int idx);
void PushInt64(lua_State* L, int64_t v);
void PushUInt64(lua_State* L, uint64_t v);
// Reads an integral number or a 64-bit integer cdata. False for anything else, for a
// non-integral or non-finite number, and for a value outside int64 (uint64) range.
bool ReadInt64(lua_State* L, int idx, int64_t& out);
bool ReadUInt64(lua_State* L, int idx, uint64_t& out);
// Any number or 64-bit cdata as a double.
bool ReadNumber(lua_State* L, int idx, double& out);
bool IsNumberLike(lua_State* L, int idx);

// ---- bound classes ---------------------------------------------------------------------

struct ClassInfo {
  std::string name;  // full dotted name
  std::type_index type = typeid(void);
  bool isObject = false;  // derives from engine::Object: boxed by weak handle
  ClassInfo* base = nullptr;
  void* (*toBase)(void*) = nullptr;  // plain classes: pointer to this class -> base
  int metatable = LUA_NOREF, methods = LUA_NOREF, getters = LUA_NOREF, setters = LUA_NOREF, table = LUA_NOREF;
  int sgetters = LUA_NOREF, ssetters = LUA_NOREF;  // static properties of the class table
  bool sealed = false;                             // enumerations: no new fields
  const void* metatablePtr = nullptr;
  bool ownProperties = false;
  std::vector<ClassInfo*> derived;
  bool derivesFrom(const ClassInfo* other) const {
    for (const ClassInfo* c = this; c; c = c->base)
      if (c == other) return true;
    return false;
  }
};

// The userdata payload of a bound instance.
struct Box {
  static constexpr uint64_t kTag = udtag::kBox;
  uint64_t tag = kTag;  // first: see UserdataTag.h
  ClassInfo* cls = nullptr;
  engine::Handle<engine::Object> obj;  // engine objects
  std::shared_ptr<void> plain;         // plain host objects (pointer to cls's type)
};

ClassInfo* FindClass(lua_State* L, std::type_index t);
// The class of the bound userdata at idx (null for anything else, also for a userdata that
// only carries a class metatable); `expected` is tried first.
ClassInfo* BoxClassAt(lua_State* L, int idx, const ClassInfo* expected = nullptr);
// The same, also giving the box (set only when a class is returned).
ClassInfo* BoxClassAt(lua_State* L, int idx, const ClassInfo* expected, Box*& box);
// Pushes an engine object with the most derived registered class of its dynamic type (else
// `fallback`, else the base "Object" class). Null and destroyed objects push nil.
void PushObject(lua_State* L, const std::shared_ptr<engine::Object>& o, ClassInfo* fallback = nullptr);
void PushPlain(lua_State* L, std::shared_ptr<void> p, ClassInfo* cls);
// Casts a plain instance of class `from` to `to` along the registered base chain.
void* CastPlain(const ClassInfo* from, void* p, const ClassInfo* to);

// ClassInfo of T in this state, cached per thread and state.
ClassInfo* ClassFor(lua_State* L, std::type_index t, uint64_t& cacheId, ClassInfo*& cache);
uint64_t RegistryIdOf(lua_State* L);
template <class T>
ClassInfo* ClassOf(lua_State* L) {
  thread_local uint64_t id = 0;
  thread_local ClassInfo* cls = nullptr;
  return ClassFor(L, typeid(T), id, cls);
}

// ---- Value conversions -----------------------------------------------------------------

void PushValue(lua_State* L, const Value& v);
Value ToValue(lua_State* L, int idx);
void PushArgsTable(lua_State* L, const Args& a);  // null -> nil, else an array table
Args ToArgs(lua_State* L, int idx);               // nil -> null Args; table -> 1..#t
void PushVector2(lua_State* L, const engine::Vector2& v);
void PushVector3(lua_State* L, const engine::Vector3& v);
void PushVector4(lua_State* L, const engine::Vector4& v);
void PushColor(lua_State* L, const engine::Color& c);
void PushQuaternion(lua_State* L, const engine::Quaternion& q);
const engine::Vector2* ToVector2(lua_State* L, int idx);
const engine::Vector3* ToVector3(lua_State* L, int idx);
const engine::Vector4* ToVector4(lua_State* L, int idx);
const engine::Color* ToColor(lua_State* L, int idx);
const engine::Quaternion* ToQuaternion(lua_State* L, int idx);
// A callback that calls the Lua function at idx (held by a registry reference).
Callback MakeCallback(lua_State* L, int idx);
void PushCallback(lua_State* L, const Callback& cb);

// Protected call helpers used by every call from C++ into Lua. `base` is the index of the
// function; arguments follow it. Raises LuaError (with traceback) on a Lua error and
// leaves results on the stack.
void PCall(lua_State* L, int nargs, int nresults);
// The same with the handler taken from the state's registry (no lookup of the state).
void PCall(LuaState& s, lua_State* L, int nargs, int nresults);
// For callers that pushed the handler (PushHandler) below the function themselves: on an
// error the stack is cut back to below the handler before LuaError is thrown.
int PushHandler(LuaState& s, lua_State* L);
[[noreturn]] void ThrowPCallError(LuaState& s, lua_State* L, int handlerIdx);
inline void PCallAt(LuaState& s, lua_State* L, int handlerIdx, int nargs, int nresults) {
  if (lua_pcall(L, nargs, nresults, handlerIdx) != 0) [[unlikely]]
    ThrowPCallError(s, L, handlerIdx);
}

// ---- Stack<T> --------------------------------------------------------------------------

template <class T, class = void>
struct Stack {};  // bound classes go through ClassStack

template <class T>
concept ValueStack = requires { Stack<T>::kValue; };
template <class T>
concept BoundClass = std::is_class_v<T> && !ValueStack<T>;

template <>
struct Stack<bool> {
  static constexpr bool kValue = true;
  static const char* expected() { return "boolean"; }
  static bool is(lua_State* L, int i) { return lua_type(L, i) == LUA_TBOOLEAN; }
  static bool get(lua_State* L, int i, const ArgContext& c) {
    if (!is(L, i)) ThrowArgError(L, c, i, expected());
    return lua_toboolean(L, i) != 0;
  }
  static void push(lua_State* L, bool b) { lua_pushboolean(L, b); }
};

template <class T>
struct Stack<T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>>> {
  static constexpr bool kValue = true;
  static const char* expected() { return "number"; }
  static bool is(lua_State* L, int i) { return IsNumberLike(L, i); }
  static T get(lua_State* L, int i, const ArgContext& c) {
    if (lua_type(L, i) == LUA_TNUMBER) {  // fast path: an integral number in range
      double d = lua_tonumber(L, i);
      if (d >= double(std::numeric_limits<T>::min()) && d < double(std::numeric_limits<T>::max()) + 1.0 &&
          static_cast<double>(static_cast<T>(d)) == d)
        return static_cast<T>(d);
    }
    if constexpr (std::is_signed_v<T>) {
      int64_t v;
      if (!ReadInt64(L, i, v) || v < int64_t(std::numeric_limits<T>::min()) || v > int64_t(std::numeric_limits<T>::max()))
        fail(L, i, c);
      return static_cast<T>(v);
    } else {
      uint64_t v;
      if (!ReadUInt64(L, i, v) || v > uint64_t(std::numeric_limits<T>::max())) fail(L, i, c);
      return static_cast<T>(v);
    }
  }
  [[noreturn]] static void fail(lua_State* L, int i, const ArgContext& c) {
    if (!IsNumberLike(L, i)) ThrowArgError(L, c, i, expected());
    ThrowArgError(L, c, i, std::string(std::is_signed_v<T> ? "int" : "uint") + std::to_string(sizeof(T) * 8) +
                               " in range");
  }
  static void push(lua_State* L, T v) {
    if constexpr (std::is_signed_v<T> && sizeof(T) == 8) PushInt64(L, v);
    else if constexpr (!std::is_signed_v<T> && sizeof(T) == 8) PushUInt64(L, v);
    else lua_pushnumber(L, static_cast<lua_Number>(v));
  }
};

template <class T>
struct Stack<T, std::enable_if_t<std::is_floating_point_v<T>>> {
  static constexpr bool kValue = true;
  static const char* expected() { return "number"; }
  static bool is(lua_State* L, int i) { return IsNumberLike(L, i); }
  static T get(lua_State* L, int i, const ArgContext& c) {
    double d;
    if (lua_type(L, i) == LUA_TNUMBER) d = lua_tonumber(L, i);
    else if (!ReadNumber(L, i, d)) ThrowArgError(L, c, i, expected());
    if constexpr (sizeof(T) < sizeof(double)) {
      // Out-of-range doubles become infinities, as a float cast does in .NET.
      if (std::isfinite(d) && std::fabs(d) > double(std::numeric_limits<T>::max()))
        return d > 0 ? std::numeric_limits<T>::infinity() : -std::numeric_limits<T>::infinity();
    }
    return static_cast<T>(d);
  }
  static void push(lua_State* L, T v) { lua_pushnumber(L, static_cast<lua_Number>(v)); }
};

template <class T>
struct Stack<T, std::enable_if_t<std::is_enum_v<T>>> {
  static constexpr bool kValue = true;
  using U = std::underlying_type_t<T>;
  static const char* expected() { return "number"; }
  static bool is(lua_State* L, int i) { return IsNumberLike(L, i); }
  static T get(lua_State* L, int i, const ArgContext& c) { return static_cast<T>(Stack<U>::get(L, i, c)); }
  static void push(lua_State* L, T v) { Stack<U>::push(L, static_cast<U>(v)); }
};

template <>
struct Stack<std::string> {
  static constexpr bool kValue = true;
  static const char* expected() { return "string"; }
  static bool is(lua_State* L, int i) { return lua_type(L, i) == LUA_TSTRING; }
  static std::string get(lua_State* L, int i, const ArgContext& c) {
    int t = lua_type(L, i);
    if (t != LUA_TSTRING && t != LUA_TNUMBER) ThrowArgError(L, c, i, expected());
    size_t n = 0;
    const char* s = lua_tolstring(L, i, &n);
    return std::string(s, n);
  }
  static void push(lua_State* L, const std::string& s) { lua_pushlstring(L, s.data(), s.size()); }
};

template <>
struct Stack<const char*> {
  static constexpr bool kValue = true;
  static void push(lua_State* L, const char* s) {
    if (s) lua_pushstring(L, s);
    else lua_pushnil(L);
  }
};

template <>
struct Stack<Value> {
  static constexpr bool kValue = true;
  static const char* expected() { return "any value"; }
  static bool is(lua_State*, int) { return true; }
  static Value get(lua_State* L, int i, const ArgContext&) { return ToValue(L, i); }
  static void push(lua_State* L, const Value& v) { PushValue(L, v); }
};

template <>
struct Stack<Args> {
  static constexpr bool kValue = true;
  static const char* expected() { return "table"; }
  static bool is(lua_State* L, int i) { return lua_istable(L, i) || lua_isnil(L, i); }
  static Args get(lua_State* L, int i, const ArgContext& c) {
    if (!is(L, i)) ThrowArgError(L, c, i, expected());
    return ToArgs(L, i);
  }
  static void push(lua_State* L, const Args& a) { PushArgsTable(L, a); }
};

#define ENGINE_LUA_VALUE_STACK(Type, Name, ToFn, PushFn)                             \
  template <>                                                                        \
  struct Stack<Type> {                                                               \
    static constexpr bool kValue = true;                                             \
    static const char* expected() { return Name; }                                   \
    static bool is(lua_State* L, int i) { return ToFn(L, i) != nullptr; }            \
    static Type get(lua_State* L, int i, const ArgContext& c) {                      \
      const Type* p = ToFn(L, i);                                                    \
      if (!p) ThrowArgError(L, c, i, expected());                                    \
      return *p;                                                                     \
    }                                                                                \
    static void push(lua_State* L, const Type& v) { PushFn(L, v); }                  \
  };
ENGINE_LUA_VALUE_STACK(engine::Vector2, "Vector2", ToVector2, PushVector2)
ENGINE_LUA_VALUE_STACK(engine::Vector3, "Vector3", ToVector3, PushVector3)
ENGINE_LUA_VALUE_STACK(engine::Vector4, "Vector4", ToVector4, PushVector4)
ENGINE_LUA_VALUE_STACK(engine::Color, "Color", ToColor, PushColor)
ENGINE_LUA_VALUE_STACK(engine::Quaternion, "Quaternion", ToQuaternion, PushQuaternion)
#undef ENGINE_LUA_VALUE_STACK

template <>
struct Stack<Callback> {
  static constexpr bool kValue = true;
  static const char* expected() { return "function"; }
  static bool is(lua_State* L, int i) { return lua_isfunction(L, i) || lua_isnil(L, i); }
  static Callback get(lua_State* L, int i, const ArgContext& c) {
    if (lua_isnil(L, i)) return Callback{};
    if (!lua_isfunction(L, i)) ThrowArgError(L, c, i, expected());
    return MakeCallback(L, i);
  }
  static void push(lua_State* L, const Callback& cb) { PushCallback(L, cb); }
};

template <>
struct Stack<std::shared_ptr<LuaTable>> {
  static constexpr bool kValue = true;
  static const char* expected() { return "table"; }
  static bool is(lua_State* L, int i) { return lua_istable(L, i) || lua_isnil(L, i); }
  static std::shared_ptr<LuaTable> get(lua_State* L, int i, const ArgContext& c) {
    if (lua_isnil(L, i)) return nullptr;
    if (!lua_istable(L, i)) ThrowArgError(L, c, i, expected());
    return std::make_shared<LuaTable>(LuaRef(L, i));
  }
  static void push(lua_State* L, const std::shared_ptr<LuaTable>& t) {
    if (t) t->push(L);
    else lua_pushnil(L);
  }
};

template <>
struct Stack<LuaFunction> {
  static constexpr bool kValue = true;
  static const char* expected() { return "function"; }
  static bool is(lua_State* L, int i) { return lua_isfunction(L, i) || lua_isnil(L, i); }
  static LuaFunction get(lua_State* L, int i, const ArgContext& c) {
    if (lua_isnil(L, i)) return LuaFunction{};
    if (!lua_isfunction(L, i)) ThrowArgError(L, c, i, expected());
    return LuaFunction(LuaRef(L, i));
  }
  static void push(lua_State* L, const LuaFunction& f) {
    if (f.valid()) f.ref()->push(L);
    else lua_pushnil(L);
  }
};

template <class T>
struct Stack<std::optional<T>> {
  static constexpr bool kValue = true;
  static const char* expected() { return Stack<T>::expected(); }
  static bool is(lua_State* L, int i) { return lua_isnoneornil(L, i) || Stack<T>::is(L, i); }
  static std::optional<T> get(lua_State* L, int i, const ArgContext& c) {
    if (lua_isnoneornil(L, i)) return std::nullopt;
    return Stack<T>::get(L, i, c);
  }
  static void push(lua_State* L, const std::optional<T>& v) {
    if (v) Stack<T>::push(L, *v);
    else lua_pushnil(L);
  }
};

template <class T>
struct Stack<std::vector<T>> {
  static constexpr bool kValue = true;
  static const char* expected() { return "table"; }
  static bool is(lua_State* L, int i) { return lua_istable(L, i); }
  static std::vector<T> get(lua_State* L, int i, const ArgContext& c) {
    if (!lua_istable(L, i)) ThrowArgError(L, c, i, expected());
    i = i < 0 ? lua_gettop(L) + i + 1 : i;
    std::vector<T> out;
    size_t n = lua_objlen(L, i);
    out.reserve(n);
    for (size_t k = 1; k <= n; ++k) {
      lua_rawgeti(L, i, static_cast<int>(k));
      if (!Stack<T>::is(L, -1)) {
        int got = lua_gettop(L);
        ThrowArgError(L, c, i, ElementExpected(L), got);
      }
      try {
        out.push_back(Stack<T>::get(L, -1, c));
      } catch (...) {  // keep the stack balanced, then let the error (or Lua's unwind) go on
        lua_pop(L, 1);
        throw;
      }
      lua_pop(L, 1);
    }
    return out;
  }
  // What an element must be: bound classes are named by their registered class.
  static std::string ElementExpected(lua_State* L) {
    if constexpr (requires { Stack<T>::expectedIn(L); }) {
      return Stack<T>::expectedIn(L);
    } else {
      return Stack<T>::expected();
    }
  }
  static void push(lua_State* L, const std::vector<T>& v) {
    lua_createtable(L, static_cast<int>(v.size()), 0);
    for (size_t k = 0; k < v.size(); ++k) {
      Stack<T>::push(L, v[k]);
      lua_rawseti(L, -2, static_cast<int>(k + 1));
    }
  }
};

// A typed host callback made from a Lua function: calls it with the arguments and
// converts its first result to R.
template <class R, class... A>
struct Stack<std::function<R(A...)>, std::enable_if_t<!std::is_same_v<std::function<R(A...)>, Callback>>> {
  static constexpr bool kValue = true;
  static const char* expected() { return "function"; }
  static bool is(lua_State* L, int i) { return lua_isfunction(L, i) || lua_isnil(L, i); }
  static std::function<R(A...)> get(lua_State* L, int i, const ArgContext& c) {
    if (lua_isnil(L, i)) return {};
    if (!lua_isfunction(L, i)) ThrowArgError(L, c, i, expected());
    LuaFunction fn(LuaRef(L, i));
    return [fn](A... a) -> R { return fn.template invoke<R>(a...); };
  }
};

// ---- bound class instances -------------------------------------------------------------

template <class T>
struct ObjHolder {
  std::shared_ptr<void> keep;  // keeps the instance alive for the call
  T* p = nullptr;
};

template <class T>
struct ClassStack {
  static ClassInfo* cls(lua_State* L) { return ClassOf<T>(L); }
  // nullable: nil and destroyed objects read as null; otherwise they raise.
  static ObjHolder<T> get(lua_State* L, int i, const ArgContext& c, bool nullable) {
    ClassInfo* want = (c.method && i == 1 && c.selfClass) ? const_cast<ClassInfo*>(c.selfClass) : cls(L);
    if (lua_isnoneornil(L, i)) {
      if (nullable) return {};
      ThrowArgError(L, c, i, want ? want->name : std::string("object"));
    }
    Box* b = nullptr;
    ClassInfo* have = BoxClassAt(L, i, want, b);
    if (!have || !want) ThrowArgError(L, c, i, want ? want->name : std::string("registered class"));
    ObjHolder<T> h;
    if constexpr (std::is_base_of_v<engine::Object, T>) {
      auto sp = b->obj.lock();
      if (!sp) {
        if (nullable) return {};
        errors::MissingReference(have->name);
      }
      T* p = dynamic_cast<T*>(sp.get());
      if (!p) ThrowArgError(L, c, i, want->name);
      h.p = p;
      h.keep = std::move(sp);
    } else {
      // A self parameter may name a base of the registering class: cast to the parameter's
      // own class along the registered chain (a bare void* cast would miss its offset).
      ClassInfo* target = want;
      if (want->type != std::type_index(typeid(T))) {
        target = cls(L);
        if (!target)
          errors::InvalidOperation(std::string(c.member) + ": self parameter type is not a registered class");
      }
      void* p = have == target ? b->plain.get() : CastPlain(have, b->plain.get(), target);
      if (!p) ThrowArgError(L, c, i, want->name);
      h.p = static_cast<T*>(p);
      // The userdata sits on the Lua stack for the whole call and owns the instance, so
      // only a nullable parameter (which may be kept) takes a share.
      if (nullable) h.keep = b->plain;
    }
    return h;
  }
  static bool is(lua_State* L, int i, bool nullable) {
    if (lua_isnoneornil(L, i)) return nullable;
    ClassInfo* want = cls(L);
    Box* b = nullptr;
    ClassInfo* have = BoxClassAt(L, i, want, b);
    if (!have || !want) return false;
    if constexpr (std::is_base_of_v<engine::Object, T>) {
      auto sp = b->obj.lock();
      if (!sp) return nullable;
      return dynamic_cast<T*>(sp.get()) != nullptr;
    } else {
      return have->derivesFrom(want);
    }
  }
  static void push(lua_State* L, const std::shared_ptr<T>& p) {
    if (!p) {
      lua_pushnil(L);
      return;
    }
    if constexpr (std::is_base_of_v<engine::Object, T>) {
      PushObject(L, std::static_pointer_cast<engine::Object>(p), cls(L));
    } else {
      ClassInfo* c = cls(L);
      if (!c) errors::NotSupported(std::string("type not registered with Lua: ") + typeid(T).name());
      PushPlain(L, std::static_pointer_cast<void>(std::const_pointer_cast<std::remove_const_t<T>>(p)), c);
    }
  }
  static void push(lua_State* L, T* p) {
    if constexpr (std::is_base_of_v<engine::Object, T>) {
      if (!p) {
        lua_pushnil(L);
        return;
      }
      push(L, std::static_pointer_cast<T>(p->shared_from_this()));
    } else {
      static_assert(sizeof(T) == 0, "plain host objects cross by shared_ptr only (the owner must be clear)");
    }
  }
};

template <class T>
struct Stack<std::shared_ptr<T>, std::enable_if_t<BoundClass<T>>> {
  static constexpr bool kValue = true;
  static bool is(lua_State* L, int i) { return ClassStack<T>::is(L, i, true); }
  // The registered class name, for the messages of containers of this class.
  static std::string expectedIn(lua_State* L) {
    ClassInfo* c = ClassStack<T>::cls(L);
    return c ? c->name : std::string("registered class");
  }
  static std::shared_ptr<T> get(lua_State* L, int i, const ArgContext& c) {
    auto h = ClassStack<T>::get(L, i, c, true);
    if (!h.p) return nullptr;
    return std::shared_ptr<T>(std::move(h.keep), h.p);
  }
  static void push(lua_State* L, const std::shared_ptr<T>& p) { ClassStack<T>::push(L, p); }
};

template <class T>
struct Stack<engine::Handle<T>> {
  static constexpr bool kValue = true;
  static bool is(lua_State* L, int i) { return ClassStack<T>::is(L, i, true); }
  static engine::Handle<T> get(lua_State* L, int i, const ArgContext& c) {
    auto h = ClassStack<T>::get(L, i, c, true);
    if (!h.p) return {};
    return engine::Handle<T>(std::shared_ptr<T>(std::move(h.keep), h.p));
  }
  static void push(lua_State* L, const engine::Handle<T>& h) { ClassStack<T>::push(L, h.lock()); }
};

// ---- parameters and results of bound members -------------------------------------------

template <class P, class = void>
struct Arg {
  using D = std::remove_cvref_t<P>;
  using holder = D;
  static const char* expected() { return Stack<D>::expected(); }
  static holder get(lua_State* L, int i, const ArgContext& c) { return Stack<D>::get(L, i, c); }
  static bool is(lua_State* L, int i) { return Stack<D>::is(L, i); }
  static P pass(holder& h) {
    if constexpr (std::is_lvalue_reference_v<P>) return h;
    else return std::move(h);
  }
};
template <class T>
struct Arg<T&, std::enable_if_t<BoundClass<std::remove_const_t<T>>>> {
  using U = std::remove_const_t<T>;
  using holder = ObjHolder<U>;
  static holder get(lua_State* L, int i, const ArgContext& c) { return ClassStack<U>::get(L, i, c, false); }
  static bool is(lua_State* L, int i) { return ClassStack<U>::is(L, i, false); }
  static T& pass(holder& h) { return *h.p; }
};
template <class T>
struct Arg<T*, std::enable_if_t<BoundClass<std::remove_const_t<T>>>> {
  using U = std::remove_const_t<T>;
  using holder = ObjHolder<U>;
  static holder get(lua_State* L, int i, const ArgContext& c) { return ClassStack<U>::get(L, i, c, true); }
  static bool is(lua_State* L, int i) { return ClassStack<U>::is(L, i, true); }
  static T* pass(holder& h) { return h.p; }
};

template <class R>
void PushResult(lua_State* L, R&& r) {
  using D = std::remove_cvref_t<R>;
  if constexpr (std::is_pointer_v<D> && BoundClass<std::remove_cv_t<std::remove_pointer_t<D>>>) {
    ClassStack<std::remove_cv_t<std::remove_pointer_t<D>>>::push(L, const_cast<std::remove_cv_t<std::remove_pointer_t<D>>*>(r));
  } else if constexpr (BoundClass<D>) {
    static_assert(std::is_lvalue_reference_v<R>, "bound classes are returned by reference, pointer or shared_ptr");
    ClassStack<D>::push(L, const_cast<D*>(&r));
  } else {
    Stack<D>::push(L, r);
  }
}

// Converts the value at idx to R for a result of a call into Lua (nil gives R's default).
template <class R>
R ResultAs(lua_State* L, int idx, const char* what) {
  using D = std::remove_cvref_t<R>;
  if constexpr (std::is_same_v<D, Value>) {
    return ToValue(L, idx);
  } else if constexpr (std::is_integral_v<D> && !std::is_same_v<D, bool>) {
    // The common case, an integral number in range, reads the type once.
    const int t = lua_type(L, idx);
    if (t == LUA_TNIL || t == LUA_TNONE) return D{};
    if (t == LUA_TNUMBER) {
      double d = lua_tonumber(L, idx);
      if (d >= double(std::numeric_limits<D>::min()) && d < double(std::numeric_limits<D>::max()) + 1.0 &&
          static_cast<double>(static_cast<D>(d)) == d)
        return static_cast<D>(d);
    }
    ArgContext c{what, false, nullptr};
    return Stack<D>::get(L, idx, c);
  } else {
    if (lua_isnoneornil(L, idx)) return D{};
    ArgContext c{what, false, nullptr};
    return Stack<D>::get(L, idx, c);
  }
}

// Pushes each argument of a typed call into Lua.
template <class... A>
void PushAll([[maybe_unused]] lua_State* L, const A&... a) {
  (PushResult(L, a), ...);
}

template <class R, class... A>
R LuaFunction::invoke(const A&... args) const {
  if (!ref_) ThrowStateClosed("call a disposed Lua function reference");
  lua_State* L = ref_->stateOrThrow("call a Lua function");
  int top = lua_gettop(L);
  LuaState& s = *ref_->token()->owner;
  if (!lua_checkstack(L, static_cast<int>(sizeof...(A)) + 4)) errors::InvalidOperation("Lua stack overflow");
  // An argument that cannot be pushed must not leave the handler and function behind.
  try {
    int h = PushHandler(s, L);
    ref_->push(L);
    PushAll(L, args...);
    PCallAt(s, L, h, static_cast<int>(sizeof...(A)), std::is_void_v<R> ? 0 : 1);
    if constexpr (std::is_void_v<R>) {
      lua_settop(L, top);
    } else {
      R r = ResultAs<R>(L, -1, "Lua function result");
      lua_settop(L, top);
      return r;
    }
  } catch (...) {  // restore the stack; a C++ error or Lua's own unwind goes on
    lua_settop(L, top);
    throw;
  }
}

}  // namespace engine::lua
