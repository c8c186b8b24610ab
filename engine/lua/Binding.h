#pragma once
// Registering host classes, static classes, enumerations and constants with a LuaState.
//
//   ClassBuilder<Foo>(state, "Game.Foo")          // dotted names become nested tables
//       .base<Bar>()                              // Bar registered before
//       .constructor<int>()                       // Foo.New(1) and Foo(1), plain classes
//       .method("Play", &Foo::Play)               // member pointer or callable(Foo&, ...)
//       .method("Play", [](Foo& f, double d) {})  // a second form of the same name
//       .method("Load", &Foo::Load, Defaults(false))  // trailing defaults may be left out
//       .property("name", &Foo::name, &Foo::setName)  // no setter: read-only
//       .function("Create", &Foo::Create)         // static member
//       .staticProperty("count", getter, setter)
//       .constant("MAX", 5);
//   StaticBuilder(state, "LuaUtils").function(...).property(...);
//   BindEnum<Kind>(state, "Game.Kind", {{"A", Kind::A}, {"B", Kind::B}});
//   .function("Split", [](int v) { return Results(v / 2, v % 2); })  // q, r = Foo.Split(7)
//
// A name with several forms is chosen by the number of arguments, then by their types in
// registration order. A wrong argument raises a Lua error naming the member, the argument
// position and what was expected. A C++ exception inside a member becomes a Lua error
// carrying the exception's message.
#include <lua.hpp>

#include <memory>
#include <string>
#include <tuple>
#include <type_traits>
#include <typeindex>
#include <utility>

#include "engine/lua/LuaState.h"
#include "engine/lua/Stack.h"

namespace engine::lua {

// One callable form of a bound member.
struct Form {
  virtual ~Form() = default;
  int (*call)(lua_State*, Form*) = nullptr;
  bool (*matches)(lua_State*, Form*, int n) = nullptr;
  int minArgs = 0, maxArgs = 0;  // Lua stack slots, self included for methods
  std::string name;              // "Class.Member"
  ArgContext ctx;
  std::vector<Form*> forms;  // set only on a dispatcher of several forms
};

// Runs a bound member's body. C++ exceptions become Lua errors with their message: the
// message is pushed inside the handler and the error raised after leaving it, so that
// Lua's unwinding never starts inside a C++ catch block. Lua's own errors pass untouched.
template <class Body>
int Guarded(lua_State* L, Body&& body) {
  try {
    return body();
  } catch (const LuaError& e) {
    // A Lua error that passed through C++ keeps its own message; Lua adds the traceback.
    lua_pushlstring(L, e.luaMessage().data(), e.luaMessage().size());
  } catch (const std::exception& e) {
    lua_pushstring(L, e.what());
  }
  return lua_error(L);
}

template <class... D>
struct Defaults {
  std::tuple<D...> values;
  Defaults(D... d) : values(std::move(d)...) {}
};
template <class... D>
Defaults(D...) -> Defaults<D...>;

// Several results of one bound call, pushed in order: the return value first, then what a
// member hands back through its out-parameters (GridToWorld(x, y) -> px, py).
template <class... R>
struct Results {
  std::tuple<R...> values;
  Results(R... r) : values(std::move(r)...) {}
};
template <class... R>
Results(R...) -> Results<R...>;

template <class T>
struct IsResults : std::false_type {};
template <class... R>
struct IsResults<Results<R...>> : std::true_type {};

// ---- callable signatures ---------------------------------------------------------------

template <class F>
struct FnTraits : FnTraits<decltype(&F::operator())> {};
template <class R, class... A>
struct FnTraits<R (*)(A...)> {
  using Ret = R;
  using Params = std::tuple<A...>;
};
template <class R, class... A>
struct FnTraits<R (*)(A...) noexcept> : FnTraits<R (*)(A...)> {};
template <class C, class R, class... A>
struct FnTraits<R (C::*)(A...) const> : FnTraits<R (*)(A...)> {};
template <class C, class R, class... A>
struct FnTraits<R (C::*)(A...)> : FnTraits<R (*)(A...)> {};
template <class C, class R, class... A>
struct FnTraits<R (C::*)(A...) const noexcept> : FnTraits<R (*)(A...)> {};
template <class C, class R, class... A>
struct FnTraits<R (C::*)(A...) noexcept> : FnTraits<R (*)(A...)> {};

template <class C, class R, class... A>
auto AdaptMember(R (C::*pm)(A...)) {
  return [pm](C& self, A... a) -> R { return (self.*pm)(std::forward<A>(a)...); };
}
template <class C, class R, class... A>
auto AdaptMember(R (C::*pm)(A...) const) {
  return [pm](const C& self, A... a) -> R { return (self.*pm)(std::forward<A>(a)...); };
}
template <class C, class R, class... A>
auto AdaptMember(R (C::*pm)(A...) noexcept) {
  return [pm](C& self, A... a) -> R { return (self.*pm)(std::forward<A>(a)...); };
}
template <class C, class R, class... A>
auto AdaptMember(R (C::*pm)(A...) const noexcept) {
  return [pm](const C& self, A... a) -> R { return (self.*pm)(std::forward<A>(a)...); };
}

// Member function pointers of a bound class become callables taking that class as self
// (an inherited member's pointer names the base; self must still be read as the class
// itself, whose base part may not sit at the start of the object).
template <class Self, class C, class R, class... A>
auto AdaptMemberAs(R (C::*pm)(A...)) {
  return [pm](Self& self, A... a) -> R { return (self.*pm)(std::forward<A>(a)...); };
}
template <class Self, class C, class R, class... A>
auto AdaptMemberAs(R (C::*pm)(A...) const) {
  return [pm](const Self& self, A... a) -> R { return (self.*pm)(std::forward<A>(a)...); };
}
template <class Self, class C, class R, class... A>
auto AdaptMemberAs(R (C::*pm)(A...) noexcept) {
  return [pm](Self& self, A... a) -> R { return (self.*pm)(std::forward<A>(a)...); };
}
template <class Self, class C, class R, class... A>
auto AdaptMemberAs(R (C::*pm)(A...) const noexcept) {
  return [pm](const Self& self, A... a) -> R { return (self.*pm)(std::forward<A>(a)...); };
}
template <class Self, class F>
auto AdaptFor(F f) {
  if constexpr (std::is_member_function_pointer_v<F>) {
    return AdaptMemberAs<Self>(f);
  } else {
    return f;
  }
}

// Member function pointers become callables taking self first.
template <class F>
auto Adapt(F f) {
  if constexpr (std::is_member_function_pointer_v<F>) {
    return AdaptMember(f);
  } else {
    return f;
  }
}

template <class F, class Defs, class Params, class R>
struct FormImpl;

template <class F, class Defs, class R, class... A>
struct FormImpl<F, Defs, std::tuple<A...>, R> : Form {
  static constexpr size_t N = sizeof...(A);
  static constexpr size_t ND = std::tuple_size_v<Defs>;
  static_assert(ND <= N, "more defaults than parameters");
  template <size_t I>
  using P = std::tuple_element_t<I, std::tuple<A...>>;

  F fn;
  Defs defs;

  FormImpl(F f, Defs d, std::string fullName, bool method, const ClassInfo* self)
      : fn(std::move(f)), defs(std::move(d)) {
    call = &Call;
    matches = &Match;
    minArgs = static_cast<int>(N - ND);
    maxArgs = static_cast<int>(N);
    name = std::move(fullName);
    ctx.member = name.c_str();
    ctx.method = method;
    ctx.selfClass = self;
  }

  template <size_t I>
  typename Arg<P<I>>::holder read(lua_State* L, int n) {
    if constexpr (I >= N - ND) {
      if (static_cast<int>(I) + 1 > n) return typename Arg<P<I>>::holder(std::get<I - (N - ND)>(defs));
    }
    return Arg<P<I>>::get(L, static_cast<int>(I) + 1, ctx);
  }

  template <size_t... I>
  int invoke(lua_State* L, std::index_sequence<I...>) {
    [[maybe_unused]] int n = lua_gettop(L);
    std::tuple<typename Arg<A>::holder...> h{read<I>(L, n)...};
    if constexpr (std::is_void_v<R>) {
      fn(Arg<A>::pass(std::get<I>(h))...);
      return 0;
    } else if constexpr (IsResults<std::remove_cvref_t<R>>::value) {
      auto r = fn(Arg<A>::pass(std::get<I>(h))...);
      constexpr int count = static_cast<int>(std::tuple_size_v<decltype(r.values)>);
      if (!lua_checkstack(L, count)) errors::InvalidOperation(name + ": Lua stack overflow");
      std::apply([L](auto&... v) { (PushResult(L, v), ...); }, r.values);
      return count;
    } else {
      PushResult<R>(L, fn(Arg<A>::pass(std::get<I>(h))...));
      return 1;
    }
  }

  static int Call(lua_State* L, Form* base) {
    auto* f = static_cast<FormImpl*>(base);
    return Guarded(L, [&]() -> int { return f->invoke(L, std::index_sequence_for<A...>{}); });
  }
  template <size_t... I>
  static bool MatchI([[maybe_unused]] lua_State* L, [[maybe_unused]] int n, std::index_sequence<I...>) {
    return ((static_cast<int>(I) + 1 > n || Arg<A>::is(L, static_cast<int>(I) + 1)) && ...);
  }
  static bool Match(lua_State* L, Form*, int n) { return MatchI(L, n, std::index_sequence_for<A...>{}); }
};

template <class F, class... D>
std::unique_ptr<Form> MakeForm(F f, Defaults<D...> d, std::string name, bool method, const ClassInfo* self) {
  using Tr = FnTraits<F>;
  using Impl = FormImpl<F, std::tuple<D...>, typename Tr::Params, typename Tr::Ret>;
  return std::make_unique<Impl>(std::move(f), std::move(d.values), std::move(name), method, self);
}

// ---- non-template core (Binding.cpp) ---------------------------------------------------

ClassInfo* DefineClass(LuaState& s, const std::string& dotted, std::type_index t, bool isObject);
ClassInfo* DefineStatic(LuaState& s, const std::string& dotted);
void SetBase(LuaState& s, ClassInfo* c, ClassInfo* base, void* (*up)(void*));
// Adds a form under key of the table ref (a second form makes the name an overload).
void AddForm(LuaState& s, ClassInfo* owner, int tableRef, const std::string& key, std::unique_ptr<Form> f);
void MarkInstanceProperties(LuaState& s, ClassInfo* c);
void SetConstant(LuaState& s, ClassInfo* c, const std::string& key, const Value& v);
// Pushes the table at a dotted global path, creating missing tables.
void PushOrCreateTable(lua_State* L, const std::string& dotted);

// ---- builders --------------------------------------------------------------------------

template <class Self>
class StaticMembers {
 public:
  template <class F, class... D>
  Self& function(const std::string& name, F f, Defaults<D...> d = Defaults<>()) {
    AddForm(s_, c_, c_->table, name, MakeForm(Adapt(std::move(f)), std::move(d), c_->name + "." + name, false, nullptr));
    return self();
  }
  template <class G>
  Self& staticProperty(const std::string& name, G getter) {
    AddForm(s_, c_, c_->sgetters, name, MakeForm(Adapt(std::move(getter)), Defaults<>(), c_->name + "." + name, false, nullptr));
    return self();
  }
  template <class G, class S>
  Self& staticProperty(const std::string& name, G getter, S setter) {
    staticProperty(name, std::move(getter));
    AddForm(s_, c_, c_->ssetters, name, MakeForm(Adapt(std::move(setter)), Defaults<>(), c_->name + "." + name, false, nullptr));
    return self();
  }
  Self& constant(const std::string& name, const Value& v) {
    SetConstant(s_, c_, name, v);
    return self();
  }
  ClassInfo* info() const { return c_; }

 protected:
  StaticMembers(LuaState& s, ClassInfo* c) : s_(s), c_(c) {}
  Self& self() { return static_cast<Self&>(*this); }
  LuaState& s_;
  ClassInfo* c_;
};

// A static class: a table of functions, static properties and constants.
class StaticBuilder : public StaticMembers<StaticBuilder> {
 public:
  StaticBuilder(LuaState& s, const std::string& dotted) : StaticMembers(s, DefineStatic(s, dotted)) {}
  // Static classes read their properties as fields of their table.
  template <class G>
  StaticBuilder& property(const std::string& name, G getter) { return staticProperty(name, std::move(getter)); }
  template <class G, class S>
  StaticBuilder& property(const std::string& name, G getter, S setter) {
    return staticProperty(name, std::move(getter), std::move(setter));
  }
};

template <class T>
class ClassBuilder : public StaticMembers<ClassBuilder<T>> {
  using Base = StaticMembers<ClassBuilder<T>>;
  using Base::c_;
  using Base::s_;

 public:
  ClassBuilder(LuaState& s, const std::string& dotted)
      : Base(s, DefineClass(s, dotted, typeid(T), std::is_base_of_v<engine::Object, T>)) {}

  template <class B>
  ClassBuilder& base() {
    static_assert(std::is_base_of_v<B, T>, "not a base class");
    ClassInfo* b = s_.registry().find(typeid(B));
    if (!b) errors::InvalidOperation(c_->name + ": register its base class first");
    SetBase(s_, c_, b, [](void* p) -> void* { return static_cast<B*>(static_cast<T*>(p)); });
    return *this;
  }
  template <class F, class... D>
  ClassBuilder& method(const std::string& name, F f, Defaults<D...> d = Defaults<>()) {
    AddForm(s_, c_, c_->methods, name, MakeForm(AdaptFor<T>(std::move(f)), std::move(d), c_->name + "." + name, true, c_));
    return *this;
  }
  template <class G>
  ClassBuilder& property(const std::string& name, G getter) {
    AddForm(s_, c_, c_->getters, name, MakeForm(Getter(std::move(getter)), Defaults<>(), c_->name + "." + name, true, c_));
    MarkInstanceProperties(s_, c_);
    return *this;
  }
  template <class G, class S>
  ClassBuilder& property(const std::string& name, G getter, S setter) {
    property(name, std::move(getter));
    AddForm(s_, c_, c_->setters, name, MakeForm(Setter(std::move(setter)), Defaults<>(), c_->name + "." + name, true, c_));
    return *this;
  }
  // A data member as a read-write property.
  template <class M, class C>
  ClassBuilder& field(const std::string& name, M C::*pm) {
    return property(name, [pm](const T& self) -> M { return self.*pm; }, [pm](T& self, M v) { self.*pm = std::move(v); });
  }
  // New(...) and Class(...) for plain host classes.
  template <class... A>
  ClassBuilder& constructor() {
    static_assert(!std::is_base_of_v<engine::Object, T>,
                  "engine objects are created by a factory that hands them to their owner");
    return this->function("New", [](A... a) { return std::make_shared<T>(std::move(a)...); });
  }
  // New(...) through a factory (several calls add forms).
  template <class F, class... D>
  ClassBuilder& factory(F f, Defaults<D...> d = Defaults<>()) {
    return this->function("New", std::move(f), std::move(d));
  }

 private:
  template <class G>
  static auto Getter(G g) {
    if constexpr (std::is_member_function_pointer_v<G>) return AdaptMemberAs<T>(g);
    else if constexpr (std::is_member_object_pointer_v<G>) return [g](const T& self) { return self.*g; };
    else return g;
  }
  template <class S>
  static auto Setter(S st) {
    if constexpr (std::is_member_function_pointer_v<S>) return AdaptMemberAs<T>(st);
    else return st;
  }
};

template <class E>
void BindEnum(LuaState& s, const std::string& dotted, std::initializer_list<std::pair<const char*, E>> items) {
  ClassInfo* c = DefineStatic(s, dotted);
  for (auto& [k, v] : items) SetConstant(s, c, k, Value(static_cast<int64_t>(v)));
  c->sealed = true;
}

}  // namespace engine::lua
