#pragma once
// The Java bridge: classes opened by name, static and instance members, static and instance
// calls with an argument array and a typed result, handles that are disposed explicitly,
// Java exceptions raised as C++ exceptions, and the send-message queue through which the
// Java side calls back into the game (scene object name, method name, one text).
//
// The Java side itself is an IJavaSide installed with JavaInterop::SetJavaSide (on a
// desktop: FakeAndroid). Without one no class opens, as on a platform without Java.
//
// Calls are made on the main thread. SendMessage may be called from any thread: messages
// wait in a locked queue and are delivered at the beginning of the next engine frame, in
// the order they were sent.
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <type_traits>
#include <vector>

#include "engine/value/ScriptError.h"
#include "engine/value/Value.h"

namespace engine::java {

// A Java exception crossing into native code: a ScriptError whose type name is the Java
// class of the exception ("java.lang.RuntimeException").
class JavaException : public ScriptError {
 public:
  JavaException(const std::string& javaType, const std::string& message) : ScriptError(javaType, message) {}
};

// The result type a call asks for.
enum class JavaType { Void, Bool, Int, String, Object };

// The Java side. References are ids chosen by the side; 0 is never a valid id. Object
// results and member values come back as an int64 Value holding the id, or a null Value for
// Java null. Failures are thrown as JavaException.
class IJavaSide {
 public:
  virtual ~IJavaSide() = default;
  // The id of a class reference, or 0 when there is no such class.
  virtual int64_t FindClass(const std::string& className) = 0;
  virtual Value CallStatic(int64_t classRef, const std::string& method, const Args& args, JavaType result) = 0;
  virtual Value Call(int64_t objectRef, const std::string& method, const Args& args, JavaType result) = 0;
  virtual Value GetStatic(int64_t classRef, const std::string& field, JavaType type) = 0;
  virtual Value Get(int64_t objectRef, const std::string& field, JavaType type) = 0;
  // The text form of the referenced object (its toString()).
  virtual std::string ToText(int64_t ref) = 0;
  virtual void Release(int64_t ref) = 0;
};

class JavaObject;
using JavaHandle = std::shared_ptr<JavaObject>;

// A handle to a Java class or object. It can ride in a Value (as a script reference) so that
// it can be passed as an argument. Using a disposed handle raises ObjectDisposedException.
class JavaObject : public ScriptRef, public std::enable_shared_from_this<JavaObject> {
 public:
  JavaObject(std::shared_ptr<IJavaSide> side, int64_t ref, std::string className, bool isClass);
  ~JavaObject() override;
  JavaObject(const JavaObject&) = delete;
  JavaObject& operator=(const JavaObject&) = delete;

  const std::string& className() const { return className_; }
  bool isClass() const { return isClass_; }
  bool disposed() const { return ref_ == 0; }
  int64_t ref() const { return ref_; }
  // The Java text form ("<disposed>" once disposed).
  std::string describe() const override;

  // Static calls (on a class handle, or on the class of an object).
  void CallStatic(const std::string& method, const Args& args = Args::Empty());
  template <class T>
  T CallStatic(const std::string& method, const Args& args = Args::Empty());
  // Instance calls.
  void Call(const std::string& method, const Args& args = Args::Empty());
  template <class T>
  T Call(const std::string& method, const Args& args = Args::Empty());
  // Members. T is bool, int32_t, std::string or JavaHandle (null for Java null).
  template <class T>
  T GetStatic(const std::string& field);
  template <class T>
  T Get(const std::string& field);

  // Releases the Java reference; later use raises ObjectDisposedException.
  void Dispose();

 private:
  enum class Op { CallStatic, Call, GetStatic, Get };
  Value Invoke(Op op, const std::string& name, const Args& args, JavaType type);
  template <class T>
  T Typed(Op op, const std::string& name, const Args& args);
  void CheckAlive() const;

  std::shared_ptr<IJavaSide> side_;
  int64_t ref_;
  std::string className_;
  bool isClass_;
};

template <class T>
constexpr JavaType JavaTypeOf() {
  if constexpr (std::is_same_v<T, bool>) return JavaType::Bool;
  else if constexpr (std::is_same_v<T, int32_t>) return JavaType::Int;
  else if constexpr (std::is_same_v<T, std::string>) return JavaType::String;
  else {
    static_assert(std::is_same_v<T, JavaHandle>, "Java results are bool, int32_t, std::string or JavaHandle");
    return JavaType::Object;
  }
}

// Converts a side's answer to T; a value of another kind is the side's signature mismatch
// (java.lang.NoSuchMethodError).
bool JavaResultBool(const Value& v, const std::string& name);
int32_t JavaResultInt(const Value& v, const std::string& name);
std::string JavaResultString(const Value& v, const std::string& name);

template <class T>
T JavaObject::Typed(Op op, const std::string& name, const Args& args) {
  Value v = Invoke(op, name, args, JavaTypeOf<T>());
  if constexpr (std::is_same_v<T, bool>) return JavaResultBool(v, name);
  else if constexpr (std::is_same_v<T, int32_t>) return JavaResultInt(v, name);
  else if constexpr (std::is_same_v<T, std::string>) return JavaResultString(v, name);
  else {
    if (v.isNull()) return nullptr;
    if (!v.is(Value::Kind::Int64)) throw JavaException("java.lang.NoSuchMethodError", name + " did not give an object");
    return std::make_shared<JavaObject>(side_, v.asInt64(), "", false);
  }
}

template <class T>
T JavaObject::CallStatic(const std::string& method, const Args& args) {
  return Typed<T>(Op::CallStatic, method, args);
}
template <class T>
T JavaObject::Call(const std::string& method, const Args& args) {
  return Typed<T>(Op::Call, method, args);
}
template <class T>
T JavaObject::GetStatic(const std::string& field) {
  return Typed<T>(Op::GetStatic, field, Args::Empty());
}
template <class T>
T JavaObject::Get(const std::string& field) {
  return Typed<T>(Op::Get, field, Args::Empty());
}

// One message from the Java side to a scene object.
struct JavaMessage {
  std::string objectName;
  std::string methodName;
  std::string text;
};

class JavaInterop {
 public:
  // Installs the Java side (null: none), and the frame hook that delivers messages. Main thread.
  static void SetJavaSide(std::shared_ptr<IJavaSide> side);
  static std::shared_ptr<IJavaSide> javaSide();
  static bool HasJavaSide() { return javaSide() != nullptr; }

  // Opens a class by its full name; null when there is no Java side or no such class.
  static JavaHandle FindClass(const std::string& className);

  // Queues a message for the scene object `objectName` (any thread). It is delivered on the
  // main thread at the beginning of a later frame by GameObject::SendMessage(methodName,
  // text); an object that cannot be found gets a warning and the message is dropped. An
  // exception thrown by the receiver is logged and the next message is delivered.
  static void SendMessage(const std::string& objectName, const std::string& methodName, const std::string& text);
  // Delivers every message queued so far (main thread). Messages queued by a receiver wait
  // for the next delivery. Returns the number delivered.
  static size_t DeliverMessages();
  static size_t PendingMessages();

  // No Java side, no queued messages.
  static void ResetForTests();
};

}  // namespace engine::java
