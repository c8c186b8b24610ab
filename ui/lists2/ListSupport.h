#pragma once
// Small shared pieces of the recycled lists and drag widgets: the item collector lookup and
// the guard that turns an error raised inside a toolkit event into a logged error.
#include <array>
#include <exception>
#include <memory>
#include <string>

#include "core/GameUtils.h"
#include "engine/object/GameObject.h"
#include "engine/value/Value.h"
#include "engine/widgets/UIPanel.h"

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

// The panel's four corners (bottom-left, top-left, top-right, bottom-right) in the local space
// of `target`, with one matrix chain and one inverse instead of one per corner.
inline std::array<engine::Vector3, 4> PanelCornersIn(const engine::UIPanel& panel, const engine::Transform& target) {
  std::array<engine::Vector3, 4> c = panel.hasClipping() ? panel.localCorners() : panel.worldCorners();
  const engine::Matrix4x4 m = panel.hasClipping()
                                  ? target.worldToLocalMatrix() * panel.transform()->localToWorldMatrix()
                                  : target.worldToLocalMatrix();
  for (auto& v : c) v = m.MultiplyPoint3x4(v);
  return c;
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
