#pragma once
// Host objects that are not engine objects (managers, records, helpers) crossing into
// managed code as instances of GameHost.HostObject subclasses of the host-binding assembly.
//
// A host object travels in a Value as a HostObjectRef (Kind::Script). Boxing it gives the
// managed wrapper of its class (the same wrapper while managed code still holds one);
// a wrapper coming back gives the HostObjectRef again. A managed constructor that calls
// `Create(this, ...)` attaches a new host object to the wrapper being built:
//
//   void XRandomCreate(MonoObject* self, int32_t seed) {
//     engine::il::AttachHostObject(self, std::make_shared<XRandom>(seed), "XRandom");
//   }
//   int32_t XRandomNext(const Value& self) { return engine::il::HostObjectAs<XRandom>(self).nextInt(); }
//
// The host keeps the object alive while a managed wrapper refers to it; a collected
// wrapper releases its share on the domain's thread.
#include <memory>
#include <string>
#include <typeinfo>

#include "engine/value/Value.h"

typedef struct _MonoObject MonoObject;

namespace engine::il {

class HostObjectRef : public ScriptRef {
 public:
  HostObjectRef(std::shared_ptr<void> object, const std::type_info& type, std::string managedType)
      : object_(std::move(object)), type_(&type), managedType_(std::move(managedType)) {}
  std::string describe() const override { return managedType_; }
  // Full name of the managed wrapper class ("XRandom", "GameConfigManager/GameConfig").
  const std::string& managedType() const { return managedType_; }
  const std::shared_ptr<void>& object() const { return object_; }
  const std::type_info& type() const { return *type_; }

 private:
  std::shared_ptr<void> object_;
  const std::type_info* type_;
  std::string managedType_;
};

// A Value carrying `object` as an instance of the managed class `managedType` (a subclass of
// GameHost.HostObject; nested classes as "Outer/Inner").
template <class T>
Value HostObjectValue(std::shared_ptr<T> object, const std::string& managedType) {
  if (!object) return Value();
  return Value(std::shared_ptr<ScriptRef>(std::make_shared<HostObjectRef>(object, typeid(T), managedType)));
}

// The host object of type T behind `self` (the instance parameter of a host call).
// NullReferenceException for null or a wrapper without a host object, InvalidCastException
// for a host object of another type.
template <class T>
T& HostObjectAs(const Value& self) {
  if (self.isNull() || !self.is(Value::Kind::Script)) errors::NullReference();
  auto ref = std::dynamic_pointer_cast<HostObjectRef>(self.asScript());
  if (!ref || !ref->object()) errors::NullReference();
  if (ref->type() != typeid(T)) errors::InvalidCast("Specified cast is not valid: the host object is a " + ref->managedType());
  return *static_cast<T*>(ref->object().get());
}

// Attaches `object` to the managed wrapper `self` under construction (its m_Handle is set),
// so that `self` stands for it from now on. Called from a Create host call on the domain's
// thread. InvalidOperationException when `self` already stands for a host object.
void AttachHostObject(MonoObject* self, std::shared_ptr<void> object, const std::type_info& type,
                      const std::string& managedType);
template <class T>
void AttachHostObject(MonoObject* self, std::shared_ptr<T> object, const std::string& managedType) {
  AttachHostObject(self, std::static_pointer_cast<void>(std::move(object)), typeid(T), managedType);
}

}  // namespace engine::il
