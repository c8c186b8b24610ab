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
#include "resources/AssetType.h"

enum class AssetLoadedEvents : int32_t { none = 0, e_HDHeroInfo = 1, count = 2 };
enum class LoadPriority : int32_t { eLow = 0, eNormal = 1, eHigh = 2 };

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

// What the facade needs of a loader (the bundle loader or the editor loader).
class ResourcesLoaderBase {
 public:
  virtual ~ResourcesLoaderBase() = default;
  // Synchronous load of relativeFile + ext as the engine type; null when not available.
  virtual std::shared_ptr<engine::AssetObject> LoadResources(const std::string& relativeFile, const std::string& ext,
                                                             const std::string& assetType, AssetLoadedEvents evt) = 0;
  // Starts an asynchronous load; done runs once on the main thread with the object (null on
  // failure). Returns the id of the load.
  virtual int32_t AsyncLoadResources(const std::string& relativeFile, const std::string& ext,
                                     const std::string& assetType, LoadPriority priority, AssetLoadedEvents evt,
                                     std::function<void(std::shared_ptr<engine::AssetObject>)> done) = 0;
};

class ResourcesManager {
 public:
  // The single facade, created on first use.
  static ResourcesManager& instance();
  static void ResetForTests();

  void SetLoader(std::shared_ptr<ResourcesLoaderBase> loader) { loader_ = std::move(loader); }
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
