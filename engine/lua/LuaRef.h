#pragma once
// References from C++ into one Lua state: registry references, Lua errors reaching C++,
// and the table and function handles that host code keeps.
//
// Every reference shares a StateToken with its state. Closing the state clears the token,
// so a reference that outlives its state fails with a clear error instead of touching
// freed memory, and its destructor no longer touches the state.
#include <lua.hpp>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/value/ScriptError.h"
#include "engine/value/Value.h"

namespace engine::lua {

class LuaState;

struct StateToken {
  lua_State* L = nullptr;   // null once the state is closed
  LuaState* owner = nullptr;
};

// A Lua error that reached C++: the error's message and the Lua traceback at the point
// where it was raised. what() is message + "\n" + traceback.
class LuaError : public ScriptError {
 public:
  LuaError(const std::string& message, const std::string& traceback)
      : ScriptError("LuaException", traceback.empty() ? message : message + "\n" + traceback),
        message_(message),
        traceback_(traceback) {}
  const std::string& luaMessage() const { return message_; }
  const std::string& traceback() const { return traceback_; }

 private:
  std::string message_;
  std::string traceback_;
};

// Raised when a reference is used after its state closed.
[[noreturn]] void ThrowStateClosed(const char* what);

// One registry reference. Move-only; releases the reference on destruction while the state
// is still open.
class LuaRef {
 public:
  LuaRef() = default;
  // References the value at idx of L (nil gives an empty reference).
  LuaRef(lua_State* L, int idx);
  ~LuaRef() { reset(); }
  LuaRef(LuaRef&& o) noexcept : token_(std::move(o.token_)), ref_(std::exchange(o.ref_, LUA_NOREF)) {}
  LuaRef& operator=(LuaRef&& o) noexcept {
    if (this != &o) {
      reset();
      token_ = std::move(o.token_);
      ref_ = std::exchange(o.ref_, LUA_NOREF);
    }
    return *this;
  }
  LuaRef(const LuaRef&) = delete;
  LuaRef& operator=(const LuaRef&) = delete;

  bool empty() const { return ref_ == LUA_NOREF || ref_ == LUA_REFNIL; }
  // The state is open and the reference is set.
  bool valid() const { return !empty() && token_ && token_->L; }
  // The state's main lua_State, or ThrowStateClosed.
  lua_State* stateOrThrow(const char* what) const;
  lua_State* state() const { return token_ ? token_->L : nullptr; }
  const std::shared_ptr<StateToken>& token() const { return token_; }
  void push(lua_State* L) const;
  void reset();

 private:
  std::shared_ptr<StateToken> token_;
  int ref_ = LUA_NOREF;
};

// A Lua table held by host code: readable as a list (its array part 1..#t) and as a map.
// Reads are raw (no metamethods run).
class LuaTable : public ScriptRef {
 public:
  explicit LuaTable(LuaRef ref) : ref_(std::move(ref)) {}
  size_t length() const;
  Value get(int64_t index) const;
  Value get(const std::string& key) const;
  Args toList() const;
  std::vector<std::pair<Value, Value>> toMap() const;
  bool valid() const { return ref_.valid(); }
  void push(lua_State* L) const { ref_.push(L); }
  const LuaRef& ref() const { return ref_; }
  std::string describe() const override { return "LuaTable"; }

 private:
  LuaRef ref_;
};

// Any other Lua value kept as an opaque script reference (userdata of plain host classes,
// coroutines, foreign userdata): pushing it back gives the same Lua value.
class LuaValueRef : public ScriptRef {
 public:
  explicit LuaValueRef(LuaRef ref) : ref_(std::move(ref)) {}
  void push(lua_State* L) const { ref_.push(L); }
  const LuaRef& ref() const { return ref_; }
  std::string describe() const override { return "LuaValue"; }

 private:
  LuaRef ref_;
};

// A cached reference to a Lua function, for calls made often (the per-frame hooks).
// Copies share the reference; Dispose drops this copy's share.
class LuaFunction {
 public:
  LuaFunction() = default;
  explicit LuaFunction(LuaRef ref) : ref_(std::make_shared<LuaRef>(std::move(ref))) {}
  bool valid() const { return ref_ && ref_->valid(); }
  explicit operator bool() const { return valid(); }
  void Dispose() { ref_.reset(); }

  // Calls with the given arguments; results are dropped. A Lua error raises LuaError.
  void call(const Args& args = Args::Empty()) const;
  // Calls and returns every result.
  Args callResults(const Args& args = Args::Empty()) const;
  // Calls with typed arguments and converts the first result to R (defined in Stack.h).
  template <class R = void, class... A>
  R invoke(const A&... args) const;

  const std::shared_ptr<LuaRef>& ref() const { return ref_; }

 private:
  std::shared_ptr<LuaRef> ref_;
};

}  // namespace engine::lua
