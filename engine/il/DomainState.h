#pragma once
// Private to engine/il: the per-domain state behind Domain, Type, Method and the host calls.
#include <mono/metadata/appdomain.h>
#include <mono/metadata/assembly.h>
#include <mono/metadata/class.h>
#include <mono/metadata/object.h>
#include <mono/metadata/threads.h>

#include <atomic>
#include <map>
#include <cstdint>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "engine/value/Value.h"
#include "engine/object/Object.h"
#include "engine/runtime/Coroutine.h"

namespace engine::il {

// What a managed host object (a delegate made from a host callback, a script table) stands for.
struct HostRef {
  Callback callback;
  std::shared_ptr<ScriptRef> script;
  engine::Coroutine routine;
};

class DomainState : public std::enable_shared_from_this<DomainState> {
 public:
  MonoDomain* domain = nullptr;
  std::thread::id owner;

  // Readers: calls in progress (any thread). Writer: unload.
  std::shared_mutex life;
  std::atomic<bool> alive{true};

  // Host-binding assembly of this domain and what the marshalling needs from it.
  MonoImage* hostImage = nullptr;
  MonoClass* objectClass = nullptr;
  MonoClass* componentClass = nullptr;
  MonoClass* monoBehaviourClass = nullptr;
  MonoClass* vector2Class = nullptr;
  MonoClass* vector3Class = nullptr;
  MonoClass* quaternionClass = nullptr;
  MonoClass* colorClass = nullptr;
  MonoClass* luaTableClass = nullptr;
  MonoClass* hostObjectClass = nullptr;
  MonoClass* hostCallbackClass = nullptr;
  MonoClass* coroutineClass = nullptr;
  MonoClass* waitForSecondsClass = nullptr;
  MonoClass* waitForEndOfFrameClass = nullptr;
  MonoClassField* instanceIdField = nullptr;
  MonoClassField* luaTableHandleField = nullptr;
  MonoClassField* hostObjectHandleField = nullptr;
  MonoClassField* coroutineHandleField = nullptr;
  MonoClassField* waitSecondsField = nullptr;
  MonoMethod* toDelegate = nullptr;

  // Symbol bytes kept for the domain's life.
  std::vector<std::unique_ptr<std::vector<uint8_t>>> symbolBuffers;

  std::mutex mutex;  // guards everything below
  // Images loaded with Domain::Load, in load order. Other threads look types up (enum arguments
  // of delegate calls) while the owner thread may load: read them through ImagesSnapshot().
  std::vector<MonoImage*> images;
  std::vector<MonoAssembly*> assemblies;  // host-binding assembly, then the loaded ones
  std::unordered_set<uint32_t> handles;                              // strong handles of GcRefs
  std::unordered_map<int, engine::Handle<engine::Object>> objects;   // wrapped engine objects by id
  std::unordered_map<int, uint32_t> wrappers;                        // id -> weak handle of the wrapper
  std::unordered_map<int, std::shared_ptr<class GcRef>> boundInstances;  // id -> managed instance (adaptors)
  std::unordered_map<int64_t, HostRef> hostRefs;
  // Managed wrappers of host objects (HostObjects.h) by the host object's address and managed
  // class: weak handle of the wrapper and the host reference it carries.
  struct HostObjectWrapper {
    uint32_t weak = 0;
    int64_t ref = 0;
  };
  std::map<std::pair<const void*, std::string>, HostObjectWrapper> hostObjectWrappers;
  std::vector<int64_t> pendingRelease;
  int64_t nextHostRef = 1;
  size_t insertionsSinceSweep = 0;

  std::vector<MonoImage*> ImagesSnapshot() {
    std::lock_guard<std::mutex> lock(mutex);
    return images;
  }

  int64_t AddHostRef(HostRef ref);
  // From any thread (finalizers): the reference is dropped on the owner thread later.
  void QueueRelease(int64_t id);
  void ReleaseCollected();
  HostRef FindHostRef(int64_t id);
};

// The state of a domain, or null (root domain, unloaded domain).
std::shared_ptr<DomainState> StateOf(MonoDomain* domain);
// The state of the calling thread's current domain; InvalidOperationException when none.
std::shared_ptr<DomainState> CurrentState();

// Enters a domain for a call: attaches a foreign thread (detached again at the end), makes
// the domain current, keeps it from being unloaded meanwhile. ObjectDisposedException when
// the domain is gone.
class DomainScope {
 public:
  explicit DomainScope(DomainState& state);
  ~DomainScope();
  DomainScope(const DomainScope&) = delete;
  DomainScope& operator=(const DomainScope&) = delete;

 private:
  DomainState& state_;
  MonoDomain* previous_ = nullptr;
  MonoThread* attached_ = nullptr;
  bool locked_ = false;
};

// Conversions with an explicit domain.
Value ToValueIn(DomainState& s, MonoObject* obj);
MonoObject* BoxIn(DomainState& s, const Value& v);
// Converts v for a parameter of type t; the result is what mono_runtime_invoke_array takes
// (value types boxed in the parameter's type). ArgumentException on a mismatch.
MonoObject* ConvertForType(DomainState& s, MonoType* t, const Value& v);
MonoObject* WrapObject(DomainState& s, const std::shared_ptr<engine::Object>& obj);
// Binds an engine object to an existing managed instance (an adaptor's scripted component):
// wrapping that object gives the instance.
void BindInstance(DomainState& s, const std::shared_ptr<engine::Object>& obj, MonoObject* instance);
void UnbindInstance(DomainState& s, int instanceId);
// Invokes method on self (null for static) with args checked against its signature.
Value InvokeIn(DomainState& s, MonoMethod* method, MonoObject* self, const Args& args);
[[noreturn]] void ThrowManaged(DomainState& s, MonoObject* exc);
std::string ClassFullName(MonoClass* k);

}  // namespace engine::il
