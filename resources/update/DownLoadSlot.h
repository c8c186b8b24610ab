#pragma once
// What the load queue needs of one of its download slots: the threaded resource downloader
// (DownLoad) implements it; tests use fakes. Main thread only.
#include <memory>

class ResourceConfig;

class IDownLoadSlot {
 public:
  virtual ~IDownLoadSlot() = default;
  // Starts the transfer of the resource's versioned file.
  virtual void Load(const std::shared_ptr<ResourceConfig>& resource) = 0;
  // True when no byte arrived for longer than the idle time-out.
  virtual bool IsTimeOut() = 0;
  // Forgets the resource and the outcome; with closeThread also stops the worker.
  virtual void Close(bool closeThread) = 0;
  // Copies the progress of the engine-request path, when that path is active.
  virtual void UpdateWWW() = 0;
  // A transfer has been requested and has not finished.
  virtual bool IsLoad() const = 0;
  // The last transfer produced a verified file.
  virtual bool IsComplete() const = 0;
  // Fraction received, 0..1.
  virtual float Progress() const = 0;
};
