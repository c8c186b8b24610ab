#include "resources/ResourcesManager.h"

#include "core/Global.h"
#include "resources/ABResourcesLoader.h"
#include "resources/AssetDataBaseLoader.h"
#include "resources/CPathManager.h"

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

void ResourcesManager::ResetForTests() {
  Slot().reset();
  // The static pools are registered with ObjPoolGCHolder; a reset starts them empty.
  ResourcesLoaderBase::s_pool().gc();
  AssetBundleSystem::AssetBundleLoader::ResetForTests();
}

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

void ResourcesManager::Init(int32_t maxLoadingCnt) {
  std::shared_ptr<ResourcesLoaderBase> loader;
  if (Global::LoadMode() == LoadAssetMode::Editor)
    loader = std::make_shared<AssetDataBaseLoader>();
  else
    loader = std::make_shared<AssetBundleSystem::ABResourcesLoader>();
  const CPathManager& paths = Singleton<CPathManager>::Instance();
  loader->Init(paths.innerResourcesPath, paths.outerResourcesPath, maxLoadingCnt);
  loader_ = std::move(loader);
}

void ResourcesManager::OnUpdate() {
  if (loader_) loader_->OnUpdate();
}

// ---------------------------------------------------------------------------------------
// ResourcesLoaderBase

ResourcesLoaderBase::ResourcesLoaderBase() : m_remoteResMgr(std::make_shared<LocalOnlyRemoteResources>()) {}
ResourcesLoaderBase::~ResourcesLoaderBase() = default;

StackObjPool& ResourcesLoaderBase::s_pool() {
  static StackObjPool pool(100);
  return pool;
}

void ResourcesLoaderBase::SetRemoteResourcesManager(std::shared_ptr<IRemoteResourcesManager> mgr) {
  m_remoteResMgr = mgr ? std::move(mgr) : std::make_shared<LocalOnlyRemoteResources>();
}

void ResourcesLoaderBase::addToRecycle(const Result& ret) {
  ret->reset();
  _toRecycle.push_back(ret);
}

void ResourcesLoaderBase::flushRecycled() {
  for (auto& r : _toRecycle) s_pool().recycle(std::move(r));
  _toRecycle.clear();
}

int32_t ResourcesLoaderBase::AsyncLoadResources(const std::string& relativeFile, const std::string& ext,
                                                const std::string& assetType, LoadPriority priority,
                                                AssetLoadedEvents evt,
                                                std::function<void(std::shared_ptr<engine::AssetObject>)> done) {
  Result ret = AsyncLoadResources(relativeFile, ext, assetType, priority, evt);
  const int32_t id = ++nextLoadId_;
  pending_.push_back(Pending{id, std::move(ret), std::move(done)});
  return id;
}

void ResourcesLoaderBase::deliverCallbacks() {
  if (pending_.empty()) return;
  // Callbacks may start new loads; they are delivered at a later tick.
  delivering_.clear();
  for (size_t i = 0; i < pending_.size();) {
    if (pending_[i].ret && !pending_[i].ret->isDone()) {
      ++i;
      continue;
    }
    delivering_.push_back(std::move(pending_[i]));
    pending_.erase(pending_.begin() + static_cast<std::ptrdiff_t>(i));
  }
  for (Pending& p : delivering_) {
    std::shared_ptr<engine::AssetObject> obj;
    if (p.ret) {
      if (p.ret->m_state == AssetBundleLoadState::e_loaded) obj = p.ret->m_asset;
      RecycleLoader(p.ret);
    }
    if (p.done) p.done(std::move(obj));
  }
  delivering_.clear();
}
