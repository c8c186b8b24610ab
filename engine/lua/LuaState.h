#pragma once
// The host's Lua state: one lua_State with the standard libraries, the native modules and
// the bound host classes; running chunks; calls into Lua by name; the module loader hook.
//
// Errors: a Lua error in any call made from here reaches the caller as LuaError (message and
// traceback). Calls by name to a missing module or function are skipped (or give the
// result type's default) and the miss goes to the log sink.
#include <lua.hpp>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "engine/value/Value.h"
#include "engine/lua/LuaRef.h"
#include "engine/lua/Stack.h"

namespace engine::lua {

struct Form;

// The bound classes and member forms of one state (owned by the state, freed after it).
class Registry {
 public:
  Registry();
  uint64_t id() const { return id_; }
  ClassInfo* find(std::type_index t) const {
    auto it = byType_.find(t);
    return it == byType_.end() ? nullptr : it->second;
  }
  ClassInfo* byMetatable(const void* mt) const {
    auto it = byMt_.find(mt);
    return it == byMt_.end() ? nullptr : it->second;
  }
  ClassInfo* add(std::unique_ptr<ClassInfo> c);
  void indexMetatable(ClassInfo* c) { byMt_[c->metatablePtr] = c; }
  Form* keep(std::unique_ptr<Form> f);
  // Value userdata metatables (Vector2, Vector3, Color, Quaternion, ScriptRef box).
  const void* vector2Mt = nullptr;
  const void* vector3Mt = nullptr;
  const void* colorMt = nullptr;
  const void* quaternionMt = nullptr;
  const void* scriptRefMt = nullptr;
  int objectCache = LUA_NOREF;  // weak-valued: instance address -> userdata
  int cdataKind = LUA_NOREF;    // function(v) -> 0 none, 1 int64, 2 uint64, 3 other cdata
  int int64Ctor = LUA_NOREF, uint64Ctor = LUA_NOREF;
  int callbackMt = LUA_NOREF;
  int traceback = LUA_NOREF;
  // Bound names: (table ref, key) -> the form or the dispatcher of several forms.
  std::map<std::pair<int, std::string>, Form*> slots;
  std::unordered_map<std::string, ClassInfo*> statics;  // static classes and enumerations

 private:
  uint64_t id_;
  std::unordered_map<std::type_index, ClassInfo*> byType_;
  std::unordered_map<const void*, ClassInfo*> byMt_;
  std::vector<std::unique_ptr<ClassInfo>> classes_;
  std::vector<std::unique_ptr<Form>> forms_;
};

class LuaState {
 public:
  // A new state with the standard libraries, the binding layer's value types and the
  // base "Object" class; package.cpath is empty, so nothing native loads from disk.
  LuaState();
  ~LuaState();
  LuaState(const LuaState&) = delete;
  LuaState& operator=(const LuaState&) = delete;

  lua_State* L() const { return token_->L; }
  bool isOpen() const { return token_->L != nullptr; }
  // Closes the state. References and callbacks made from it then raise a clear error.
  void close();
  const std::shared_ptr<StateToken>& token() const { return token_; }
  Registry& registry() { return *registry_; }
  // The state that owns L (also for coroutine threads of it).
  static LuaState* From(lua_State* L);

  // "pb", "struct", "lpeg", "socket.core" opened in this order, "socket.core" also in
  // package.preload, then "cjson" and "cjson.safe" stored in package.loaded; the stack is
  // emptied afterwards.
  void openNativeModules();

  // Runs source text under a chunk name (the default is the fixed name every host chunk
  // uses); returns the chunk's results.
  static constexpr const char* kDefaultChunkName = "chunk";
  Args doString(std::string_view code, const std::string& chunkName = kDefaultChunkName);
  Args doFile(const std::string& path);
  // require(name) from C++; returns the module value.
  Value require(const std::string& name);

  // The module loader hook: `require` asks `read` for the source of the required name with
  // every "." turned into "/" (after package.preload, before the file searchers). A hit runs
  // under the chunk name "@" + name + ".lua"; a miss adds miss(name) to require's message.
  using ModuleReader = std::function<std::optional<std::string>(const std::string& fileName)>;
  using MissMessage = std::function<std::string(const std::string& fileName)>;
  void setModuleLoader(ModuleReader read, MissMessage miss = {});
  std::optional<std::string> readModule(const std::string& name) const;
  std::string missMessage(const std::string& name) const;
  bool hasModuleLoader() const { return static_cast<bool>(reader_); }

  // Where the binding layer reports misses of calls by name and other notices.
  using LogSink = std::function<void(const std::string&)>;
  void setLogSink(LogSink sink) { log_ = std::move(sink); }
  void log(const std::string& msg) const {
    if (log_) log_(msg);
  }

  // ---- calls by name ("Module.Function", a dotted path looked up from the globals) ----
  // A reference to the function, or an invalid one when the path holds no function.
  LuaFunction getFunction(const std::string& path, bool logMiss = true);
  bool hasFunction(const std::string& path);
  // Calls the function when it exists; returns false when it was missing.
  bool call(const std::string& path, const Args& args = Args::Empty());
  // Every result of the call as an array; a null array when the function is missing.
  Args callResults(const std::string& path, const Args& args = Args::Empty());
  // Typed call with 0 to 4 arguments; R's default (false, 0, "", null) when missing.
  template <class R = void, class... A>
  R invoke(const std::string& path, const A&... args) {
    static_assert(sizeof...(A) <= 4, "calls by name take at most four arguments");
    lua_State* L = checkedL();
    int top = lua_gettop(L);
    try {
      if (!beginNamedCall(L, path, top)) {
        if constexpr (std::is_void_v<R>) return;
        else return R{};
      }
      PushAll(L, args...);
      PCallAt(*this, L, top + 1, static_cast<int>(sizeof...(A)), 1);
      if constexpr (std::is_void_v<R>) {
        lua_settop(L, top);
      } else {
        R r = ResultAs<R>(L, -1, path.c_str());
        lua_settop(L, top);
        return r;
      }
    } catch (...) {  // restore the stack; the error (or Lua's unwind) goes on
      lua_settop(L, top);
      throw;
    }
  }

  // Globals by dotted path (missing tables read as null).
  Value getGlobal(const std::string& path);
  void setGlobal(const std::string& name, const Value& v);

  lua_State* checkedL() const {
    lua_State* L = token_->L;
    if (!L) ThrowStateClosed("use the Lua state");
    return L;
  }

  // Internal: traceback of the last error caught by the protected-call handler.
  std::string takeTraceback() { return std::move(lastTraceback_); }
  void setTraceback(std::string t) { lastTraceback_ = std::move(t); }

 private:
  // Pushes the function at path (returns false, logging the miss, when there is none).
  bool lookup(const std::string& path, bool logMiss = true);
  // Pushes the error handler (at top + 1) and the function at path (raw reads when no
  // metamethod can take part, else a protected look-up) and returns the function's stack
  // index; the tables of the look-up may stay between the two, and the arguments go on top.
  // 0, with the stack back at top and the miss logged, when there is no function there.
  int beginNamedCall(lua_State* L, const std::string& path, int top);
  // Pushes the value at path with raw reads (see RawPath in the source), sets `at` to its
  // stack index and returns its Lua type; pushes nothing and returns a negative value when
  // a metamethod could take part and a protected look-up is needed. `top` is the current
  // top; with `compact` the value is the only slot pushed (else look-up tables may stay
  // below it).
  int rawLookup(lua_State* L, const std::string& path, int top, bool compact, int& at);
  // The path's keys as indexes of interned strings in the key table, split once per
  // distinct path; null once the cache is full (the caller then pushes the keys itself).
  const std::vector<int>* pathKeys(lua_State* L, const std::string& path);
  void installSearcher();

  std::shared_ptr<StateToken> token_;
  std::unique_ptr<Registry> registry_;
  ModuleReader reader_;
  MissMessage miss_;
  bool searcherInstalled_ = false;
  LogSink log_;
  std::string lastTraceback_;
  // The key strings of each path called by name, as indexes into the key table (an array
  // held by the registry reference pathKeyTable_).
  static constexpr size_t kMaxCachedPaths = 512;
  int pathKeyTable_ = LUA_NOREF;
  int pathKeyCount_ = 0;
  std::unordered_map<std::string, std::vector<int>> pathKeys_;
  const std::string* lastPath_ = nullptr;  // the last path looked up (a key of pathKeys_)
  const std::vector<int>* lastKeys_ = nullptr;
};

// Splits "a.b.c" and pushes the value found there (nil when a step is missing or not a
// table). Runs metamethods; call it only in protected mode.
void PushPath(lua_State* L, std::string_view path);

}  // namespace engine::lua
