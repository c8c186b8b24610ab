#pragma once
// A row of star objects that shows the first N.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/object/Component.h"
#include "engine/object/GameObject.h"

namespace Basic::UI {

class Star : public engine::MonoBehaviour {
 public:
  std::string typeName() const override { return "Star"; }
  // The stars in display order; absent until set.
  std::optional<std::vector<engine::Handle<engine::GameObject>>> starList;
  // Star i is active exactly when i < min(number, star count); destroyed stars are skipped.
  // Without a list: an error log, nothing changes.
  void SetStar(int32_t number);
};

}  // namespace Basic::UI
