/*
 * Loads and unloads assets through one loader that Init picks by mode, and reports finished
 * asynchronous loads to callbacks. A callback load takes a handle from the loader, ties it to a
 * pooled processor and returns that processor's id, which CancelAsyncLoadProcessor accepts.
 * OnUpdate drives everything: it ticks the loader, then the wait queue, then retires processors
 * that are ready. ResourcesLoaderBase adds the parts shared by loaders: a pool of handles with
 * delayed recycling and a second, simpler callback list. Init must come before any load, since
 * checkedLoader raises an error without a loader.
 */
#include "resources/ResourcesManager.h"

#include "core/Global.h"
#include "engine/assets/AssetLog.h"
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
  // Creating the manager does not choose a loader; loader() stays null until Init.
  if (!p) p = std::make_unique<ResourcesManager>();
  return *p;
}

void ResourcesManager::ResetForTests() {
  // The manager goes first, so that its processors and loader are let go before the shared pools
  // are emptied.
  Slot().reset();
  // The static pools are registered with ObjPoolGCHolder; a reset starts them empty.
  ResourcesLoaderBase::s_pool().gc();
  asyncLoadProcessorPool().gc();
  AssetBundleSystem::AssetBundleLoader::ResetForTests();
}

StackObjPool& ResourcesManager::asyncLoadProcessorPool() {
  static StackObjPool pool(50);
  return pool;
}

// Common gate for calls that cannot work without a loader. The reference is valid only until Init
// puts another loader in place.
ResourcesLoaderBase& ResourcesManager::checkedLoader() const {
  if (!loader_) errors::InvalidOperation("ResourcesManager: Init has not chosen a loader");
  return *loader_;
}

void ResourcesManager::Init(LoadAssetMode mode, const std::string& innerPath, const std::string& outerPath,
                            int32_t maxLoadingCnt) {
  std::shared_ptr<ResourcesLoaderBase> loader;
  if (mode == LoadAssetMode::Editor)
    loader = std::make_shared<AssetDataBaseLoader>();
  else
    loader = std::make_shared<AssetBundleSystem::ABResourcesLoader>();
  // The new loader is set up completely before it replaces the old one, so an error during its
  // Init leaves the current loader in use.
  loader->Init(innerPath, outerPath, maxLoadingCnt);
  // A remote manager already stored here is passed to each new loader; without one the loader
  // keeps its local-only default.
  if (remote_) loader->SetRemoteResourcesManager(remote_);
  loader_ = std::move(loader);
}

void ResourcesManager::Init(int32_t maxLoadingCnt) {
  const CPathManager& paths = Singleton<CPathManager>::Instance();
  Init(Global::LoadMode(), paths.innerResourcesPath, paths.outerResourcesPath, maxLoadingCnt);
}

void ResourcesManager::SetLoadingTaskCnt(int32_t cnt) {
  // Silently ignored before Init, in contrast to the loading calls; the value is not remembered
  // for a later loader.
  if (loader_) loader_->SetLoadingTaskCnt(cnt);
}

void ResourcesManager::ReloadManifest() {
  // Only the bundle loader has a manifest; with the editor loader the cast gives null and nothing
  // happens.
  if (auto* ab = dynamic_cast<AssetBundleSystem::ABResourcesLoader*>(&checkedLoader()))
    ab->abLoader().ReloadManifest();
}

std::shared_ptr<engine::AssetObject> ResourcesManager::LoadResource(const std::string& path, const std::string& ext,
                                                                    const std::string& assetType,
                                                                    AssetLoadedEvents evt) {
  return checkedLoader().LoadResources(path, ext, assetType, evt);
}

std::shared_ptr<engine::Template> ResourcesManager::LoadGameObject(const std::string& path, AssetLoadedEvents evt) {
  return LoadResource<engine::Template>(path, ".prefab", evt);
}

std::shared_ptr<engine::Material> ResourcesManager::LoadMaterial(const std::string& path) {
  return LoadResource<engine::Material>(path, ".mat", AssetLoadedEvents::none);
}

std::shared_ptr<engine::AssetObject> ResourcesManager::LoadSprite(const std::string& path, const std::string& ext,
                                                                  const std::string& atlas, AssetLoadedEvents evt) {
  return checkedLoader().LoadSpriteFromAtlas(path, ext, atlas, evt);
}

ResourcesManager::Handle ResourcesManager::AsyncLoadResource(const std::string& path, const std::string& ext,
                                                             const std::string& assetType, LoadPriority priority,
                                                             AssetLoadedEvents evt) {
  return checkedLoader().AsyncLoadResources(path, ext, assetType, priority, evt);
}

ResourcesManager::Handle ResourcesManager::AsyncLoadGameObject(const std::string& path, LoadPriority priority,
                                                               AssetLoadedEvents evt) {
  return AsyncLoadResource<engine::Template>(path, ".prefab", priority, evt);
}

ResourcesManager::Handle ResourcesManager::AsyncLoadMaterial(const std::string& path, LoadPriority priority) {
  return AsyncLoadResource<engine::Material>(path, ".mat", priority, AssetLoadedEvents::none);
}

ResourcesManager::Handle ResourcesManager::AsyncLoadSprite(const std::string& path, const std::string& ext,
                                                           const std::string& atlas, LoadPriority priority,
                                                           AssetLoadedEvents evt) {
  return checkedLoader().AsyncLoadSpriteFromAtlas(path, ext, atlas, priority, evt);
}

std::shared_ptr<ResourcesManager::AyncLoadProcessor> ResourcesManager::allocProcessor() {
  auto p = std::dynamic_pointer_cast<AyncLoadProcessor>(asyncLoadProcessorPool().alloc());
  // Covers a pool that hands back nothing or an object of another type.
  if (!p) p = std::make_shared<AyncLoadProcessor>();
  // Each use gets a new id, also for a reused processor, so an old id kept by a caller does not
  // hit the load that now occupies the same object.
  p->id = _nextProcessorID++;
  return p;
}

void ResourcesManager::recycleProcessor(const std::shared_ptr<AyncLoadProcessor>& p) {
  if (p) asyncLoadProcessorPool().recycle(p);
}

// Checks the handle before registering anything, so a failed start leaves no processor behind in
// the list or the id map. Both must hold the processor: the list for OnUpdate, the map for
// cancelling.
int32_t ResourcesManager::startProcessor(const Handle& h, std::shared_ptr<AyncLoadProcessor> p) {
  if (!h) errors::InvalidOperation("ResourcesManager: the loader gave no handle");
  _processorList.push_back(p);
  p->WaitforResource(h, nullptr);
  _idToProcessor[p->id] = p;
  return p->id;
}

int32_t ResourcesManager::AsyncLoadResource(const std::string& path, const std::string& ext,
                                            const std::string& assetType,
                                            const std::shared_ptr<LoadAssetItem>& loadAssetItem, LoadPriority priority,
                                            ItemCallback cb, AssetLoadedEvents evt) {
  // Started before a processor is taken, so an error from the loader does not cost the pool one.
  Handle h = checkedLoader().AsyncLoadResources(path, ext, assetType, priority, evt);
  auto p = allocProcessor();
  p->loadedCB = std::move(cb);
  p->item = loadAssetItem;
  return startProcessor(h, std::move(p));
}

int32_t ResourcesManager::AsyncLoadResource(const std::string& path, const std::string& ext,
                                            const std::string& assetType, LoadPriority priority,
                                            const std::string& fileName, FileCallback cb2, AssetLoadedEvents evt) {
  Handle h = checkedLoader().AsyncLoadResources(path, ext, assetType, priority, evt);
  auto p = allocProcessor();
  // Only one of the two callback fields is filled per load; the processor later runs whichever is
  // set, this one with the file name and the asset in place of an item.
  p->loadedCB2 = std::move(cb2);
  p->fileName = fileName;
  return startProcessor(h, std::move(p));
}

int32_t ResourcesManager::AsyncLoadSprite(const std::string& path, const std::string& ext, const std::string& atlas,
                                          const std::shared_ptr<LoadAssetItem>& loadAssetItem, ItemCallback cb,
                                          LoadPriority priority, AssetLoadedEvents evt) {
  Handle h = checkedLoader().AsyncLoadSpriteFromAtlas(path, ext, atlas, priority, evt);
  auto p = allocProcessor();
  p->loadedCB = std::move(cb);
  p->item = loadAssetItem;
  return startProcessor(h, std::move(p));
}

// An unknown id, such as that of a load already retired, does nothing. The processor stays in both
// containers here; OnUpdate takes it out once it is ready.
void ResourcesManager::CancelAsyncLoadProcessor(int32_t id) {
  auto it = _idToProcessor.find(id);
  if (it == _idToProcessor.end()) return;
  auto p = it->second;
  // The handles it waited on go back to the loader; its callbacks never run.
  std::vector<Handle> waits = p->m_waitResources;
  p->CancelAllWaitResources();
  p->loadedCB = nullptr;
  p->loadedCB2 = nullptr;
  if (loader_)
    for (const auto& h : waits) loader_->RecycleLoader(h);
}

void ResourcesManager::RecycleLoader(const Handle& ret) { checkedLoader().RecycleLoader(ret); }
void ResourcesManager::UnLoadResource(const std::shared_ptr<engine::AssetObject>& obj) {
  checkedLoader().UnloadResources(obj);
}
void ResourcesManager::UnloadResourceByName(const std::string& name) { checkedLoader().UnloadBundleByName(name); }
void ResourcesManager::Release() { checkedLoader().Release(); }

void ResourcesManager::OnUpdate() {
  ResourcesLoaderBase& loader = checkedLoader();
  // No unload-unused operation is ever started here, so step 1 has nothing to wait for.
  loader.OnUpdate();
  m_theQueue.UpdateWaitResources();
  // Last to first by index: a callback run above may have appended processors.
  for (size_t i = _processorList.size(); i > 0;) {
    --i;
    // The list may have shrunk since the last round. If i is 4 and only 2 processors are left, i
    // becomes 2 and the next round looks at index 1.
    if (i >= _processorList.size()) {
      i = _processorList.size();
      continue;
    }
    // A copy of the pointer, since erasing the list and map entries may drop the other references
    // while p is still in use.
    auto p = _processorList[i];
    if (!p->isReady()) continue;
    _processorList.erase(_processorList.begin() + static_cast<std::ptrdiff_t>(i));
    auto it = _idToProcessor.find(p->id);
    // Removes the id only if it still leads to this processor.
    if (it != _idToProcessor.end() && it->second == p) _idToProcessor.erase(it);
    if (p->m_queue) p->m_queue->RemoveAyncObject(p.get());
    p->m_queue = nullptr;
    // Comes last: once in the pool, the processor may be handed out again, so no list, map or
    // queue may still refer to it.
    recycleProcessor(p);
  }
}

// ---------------------------------------------------------------------------------------
// AyncLoadProcessor

namespace {
// Gives the handle back and marks the processor ready when the scope ends, also by an error.
struct FinishGuard {
  ResourcesManager::AyncLoadProcessor& p;
  const ResourcesManager::Handle& h;
  ~FinishGuard() {
    p.m_isReady = true;
    try {
      // The loader is fetched at this moment, because the callback may have replaced it or reset
      // the manager.
      if (auto& loader = ResourcesManager::instance().loader()) loader->RecycleLoader(h);
    } catch (...) {
      // A failing give-back must not replace the callback's error.
    }
  }
};
}  // namespace

void ResourcesManager::AyncLoadProcessor::updateForItem(const Handle& h) {
  FinishGuard guard{*this, h};
  // Held locally so that the asset survives whatever the callbacks do to the handle, which goes
  // back to the loader when guard ends.
  std::shared_ptr<engine::AssetObject> asset = h->m_asset;
  if (loadedCB) {
    if (item) item->Obj = asset;
    // The copy keeps the function alive while it runs: a callback that cancels its own load sets
    // loadedCB to null, which would otherwise destroy it mid-call.
    auto cb = loadedCB;
    cb(item);
  }
  if (loadedCB2) {
    auto cb = loadedCB2;
    cb(fileName, asset);
  }
}

// Follows the same path as a successful load but delivers null, so callers hear about a failure
// through the callback they already have.
void ResourcesManager::AyncLoadProcessor::updateForBadResource(const Handle& h) {
  FinishGuard guard{*this, h};
  engine::AssetLogError("async load resources failed " + h->m_relativeFile);
  if (loadedCB) {
    if (item) item->Obj = nullptr;
    auto cb = loadedCB;
    cb(item);
  }
  if (loadedCB2) {
    auto cb = loadedCB2;
    cb(fileName, nullptr);
  }
}

// Clears what belongs to one load before the object serves another. Dropping the callbacks and the
// item also frees whatever the caller captured in them.
void ResourcesManager::AyncLoadProcessor::reset() {
  id = 0;
  m_waitResources.clear();
  m_isReady = false;
  m_queue = nullptr;
  loadedCB = nullptr;
  loadedCB2 = nullptr;
  item.reset();
  fileName.clear();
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

// The handle is cleared at once but reaches the pool only in flushRecycled, so until then it
// cannot be handed out for a new load.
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
  // A null handle is accepted and queued as well; deliverCallbacks treats it as finished and
  // reports null.
  Result ret = AsyncLoadResources(relativeFile, ext, assetType, priority, evt);
  const int32_t id = ++nextLoadId_;
  pending_.push_back(Pending{id, std::move(ret), std::move(done)});
  return id;
}

void ResourcesLoaderBase::deliverCallbacks() {
  if (pending_.empty()) return;
  // Callbacks may start new loads; they are delivered at a later tick.
  delivering_.clear();
  // First pass: moves finished loads out in their order. After an erase the next element slides
  // into i, so i must not advance. With A and C done and B not, A and C are delivered and B stays.
  for (size_t i = 0; i < pending_.size();) {
    if (pending_[i].ret && !pending_[i].ret->isDone()) {
      ++i;
      continue;
    }
    delivering_.push_back(std::move(pending_[i]));
    pending_.erase(pending_.begin() + static_cast<std::ptrdiff_t>(i));
  }
  // Second pass works on the separate list, so a callback that adds to pending_ cannot disturb
  // this loop.
  for (Pending& p : delivering_) {
    std::shared_ptr<engine::AssetObject> obj;
    if (p.ret) {
      // Read before RecycleLoader, since recycling may clear the handle. Any end state other than
      // e_loaded leaves obj null, and done still runs so the caller learns of it.
      if (p.ret->m_state == AssetBundleLoadState::e_loaded) obj = p.ret->m_asset;
      RecycleLoader(p.ret);
    }
    if (p.done) p.done(std::move(obj));
  }
  delivering_.clear();
}
