#pragma once
// Asset bundles: open from a file (sync or async), from memory or from a caller's readable
// seekable stream; list and test names; load one asset or all assets of a type (sync or
// async); unload with or without the loaded objects. A bundle can also hold scenes.
//
// Type names: "Object" (anything), "TextAsset", "GameObject"/"Template", "Material",
// "Texture2D"/"Texture", "Sprite", "Atlas", "AudioClip", "AssetBundleManifest",
// "ScriptableObject"/"DataAsset" or a data asset's record type.
//
// Bad input never crashes and never yields a partly loaded object: the call returns null
// and writes an error line naming the bundle and what is wrong.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/assets/Assets.h"
#include "engine/assets/AsyncOperation.h"
#include "engine/assets/BundleFormat.h"
#include "engine/assets/Stream.h"

namespace engine {

class AssetBundle;

class AssetBundleCreateRequest : public AsyncOperation {
 public:
  const std::shared_ptr<AssetBundle>& assetBundle() const { return bundle_; }

 private:
  friend class AssetBundle;
  bool Step() override;
  void DropResult() override { bundle_.reset(); }
  std::string Describe() const override { return "asset bundle '" + path_ + "'"; }
  std::string path_;
  std::shared_ptr<AssetBundle> bundle_;
};

class AssetBundleRequest : public AsyncOperation {
 public:
  // The (first) asset; null when it could not be loaded.
  std::shared_ptr<AssetObject> asset() const { return assets_.empty() ? nullptr : assets_.front(); }
  const std::vector<std::shared_ptr<AssetObject>>& allAssets() const { return assets_; }

 private:
  friend class AssetBundle;
  bool Step() override;
  void DropResult() override { assets_.clear(); }
  std::string Describe() const override;
  std::weak_ptr<AssetBundle> bundle_;
  std::string source_;  // the bundle's source, for error lines
  bool all_ = false;  // all assets of the type
  std::string name_;
  std::string type_;
  std::vector<std::shared_ptr<AssetObject>> assets_;
};

class AssetBundle : public Object {
 public:
  static std::shared_ptr<AssetBundle> LoadFromFile(const std::string& path);
  static std::shared_ptr<AssetBundleCreateRequest> LoadFromFileAsync(const std::string& path);
  static std::shared_ptr<AssetBundle> LoadFromMemory(std::vector<uint8_t> bytes);
  // The stream stays owned by the bundle until it is unloaded; assets are read from it on
  // demand. label names the source in error lines.
  static std::shared_ptr<AssetBundle> LoadFromStream(std::shared_ptr<Stream> stream, std::string label = "stream");

  static std::vector<std::shared_ptr<AssetBundle>> GetAllLoadedAssetBundles();
  static void UnloadAllAssetBundles(bool unloadAllObjects);
  static void ResetForTests();  // unloads every bundle with its objects

  std::string typeName() const override { return "AssetBundle"; }
  const std::string& source() const { return source_; }

  bool Contains(const std::string& name) const;
  std::vector<std::string> GetAllAssetNames() const;  // every entry except scenes
  std::vector<std::string> GetAllScenePaths() const;
  bool isStreamedSceneAssetBundle() const;

  std::shared_ptr<AssetObject> LoadAsset(const std::string& name, const std::string& type = "Object");
  template <class T>
  std::shared_ptr<T> LoadAsset(const std::string& name) {
    return std::dynamic_pointer_cast<T>(LoadAsset(name, "Object"));
  }
  std::vector<std::shared_ptr<AssetObject>> LoadAllAssets(const std::string& type = "Object");
  std::shared_ptr<AssetBundleRequest> LoadAssetAsync(const std::string& name, const std::string& type = "Object");
  std::shared_ptr<AssetBundleRequest> LoadAllAssetsAsync(const std::string& type = "Object");

  // Reads a scene's object tree; false (with an error line) when absent or malformed.
  bool ReadScene(const std::string& sceneName, nlohmann::ordered_json* tree);
  // Reads a scene's text (checked against its entry checksum); *entryName gets the scene's entry.
  bool ReadSceneText(const std::string& sceneName, std::string* text, std::string* entryName);
  // Finds a scene by its name: the entry name, or its file name without folder and
  // extension ("assets/scenes/home.scene" answers to "Home" and "home").
  const bundle::Entry* FindScene(const std::string& sceneName) const;

  // Closes the bundle. With unloadAllLoadedObjects the objects read from it are destroyed;
  // without, they stay usable.
  void Unload(bool unloadAllLoadedObjects);

  AssetBundle(std::string source, std::unique_ptr<bundle::BundleReader> reader);

  // Cache upkeep for the unused-asset sweep: destroys and drops every cached object that
  // nothing outside the bundle holds; returns how many.
  int ReleaseUnusedObjects();
  // Drops obj from the cache (it was destroyed by an explicit unload).
  void ForgetObject(const AssetObject* obj);

 private:
  static std::shared_ptr<AssetBundle> Open(std::shared_ptr<Stream> stream, const std::string& label);
  std::shared_ptr<AssetObject> LoadEntry(const bundle::Entry& entry);

  std::string source_;
  std::unique_ptr<bundle::BundleReader> reader_;
  std::map<const bundle::Entry*, std::shared_ptr<AssetObject>> loaded_;
};

}  // namespace engine
