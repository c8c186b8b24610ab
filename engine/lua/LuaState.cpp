#include "engine/lua/LuaState.h"

#include <atomic>
#include <cstdio>
#include <cstring>

#include "engine/lua/Binding.h"
#include "engine/lua/Modules.h"

namespace engine::lua {

void CreateConvertMetatables(lua_State* L, Registry& r);
void RegisterValueTypes(LuaState& s);
void RegisterBaseBindings(LuaState& s);

namespace {

char kStateKey;

std::string ErrorText(lua_State* L, int idx) {
  if (lua_type(L, idx) == LUA_TSTRING || lua_type(L, idx) == LUA_TNUMBER) {
    size_t n = 0;
    const char* s = lua_tolstring(L, idx, &n);
    return std::string(s, n);
  }
  if (lua_isnil(L, idx)) return "nil";
  return std::string("(error object is a ") + luaL_typename(L, idx) + " value)";
}

// Message handler of every protected call: keeps the traceback aside and returns the
// error value unchanged.
int TracebackHandler(lua_State* L) {
  if (LuaState* s = LuaState::From(L)) {
    luaL_traceback(L, L, nullptr, 1);
    size_t n = 0;
    const char* t = lua_tolstring(L, -1, &n);
    s->setTraceback(std::string(t ? t : "", n));
    lua_pop(L, 1);
  }
  lua_settop(L, 1);
  return 1;
}

// The source of the caller factory: function(keys, nargs) that makes the caller of a dotted
// path for calls with nargs arguments. A caller looks the path up from the globals on every
// call, exactly as PushPath does (metamethods included, so in protected mode: the caller
// runs inside the call's pcall), and tail-calls the function found with its own arguments;
// when the path holds no function it tail-calls the state's miss marker (NamedMiss), which
// returns nothing. The keys are the caller's
// upvalues, so a call by name pushes one function and no key. Callers of up to
// kFixedArity arguments take them as plain parameters (a vararg frame costs several
// times the whole look-up); more arguments go through a vararg caller. Built from constants
// only: no path text ever becomes code.
constexpr int kFixedArity = 4;
std::string CallerFactorySource() {
  auto lookupAndCall = [](const std::string& params, const std::string& first, const std::string& rest) {
    return "return function(" + params + ") " + first + rest + "if type(f) ~= 'function' then return miss() end return f(" +
           params + ") end\n";
  };
  std::string src = "local type, miss, G = type, ...\nlocal make = {}\n";
  for (int arity = -1; arity <= kFixedArity; ++arity) {
    std::string params;
    if (arity < 0) params = "...";
    for (int i = 1; i <= arity; ++i) params += (i > 1 ? ", a" : "a") + std::to_string(i);
    src += "make[" + std::to_string(arity) + "] = function(keys)\n  local n = #keys\n";
    src += "  if n == 1 then local k1 = keys[1] " + lookupAndCall(params, "local f = G[k1] ", "");
    src += "  elseif n == 2 then local k1, k2 = keys[1], keys[2] " +
           lookupAndCall(params, "local t = G[k1] if type(t) ~= 'table' then return miss() end ", "local f = t[k2] ");
    src += "  elseif n == 3 then local k1, k2, k3 = keys[1], keys[2], keys[3] " +
           lookupAndCall(params,
                         "local t = G[k1] if type(t) ~= 'table' then return miss() end t = t[k2] "
                         "if type(t) ~= 'table' then return miss() end ",
                         "local f = t[k3] ");
    src += "  end\n  " +
           lookupAndCall(params,
                         "local t = G for i = 1, n - 1 do t = t[keys[i]] if type(t) ~= 'table' then return miss() end end ",
                         "local f = t[keys[n]] ");
    src += "end\n";
  }
  src += "return function(keys, nargs) return (make[nargs] or make[-1])(keys) end\n";
  return src;
}

int Panic(lua_State* L) {
  // Only reachable through an unprotected error, which this layer never makes on purpose.
  std::string msg = ErrorText(L, -1);
  std::fprintf(stderr, "Lua panic: %s\n", msg.c_str());
  throw LuaError("unprotected Lua error: " + msg, "");
}

int LookupPath(lua_State* L) {
  const auto* path = static_cast<const std::string*>(lua_touserdata(L, 1));
  PushPath(L, *path);
  return 1;
}

// Stores value 2 as the global named by string 1 (in protected mode: a __newindex guard
// on the globals may raise).
int SetGlobalField(lua_State* L) {
  lua_settop(L, 2);
  lua_setfield(L, LUA_GLOBALSINDEX, lua_tostring(L, 1));
  return 0;
}

int CallOpener(lua_State* L) {
  auto fn = reinterpret_cast<lua_CFunction>(reinterpret_cast<intptr_t>(lua_touserdata(L, 1)));
  const char* name = lua_tostring(L, 2);
  lua_pushcfunction(L, fn);
  lua_pushstring(L, name);
  lua_call(L, 1, 1);
  return 1;
}

int Searcher(lua_State* L) {
  auto* s = static_cast<LuaState*>(lua_touserdata(L, lua_upvalueindex(1)));
  std::string name = luaL_checkstring(L, 1);
  for (char& c : name)
    if (c == '.') c = '/';
  std::optional<std::string> src;
  std::string miss;
  bool failed = false;
  try {
    src = s->readModule(name);
    if (!src) miss = s->missMessage(name);
  } catch (const std::exception& e) {
    lua_pushstring(L, e.what());
    failed = true;
  }
  if (failed) return lua_error(L);
  if (!src) {
    miss = "\n\t" + miss;
    lua_pushlstring(L, miss.data(), miss.size());
    return 1;
  }
  std::string chunk = "@" + name + ".lua";
  if (luaL_loadbuffer(L, src->data(), src->size(), chunk.c_str()) != 0) {
    lua_pushfstring(L, "error loading module '%s':\n\t%s", lua_tostring(L, 1), lua_tostring(L, -1));
    return lua_error(L);
  }
  return 1;
}

int IsNull(lua_State* L) {
  if (lua_isnoneornil(L, 1)) {
    lua_pushboolean(L, 1);
    return 1;
  }
  if (ClassInfo* c = BoxClassAt(L, 1)) {
    Box* b = static_cast<Box*>(lua_touserdata(L, 1));
    lua_pushboolean(L, c->isObject && !b->obj);
    return 1;
  }
  lua_pushboolean(L, 0);
  return 1;
}

std::atomic<uint64_t> gRegistryIds{0};

}  // namespace

// ---- Registry --------------------------------------------------------------------------

Registry::Registry() : id_(++gRegistryIds) {}

ClassInfo* Registry::add(std::unique_ptr<ClassInfo> c) {
  ClassInfo* p = c.get();
  classes_.push_back(std::move(c));
  if (p->type != typeid(void)) byType_[p->type] = p;
  return p;
}

Form* Registry::keep(std::unique_ptr<Form> f) {
  forms_.push_back(std::move(f));
  return forms_.back().get();
}

// ---- references ------------------------------------------------------------------------

LuaRef::LuaRef(lua_State* L, int idx) {
  LuaState* s = LuaState::From(L);
  if (!s) errors::InvalidOperation("lua_State is not owned by a LuaState");
  token_ = s->token();
  lua_pushvalue(L, idx);
  ref_ = luaL_ref(L, LUA_REGISTRYINDEX);
}

lua_State* LuaRef::stateOrThrow(const char* what) const {
  if (!token_ || !token_->L) ThrowStateClosed(what);
  if (empty()) errors::NullReference("Lua reference is empty");
  return token_->L;
}

void LuaRef::push(lua_State* L) const {
  if (empty() || !token_ || !token_->L) {
    lua_pushnil(L);
    return;
  }
  lua_rawgeti(L, LUA_REGISTRYINDEX, ref_);
}

void LuaRef::reset() {
  if (token_ && token_->L && !empty()) luaL_unref(token_->L, LUA_REGISTRYINDEX, ref_);
  token_.reset();
  ref_ = LUA_NOREF;
}

size_t LuaTable::length() const {
  lua_State* L = ref_.stateOrThrow("read a Lua table");
  ref_.push(L);
  size_t n = lua_objlen(L, -1);
  lua_pop(L, 1);
  return n;
}

Value LuaTable::get(int64_t index) const {
  lua_State* L = ref_.stateOrThrow("read a Lua table");
  ref_.push(L);
  lua_pushnumber(L, static_cast<lua_Number>(index));
  lua_rawget(L, -2);
  try {
    Value v = ToValue(L, -1);
    lua_pop(L, 2);
    return v;
  } catch (...) {  // keep the stack balanced; the error goes on
    lua_pop(L, 2);
    throw;
  }
}

Value LuaTable::get(const std::string& key) const {
  lua_State* L = ref_.stateOrThrow("read a Lua table");
  ref_.push(L);
  lua_pushlstring(L, key.data(), key.size());
  lua_rawget(L, -2);
  try {
    Value v = ToValue(L, -1);
    lua_pop(L, 2);
    return v;
  } catch (...) {  // keep the stack balanced; the error goes on
    lua_pop(L, 2);
    throw;
  }
}

Args LuaTable::toList() const {
  lua_State* L = ref_.stateOrThrow("read a Lua table");
  ref_.push(L);
  try {
    Args a = ToArgs(L, -1);
    lua_pop(L, 1);
    return a;
  } catch (...) {  // keep the stack balanced; the error goes on
    lua_pop(L, 1);
    throw;
  }
}

std::vector<std::pair<Value, Value>> LuaTable::toMap() const {
  lua_State* L = ref_.stateOrThrow("read a Lua table");
  int top = lua_gettop(L);
  ref_.push(L);
  std::vector<std::pair<Value, Value>> out;
  try {
    lua_pushnil(L);
    while (lua_next(L, -2) != 0) {
      out.emplace_back(ToValue(L, -2), ToValue(L, -1));
      lua_pop(L, 1);
    }
  } catch (...) {  // keep the stack balanced; the error goes on
    lua_settop(L, top);
    throw;
  }
  lua_settop(L, top);
  return out;
}

void PCall(lua_State* L, int nargs, int nresults) {
  LuaState* s = LuaState::From(L);
  if (!s) errors::InvalidOperation("lua_State is not owned by a LuaState");
  PCall(*s, L, nargs, nresults);
}

int PushHandler(LuaState& s, lua_State* L) {
  lua_rawgeti(L, LUA_REGISTRYINDEX, s.registry().traceback);
  return lua_gettop(L);
}

void ThrowPCallError(LuaState& s, lua_State* L, int handlerIdx) {
  std::string msg = ErrorText(L, -1);
  lua_settop(L, handlerIdx - 1);
  throw LuaError(msg, s.takeTraceback());
}

// Looks a dotted path up with raw reads when no metamethod can take part: pushes the value
// (nil for a definite miss) and returns true; returns false, pushing nothing, when a table
// on the way has a metatable that could answer a missing key.
bool RawPath(lua_State* L, std::string_view path) {
  int top = lua_gettop(L);
  lua_pushvalue(L, LUA_GLOBALSINDEX);
  size_t start = 0;
  while (true) {
    size_t dot = path.find('.', start);
    std::string_view seg = path.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
    if (!lua_istable(L, -1)) {
      if (lua_isnil(L, -1)) break;  // a missing step: a definite miss
      lua_settop(L, top);
      return false;  // userdata or other values may answer through metamethods
    }
    lua_pushlstring(L, seg.data(), seg.size());
    lua_rawget(L, -2);
    if (lua_isnil(L, -1) && lua_getmetatable(L, -2)) {
      lua_settop(L, top);
      return false;
    }
    lua_remove(L, -2);
    if (dot == std::string_view::npos) return true;
    start = dot + 1;
  }
  lua_settop(L, top);
  lua_pushnil(L);
  return true;
}

// RawPath with the keys already interned: keys[i] are registry references of the key
// strings, so a step pushes its key with one array read, without hashing or copying the key
// text. `top` is the current stack top. Returns the Lua type of the value found (nil for a
// definite miss), or kNeedsProtectedLookup, with the stack back at top, when a metamethod
// could take part. Each step reads the type of its value once. The tables on the way stay
// below the value: with `compact`, the value then takes the first slot (at top + 1);
// without, it stays at top + keys.size(), which is all a call needs.
constexpr int kNeedsProtectedLookup = -2;
static int RawKeys(lua_State* L, const std::vector<int>& keys, int top, bool compact) {
  // Callers reserve 8 slots; a deeper path needs one per step.
  if (keys.size() > 4 && !lua_checkstack(L, static_cast<int>(keys.size()) + 4))
    errors::InvalidOperation("Lua stack overflow");
  lua_rawgeti(L, LUA_REGISTRYINDEX, keys[0]);
  lua_rawget(L, LUA_GLOBALSINDEX);
  int t = lua_type(L, -1);
  if (t == LUA_TNIL && lua_getmetatable(L, LUA_GLOBALSINDEX)) {
    lua_settop(L, top);
    return kNeedsProtectedLookup;
  }
  const size_t n = keys.size();
  for (size_t i = 1; i < n; ++i) {
    if (t != LUA_TTABLE) {
      lua_settop(L, top);
      if (t == LUA_TNIL) {  // a missing step: a definite miss
        lua_pushnil(L);
        return LUA_TNIL;
      }
      return kNeedsProtectedLookup;  // userdata or other values may answer through metamethods
    }
    lua_rawgeti(L, LUA_REGISTRYINDEX, keys[i]);
    lua_rawget(L, -2);
    t = lua_type(L, -1);
    if (t == LUA_TNIL && lua_getmetatable(L, -2)) {
      lua_settop(L, top);
      return kNeedsProtectedLookup;
    }
  }
  if (compact && n > 1) {
    lua_replace(L, top + 1);  // pops the value into the first table's slot
    lua_settop(L, top + 1);
  }
  return t;
}

void PCall(LuaState& state, lua_State* L, int nargs, int nresults) {
  int fn = lua_gettop(L) - nargs;
  lua_rawgeti(L, LUA_REGISTRYINDEX, state.registry().traceback);
  lua_insert(L, fn);
  int rc = lua_pcall(L, nargs, nresults, fn);
  lua_remove(L, fn);
  if (rc != 0) {
    std::string msg = ErrorText(L, -1);
    lua_pop(L, 1);
    throw LuaError(msg, state.takeTraceback());
  }
}

static Args CollectResults(lua_State* L, int from) {
  std::vector<Value> out;
  int top = lua_gettop(L);
  for (int i = from; i <= top; ++i) out.push_back(ToValue(L, i));
  return Args(std::move(out));
}

// The arguments of a call by name: beginNamedCall reserved room for the handler, the
// caller and four arguments.
static void PushNamedCallArgs(lua_State* L, const std::vector<Value>& items) {
  if (items.size() > 4 && !lua_checkstack(L, static_cast<int>(items.size()) + 8))
    errors::InvalidOperation("Lua stack overflow");
  for (const Value& v : items) PushValue(L, v);
}

static void PushArgsOnStack(lua_State* L, const Args& args) {
  if (!lua_checkstack(L, static_cast<int>(args.size()) + 8)) errors::InvalidOperation("Lua stack overflow");
  for (const Value& v : args.items()) PushValue(L, v);
}

void LuaFunction::call(const Args& args) const {
  if (!ref_) ThrowStateClosed("call a disposed Lua function reference");
  lua_State* L = ref_->stateOrThrow("call a Lua function");
  int top = lua_gettop(L);
  LuaState& s = *ref_->token()->owner;
  try {
    int h = PushHandler(s, L);
    ref_->push(L);
    PushArgsOnStack(L, args);
    PCallAt(s, L, h, static_cast<int>(args.size()), 0);
  } catch (...) {  // restore the stack; the error goes on
    lua_settop(L, top);
    throw;
  }
  lua_settop(L, top);
}

Args LuaFunction::callResults(const Args& args) const {
  if (!ref_) ThrowStateClosed("call a disposed Lua function reference");
  lua_State* L = ref_->stateOrThrow("call a Lua function");
  int top = lua_gettop(L);
  LuaState& s = *ref_->token()->owner;
  try {
    int h = PushHandler(s, L);
    ref_->push(L);
    PushArgsOnStack(L, args);
    PCallAt(s, L, h, static_cast<int>(args.size()), LUA_MULTRET);
    Args r = CollectResults(L, h + 1);
    lua_settop(L, top);
    return r;
  } catch (...) {  // restore the stack; the error (or Lua's unwind) goes on
    lua_settop(L, top);
    throw;
  }
}

// ---- LuaState --------------------------------------------------------------------------

LuaState::LuaState() : token_(std::make_shared<StateToken>()), registry_(std::make_unique<Registry>()) {
  lua_State* L = luaL_newstate();
  if (!L) throw ScriptError("OutOfMemoryException", "cannot create a Lua state");
  token_->L = L;
  token_->owner = this;
  lua_atpanic(L, &Panic);
  lua_pushlightuserdata(L, &kStateKey);
  lua_pushlightuserdata(L, this);
  lua_rawset(L, LUA_REGISTRYINDEX);
  luaL_openlibs(L);

  // package.cpath = "": nothing native is loaded from disk behind the host's back.
  lua_getglobal(L, "package");
  lua_pushstring(L, "");
  lua_setfield(L, -2, "cpath");
  lua_pop(L, 1);

  Registry& r = *registry_;
  lua_newtable(L);  // instance address -> userdata, weak values
  lua_newtable(L);
  lua_pushstring(L, "v");
  lua_setfield(L, -2, "__mode");
  lua_setmetatable(L, -2);
  r.objectCache = luaL_ref(L, LUA_REGISTRYINDEX);
  CreateConvertMetatables(L, r);
  lua_pushcfunction(L, &TracebackHandler);
  r.traceback = luaL_ref(L, LUA_REGISTRYINDEX);
  {
    int top = lua_gettop(L);
    const std::string factory = CallerFactorySource();
    if (luaL_loadbuffer(L, factory.data(), factory.size(), "=caller") != 0)
      errors::InvalidOperation("Lua caller factory does not load: " + ErrorText(L, -1));
    lua_pushlightuserdata(L, this);
    lua_pushcclosure(L, &LuaState::NamedMiss, 1);
    lua_pushvalue(L, LUA_GLOBALSINDEX);
    PCall(*this, L, 2, 1);
    callerFactory_ = luaL_ref(L, LUA_REGISTRYINDEX);
    lua_settop(L, top);
  }

  {
    int top = lua_gettop(L);
    luaL_loadstring(L,
                    "local ffi = require('ffi')\n"
                    "local i64, u64, istype = ffi.typeof('int64_t'), ffi.typeof('uint64_t'), ffi.istype\n"
                    "return function(v) if istype(i64, v) then return 1 elseif istype(u64, v) then return 2 end "
                    "return 3 end, function() return i64() end, function() return u64() end");
    PCall(*this, L, 0, 3);
    r.uint64Ctor = luaL_ref(L, LUA_REGISTRYINDEX);
    r.int64Ctor = luaL_ref(L, LUA_REGISTRYINDEX);
    r.cdataKind = luaL_ref(L, LUA_REGISTRYINDEX);
    lua_settop(L, top);
  }
  lua_pushcfunction(L, &IsNull);
  lua_setglobal(L, "IsNull");

  RegisterValueTypes(*this);
  RegisterBaseBindings(*this);
}

LuaState::~LuaState() { close(); }

void LuaState::close() {
  lua_State* L = token_->L;
  if (!L) return;
  namedPaths_.clear();  // the key and caller references die with the state
  keyRefs_.clear();
  lastPath_ = nullptr;
  lastNamed_ = nullptr;
  token_->L = nullptr;  // references made from this state stop touching it
  lua_close(L);
}

LuaState* LuaState::From(lua_State* L) {
  if (!L) return nullptr;
  lua_pushlightuserdata(L, &kStateKey);
  lua_rawget(L, LUA_REGISTRYINDEX);
  auto* s = static_cast<LuaState*>(lua_touserdata(L, -1));
  lua_pop(L, 1);
  return s;
}


void LuaState::openNativeModules() {
  lua_State* L = checkedL();
  int top = lua_gettop(L);
  struct Opener {
    const char* name;
    lua_CFunction fn;
  };
  const Opener openers[] = {{"pb", &OpenPb}, {"struct", &OpenStruct}, {"lpeg", &luaopen_lpeg},
                            {"socket.core", &luaopen_socket_core}};
  try {
    for (const auto& o : openers) {
      lua_pushcfunction(L, &CallOpener);
      lua_pushlightuserdata(L, reinterpret_cast<void*>(reinterpret_cast<intptr_t>(o.fn)));
      lua_pushstring(L, o.name);
      PCall(*this, L, 2, 0);
    }
    lua_getglobal(L, "package");
    lua_getfield(L, -1, "preload");
    lua_pushcfunction(L, &luaopen_socket_core);
    lua_setfield(L, -2, "socket.core");
    lua_settop(L, top);

    const Opener loaded[] = {{"cjson", &luaopen_cjson}, {"cjson.safe", &luaopen_cjson_safe}};
    for (const auto& o : loaded) {
      lua_pushcfunction(L, &CallOpener);
      lua_pushlightuserdata(L, reinterpret_cast<void*>(reinterpret_cast<intptr_t>(o.fn)));
      lua_pushstring(L, o.name);
      PCall(*this, L, 2, 1);
      lua_getfield(L, LUA_REGISTRYINDEX, "_LOADED");
      lua_pushvalue(L, -2);
      lua_setfield(L, -2, o.name);
      lua_settop(L, top);
    }
  } catch (...) {  // restore the stack; the error goes on
    lua_settop(L, top);
    throw;
  }
  lua_settop(L, top);
}

// Runs the chunk a luaL_load* call left at the top (or raises its load error) and collects its
// results; the stack is back at `top` either way.
static Args RunLoadedChunk(LuaState& state, lua_State* L, int top, int loadStatus) {
  if (loadStatus != 0) {
    std::string msg = ErrorText(L, -1);
    lua_settop(L, top);
    throw LuaError(msg, "");
  }
  try {
    PCall(state, L, 0, LUA_MULTRET);
    Args r = CollectResults(L, top + 1);
    lua_settop(L, top);
    return r;
  } catch (...) {  // restore the stack; the error goes on
    lua_settop(L, top);
    throw;
  }
}

Args LuaState::doString(std::string_view code, const std::string& chunkName) {
  lua_State* L = checkedL();
  int top = lua_gettop(L);
  return RunLoadedChunk(*this, L, top, luaL_loadbuffer(L, code.data(), code.size(), chunkName.c_str()));
}

Args LuaState::doFile(const std::string& path) {
  lua_State* L = checkedL();
  int top = lua_gettop(L);
  return RunLoadedChunk(*this, L, top, luaL_loadfile(L, path.c_str()));
}

Value LuaState::require(const std::string& name) {
  lua_State* L = checkedL();
  int top = lua_gettop(L);
  try {
    lua_getglobal(L, "require");
    lua_pushlstring(L, name.data(), name.size());
    PCall(*this, L, 1, 1);
    Value v = ToValue(L, -1);
    lua_settop(L, top);
    return v;
  } catch (...) {  // restore the stack; the error goes on
    lua_settop(L, top);
    throw;
  }
}

void LuaState::setModuleLoader(ModuleReader read, MissMessage miss) {
  reader_ = std::move(read);
  miss_ = std::move(miss);
  if (!searcherInstalled_) installSearcher();
}

std::optional<std::string> LuaState::readModule(const std::string& name) const {
  if (!reader_) return std::nullopt;
  return reader_(name);
}

std::string LuaState::missMessage(const std::string& name) const {
  if (miss_) return miss_(name);
  return "no module '" + name + "' in the host's sources";
}

void LuaState::installSearcher() {
  lua_State* L = checkedL();
  int top = lua_gettop(L);
  lua_getglobal(L, "package");
  lua_getfield(L, -1, "loaders");
  if (!lua_istable(L, -1)) {
    lua_settop(L, top);
    errors::InvalidOperation("package.loaders is missing");
  }
  int n = static_cast<int>(lua_objlen(L, -1));
  for (int i = n; i >= 2; --i) {
    lua_rawgeti(L, -1, i);
    lua_rawseti(L, -2, i + 1);
  }
  lua_pushlightuserdata(L, this);
  lua_pushcclosure(L, &Searcher, 1);
  lua_rawseti(L, -2, 2);
  lua_settop(L, top);
  searcherInstalled_ = true;
}

void PushPath(lua_State* L, std::string_view path) {
  lua_pushvalue(L, LUA_GLOBALSINDEX);
  size_t start = 0;
  while (true) {
    size_t dot = path.find('.', start);
    std::string_view seg = path.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
    if (!lua_istable(L, -1)) {
      lua_pop(L, 1);
      lua_pushnil(L);
      return;
    }
    lua_pushlstring(L, seg.data(), seg.size());
    lua_gettable(L, -2);
    lua_remove(L, -2);
    if (dot == std::string_view::npos) return;
    start = dot + 1;
  }
}

LuaState::NamedPath* LuaState::newNamedPath(lua_State* L, const std::string& path) {
  auto it = namedPaths_.find(path);
  if (it == namedPaths_.end()) {
    if (namedPaths_.size() >= kMaxCachedPaths) return nullptr;  // computed names: no unbounded growth
    NamedPath named;
    std::string_view p = path;
    size_t start = 0;
    while (true) {
      size_t dot = p.find('.', start);
      std::string_view seg = p.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
      auto [key, fresh] = keyRefs_.try_emplace(std::string(seg), LUA_NOREF);
      if (fresh) {
        lua_pushlstring(L, seg.data(), seg.size());
        key->second = luaL_ref(L, LUA_REGISTRYINDEX);
      }
      named.keys.push_back(key->second);
      if (dot == std::string_view::npos) break;
      start = dot + 1;
    }
    it = namedPaths_.emplace(path, std::move(named)).first;
  }
  lastPath_ = &it->first;
  lastNamed_ = &it->second;
  return lastNamed_;
}

int LuaState::callerOf(lua_State* L, NamedPath& named, int nargs) {
  const size_t slot = nargs <= kFixedArity ? static_cast<size_t>(nargs) : kFixedArity + 1;
  int& caller = named.callers[slot];
  if (caller != LUA_NOREF) return caller;
  const int top = lua_gettop(L);
  lua_rawgeti(L, LUA_REGISTRYINDEX, callerFactory_);
  lua_createtable(L, static_cast<int>(named.keys.size()), 0);
  for (size_t i = 0; i < named.keys.size(); ++i) {
    lua_rawgeti(L, LUA_REGISTRYINDEX, named.keys[i]);
    lua_rawseti(L, -2, static_cast<int>(i) + 1);
  }
  lua_pushinteger(L, nargs <= kFixedArity ? nargs : -1);
  PCall(*this, L, 2, 1);
  caller = luaL_ref(L, LUA_REGISTRYINDEX);
  lua_settop(L, top);
  return caller;
}

int LuaState::rawLookup(lua_State* L, const std::string& path, int top, bool compact, int& at) {
  if (const NamedPath* named = namedPath(L, path)) {
    int t = RawKeys(L, named->keys, top, compact);
    at = compact || t == LUA_TNIL ? top + 1 : top + static_cast<int>(named->keys.size());
    return t;
  }
  at = top + 1;
  return RawPath(L, path) ? lua_type(L, -1) : kNeedsProtectedLookup;
}

bool LuaState::lookup(const std::string& path, bool logMiss) {
  lua_State* L = checkedL();
  if (!lua_checkstack(L, 8)) errors::InvalidOperation("Lua stack overflow");
  int at = 0;
  if (rawLookup(L, path, lua_gettop(L), true, at) == kNeedsProtectedLookup) {
    lua_pushcfunction(L, &LookupPath);
    lua_pushlightuserdata(L, const_cast<std::string*>(&path));
    PCall(*this, L, 1, 1);
  }
  if (!lua_isfunction(L, -1)) {
    lua_pop(L, 1);
    if (logMiss) log("Lua function " + path + " does not exist");
    return false;
  }
  return true;
}

int LuaState::beginNamedCall(lua_State* L, const std::string& path, int top, int nargs, bool& checkMiss) {
  if (!lua_checkstack(L, 8)) errors::InvalidOperation("Lua stack overflow");
  if (NamedPath* named = namedPath(L, path)) {
    // The path's caller does the look-up inside the call.
    const int caller = callerOf(L, *named, nargs);
    lua_rawgeti(L, LUA_REGISTRYINDEX, registry_->traceback);  // the handler, at top + 1
    lua_rawgeti(L, LUA_REGISTRYINDEX, caller);
    checkMiss = true;
    return top + 2;
  }
  // Past the cache of paths: the look-up here, raw where no metamethod can take part.
  checkMiss = false;
  lua_rawgeti(L, LUA_REGISTRYINDEX, registry_->traceback);
  const int h = top + 1;
  int at = top + 2;
  int t = RawPath(L, path) ? lua_type(L, -1) : kNeedsProtectedLookup;
  if (t == kNeedsProtectedLookup) {
    lua_pushcfunction(L, &LookupPath);
    lua_pushlightuserdata(L, const_cast<std::string*>(&path));
    PCallAt(*this, L, h, 1, 1);
    t = lua_type(L, -1);
  }
  if (t != LUA_TFUNCTION) {
    lua_settop(L, top);
    logMissing(path);
    return 0;
  }
  return at;
}

int LuaState::NamedMiss(lua_State* L) {
  static_cast<LuaState*>(lua_touserdata(L, lua_upvalueindex(1)))->namedMissed_ = true;
  return 0;
}

void LuaState::logMissing(const std::string& path) const { log("Lua function " + path + " does not exist"); }

LuaFunction LuaState::getFunction(const std::string& path, bool logMiss) {
  lua_State* L = checkedL();
  if (!lookup(path, logMiss)) return LuaFunction();
  LuaFunction f{LuaRef(L, -1)};
  lua_pop(L, 1);
  return f;
}

bool LuaState::hasFunction(const std::string& path) {
  lua_State* L = checkedL();
  if (!lookup(path, false)) return false;
  lua_pop(L, 1);
  return true;
}

bool LuaState::call(const std::string& path, const Args& args) { return callNamed(path, nullptr, args); }


// Pushes an argument of a call by name: the common numbers here, every other kind through
// PushValue (the same values either way).
static inline void PushCallArg(lua_State* L, const Value& v) {
  const Value::Kind k = v.kind();
  if (k == Value::Kind::Int32) {
    lua_pushnumber(L, v.asInt32());
  } else if (k == Value::Kind::Double) {
    lua_pushnumber(L, v.asDouble());
  } else {
    PushValue(L, v);
  }
}

bool LuaState::callNamed(const std::string& path, const int32_t* first, const Args& args) {
  lua_State* L = checkedL();
  const std::vector<Value>& items = args.items();
  const int n = static_cast<int>(items.size()) + (first ? 1 : 0);
  // The common case in one go: a cached path whose caller for n arguments is made, a few
  // arguments. Everything else takes the general path below.
  if (n <= kFixedArity) {
    NamedPath* named = namedPath(L, path);
    if (named && named->callers[n] != LUA_NOREF) {
      const int top = lua_gettop(L);
      if (!lua_checkstack(L, 8)) errors::InvalidOperation("Lua stack overflow");
      lua_rawgeti(L, LUA_REGISTRYINDEX, registry_->traceback);  // the handler, at top + 1
      lua_rawgeti(L, LUA_REGISTRYINDEX, named->callers[n]);
      try {
        if (first) lua_pushnumber(L, *first);  // as PushValue boxes an Int32
        for (const Value& v : items) PushCallArg(L, v);
      } catch (...) {  // restore the stack; the error goes on
        lua_settop(L, top);
        throw;
      }
      namedMissed_ = false;
      PCallAt(*this, L, top + 1, n, 0);  // restores the stack itself on an error
      const bool missed = takeNamedMiss();
      lua_settop(L, top);
      if (missed) logMissing(path);
      return !missed;
    }
  }
  int top = lua_gettop(L);
  try {
    bool checkMiss = false;
    const int fn = beginNamedCall(L, path, top, n, checkMiss);
    if (!fn) return false;
    if (first) {
      if (n > 4 && !lua_checkstack(L, n + 8)) errors::InvalidOperation("Lua stack overflow");
      lua_pushnumber(L, *first);  // as PushValue boxes an Int32
    }
    PushNamedCallArgs(L, items);
    namedMissed_ = false;
    PCallAt(*this, L, top + 1, n, 0);
    const bool missed = checkMiss && takeNamedMiss();
    lua_settop(L, top);
    if (missed) logMissing(path);
    return !missed;
  } catch (...) {  // restore the stack; the error goes on
    lua_settop(L, top);
    throw;
  }
}

Args LuaState::callResults(const std::string& path, const Args& args) {
  lua_State* L = checkedL();
  int top = lua_gettop(L);
  try {
    bool checkMiss = false;
    const std::vector<Value>& items = args.items();
    const int n = static_cast<int>(items.size());
    const int fn = beginNamedCall(L, path, top, n, checkMiss);
    if (!fn) return Args();
    PushNamedCallArgs(L, items);
    namedMissed_ = false;
    PCallAt(*this, L, top + 1, n, LUA_MULTRET);
    if (checkMiss && takeNamedMiss()) {
      lua_settop(L, top);
      logMissing(path);
      return Args();
    }
    Args r = CollectResults(L, fn);  // the results start where the function was
    lua_settop(L, top);
    return r;
  } catch (...) {  // restore the stack; the error (or Lua's unwind) goes on
    lua_settop(L, top);
    throw;
  }
}

Value LuaState::getGlobal(const std::string& path) {
  lua_State* L = checkedL();
  int top = lua_gettop(L);
  lua_pushcfunction(L, &LookupPath);
  lua_pushlightuserdata(L, const_cast<std::string*>(&path));
  PCall(*this, L, 1, 1);
  try {
    Value v = ToValue(L, -1);
    lua_settop(L, top);
    return v;
  } catch (...) {  // restore the stack; the error goes on
    lua_settop(L, top);
    throw;
  }
}

void LuaState::setGlobal(const std::string& name, const Value& v) {
  lua_State* L = checkedL();
  int top = lua_gettop(L);
  try {
    lua_pushcfunction(L, &SetGlobalField);
    lua_pushlstring(L, name.data(), name.size());
    PushValue(L, v);
    PCall(*this, L, 2, 0);
  } catch (...) {  // restore the stack; the error goes on
    lua_settop(L, top);
    throw;
  }
  lua_settop(L, top);
}

}  // namespace engine::lua
