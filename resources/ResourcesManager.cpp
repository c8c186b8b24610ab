#include "resources/ResourcesManager.h"

namespace {
std::unique_ptr<ResourcesManager>& Slot() {
  static std::unique_ptr<ResourcesManager> p;
  return p;
}
}  // namespace

ResourcesManager& ResourcesManager::instance() {
  auto& p = Slot();
  if (!p) p = std::make_unique<ResourcesManager>();
  return *p;
}

void ResourcesManager::ResetForTests() { Slot().reset(); }

std::shared_ptr<engine::AssetObject> ResourcesManager::LoadResource(const std::string& path, const std::string& ext,
                                                                    const std::string& assetType,
                                                                    AssetLoadedEvents evt) {
  if (!loader_) return nullptr;
  return loader_->LoadResources(path, ext, assetType, evt);
}

int32_t ResourcesManager::AsyncLoadResource(const std::string& path, const std::string& ext,
                                            const std::string& assetType,
                                            const std::shared_ptr<LoadAssetItem>& loadAssetItem, LoadPriority priority,
                                            std::function<void(const std::shared_ptr<LoadAssetItem>&)> cb,
                                            AssetLoadedEvents evt) {
  auto finish = [item = loadAssetItem, cb = std::move(cb)](std::shared_ptr<engine::AssetObject> obj) {
    if (item) item->Obj = std::move(obj);
    if (cb) cb(item);
  };
  if (!loader_) {
    finish(nullptr);
    return -1;
  }
  return loader_->AsyncLoadResources(path, ext, assetType, priority, evt, std::move(finish));
}
