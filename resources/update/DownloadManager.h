#pragma once
// DownloadManager: the single queue of file downloads of the bundle pipeline. The bundle hot
// update and the on-demand bundles queue DownloadTasks and poll their state; one
// NewDownloader serves them strictly in order, one at a time, from the per-frame tick.
// Main thread only.
#include <cstdint>
#include <deque>
#include <memory>
#include <set>
#include <string>

#include "core/Singleton.h"
#include "resources/LoadTypes.h"
#include "resources/update/NewDownloader.h"

// One queued file download: the state goes None -> Downloading (-> Retry -> Downloading)
// -> Succeed or Fail; callers treat Succeed and Fail as final.
class DownloadTask {
 public:
  std::string url;
  std::string savePath;  // full path of the file to write
  DownloadState state = DownloadState::None;
  int32_t downloadFailCount = 0;
  // The size the file's list gives (0: none). A body that passes it fails the attempt at once;
  // without it the reply's Content-Length bounds the body.
  int64_t expectedSize = 0;
};

class DownloadManager : public Singleton<DownloadManager> {
 public:
  std::deque<std::shared_ptr<DownloadTask>> waitTaskQueue;
  NewDownloader downLoader;

  // Queues a task in state None and returns it; expectedSize is the listed size (0: none).
  std::shared_ptr<DownloadTask> Download(const std::string& url, const std::string& savePath,
                                         int64_t expectedSize = 0);
  // Per-frame tick: lets a busy downloader advance, else starts the next queued task (at most
  // one per frame).
  void OnUpdate();
  // Bytes received of the running task; 0 when idle.
  int64_t GetCurrentDownloadSize() const;
  // 0 when idle; else the first positive progress the downloader reports for a name of the set.
  float GetDownloadProgress(const std::set<std::string>& fileList) const;

  // Drops the queue and any running transfer (its temporary file is deleted).
  static void ResetForTests() { Singleton<DownloadManager>::ResetForTests(); }
};
