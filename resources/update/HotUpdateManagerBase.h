#pragma once
// HotUpdateManagerBase<T>: the bundle hot update, a single instance per concrete type T. A run
// (StartUpdate) reads the local update list, fetches the server list, rolls back local bundles
// the server no longer lists with the same hash, queues every bundle whose hash differs,
// downloads them one at a time through the DownloadManager queue, verifies each, records each
// accepted bundle in the local update list at once, re-queues failures without limit and calls
// the completion callback (through EventHelper.Do) when nothing is left. Main thread only; the
// list request and the downloads are frame-stepped routines on the root object's host.
//
// No unverified file stands at a final path: a bundle is downloaded to a temporary name beside
// its final one, its MD5 is checked there and only then is it renamed into place. Names from
// the lists are joined under the persistent folder through FileUtils::ContainedPath before
// anything is written or deleted; a refused name counts as a failed download.
//
// A failed list request (error, time-out, a status other than 200, an empty, malformed or
// rootless list) is sent again after kRetryDelay seconds of engine real time, without limit;
// a pass made only of failed names waits as long before it starts.
#include <cstdint>
#include <deque>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/GameUtils.h"
#include "core/HashUtils.h"
#include "core/Services.h"
#include "core/SystemUtils.h"
#include "engine/object/Component.h"
#include "engine/runtime/Coroutine.h"
#include "engine/web/WebRequest.h"
#include "resources/update/BundleFileList.h"
#include "resources/CFileSytem.h"
#include "resources/update/DownloadManager.h"
#include "resources/FileUtils.h"
#include "resources/update/GlobalConstants.h"
#include "resources/LoadTypes.h"

namespace hotupdate {

// Seconds between a failed list request and the next one, and before a pass of failed names.
inline constexpr float kRetryDelay = 1.0f;
// Suffix of the temporary name a bundle is downloaded and verified under.
inline constexpr const char* kVerifySuffix = ".tmp";

// The name of a list request's end state, as logged.
inline const char* RequestStateName(const engine::WebRequest& req) {
  if (req.result() == engine::WebResult::Aborted) return "Aborted";
  const std::string& e = req.error();
  const bool timedOut = e.find("timed out") != std::string::npos || e.find("timeout") != std::string::npos ||
                        e.find("Timeout") != std::string::npos || e.find("stalled") != std::string::npos;
  if (timedOut) return e.find("onnect") != std::string::npos ? "ConnectionTimedOut" : "TimedOut";
  return "Error";
}

// The MD5 of a saved file; "" when it is missing or cannot be read (a read error is logged),
// so that it never matches a list entry.
inline std::string FileMd5(const std::string& path) {
  try {
    return HashUtils::MD5(path);
  } catch (const std::exception& e) {
    GameUtils::LogError("MD5 of " + path + " failed: " + e.what());
    return "";
  }
}

// Called with the verified temporary file and its final path just before the rename; a hook
// that returns false stands for a crash at that moment (tests).
using PublishHook = std::function<bool(const std::string& tempPath, const std::string& finalPath)>;
inline PublishHook& PublishHookForTests() {
  static PublishHook hook;
  return hook;
}

// Renames the verified temporary file onto its final path (same folder, so the final path
// holds the old file or the new one, never a part). False when the rename failed or the test
// hook stopped it; the temporary file is then left as it is.
inline bool Publish(const std::string& tempPath, const std::string& finalPath) {
  if (auto& hook = PublishHookForTests(); hook && !hook(tempPath, finalPath)) return false;
  std::error_code ec;
  std::filesystem::rename(tempPath, finalPath, ec);
  if (ec) {
    GameUtils::LogError("cannot move " + tempPath + " to " + finalPath + ": " + ec.message());
    return false;
  }
  return true;
}

}  // namespace hotupdate

template <class T>
class HotUpdateManagerBase {
 public:
  virtual ~HotUpdateManagerBase() = default;
  HotUpdateManagerBase(const HotUpdateManagerBase&) = delete;
  HotUpdateManagerBase& operator=(const HotUpdateManagerBase&) = delete;

  static T& Instance() {
    if (!instance) instance.reset(new T());
    return *instance;
  }
  // Stops the instance's routines and drops it (tests).
  static void ResetForTests() {
    if (instance) instance->StopRoutines();
    instance.reset();
    hotupdate::PublishHookForTests() = nullptr;
  }

  // Starts one update run and returns at once. Both progress counters start again at 0.
  void StartUpdate(std::function<void()> updateCompleteCallback_) {
    updateCompleteCallback = std::move(updateCompleteCallback_);
    _downLoadServerAddr = GlobalConstants::GetAssetUrl();
    downloadedCount = 0;
    downloadedSize = 0;
    ParseUpdateInnerFileList();
    Start(ServerFileListRoutine());
  }

  int32_t DownloadedCount() const { return downloadedCount; }
  int32_t DownloadSumCount() const { return downloadSumCount; }
  int64_t DownloadSumSize() const { return downloadSumSize; }
  // Accepted bytes plus the bytes received so far of the running download.
  int64_t DownloadedSize() const { return downloadedSize + DownloadManager::Instance().GetCurrentDownloadSize(); }
  // 0 when the sum is 0 or less; never above 1.
  float DownloadProgress() const {
    if (downloadSumCount <= 0) return 0;
    float p = static_cast<float>(downloadedCount) / static_cast<float>(downloadSumCount);
    return p > 1 ? 1.0f : p;
  }
  // 0 when the sum is 0 or less; never above 1 (the running download may be the manifest,
  // whose bytes the sum does not hold).
  float DownloadSizeProgress() const {
    if (downloadSumSize <= 0) return 0;
    float p = static_cast<float>(DownloadedSize()) / static_cast<float>(downloadSumSize);
    return p > 1 ? 1.0f : p;
  }

  // Drops a bundle from the local update list (read again from its file) and saves the list,
  // so that the next run downloads it again: its persistent copy was found corrupt and set
  // aside. Nothing happens for a name the list does not hold.
  void ForgetUpdatedBundle(const std::string& name) {
    ParseUpdateInnerFileList();
    if (!_updateInnerABFileToMd5.Contains(name)) return;
    _updateInnerABFileToMd5.Erase({name});
    SaveUpdateInnerXml();
  }

  // Read-only views for the loading view and tests.
  const OrderedNameMap<std::string>& UpdateInnerFiles() const { return _updateInnerABFileToMd5; }
  const OrderedNameMap<std::string>& ServerFiles() const { return _serverABFileToMd5; }
  int32_t XmlConnectErrorTimes() const { return xmlConnectErrorTimes; }

 protected:
  HotUpdateManagerBase() = default;

  // The URL of one bundle.
  virtual std::string DownloadUrl(const std::string& fileName) = 0;
  // The full path of the local update list.
  virtual std::string UpdateToLocalFileListPath() = 0;
  // The URL of the server list.
  virtual std::string RemoteFileListUrl() = 0;
  // The persistent path of one bundle.
  virtual std::string GetPersistentPath(const std::string& fileName) = 0;
  // The folder GetPersistentPath joins names under (for the containment check).
  virtual std::string GetPersistentRoot() = 0;

  // Deletes the local bundles the server no longer lists with the same hash, forgets them and
  // saves the local update list when anything was removed.
  virtual void CheckRollbackRes() {
    std::vector<std::string> gone;
    for (const auto& [name, md5] : _updateInnerABFileToMd5) {
      const std::string* server = _serverABFileToMd5.Find(name);
      if (!server || *server != md5) gone.push_back(name);
    }
    for (const auto& name : gone)
      if (auto path = ContainedPersistentPath(name)) CFileSytem::DeleteFile(*path);
    _updateInnerABFileToMd5.Erase(gone);
    if (!gone.empty()) SaveUpdateInnerXml();
  }

  // Queues every server bundle whose hash differs from the local one; completes at once when
  // nothing is queued, else starts the download routine.
  virtual void UpdateFile() {
    downloadSumSize = 0;
    for (const auto& [name, md5] : _serverABFileToMd5) {
      const std::string* local = _updateInnerABFileToMd5.Find(name);
      if (local && *local == md5) continue;
      downloadList.push_back(name);
      downloadSumSize += ServerSize(name);
    }
    if (downloadList.empty()) {
      EventHelper::Instance().Do(updateCompleteCallback);
      return;
    }
    downloadSumCount = static_cast<int32_t>(downloadList.size());
    Start(DownloadRoutine());
  }

  // A bundle that is not in the server list ended (the manifest). Returns true when the name
  // goes into the next pass.
  virtual bool OnUnlistedDownloadEnded(const std::string& /*name*/, const std::string& /*tempPath*/,
                                       const std::string& /*finalPath*/, DownloadState state) {
    if (state == DownloadState::Succeed) ++downloadedCount;
    return false;
  }

  // The persistent path of name when it stays under the persistent folder (else logged).
  std::optional<std::string> ContainedPersistentPath(const std::string& name) {
    return FileUtils::ContainedPath(GetPersistentRoot(), name);
  }

  void SaveUpdateInnerXml() {
    std::string why;
    if (!BundleFileList::WriteFileReplacing(UpdateToLocalFileListPath(),
                                            BundleFileList::WriteUpdateInnerFileList(_updateInnerABFileToMd5,
                                                                                     _serverABFileToSize),
                                            &why))
      GameUtils::LogError("SaveUpdateInnerXml failed: " + why);
  }

  // The size the server list gives for name; 0 when it gives none (or does not list name).
  int64_t ListedSize(const std::string& name) const {
    auto it = _serverABFileToListedSize.find(name);
    return it == _serverABFileToListedSize.end() ? 0 : it->second;
  }

  int64_t ServerSize(const std::string& name) const {
    auto it = _serverABFileToSize.find(name);
    return it == _serverABFileToSize.end() ? 0 : it->second;
  }

  // In declared order.
  OrderedNameMap<std::string> _serverABFileToMd5;
  std::unordered_map<std::string, int64_t> _serverABFileToSize;
  std::unordered_map<std::string, int64_t> _serverABFileToListedSize;
  OrderedNameMap<std::string> _updateInnerABFileToMd5;
  std::string _downLoadServerAddr;
  int32_t xmlConnectErrorTimes = 0;
  std::deque<std::string> downloadList;
  int32_t downloadSumCount = 0;
  int32_t downloadedCount = 0;
  int64_t downloadSumSize = 0;
  int64_t downloadedSize = 0;
  std::vector<std::string> downloadFailList;
  std::function<void()> updateCompleteCallback;

 private:
  static inline std::unique_ptr<T> instance;

  void Start(engine::Routine routine) {
    auto host = Services::Root().RoutineHost();
    if (!host) {
      GameUtils::LogError("[ResourcesUpdateManager] no root object to run the update on");
      return;
    }
    host_ = host;
    routines_.push_back(host->StartCoroutine(std::move(routine)));
  }

  void StopRoutines() {
    if (auto host = host_.lock())
      for (const auto& c : routines_) host->StopCoroutine(c);
    routines_.clear();
  }

  void ParseUpdateInnerFileList() {
    _updateInnerABFileToMd5.Clear();
    const std::string text = CFileSytem::ReadAStringFile(UpdateToLocalFileListPath());
    if (text.empty()) {
      GameUtils::Log("ParseUpdateInnerFileList none");
      return;
    }
    std::string why;
    auto entries = BundleFileList::ParseUpdateInnerFileList(text, &why);
    if (!entries) {
      GameUtils::LogError("ParseUpdateInnerFileList error: " + why);
      return;
    }
    for (auto& [name, md5] : *entries) _updateInnerABFileToMd5.Set(name, md5);
  }

  // False when the text is not a usable list (the request then counts as failed).
  bool ParseServerFileList(const std::string& text) {
    _serverABFileToMd5.Clear();
    _serverABFileToListedSize.clear();
    if (text.find_first_not_of(" \t\r\n") == std::string::npos) {
      GameUtils::LogError("ParseServerFileList error,fileList is null");
      return false;
    }
    std::string why;
    auto entries = BundleFileList::ParseServerFileList(text, &why);
    if (!entries) {
      GameUtils::LogError("ParseServerFileList error," + why);
      return false;
    }
    for (const auto& e : *entries) {
      _serverABFileToMd5.Set(e.file, e.md5);
      _serverABFileToSize[e.file] = e.size;
      _serverABFileToListedSize[e.file] = e.listedSize;
    }
    return true;
  }

  void CountListFailure() {
    if (++xmlConnectErrorTimes > 2) xmlConnectErrorTimes = 0;
  }

  // Requests the server list until one is parsed, then rolls back and plans.
  engine::Routine ServerFileListRoutine() {
    for (bool first = true;; first = false) {
      if (!first) co_await engine::WaitForSecondsRealtime{hotupdate::kRetryDelay};
      std::shared_ptr<engine::WebRequest> req = engine::WebRequest::Get(RemoteFileListUrl());
      req->timeout = static_cast<int>(GlobalConstants::HttpTimeOut);
      req->limits().connectTimeout = GlobalConstants::HttpConnectTimeOut;
      req->SetRequestHeader("Cache-Control", "no-cache");
      try {
        req->SendWebRequest();
      } catch (const std::exception& e) {
        GameUtils::LogError("[ResourcesUpdateManager] UpdateCallBack=========Error " + std::string(e.what()));
        CountListFailure();
        continue;
      }
      GameUtils::Log(" [ResourcesUpdateManager] CheckUpdate===========begin=");
      engine::WaitUntil done{[req] { return req->isDone(); }};
      co_await std::move(done);
      const engine::WebResult result = req->result();
      if (result == engine::WebResult::Aborted) co_return;
      if (result != engine::WebResult::Success && result != engine::WebResult::ProtocolError) {
        GameUtils::Log(std::string("[ResourcesUpdateManager] UpdateCallBack=========") +
                       hotupdate::RequestStateName(*req));
        CountListFailure();
        continue;
      }
      GameUtils::Log(" [ResourcesUpdateManager] UpdateCallBack----------response.StatusCode----" +
                     std::to_string(req->responseCode()));
      if (req->responseCode() != 200 || !ParseServerFileList(req->text())) {
        CountListFailure();
        continue;
      }
      CheckRollbackRes();
      UpdateFile();
      co_return;
    }
  }

  // Downloads the queued names pass after pass until a pass has no failures.
  engine::Routine DownloadRoutine() {
    while (true) {
      while (!downloadList.empty()) {
        const std::string name = downloadList.front();
        downloadList.pop_front();
        auto finalPath = ContainedPersistentPath(name);
        if (!finalPath) {
          downloadFailList.push_back(name);
          continue;
        }
        const std::string tempPath = *finalPath + hotupdate::kVerifySuffix;
        std::shared_ptr<DownloadTask> task =
            DownloadManager::Instance().Download(DownloadUrl(name), tempPath, ListedSize(name));
        engine::WaitUntil ended{[task] {
          return task->state == DownloadState::Succeed || task->state == DownloadState::Fail;
        }};
        co_await std::move(ended);
        if (!_serverABFileToMd5.Contains(name)) {
          if (OnUnlistedDownloadEnded(name, tempPath, *finalPath, task->state)) downloadFailList.push_back(name);
          continue;
        }
        if (!AcceptListed(name, tempPath, *finalPath, task->state)) downloadFailList.push_back(name);
      }
      if (downloadFailList.empty()) break;
      for (auto& n : downloadFailList) downloadList.push_back(std::move(n));
      downloadFailList.clear();
      co_await engine::WaitForSecondsRealtime{hotupdate::kRetryDelay};
    }
    EventHelper::Instance().Do(updateCompleteCallback);
  }

  // A listed bundle ended: verified and moved into place (true), or deleted (false).
  bool AcceptListed(const std::string& name, const std::string& tempPath, const std::string& finalPath,
                    DownloadState state) {
    if (state != DownloadState::Succeed) {
      CFileSytem::DeleteFile(tempPath);
      return false;
    }
    const std::string expected = *_serverABFileToMd5.Find(name);
    if (hotupdate::FileMd5(tempPath) != expected) {
      GameUtils::LogError("Download File MD5 not match,fileName ==" + name);
      CFileSytem::DeleteFile(tempPath);
      return false;
    }
    if (!hotupdate::Publish(tempPath, finalPath)) return false;
    ++downloadedCount;
    downloadedSize += ServerSize(name);
    _updateInnerABFileToMd5.Set(name, expected);
    SaveUpdateInnerXml();
    return true;
  }

  std::weak_ptr<engine::MonoBehaviour> host_;
  std::vector<engine::Coroutine> routines_;
};
