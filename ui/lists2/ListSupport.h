#pragma once
// Small shared pieces of the recycled lists and drag widgets: the item collector lookup and
// the guard that turns an error raised inside a toolkit event into a logged error.
#include <exception>
#include <memory>
#include <string>

#include "core/GameUtils.h"
#include "engine/object/GameObject.h"
#include "engine/value/Value.h"

namespace lists2 {

// The item's "ReferenceCollector" component (looked up by type name), or an empty handle.
inline engine::Handle<engine::Component> FindCollector(const std::shared_ptr<engine::GameObject>& go) {
  if (!go || go->destroyed()) return {};
  return engine::Handle<engine::Component>(go->GetComponent("ReferenceCollector"));
}

// The collector as a callback argument: null once it is gone.
inline Value CollectorValue(const engine::Handle<engine::Component>& c) {
  auto p = c.lock();
  return p ? Value(std::static_pointer_cast<engine::Object>(p)) : Value();
}

// Runs fn; an error it raises is logged as "<where>: <message>" and goes no further (a
// toolkit event has no caller to hand it to).
template <class Fn>
void RunLogged(const std::string& where, Fn&& fn) {
  try {
    fn();
  } catch (const std::exception& e) {
    GameUtils::LogError(where + ": " + e.what());
  }
}

}  // namespace lists2
