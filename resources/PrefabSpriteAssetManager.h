#pragma once
// PrefabSpriteAssetManager: the template sprite registry, which sprites of which atlases each
// UI template uses, read from the registry asset "PrefabData" (an AssetPrefabFiles data asset)
// for the Lua view host. Main thread only.
#include <memory>
#include <string>

#include "resources/AssetRecords.h"

class PrefabSpriteAssetManager {
 public:
  static PrefabSpriteAssetManager& Instance();
  static void ResetForTests();

  // The loaded registry, or null.
  std::shared_ptr<AssetPrefabFiles> AssetFiles;

  // Outside the editor load mode: takes "PrefabData" from the registry (one reference) and
  // builds its name map; AssetFiles is null while the asset is not loaded.
  void Init();
  // The entry of a template, or null (no registry, or no entry).
  const PrefabData* GetPrefabData(const std::string& name) const;
  // Empties the registry and force-releases "PrefabData".
  void Dispose();
};
