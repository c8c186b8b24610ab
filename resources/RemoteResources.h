#pragma once
// What the bundle resources loader needs of the remote-resource manager, which knows the
// on-demand content (assets delivered by download after install) and fetches it. The
// manager itself comes with the background downloads; until one is registered, the default
// below answers that nothing is remote and everything is present.
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "resources/LoadTypes.h"

// One on-demand download, shared by every load that needs the same remote file.
class DownLoadRequest {
 public:
  std::string m_assetName;     // the asset name the download serves
  std::string m_relativeFile;  // the caller's relative file
  std::string m_remoteFile;
  std::string m_atlas;  // atlas of a sprite request (set by the loader)
  std::set<std::string> m_fileToDownLoad;
  std::string m_assetType;  // engine type name
  DownloadState m_state = DownloadState::None;
  AssetLoadedEvents m_msg = AssetLoadedEvents::none;
  bool isDone() const { return m_state == DownloadState::Succeed || m_state == DownloadState::Fail; }
};

class IRemoteResourcesManager {
 public:
  virtual ~IRemoteResourcesManager() = default;
  // The remote file holding an on-demand asset, or nullopt for regular content.
  virtual std::optional<std::string> AssetNameToRemoteFile(const std::string& assetName) const = 0;
  // True when every bundle the remote file needs is downloaded.
  virtual bool IsInLocal(const std::string& remoteFile) const = 0;
  // The one download request of the asset's remote file (created on the first call, shared
  // afterwards); null when the asset has no remote entry.
  virtual std::shared_ptr<DownLoadRequest> DownLoadFile(const std::string& relativeFile, const std::string& assetName,
                                                        const std::string& assetType, AssetLoadedEvents msg) = 0;

  // The remote file with the text from its last "." replaced by ".ab" (unchanged when it has
  // no "."); nullopt when the asset is not remote.
  std::optional<std::string> AssetFileToRemoteFileAB(const std::string& assetFile) const;
  // The remote file without the text from its last "."; nullopt when the asset is not remote.
  std::optional<std::string> AssetFileToRemoteRelativeFile(const std::string& assetFile) const;
};

// Nothing is remote; everything is present.
class LocalOnlyRemoteResources : public IRemoteResourcesManager {
 public:
  std::optional<std::string> AssetNameToRemoteFile(const std::string&) const override { return std::nullopt; }
  bool IsInLocal(const std::string&) const override { return true; }
  std::shared_ptr<DownLoadRequest> DownLoadFile(const std::string&, const std::string&, const std::string&,
                                                AssetLoadedEvents) override {
    return nullptr;
  }
};
