#pragma once
// The editor load mode: AssetDataBaseLoader serves assets straight from the project's asset
// tree through the editor's asset database, and AssetDataLoadManager scans the project
// folders and manifest files to list what each bundle of a build would hold. The asset
// database exists only inside the editor; here (Application::isEditor() is false) every read
// through it yields nothing, so a synchronous load returns null and an asynchronous load
// fails in its first pass. The queue, the caches, the scans, the manifest parsing and the Lua
// source collection work everywhere.
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/Singleton.h"
#include "resources/AssetRecords.h"
#include "resources/AsyncLoaderUpdater.h"
#include "resources/ResourcesManager.h"

class AsyncLoadFromAssetDataBaseResult : public AsyncResourcesLoadResult {
 public:
  std::string m_assetName;
  void reset() override {
    AsyncResourcesLoadResult::reset();
    m_assetName.clear();
  }
};

class AssetDataBaseLoader : public ResourcesLoaderBase {
 public:
  using ResourcesLoaderBase::AsyncLoadResources;

  AssetDataBaseLoader();

  // The queue's limit and handlers; the folders are not used.
  void Init(const std::string& innerPath, const std::string& outerPath, int32_t maxLoadingCnt) override;
  std::shared_ptr<engine::AssetObject> LoadResources(const std::string& relativeFile, const std::string& ext,
                                                     const std::string& assetType, AssetLoadedEvents evt) override;
  Result AsyncLoadResources(const std::string& relativeFile, const std::string& ext, const std::string& assetType,
                            LoadPriority priority, AssetLoadedEvents evt) override;
  std::shared_ptr<engine::AssetObject> LoadSpriteFromAtlas(const std::string& relativeFile, const std::string& ext,
                                                           const std::string& atlas, AssetLoadedEvents evt) override;
  Result AsyncLoadSpriteFromAtlas(const std::string& relativeFile, const std::string& ext, const std::string& atlas,
                                  LoadPriority priority, AssetLoadedEvents evt) override;
  void UnloadResources(const std::shared_ptr<engine::AssetObject>&) override {}
  void UnloadBundleByName(const std::string&) override {}
  void OnUpdate() override;
  void RecycleLoader(const Result& ret) override;
  void Release() override;

  // The asset database's reads: nothing outside the editor.
  static std::shared_ptr<engine::AssetObject> API_load(const std::string& name, const std::string& type);
  static bool API_Contains(const std::string& assetFile);
  // "assets/resource_add/hd/" + the lower-cased relative file after "assets/resource/".
  static std::string GetHDResourcesFile(const std::string& relativeFile);
  // "assets/resource_add/add/" + idx + "/" + that part; nullopt when that folder does not
  // exist in the project.
  static std::optional<std::string> GetAddResourcesFile(const std::string& relativeFile, int32_t idx);

  const AsyncLoaderUpdater& updater() const { return m_loadUpdatrer; }

 private:
  using EditorRet = std::shared_ptr<AsyncLoadFromAssetDataBaseResult>;
  EditorRet allocLoader();
  std::shared_ptr<engine::AssetObject> loadTyped(const std::string& relativeFile, const std::string& ext,
                                                 const std::string& assetType);

  AsyncLoaderUpdater m_loadUpdatrer;
  std::unordered_map<std::string, std::shared_ptr<engine::AssetObject>> m_relativeFileToAsset;
  std::unordered_map<std::shared_ptr<engine::AssetObject>, std::string> m_assetToRelativeFile;
  std::vector<Result> deferred_;  // given back while the queue still held them
};

class AssetDataLoadManager : public Singleton<AssetDataLoadManager> {
 public:
  std::set<std::string> blackHashSet{"IncludeIn.txt", "Shader.txt"};
  std::map<std::string, std::map<std::string, std::string>> assetDataDictionary;
  std::map<std::string, std::map<std::string, ManifestUIData>> assetDataDictionaryType;
  std::set<std::string> blackLoadHashSet{"ToLua", "GameLua", "ProtoLua", "GameConfig", "ResGroup", "Config"};
  std::map<std::string, std::vector<std::string>> _manifestDic;
  std::map<std::string, std::string> _uiPrefabPackageDic;
  std::optional<AssetLuaFiles> ToluaAssets, GameluaAssets, ProtoluaAssets;

  bool IsBlackLoad(const std::string& abName) const { return blackLoadHashSet.count(abName) != 0; }
  // Scans the manifests, the configuration, language and streaming folders and the Lua
  // sources of the project (the application data folder).
  void InitLoadManifest();
  void InitMapPath();
  void InitSoundPath();
  // The text after the last "/" up to the first "."; "" without a "/".
  static std::string GetPathName(const std::string& s);
  std::string GetResPath(const std::string& abName, const std::string& assetName) const;
  const std::map<std::string, std::string>* GetABAssetList(const std::string& abName) const;
  const std::map<std::string, ManifestUIData>* GetABAssetList_Type(const std::string& abName) const;
  // Every short name of abName with its object read through the asset database (null
  // outside the editor); callback(nullptr) when abName is unknown.
  void LoadEditorAsset(const std::string& abName,
                       const std::function<void(const std::map<std::string, std::shared_ptr<engine::AssetObject>>*)>&
                           callback);
  static std::shared_ptr<engine::AssetObject> API_load(const std::string& name, const std::string& type) {
    return AssetDataBaseLoader::API_load(name, type);
  }
  // The text of a streaming-assets file named "Assets/StreamingAssets/..." (a path that must
  // stay inside the streaming-assets folder); nullopt when it cannot be read.
  static std::optional<std::string> GetAssetText(const std::string& assetName);

 private:
  void scanManifestFile(const std::string& path);
  void addTypedFolder(const std::string& folder, const std::string& pattern, bool oneMap, const std::string& mapName,
                      const std::string& prefix, const std::string& type);
};
