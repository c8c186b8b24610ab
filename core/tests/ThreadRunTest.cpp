/*
 * Checks how work is passed between threads and frames: callbacks queued from worker threads run
 * inside a later Frame call on the test thread, while asynchronous items run concurrently in a
 * limited number of slots. The tests steer game time through Frame and hold work items back with a
 * gate, so ordering and slot counts can be asserted without sleeping. A live, enabled dispatcher
 * in a playing application is the precondition, and several tests remove it to see the checked
 * error. The last test covers a delayed call that has to outlive a scene load.
 */
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "core/tests/CoreFakes.h"
#include "engine/object/GameObject.h"
#include "engine/runtime/Application.h"
#include "engine/runtime/Log.h"
#include "engine/runtime/SceneManager.h"
#include "engine/runtime/Time.h"

using namespace coretest;

namespace {

class ThreadRunTest : public CoreTest {
 protected:
  void SetUp() override {
    CoreTest::SetUp();
    Frame(0.1);  // the dispatcher reads the game time of a running frame loop
  }
  void TearDown() override {
    // Drains the work items before the base fixture is taken down, so none is still running
    // against engine state that is going away.
    ThreadRun::WaitForWorkItemsForTests();
    CoreTest::TearDown();
  }
};

// A one-shot gate the work items wait on.
struct Gate {
  std::mutex m;
  std::condition_variable cv;
  int open = 0;
  void Open(int n = 1) {
    {
      std::lock_guard<std::mutex> g(m);
      open += n;
    }
    // Wakes all waiters, since n may release more than one. Those that find no permit left go back
    // to waiting through the predicate.
    cv.notify_all();
  }
  void Pass() {
    std::unique_lock<std::mutex> g(m);
    // The predicate is tested before blocking, so a permit added before Pass is called is not
    // lost.
    cv.wait(g, [&] { return open > 0; });
    --open;
  }
};

TEST_F(ThreadRunTest, CreatesItsPersistentObjectOnce) {
  auto cur = ThreadRun::Current();
  ASSERT_TRUE(cur);
  EXPECT_EQ(ThreadRun::Current(), cur);
  auto go = engine::GameObject::Find("ThreadRun");
  ASSERT_TRUE(go);
  EXPECT_TRUE(go->dontDestroyOnLoad());
  EXPECT_EQ(go->GetComponent<ThreadRun>(), cur);
  cur->setEnabled(false);  // a disabled dispatcher stops being current
  // A disabled dispatcher is not replaced by a new one: Current returns null, and queueing then
  // throws instead of dropping the item.
  EXPECT_FALSE(ThreadRun::Current());
  EXPECT_THROW(ThreadRun::QueueOnMainThread([](const Value&) {}, Value()), ScriptError);
}

TEST_F(ThreadRunTest, NoDispatcherIsACheckedError) {
  engine::Application::setIsPlaying(false);
  EXPECT_FALSE(ThreadRun::Current());
  // Runs the same check on both entry points: pass 0 queues a callback and pass 1 starts a work
  // item. ADD_FAILURE is reached when the call returns without throwing, and unlike a fatal
  // failure it lets the loop and the restore of the playing flag go on.
  for (int i = 0; i < 2; ++i) {
    try {
      if (i == 0)
        ThreadRun::QueueOnMainThread([](const Value&) {}, Value());
      else
        ThreadRun::RunAsync([] {});
      ADD_FAILURE();
    } catch (const ScriptError& e) {
      EXPECT_EQ(e.typeName(), "InvalidOperationException");
    }
  }
  engine::Application::setIsPlaying(true);
}

TEST_F(ThreadRunTest, ImmediateItemsFromManyThreadsRunNextFrameInLockOrder) {
  // Creates the dispatcher on the test thread before the producers start, so they find an existing
  // one.
  ThreadRun::Current();
  std::mutex orderLock;
  std::vector<int> entered, ran;
  std::vector<std::thread> producers;
  for (int p = 0; p < 4; ++p) {
    producers.emplace_back([&, p] {
      for (int i = 0; i < 50; ++i) {
        // Ids stay distinct because i is below 50 while producers are 1000 apart; 2007 is the
        // eighth item of producer 2.
        int id = p * 1000 + i;
        std::lock_guard<std::mutex> g(orderLock);  // makes the queue order observable
        entered.push_back(id);
        // Must stay under the same lock as the push into entered. Otherwise another producer could
        // queue between the two steps and the lists would differ although the dispatcher kept its
        // order. The callback needs no lock on ran, because it runs in Frame after the producers
        // have been joined.
        ThreadRun::QueueOnMainThread([&ran](const Value& v) { ran.push_back(v.asInt32()); }, Value(id));
      }
    });
  }
  for (auto& t : producers) t.join();
  // Queueing alone runs nothing; the 200 items wait for the next frame.
  EXPECT_TRUE(ran.empty());
  Frame(0.1);
  EXPECT_EQ(ran, entered);
  // Items queued by an item run in the next frame.
  ran.clear();
  ThreadRun::QueueOnMainThread(
      [&](const Value&) {
        ran.push_back(1);
        ThreadRun::QueueOnMainThread([&](const Value&) { ran.push_back(2); }, Value());
      },
      Value());
  Frame(0.1);
  EXPECT_EQ(ran, (std::vector<int>{1}));
  Frame(0.1);
  EXPECT_EQ(ran, (std::vector<int>{1, 2}));
}

TEST_F(ThreadRunTest, DelayedItemsAreDueByGameTime) {
  ThreadRun::Current();
  std::vector<std::string> ran;
  float queuedAt = engine::Time::time();
  std::atomic<float> ranAt{-1};
  ThreadRun::QueueOnMainThread(
      [&](const Value&) {
        ran.push_back("late");
        ranAt = engine::Time::time();
      },
      Value(), 1.5f);
  // A negative delay is accepted and due at once, but the item still takes its turn after the
  // immediate ones. That is why "negative" comes behind "now" although it was queued first.
  ThreadRun::QueueOnMainThread([&](const Value&) { ran.push_back("negative"); }, Value(), -3.0f);
  ThreadRun::QueueOnMainThread([&](const Value&) { ran.push_back("now"); }, Value());
  Frame(0.1);
  EXPECT_EQ(ran, (std::vector<std::string>{"now", "negative"}));  // immediate first
  // Bounds the wait at 30 frames, or 3 seconds of game time, twice the 1.5 second delay. The
  // initial -1 in ranAt means the item has not run yet.
  for (int i = 0; i < 30 && ranAt < 0; ++i) Frame(0.1);
  ASSERT_GE(ranAt.load(), queuedAt + 1.5f);
  // The item may be late by at most the one frame in which it becomes due, 0.1 seconds, plus a
  // small allowance for float rounding.
  EXPECT_LT(ranAt.load(), queuedAt + 1.5f + 0.1f + 1e-4f);
  EXPECT_EQ(ran.size(), 3u);

  // With a time scale of 0, fifty frames of 0.1 seconds do not advance game time, so an item
  // delayed by 0.5 seconds stays in the delayed list. The scale is set back afterwards because it
  // is engine-wide state.
  engine::Time::setTimeScale(0);
  ThreadRun::QueueOnMainThread([&](const Value&) { ran.push_back("frozen"); }, Value(), 0.5f);
  Frames(50, 0.1);
  EXPECT_EQ(ran.size(), 3u);
  EXPECT_EQ(ThreadRun::Current()->delayedCount(), 1u);
  engine::Time::setTimeScale(1);
}

TEST_F(ThreadRunTest, AFailingItemIsLoggedAndTheRestOfTheFrameRuns) {
  ThreadRun::Current();
  std::vector<int> ran;
  ThreadRun::QueueOnMainThread([&](const Value&) { ran.push_back(1); }, Value());
  ThreadRun::QueueOnMainThread([&](const Value&) { errors::InvalidOperation("second failed"); }, Value());
  ThreadRun::QueueOnMainThread([&](const Value&) { ran.push_back(3); }, Value());
  // Puts a delayed item behind the failing one, showing that the error stops neither the rest of
  // the immediate items nor the delayed ones of that frame.
  ThreadRun::QueueOnMainThread([&](const Value&) { ran.push_back(4); }, Value(), -1.0f);
  Global::isLog = false;  // the error is not gated
  engine::LogCapture cap;
  Frame(0.1);
  EXPECT_EQ(ran, (std::vector<int>{1, 3, 4}));
  EXPECT_EQ(cap.Count(engine::LogType::Error), 1u);
  EXPECT_EQ(cap.CountContaining("InvalidOperationException: second failed"), 1u);
}

TEST_F(ThreadRunTest, RunAsyncCapsAtFiveAndWaitsInSteps) {
  ThreadRun::Current();
  Gate gate;
  std::atomic<int> started{0};
  for (int i = 0; i < 5; ++i)
    ThreadRun::RunAsync([&] {
      ++started;
      gate.Pass();
    });
  EXPECT_EQ(ThreadRun::numThreads(), 5);
  std::vector<int> waits;
  std::mutex waitsLock;
  // The first wait frees one slot; RunAsync must then get in at its next look.
  ThreadRun::SetSlotWaitForTests([&](int ms) {
    bool first;
    {
      std::lock_guard<std::mutex> g(waitsLock);
      waits.push_back(ms);
      first = waits.size() == 1;
    }
    if (first) {
      gate.Open();
      while (ThreadRun::numThreads() >= 5) std::this_thread::yield();
    }
  });
  std::atomic<bool> sixthRan{false};
  // Calls from a separate thread, so the blocking wait for a slot happens away from the test
  // thread. The join returns once the sixth item has been accepted, not necessarily run.
  std::thread caller([&] { ThreadRun::RunAsync([&] { sixthRan = true; }); });
  caller.join();
  {
    std::lock_guard<std::mutex> g(waitsLock);
    EXPECT_EQ(waits, (std::vector<int>{100}));
  }
  EXPECT_LE(ThreadRun::numThreads(), 5);
  // One permit was spent in the wait hook, so four more release the remaining blocked items.
  // Without them WaitForWorkItemsForTests would not return.
  gate.Open(4);
  ThreadRun::WaitForWorkItemsForTests();
  EXPECT_TRUE(sixthRan);
  // Stays at 5 because the sixth item sets sixthRan and does not touch this counter.
  EXPECT_EQ(started, 5);
  EXPECT_EQ(ThreadRun::numThreads(), 0);
}

TEST_F(ThreadRunTest, FailingWorkItemIsLoggedAndFreesItsSlot) {
  ThreadRun::Current();
  engine::LogCapture cap;
  ThreadRun::RunAsync([] { errors::IO("disk gone"); });
  EXPECT_EQ(ThreadRun::RunAsync(nullptr), nullptr);
  ThreadRun::WaitForWorkItemsForTests();
  EXPECT_EQ(ThreadRun::numThreads(), 0);
  EXPECT_EQ(cap.CountContaining("异步执行出错：IOException: disk gone"), 1u);
  // The prefix is logged twice: once for the IO error and once for the null action, which counts
  // as a failed item rather than being ignored.
  EXPECT_EQ(cap.CountContaining("异步执行出错："), 2u);
}

struct Host : engine::MonoBehaviour {};

TEST_F(ThreadRunTest, DelayTimeCallSurvivesASceneChange) {
  EXPECT_THROW(CoroutineUtil::DelayTimeCall(0.5f, [] {}), ScriptError);  // no root object
  auto rootGo = engine::GameObject::Create("Game");
  // Needed before the scene load: otherwise the host object would be destroyed with the old scene,
  // and the pending call with it.
  engine::Object::DontDestroyOnLoad(rootGo);
  auto root = std::make_shared<FakeRoot>();
  root->host = rootGo->AddComponent<Host>();
  Services::SetRoot(root);
  int calls = 0;
  float start = engine::Time::time();
  float at = -1;
  CoroutineUtil::DelayTimeCall(0.5f, [&] {
    ++calls;
    at = engine::Time::time();
  });
  ASSERT_TRUE(engine::SceneManager::LoadSceneFromText(R"({"name":"Other","objects":[]})", "Other"));
  // Ten frames cover 1.0 second, twice the delay, so a call repeated after the first would also
  // show up in the count.
  Frames(10, 0.1);
  EXPECT_EQ(calls, 1);
  EXPECT_GE(at, start + 0.5f);
  CoroutineUtil::DelayTimeCall(0.1f, nullptr);  // a null callback is simply not called
  Frames(3, 0.1);
}

}  // namespace
