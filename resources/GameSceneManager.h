#pragma once
// GameSceneManager: the scene bundles kept loaded while their scene is in use, released
// together (keeping the objects already read from them) before another scene of that kind.
#include <memory>
#include <vector>

#include "engine/assets/AssetBundle.h"

class GameSceneManager {
 public:
  // In the order added; a bundle may appear twice.
  static std::vector<std::shared_ptr<engine::AssetBundle>>& existSceneAbs();

  static void AddAb(const std::shared_ptr<engine::AssetBundle>& ab);
  // Unloads every kept bundle once, keeping its loaded objects, then empties the list.
  static void ClearAllAb();

  static void ResetForTests() { existSceneAbs().clear(); }
};
