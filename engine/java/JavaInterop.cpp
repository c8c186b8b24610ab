/*
 * Carries typed calls from game code to the installed Java side, and queued messages back to scene
 * objects. A handle sends its calls through one dispatch step, which refuses a disposed handle and
 * passes on the reference id and the wanted result type; helpers then turn the answer into a C++
 * value or raise NoSuchMethodError. In the other direction, senders append to a locked queue that
 * a frame hook empties on the main thread. The installed side and the queue are process-wide
 * state, each behind its own lock.
 */
#include "engine/java/JavaInterop.h"

#include <exception>
#include <vector>

#include "engine/object/GameObject.h"
#include "engine/runtime/Engine.h"
#include "engine/runtime/Log.h"

namespace engine::java {

namespace {

// Two locks, so that queuing a message does not wait for a change of the Java side. No function
// here holds both at once, so there is no lock order to keep.
struct State {
  std::mutex sideMutex;
  std::shared_ptr<IJavaSide> side;
  std::mutex queueMutex;
  std::vector<JavaMessage> queue;  // a vector: an idle frame's empty batch allocates nothing
};

State& S() {
  static State s;
  return s;
}

// Delivery runs at the beginning of every frame, for the life of the process. The engine's
// hook list belongs to the main thread, so the hook is installed from there only: when the
// Java side is installed, and by a send from the main thread.
void InstallHook() {
  // The initializer of a function static runs once, so repeated calls cannot add a second hook.
  static const bool hooked = [] {
    Engine::Instance().AddServiceHook(FramePhase::Begin, [] { JavaInterop::DeliverMessages(); });
    return true;
  }();
  (void)hooked;
}

[[noreturn]] void Mismatch(const std::string& name, const char* wanted) {
  throw JavaException("java.lang.NoSuchMethodError", name + " does not give " + wanted);
}

}  // namespace

// ---- JavaObject ----------------------------------------------------------------------------

JavaObject::JavaObject(std::shared_ptr<IJavaSide> side, int64_t ref, std::string className, bool isClass)
    : side_(std::move(side)), ref_(ref), className_(std::move(className)), isClass_(isClass) {}

JavaObject::~JavaObject() {
  // A handle that was never disposed gives its reference back when it goes away.
  if (ref_ != 0 && side_) {
    // An exception leaving a destructor would end the process, so a failing release is swallowed
    // here, while Dispose lets it through.
    try {
      side_->Release(ref_);
    } catch (...) {
    }
  }
}

std::string JavaObject::describe() const {
  if (ref_ == 0) return "<disposed>";
  return side_->ToText(ref_);
}

void JavaObject::CheckAlive() const {
  if (ref_ == 0) throw ScriptError("ObjectDisposedException", "Cannot access a disposed Java object (" + className_ + ").");
}

Value JavaObject::Invoke(Op op, const std::string& name, const Args& args, JavaType type) {
  CheckAlive();
  switch (op) {
    case Op::CallStatic: return side_->CallStatic(ref_, name, args, type);
    case Op::Call: return side_->Call(ref_, name, args, type);
    case Op::GetStatic: return side_->GetStatic(ref_, name, type);
    case Op::Get: return side_->Get(ref_, name, type);
  }
  return Value();
}

void JavaObject::CallStatic(const std::string& method, const Args& args) {
  Invoke(Op::CallStatic, method, args, JavaType::Void);
}

void JavaObject::Call(const std::string& method, const Args& args) { Invoke(Op::Call, method, args, JavaType::Void); }

void JavaObject::Dispose() {
  // A second Dispose does nothing. The id is cleared before the release, so if Release throws, the
  // handle already counts as disposed and the destructor does not release the same id again.
  if (ref_ == 0) return;
  int64_t ref = ref_;
  ref_ = 0;
  side_->Release(ref);
}

bool JavaResultBool(const Value& v, const std::string& name) {
  if (!v.is(Value::Kind::Bool)) Mismatch(name, "a boolean");
  return v.asBool();
}

int32_t JavaResultInt(const Value& v, const std::string& name) {
  // No conversion between widths: an Int64 answer is a mismatch even when its number would fit.
  if (!v.is(Value::Kind::Int32)) Mismatch(name, "an int");
  return v.asInt32();
}

std::string JavaResultString(const Value& v, const std::string& name) {
  if (v.isNull()) return "";  // Java null arrives as the empty text
  if (!v.is(Value::Kind::String)) Mismatch(name, "a string");
  return v.asString();
}

// ---- JavaInterop ---------------------------------------------------------------------------

void JavaInterop::SetJavaSide(std::shared_ptr<IJavaSide> side) {
  InstallHook();
  std::lock_guard<std::mutex> lock(S().sideMutex);
  S().side = std::move(side);
}

std::shared_ptr<IJavaSide> JavaInterop::javaSide() {
  std::lock_guard<std::mutex> lock(S().sideMutex);
  return S().side;
}

JavaHandle JavaInterop::FindClass(const std::string& className) {
  auto side = javaSide();
  if (!side) return nullptr;
  int64_t ref = side->FindClass(className);
  if (ref == 0) return nullptr;
  // The handle shares ownership of the side that issued the id, so later calls and the release
  // still go there after another side has been installed.
  return std::make_shared<JavaObject>(side, ref, className, true);
}

void JavaInterop::SendMessage(const std::string& objectName, const std::string& methodName, const std::string& text) {
  if (Debug::IsMainThread()) InstallHook();
  std::lock_guard<std::mutex> lock(S().queueMutex);
  S().queue.push_back({objectName, methodName, text});
}

size_t JavaInterop::PendingMessages() {
  std::lock_guard<std::mutex> lock(S().queueMutex);
  return S().queue.size();
}

size_t JavaInterop::DeliverMessages() {
  std::vector<JavaMessage> batch;
  {
    std::lock_guard<std::mutex> lock(S().queueMutex);
    if (S().queue.empty()) return 0;
    // Swapping the batch out and dropping the lock lets a receiver call SendMessage without
    // deadlocking on this mutex; its message lands in the emptied queue.
    batch.swap(S().queue);
  }
  for (const auto& m : batch) {
    try {
      auto go = GameObject::Find(m.objectName);
      if (!go) {
        Debug::LogWarning("SendMessage: object " + m.objectName + " not found! (method " + m.methodName + ")");
        continue;
      }
      go->SendMessage(m.methodName, Value(m.text));
    } catch (const std::exception& e) {
      Debug::LogException(e);
    }
  }
  // Counts the whole batch, including messages dropped for a missing object or ended by an
  // exception: three taken with one undeliverable still gives 3.
  return batch.size();
}

void JavaInterop::ResetForTests() {
  SetJavaSide(nullptr);
  std::lock_guard<std::mutex> lock(S().queueMutex);
  S().queue.clear();
}

}  // namespace engine::java
