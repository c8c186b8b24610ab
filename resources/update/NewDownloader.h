#pragma once
// NewDownloader: the streaming file downloader of the bundle pipeline. It runs one
// DownloadTask at a time through the web driver in 1 MiB fragments, so a large bundle never
// sits in memory, retries a failed task once (from the first byte), and sets the task's final
// state. Main thread only: the driver delivers every callback on the thread that ticks it.
//
// The body is streamed into savePath + ".part" and renamed over savePath only when the reply
// finished with status 200 and every write succeeded; a retry starts the temporary file anew
// and a final failure deletes it, so savePath holds either its old content or the whole new
// body, never a partial one. A task with an expected size fails its attempt as soon as the body
// passes that size (at the headers when the Content-Length says so), a task without one past
// unsizedLimit. The downloader does not
// verify the content: the task's owner checks the file after Succeed.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/web/WebDriver.h"
#include "resources/LoadTypes.h"

class DownloadTask;

// .NET FileMode-like choice of SaveToFile.
enum class SaveMode { CreateOrTruncate, Append };

class NewDownloader {
 public:
  // An attempt fails when no body byte arrives for this many seconds (the web layer's stall
  // limit), so that the retry rule applies to a server that stops sending.
  static constexpr double kDefaultStallTimeout = 20.0;
  static inline double stallTimeout = kDefaultStallTimeout;
  // A task without an expected size (the manifest, a list entry without a size) fails its
  // attempt once the body passes this many bytes, so that an endless body without a length
  // can neither fill the disk nor keep the task from ending.
  static constexpr int64_t kDefaultUnsizedLimit = int64_t{1} << 30;
  static inline int64_t unsizedLimit = kDefaultUnsizedLimit;
  // Suffix of the temporary file beside savePath.
  static constexpr const char* kPartSuffix = ".part";

  float timeoutValue = 10;  // connect time-out, seconds
  int32_t retryCount = 2;   // reduced once per downloader: a task is retried once
  bool isSetConstants = false;
  int32_t streamFragmentSize = 1048576;
  bool isLoad = false;
  std::string url;
  std::string fileSavePath;
  std::shared_ptr<DownloadTask> task;
  int32_t downLoadCallBackTimes = 0;
  engine::WebRequestId platformRequest = 0;  // 0: none
  float progress = 0;
  int64_t downloadedSize = 0;

  NewDownloader() = default;
  ~NewDownloader();
  NewDownloader(const NewDownloader&) = delete;
  NewDownloader& operator=(const NewDownloader&) = delete;

  // Starts a task; called only while IsLoad is false (or again for a task in Retry).
  void Load(const std::shared_ptr<DownloadTask>& t);
  // Once per frame while IsLoad: restarts a task waiting for its retry.
  void OnUpdate();
  bool IsLoad() const { return isLoad; }
  int64_t DownloadedSize() const { return downloadedSize; }
  // progress when the current URL contains fileName, else 0.
  float GetProgress(const std::string& fileName) const;
  // The one-time reduction of retryCount.
  void SetConstant();
  // Aborts the running request, if any, and deletes the temporary file.
  void Close();

  // The steps the web driver calls back into.
  void DownLoadRequest(const std::string& requestUrl);
  void OnProgress(int64_t downloaded, int64_t length);
  // One fragment of the body (status of the response it belongs to).
  void DownLoadCallBack(std::string_view fragment, long status);
  // The end of the request.
  void DownLoadCallBack(const engine::HttpResponse& response);
  void LoadComplete(DownloadState state);
  // Writes fragments to the temporary file; false (logged, task failed) on any error.
  bool SaveToFile(const std::vector<std::string_view>& fragments, SaveMode mode);

  std::string TempPath() const { return fileSavePath + kPartSuffix; }

 private:
  void DeleteTemp();
  std::string FileName() const;
};
