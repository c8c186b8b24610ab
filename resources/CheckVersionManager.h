#pragma once
// CheckVersionManager: the version check of the resource-table pipeline. This file holds the
// registry updates the load queue and the loader make after a download; the check chain, the
// OTA download and the wipe build on it.
#include <memory>

#include "core/Singleton.h"

class ResourceConfig;
struct AssetPack;

class CheckVersionManager : public Singleton<CheckVersionManager> {
 public:
  // Points the registry entry of resource's id at the downloaded persistent file: an existing
  // entry takes path, extension, resType, priority, |size|, hash and the loaded data and
  // resets errorNum; otherwise resource itself (errorNum reset, size made non-negative) is
  // registered. Either way the registered entry's pathType becomes PersistentDataPath.
  void SetResource(const std::shared_ptr<ResourceConfig>& resource);
  // One registry entry per pack item (created and registered when missing) with the item's
  // path, extension, size and hash.
  void SetResource(const AssetPack& pack);
};
