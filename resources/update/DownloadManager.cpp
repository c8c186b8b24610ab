/*
 * Feeds queued file downloads one by one to a single downloader; a task leaves the queue at
 * hand-over, so from then on the caller follows it through the shared pointer that Download
 * returned.
 */
#include "resources/update/DownloadManager.h"

std::shared_ptr<DownloadTask> DownloadManager::Download(const std::string& url, const std::string& savePath,
                                                        int64_t expectedSize) {
  auto task = std::make_shared<DownloadTask>();
  task->url = url;
  task->savePath = savePath;
  // A negative size becomes 0, the mark for no listed size.
  task->expectedSize = expectedSize > 0 ? expectedSize : 0;
  task->state = DownloadState::None;
  waitTaskQueue.push_back(task);
  return task;
}

void DownloadManager::OnUpdate() {
  if (downLoader.IsLoad()) {
    downLoader.OnUpdate();
    // The tick that finishes a transfer starts nothing; the next task waits for the following one.
    return;
  }
  if (waitTaskQueue.empty()) return;
  std::shared_ptr<DownloadTask> task = waitTaskQueue.front();
  waitTaskQueue.pop_front();
  downLoader.Load(task);
}

int64_t DownloadManager::GetCurrentDownloadSize() const {
  return downLoader.IsLoad() ? downLoader.DownloadedSize() : 0;
}

float DownloadManager::GetDownloadProgress(const std::set<std::string>& fileList) const {
  if (!downLoader.IsLoad()) return 0.0f;
  for (const auto& name : fileList) {
    float p = downLoader.GetProgress(name);
    if (p > 0) return p;
  }
  return 0.0f;
}
