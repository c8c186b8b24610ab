#pragma once
// Host calls: C++ functions exposed to managed code as internal calls.
//
//   engine::il::AddHostCall<&MyAdd>("Battle_Project.Host::Add");            // int MyAdd(int, int)
//   engine::il::AddHostCall<+[](const std::string& s) { ... }>("Ns.Type::Method");
//
// The name is "Namespace.Type::Method" ("Outer/Nested" for nested types, "get_X"/"set_X" for
// property accessors). Parameters and results may be bool, int32_t, int64_t, float, double,
// std::string, engine::Vector2/Vector3/Quaternion/Color (passed by value), Value (any managed
// object, converted both ways), Args (object[]), Callback (a delegate) and
// std::shared_ptr<engine::Object> (an engine object wrapper) and ManagedDelegate (a delegate
// the host keeps and gives back). For an instance member the
// first parameter is the instance (usually Value or std::shared_ptr<engine::Object>).
//
// Every C++ exception is caught at the boundary and raised in managed code after the C++
// frame is gone: a ScriptError as the System exception of its type name (or System.Exception
// when there is no such type), a ManagedException as the original exception object. A C++
// exception never crosses managed frames.
//
// Register host calls before managed code first calls the member: the runtime binds a
// member on first call. Every member of the host-binding assembly that has no host call
// raises NotImplementedException naming it.
#include <mono/metadata/object.h>

#include <cstdlib>
#include <exception>
#include <memory>
#include <string>
#include <type_traits>

#include "engine/value/Value.h"
#include "engine/math/Math.h"
#include "engine/object/Object.h"

namespace engine::il {

class GcRef;

// A managed delegate kept by the host: callable from C++ (call) and handed back to managed
// code as the same delegate object. Empty for null.
struct ManagedDelegate {
  Callback call;
  std::shared_ptr<GcRef> object;
  explicit operator bool() const { return static_cast<bool>(call); }
};

namespace detail {
// Conversions in the current domain of the calling thread (an internal call runs there).
Value ToValue(MonoObject* obj);
MonoObject* ToManaged(const Value& v);
std::string ToStdString(MonoString* s);
MonoString* ToManagedString(const std::string& s);
std::shared_ptr<engine::Object> ToEngineObject(MonoObject* obj);
MonoObject* ToManagedObject(const std::shared_ptr<engine::Object>& obj);
Args ToArgs(MonoArray* arr);
MonoArray* ToManagedArray(const Args& args);
Callback ToCallback(MonoObject* del);
ManagedDelegate ToManagedDelegate(MonoObject* del);
MonoObject* FromManagedDelegate(const ManagedDelegate& d);
// The managed stack trace of the calling host call (its own frames dropped), and the text
// of an object (its ToString, "Null" for null).
std::string ManagedStackTrace();
// The registered engine type name of a managed System.Type of the host-binding assembly:
// "Camera" for Engine.Camera, the full name for the other host classes
// ("Framework.Core.View.UIEventListener"). ArgumentNullException for null,
// NotSupportedException for a type the host-binding assembly does not define.
std::string HostTypeName(MonoObject* systemType);
std::string ObjectText(MonoObject* obj);

// The managed exception standing for the in-flight C++ exception. Never throws.
MonoException* ExceptionFromCurrent() noexcept;
[[noreturn]] void Raise(MonoException* ex);
void RegisterHostCall(const std::string& name, const void* fn);

template <class T>
struct Marshal;  // Raw: the internal-call type; From: Raw to C++; To: C++ to Raw

template <class T>
struct Identity {
  using Raw = T;
  static T From(Raw r) { return r; }
  static Raw To(T v) { return v; }
};
template <> struct Marshal<int32_t> : Identity<int32_t> {};
template <> struct Marshal<int64_t> : Identity<int64_t> {};
template <> struct Marshal<float> : Identity<float> {};
template <> struct Marshal<double> : Identity<double> {};
template <> struct Marshal<engine::Vector2> : Identity<engine::Vector2> {};
template <> struct Marshal<engine::Vector3> : Identity<engine::Vector3> {};
template <> struct Marshal<engine::Quaternion> : Identity<engine::Quaternion> {};
template <> struct Marshal<engine::Color> : Identity<engine::Color> {};
template <> struct Marshal<MonoObject*> : Identity<MonoObject*> {};  // raw access
template <> struct Marshal<void> {
  using Raw = void;
};
template <> struct Marshal<bool> {
  using Raw = MonoBoolean;
  static bool From(Raw r) { return r != 0; }
  static Raw To(bool v) { return v ? 1 : 0; }
};
template <> struct Marshal<std::string> {
  using Raw = MonoString*;
  static std::string From(Raw r) { return ToStdString(r); }
  static Raw To(const std::string& v) { return ToManagedString(v); }
};
template <> struct Marshal<Value> {
  using Raw = MonoObject*;
  static Value From(Raw r) { return ToValue(r); }
  static Raw To(const Value& v) { return ToManaged(v); }
};
template <> struct Marshal<Args> {
  using Raw = MonoArray*;
  static Args From(Raw r) { return ToArgs(r); }
  static Raw To(const Args& v) { return ToManagedArray(v); }
};
template <> struct Marshal<Callback> {
  using Raw = MonoObject*;
  static Callback From(Raw r) { return ToCallback(r); }
};
template <> struct Marshal<ManagedDelegate> {
  using Raw = MonoObject*;
  static ManagedDelegate From(Raw r) { return ToManagedDelegate(r); }
  static Raw To(const ManagedDelegate& v) { return FromManagedDelegate(v); }
};
template <> struct Marshal<std::shared_ptr<engine::Object>> {
  using Raw = MonoObject*;
  static std::shared_ptr<engine::Object> From(Raw r) { return ToEngineObject(r); }
  static Raw To(const std::shared_ptr<engine::Object>& v) { return ToManagedObject(v); }
};

template <class T>
using M = Marshal<std::remove_cvref_t<T>>;

template <auto F>
struct Trampoline;

template <class R, class... A, R (*F)(A...)>
struct Trampoline<F> {
  using RawResult = std::conditional_t<std::is_void_v<R>, int, typename M<R>::Raw>;

  // Runs the C++ function; returns the managed exception to raise, or null. Kept out of
  // line so that no C++ object of it is alive when the exception is raised.
  [[gnu::noinline]] static MonoException* Run(RawResult* out, typename M<A>::Raw... raw) noexcept {
    try {
      if constexpr (std::is_void_v<R>) {
        F(M<A>::From(raw)...);
        *out = 0;
      } else {
        *out = M<R>::To(F(M<A>::From(raw)...));
      }
      return nullptr;
    } catch (...) {
      return ExceptionFromCurrent();
    }
  }

  // The internal call itself. Not instrumented by AddressSanitizer: raising leaves this frame
  // by the runtime's unwinder, which the sanitizer cannot see.
  [[gnu::no_sanitize_address]] static typename M<R>::Raw Call(
      typename M<A>::Raw... raw) {
    RawResult result{};
    if (MonoException* ex = Run(&result, raw...)) Raise(ex);
    if constexpr (!std::is_void_v<R>) return result;
  }
};
}  // namespace detail

// Exposes F to managed code as the internal call `name`. Registering a name again replaces
// it for members not yet bound.
template <auto F>
void AddHostCall(const std::string& name) {
  detail::RegisterHostCall(name, reinterpret_cast<const void*>(&detail::Trampoline<F>::Call));
}

}  // namespace engine::il
