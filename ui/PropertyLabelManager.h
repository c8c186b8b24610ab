#pragma once
// Labels bound to the player's resource amounts: each label of a resource type shows "[b]"
// and the amount that Lua's LuaHelper.GetPlayerResource(type) gives, in the money format for
// "gold" ("1,234,567") and the short format otherwise ("2.0k"). The text is set when a label
// is added; adding it again refreshes it. Labels are held by handle: one the engine destroyed
// stays listed until removed and is skipped. Main thread only.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/object/Object.h"

namespace engine {
class UILabel;
}  // namespace engine

class PropertyLabelManager {
 public:
  static PropertyLabelManager& Instance();
  static void ResetForTests();

  // Lists the label under the type (once) and sets its text. A null or destroyed label is
  // skipped.
  void Add(const std::string& type, const std::shared_ptr<engine::UILabel>& label);
  void AddLua(const std::string& type, const std::shared_ptr<engine::UILabel>& label) { Add(type, label); }
  // Unlists the label when the type is known.
  void Remove(const std::string& type, const std::shared_ptr<engine::UILabel>& label);
  void RemoveLua(const std::string& type, const std::shared_ptr<engine::UILabel>& label) { Remove(type, label); }
  // The formatted amount without the bold prefix.
  std::string GetItemNum(const std::string& type) const;
  // The amount as Lua returns it (0 when the function is missing or gives nil).
  int64_t GetItemOwnNum(const std::string& type) const;
  void Clear() { labelDic.clear(); }

  std::map<std::string, std::vector<engine::Handle<engine::UILabel>>> labelDic;
};
