#pragma once
// DownLoad: one download slot of the load queue. It fetches one versioned file of the
// resource table at a time on its own worker thread: a blocking HTTP/1.0 GET that resumes the
// "_temp" partial file with a byte range (a reply or body longer than the table's size is
// refused at once and its partial file deleted), checks length and MD5 against the table, renames the
// partial file onto the versioned path and then deletes the previous version named by the
// "_md.md5" pointer file. The main thread only raises the request and polls the flags and the
// idle time-out.
//
// Threads: Load, Close and the getters run on the main thread; the worker writes progress,
// time (steady-clock ticks), isComplete and finally isLoad, all atomics. The hand-over of a
// request and the worker's decision to end share one lock, so a request is never lost, and an
// interrupted worker finishes its clean-up before the next one touches the files. No exception
// leaves the worker.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "engine/object/Component.h"
#include "engine/runtime/Clock.h"
#include "resources/update/DownLoadSlot.h"

class ResourceConfig;

class DownLoad : public engine::MonoBehaviour, public IDownLoadSlot {
 public:
  static constexpr int32_t kDefaultReadSize = 1048576;
  static constexpr int32_t kDefaultTimeOut = 20;  // seconds without data
  static constexpr std::chrono::milliseconds kPollInterval{33};
  static constexpr int kIdlePollLimit = 6000;  // about 198 s without a request

  // Idle time-out in seconds, reloaded from "DownloadTimeOutTime_preSet" by every Load.
  static inline int32_t downloadTimeOutTime = kDefaultTimeOut;
  static inline int32_t SID = 1;
  // Downloads switched from https to http so far.
  static inline int32_t downLoadErrorTime = 0;
  int32_t did = 0;

  DownLoad();
  ~DownLoad() override;

  void Awake() override;
  void OnDestroy() override;

  // IDownLoadSlot
  void Load(const std::shared_ptr<ResourceConfig>& resource) override;
  bool IsTimeOut() override;
  void Close(bool closeThread) override;
  // The engine-request path is not used by this build: nothing to copy.
  void UpdateWWW() override {}
  bool IsLoad() const override;
  bool IsComplete() const override;
  float Progress() const override;

  // Size of the transfer buffer for the next transfers.
  void ReadSize(int32_t size);
  // HEAD request (5 s, 2 s without data): the content length, 0 on any failure.
  static int64_t GetFileLength(const std::string& url);
  // url with a leading "https://" (any case) turned into "http://"; host and path unchanged.
  static std::string ToHttpChannel(const std::string& url);

  std::shared_ptr<ResourceConfig> data;
  const std::string& url() const { return url_; }
  const std::string& filePath() const { return filePath_; }
  const std::string& filePathForDownload() const { return filePathForDownload_; }
  const std::string& oldFilePath() const { return oldFilePath_; }
  int64_t totalSize() const { return totalSize_; }
  const std::string& resMD5() const { return resMD5_; }

  // ---- settings for tests --------------------------------------------------------------
  // The steady clock of the idle time-out and of the transfer's limits (a real one by default).
  void SetClock(std::shared_ptr<engine::Clock> clock);
  void SetPollInterval(std::chrono::milliseconds interval);
  void SetIdlePollLimit(int polls);
  // True while a worker is alive and would take a request.
  bool WorkerRunning() const;
  // Asked after a file passed its check and before it is published; true stops right there,
  // as a crash would (the verified partial file stays).
  static void SetPublishFailureHookForTests(std::function<bool()> hook);
  // Replaces the file digest (HashUtils::MD5) of the verification.
  static void SetMd5ForTests(std::function<std::string(const std::string&)> md5);
  // SID 1, no http switches, default time-out, no hooks.
  static void ResetForTests();

  struct Core;
  struct Job;
  struct Worker;

 private:
  void StopWorkers();

  std::shared_ptr<Core> core_;
  std::string url_, filePath_, filePathForDownload_, oldFilePath_, resMD5_;
  int64_t totalSize_ = 0;
};
