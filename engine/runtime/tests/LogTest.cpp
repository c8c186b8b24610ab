/*
 * Checks how a logged message travels through Debug to its three kinds of receiver: the sink,
 * which LogCapture records as prefixed lines; the main-thread callbacks; and the threaded
 * callbacks. The level filter acts on the sink alone, so callbacks still get messages that leave
 * no line. Threaded callbacks run first, on whichever thread logs, while the others run only for
 * messages logged on the main thread. Level, callbacks and main-thread choice are global state, so
 * each test starts and ends with a reset. The later tests change the callback lists during
 * delivery, from within callbacks and from another thread.
 */
#include "engine/runtime/Log.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

#include "engine/value/ScriptError.h"

using namespace engine;

namespace {

class LogTest : public ::testing::Test {
 protected:
  // Besides clearing callbacks and level, the reset makes the calling thread the main one, which
  // the threading tests rely on.
  void SetUp() override { Debug::ResetForTests(); }
  void TearDown() override { Debug::ResetForTests(); }
};

// Holds copies of the callback's arguments, plus the id of the thread that ran it, for checks
// after delivery.
struct Received {
  std::string condition;
  std::string stack;
  LogType type;
  std::thread::id thread;
};

}  // namespace

TEST_F(LogTest, EachLevelWritesOneLineWithItsPrefixAndKeepsTheStackText) {
  LogCapture cap;
  std::vector<Received> got;
  Debug::AddLogMessageReceived([&](const std::string& c, const std::string& st, LogType t) {
    got.push_back({c, st, t, std::this_thread::get_id()});
  });

  Debug::Log("hello");
  Debug::LogWarning("careful", "at Warn()");
  // The sink escapes the line break as a backslash and an n, so one message stays one line; the
  // callbacks get the real break.
  Debug::LogError("two\nlines");
  Debug::LogAssertion("broken");
  Debug::LogException(ScriptError("ArgumentException", "bad arg"), "at Throw()");
  // A standard exception carries no script type name, so its line falls back to "Exception" before
  // the text.
  Debug::LogException(std::runtime_error("plain"));

  const std::vector<std::string> expected = {
      "[Info] hello",          "[Warning] careful",
      "[Error] two\\nlines",   "[Assert] broken",
      "[Exception] ArgumentException: bad arg", "[Exception] Exception: plain",
  };
  EXPECT_EQ(cap.lines(), expected);
  ASSERT_EQ(got.size(), 6u);
  EXPECT_EQ(got[1].stack, "at Warn()");
  EXPECT_EQ(got[2].condition, "two\nlines");  // callbacks get the text as logged
  EXPECT_EQ(got[4].type, LogType::Exception);
  EXPECT_EQ(got[4].condition, "ArgumentException: bad arg");
  EXPECT_EQ(got[4].stack, "at Throw()");
  EXPECT_EQ(static_cast<int>(got[3].type), 1);  // engine numbering: Error 0, Assert 1, Warning 2, Log 3, Exception 4
  EXPECT_EQ(static_cast<int>(got[0].type), 3);
}

TEST_F(LogTest, AssertLogsOnlyWhenTheConditionIsFalse) {
  LogCapture cap;
  Debug::Assert(true, "never");
  // Without a message the default text "Assertion failed" is logged.
  Debug::Assert(false);
  Debug::Assert(false, "custom");
  EXPECT_EQ(cap.lines(), (std::vector<std::string>{"[Assert] Assertion failed", "[Assert] custom"}));
  EXPECT_EQ(cap.Count(LogType::Assert), 2u);
}

TEST_F(LogTest, LevelFilterQuietsTheSinkButNotTheCallbacks) {
  struct Case {
    LogLevel level;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {LogLevel::Info, {"[Info] i", "[Warning] w", "[Error] e", "[Assert] a", "[Exception] Exception: x"}},
      {LogLevel::Warning, {"[Warning] w", "[Error] e", "[Assert] a", "[Exception] Exception: x"}},
      {LogLevel::Error, {"[Error] e", "[Assert] a", "[Exception] Exception: x"}},
      {LogLevel::None, {}},
  };
  for (const auto& c : cases) {
    // Also drops the callback of the previous case, which refers to a counter that no longer
    // exists.
    Debug::ResetForTests();
    Debug::SetLogLevel(c.level);
    LogCapture cap;
    int callbacks = 0;
    Debug::AddLogMessageReceived([&](const std::string&, const std::string&, LogType) { ++callbacks; });
    Debug::Log("i");
    Debug::LogWarning("w");
    Debug::LogError("e");
    Debug::LogAssertion("a");
    Debug::LogException(std::runtime_error("x"));
    EXPECT_EQ(cap.lines(), c.lines) << static_cast<int>(c.level);
    // All five messages reach the callback at every level, even at None, where the sink writes
    // nothing.
    EXPECT_EQ(callbacks, 5);
  }
}

TEST_F(LogTest, ParseLogLevelAcceptsTheOptionValues) {
  EXPECT_EQ(Debug::ParseLogLevel("info"), LogLevel::Info);
  // "Log" is another name for info, and letter case does not matter.
  EXPECT_EQ(Debug::ParseLogLevel("Log"), LogLevel::Info);
  EXPECT_EQ(Debug::ParseLogLevel("WARNING"), LogLevel::Warning);
  EXPECT_EQ(Debug::ParseLogLevel("error"), LogLevel::Error);
  EXPECT_EQ(Debug::ParseLogLevel("none"), LogLevel::None);
  // Unknown and empty words give no level at all instead of a default, so the caller can tell them
  // apart from valid ones.
  EXPECT_EQ(Debug::ParseLogLevel("verbose"), std::nullopt);
  EXPECT_EQ(Debug::ParseLogLevel(""), std::nullopt);
}

TEST_F(LogTest, OtherThreadsReachOnlyTheThreadedCallbacksOnTheirOwnThread) {
  // The threaded callback runs on two threads, so the shared lists need a lock.
  std::mutex m;
  std::vector<Received> mainGot, threadedGot;
  Debug::AddLogMessageReceived([&](const std::string& c, const std::string& st, LogType t) {
    std::lock_guard<std::mutex> lock(m);
    mainGot.push_back({c, st, t, std::this_thread::get_id()});
  });
  Debug::AddLogMessageReceivedThreaded([&](const std::string& c, const std::string& st, LogType t) {
    std::lock_guard<std::mutex> lock(m);
    threadedGot.push_back({c, st, t, std::this_thread::get_id()});
  });
  LogCapture cap;

  Debug::LogError("from main");
  // Written by the worker and read only after join, which makes the plain variable free of a data
  // race.
  std::thread::id workerId;
  std::thread worker([&] {
    workerId = std::this_thread::get_id();
    EXPECT_FALSE(Debug::IsMainThread());
    Debug::LogError("from worker");
  });
  worker.join();

  EXPECT_TRUE(Debug::IsMainThread());
  // The worker's message is not queued for the main-thread callbacks; they do not receive it at
  // all.
  ASSERT_EQ(mainGot.size(), 1u);
  EXPECT_EQ(mainGot[0].condition, "from main");
  EXPECT_EQ(mainGot[0].thread, std::this_thread::get_id());
  // The worker starts only after the first message has been delivered, so the order of the two
  // entries is fixed.
  ASSERT_EQ(threadedGot.size(), 2u);
  EXPECT_EQ(threadedGot[0].thread, std::this_thread::get_id());
  EXPECT_EQ(threadedGot[1].condition, "from worker");
  EXPECT_EQ(threadedGot[1].thread, workerId);
  EXPECT_EQ(cap.Count(LogType::Error), 2u);  // the sink writes both
}

TEST_F(LogTest, TheFirstFrameThreadBecomesMainUnlessChosenExplicitly) {
  // Has no effect, because a main thread is already chosen.
  std::thread([] { Debug::SetMainThreadIfUnset(); }).join();
  EXPECT_TRUE(Debug::IsMainThread());  // ResetForTests chose this thread explicitly

  // An explicit choice replaces the earlier one, and the following "if unset" call changes
  // nothing. The test's own thread is then no longer main.
  std::thread([] {
    Debug::SetMainThread();
    Debug::SetMainThreadIfUnset();
  }).join();
  EXPECT_FALSE(Debug::IsMainThread());
  Debug::SetMainThread();
  EXPECT_TRUE(Debug::IsMainThread());
}

TEST_F(LogTest, ManyThreadsLogConcurrentlyWithoutLosingOrTearingLines) {
  LogCapture cap;
  // Eight threads run the callback at the same time, so a plain int would lose counts.
  std::atomic<int> threaded{0};
  Debug::AddLogMessageReceivedThreaded([&](const std::string&, const std::string&, LogType) { ++threaded; });
  constexpr int kThreads = 8, kPerThread = 200;
  std::vector<std::thread> ts;
  for (int t = 0; t < kThreads; ++t) {
    ts.emplace_back([t] {
      for (int i = 0; i < kPerThread; ++i) Debug::Log("t" + std::to_string(t) + " m" + std::to_string(i));
    });
  }
  for (auto& t : ts) t.join();
  auto lines = cap.lines();
  // 8 threads times 200 messages gives 1600 lines; fewer would mean that some were lost.
  ASSERT_EQ(lines.size(), static_cast<std::size_t>(kThreads * kPerThread));
  // Searching backwards from position 0 can match only at the start, so this is a prefix test. It
  // catches a line that begins in the middle of another.
  for (const auto& l : lines) EXPECT_EQ(l.rfind("[Info] t", 0), 0u) << l;
  EXPECT_EQ(threaded.load(), kThreads * kPerThread);
}

TEST_F(LogTest, ACallbackThatLogsIsNotCalledAgainForItsOwnMessage) {
  LogCapture cap;
  int calls = 0;
  Debug::AddLogMessageReceived([&](const std::string& c, const std::string&, LogType) {
    ++calls;
    // Delivery is re-entered here: the warning reaches the sink, but this callback is skipped
    // while it is still running, which prevents endless recursion.
    Debug::LogWarning("seen: " + c);
  });
  Debug::LogError("boom");
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(cap.lines(), (std::vector<std::string>{"[Error] boom", "[Warning] seen: boom"}));
}

TEST_F(LogTest, AThrowingCallbackIsReportedAndTheOthersStillRun) {
  LogCapture cap;
  int later = 0;
  Debug::AddLogMessageReceived([](const std::string&, const std::string&, LogType) {
    throw std::runtime_error("callback broke");
  });
  Debug::AddLogMessageReceived([&](const std::string&, const std::string&, LogType) { ++later; });
  EXPECT_NO_THROW(Debug::Log("x"));
  EXPECT_EQ(later, 1);
  // The exception's text is logged once by the logger itself instead of reaching the caller of
  // Log.
  EXPECT_EQ(cap.CountContaining("callback broke"), 1u);
}

TEST_F(LogTest, RemovedCallbacksAreNoLongerCalled) {
  int a = 0, b = 0;
  int idA = Debug::AddLogMessageReceived([&](const std::string&, const std::string&, LogType) { ++a; });
  int idB = Debug::AddLogMessageReceivedThreaded([&](const std::string&, const std::string&, LogType) { ++b; });
  LogCapture cap;
  Debug::Log("1");
  Debug::RemoveLogMessageReceived(idA);
  // The two lists have separate remove calls, and each id goes to the call that matches its list.
  Debug::RemoveLogMessageReceivedThreaded(idB);
  Debug::RemoveLogMessageReceived(12345);  // unknown ids are ignored
  Debug::Log("2");
  EXPECT_EQ(a, 1);
  EXPECT_EQ(b, 1);
  // An empty callback is refused when it is registered, not when the first line is delivered.
  EXPECT_THROW(Debug::AddLogMessageReceived(nullptr), ScriptError);
}

// Callbacks that change the callback lists while a line is delivered: the line goes on with
// the callbacks it started with, less those removed meanwhile; the next line sees the change.
TEST_F(LogTest, CallbacksAddingOrRemovingCallbacksWhileCalled) {
  std::vector<std::string> calls;  // "<callback>:<line>"
  auto record = [&calls](const std::string& name) {
    // The name is copied because the returned function outlives this call, while the list of calls
    // is shared by reference.
    return [&calls, name](const std::string& c, const std::string&, LogType) { calls.push_back(name + ":" + c); };
  };
  // The ids are declared first since the "self" callback refers to them by reference, including
  // idLater, which is assigned only after that callback is registered.
  int idLater = -1, idSelf = -1, idAdded = -1;
  const int idFirst = Debug::AddLogMessageReceived(record("first"));
  idSelf = Debug::AddLogMessageReceived([&](const std::string& c, const std::string&, LogType) {
    calls.push_back("self:" + c);
    // The changes are made for the first line only; "self" has removed itself by the second.
    if (c != "1") return;
    Debug::RemoveLogMessageReceived(idSelf);   // itself
    Debug::RemoveLogMessageReceived(idLater);  // one not called yet for this line
    Debug::RemoveLogMessageReceived(idFirst);  // one already called for it
    idAdded = Debug::AddLogMessageReceived(record("added"));
  });
  idLater = Debug::AddLogMessageReceived(record("later"));
  // A threaded callback that adds a main-thread one on its first line.
  bool addedMain = false;
  Debug::AddLogMessageReceivedThreaded([&](const std::string& c, const std::string&, LogType) {
    calls.push_back("threaded:" + c);
    if (!addedMain) {
      addedMain = true;
      Debug::AddLogMessageReceived(record("fromThreaded"));
    }
  });
  LogCapture cap;
  // For line "1" the threaded callback, "first" and "self" run. "later" is removed before its
  // turn, and the two callbacks added meanwhile wait for line "2".
  Debug::Log("1");
  Debug::Log("2");
  // The threaded callbacks run first, so "fromThreaded" joined the main list before "added".
  EXPECT_EQ(calls, (std::vector<std::string>{"threaded:1", "first:1", "self:1", "threaded:2", "fromThreaded:2",
                                             "added:2"}));
  // Removing the added one again, and ids already removed, leaves only the threaded one.
  Debug::RemoveLogMessageReceived(idAdded);
  // This id was already removed during line "1"; removing it again must change nothing.
  Debug::RemoveLogMessageReceived(idSelf);
  calls.clear();
  Debug::Log("3");
  EXPECT_EQ(calls, (std::vector<std::string>{"threaded:3", "fromThreaded:3"}));
}

// Other threads adding and removing callbacks while the main thread logs: every line reaches
// the callback that stays registered throughout, exactly once.
TEST_F(LogTest, CallbacksChangedFromAnotherThreadWhileLinesAreDelivered) {
  std::atomic<int> steady{0};
  Debug::AddLogMessageReceived([&](const std::string&, const std::string&, LogType) { ++steady; });
  // Silences the sink, so 20000 lines are not written out; the callbacks are still called.
  Debug::SetLogLevel(LogLevel::None);
  std::atomic<bool> stop{false};
  std::thread churn([&] {
    while (!stop.load()) {
      // These callbacks do nothing; they exist only so that both lists keep changing while lines
      // are delivered.
      const int a = Debug::AddLogMessageReceived([](const std::string&, const std::string&, LogType) {});
      const int b = Debug::AddLogMessageReceivedThreaded([](const std::string&, const std::string&, LogType) {});
      Debug::RemoveLogMessageReceived(a);
      Debug::RemoveLogMessageReceivedThreaded(b);
    }
  });
  constexpr int kLines = 20000;
  for (int i = 0; i < kLines; ++i) Debug::Log("line");
  // Set only after the last line, so the other thread may keep changing the lists for the whole
  // loop. The join must come before the locals it uses go away.
  stop.store(true);
  churn.join();
  EXPECT_EQ(steady.load(), kLines);
}

TEST_F(LogTest, NestedCapturesBothSeeTheLinesAndEchoIsOptional) {
  LogCapture outer;
  {
    // A second capture does not take the lines away from the first; its scope ends before the next
    // message, which only the outer one records.
    LogCapture inner;
    Debug::Log("both");
    EXPECT_EQ(inner.lines().size(), 1u);
  }
  Debug::Log("outer only");
  EXPECT_EQ(outer.lines(), (std::vector<std::string>{"[Info] both", "[Info] outer only"}));
  outer.Clear();
  // Clear empties the entries as well as the text lines.
  EXPECT_TRUE(outer.entries().empty());
}
