#pragma once
// ResourcesManager: the single bundle facade and its typed loads. The facade forwards to the
// active loader (ResourcesLoaderBase); LoadResource<T> and AsyncLoadResource<T> are the typed
// forms over the loader's by-type-name operations.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/assets/AssetBundle.h"
#include "engine/assets/Assets.h"
#include "resources/AssetBundleLoader.h"
#include "resources/AssetType.h"
#include "resources/AsyncObject.h"
#include "core/Global.h"
#include "resources/LoadTypes.h"
#include "resources/RemoteResources.h"

// The result of a load by asset kind.
struct LoadAssetItem {
  std::string FileName;
  std::shared_ptr<engine::AssetObject> Obj;
  AssetType assetType = AssetType::ExcelDataBytesFile;
};

// The engine type name the loaders take for a C++ asset type.
template <class T>
struct AssetTypeNameOf;
template <>
struct AssetTypeNameOf<engine::AssetObject> {
  static constexpr const char* value = "Object";
};
template <>
struct AssetTypeNameOf<engine::TextAsset> {
  static constexpr const char* value = "TextAsset";
};
template <>
struct AssetTypeNameOf<engine::Template> {
  static constexpr const char* value = "GameObject";
};
template <>
struct AssetTypeNameOf<engine::Atlas> {
  static constexpr const char* value = "Atlas";
};
template <>
struct AssetTypeNameOf<engine::AudioClip> {
  static constexpr const char* value = "AudioClip";
};
template <>
struct AssetTypeNameOf<engine::DataAsset> {
  static constexpr const char* value = "ScriptableObject";
};
template <>
struct AssetTypeNameOf<engine::Material> {
  static constexpr const char* value = "Material";
};
template <>
struct AssetTypeNameOf<engine::Sprite> {
  static constexpr const char* value = "Sprite";
};
template <>
struct AssetTypeNameOf<engine::AssetBundleManifest> {
  static constexpr const char* value = "AssetBundleManifest";
};

// The loader interface of the facade: the bundle loader or the editor loader. Asynchronous
// loads hand out pooled results that the caller polls and gives back once (RecycleLoader);
// the callback form wraps them and runs its callback at the tick that finishes the load.
class ResourcesLoaderBase {
 public:
  using Result = std::shared_ptr<AsyncResourcesLoadResult>;

  ResourcesLoaderBase();
  virtual ~ResourcesLoaderBase();
  ResourcesLoaderBase(const ResourcesLoaderBase&) = delete;
  ResourcesLoaderBase& operator=(const ResourcesLoaderBase&) = delete;

  virtual void Init(const std::string& innerPath, const std::string& outerPath, int32_t maxLoadingCnt) = 0;
  // Synchronous load of relativeFile + ext as the engine type; null when not available.
  virtual std::shared_ptr<engine::AssetObject> LoadResources(const std::string& relativeFile, const std::string& ext,
                                                             const std::string& assetType, AssetLoadedEvents evt) = 0;
  // Never null; the caller polls it and gives it back with RecycleLoader.
  virtual Result AsyncLoadResources(const std::string& relativeFile, const std::string& ext,
                                    const std::string& assetType, LoadPriority priority, AssetLoadedEvents evt) = 0;
  // Starts an asynchronous load; done runs once on the main thread, at the tick that finishes
  // it, with the object (null on failure). Returns the id of the load.
  virtual int32_t AsyncLoadResources(const std::string& relativeFile, const std::string& ext,
                                     const std::string& assetType, LoadPriority priority, AssetLoadedEvents evt,
                                     std::function<void(std::shared_ptr<engine::AssetObject>)> done);
  virtual std::shared_ptr<engine::AssetObject> LoadSpriteFromAtlas(const std::string& relativeFile,
                                                                   const std::string& ext, const std::string& atlas,
                                                                   AssetLoadedEvents evt) = 0;
  virtual Result AsyncLoadSpriteFromAtlas(const std::string& relativeFile, const std::string& ext,
                                          const std::string& atlas, LoadPriority priority, AssetLoadedEvents evt) = 0;
  virtual void UnloadResources(const std::shared_ptr<engine::AssetObject>& assetObj) = 0;
  virtual void UnloadBundleByName(const std::string& n) = 0;
  virtual void OnUpdate() = 0;
  virtual void RecycleLoader(const Result& ret) = 0;
  virtual void Release() = 0;
  virtual void SetLoadingTaskCnt(int32_t /*cnt*/) {}

  AssetBundleSystem::AssetsEventDispatcher& EventDispatcher() { return m_assetsDipatcher; }
  // The remote-resource manager; the default answers "not remote, present".
  void SetRemoteResourcesManager(std::shared_ptr<IRemoteResourcesManager> mgr);
  IRemoteResourcesManager& remoteResMgr() const { return *m_remoteResMgr; }

  // The spare results of every loader (100 kept).
  static StackObjPool& s_pool();

 protected:
  // Resets the result and keeps it until the end of the tick (flushRecycled).
  void addToRecycle(const Result& ret);
  // Every result reset this tick back to the pool.
  void flushRecycled();
  // Runs the callbacks of finished callback-form loads and gives their results back; the
  // loaders call it in OnUpdate before flushRecycled.
  void deliverCallbacks();

  std::vector<Result> _toRecycle;
  std::shared_ptr<IRemoteResourcesManager> m_remoteResMgr;
  AssetBundleSystem::AssetsEventDispatcher m_assetsDipatcher;

 private:
  struct Pending {
    int32_t id;
    Result ret;
    std::function<void(std::shared_ptr<engine::AssetObject>)> done;
  };
  std::vector<Pending> pending_;
  std::vector<Pending> delivering_;
  int32_t nextLoadId_ = 0;
};

// The facade. Every operation other than SetLoadingTaskCnt raises InvalidOperationException
// before Init has chosen a loader.
class ResourcesManager {
 public:
  using ItemCallback = std::function<void(const std::shared_ptr<LoadAssetItem>&)>;
  using FileCallback = std::function<void(const std::string&, const std::shared_ptr<engine::AssetObject>&)>;
  using Handle = std::shared_ptr<AsyncResourcesLoadResult>;

  // A callback-form load waiting on its handle in the facade's queue; pooled.
  class AyncLoadProcessor : public IAsyncObject, public INoKeyPoolObj {
   public:
    ItemCallback loadedCB;
    std::shared_ptr<LoadAssetItem> item;
    int32_t id = 0;
    FileCallback loadedCB2;
    std::string fileName;

    // The callbacks run; the handle goes back to the loader and the processor becomes ready
    // even when a callback raises (the error then reaches the caller of the step).
    void updateForItem(const Handle& h) override;
    void updateForBadResource(const Handle& h) override;
    void reset() override;
  };

  // The single facade, created on first use.
  static ResourcesManager& instance();
  static void ResetForTests();

  void SetLoader(std::shared_ptr<ResourcesLoaderBase> loader) { loader_ = std::move(loader); }
  // Creates the loader of mode (the editor loader in Editor mode, the bundle loader
  // otherwise), initialises it and attaches the remote-resource manager.
  void Init(LoadAssetMode mode, const std::string& innerPath, const std::string& outerPath, int32_t maxLoadingCnt);
  // Init with the global load mode and the path table's folders.
  void Init(int32_t maxLoadingCnt);
  // The remote-resource manager attached at Init (null: the loader's inactive default).
  void SetRemoteResourcesManager(std::shared_ptr<IRemoteResourcesManager> mgr) { remote_ = std::move(mgr); }
  // Per-frame step: loader tick, queue step, then the ready processors reclaimed.
  void OnUpdate();
  const std::shared_ptr<ResourcesLoaderBase>& loader() const { return loader_; }
  AsyncObjectQueue& theQueue() { return m_theQueue; }

  // Forwarded to the loader when one exists; nothing before Init.
  void SetLoadingTaskCnt(int32_t cnt);
  void ReloadManifest();

  std::shared_ptr<engine::AssetObject> LoadResource(const std::string& path, const std::string& ext,
                                                    const std::string& assetType, AssetLoadedEvents evt);
  std::shared_ptr<engine::Template> LoadGameObject(const std::string& path, AssetLoadedEvents evt);
  std::shared_ptr<engine::Material> LoadMaterial(const std::string& path);
  std::shared_ptr<engine::AssetObject> LoadSprite(const std::string& path, const std::string& ext,
                                                  const std::string& atlas, AssetLoadedEvents evt);

  // Handle forms: the caller polls the handle and gives it back with RecycleLoader.
  Handle AsyncLoadResource(const std::string& path, const std::string& ext, const std::string& assetType,
                           LoadPriority priority, AssetLoadedEvents evt);
  Handle AsyncLoadGameObject(const std::string& path, LoadPriority priority, AssetLoadedEvents evt);
  Handle AsyncLoadMaterial(const std::string& path, LoadPriority priority);
  Handle AsyncLoadSprite(const std::string& path, const std::string& ext, const std::string& atlas,
                         LoadPriority priority, AssetLoadedEvents evt);

  // Callback forms: the id of the processor (from 1, never reused). cb receives the item with
  // Obj set (null on failure) at the step that finds the load finished.
  int32_t AsyncLoadResource(const std::string& path, const std::string& ext, const std::string& assetType,
                            const std::shared_ptr<LoadAssetItem>& loadAssetItem, LoadPriority priority,
                            ItemCallback cb, AssetLoadedEvents evt);
  int32_t AsyncLoadResource(const std::string& path, const std::string& ext, const std::string& assetType,
                            LoadPriority priority, const std::string& fileName, FileCallback cb2,
                            AssetLoadedEvents evt);
  int32_t AsyncLoadSprite(const std::string& path, const std::string& ext, const std::string& atlas,
                          const std::shared_ptr<LoadAssetItem>& loadAssetItem, ItemCallback cb,
                          LoadPriority priority, AssetLoadedEvents evt);
  // The live processor id stops waiting; its callbacks never run.
  void CancelAsyncLoadProcessor(int32_t id);

  void RecycleLoader(const Handle& ret);
  void UnLoadResource(const std::shared_ptr<engine::AssetObject>& obj);
  void UnloadResourceByName(const std::string& name);
  void Release();

  // path + ext as T; null when it cannot be loaded or is not a T.
  template <class T>
  std::shared_ptr<T> LoadResource(const std::string& path, const std::string& ext, AssetLoadedEvents evt) {
    return std::dynamic_pointer_cast<T>(LoadResource(path, ext, AssetTypeNameOf<T>::value, evt));
  }
  template <class T>
  Handle AsyncLoadResource(const std::string& path, const std::string& ext, LoadPriority priority,
                           AssetLoadedEvents evt) {
    return AsyncLoadResource(path, ext, AssetTypeNameOf<T>::value, priority, evt);
  }
  // The processor id is dropped.
  template <class T>
  void AsyncLoadResource(const std::string& path, const std::string& ext,
                         const std::shared_ptr<LoadAssetItem>& loadAssetItem, LoadPriority priority, ItemCallback cb,
                         AssetLoadedEvents evt) {
    (void)AsyncLoadResource(path, ext, AssetTypeNameOf<T>::value, loadAssetItem, priority, std::move(cb), evt);
  }
  template <class T>
  int32_t AsyncLoadResource(const std::string& path, const std::string& ext, LoadPriority priority,
                            const std::string& fileName, FileCallback cb2, AssetLoadedEvents evt) {
    return AsyncLoadResource(path, ext, AssetTypeNameOf<T>::value, priority, fileName, std::move(cb2), evt);
  }

  std::shared_ptr<AyncLoadProcessor> allocProcessor();
  void recycleProcessor(const std::shared_ptr<AyncLoadProcessor>& p);
  static StackObjPool& asyncLoadProcessorPool();
  size_t LiveProcessorCount() const { return _idToProcessor.size(); }
  bool HasProcessor(int32_t id) const { return _idToProcessor.count(id) > 0; }

 private:
  ResourcesLoaderBase& checkedLoader() const;
  int32_t startProcessor(const Handle& h, std::shared_ptr<AyncLoadProcessor> p);

  std::shared_ptr<ResourcesLoaderBase> loader_;
  std::shared_ptr<IRemoteResourcesManager> remote_;
  AsyncObjectQueue m_theQueue;
  int32_t _nextProcessorID = 1;
  std::vector<std::shared_ptr<AyncLoadProcessor>> _processorList;
  std::unordered_map<int32_t, std::shared_ptr<AyncLoadProcessor>> _idToProcessor;
};
