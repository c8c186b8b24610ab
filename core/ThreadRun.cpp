/*
 * Passes work to the main thread, runs background work on a lazily started pool, and starts
 * delayed callbacks as coroutines. Callers reach the dispatcher through a lock-guarded weak slot
 * that Awake fills and OnDisable empties. Queued items are appended under their queue's lock;
 * Update takes them out under that lock and runs them after releasing it. A background item first
 * reserves a slot in an atomic counter, then goes to the pool, and frees the slot when it ends.
 * The delayed coroutine call is independent of the dispatcher and runs on the root object.
 */
#include "core/ThreadRun.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <thread>

#include "core/Services.h"
#include "engine/object/GameObject.h"
#include "engine/runtime/Application.h"
#include "engine/runtime/Coroutine.h"
#include "engine/runtime/Log.h"
#include "engine/runtime/Time.h"

std::atomic<int32_t> ThreadRun::numThreads_{0};
std::atomic<bool> ThreadRun::initialized_{false};

namespace {

std::mutex& CurrentLock() {
  static std::mutex m;
  return m;
}
// The slot holds a weak reference, so it does not keep the component alive; once the last owner
// lets go, lock() gives null and callers see no dispatcher.
std::weak_ptr<ThreadRun>& CurrentSlot() {
  static std::weak_ptr<ThreadRun> c;
  return c;
}

std::mutex& WaitHookLock() {
  static std::mutex m;
  return m;
}
std::function<void(int)>& WaitHook() {
  static std::function<void(int)> h;
  return h;
}

std::string ErrorText(const std::exception& e) {
  if (auto* s = dynamic_cast<const ScriptError*>(&e)) return s->describe();
  return std::string("Exception: ") + e.what();
}

// The background pool: maxThreads workers, started on first use and joined at exit. The
// slot reservation of RunAsync means an item never waits for a worker.
class WorkPool {
 public:
  static WorkPool& Instance() {
    static WorkPool p;
    return p;
  }
  void Post(std::function<void()> job) {
    {
      std::lock_guard<std::mutex> g(m_);
      // Workers are created under m_, so two first callers cannot both start a set. A new worker
      // blocks on m_ until this job is queued.
      if (workers_.empty())
        for (int i = 0; i < ThreadRun::maxThreads; ++i) workers_.emplace_back([this] { Run(); });
      jobs_.push_back(std::move(job));
      // Counts queued and running jobs alike, so WaitIdle also covers a job that has already left
      // the deque.
      ++pending_;
    }
    cv_.notify_one();
  }
  // Must not be called from inside a job: that job is itself counted in pending_, so the wait
  // would not end.
  void WaitIdle() {
    std::unique_lock<std::mutex> g(m_);
    idle_.wait(g, [this] { return pending_ == 0; });
  }
  ~WorkPool() {
    {
      std::lock_guard<std::mutex> g(m_);
      // Set under m_ so that a worker cannot miss it between testing its wait condition and going
      // to sleep.
      stop_ = true;
    }
    cv_.notify_all();
    for (auto& t : workers_) t.join();
  }

 private:
  void Run() {
    for (;;) {
      std::function<void()> job;
      {
        std::unique_lock<std::mutex> g(m_);
        cv_.wait(g, [this] { return stop_ || !jobs_.empty(); });
        // The wait lets an empty deque through only when stop_ is set, so jobs still queued at
        // exit are run before the workers end.
        if (jobs_.empty()) return;
        job = std::move(jobs_.front());
        jobs_.pop_front();
      }
      // Runs without m_, so other workers can take jobs and a job may post another. An exception
      // leaving the job would end the program, which is why RunAsync wraps its work in a try
      // block.
      job();
      {
        std::lock_guard<std::mutex> g(m_);
        --pending_;
      }
      idle_.notify_all();
    }
  }
  std::mutex m_;
  std::condition_variable cv_, idle_;
  std::deque<std::function<void()>> jobs_;
  std::vector<std::thread> workers_;
  size_t pending_ = 0;
  bool stop_ = false;
};

}  // namespace

std::shared_ptr<ThreadRun> ThreadRun::Current() {
  // Called before the lock is taken, because Awake locks the same non-recursive mutex while the
  // component is being added.
  Initialize();
  std::lock_guard<std::mutex> g(CurrentLock());
  return CurrentSlot().lock();
}

void ThreadRun::Initialize() {
  if (initialized_.load() || !engine::Application::isPlaying()) return;
  if (!engine::Debug::IsMainThread()) return;  // scene objects are made on the main thread
  // The flag is set before the object exists, so a nested call during creation returns early
  // instead of building a second dispatcher.
  if (initialized_.exchange(true)) return;
  auto go = engine::GameObject::Create("ThreadRun");
  go->AddComponent<ThreadRun>();  // Awake makes it current
  engine::Object::DontDestroyOnLoad(go);
}

void ThreadRun::Awake() {
  auto self = std::static_pointer_cast<ThreadRun>(shared_from_this());
  std::lock_guard<std::mutex> g(CurrentLock());
  CurrentSlot() = self;
}

void ThreadRun::OnDisable() {
  std::lock_guard<std::mutex> g(CurrentLock());
  // Clears the slot only if it still names this component, so disabling an older one leaves a
  // newer one in place. The initialized_ flag stays set, so Initialize does not build a
  // replacement.
  if (CurrentSlot().lock().get() == this) CurrentSlot().reset();
}

void ThreadRun::Enqueue(Action a, Value p, float time) {
  if (time != 0.0f) {
    // Stored as an absolute time: a delay of 1.5 queued at game time 12.0 is due at 13.5.
    float due = engine::Time::time() + time;
    std::lock_guard<std::mutex> g(delayedLock_);
    _delayed.push_back(DelayedQueueItem{due, std::move(a), std::move(p)});
    delayedCount_.store(_delayed.size());
  } else {
    std::lock_guard<std::mutex> g(actionsLock_);
    _actions.push_back(NoDelayedQueueItem{std::move(a), std::move(p)});
    actionsCount_.store(_actions.size());
  }
}

void ThreadRun::QueueOnMainThread(Action taction, Value tparam, float time) {
  auto cur = Current();
  if (!cur) errors::InvalidOperation("ThreadRun: no active dispatcher");
  cur->Enqueue(std::move(taction), std::move(tparam), time);
}

void ThreadRun::RunGuarded(const Action& a, const Value& p) {
  try {
    // Raised inside the try block, so an empty action is logged like any other error and the rest
    // of the batch goes on.
    if (!a) errors::NullReference();
    a(p);
  } catch (const std::exception& e) {
    engine::Debug::LogError(ErrorText(e));
  } catch (...) {
    engine::Debug::LogError("Exception: unknown error");
  }
}

void ThreadRun::Update() {
  // Read without the lock to keep idle frames cheap; an item added just after this test waits for
  // the next frame.
  if (actionsCount_.load() > 0) {
    {
      std::lock_guard<std::mutex> g(actionsLock_);
      _currentActions.clear();
      // The swap takes the whole batch at once and hands the emptied vector back for reuse. An
      // action that queues another immediate item adds it to _actions, so it runs in the next
      // Update and cannot prolong this loop.
      _currentActions.swap(_actions);
      actionsCount_.store(0);
    }
    for (const auto& item : _currentActions) RunGuarded(item.action, item.param);
    _currentActions.clear();
  }
  if (delayedCount_.load() > 0) {
    float now = engine::Time::time();
    {
      std::lock_guard<std::mutex> g(delayedLock_);
      _currentDelayed.clear();
      // Compacts in place: due items move out and the others slide down, both in queueing order,
      // not by due time. With times 5, 9, 6 and now 6, items 5 and 6 move out, 9 moves from index
      // 1 to 0, and keep ends at 1.
      size_t keep = 0;
      for (size_t i = 0; i < _delayed.size(); ++i) {
        if (_delayed[i].time <= now)
          _currentDelayed.push_back(std::move(_delayed[i]));
        else if (keep != i)
          _delayed[keep++] = std::move(_delayed[i]);
        else
          ++keep;
      }
      _delayed.resize(keep);
      delayedCount_.store(_delayed.size());
    }
    for (const auto& item : _currentDelayed) RunGuarded(item.action, item.param);
    _currentDelayed.clear();
  }
}

void* ThreadRun::RunAsync(std::function<void()> a) {
  if (!Current()) errors::InvalidOperation("ThreadRun: no active dispatcher");
  // Reserve a slot: the test and the increase are one compare-and-exchange.
  for (;;) {
    int32_t n = numThreads_.load();
    if (n < maxThreads) {
      // Fails if another caller changed the count first, and may fail spuriously; either way the
      // count is read again without sleeping. If two callers both read 4, one makes it 5 and the
      // other then reads 5 and waits.
      if (numThreads_.compare_exchange_weak(n, n + 1)) break;
      continue;
    }
    std::function<void(int)> hook;
    {
      std::lock_guard<std::mutex> g(WaitHookLock());
      // Copied under the lock and called after it is released, so a waiting caller does not block
      // SetSlotWaitForTests.
      hook = WaitHook();
    }
    if (hook)
      hook(100);
    else
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  WorkPool::Instance().Post([a = std::move(a)] {
    try {
      if (!a) errors::NullReference();
      a();
    } catch (const std::exception& e) {
      engine::Debug::LogError(std::string("异步执行出错：") + ErrorText(e));
    } catch (...) {
      engine::Debug::LogError("异步执行出错：unknown error");
    }
    // Stands after the try block so that a normal end and a caught error both free the slot.
    numThreads_.fetch_sub(1);
  });
  return nullptr;
}

void ThreadRun::SetSlotWaitForTests(std::function<void(int)> wait) {
  std::lock_guard<std::mutex> g(WaitHookLock());
  WaitHook() = std::move(wait);
}

void ThreadRun::WaitForWorkItemsForTests() { WorkPool::Instance().WaitIdle(); }

void ThreadRun::ResetForTests() {
  // Comes first, so that the work items already posted have ended before the dispatcher is
  // forgotten.
  WorkPool::Instance().WaitIdle();
  {
    std::lock_guard<std::mutex> g(CurrentLock());
    CurrentSlot().reset();
  }
  initialized_.store(false);
  SetSlotWaitForTests(nullptr);
}

// -- CoroutineUtil -------------------------------------------------------------------------

namespace {
// Parameters are taken by value because the coroutine frame must own them until the wait is over,
// long after the caller has returned.
engine::Routine DelayRoutine(float time, std::function<void()> callBack) {
  co_await engine::WaitForSeconds{time};
  if (callBack) callBack();
}
}  // namespace

engine::Coroutine CoroutineUtil::DelayTimeCall(float time, std::function<void()> callBack) {
  auto host = Services::Root().RoutineHost();
  if (!host) errors::NullReference();
  return host->StartCoroutine(DelayRoutine(time, std::move(callBack)));
}
