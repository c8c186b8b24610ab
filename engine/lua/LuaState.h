#pragma once
// The host's Lua state: one lua_State with the standard libraries, the native modules and
// the bound host classes; running chunks; calls into Lua by name; the module loader hook.
//
// Errors: a Lua error in any call made from here reaches the caller as LuaError (message and
// traceback). Calls by name to a missing module or function are skipped (or give the
// result type's default) and the miss goes to the log sink.
#include <lua.hpp>

#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>
#include <utility>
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
  const void* vector4Mt = nullptr;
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
  // The same with `first` (boxed as an Int32) before the elements of rest, without building
  // a joined argument array (the bus forward's command id).
  bool call(const std::string& path, int32_t first, const Args& rest) { return callNamed(path, &first, rest); }
  // Every result of the call as an array; a null array when the function is missing.
  Args callResults(const std::string& path, const Args& args = Args::Empty());
  // Typed call with 0 to 4 arguments; R's default (false, 0, "", null) when missing.
  template <class R = void, class... A>
  R invoke(const std::string& path, const A&... args) {
    static_assert(sizeof...(A) <= 4, "calls by name take at most four arguments");
    lua_State* L = checkedL();
    int top = lua_gettop(L);
    try {
      bool checkMiss = false;
      const int fn = beginNamedCall(L, path, top, static_cast<int>(sizeof...(A)), checkMiss);
      if (!fn) {
        if constexpr (std::is_void_v<R>) return;
        else return R{};
      }
      PushAll(L, args...);
      namedMissed_ = false;
      PCallAt(*this, L, top + 1, static_cast<int>(sizeof...(A)), 1);
      if (checkMiss && takeNamedMiss()) {
        lua_settop(L, top);
        logMissing(path);
        if constexpr (std::is_void_v<R>) return;
        else return R{};
      }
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
  // Pushes the error handler (at top + 1) and what to call for path above it, returning its
  // stack index; the arguments go on top. For a cached path that is the path's caller,
  // which looks the function up inside the call and marks a miss when there is none
  // (checkMiss is then set: the caller clears the mark before the call and reads it after
  // with takeNamedMiss). Past
  // the cache it is the function itself (raw reads when no metamethod can take part, else a
  // protected look-up; look-up tables may stay below it), or 0, with the stack back at top
  // and the miss logged, when there is no function there.
  int beginNamedCall(lua_State* L, const std::string& path, int top, int nargs, bool& checkMiss);
  // call() with an optional leading Int32 argument.
  bool callNamed(const std::string& path, const int32_t* first, const Args& args);
  // Whether the last call through a path's caller found no function there (and forgets it).
  bool takeNamedMiss() { return std::exchange(namedMissed_, false); }
  // What a path's caller calls when the path holds no function: marks the miss on the state
  // (its upvalue) and returns nothing.
  static int NamedMiss(lua_State* L);
  void logMissing(const std::string& path) const;
  // Pushes the value at path with raw reads (see RawPath in the source), sets `at` to its
  // stack index and returns its Lua type; pushes nothing and returns a negative value when
  // a metamethod could take part and a protected look-up is needed. `top` is the current
  // top; with `compact` the value is the only slot pushed (else look-up tables may stay
  // below it).
  int rawLookup(lua_State* L, const std::string& path, int top, bool compact, int& at);
  // A path called by name: its keys as registry references of their strings, split once
  // per distinct path, and its callers (see beginNamedCall) by argument count, up to four
  // and one for more, each made on its first call.
  struct NamedPath {
    std::vector<int> keys;
    int callers[6] = {LUA_NOREF, LUA_NOREF, LUA_NOREF, LUA_NOREF, LUA_NOREF, LUA_NOREF};
  };
  // The path's entry; null once the cache is full (the caller then looks the path up
  // itself). The path called last is answered without a hash look-up.
  NamedPath* namedPath(lua_State* L, const std::string& path) {
    if (lastPath_ && SameShortText(*lastPath_, path)) return lastNamed_;
    return newNamedPath(L, path);
  }
  NamedPath* newNamedPath(lua_State* L, const std::string& path);
  // The registry reference of the path's caller for calls with nargs arguments.
  int callerOf(lua_State* L, NamedPath& named, int nargs);
  // Equality of two texts, a word at a time and without a library call (paths are short).
  static bool SameShortText(const std::string& a, const std::string& b) {
    const size_t n = a.size();
    if (n != b.size()) return false;
    const char* p = a.data();
    const char* q = b.data();
    auto load8 = [](const char* s) {
      uint64_t w;
      std::memcpy(&w, s, 8);
      return w;
    };
    auto load4 = [](const char* s) {
      uint32_t w;
      std::memcpy(&w, s, 4);
      return w;
    };
    if (n >= 8) {
      for (size_t i = 0; i + 8 < n; i += 8)
        if (load8(p + i) != load8(q + i)) return false;
      return load8(p + n - 8) == load8(q + n - 8);  // the last word, overlapping
    }
    if (n >= 4) return load4(p) == load4(q) && load4(p + n - 4) == load4(q + n - 4);
    for (size_t i = 0; i < n; ++i)
      if (p[i] != q[i]) return false;
    return true;
  }
  void installSearcher();

  std::shared_ptr<StateToken> token_;
  std::unique_ptr<Registry> registry_;
  ModuleReader reader_;
  MissMessage miss_;
  bool searcherInstalled_ = false;
  LogSink log_;
  std::string lastTraceback_;
  // The paths called by name, and the registry references of their key strings (one per
  // distinct key text).
  static constexpr size_t kMaxCachedPaths = 512;
  std::unordered_map<std::string, NamedPath> namedPaths_;
  std::unordered_map<std::string, int> keyRefs_;
  const std::string* lastPath_ = nullptr;  // the last path looked up (a key of namedPaths_)
  NamedPath* lastNamed_ = nullptr;
  int callerFactory_ = LUA_NOREF;  // function(keys) -> the caller of that path
  // Set by NamedMiss; cleared before each call through a caller and when read.
  bool namedMissed_ = false;
};

// Splits "a.b.c" and pushes the value found there (nil when a step is missing or not a
// table). Runs metamethods; call it only in protected mode.
void PushPath(lua_State* L, std::string_view path);

}  // namespace engine::lua
