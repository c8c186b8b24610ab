#pragma once
// RemoteResourcesManager: the on-demand remote bundles. It keeps the server's description of
// them ("filelist_add.xml": which assets live in which remote file, the bundles each remote
// file needs, the background download plan and every bundle's MD5), the list of remote
// bundles already present in the persistent folder ("local_filelist.xml"), the download
// requests of assets waiting for their bundles, and the routine that downloads missing
// bundles one at a time through the download queue, verifies each against the list's MD5 and
// records it. Formats in engine/assets/FORMATS.md. Main thread only.
//
// The bundle resources loader asks it through IRemoteResourcesManager (Register attaches it
// to the resources facade). Until a list has been read nothing is remote.
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include <pugixml.hpp>

#include "engine/runtime/Coroutine.h"
#include "resources/update/BundleFileList.h"
#include "resources/RemoteResources.h"

namespace engine {
struct HttpResponse;
}

class RemoteResourcesManager : public IRemoteResourcesManager,
                               public std::enable_shared_from_this<RemoteResourcesManager> {
 public:
  using DownLoadRequest = ::DownLoadRequest;

  // One "ADD" group while the server list is read.
  class DownLoadBlob {
   public:
    int32_t order = 0;
    std::vector<std::string> _filelist;
    void Clear() { _filelist.clear(); }
  };

  static constexpr int32_t maxRetryCnt = 3;
  static inline const std::string kFileListAdd = "filelist_add.xml";

  // The one manager, created on first use.
  static RemoteResourcesManager& Instance();
  static std::shared_ptr<RemoteResourcesManager> Shared();
  // Attaches the manager to the resources facade (used by the next ResourcesManager::Init).
  static void Register();
  static void ResetForTests();
  // The MD5 of a saved bundle file (HashUtils::MD5 unless a test replaces it; a read error
  // raises).
  static void SetFileMd5ForTests(std::function<std::string(const std::string&)> md5);

  // Raised when the lists have been read; the root object answers by running DownLoadWork.
  static inline std::vector<std::function<void()>> OnClientStartDownLoad;

  // ---- the lists ---------------------------------------------------------------------------
  // Reads the local list, remembers both arguments and requests the server list
  // (downloadServerAddr + "assets/filelist_add.xml"); the reply is handled on the main thread.
  void InitFileList(const std::string& downloadServerAddr, const std::string& onLineVersion);
  // Reads the local list and the saved (or in-package) server list, then raises the event.
  void ReadLocalFileList(const std::string& downloadServerAddr);
  // Reads "local_filelist.xml" (duplicates keep the first MD5 and the file is rewritten).
  void LoadLocalFileList();
  // Reads the server list text (nothing for an empty text). A malformed group or an entry
  // naming a relative or remote file again is logged and skipped; the rest is read.
  void ReadFileListAdd(const std::string& text);

  // ---- requests and queries ----------------------------------------------------------------
  std::shared_ptr<DownLoadRequest> DownLoadFile(const std::string& relativeFile, const std::string& assetName,
                                                const std::string& assetType, AssetLoadedEvents msg) override;
  std::shared_ptr<DownLoadRequest> DownLoadFile(const std::string& relativeFile, const std::string& ext,
                                                const std::string& assetType);
  std::optional<std::string> AssetNameToRemoteFile(const std::string& assetName) const override;
  bool IsInLocal(const std::string& remoteFile) const override;
  bool IsHDResource(const std::string& relativeFile) const;
  bool IsAddResource(const std::string& relativeFile) const;
  bool NeedDownLoad(const std::string& relativeAssetName) const;
  bool SingleRemoteAbFileIsInLocal(const std::string& remoteFile) const;
  std::string getUrl(const std::string& ab) const;
  std::string getSaveFile(const std::string& ab) const;

  // ---- the download routine ----------------------------------------------------------------
  // Fetches the bundles of _filesToDownLoad one at a time (front first), then one background
  // bundle per pass while _autoDownload is set; ends at the first pass after Release.
  engine::Routine DownLoadWork();

  // ---- the local list ----------------------------------------------------------------------
  void UpdateLocalFileList(const std::string& ab, const std::string& md5);
  void FlushLocalFileList();
  // Forgets the bundle and deletes its persistent file.
  void DeleteLocalABFile(const std::string& abFile);

  void Release() { exit = true; }
  void ClearData();
  bool enableAutoDownLoad() const { return _autoDownload; }
  void enableAutoDownLoad(bool value) { _autoDownload = value; }

  // In declared order.
  std::unordered_map<std::string, std::string> _relativeFileToRemoteFile;
  std::unordered_map<std::string, std::string> _remoteFileToRelativeFile;
  std::unordered_map<std::string, std::vector<std::string>> _remoteFileToDepABs;
  std::unordered_map<std::string, std::string> _remoteABFileToMd5;
  OrderedNameMap<std::string> _localRemoteABFileToMd5;  // in the order bundles became present
  std::set<std::string> _hdResRemoteFile;
  std::string _downLoadServerAddr;
  std::string _OnLineFileListVersion = "1";
  bool exit = false;
  bool _autoDownload = false;
  std::unordered_map<std::string, std::shared_ptr<DownLoadRequest>> _downloadRequest;
  std::unordered_map<std::string, std::vector<std::shared_ptr<DownLoadRequest>>> _abFileToRequset;
  std::deque<std::string> _filesToDownLoad;
  std::deque<std::string> _filesNeedDownLoad;
  pugi::xml_document _localFilelist_xml;

 private:
  static engine::Routine Work(std::shared_ptr<RemoteResourcesManager> self);
  void OnFileListReply(const engine::HttpResponse& r);
  std::string SavedOrPackageFileList() const;
  void FinishRead(const std::string& text);
  void CompleteRequests(const std::string& ab, bool ok);
  void SaveLocalFileList();
  void RecordEntry(const pugi::xml_node& entry, bool hd, DownLoadBlob* blob);

  uint64_t listRequest_ = 0;
};
