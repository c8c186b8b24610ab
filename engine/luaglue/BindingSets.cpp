/*
 * Keeps named registration functions in the order they were first added and runs them in that
 * order on a Lua state.
 */
#include "engine/luaglue/BindingSets.h"

namespace engine::lua {

// Adding a known name swaps its function but keeps its place in the order.
void BindingSets::Add(const std::string& name, Register fn) {
  for (auto& [n, f] : sets_) {
    if (n == name) {
      f = std::move(fn);
      return;
    }
  }
  sets_.emplace_back(name, std::move(fn));
}

bool BindingSets::Has(const std::string& name) const {
  for (const auto& s : sets_)
    if (s.first == name) return true;
  return false;
}

std::vector<std::string> BindingSets::Names() const {
  std::vector<std::string> out;
  out.reserve(sets_.size());
  for (const auto& s : sets_) out.push_back(s.first);
  return out;
}

// A set whose function is empty is skipped, though Has and Names still report it.
void BindingSets::RegisterAll(LuaState& state) const {
  for (const auto& s : sets_)
    if (s.second) s.second(state);
}

}  // namespace engine::lua
