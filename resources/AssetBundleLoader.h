#pragma once
// AssetBundleLoader: opens asset bundles with their manifest dependencies, reads assets from
// them synchronously or through a bounded priority queue, keeps one record per open bundle
// with a reference count, and closes a bundle with all its objects when its last reference
// goes. Main thread only.
//
// References: every load that yields an object holds exactly one reference on its bundle
// (and, through the record, one on each open dependency) until the object is given back with
// UnloadAsset. A load that yields nothing holds nothing: a synchronous load of a missing
// asset gives its reference back at once, and a bundle it opened for nothing is closed.
//
// Asynchronous requests for a bundle already queued are merged into one result with a holder
// count; the bundle is read once. Results and their asset entries come from pools of 100.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/Pool.h"
#include "engine/assets/AssetBundle.h"
#include "engine/assets/Assets.h"
#include "resources/AssetBundleLoadInfo.h"
#include "resources/AsyncLoaderUpdater.h"

namespace AssetBundleSystem {

class AssetBundleLoader;
class ABResourcesLoader;

// One asynchronous read of one bundle and of the assets wanted from it.
class AsyncLoadAssetResult : public AsyncLoadResult {
 public:
  enum class LoadStage : int32_t { None = 0, LoadingAssetBundle = 1, LoadingAsset = 2 };

  class AssetToLoad : public INoKeyPoolObj {
   public:
    std::string m_assetName;
    std::string m_assetType;
    std::shared_ptr<engine::AssetBundleRequest> m_assetReq;
    std::shared_ptr<engine::AssetObject> m_asset;
    void reset() override;

   private:
    friend class AssetBundleLoader;
    friend class AsyncLoadAssetResult;
    int32_t wanted_ = 0;     // requests that name this asset and still hold the result
    bool finished_ = false;  // the read ended (with or without an object)
  };

  static StackObjPool& s_assetToLoadPool();
  static std::shared_ptr<AssetToLoad> AllocAssetToLoad();

  std::string m_realFile;
  LoadStage m_loadStage = LoadStage::None;
  std::shared_ptr<engine::AssetBundleCreateRequest> m_abReq;
  std::shared_ptr<engine::AssetBundle> m_ab;
  // The wanted assets, by asset name (a handful per result, so a flat list).
  std::vector<std::shared_ptr<AssetToLoad>> m_assetsToLoad;

  // The object read for assetName; null when it is not wanted or not read.
  std::shared_ptr<engine::AssetObject> GetAsset(const std::string& assetName) const;
  AssetToLoad* Find(const std::string& assetName) const;
  void reset() override;
};

// Callbacks of the load events delivered after on-demand downloads, one slot per
// AssetLoadedEvents key.
using AssetLoadEvent = std::function<void(const std::string& relativeFile, const std::string& remoteFile,
                                          const std::shared_ptr<engine::AssetObject>& asset, bool bSuccessed)>;

class AssetsEventDispatcher {
 public:
  // Adds the callback to the key's slot; returns its id for removal. ArgumentOutOfRange for a
  // key outside none … e_HDHeroInfo.
  int32_t addEventListener(AssetLoadedEvents key, AssetLoadEvent _event);
  // Removes the callback id from the key's slot; logs "没有这个事件定义:" + key when the slot is
  // empty. ArgumentOutOfRange for a key outside the slots.
  void removeEventListener(AssetLoadedEvents key, int32_t id);
  // False for a key outside 0 … 1 or an empty slot; else calls the slot's callbacks.
  bool dispatchEvent(int32_t key, const std::string& relativeFile, const std::string& remoteFile,
                     const std::shared_ptr<engine::AssetObject>& asset, bool bSuccessed);
  size_t listenerCount(AssetLoadedEvents key) const;

 private:
  struct Listener {
    int32_t id;
    AssetLoadEvent fn;
  };
  static size_t Slot(AssetLoadedEvents key);
  std::array<std::vector<Listener>, static_cast<size_t>(AssetLoadedEvents::count)> events;
  int32_t nextId_ = 0;
};

class AssetBundleLoader {
 public:
  using Result = std::shared_ptr<AsyncLoadAssetResult>;

  AssetBundleLoader();
  ~AssetBundleLoader();
  AssetBundleLoader(const AssetBundleLoader&) = delete;
  AssetBundleLoader& operator=(const AssetBundleLoader&) = delete;

  // The persistent and in-package bundle folders, the queue's limit; opens the manifest.
  void Init(const std::string& outerPath, const std::string& innerPath, int32_t maxProcessing);
  // Logs "max ab loading cnt {0}" and sets the queue's limit.
  void SetLoadingTaskCnt(int32_t cnt);

  // The asset, or null when the bundle or the asset is not available. t is the engine type name.
  std::shared_ptr<engine::AssetObject> LoadAsset(const std::string& relativeFile, const std::string& assetName,
                                                 const std::string& t);
  // Never null; the caller holds the result until it gives it back with recycleLoadRet.
  Result LoadAssetAsync(const std::string& relativeFile, const std::string& assetName, const std::string& t,
                        LoadPriority eLoadPriority);
  // Gives back one load of the object; unloadAB is ignored.
  void UnloadAsset(const std::shared_ptr<engine::AssetObject>& assetObj, bool unloadAB);
  // Gives back one reference of the bundle n.
  void UnloadBundleByName(const std::string& n);
  // Gives back one holder of a result. assetName names the asset that holder wanted (when
  // known), so an abandoned request takes no reference when the read ends.
  void recycleLoadRet(const Result& loader, const std::string* assetName = nullptr);

  // Advances the queue, then returns this frame's reset results to the pool.
  void OnUpdate();
  void ReloadManifest();
  // The manifest's content hash of the bundle; nullopt without a manifest or for a bundle the
  // manifest does not know.
  std::optional<std::string> GetAssetBundleHash(const std::string& abName) const;

  const AssetBundleSystem::RelativeFileToInfo& RelativeFileToInfo() const { return *_relataveFileToInfo; }
  const std::shared_ptr<engine::AssetBundleManifest>& manifest() const { return _manifest; }
  const AsyncLoaderUpdater& updater() const { return _updater; }
  size_t pooledResults() const { return _loadRetPool.Count(); }
  bool IsLocked(const std::string& relativeFile) const { return _lockedAssetBundleFile.count(relativeFile) != 0; }
  // The record that holds a handed-out object, or null.
  std::shared_ptr<AssetBundleLoadInfo> InfoOf(const std::shared_ptr<engine::AssetObject>& obj) const;

  // The scrambled bundles, opened through the unscrambling stream.
  static const std::set<std::string>& ScrambledBundles();

  // Clears the shared pool of asset entries.
  static void ResetForTests();

 private:
  std::shared_ptr<AssetBundleLoadInfo> _loadAssetBundle(const std::string& relativeFile);
  std::shared_ptr<engine::AssetBundle> openSync(const std::string& file, const std::string& relativeFile);
  // The stored bytes of the named asset of a bundle file fail their check (or the file is no
  // bundle at all); false for an absent name or a file that cannot be read now.
  bool EntryCorrupt(const std::string& file, const std::string& relativeFile, const std::string& assetName) const;
  // A file under the persistent bundle folder.
  bool IsPersistentCopy(const std::string& file) const;
  // Deletes a persistent copy that was refused (it does not open, or an asset it lists cannot
  // be read) and makes the hot update forget it, so that the package's copy or a new download
  // is used. False for a package file or when it cannot be deleted.
  bool SetAside(const std::string& relativeFile, const std::string& file);
  // Starts ret again on the package's copy of its bundle (after its persistent copy was set
  // aside), dropping whatever was read; false when that read cannot start.
  bool RestartFromPackage(const Result& ret);
  void registerObject(const std::shared_ptr<AssetBundleLoadInfo>& rec, const std::string& name,
                      const std::shared_ptr<engine::AssetObject>& obj, int32_t loads);
  void closeWalk(const std::shared_ptr<AssetBundleLoadInfo>& rec);
  Result allocResult();
  void addToRecycle(const Result& ret);

  bool doLoad(const Result& ret);
  bool updateLoadRet(const Result& ret);
  void addToCache(const Result& ret);
  void onLoadFailed(const Result& ret);
  bool _loadAssetFromAssetBundleAsync(const Result& ret);
  bool _loadAssetBundleAsync(const Result& ret);

  std::string _outerPath;
  std::string _innterPath;
  AsyncLoaderUpdater _updater;
  std::shared_ptr<engine::AssetBundleManifest> _manifest;
  std::shared_ptr<AssetBundleSystem::RelativeFileToInfo> _relataveFileToInfo;
  std::unordered_map<std::shared_ptr<engine::AssetObject>, std::shared_ptr<AssetBundleLoadInfo>> _assetToInfo;
  std::unordered_map<std::string, std::shared_ptr<engine::AssetBundleCreateRequest>> _lockedAssetBundleFile;
  StackObjPool _loadRetPool{100};
  std::unordered_map<std::string, std::vector<std::string>> _asyncDepsBundles;
  std::vector<Result> _toRecycle;
  std::function<void(AssetBundleLoadInfo&)> onClose_;
};

// The result the bundle resources loader hands to callers: one asset of one bundle, waiting
// on an inner result of the bundle loader.
class ASyncLoadFromABResult : public AsyncResourcesLoadResult {
 public:
  std::string m_assetName;
  std::string m_abRelativeFile;
  std::shared_ptr<AsyncLoadAssetResult> m_result;
  // Held weakly: a result the caller keeps may outlive its loader.
  std::weak_ptr<AssetBundleLoader> m_abLoader;
  // Gives back its holder of m_result, then the base reset.
  void reset() override;

 private:
  friend class ABResourcesLoader;
  bool inLoading_ = false;  // in the loader's list of results under way
};

}  // namespace AssetBundleSystem
