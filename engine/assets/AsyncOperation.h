#pragma once
// Asynchronous asset work. An operation started during a frame finishes in a later frame:
// the asset layer's tick (run at the beginning of every engine frame, or by hand in tests)
// steps every pending operation, higher priority first and in start order within one
// priority, until it reports done. Completion callbacks run on the main thread at that tick.
//
// An operation whose step or one of whose completion callbacks throws is finished as failed:
// it is done, its result is dropped (no asset), the error is logged, every completion callback
// runs exactly once, and it is never stepped again. The other operations of the tick go on.
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace engine {

class AsyncOperation : public std::enable_shared_from_this<AsyncOperation> {
 public:
  virtual ~AsyncOperation() = default;
  bool isDone() const { return done_; }
  float progress() const { return progress_; }
  // True once a step or a completion callback of this operation threw; error() says what.
  bool failed() const { return failed_; }
  const std::string& error() const { return error_; }
  int priority = 0;
  // Runs fn when the operation completes (at once when it already has).
  void OnCompleted(std::function<void(AsyncOperation&)> fn);

 protected:
  friend class AssetAsyncQueue;
  // One step of the work; returns true when finished. Called only by the queue.
  virtual bool Step() = 0;
  // Releases what the operation produced; called when it fails.
  virtual void DropResult() {}
  // Names the operation in error lines ("asset 'x' from bundle 'y'").
  virtual std::string Describe() const { return "asynchronous operation"; }
  void SetProgress(float p) { progress_ = p; }
  void Finish();

 private:
  void Fail(const std::string& why);
  bool done_ = false;
  bool failed_ = false;
  float progress_ = 0.0f;
  std::string error_;
  std::vector<std::function<void(AsyncOperation&)>> completed_;
};

class AssetAsyncQueue {
 public:
  static AssetAsyncQueue& Instance();
  void ResetForTests();
  // Queues op; it is first stepped at the next Tick.
  void Enqueue(std::shared_ptr<AsyncOperation> op);
  // One frame of asynchronous work.
  void Tick();
  size_t pending() const { return ops_.size(); }

 private:
  std::vector<std::shared_ptr<AsyncOperation>> ops_;
};

}  // namespace engine
