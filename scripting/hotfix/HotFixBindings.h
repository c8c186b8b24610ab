#pragma once
// The host side of the host classes the hot-fix assembly reaches (engine/il/cs/Bindings.cs):
// every member whose subsystem exists is registered here; the others keep raising
// NotImplementedException naming the member.
#include <memory>

#include "engine/il/HostObjects.h"
#include "engine/object/Object.h"
#include "engine/value/ScriptError.h"

namespace hotfix {

// Registers the bound members (idempotent). Called by HotFixManager's bridge registration.
void RegisterBindings();
// The managed JSON surface (JSONObject, JSONArray, JSONConvert) over core/JSONConvert.h.
void RegisterJsonBindings();
// The members of the own tweens and the game button (HotFixUIBindings.cpp).
void RegisterUIBindings();
// The members of the effect managers, the shader helper and the particle mover
// (HotFixFxBindings.cpp).
void RegisterFxBindings();
// The movers and the frame-sprite image (HotFixAnimBindings.cpp); part of RegisterFxBindings.
void RegisterAnimationFxBindings();

// A host object over a process-wide manager: the wrappers do not own it.
template <class T>
Value Unowned(T& object, const char* managedType) {
  return engine::il::HostObjectValue(std::shared_ptr<T>(&object, [](T*) {}), managedType);
}

// The live component `o` as a T: NullReferenceException for null, MissingReferenceException
// for a destroyed one, InvalidCastException for another type.
template <class T>
std::shared_ptr<T> Need(const std::shared_ptr<engine::Object>& o) {
  if (!o) errors::NullReference();
  o->CheckAlive();
  auto t = std::dynamic_pointer_cast<T>(o);
  if (!t) errors::InvalidCast();
  return t;
}

}  // namespace hotfix
