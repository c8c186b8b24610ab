#pragma once
// Components: Component (attached to one GameObject), Behaviour (can be enabled) and
// MonoBehaviour, the scripted base with the engine's lifecycle hooks, routines and calls by name.
//
// Lifecycle (driven by the object graph and Engine::Step):
//   Awake      once, when the component first sits on an object active in the scene
//              (at AddComponent, or when the object later becomes active)
//   OnEnable   right after Awake and whenever it becomes enabled and active again
//   Start      once, at the start of the first frame it is enabled and active in, before its
//              first Update
//   Update / LateUpdate  every frame while enabled and active, in creation order
//   OnDisable  when disabled, deactivated or destroyed (after it was enabled)
//   OnDestroy  when destroyed, if it was awake
// An exception thrown by a hook is logged and the engine goes on with the next behaviour.
//
// The frame loop walks, per pass, only the behaviours that override Update (LateUpdate): the
// empty base hooks mark the behaviour as not having the hook the first time they run, and
// the pass leaves it out from then on. An override must therefore not call the base
// MonoBehaviour::Update() / LateUpdate() (they do nothing else).
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/value/Value.h"
#include "engine/object/Object.h"
#include "engine/runtime/Coroutine.h"

namespace engine {

class GameObject;
class Transform;

class Component : public Object {
 public:
  Component() = default;
  ~Component() override = default;

  // The registered type name of the most derived registered class ("Component" when none).
  std::string typeName() const override;

  // The owner (raises MissingReferenceException on a destroyed component).
  std::shared_ptr<GameObject> gameObject() const;
  std::shared_ptr<Transform> transform() const;
  // The owner's Transform without taking a reference, for paths that run every frame; the
  // same errors as transform(). Valid while this component stays attached.
  Transform& transformRef() const;
  std::string tag() const;
  bool CompareTag(const std::string& tag) const;

  template <class T>
  std::shared_ptr<T> GetComponent() const;
  std::shared_ptr<Component> GetComponent(const std::string& typeName) const;
  template <class T>
  std::vector<std::shared_ptr<T>> GetComponents() const;
  template <class T>
  std::shared_ptr<T> GetComponentInChildren(bool includeInactive = false) const;
  template <class T>
  std::shared_ptr<T> GetComponentInParent(bool includeInactive = false) const;

  // The GameObject without the alive check (null once detached); for engine internals.
  std::shared_ptr<GameObject> ownerUnchecked() const { return owner_.lock(); }
  // Creation order of components, used for the Update order.
  uint64_t creationOrder() const { return order_; }
  // A MonoBehaviour (or derived): what AsMonoBehaviour reads instead of a dynamic_cast.
  bool isMonoBehaviour() const { return monoBehaviour_; }

 protected:
  // Called once the component is attached (its gameObject is set), before any lifecycle hook.
  virtual void OnAttached() {}

 private:
  friend class GameObject;
  friend class World;
  friend class Transform;
  friend class Behaviour;
  std::weak_ptr<GameObject> owner_;
  GameObject* ownerRaw_ = nullptr;  // set while attached; the owner outlives the attachment
  uint64_t order_ = 0;
  bool monoBehaviour_ = false;
};

class Behaviour : public Component {
 public:
  Behaviour() = default;
  bool enabled() const;
  // Enabling or disabling runs OnEnable / OnDisable on an active, awake MonoBehaviour; disabling
  // also ends the behaviour's routines.
  void setEnabled(bool value);
  // enabled, and its GameObject active in the hierarchy of the scene.
  bool isActiveAndEnabled() const;

 protected:
  struct MonoBehaviourTag {};
  explicit Behaviour(MonoBehaviourTag) { monoBehaviour_ = true; }

 private:
  friend class World;
  friend class GameObject;
  bool enabled_ = true;
};

class MonoBehaviour : public Behaviour {
 public:
  using Method = std::function<void(const Value&)>;
  MonoBehaviour() : Behaviour(MonoBehaviourTag{}) {}

  // Lifecycle hooks (see the top of this file).
  virtual void Awake() {}
  virtual void OnEnable() {}
  virtual void Start() {}
  virtual void Update() { LeavePass(kUpdatePass); }
  virtual void LateUpdate() { LeavePass(kLateUpdatePass); }
  virtual void OnDisable() {}
  virtual void OnDestroy() {}
  virtual void OnApplicationPause(bool /*paused*/) {}
  virtual void OnApplicationFocus(bool /*focused*/) {}
  virtual void OnApplicationQuit() {}

  // Routines on this host. Starting on an inactive or disabled host logs an error and returns an
  // empty handle (the routine is discarded).
  Coroutine StartCoroutine(Routine routine);
  void StopCoroutine(const Coroutine& c);
  void StopAllCoroutines();

  // Methods callable by name (Invoke, SendMessage, scripts). A name registered on the instance
  // wins over one registered on the type in the TypeRegistry.
  void RegisterMethod(const std::string& name, std::function<void()> fn);
  void RegisterMethod(const std::string& name, Method fn);
  bool HasMethod(const std::string& name) const;
  // Calls the method; false (and nothing called) when there is none of that name.
  bool CallMethod(const std::string& name, const Value& arg = {});

  // Delayed calls of a method by name, in game time. A missing method logs an error and
  // schedules nothing. A negative or NaN delay counts as 0; InvokeRepeating needs a rate > 0
  // (ArgumentException otherwise). Invokes fire in the routine step of the frame whose time has
  // reached them, once per frame at most, whether or not the behaviour is enabled; they end
  // when cancelled or when the behaviour is destroyed.
  void Invoke(const std::string& methodName, float delaySeconds);
  void InvokeRepeating(const std::string& methodName, float delaySeconds, float repeatRate);
  void CancelInvoke();
  void CancelInvoke(const std::string& methodName);
  bool IsInvoking() const;
  bool IsInvoking(const std::string& methodName) const;

  bool awoken() const { return awoken_; }
  bool started() const { return started_; }

  // Number of routines hosted (kept by the scheduler).
  size_t routineCount() const { return routineCount_; }

 private:
  friend class World;
  friend class Routines;
  friend struct detail::RoutineTask;
  std::shared_ptr<MonoBehaviour> selfShared();
  // Frame-loop passes, as bits: the hooks this behaviour may override (cleared when the base
  // hook runs) and the pass lists that hold an entry for it, with the entry's slot (World
  // keeps these).
  static constexpr uint8_t kUpdatePass = 1;
  static constexpr uint8_t kLateUpdatePass = 2;
  static constexpr size_t kNoPassSlot = static_cast<size_t>(-1);
  static constexpr size_t kPendingPassSlot = static_cast<size_t>(-2);
  // The base hook ran: this behaviour has none, the pass drops it.
  void LeavePass(uint8_t bit);
  std::unordered_map<std::string, Method> methods_;
  size_t passSlot_[2] = {kNoPassSlot, kNoPassSlot};
  uint8_t passHooks_ = kUpdatePass | kLateUpdatePass;
  uint8_t passListed_ = 0;
  bool awoken_ = false;
  bool started_ = false;
  bool onEnabled_ = false;  // OnEnable delivered and no OnDisable since
  bool destroying_ = false;
  size_t routineCount_ = 0;
};

// The component as a MonoBehaviour, or null: a dynamic_cast's answer for the object graph's
// walks over every component, at the cost of a flag read.
inline MonoBehaviour* AsMonoBehaviour(Component* c) {
  return c && c->isMonoBehaviour() ? static_cast<MonoBehaviour*>(c) : nullptr;
}

}  // namespace engine
