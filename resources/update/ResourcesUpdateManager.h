#pragma once
// ResourcesUpdateManager: the bundle hot update of this client (HotUpdateManagerBase holds the
// algorithm). It fetches {asset server}{client version}/android/assetbundles/... into the
// persistent bundle folder, always downloads the bundle manifest "assetbundles" first (after
// deleting the old one) and copies the two scrambled code bundles out of the package.
//
// The manifest is not in the server list: a finished download of it is moved into place and
// the bundle facade reloads it; a failed one is deleted before the reload (so the facade falls
// back to the in-package manifest, never a partial one) and goes into the next pass.
#include <functional>
#include <map>
#include <string>

#include "resources/update/HotUpdateManagerBase.h"

class ResourcesUpdateManager : public HotUpdateManagerBase<ResourcesUpdateManager> {
 public:
  // The scrambled code bundles, relative bundle path → 1 (read through the unscrambling stream).
  static inline const std::map<std::string, int> assets = {{"assets/resource/lua/gamelua.ab", 1},
                                                           {"assets/resource/configs/battle_project.ab", 1}};
  // The resource ids of those two bundles → 1.
  static inline const std::map<std::string, int> assetsName = {{"GameLua", 1}, {"Battle_Project", 1}};

  // Copies each code bundle from the in-package bundle folder to the persistent one unless it
  // is there already, logging "拷贝。" + source. The copy is written beside its final name and
  // renamed into place, so an interrupted copy never stands as the bundle; a read error copies
  // nothing (the loader then opens the in-package copy and the next start tries again).
  void CopyCodeRes();

  // The bundle facade's manifest reload (ResourcesManager.ReloadManifest unless replaced in tests).
  static void SetReloadManifestForTests(std::function<void()> reload);

 protected:
  friend class HotUpdateManagerBase<ResourcesUpdateManager>;
  ResourcesUpdateManager() = default;

  std::string DownloadUrl(const std::string& fileName) override;
  std::string UpdateToLocalFileListPath() override;
  std::string RemoteFileListUrl() override;
  std::string GetPersistentPath(const std::string& fileName) override;
  std::string GetPersistentRoot() override;
  void CheckRollbackRes() override;
  void UpdateFile() override;
  bool OnUnlistedDownloadEnded(const std::string& name, const std::string& tempPath, const std::string& finalPath,
                               DownloadState state) override;
};
