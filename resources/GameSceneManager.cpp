#include "resources/GameSceneManager.h"

std::vector<std::shared_ptr<engine::AssetBundle>>& GameSceneManager::existSceneAbs() {
  static std::vector<std::shared_ptr<engine::AssetBundle>> abs;
  return abs;
}

void GameSceneManager::AddAb(const std::shared_ptr<engine::AssetBundle>& ab) { existSceneAbs().push_back(ab); }

void GameSceneManager::ClearAllAb() {
  // Take the list first: unloading never adds to it, but the list is left empty either way.
  std::vector<std::shared_ptr<engine::AssetBundle>> abs;
  abs.swap(existSceneAbs());
  for (const auto& ab : abs)
    if (ab) ab->Unload(false);  // a bundle listed twice is closed already the second time
}
