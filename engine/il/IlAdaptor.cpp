/*
 * Lets managed component classes run as engine behaviours, and lets managed enumerators run as
 * engine coroutines. AddManagedComponent pairs a new managed object with an adaptor, which then
 * forwards Awake, Start and Update to same-named managed methods by way of Call. Coroutines
 * started from either side meet in StartOn, whose RunEnumerator loop asks Advance for one step at
 * a time and awaits what that step names. Managed code holds a coroutine only as an object
 * carrying a numeric id, which the domain state maps back to the engine routine.
 * RegisterEngineHostCalls has to run before managed code first calls one of the members it names.
 */
#include "engine/il/IlAdaptor.h"

#include <mono/metadata/attrdefs.h>
#include <mono/metadata/class.h>
#include <mono/metadata/object.h>

#include <mutex>

#include "engine/il/DomainState.h"
#include "engine/il/HostCalls.h"
#include "engine/runtime/Time.h"

namespace engine::il {

namespace {

// The instance method `name` with no parameters, searched from the instance's class up to
// (not including) the host's MonoBehaviour.
MonoMethod* FindForward(DomainState& s, MonoClass* k, const char* name) {
  // Each pass lists only the methods a class declares itself, so the walk climbs through the
  // parents and the most derived declaration wins. If a class declares only Start(int), its
  // parameter count of 1 rules it out and a Start() in a parent is still found.
  for (MonoClass* c = k; c && c != s.monoBehaviourClass; c = mono_class_get_parent(c)) {
    void* iter = nullptr;
    while (MonoMethod* m = mono_class_get_methods(c, &iter)) {
      uint32_t implFlags = 0;
      if (mono_method_get_flags(m, &implFlags) & MONO_METHOD_ATTR_STATIC) continue;
      if (std::string(name) != mono_method_get_name(m)) continue;
      MonoMethodSignature* sig = mono_method_signature(m);
      if (sig && mono_signature_get_param_count(sig) == 0) return m;
    }
  }
  return nullptr;
}

// A null self, a wrapper with no engine object and an object of another type all end as the same
// null-reference error. The liveness check comes after the cast because it needs a non-null
// behaviour.
std::shared_ptr<engine::MonoBehaviour> RequireBehaviour(MonoObject* self) {
  if (!self) errors::NullReference();
  auto obj = detail::ToEngineObject(self);
  auto b = std::dynamic_pointer_cast<engine::MonoBehaviour>(obj);
  if (!b) errors::NullReference();
  b->CheckAlive();
  return b;
}

std::shared_ptr<engine::Component> RequireComponent(MonoObject* self) {
  auto c = std::dynamic_pointer_cast<engine::Component>(detail::ToEngineObject(self));
  if (!c) errors::NullReference();
  c->CheckAlive();
  return c;
}

std::shared_ptr<engine::GameObject> RequireGameObject(MonoObject* self) {
  auto g = std::dynamic_pointer_cast<engine::GameObject>(detail::ToEngineObject(self));
  if (!g) errors::NullReference();
  g->CheckAlive();
  return g;
}

struct EnumeratorMethods {
  MonoMethod* moveNext = nullptr;
  MonoMethod* current = nullptr;
  MonoClass* enumerator = nullptr;
};
// Looked up once for the process and kept in a static. That works across domain unloads because
// the core library's classes are shared by the domains rather than loaded into each one.
EnumeratorMethods IEnumeratorMethods() {
  static EnumeratorMethods m = [] {
    EnumeratorMethods r;
    r.enumerator = mono_class_from_name(mono_get_corlib(), "System.Collections", "IEnumerator");
    r.moveNext = mono_class_get_method_from_name(r.enumerator, "MoveNext", 0);
    r.current = mono_class_get_method_from_name(r.enumerator, "get_Current", 0);
    return r;
  }();
  return m;
}

// What a routine does after one step of its enumerator.
struct Step {
  // End is the default, so returning an empty Step finishes the routine. The fields below matter
  // only for their own kind: seconds for Seconds, nested for Nested, routine for WaitRoutine.
  enum Kind { End, Frame, Seconds, EndOfFrame, Nested, WaitRoutine } kind = End;
  float seconds = 0;
  std::shared_ptr<GcRef> nested;
  engine::Coroutine routine;
};

// Runs the enumerator up to its next yield and translates the yielded object. The domain is
// entered for this one step and left on return, so it is not held while the routine waits between
// steps.
Step Advance(DomainState& s, const std::shared_ptr<GcRef>& enumerator) {
  DomainScope scope(s);
  MonoObject* target = enumerator->target();
  if (!target) return {};  // the domain is gone
  EnumeratorMethods im = IEnumeratorMethods();
  // The interface methods have no body of their own; this finds the implementation in the target's
  // class.
  MonoMethod* moveNext = mono_object_get_virtual_method(target, im.moveNext);
  MonoMethod* current = mono_object_get_virtual_method(target, im.current);
  if (!InvokeIn(s, moveNext, target, Args::Empty()).asBool()) return {};
  Value yielded = InvokeIn(s, current, target, Args::Empty());
  Step step;
  // One frame is the fallback: yielding null, a number or an object of an unrecognised class
  // resumes on the next frame, while the tests below pick a more specific wait.
  step.kind = Step::Frame;
  if (!yielded.is(Value::Kind::Script)) return step;
  auto managed = std::dynamic_pointer_cast<ManagedRef>(yielded.asScript());
  MonoObject* y = managed ? managed->ref()->target() : nullptr;
  if (!y) return step;
  MonoClass* k = mono_object_get_class(y);
  // Class pointers are compared exactly, so a subclass of a wait class does not match here and
  // falls through to the later tests.
  if (k == s.waitForSecondsClass) {
    mono_field_get_value(y, s.waitSecondsField, &step.seconds);
    step.kind = Step::Seconds;
  } else if (k == s.waitForEndOfFrameClass) {
    step.kind = Step::EndOfFrame;
  } else if (k == s.coroutineClass) {
    // The yielded handle holds just an id; the engine routine to wait for comes from the domain's
    // host references.
    int64_t id = 0;
    mono_field_get_value(y, s.coroutineHandleField, &id);
    step.routine = s.FindHostRef(id).routine;
    step.kind = Step::WaitRoutine;
  } else if (mono_object_isinst(y, im.enumerator)) {
    // Keeps the reference rather than the raw object pointer, since the inner enumerator is used
    // after this scope has closed.
    step.nested = managed->ref();
    step.kind = Step::Nested;
  }
  return step;
}

// Both parameters are taken by value so that the coroutine frame owns them across suspensions. An
// enumerator yielding null, then a two-second wait, then finishing gives Frame, Seconds with 2,
// and End.
engine::Routine RunEnumerator(std::shared_ptr<DomainState> s, std::shared_ptr<GcRef> enumerator) {
  while (true) {
    Step step = Advance(*s, enumerator);
    switch (step.kind) {
      case Step::End: co_return;
      case Step::Frame: co_await engine::WaitForFrame{}; break;
      case Step::Seconds: co_await engine::WaitForSeconds{step.seconds}; break;
      case Step::EndOfFrame: co_await engine::WaitForEndOfFrame{}; break;
      // The inner enumerator runs to its end before the outer one advances again.
      case Step::Nested: co_await RunEnumerator(s, step.nested); break;
      case Step::WaitRoutine: co_await step.routine; break;
    }
  }
}

engine::Coroutine StartOn(const std::shared_ptr<engine::MonoBehaviour>& host, const std::shared_ptr<ManagedRef>& en) {
  std::shared_ptr<DomainState> s = en->ref()->domain();
  {
    // The block closes this scope before StartCoroutine is called; each step enters the domain for
    // itself in Advance.
    DomainScope scope(*s);
    MonoObject* target = en->ref()->target();
    if (!target || !mono_object_isinst(target, IEnumeratorMethods().enumerator))
      errors::Argument("The routine is not an IEnumerator");
  }
  return host->StartCoroutine(RunEnumerator(s, en->ref()));
}

// ---------------------------------------------------------------- host calls

}  // namespace

MonoObject* WrapRoutine(const engine::Coroutine& routine) {
  if (!routine) return nullptr;
  auto s = CurrentState();
  // The host reference keeps the routine reachable by id. With id 7 stored in the handle,
  // RoutineOf reads 7 back and finds the same routine.
  int64_t id = s->AddHostRef(HostRef{{}, {}, routine});
  MonoObject* handle = mono_object_new(s->domain, s->coroutineClass);
  mono_field_set_value(handle, s->coroutineHandleField, &id);
  return handle;
}

engine::Coroutine RoutineOf(MonoObject* handle) {
  if (!handle) return {};
  auto s = CurrentState();
  // The field read below is valid only on this exact class, so other objects are refused first.
  if (mono_object_get_class(handle) != s->coroutineClass) errors::InvalidCast("Specified cast is not valid: not a Coroutine");
  int64_t id = 0;
  mono_field_get_value(handle, s->coroutineHandleField, &id);
  return s->FindHostRef(id).routine;
}

namespace {

MonoObject* BehaviourStartCoroutine(MonoObject* self, MonoObject* routine) {
  auto host = RequireBehaviour(self);
  if (!routine) errors::ArgumentNull("routine");
  auto s = CurrentState();
  Value v = ToValueIn(*s, routine);
  // A routine argument that converts to a plain value, such as a string, leaves this null and is
  // rejected; whether a managed object really is an enumerator is checked in StartOn.
  auto managed = v.is(Value::Kind::Script) ? std::dynamic_pointer_cast<ManagedRef>(v.asScript()) : nullptr;
  if (!managed) errors::Argument("The routine is not an IEnumerator");
  engine::Coroutine c = StartOn(host, managed);
  int64_t id = s->AddHostRef(HostRef{{}, {}, c});
  MonoObject* handle = mono_object_new(s->domain, s->coroutineClass);
  mono_field_set_value(handle, s->coroutineHandleField, &id);
  return handle;
}

void BehaviourStopCoroutine(MonoObject* self, MonoObject* routine) {
  auto host = RequireBehaviour(self);
  if (!routine) return;
  auto s = CurrentState();
  int64_t id = 0;
  mono_field_get_value(routine, s->coroutineHandleField, &id);
  host->StopCoroutine(s->FindHostRef(id).routine);  // only a routine this behaviour started
}

void BehaviourStopAll(MonoObject* self) { RequireBehaviour(self)->StopAllCoroutines(); }
void CoroutineRelease(int64_t id) {
  // StateOf gives null for an unloaded domain where CurrentState would throw, so a late release is
  // simply dropped.
  if (auto s = StateOf(mono_domain_get())) s->QueueRelease(id);
}
std::shared_ptr<engine::Object> ComponentGameObject(MonoObject* self) { return RequireComponent(self)->gameObject(); }
std::shared_ptr<engine::Object> ComponentTransform(MonoObject* self) { return RequireComponent(self)->transform(); }
std::shared_ptr<engine::Object> GameObjectTransform(MonoObject* self) { return RequireGameObject(self)->transform(); }
bool GameObjectActiveSelf(MonoObject* self) { return RequireGameObject(self)->activeSelf(); }
bool GameObjectActiveInHierarchy(MonoObject* self) { return RequireGameObject(self)->activeInHierarchy(); }
void GameObjectSetActive(MonoObject* self, bool value) { RequireGameObject(self)->SetActive(value); }
bool BehaviourEnabled(MonoObject* self) {
  // A component need not be a behaviour, so having an enabled flag takes a second cast.
  auto b = std::dynamic_pointer_cast<engine::Behaviour>(RequireComponent(self));
  if (!b) errors::NullReference();
  return b->enabled();
}
void BehaviourSetEnabled(MonoObject* self, bool value) {
  auto b = std::dynamic_pointer_cast<engine::Behaviour>(RequireComponent(self));
  if (!b) errors::NullReference();
  b->setEnabled(value);
}
int32_t TimeFrameCount() { return engine::Time::frameCount(); }
float TimeDeltaTime() { return engine::Time::deltaTime(); }
float TimeTime() { return engine::Time::time(); }

}  // namespace

void RegisterEngineHostCalls() {
  // Repeated calls do nothing, so a host call registered later under one of these names is not
  // overwritten.
  static std::once_flag once;
  std::call_once(once, [] {
    AddHostCall<&BehaviourStartCoroutine>("Engine.MonoBehaviour::StartCoroutine");
    AddHostCall<&BehaviourStopCoroutine>("Engine.MonoBehaviour::StopCoroutine");
    AddHostCall<&BehaviourStopAll>("Engine.MonoBehaviour::StopAllCoroutines");
    AddHostCall<&CoroutineRelease>("Engine.Coroutine::Release");
    AddHostCall<&ComponentGameObject>("Engine.Component::get_gameObject");
    AddHostCall<&ComponentTransform>("Engine.Component::get_transform");
    AddHostCall<&GameObjectTransform>("Engine.GameObject::get_transform");
    AddHostCall<&GameObjectActiveSelf>("Engine.GameObject::get_activeSelf");
    AddHostCall<&GameObjectActiveInHierarchy>("Engine.GameObject::get_activeInHierarchy");
    AddHostCall<&GameObjectSetActive>("Engine.GameObject::SetActive");
    AddHostCall<&BehaviourEnabled>("Engine.Behaviour::get_enabled");
    AddHostCall<&BehaviourSetEnabled>("Engine.Behaviour::set_enabled");
    AddHostCall<&TimeFrameCount>("Engine.Time::get_frameCount");
    AddHostCall<&TimeDeltaTime>("Engine.Time::get_deltaTime");
    AddHostCall<&TimeTime>("Engine.Time::get_time");
  });
}

// ---------------------------------------------------------------- adaptor

IlBehaviourAdaptor::~IlBehaviourAdaptor() = default;

void IlBehaviourAdaptor::Call(Forward& f, const char* name) {
  if (!instance_) return;  // not linked yet
  std::shared_ptr<DomainState> s = instance_->domain();
  // Entering a domain that is gone throws; this test makes a callback after unload a quiet no-op
  // instead.
  if (!s || !s->alive) return;
  DomainScope scope(*s);
  MonoObject* target = instance_->target();
  if (!target) return;
  // A failed search is remembered too: looked is set while method stays null, so a class without
  // Update is not searched again every frame.
  if (!f.looked) {
    f.method = FindForward(*s, class_, name);
    f.looked = true;
  }
  if (f.method) InvokeIn(*s, f.method, target, Args::Empty());
}

void IlBehaviourAdaptor::Awake() { Call(awake_, "Awake"); }
void IlBehaviourAdaptor::Start() { Call(start_, "Start"); }
void IlBehaviourAdaptor::Update() { Call(update_, "Update"); }

void IlBehaviourAdaptor::OnDestroy() {
  if (!instance_) return;
  // Removes the id binding only while the domain is alive. The managed object gets no OnDestroy
  // call from here.
  if (std::shared_ptr<DomainState> s = instance_->domain(); s && s->alive) UnbindInstance(*s, GetInstanceID());
}

Value IlBehaviourAdaptor::instance() const {
  // Null before linking and once the managed object can no longer be reached.
  if (!instance_ || !instance_->target()) return Value();
  return Value(std::shared_ptr<ScriptRef>(std::make_shared<ManagedRef>(instance_, typeName_)));
}

std::shared_ptr<IlBehaviourAdaptor> AddManagedComponent(const std::shared_ptr<engine::GameObject>& go,
                                                        const Type& type) {
  if (!go) errors::ArgumentNull("go");
  go->CheckAlive();
  std::shared_ptr<DomainState> s = type.domain();
  DomainScope scope(*s);
  MonoClass* k = type.raw();
  if (!mono_class_is_subclass_of(k, s->monoBehaviourClass, false))
    errors::Argument("'" + type.fullName() + "' does not derive from Engine.MonoBehaviour");
  if (mono_class_get_flags(k) & MONO_TYPE_ATTR_ABSTRACT) errors::Argument("'" + type.fullName() + "' is abstract");
  auto adaptor = std::make_shared<IlBehaviourAdaptor>();
  // Allocates without running a constructor, which leaves room to bind the object first.
  MonoObject* obj = mono_object_new(s->domain, k);
  // Linked before the constructor runs, so that the constructor already sees its component.
  BindInstance(*s, adaptor, obj);
  adaptor->instance_ = std::make_shared<GcRef>(s, obj);
  adaptor->class_ = k;
  adaptor->typeName_ = type.fullName();
  // Without a parameterless constructor nothing is run, and the object keeps its zeroed fields.
  if (MonoMethod* ctor = mono_class_get_method_from_name(k, ".ctor", 0)) {
    try {
      InvokeIn(*s, ctor, obj, Args::Empty());
    } catch (...) {
      // Undoes the binding when the constructor throws; the adaptor has not been added to the game
      // object yet, so nothing else needs reverting.
      UnbindInstance(*s, adaptor->GetInstanceID());
      throw;
    }
  }
  // Comes last so that engine callbacks reaching the adaptor from here on find its instance and
  // class already set.
  go->AddComponentInstance(adaptor);
  return adaptor;
}

engine::Coroutine StartManagedRoutine(const std::shared_ptr<engine::MonoBehaviour>& host, const Value& enumerator) {
  if (!host) errors::ArgumentNull("host");
  auto managed = enumerator.is(Value::Kind::Script) ? std::dynamic_pointer_cast<ManagedRef>(enumerator.asScript())
                                                    : nullptr;
  // Rejects values that hold no managed object, including null; StartOn then checks for
  // IEnumerator inside the domain.
  if (!managed) errors::Argument("The routine is not a managed IEnumerator");
  return StartOn(host, managed);
}

}  // namespace engine::il
