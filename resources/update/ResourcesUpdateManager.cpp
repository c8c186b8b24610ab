/*
 * Fills in what the general update algorithm leaves open for this client: where files come from,
 * where they are saved and how the bundle manifest is treated. Addresses and paths are built anew
 * on each call from the client version and the shared CPathManager. The overrides for rollback and
 * for the update pass do their manifest step first and then hand over to the base class. Copying
 * the code bundles out of the package is a separate step that uses none of the download state.
 */
#include "resources/update/ResourcesUpdateManager.h"

#include <exception>
#include <filesystem>
#include <system_error>

#include "core/GameUtils.h"
#include "core/Singleton.h"
#include "resources/CPathManager.h"
#include "resources/ResourcesManager.h"

namespace {

// An empty function means that no replacement is set, and ReloadManifest then goes to the real
// facade.
std::function<void()>& ReloadOverride() {
  static std::function<void()> f;
  return f;
}

CPathManager& Paths() { return Singleton<CPathManager>::Instance(); }

const char* StateName(DownloadState s) {
  switch (s) {
    case DownloadState::None: return "None";
    case DownloadState::Downloading: return "Downloading";
    case DownloadState::Retry: return "Retry";
    case DownloadState::Succeed: return "Succeed";
    case DownloadState::Fail: return "Fail";
  }
  return "None";
}

// A standard exception from the reload ends here as a log line, so OnUnlistedDownloadEnded still
// returns its verdict to the caller.
void ReloadManifest() {
  try {
    if (auto& f = ReloadOverride()) {
      f();
      return;
    }
    ResourcesManager::instance().ReloadManifest();
  } catch (const std::exception& e) {
    GameUtils::LogError(std::string("ReloadManifest failed: ") + e.what());
  }
}

}  // namespace

void ResourcesUpdateManager::SetReloadManifestForTests(std::function<void()> reload) {
  ReloadOverride() = std::move(reload);
}

// Nothing is put between the server address and the version, so the address must already end with
// a slash.
std::string ResourcesUpdateManager::DownloadUrl(const std::string& fileName) {
  return _downLoadServerAddr + GlobalConstants::ClientVersion + "/" + Paths().assetRootDir + "/" + fileName;
}

std::string ResourcesUpdateManager::RemoteFileListUrl() {
  return _downLoadServerAddr + GlobalConstants::ClientVersion + "/" + Paths().assetRootDir + "/assets/" +
         Paths().innerFileList;
}

std::string ResourcesUpdateManager::UpdateToLocalFileListPath() { return Paths().updateInnerFileList; }

std::string ResourcesUpdateManager::GetPersistentPath(const std::string& fileName) {
  return Paths().outerResourcesPath + "/" + fileName;
}

std::string ResourcesUpdateManager::GetPersistentRoot() { return Paths().outerResourcesPath; }

void ResourcesUpdateManager::CheckRollbackRes() {
  CFileSytem::DeleteFile(GetPersistentPath(Paths().assetbundlesManifest));
  HotUpdateManagerBase::CheckRollbackRes();
}

void ResourcesUpdateManager::UpdateFile() {
  downloadList.push_back(Paths().assetbundlesManifest);
  HotUpdateManagerBase::UpdateFile();
}

// Returns true to ask for another pass, which happens only for the manifest. It covers a failed
// download as well as a finished one that Publish could not move into place.
bool ResourcesUpdateManager::OnUnlistedDownloadEnded(const std::string& name, const std::string& tempPath,
                                                     const std::string& finalPath, DownloadState state) {
  const bool manifest = name == Paths().assetbundlesManifest;
  bool again = false;
  if (state == DownloadState::Succeed && hotupdate::Publish(tempPath, finalPath)) {
    ++downloadedCount;
  } else if (manifest) {
    // Whatever was saved goes before the reload, so the facade never reads a partial manifest.
    CFileSytem::DeleteFile(tempPath);
    CFileSytem::DeleteFile(finalPath);
    again = true;
  }
  if (manifest) ReloadManifest();
  GameUtils::Log("#UpdateLog# not in _serverABFileList, fileName ==" + name + ",task.state == " + StateName(state));
  return again;
}

void ResourcesUpdateManager::CopyCodeRes() {
  for (const auto& [p, one] : assets) {
    (void)one;
    const std::string dst = Paths().outerResourcesPath + "/" + p;
    if (FileUtils::Exists(dst)) continue;
    const std::string src = Paths().innerResourcesPath + "/" + p;
    const std::string part = dst + hotupdate::kVerifySuffix;
    // A leftover from an interrupted run would pass the existence test after the copy, so it is
    // removed first.
    FileUtils::DeleteFile(part);
    // The in-package folder is read as a file URL, as on the device.
    FileUtils::CopyResWww(src.find("://") == std::string::npos ? "file://" + src : src, part);
    if (FileUtils::Exists(part)) {
      // With an error code the rename does not throw, so one failed move is logged and the loop
      // goes on to the next bundle.
      std::error_code ec;
      std::filesystem::rename(part, dst, ec);
      if (ec) {
        GameUtils::LogError("cannot move " + part + " to " + dst + ": " + ec.message());
        FileUtils::DeleteFile(part);
      }
    }
    GameUtils::Log("拷贝。" + src);
  }
}
