#pragma once
// Base of every engine object. Objects are shared-owned (std::shared_ptr); destroying one
// marks it destroyed and detaches it from the graph while its memory lives on as long as
// something holds it. A destroyed object "compares false": handles test false and any
// engine call on it raises the destroyed-object error (MissingReferenceException).
//
// Header-only on purpose: the value type (engine/value) holds weak references to objects and
// sits below the engine core.
#include <atomic>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/value/ScriptError.h"

namespace engine {

class Object : public std::enable_shared_from_this<Object> {
 public:
  Object() : instanceId_(NextInstanceId()) {}
  explicit Object(std::string name) : instanceId_(NextInstanceId()), name_(std::move(name)) {}
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;
  virtual ~Object() = default;

  int GetInstanceID() const { return instanceId_; }
  const std::string& name() const { return name_; }
  void setName(std::string n) { name_ = std::move(n); }

  bool destroyed() const { return destroyed_.load(std::memory_order_acquire); }
  // The engine's "fake null": an alive object is true.
  explicit operator bool() const { return !destroyed(); }

  // The registered type name ("GameObject", "Transform", a component's class name).
  virtual std::string typeName() const { return "Object"; }

  // Raises the destroyed-object error when this object is destroyed.
  void CheckAlive() const {
    if (destroyed()) errors::MissingReference(typeName());
  }

  // Engine-wide object operations. They are defined by the engine core library
  // (engine/object/GameObject.cpp, engine/object/GameObject.h for the templates); this header
  // stays usable on its own by code that only holds references.
  //
  // Destroy: removes a GameObject (with its children) or a component at the end of the
  // frame, or `delaySeconds` of game time later. Null or already destroyed: nothing.
  static void Destroy(const std::shared_ptr<Object>& obj, float delaySeconds = 0.0f);
  // Destroys now: OnDisable, then OnDestroy, then detached and marked destroyed.
  static void DestroyImmediate(const std::shared_ptr<Object>& obj);
  // Keeps the object's root GameObject across single-mode scene loads.
  static void DontDestroyOnLoad(const std::shared_ptr<Object>& obj);
  // The first active component of type T in the scene (depth-first from the roots), or null.
  template <class T>
  static std::shared_ptr<T> FindObjectOfType(bool includeInactive = false);
  template <class T>
  static std::vector<std::shared_ptr<T>> FindObjectsOfType(bool includeInactive = false);

 protected:
  // Only the engine marks objects destroyed (Destroy / DestroyImmediate / scene unload).
  void MarkDestroyed() { destroyed_.store(true, std::memory_order_release); }
  friend class ObjectLifetime;
  friend class World;
  friend class GameObject;

 private:
  static int NextInstanceId() {
    // Engine ids are non-zero; scene objects count downwards like the engine's do.
    static std::atomic<int> next{0};
    return --next;
  }

  int instanceId_;
  // Beside the vtable pointer: every engine call reads it, so it shares the object's first
  // cache line.
  std::atomic<bool> destroyed_{false};
  std::string name_;
};

// Weak handle to an engine object held outside the graph. Tests false once the object is
// destroyed or freed; get() then returns null and operator-> raises the destroyed-object error.
template <class T>
class Handle {
 public:
  Handle() = default;
  Handle(std::nullptr_t) {}
  Handle(const std::shared_ptr<T>& p) : ptr_(p) {}
  template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
  Handle(const Handle<U>& o) : ptr_(o.weak()) {}

  std::shared_ptr<T> lock() const {
    auto p = ptr_.lock();
    if (p && p->destroyed()) return nullptr;
    return p;
  }
  T* get() const {
    auto p = ptr_.lock();
    return (p && !p->destroyed()) ? p.get() : nullptr;
  }
  explicit operator bool() const { return get() != nullptr; }
  T* operator->() const {
    auto p = ptr_.lock();
    if (!p) errors::NullReference();
    if (p->destroyed()) errors::MissingReference(p->typeName());
    return p.get();
  }
  T& operator*() const { return *operator->(); }
  // True when the handle was never set (as opposed to set and then destroyed).
  bool empty() const { return !ptr_.owner_before(std::weak_ptr<T>{}) && !std::weak_ptr<T>{}.owner_before(ptr_); }
  const std::weak_ptr<T>& weak() const { return ptr_; }
  template <class U>
  bool operator==(const Handle<U>& o) const {
    return !ptr_.owner_before(o.weak()) && !o.weak().owner_before(ptr_);
  }
  void reset() { ptr_.reset(); }

 private:
  std::weak_ptr<T> ptr_;
};

}  // namespace engine
