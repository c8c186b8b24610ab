/*
 * Builds the Lua tables and metatables behind bound classes and routes script calls and field
 * accesses to C++ forms. DefineClass or DefineStatic comes first and fills a ClassInfo with
 * registry references; SetBase, AddForm and SetConstant then work through those references. At run
 * time the metatable functions and member closures find their ClassInfo or Form as a raw pointer
 * in an upvalue, so the Registry holding these objects must outlive the closures.
 */
#include "engine/lua/Binding.h"

#include <cstring>

namespace engine::lua {

namespace {

// Only real strings are read as text, because lua_tostring would convert a number key in its stack
// slot. Thus obj[5] is reported as 'number'.
const char* KeyText(lua_State* L, int idx) { return lua_type(L, idx) == LUA_TSTRING ? lua_tostring(L, idx) : luaL_typename(L, idx); }

// A method called without any value for self (obj.Method() instead of obj:Method()).
int MissingSelfError(lua_State* L, Form* f) {
  const char* cls = f->ctx.selfClass ? f->ctx.selfClass->name.c_str() : "object";
  lua_pushfstring(L, "bad self for '%s' (%s expected, got no value)", f->name.c_str(), cls);
  return lua_error(L);
}

// Form counts include self, so a method subtracts one to report what the script wrote. With
// minArgs 2, maxArgs 3 and 4 slots the message says 'takes 1 to 2 argument(s), got 3'.
int CountError(lua_State* L, Form* f, int n) {
  if (f->ctx.method && n == 0) return MissingSelfError(L, f);
  int shift = f->ctx.method ? 1 : 0;
  lua_pushfstring(L, "'%s' takes %d to %d argument(s), got %d", f->name.c_str(), f->minArgs - shift,
                  f->maxArgs - shift, n - shift);
  return lua_error(L);
}

int InvokeForm(lua_State* L) {
  Form* f = static_cast<Form*>(lua_touserdata(L, lua_upvalueindex(1)));
  int n = lua_gettop(L);
  if (n < f->minArgs || n > f->maxArgs) return CountError(L, f, n);
  return f->call(L, f);
}

// Calls the property getter at the top of the stack with the first nargs stack slots as its
// arguments and returns its one result. A getter bound from C++ (a single form) runs right
// here instead of through lua_call: the same body, the same errors, one call frame less on
// every property read.
int CallGetter(lua_State* L, int nargs) {
  // The form is read from the getter's own upvalue, since in this direct call lua_upvalueindex
  // would still name those of the running index function. Lua functions and overload dispatchers
  // take the lua_call route below.
  if (lua_tocfunction(L, -1) == &InvokeForm && lua_getupvalue(L, -1, 1)) {
    Form* f = static_cast<Form*>(lua_touserdata(L, -1));
    // Drops the getter and the lookup leftovers, because the body takes lua_gettop as its argument
    // count.
    lua_settop(L, nargs);
    if (nargs < f->minArgs || nargs > f->maxArgs) return CountError(L, f, nargs);
    const int results = f->call(L, f);
    // An index yields exactly one value. With 3 results on top of a stack of 5, settop(3) leaves
    // the first of them on top.
    if (results == 0) lua_pushnil(L);
    else if (results > 1) lua_settop(L, lua_gettop(L) - results + 1);  // keep the first
    return 1;
  }
  for (int i = 1; i <= nargs; ++i) lua_pushvalue(L, i);
  lua_call(L, nargs, 1);
  return 1;
}

int InvokeOverloads(lua_State* L) {
  Form* set = static_cast<Form*>(lua_touserdata(L, lua_upvalueindex(1)));
  int n = lua_gettop(L);
  Form* byCount = nullptr;
  int countMatches = 0;
  // The first form in registration order whose count and types both fit wins, so an earlier broad
  // form hides a later narrow one.
  for (Form* f : set->forms) {
    if (n < f->minArgs || n > f->maxArgs) continue;
    ++countMatches;
    if (!byCount) byCount = f;
    if (f->matches(L, f, n)) return f->call(L, f);
  }
  // A single form of this count reports its own precise argument error.
  if (countMatches == 1) return byCount->call(L, byCount);
  if (set->ctx.method && n == 0) return MissingSelfError(L, set);
  int shift = set->ctx.method ? 1 : 0;
  {
    // The inner block ends the string's lifetime before lua_error, which may leave by longjmp and
    // skip destructors.
    std::string msg;
    if (!byCount) {
      msg = "no form of '" + set->name + "' takes " + std::to_string(n - shift) + " argument(s)";
    } else {
      msg = "no form of '" + set->name + "' matches the arguments (";
      for (int i = 1 + shift; i <= n; ++i) msg += (i > 1 + shift ? ", " : "") + TypeNameAt(L, i);
      msg += ")";
    }
    lua_pushlstring(L, msg.data(), msg.size());
  }
  return lua_error(L);
}

// Clears the metatable after destroying the box, so that __gc called by hand from a script
// cannot destroy it twice (and the value no longer reads as an instance).
int BoxGc(lua_State* L) {
  if (!BoxClassAt(L, 1)) return 0;
  auto* b = static_cast<Box*>(lua_touserdata(L, 1));
  b->tag = udtag::kDead;
  // Lua owns and frees the userdata memory, so only the destructor runs here.
  b->~Box();
  lua_pushnil(L);
  lua_setmetatable(L, 1);
  return 0;
}

int BoxEq(lua_State* L) {
  ClassInfo* ca = BoxClassAt(L, 1);
  ClassInfo* cb = BoxClassAt(L, 2);
  bool eq = false;
  if (ca && cb) {
    Box* a = static_cast<Box*>(lua_touserdata(L, 1));
    Box* b = static_cast<Box*>(lua_touserdata(L, 2));
    // Two boxes are equal when they refer to the same host object, even if their classes differ;
    // an engine object never equals a plain one.
    eq = ca->isObject ? (cb->isObject && a->obj == b->obj) : (!cb->isObject && a->plain.get() == b->plain.get());
  }
  lua_pushboolean(L, eq);
  return 1;
}

int BoxToString(lua_State* L) {
  ClassInfo* c = BoxClassAt(L, 1);
  Box* b = static_cast<Box*>(lua_touserdata(L, 1));
  if (!c) {
    lua_pushstring(L, "?");
    return 1;
  }
  if (c->isObject) {
    auto sp = b->obj.lock();
    if (!sp) {
      lua_pushstring(L, "null");
      return 1;
    }
    lua_pushfstring(L, "%s (%s)", sp->name().c_str(), c->name.c_str());
    return 1;
  }
  lua_pushfstring(L, "%s: %p", c->name.c_str(), b->plain.get());
  return 1;
}

int InstanceIndex(lua_State* L) {
  auto* c = static_cast<ClassInfo*>(lua_touserdata(L, lua_upvalueindex(1)));
  // The whole method chain, bases included, is searched before any getter, so a base method hides
  // a derived property of the same name.
  lua_rawgeti(L, LUA_REGISTRYINDEX, c->methods);
  lua_pushvalue(L, 2);
  lua_gettable(L, -2);  // follows the base chain
  if (!lua_isnil(L, -1)) return 1;
  lua_settop(L, 2);
  lua_rawgeti(L, LUA_REGISTRYINDEX, c->getters);
  lua_pushvalue(L, 2);
  lua_gettable(L, -2);
  if (lua_isfunction(L, -1)) return CallGetter(L, 1);
  lua_pushnil(L);
  return 1;
}

int InstanceNewIndex(lua_State* L) {
  auto* c = static_cast<ClassInfo*>(lua_touserdata(L, lua_upvalueindex(1)));
  lua_rawgeti(L, LUA_REGISTRYINDEX, c->setters);
  lua_pushvalue(L, 2);
  lua_gettable(L, -2);
  if (lua_isfunction(L, -1)) {
    lua_pushvalue(L, 1);
    lua_pushvalue(L, 3);
    lua_call(L, 2, 0);
    return 0;
  }
  lua_settop(L, 3);
  // The getters are consulted only to tell a read-only property from an unknown name; both cases
  // end in an error.
  lua_rawgeti(L, LUA_REGISTRYINDEX, c->getters);
  lua_pushvalue(L, 2);
  lua_gettable(L, -2);
  if (!lua_isnil(L, -1)) return luaL_error(L, "property '%s' of '%s' is read-only", KeyText(L, 2), c->name.c_str());
  return luaL_error(L, "'%s' has no member '%s'", c->name.c_str(), KeyText(L, 2));
}

// Upvalues: the ClassInfo and the class's static getter table (read on every access).
int StaticIndex(lua_State* L) {
  lua_pushvalue(L, 2);
  lua_rawget(L, lua_upvalueindex(2));
  if (lua_isfunction(L, -1)) return CallGetter(L, 0);
  auto* c = static_cast<ClassInfo*>(lua_touserdata(L, lua_upvalueindex(1)));
  if (c->base) {
    // The ordinary lookup on the base table runs that table's own __index on a miss, which carries
    // the search up the chain one class at a time.
    lua_rawgeti(L, LUA_REGISTRYINDEX, c->base->table);
    lua_pushvalue(L, 2);
    lua_gettable(L, -2);
    return 1;
  }
  lua_pushnil(L);
  return 1;
}

int StaticNewIndex(lua_State* L) {
  auto* c = static_cast<ClassInfo*>(lua_touserdata(L, lua_upvalueindex(1)));
  lua_rawgeti(L, LUA_REGISTRYINDEX, c->ssetters);
  lua_pushvalue(L, 2);
  lua_rawget(L, -2);
  if (lua_isfunction(L, -1)) {
    lua_pushvalue(L, 3);
    lua_call(L, 1, 0);
    return 0;
  }
  lua_settop(L, 3);
  lua_rawgeti(L, LUA_REGISTRYINDEX, c->sgetters);
  lua_pushvalue(L, 2);
  lua_rawget(L, -2);
  if (!lua_isnil(L, -1)) return luaL_error(L, "property '%s' of '%s' is read-only", KeyText(L, 2), c->name.c_str());
  if (c->sealed) return luaL_error(L, "'%s' is read-only", c->name.c_str());
  // Restores table, key and value, as lua_rawset pops the top two. An ordinary store would enter
  // this handler again.
  lua_settop(L, 3);
  lua_rawset(L, 1);
  return 0;
}

// Turns Foo(1) into Foo.New(1): New replaces the table in slot 1, and the call passes gettop - 1 =
// 1 argument. The raw lookup ignores an inherited New, so a derived class needs its own.
int ClassCall(lua_State* L) {
  auto* c = static_cast<ClassInfo*>(lua_touserdata(L, lua_upvalueindex(1)));
  lua_pushstring(L, "New");
  lua_rawget(L, 1);
  if (!lua_isfunction(L, -1)) return luaL_error(L, "'%s' cannot be constructed", c->name.c_str());
  lua_replace(L, 1);
  lua_call(L, lua_gettop(L) - 1, LUA_MULTRET);
  return lua_gettop(L);
}

// Pops the value it references, so anything needed from the stack top must be read first.
int NewRef(lua_State* L) { return luaL_ref(L, LUA_REGISTRYINDEX); }

bool ChainHasProperties(const ClassInfo* c) {
  for (; c; c = c->base)
    if (c->ownProperties) return true;
  return false;
}

// Instances of classes without properties index their method table directly (the fast
// path of obj:Method()); with properties a C function looks in methods, then getters.
void UpdateIndexMode(lua_State* L, ClassInfo* c) {
  lua_rawgeti(L, LUA_REGISTRYINDEX, c->metatable);
  if (ChainHasProperties(c)) {
    lua_pushlightuserdata(L, c);
    lua_pushcclosure(L, &InstanceIndex, 1);
  } else {
    lua_rawgeti(L, LUA_REGISTRYINDEX, c->methods);
  }
  lua_setfield(L, -2, "__index");
  lua_pop(L, 1);
  // Derived classes switch too: one left with its plain method table as __index would never reach
  // a property inherited from this class.
  for (ClassInfo* d : c->derived) UpdateIndexMode(L, d);
}

// Missing keys fall through to the live base table, so members added to the base later are found
// as well.
void ChainTable(lua_State* L, int ref, int baseRef) {
  lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
  lua_newtable(L);
  lua_rawgeti(L, LUA_REGISTRYINDEX, baseRef);
  lua_setfield(L, -2, "__index");
  lua_setmetatable(L, -2);
  lua_pop(L, 1);
}

void SetStaticMetatable(lua_State* L, ClassInfo* c, bool callable) {
  lua_rawgeti(L, LUA_REGISTRYINDEX, c->table);
  lua_newtable(L);
  lua_pushlightuserdata(L, c);
  lua_rawgeti(L, LUA_REGISTRYINDEX, c->sgetters);
  lua_pushcclosure(L, &StaticIndex, 2);
  lua_setfield(L, -2, "__index");
  lua_pushlightuserdata(L, c);
  lua_pushcclosure(L, &StaticNewIndex, 1);
  lua_setfield(L, -2, "__newindex");
  if (callable) {
    lua_pushlightuserdata(L, c);
    lua_pushcclosure(L, &ClassCall, 1);
    lua_setfield(L, -2, "__call");
  }
  lua_setmetatable(L, -2);
  lua_pop(L, 1);
}

}  // namespace

// Leaves one value on the stack, the innermost table, and reuses tables that already exist. For
// 'Game.Foo' the first pass takes 'Game' and sets start to 5; the second takes 'Foo' and stops.
void PushOrCreateTable(lua_State* L, const std::string& dotted) {
  lua_pushvalue(L, LUA_GLOBALSINDEX);
  size_t start = 0;
  // The bound includes size() to catch a trailing dot: 'Game.' sets start to 5, its size, and the
  // empty segment is rejected.
  while (start <= dotted.size()) {
    size_t dot = dotted.find('.', start);
    std::string seg = dotted.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
    if (seg.empty()) {
      lua_pop(L, 1);
      errors::Argument("bad binding name '" + dotted + "'");
    }
    lua_pushlstring(L, seg.data(), seg.size());
    lua_rawget(L, -2);
    if (lua_isnil(L, -1)) {
      lua_pop(L, 1);
      lua_newtable(L);
      lua_pushlstring(L, seg.data(), seg.size());
      lua_pushvalue(L, -2);
      lua_rawset(L, -4);
    } else if (!lua_istable(L, -1)) {
      lua_pop(L, 2);
      errors::InvalidOperation("'" + seg + "' of '" + dotted + "' is not a table");
    }
    lua_remove(L, -2);
    if (dot == std::string::npos) break;
    start = dot + 1;
  }
}

ClassInfo* DefineStatic(LuaState& s, const std::string& dotted) {
  Registry& r = s.registry();
  if (auto it = r.statics.find(dotted); it != r.statics.end()) return it->second;
  lua_State* L = s.checkedL();
  auto info = std::make_unique<ClassInfo>();
  info->name = dotted;
  PushOrCreateTable(L, dotted);
  info->table = NewRef(L);
  lua_newtable(L);
  info->sgetters = NewRef(L);
  lua_newtable(L);
  info->ssetters = NewRef(L);
  ClassInfo* c = r.add(std::move(info));
  r.statics[dotted] = c;
  SetStaticMetatable(L, c, false);
  return c;
}

ClassInfo* DefineClass(LuaState& s, const std::string& dotted, std::type_index t, bool isObject) {
  Registry& r = s.registry();
  // Identity is the C++ type, not the name: defining a type again returns the first ClassInfo and
  // ignores the new name.
  if (ClassInfo* c = r.find(t)) return c;
  lua_State* L = s.checkedL();
  auto info = std::make_unique<ClassInfo>();
  info->name = dotted;
  info->type = t;
  info->isObject = isObject;
  for (int* ref : {&info->methods, &info->getters, &info->setters, &info->sgetters, &info->ssetters}) {
    lua_newtable(L);
    *ref = NewRef(L);
  }
  // The registry takes ownership before the closures below store this address as light userdata,
  // which Lua does not keep alive.
  ClassInfo* c = r.add(std::move(info));

  lua_newtable(L);
  lua_pushcfunction(L, &BoxGc);
  lua_setfield(L, -2, "__gc");
  lua_pushcfunction(L, &BoxEq);
  lua_setfield(L, -2, "__eq");
  lua_pushcfunction(L, &BoxToString);
  lua_setfield(L, -2, "__tostring");
  lua_pushlightuserdata(L, c);
  lua_pushcclosure(L, &InstanceNewIndex, 1);
  lua_setfield(L, -2, "__newindex");
  lua_pushstring(L, dotted.c_str());
  lua_setfield(L, -2, "__name");
  // Taken while the metatable is still on the stack, because NewRef pops it.
  c->metatablePtr = lua_topointer(L, -1);
  c->metatable = NewRef(L);
  r.indexMetatable(c);

  PushOrCreateTable(L, dotted);
  c->table = NewRef(L);
  SetStaticMetatable(L, c, true);
  UpdateIndexMode(L, c);
  return c;
}

void SetBase(LuaState& s, ClassInfo* c, ClassInfo* base, void* (*up)(void*)) {
  lua_State* L = s.checkedL();
  if (c->base == base) return;
  if (c->base) errors::InvalidOperation(c->name + " already has a base class");
  // In a cycle, walks along base such as ChainHasProperties would not end.
  if (base->derivesFrom(c)) errors::InvalidOperation(c->name + ": circular base class");
  c->base = base;
  c->toBase = up;
  base->derived.push_back(c);
  ChainTable(L, c->methods, base->methods);
  ChainTable(L, c->getters, base->getters);
  ChainTable(L, c->setters, base->setters);
  // The class may have just gained inherited properties, which need the getter lookup in __index.
  UpdateIndexMode(L, c);
}

void MarkInstanceProperties(LuaState& s, ClassInfo* c) {
  if (c->ownProperties) return;
  c->ownProperties = true;
  UpdateIndexMode(s.checkedL(), c);
}

void AddForm(LuaState& s, ClassInfo* owner, int tableRef, const std::string& key, std::unique_ptr<Form> form) {
  (void)owner;
  lua_State* L = s.checkedL();
  Registry& r = s.registry();
  Form* f = r.keep(std::move(form));
  // A reference, so the branches below can advance the slot from empty to single form to
  // dispatcher. The table reference in the key keeps a getter and a setter of one name apart.
  Form*& slot = r.slots[{tableRef, key}];
  Form* bound = nullptr;
  lua_CFunction fn = nullptr;
  if (!slot) {
    slot = f;
    bound = f;
    fn = &InvokeForm;
  } else if (slot->forms.empty()) {
    auto d = std::make_unique<Form>();
    d->name = f->name;
    d->ctx = f->ctx;
    // The copied context still points at the name of f; the dispatcher must refer to its own
    // string.
    d->ctx.member = d->name.c_str();
    d->forms = {slot, f};
    slot = r.keep(std::move(d));
    bound = slot;
    fn = &InvokeOverloads;
  } else {
    // The closure in the table already holds the dispatcher's pointer, so extending its list is
    // enough.
    slot->forms.push_back(f);
    return;
  }
  lua_rawgeti(L, LUA_REGISTRYINDEX, tableRef);
  lua_pushlstring(L, key.data(), key.size());
  lua_pushlightuserdata(L, bound);
  lua_pushcclosure(L, fn, 1);
  // A raw store, since tableRef may be a class table whose __newindex is StaticNewIndex.
  lua_rawset(L, -3);
  lua_pop(L, 1);
}

void SetConstant(LuaState& s, ClassInfo* c, const std::string& key, const Value& v) {
  lua_State* L = s.checkedL();
  int top = lua_gettop(L);
  lua_rawgeti(L, LUA_REGISTRYINDEX, c->table);
  lua_pushlstring(L, key.data(), key.size());
  try {
    PushValue(L, v);
  } catch (...) {  // restore the stack; the error goes on
    lua_settop(L, top);
    throw;
  }
  lua_rawset(L, -3);
  lua_settop(L, top);
}

// Must run before a class names engine::Object as its base, because ClassBuilder::base fails for
// an unregistered type. The name property also puts classes chained to Object on the InstanceIndex
// route.
void RegisterBaseBindings(LuaState& s) {
  ClassBuilder<engine::Object>(s, "Object")
      .method("GetInstanceID", &engine::Object::GetInstanceID)
      .property(
          "name", [](const engine::Object& o) { return o.name(); },
          [](engine::Object& o, std::string n) { o.setName(std::move(n)); });
}

}  // namespace engine::lua
