#include "engine/assets/AsyncOperation.h"

#include <algorithm>
#include <exception>

#include "engine/assets/AssetLog.h"
#include "engine/runtime/Engine.h"

namespace engine {

namespace {
std::string CurrentExceptionText() {
  try {
    throw;
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "unknown exception";
  }
}
}  // namespace

void AsyncOperation::OnCompleted(std::function<void(AsyncOperation&)> fn) {
  if (!fn) return;
  if (done_) {
    fn(*this);
    return;
  }
  completed_.push_back(std::move(fn));
}

void AsyncOperation::Fail(const std::string& why) {
  if (!failed_) {
    failed_ = true;
    error_ = why;
    DropResult();
  }
  AssetLogError("Asynchronous load of " + Describe() + " failed: " + why);
}

void AsyncOperation::Finish() {
  if (done_) return;
  done_ = true;
  progress_ = 1.0f;
  auto callbacks = std::move(completed_);
  completed_.clear();
  // Each callback runs once; one that throws fails the operation, the rest still run (and
  // see it failed).
  for (auto& fn : callbacks) {
    try {
      fn(*this);
    } catch (...) {
      Fail("a completion callback threw: " + CurrentExceptionText());
    }
  }
}

AssetAsyncQueue& AssetAsyncQueue::Instance() {
  static AssetAsyncQueue q;
  return q;
}

void AssetAsyncQueue::ResetForTests() { ops_.clear(); }

void AssetAsyncQueue::Enqueue(std::shared_ptr<AsyncOperation> op) {
  // The engine loop steps asynchronous asset work at the beginning of every frame; the hook
  // is a service hook, installed once for the life of the process.
  static const bool hooked = [] {
    Engine::Instance().AddServiceHook(FramePhase::Begin, [] { AssetAsyncQueue::Instance().Tick(); });
    return true;
  }();
  (void)hooked;
  if (op && !op->isDone()) ops_.push_back(std::move(op));
}

void AssetAsyncQueue::Tick() {
  // Work queued during this tick (by a completion callback) waits for the next one.
  auto batch = std::move(ops_);
  ops_.clear();
  std::stable_sort(batch.begin(), batch.end(),
                   [](const auto& a, const auto& b) { return a->priority > b->priority; });
  std::vector<std::shared_ptr<AsyncOperation>> keep;
  for (auto& op : batch) {
    if (op->isDone()) continue;
    bool finished = false;
    try {
      finished = op->Step();
    } catch (...) {
      // A step that threw would throw again: the operation ends here, as failed.
      op->Fail(CurrentExceptionText());
      finished = true;
    }
    if (finished) {
      op->Finish();
    } else {
      keep.push_back(op);
    }
  }
  keep.insert(keep.end(), ops_.begin(), ops_.end());
  ops_ = std::move(keep);
}

}  // namespace engine
