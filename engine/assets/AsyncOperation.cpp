#include "engine/assets/AsyncOperation.h"

#include <algorithm>

#include "engine/runtime/Engine.h"

namespace engine {

void AsyncOperation::OnCompleted(std::function<void(AsyncOperation&)> fn) {
  if (!fn) return;
  if (done_) {
    fn(*this);
    return;
  }
  completed_.push_back(std::move(fn));
}

void AsyncOperation::Finish() {
  if (done_) return;
  done_ = true;
  progress_ = 1.0f;
  auto callbacks = std::move(completed_);
  completed_.clear();
  for (auto& fn : callbacks) fn(*this);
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
  size_t i = 0;
  try {
    for (; i < batch.size(); ++i) {
      auto& op = batch[i];
      if (op->isDone()) continue;
      if (op->Step()) {
        op->Finish();
      } else {
        keep.push_back(op);
      }
    }
  } catch (...) {
    // A failing step or completion callback must not drop the other pending work: the
    // operations not yet stepped stay queued. The failing one is not retried (a step that
    // throws would throw again every frame).
    for (++i; i < batch.size(); ++i)
      if (!batch[i]->isDone()) keep.push_back(batch[i]);
    keep.insert(keep.end(), ops_.begin(), ops_.end());
    ops_ = std::move(keep);
    throw;
  }
  keep.insert(keep.end(), ops_.begin(), ops_.end());
  ops_ = std::move(keep);
}

}  // namespace engine
