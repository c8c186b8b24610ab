#pragma once
// The IL runtime on Mono's embedding API (JIT mode).
//
// One runtime per process, created on first use and never torn down (Mono cannot start twice
// in one process). Assemblies are loaded into a Domain, a child application domain of that
// runtime: a reload is a new Domain, so statics start fresh, and destroying a Domain unloads
// it. Every call into managed code goes through core `Value`s: arguments are checked against
// the method's signature before the call, so a wrong argument is a ScriptError and never an
// abort inside the runtime. A managed exception comes back as ManagedException.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/value/ScriptError.h"
#include "engine/value/Value.h"

typedef struct _MonoDomain MonoDomain;
typedef struct _MonoClass MonoClass;
typedef struct _MonoMethod MonoMethod;
typedef struct _MonoObject MonoObject;
typedef struct _MonoImage MonoImage;

namespace engine::il {

class DomainState;

// A GC handle on a managed object, released when the last owner lets go. Handles die with
// their domain: once the domain is unloaded target() is null and release is a no-op.
class GcRef {
 public:
  GcRef(std::shared_ptr<DomainState> domain, MonoObject* obj);
  ~GcRef();
  GcRef(const GcRef&) = delete;
  GcRef& operator=(const GcRef&) = delete;

  // The object, or null when its domain is gone. Only valid until the next managed allocation
  // unless kept in a local (the GC scans the native stack).
  MonoObject* target() const;
  const std::shared_ptr<DomainState>& domain() const { return domain_; }

 private:
  std::shared_ptr<DomainState> domain_;
  uint32_t handle_ = 0;
};

// A managed object carried in a Value (Kind::Script): an interpreted instance handed to the
// host, given back to managed code unchanged.
class ManagedRef : public ScriptRef {
 public:
  explicit ManagedRef(std::shared_ptr<GcRef> ref, std::string typeName)
      : ref_(std::move(ref)), typeName_(std::move(typeName)) {}
  std::string describe() const override { return typeName_; }
  const std::shared_ptr<GcRef>& ref() const { return ref_; }

 private:
  std::shared_ptr<GcRef> ref_;
  std::string typeName_;
};

// A managed exception that reached native code. typeName() is the managed type's short name
// ("InvalidOperationException"), what() its Message.
class ManagedException : public ScriptError {
 public:
  ManagedException(std::string shortName, std::string fullName, const std::string& message, std::string stackTrace,
                   std::shared_ptr<GcRef> object)
      : ScriptError(std::move(shortName), message),
        fullTypeName_(std::move(fullName)),
        stackTrace_(std::move(stackTrace)),
        object_(std::move(object)) {}

  const std::string& fullTypeName() const { return fullTypeName_; }
  // The managed stack trace; frames carry "in <file>:<line>" when symbols were loaded.
  const std::string& stackTrace() const { return stackTrace_; }
  // The exception object itself, raised again unchanged when it crosses a host call.
  const std::shared_ptr<GcRef>& object() const { return object_; }

 private:
  std::string fullTypeName_;
  std::string stackTrace_;
  std::shared_ptr<GcRef> object_;
};

class Method {
 public:
  Method(std::shared_ptr<DomainState> domain, MonoMethod* method);

  const std::string& name() const { return name_; }
  int parameterCount() const { return paramCount_; }
  // "Namespace.Type:Name (int,string)"
  std::string fullName() const;
  MonoMethod* raw() const { return method_; }

  // Static invocation. The arguments must match the signature in number and kind (see
  // Domain); a mismatch raises ArgumentException / TargetParameterCountException before any
  // managed code runs. Returns the result (null for void). Managed exceptions are rethrown
  // as ManagedException.
  Value Invoke(const Args& args) const;

 private:
  std::shared_ptr<DomainState> domain_;
  MonoMethod* method_;
  std::string name_;
  int paramCount_;
};

class Type {
 public:
  Type(std::shared_ptr<DomainState> domain, MonoClass* klass);

  // "Namespace.Name" (just "Name" without a namespace).
  std::string fullName() const;
  MonoClass* raw() const { return class_; }
  const std::shared_ptr<DomainState>& domain() const { return domain_; }

  // The static method of this type (not its bases) with this name and exactly this many
  // parameters; nullopt when there is none.
  std::optional<Method> GetStaticMethod(const std::string& name, int parameterCount) const;

 private:
  std::shared_ptr<DomainState> domain_;
  MonoClass* class_;
};

struct LoadedAssembly {
  std::string name;          // the assembly name from its metadata ("Battle_Project")
  std::string imageName;     // the unique in-memory image name given to the runtime
  bool symbolsLoaded = false;
  std::string symbolsError;  // why symbols given with the load were not used
};

// A child application domain of the process runtime with the host-binding assembly loaded.
// Destroying it unloads the domain: handles into it die, host callbacks made from its
// delegates raise ObjectDisposedException when called afterwards.
class Domain {
 public:
  explicit Domain(const std::string& friendlyName = "hotfix");
  ~Domain();
  Domain(const Domain&) = delete;
  Domain& operator=(const Domain&) = delete;

  // Loads an assembly from bytes (copied), with its .mdb debug symbols when given. Bytes that
  // are not a loadable assembly raise BadImageFormatException. Symbols that are damaged or
  // belong to another build are not used: the assembly loads without them, the reason is in
  // the result and in the engine's warning log.
  LoadedAssembly Load(const std::vector<uint8_t>& assembly, const std::vector<uint8_t>* symbols = nullptr,
                      const std::string& nameHint = "assembly");

  // A type of the assemblies loaded with Load, by full name ("Battle_Project.Match3BattleManager",
  // "MainManager"); searched in load order. nullopt when none has it.
  std::optional<Type> FindType(const std::string& fullName) const;
  // A type of the host-binding assembly ("Engine.GameObject").
  std::optional<Type> FindHostType(const std::string& fullName) const;

  // Releases host references whose managed owners were collected (script tables, host
  // callbacks). Runs on the thread that created the domain; calls into the domain do it too.
  void ReleaseCollected();
  // Number of host references (callbacks, script tables) the domain's managed side holds.
  size_t hostReferenceCount() const;

  MonoDomain* raw() const;
  const std::shared_ptr<DomainState>& state() const { return state_; }

 private:
  std::shared_ptr<DomainState> state_;
};

// The process runtime.
class Runtime {
 public:
  // Creates the runtime on first use (root domain, debug-symbol support, built-in host calls).
  static Runtime& Get();
  MonoDomain* rootDomain() const { return root_; }

 private:
  Runtime();
  MonoDomain* root_ = nullptr;
};

// The object Singleton<T>.Instance gives managed code for the host class `typeName` (full
// name, e.g. "LayerManager"). Without one, Instance raises NotImplementedException.
void RegisterHostSingleton(const std::string& typeName, std::function<Value()> fn);
// Forgets every registered host singleton.
void ResetHostSingletonsForTests();

}  // namespace engine::il
