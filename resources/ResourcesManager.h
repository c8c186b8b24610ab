#pragma once
// ResourcesManager: the single bundle facade and its typed loads. The facade forwards to the
// active loader (ResourcesLoaderBase); LoadResource<T> and AsyncLoadResource<T> are the typed
// forms over the loader's by-type-name operations.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "engine/assets/AssetBundle.h"
#include "engine/assets/Assets.h"
#include "resources/AssetBundleLoader.h"
#include "resources/AssetType.h"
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

class ResourcesManager {
 public:
  // The single facade, created on first use.
  static ResourcesManager& instance();
  static void ResetForTests();

  void SetLoader(std::shared_ptr<ResourcesLoaderBase> loader) { loader_ = std::move(loader); }
  // Creates the loader of the global load mode (the editor loader in Editor mode, the bundle
  // loader otherwise) over the path table's folders, with at most maxLoadingCnt loads in
  // flight.
  void Init(int32_t maxLoadingCnt);
  // The per-frame tick of the active loader.
  void OnUpdate();
  const std::shared_ptr<ResourcesLoaderBase>& loader() const { return loader_; }

  // Null without a loader.
  std::shared_ptr<engine::AssetObject> LoadResource(const std::string& path, const std::string& ext,
                                                    const std::string& assetType, AssetLoadedEvents evt);
  // Starts the load; cb receives loadAssetItem with Obj set (null on failure). -1 without a
  // loader (cb then runs at once with a null object).
  int32_t AsyncLoadResource(const std::string& path, const std::string& ext, const std::string& assetType,
                            const std::shared_ptr<LoadAssetItem>& loadAssetItem, LoadPriority priority,
                            std::function<void(const std::shared_ptr<LoadAssetItem>&)> cb, AssetLoadedEvents evt);

  // path + ext as T; null when it cannot be loaded or is not a T.
  template <class T>
  std::shared_ptr<T> LoadResource(const std::string& path, const std::string& ext, AssetLoadedEvents evt) {
    return std::dynamic_pointer_cast<T>(LoadResource(path, ext, AssetTypeNameOf<T>::value, evt));
  }
  // The load id is dropped.
  template <class T>
  void AsyncLoadResource(const std::string& path, const std::string& ext,
                         const std::shared_ptr<LoadAssetItem>& loadAssetItem, LoadPriority priority,
                         std::function<void(const std::shared_ptr<LoadAssetItem>&)> cb, AssetLoadedEvents evt) {
    (void)AsyncLoadResource(path, ext, AssetTypeNameOf<T>::value, loadAssetItem, priority, std::move(cb), evt);
  }

 private:
  std::shared_ptr<ResourcesLoaderBase> loader_;
};
