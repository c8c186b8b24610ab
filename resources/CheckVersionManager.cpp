/*
 * Writes download results into the ResourceManager registry by resource id, changing a known entry
 * in place so that holders of the shared entry see the new values. The single-resource overload
 * also moves the entry to the persistent folder; the pack overload leaves pathType, resType,
 * priority and errorNum of a known entry alone.
 */
#include "resources/CheckVersionManager.h"

#include <cstdint>
#include <limits>

#include "resources/AssetRecords.h"
#include "resources/ResourceConfig.h"
#include "resources/ResourceManager.h"

namespace {
// |size|; the most negative int32 has no magnitude in int32 and saturates.
int32_t Magnitude(int32_t size) {
  // Negating this value would be signed overflow, undefined in C++; -5 passes on and gives 5.
  if (size == std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::max();
  return size < 0 ? -size : size;
}
}  // namespace

void CheckVersionManager::SetResource(const std::shared_ptr<ResourceConfig>& resource) {
  if (!resource) return;
  auto& registry = ResourceManager::Instance();
  std::shared_ptr<ResourceConfig> entry = registry.Find(resource->id);
  if (entry) {
    entry->path = resource->path;
    entry->extension = resource->extension;
    entry->resType = resource->resType;
    entry->priority = resource->priority;
    entry->size = Magnitude(resource->size);
    entry->hash = resource->hash;
    // The registry may already hold this very object, whose data is then in place.
    if (entry != resource) entry->setData(resource->data());
    entry->errorNum = 0;
  } else {
    resource->errorNum = 0;
    resource->size = Magnitude(resource->size);
    registry.Add(resource);
    entry = resource;
  }
  entry->pathType = LoadPathType::PersistentDataPath;
}

void CheckVersionManager::SetResource(const AssetPack& pack) {
  auto& registry = ResourceManager::Instance();
  for (const AssetPackData& item : pack.datas) {
    std::shared_ptr<ResourceConfig> entry = registry.Find(item.id);
    if (!entry) {
      entry = std::make_shared<ResourceConfig>();
      entry->id = item.id;
      registry.Add(entry);
    }
    entry->path = item.path;
    entry->extension = item.extension;
    entry->size = item.size;
    entry->hash = item.hash;
  }
}
