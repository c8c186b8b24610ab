#pragma once
// Built-in resources of the application package: one bundle file in the package whose
// entries are named by their path without extension ("GameConfig", "Text/downloadUrl").
// Loaded by path and type, synchronously or asynchronously; UnloadUnusedAssets destroys
// every cached asset (built-in or read from an open bundle) that nothing else holds.
// The same file carries the package's build scenes.
#include <memory>
#include <string>
#include <vector>

#include "engine/assets/AssetBundle.h"
#include "engine/assets/Assets.h"
#include "engine/assets/AsyncOperation.h"

namespace engine {

class ResourceRequest : public AsyncOperation {
 public:
  const std::shared_ptr<AssetObject>& asset() const { return asset_; }

 private:
  friend class Resources;
  bool Step() override;
  void DropResult() override { asset_.reset(); }
  std::string Describe() const override { return "resource '" + path_ + "'"; }
  std::string path_, type_;
  std::shared_ptr<AssetObject> asset_;
};

class Resources {
 public:
  // The built-in resource file's name inside the package data folder.
  static constexpr const char* kBuiltinFileName = "builtin.bundle";

  // Opens the package's built-in resource file; false (with an error line) when it is
  // missing or malformed, in which case every load answers null.
  static bool Mount(const std::string& bundlePath);
  static bool mounted();
  // Mounts <Application::dataPath()>/builtin.bundle when nothing is mounted yet and that
  // file exists (tried once until ResetForTests); every load calls it.
  static void EnsureMounted();
  static void ResetForTests();

  static std::shared_ptr<AssetObject> Load(const std::string& path, const std::string& type = "Object");
  template <class T>
  static std::shared_ptr<T> Load(const std::string& path) {
    return std::dynamic_pointer_cast<T>(Load(path, "Object"));
  }
  // Every asset of the type whose path lies in folder ("" = everything).
  static std::vector<std::shared_ptr<AssetObject>> LoadAll(const std::string& folder, const std::string& type = "Object");
  static std::shared_ptr<ResourceRequest> LoadAsync(const std::string& path, const std::string& type = "Object");
  // Destroys one loaded asset now (it is read again on the next load).
  static void UnloadAsset(const std::shared_ptr<AssetObject>& asset);
  // Finishes at the next tick; returns how many assets it destroyed through count().
  static std::shared_ptr<AsyncOperation> UnloadUnusedAssets();
  // The synchronous sweep behind UnloadUnusedAssets; returns the number destroyed.
  static int UnloadUnusedAssetsNow();

  // The package bundle (for the scene loader); null when nothing is mounted.
  static std::shared_ptr<AssetBundle> packageBundle();
};

}  // namespace engine
