/*
 * Steps two dial effects, a row of stars and a rolling number through their public calls and
 * checks what they report and the state they are left in. The dial and number tests attach a
 * component to a fresh GameObject, start it with one call, advance simulated time with Frame or
 * Frames, then read its fields and what the callbacks recorded. Those callbacks write into locals
 * of the test by pointer or reference, so the locals have to outlive the frames that may fire
 * them. Tween state is shared between tests, so the fixture clears it before and after each one.
 */
#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "engine/object/GameObject.h"
#include "engine/runtime/Log.h"
#include "engine/runtime/TestSupport.h"
#include "engine/tween/Tween.h"
#include "engine/value/ScriptError.h"
#include "ui/widgets2/Dials.h"
#include "ui/widgets2/ScrollNumber.h"
#include "ui/widgets2/Star.h"

namespace {

using engine::GameObject;

class DialsTest : public engine::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    engine::tween::Tweens::ResetForTests();
  }
  // Mirrors SetUp in reverse: tweens are cleared while the engine fixture is still up, and only
  // then is the base torn down.
  void TearDown() override {
    engine::tween::Tweens::ResetForTests();
    EngineTest::TearDown();
  }
  // The returned callback keeps the raw pointer, so the counter must live as long as the widget
  // may still call it.
  static Callback Count(int* n) {
    return [n](const Args&) {
      ++*n;
      return Value();
    };
  }
};

// ---- DialEffect -----------------------------------------------------------------------------------

TEST_F(DialsTest, ASpinOf90TurnsThreeCirclesMoreAtFullSpeedThenSlowsOverTheLast800) {
  auto go = GameObject::Create("Wheel");
  auto dial = DialEffect::GetDialEffect(go);
  EXPECT_EQ(DialEffect::GetDialEffect(go), dial);
  int calls = 0;
  // Set in the frame the component was added, before it starts: kept.
  dial->SetDialAngle(90, Count(&calls));
  // 90 + 3 * 360 = 1170.
  EXPECT_FLOAT_EQ(dial->remainAngle, 1170);
  float fullSpeedTurned = 0;
  float lastSpeed = dial->rotateSpeed;
  // Ends at the first completion call; the 2000 frame limit (20 s) keeps a dial that never stops
  // from hanging the test.
  for (int i = 0; i < 2000 && calls == 0; ++i) {
    const float before = dial->currentAngle;
    const float speed = dial->rotateSpeed;
    Frame(0.01);
    // The speed is read before the frame, so a frame counts only if it began at full speed.
    // currentAngle falls as the wheel turns, hence before minus after.
    if (speed == 600.0f) fullSpeedTurned += before - dial->currentAngle;
    EXPECT_LE(dial->rotateSpeed, lastSpeed);  // never speeds up again
    EXPECT_GE(dial->rotateSpeed, 15.0f);
    lastSpeed = dial->rotateSpeed;
  }
  EXPECT_EQ(calls, 1);
  // 370 degrees at full speed (to the first frame that passes below 800 left).
  EXPECT_NEAR(fullSpeedTurned, 372, 3);
  EXPECT_NEAR(-dial->currentAngle, 1170, 0.2);
  EXPECT_LE(dial->remainAngle, 0);
  // -1170 + 4 * 360 = 270. The tolerance leaves room for overshoot, as a frame at the lowest speed
  // of 15 turns 0.15 degrees.
  EXPECT_NEAR(go->transform()->localEulerAngles().z, 270, 0.2);
  Frames(20, 0.01);
  EXPECT_EQ(calls, 1);
  EXPECT_NEAR(-dial->currentAngle, 1170, 0.2);  // idle
}

TEST_F(DialsTest, TwoAnglesBeforeTheStopAddUpAndTheSecondActionReplacesTheFirst) {
  auto go = GameObject::Create("Wheel");
  auto dial = DialEffect::GetDialEffect(go);
  Frame(0.01);
  int first = 0, second = 0;
  dial->SetDialAngle(10, Count(&first));
  Frames(10, 0.01);
  dial->SetDialAngle(20, Count(&second));
  const float turnedSoFar = -dial->currentAngle;
  // Each call adds its own three circles: 10 + 1080 and 20 + 1080. Adding what has already turned
  // makes the sum independent of how far the ten frames got.
  EXPECT_NEAR(dial->remainAngle + turnedSoFar, 1090 + 1100, 1e-2);
  Frames(3000, 0.01);
  EXPECT_EQ(first, 0);
  EXPECT_EQ(second, 1);
  EXPECT_NEAR(-dial->currentAngle, 2190, 0.2);
  // The speed stays low until Reset; Reset keeps the overshoot.
  EXPECT_LT(dial->rotateSpeed, 600);
  const float overshoot = dial->remainAngle;
  // An angle of 0 still adds 1080, which Reset leaves in remainAngle along with the overshoot,
  // while it drops the action and restores speed and rotation.
  dial->SetDialAngle(0, Count(&first));
  dial->Reset();
  EXPECT_EQ(dial->rotateSpeed, 600);
  EXPECT_EQ(dial->remainAngle, overshoot + 1080);
  EXPECT_EQ(go->transform()->localEulerAngles(), engine::Vector3(0, 0, 0));
  Frames(400, 0.01);
  EXPECT_EQ(first, 0);  // dropped by Reset
}

// ---- DialNewEffect --------------------------------------------------------------------------------

TEST_F(DialsTest, LampWheelSteps41TimesEndingOnSlot5AndSlowsOverTheLastRound) {
  auto go = GameObject::Create("Lamp");
  auto dial = DialNewEffect::GetDialEffect(go);
  std::vector<int> slots;
  std::vector<std::pair<int, float>> intervals;  // (steps left before the step, interval)
  int ends = 0;
  dial->SetInitData(12, 5,
                    [&](const Args& a) {
                      slots.push_back(a[0].toInt32());
                      // The count has already gone down when the callback runs, so adding 1 gives
                      // the steps left before this step.
                      intervals.emplace_back(dial->needTurnCount + 1, dial->rotateSpeed);
                      return Value();
                    },
                    Count(&ends));
  // Three rounds of 12 plus the target slot: 3 * 12 + 5 = 41.
  EXPECT_EQ(dial->needTurnCount, 41);
  Frames(2000, 0.01);
  ASSERT_EQ(slots.size(), 41u);
  EXPECT_EQ(slots.back(), 5);
  EXPECT_EQ(slots.front(), 1);
  // Slots are numbered from 1: step 12 reports slot 12, step 13 wraps to 1, and step 41 lands on
  // 41 - 36 = 5.
  EXPECT_EQ(slots[11], 12);
  EXPECT_EQ(slots[12], 1);
  EXPECT_EQ(ends, 1);
  EXPECT_EQ(dial->curIndex, 0);
  for (auto [left, interval] : intervals) {
    SCOPED_TRACE(left);
    // Only the counts named here are pinned down; the intervals at 5 and at 7 to 11 steps left go
    // unchecked.
    if (left > 12) {
      EXPECT_FLOAT_EQ(interval, 0.05f);
    }
    if (left == 12) {
      EXPECT_FLOAT_EQ(interval, 0.1f);
    }
    if (left == 6) {
      EXPECT_FLOAT_EQ(interval, 0.2f);
    }
    if (left <= 4) {
      EXPECT_FLOAT_EQ(interval, 0.3f);
    }
  }
}

TEST_F(DialsTest, LampWheelOfOneSlotStepsOnceAndResetJumpsToTheEnd) {
  auto go = GameObject::Create("Lamp");
  auto dial = DialNewEffect::GetDialEffect(go);
  std::vector<int> slots;
  int ends = 0;
  auto record = [&](const Args& a) {
    slots.push_back(a[0].toInt32());
    return Value();
  };
  // With one slot the rounds and the target 7 are ignored: a single step reports slot 1 and then
  // the end action runs.
  dial->SetInitData(1, 7, record, Count(&ends));
  EXPECT_EQ(dial->needTurnCount, 1);
  Frames(20, 0.01);
  EXPECT_EQ(slots, (std::vector<int>{1}));
  EXPECT_EQ(ends, 1);

  slots.clear();
  dial->SetInitData(12, 5, record, Count(&ends));
  // 0.3 s at 0.05 s a step is only a few of the 41 steps, so Reset below interrupts a running
  // wheel.
  Frames(30, 0.01);
  ASSERT_FALSE(slots.empty());
  const size_t stepped = slots.size();
  // Reset reports the target slot once, without the slots between, then runs the end action. ends
  // reaches 2 because the counter was not cleared after the first wheel.
  dial->Reset();
  ASSERT_EQ(slots.size(), stepped + 1);
  EXPECT_EQ(slots.back(), 5);
  EXPECT_EQ(ends, 2);
  EXPECT_EQ(dial->needTurnCount, 0);
  Frames(100, 0.01);
  dial->Reset();  // both actions were dropped
  EXPECT_EQ(slots.size(), stepped + 1);
  EXPECT_EQ(ends, 2);
  EXPECT_NO_THROW(dial->SetInitData(1 << 20, 0, nullptr, nullptr));  // 2^20 * 3 steps fit
  EXPECT_EQ(dial->needTurnCount, 3 << 20);
  // 2^12 rounds of 2^20 slots overflow a 32-bit count. The call throws before touching
  // needTurnCount, which keeps its earlier value.
  dial->defaultCircle = 1 << 12;
  EXPECT_THROW(dial->SetInitData(1 << 20, 0, nullptr, nullptr), ScriptError);  // 2^32 steps
  EXPECT_EQ(dial->needTurnCount, 3 << 20);
}

// ---- Star -------------------------------------------------------------------------------------------

TEST_F(DialsTest, StarsShowTheFirstN) {
  auto row = GameObject::Create("Stars");
  auto star = row->AddComponent<Basic::UI::Star>();
  std::vector<std::shared_ptr<GameObject>> stars;
  // starList is optional and has to be created before it is filled; the bare star further down has
  // none and only logs.
  star->starList.emplace();
  for (int i = 0; i < 3; ++i) {
    stars.push_back(GameObject::Create("s" + std::to_string(i)));
    star->starList->emplace_back(stars.back());
  }
  auto active = [&] {
    std::string s;
    for (auto& g : stars) s += g->activeSelf() ? '1' : '0';
    return s;
  };
  // Each case changes the row left by the one before, so a call that did nothing would fail.
  // Counts above 3 or below 0 act like 3 and 0.
  const std::vector<std::pair<int, std::string>> cases = {{5, "111"}, {0, "000"}, {2, "110"}, {-1, "000"}, {3, "111"}};
  for (const auto& [n, expected] : cases) {
    star->SetStar(n);
    EXPECT_EQ(active(), expected) << n;
  }
  // The destroyed star stays in the list between two live ones. The third was lit by the last
  // case, so seeing it go dark proves the loop went past the gap.
  GameObject::DestroyImmediate(stars[1]);
  EXPECT_NO_THROW(star->SetStar(1));
  EXPECT_FALSE(stars[2]->activeSelf());

  auto bare = GameObject::Create("Bare")->AddComponent<Basic::UI::Star>();
  engine::LogCapture log;
  bare->SetStar(2);
  EXPECT_EQ(log.CountContaining("未初始化星星"), 1u);
}

// ---- ScrollNumber -----------------------------------------------------------------------------------

TEST_F(DialsTest, ScrollNumberReportsTheFirstValueAtOnceThenRollsExactlyToLargeValues) {
  auto go = GameObject::Create("Number");
  auto num = go->AddComponent<ScrollNumber>();
  std::vector<int64_t> got;
  num->OnScrollCall = [&](const Args& a) {
    got.push_back(a[0].toInt64());
    return Value();
  };
  num->DoScroll(100, 1);
  EXPECT_EQ(got, (std::vector<int64_t>{100}));
  num->DoScroll(123456789, 1);
  EXPECT_EQ(got.size(), 1u);
  Frames(70, 1.0 / 60.0);
  ASSERT_GT(got.size(), 10u);
  // This is above 2^24, where a float no longer holds every integer, so equality fails if the
  // value is rounded to float on the way.
  EXPECT_EQ(got.back(), 123456789);
  for (size_t i = 1; i < got.size(); ++i) EXPECT_LE(got[i - 1], got[i]) << i;
  EXPECT_EQ(num->oldValue, 123456789);

  // A roll asked for while one plays starts after it: up to the first target, then down.
  got.clear();
  num->DoScroll(123456889, 0.5f);
  // 0.25 s is half of the first roll, so the next call arrives while it plays. The 1.5 s
  // afterwards cover the rest and the second roll.
  Frames(5, 0.05);
  num->DoScroll(123456789, 0.5f);
  Frames(30, 0.05);
  const auto peak = std::find(got.begin(), got.end(), 123456889);
  ASSERT_NE(peak, got.end());
  EXPECT_TRUE(std::is_sorted(got.begin(), peak + 1));
  EXPECT_TRUE(std::is_sorted(peak, got.end(), std::greater<int64_t>()));
  EXPECT_EQ(got.back(), 123456789);
}

TEST_F(DialsTest, ScrollNumberReportsAtOnceWhileTheOldValueIsZeroAndRefusesBadDurations) {
  auto num = GameObject::Create("Number")->AddComponent<ScrollNumber>();
  std::vector<int64_t> got;
  num->OnScrollCall = [&](const Args& a) {
    got.push_back(a[0].toInt64());
    return Value();
  };
  num->DoScroll(0, 1);
  // Reporting 0 left oldValue at 0, so 50 is also reported at once instead of rolling.
  num->DoScroll(50, 1);
  EXPECT_EQ(got, (std::vector<int64_t>{0, 50}));
  EXPECT_THROW(num->DoScroll(60, -1), ScriptError);
  // The refused call left the old value alone.
  EXPECT_EQ(num->oldValue, 50);
  // A sequence killed from outside is replaced.
  engine::tween::Tweens::KillAll();
  num->DoScroll(70, 0.1f);
  Frames(10, 0.05);
  EXPECT_EQ(got.back(), 70);
  // Destroying the component kills its rolls.
  got.clear();
  num->DoScroll(90, 1);
  GameObject::DestroyImmediate(num->gameObject());
  // 1.5 s outlasts the 1 s roll, so a surviving tween would have reported.
  Frames(30, 0.05);
  EXPECT_TRUE(got.empty());
}

}  // namespace
