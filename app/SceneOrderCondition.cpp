/*
 * Tracks how far a run has come through a list of scene names, one match per activation, and
 * offers that as a stop condition.
 */
#include "app/SceneOrderCondition.h"

#include <memory>

#include "app/Client.h"
#include "engine/runtime/SceneManager.h"

namespace app {

bool SceneOrder::Reached(const std::string& active, const std::string& list) {
  if (list != list_) {
    // A new list starts over.
    list_ = list;
    want_.clear();
    valid_ = !list.empty();
    for (size_t from = 0; valid_;) {
      const size_t comma = list.find(',', from);
      want_.push_back(list.substr(from, comma == std::string::npos ? std::string::npos : comma - from));
      // "Home," ends in an empty name, which makes the whole list invalid.
      if (want_.back().empty()) valid_ = false;
      if (comma == std::string::npos) break;
      from = comma + 1;
    }
    started_ = false;
    matched_ = 0;
  }
  if (!valid_) return false;
  // A scene counts each time it becomes the active one.
  if (!started_ || active != last_) {
    started_ = true;
    last_ = active;
    // One activation matches at most one name, so "Home,Home" needs Home to be left and entered
    // again.
    if (matched_ < want_.size() && want_[matched_] == active) ++matched_;
  }
  return matched_ == want_.size();
}

void RegisterSceneOrderCondition() {
  // The lambda shares ownership, so progress lasts between calls.
  auto order = std::make_shared<SceneOrder>();
  StopConditions::Register("scenes", "scenes=A,B,...: the active scene was A, then B, ... in this order",
                           [order](const std::string& arg) {
                             return order->Reached(engine::SceneManager::GetActiveScene().name, arg);
                           });
}

}  // namespace app
