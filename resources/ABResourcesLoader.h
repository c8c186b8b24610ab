#pragma once
// ABResourcesLoader: the bundle implementation of the facade's loader interface. It turns a
// relative resource file and an extension into a bundle and an asset name, serves regular
// content through the AssetBundleLoader, and serves on-demand content by first waiting for
// the download of the bundles it needs (through the remote-resource manager). Main thread.
#include <list>
#include <map>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "core/Pool.h"
#include "resources/AssetBundleLoader.h"
#include "resources/ResourcesManager.h"

namespace AssetBundleSystem {

class ABResourcesLoader : public ResourcesLoaderBase {
 public:
  using ResourcesLoaderBase::AsyncLoadResources;
  using LoadRet = std::shared_ptr<ASyncLoadFromABResult>;

  ABResourcesLoader();
  ~ABResourcesLoader() override;

  // m_abLoader.Init(outerPath, innerPath, maxLoadingCnt).
  void Init(const std::string& innerPath, const std::string& outerPath, int32_t maxLoadingCnt) override;
  std::shared_ptr<engine::AssetObject> LoadResources(const std::string& relativeFile, const std::string& ext,
                                                     const std::string& assetType, AssetLoadedEvents evt) override;
  Result AsyncLoadResources(const std::string& relativeFile, const std::string& ext, const std::string& assetType,
                            LoadPriority priority, AssetLoadedEvents evt) override;
  // The sprite only when the object read is exactly a sprite.
  std::shared_ptr<engine::AssetObject> LoadSpriteFromAtlas(const std::string& relativeFile, const std::string& ext,
                                                           const std::string& atlas, AssetLoadedEvents evt) override;
  Result AsyncLoadSpriteFromAtlas(const std::string& relativeFile, const std::string& ext, const std::string& atlas,
                                  LoadPriority priority, AssetLoadedEvents evt) override;
  void UnloadResources(const std::shared_ptr<engine::AssetObject>& assetObj) override;
  void UnloadBundleByName(const std::string& n) override;
  void OnUpdate() override;
  void RecycleLoader(const Result& ret) override;
  void Release() override {}
  void SetLoadingTaskCnt(int32_t cnt) override;

  AssetBundleLoader& abLoader() { return *m_abLoader; }
  size_t loadingCount() const { return m_loadingResult.size(); }
  size_t downloadCount() const { return m_downLoadReq.size(); }

  static inline const std::string SpriteType = "Sprite";

 private:
  struct Resolved {
    std::string relativeFile;  // lower case
    std::string assetName;
    std::optional<std::string> remote;
    bool download = false;  // on-demand content not downloaded yet
    std::string bundle;
    std::string nameInBundle;
  };
  Resolved resolve(const std::string& relativeFile, const std::string& ext, const std::string* atlas);
  std::shared_ptr<engine::AssetObject> syncLoad(const std::string& relativeFile, const std::string& ext,
                                                const std::string& assetType, const std::string* atlas,
                                                AssetLoadedEvents evt);
  Result asyncLoad(const std::string& relativeFile, const std::string& ext, const std::string& assetType,
                   const std::string* atlas, LoadPriority priority, AssetLoadedEvents evt);
  LoadRet allocLoader();
  void startInner(const LoadRet& ret, const std::string& assetType, LoadPriority priority);

  using WaitSet = std::unordered_set<LoadRet>;
  std::shared_ptr<AssetBundleLoader> m_abLoader;
  std::vector<LoadRet> m_loadingResult;
  std::list<std::shared_ptr<DownLoadRequest>> m_downLoadReq;
  std::map<DownLoadRequest*, std::shared_ptr<WaitSet>> m_downLoadReqToLoadRet;
  std::map<ASyncLoadFromABResult*, std::shared_ptr<DownLoadRequest>> m_loadRetToDownloadReq;
  HashSetPool<LoadRet> _setPool;
  std::vector<LoadRet> scratch_;
};

}  // namespace AssetBundleSystem
