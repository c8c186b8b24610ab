#pragma once
// Managed classes as engine components, and managed enumerators as frame-stepped routines.
//
// A hot-fix class deriving from Engine.MonoBehaviour lives on a GameObject through an adaptor
// component. The adaptor forwards exactly three engine calls, Awake, Start and Update, each to
// the managed instance's parameterless method of that name (looked up on first use through
// the class and its bases, remembered, skipped when there is none). The engine drives them in
// its own order; an exception from managed code is logged by the engine like any hook's.
#include <memory>
#include <string>

#include "engine/il/IlRuntime.h"
#include "engine/object/Component.h"
#include "engine/object/GameObject.h"

namespace engine::il {

class IlBehaviourAdaptor : public engine::MonoBehaviour {
 public:
  IlBehaviourAdaptor() = default;
  ~IlBehaviourAdaptor() override;

  void Awake() override;
  void Start() override;
  void Update() override;
  void OnDestroy() override;

  // The managed instance (a ManagedRef script value), null before it is linked or once its
  // domain is gone.
  Value instance() const;
  // Full name of the managed class ("Battle_Project.Spinner").
  const std::string& managedTypeName() const { return typeName_; }

 private:
  friend std::shared_ptr<IlBehaviourAdaptor> AddManagedComponent(const std::shared_ptr<engine::GameObject>&,
                                                                  const Type&);
  struct Forward {
    bool looked = false;
    MonoMethod* method = nullptr;
  };
  void Call(Forward& f, const char* name);

  std::shared_ptr<GcRef> instance_;
  MonoClass* class_ = nullptr;
  std::string typeName_;
  Forward awake_, start_, update_;
};

// Adds to `go` an adaptor hosting a new instance of `type`, which must derive from
// Engine.MonoBehaviour (ArgumentException otherwise). The instance's parameterless
// constructor runs first (when it has one); then the component is attached, so the engine
// runs the forwarded Awake at once on an active object, or when the object becomes active.
// Wrapping the adaptor for managed code gives the managed instance.
std::shared_ptr<IlBehaviourAdaptor> AddManagedComponent(const std::shared_ptr<engine::GameObject>& go,
                                                        const Type& type);

// Runs a managed enumerator (a Value holding a managed IEnumerator) as a frame-stepped
// routine on `host`. Yielded values: null or any other value waits a frame, WaitForSeconds
// waits game time, WaitForEndOfFrame the end of the frame, a nested IEnumerator runs nested,
// a Coroutine waits until that routine has ended. An exception from the enumerator ends the
// routine and is logged.
engine::Coroutine StartManagedRoutine(const std::shared_ptr<engine::MonoBehaviour>& host, const Value& enumerator);

// A routine handle as a managed Engine.Coroutine (null for an empty handle), and back (an
// empty handle for null). Inside a host call.
MonoObject* WrapRoutine(const engine::Coroutine& routine);
engine::Coroutine RoutineOf(MonoObject* handle);

// Registers the host calls of the engine members the adaptor and routines need
// (MonoBehaviour routines, Component.gameObject, Behaviour.enabled, GameObject activity,
// Time). Called by AddManagedComponent and StartManagedRoutine; harmless to call again.
void RegisterEngineHostCalls();

}  // namespace engine::il
