#pragma once
// Hands work to the main thread from any thread, at once or after a delay in game time, and
// runs background work items on a small pool with at most maxThreads (5) running at once.
// The dispatcher is a component on the persistent object "ThreadRun"; its per-frame step
// drains the queues on the main thread: immediate items first, then the delayed items that
// are due. Each item runs under its own guard: an error is written to the engine error log
// and the other items of that frame still run.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "engine/value/Value.h"
#include "engine/object/Component.h"

class ThreadRun : public engine::MonoBehaviour {
 public:
  using Action = std::function<void(const Value&)>;

  struct NoDelayedQueueItem {
    Action action;
    Value param;
  };
  struct DelayedQueueItem {
    float time = 0;  // game time at which the item becomes due
    Action action;
    Value param;
  };

  static constexpr int32_t maxThreads = 5;
  // Background work items from reservation until they end.
  static int32_t numThreads() { return numThreads_.load(); }

  // Initialize, then the active dispatcher (null when none is active).
  static std::shared_ptr<ThreadRun> Current();
  // Creates the persistent object "ThreadRun" with the dispatcher, once, while the
  // application runs. Creating scene objects is main-thread work: called first from another
  // thread it creates nothing.
  static void Initialize();
  static bool initialized() { return initialized_.load(); }

  // From any thread. A delay of 0 queues an immediate item, any other delay a delayed item
  // due at game time now + time (a negative delay is due at once). Raises
  // InvalidOperationException when there is no active dispatcher.
  static void QueueOnMainThread(Action taction, Value tparam, float time = 0.0f);
  // Runs `a` on a pool thread. Blocks the caller, in steps of 100 ms, while maxThreads items
  // run. An error of `a` is logged as "异步执行出错：" + its text; the slot is always freed.
  // Returns no thread handle (null). Raises InvalidOperationException without a dispatcher.
  static void* RunAsync(std::function<void()> a);

  // Queue sizes (atomics kept under each queue's lock).
  size_t actionCount() const { return actionsCount_.load(); }
  size_t delayedCount() const { return delayedCount_.load(); }

  std::string typeName() const override { return "ThreadRun"; }
  void Awake() override;
  void OnDisable() override;
  void Update() override;

  // Tests: replaces the 100 ms wait of RunAsync (null restores the real sleep); waits until
  // every work item has ended; forgets the dispatcher and the initialized flag.
  static void SetSlotWaitForTests(std::function<void(int milliseconds)> wait);
  static void WaitForWorkItemsForTests();
  static void ResetForTests();

 private:
  void Enqueue(Action a, Value p, float time);
  static void RunGuarded(const Action& a, const Value& p);

  static std::atomic<int32_t> numThreads_;
  static std::atomic<bool> initialized_;

  std::mutex actionsLock_;
  std::vector<NoDelayedQueueItem> _actions;
  std::atomic<size_t> actionsCount_{0};
  std::mutex delayedLock_;
  std::vector<DelayedQueueItem> _delayed;
  std::atomic<size_t> delayedCount_{0};
  std::vector<DelayedQueueItem> _currentDelayed;
  std::vector<NoDelayedQueueItem> _currentActions;
};

// Delayed calls for hot-fix code, hosted by the root object so that they survive scene loads.
class CoroutineUtil {
 public:
  // Waits `time` seconds of scaled game time on the root object's routines, then calls
  // callBack when it is set. Raises NullReferenceException when there is no root object.
  static engine::Coroutine DelayTimeCall(float time, std::function<void()> callBack);
};
