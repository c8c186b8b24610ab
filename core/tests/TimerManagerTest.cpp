/*
 * Drives periodic timers and countdown bars with a hand-set clock: a test sets an absolute time
 * and runs one Update, which invokes whatever is due. A timer callback receives the number of
 * whole periods that passed since its last one, so a late update gives one call with a larger
 * number. Bars use the system time, which moves on with the same clock, and write to recording
 * widgets. Much of the file is about changes made in the middle of a walk: removing, adding and
 * throwing from within callbacks.
 */
#include "core/tests/CoreFakes.h"

using namespace coretest;

namespace {

class TimerManagerTest : public CoreTest {
 protected:
  TimerManager& tm() { return TimerManager::Instance(); }
  // Takes an absolute time, not a step, so calling it twice with the same value runs a second walk
  // with no time passed.
  void At(double seconds) {
    clock().Set(seconds);
    tm().Update();
  }
};

TEST_F(TimerManagerTest, ThreePeriodsThenRemoved) {
  for (bool immediate : {false, true}) {
    // Starts the handle numbering afresh, which is why both passes expect id 1.
    TimerManager::ResetForTests();
    clock().Set(0);
    std::vector<int32_t> calls;
    int32_t id = tm().Add([&](int32_t k) { calls.push_back(k); }, 1.0f, 3, immediate);
    EXPECT_EQ(id, 1);
    EXPECT_EQ(calls.size(), immediate ? 1u : 0u);
    for (double t : {0.5, 1.0, 1.5, 2.0, 3.0, 4.0, 5.0}) At(t);
    // The immediate call comes on top of the three periods and does not use up the count. Without
    // it the calls fall at 1, 2 and 3; with it there is one more inside Add, making four. The
    // walks at 4 and 5 show that nothing follows the removal.
    std::vector<int32_t> want = immediate ? std::vector<int32_t>{1, 1, 1, 1} : std::vector<int32_t>{1, 1, 1};
    EXPECT_EQ(calls, want);
    EXPECT_EQ(tm().count(), 0);
    EXPECT_EQ(tm().Find(id), nullptr);
  }
}

TEST_F(TimerManagerTest, LateFrames) {
  // Describes one timer and the single late walk at time "at". The callback arguments, the removal
  // and the remaining oldTime are the expected results.
  struct Case {
    float delay;
    int32_t maxCount;
    double at;
    std::vector<int32_t> calls;
    bool removed;
    float oldTime;
  };
  // In the first row 2.5 seconds hold two whole periods, so the callback gets 2 and oldTime moves
  // to 2.0, not 2.5; the next period then ends at 3.0. In the third row five periods pass with a
  // count of 1, and the callback still gets 5. Its oldTime is a filler, since a removed timer has
  // none to compare.
  const Case cases[] = {
      {1.0f, 10, 2.5, {2}, false, 2.0f},           // half a period is kept
      {1.0f, 2147483647, 60.0, {60}, false, 60.0f},  // a long pause: one call with 60
      {1.0f, 1, 5.0, {5}, true, 0},                  // not clamped to the remaining count
      {0.0f, 5, 10.0, {}, false, 0.0f},              // delay 0: never
      {-1.0f, 5, 10.0, {}, false, 0.0f},             // negative delay: never
      {0.5f, 3, 0.4, {}, false, 0.0f},
  };
  for (const auto& c : cases) {
    TimerManager::ResetForTests();
    clock().Set(0);
    std::vector<int32_t> calls;
    int32_t id = tm().Add([&](int32_t k) { calls.push_back(k); }, c.delay, c.maxCount, false);
    At(c.at);
    EXPECT_EQ(calls, c.calls) << c.delay << " " << c.at;
    const auto* t = tm().Find(id);
    EXPECT_EQ(t == nullptr, c.removed);
    if (t) {
      EXPECT_FLOAT_EQ(t->oldTime, c.oldTime);
    }
  }
}

TEST_F(TimerManagerTest, HandlesRefAndRemove) {
  int calls = 0;
  auto cb = [&](int32_t) { ++calls; };
  int32_t id = 0;
  // This overload keeps the handle in the caller's variable: an id that is not running starts a
  // timer and is overwritten with the new handle.
  tm().Add(id, cb, 1.0f, 5, false);
  EXPECT_EQ(id, 1);
  tm().Add(id, cb, 1.0f, 5, true);  // already running: only the immediate call
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(tm().count(), 1);
  // Sets the variable to -1, so the later Add with the same variable starts a new timer instead of
  // taking it for a running one.
  tm().RemoveRef(id);
  EXPECT_EQ(id, -1);
  At(2.0);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(tm().count(), 0);
  tm().Add(id, cb, 1.0f, 5, false);
  EXPECT_EQ(id, 2);  // handles are never reused
  tm().Remove(12345);  // unknown: ignored
}

TEST_F(TimerManagerTest, RemoveInsideCallbackAndAddDuringTheWalk) {
  std::vector<std::string> log;
  int32_t self = 0;
  // The callback captures self by reference because the handle is known only once Add returns.
  // This works as the timer is not immediate and first fires in a later walk.
  self = tm().Add([&](int32_t) {
    log.push_back("self");
    // Removal in a callback only takes effect at the next walk, so Find still returns the entry
    // after At(1.0).
    tm().Remove(self);
    // A timer added in the walk is visited in the same walk (not yet due).
    for (int i = 0; i < 50; ++i) tm().Add([&](int32_t) { log.push_back("new"); }, 1.0f, 1, false);
  }, 1.0f, 100, false);
  At(1.0);
  EXPECT_EQ(log, (std::vector<std::string>{"self"}));
  EXPECT_NE(tm().Find(self), nullptr);  // dropped at the next walk
  At(1.5);
  EXPECT_EQ(tm().Find(self), nullptr);
  At(2.0);
  // One entry from self plus fifty from the new timers, which were added at 1.0 with a period of 1
  // and so come due at 2.0.
  EXPECT_EQ(log.size(), 51u);
  EXPECT_EQ(tm().count(), 0);
}

TEST_F(TimerManagerTest, ThrowingCallback) {
  int later = 0;
  // The order of the three timers matters: an exception ends the walk, so those behind the
  // throwing one wait for the next Update.
  int32_t last = tm().Add([](int32_t) { errors::InvalidOperation("x"); }, 1.0f, 1, false);
  int32_t keep = tm().Add([](int32_t) { errors::InvalidOperation("y"); }, 1.0f, 10, false);
  tm().Add([&](int32_t) { ++later; }, 1.0f, 10, false);
  EXPECT_THROW(At(1.0), ScriptError);
  EXPECT_EQ(tm().Find(last), nullptr);  // used up: removed although it threw
  EXPECT_EQ(later, 0);                  // the walk ended
  EXPECT_THROW(At(1.0), ScriptError);   // now the second one throws
  ASSERT_NE(tm().Find(keep), nullptr);
  // The count and oldTime advance even though the callback threw, 10 to 9 and 0 to 1.0. A failing
  // timer therefore does not fire again for the same period.
  EXPECT_EQ(tm().Find(keep)->maxCount, 9);
  EXPECT_FLOAT_EQ(tm().Find(keep)->oldTime, 1.0f);
}

TEST_F(TimerManagerTest, NullCallbackRaisesWhenDue) {
  // Add accepts an empty callback; the error appears when the timer comes due, and the timer is
  // used up all the same.
  tm().Add(TimerManager::TimerCallBack{}, 1.0f, 1, false);
  At(0.5);
  try {
    At(1.0);
    FAIL();
  } catch (const ScriptError& e) {
    EXPECT_EQ(e.typeName(), "NullReferenceException");
  }
  EXPECT_EQ(tm().count(), 0);
}

struct Slider : ITimerSlider {
  std::vector<float> values;
  void SetSliderValue(float v) override { values.push_back(v); }
};
struct Label : ITimerLabel {
  std::vector<std::string> texts;
  void SetLabelText(const std::string& t) override { texts.push_back(t); }
};

TEST_F(TimerManagerTest, CountdownBars) {
  DatabaseManager::SetSysTime(1000);
  auto s1 = std::make_shared<Slider>(), s2 = std::make_shared<Slider>();
  auto l1 = std::make_shared<Label>(), l2 = std::make_shared<Label>();
  int finished = 0, ticks = 0;
  tm().AddTimer("a", s1, l1, 900, 1100, [&] { ++finished; });
  // If the second Add had replaced the first, finished would jump by 100 and the texts of "a"
  // would go to l2.
  tm().AddTimer("a", s2, l2, 0, 1, [&] { finished += 100; });  // existing key: kept
  tm().AddTimer("b", s2, l2, 990, 1000, [&] { ++finished; });
  tm().Add([&](int32_t) { ++ticks; }, 1.0f, 100, false);
  At(0.0);
  // The bar ends at 1100 and the system time is 1000, leaving 100 seconds, or 00:01:40. The slider
  // stands at 0.5 because 100 of the 200 seconds have passed. One second later 99 are left, hence
  // 00:01:39.
  EXPECT_EQ(l1->texts, (std::vector<std::string>{"00:01:40"}));
  EXPECT_FLOAT_EQ(s1->values.back(), 0.5f);
  EXPECT_EQ(l2->texts.back(), "00:00:00");
  At(1.0);  // b has ended: removed, finish once; a and the timer still served
  EXPECT_EQ(finished, 1);
  EXPECT_FALSE(tm().HasTimer("b"));
  EXPECT_EQ(l1->texts.back(), "00:01:39");
  EXPECT_EQ(ticks, 1);
  At(2.0);
  EXPECT_EQ(finished, 1);
  tm().RemoveTimer("a");
  EXPECT_EQ(tm().TimerInfoCount(), 0u);
}

TEST_F(TimerManagerTest, FinishThatChangesBarsIsSafe) {
  DatabaseManager::SetSysTime(1000);
  auto s = std::make_shared<Slider>();
  auto l = std::make_shared<Label>();
  std::vector<std::string> order;
  // All three bars ended long before system time 1000, so each is due as soon as it is visited.
  // Removing "b" from the finish of "a" must keep b's own finish from running, and "c" has to wait
  // for the next walk.
  tm().AddTimer("a", s, l, 0, 10, [&] {
    order.push_back("a");
    tm().RemoveTimer("b");
    tm().AddTimer("c", s, l, 0, 10, [&] { order.push_back("c"); });
  });
  tm().AddTimer("b", s, l, 0, 10, [&] { order.push_back("b"); });
  At(0.0);
  EXPECT_EQ(order, (std::vector<std::string>{"a"}));
  At(0.0);
  EXPECT_EQ(order, (std::vector<std::string>{"a", "c"}));
  EXPECT_EQ(tm().TimerInfoCount(), 0u);
}

TEST_F(TimerManagerTest, NullWidgetRaises) {
  DatabaseManager::SetSysTime(1000);
  // The end time of 2000 keeps the bar running, so the error comes from updating the missing
  // widgets and not from the finish step.
  tm().AddTimer("a", nullptr, nullptr, 0, 2000, nullptr);
  EXPECT_THROW(At(0.0), ScriptError);
}

}  // namespace
