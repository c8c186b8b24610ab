/*
 * Steps tweens through frames of 0.25 seconds and compares the values they write with
 * hand-computed ones. The base clock handles delay, duration, style and direction; each tween
 * turns the resulting progress into a position, scale, size, alpha or bar value on its target.
 * Unless a test sets them, the delay is 0 and the duration 1 second, so one frame moves a tween by
 * a quarter of its way. These steps are exact in binary, which permits direct comparison of most
 * results.
 */
#include "ui/tween/UTweener.h"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/canvas/CanvasUI.h"
#include "engine/canvas/RectTransform.h"
#include "engine/object/GameObject.h"
#include "engine/object/Transform.h"
#include "engine/runtime/TestSupport.h"
#include "engine/widgets/UIProgressBar.h"
#include "ui/tween/TweenProgressBar.h"

namespace {

class UTweenerTest : public engine::EngineTest {
 protected:
  template <class T>
  std::shared_ptr<T> Make(const char* name = "t") {
    // Each call replaces go_, so it refers to the newest object. Tests that need a second object
    // create it by hand to keep go_ on the first.
    go_ = engine::GameObject::Create(name);
    return go_->AddComponent<T>();
  }
  std::shared_ptr<engine::GameObject> go_;
};

TEST_F(UTweenerTest, ZeroDelayStartsInsidePlayAndOnceEndsStopped) {
  auto ex = Make<AutoExecute>();
  int starts = 0, ends = 0;
  ex->m_duration = 0.5f;
  // With no delay the start callback runs inside Play itself, so a caller must have its state
  // ready before calling. The 0.5 second duration then ends on the second frame.
  ex->Play([&] { ++starts; }, [&] { ++ends; });
  EXPECT_EQ(starts, 1);  // before any frame
  EXPECT_TRUE(ex->m_bPlaying);
  Frame(0.25);
  EXPECT_EQ(ends, 0);
  Frame(0.25);
  EXPECT_EQ(ends, 1);
  EXPECT_FALSE(ex->m_bRunning);
  EXPECT_FALSE(ex->enabled());
  // A component that starts on enable stays enabled when it stops.
  auto ex2 = go_->AddComponent<AutoExecute>();
  ex2->m_playMoment = AutoPlay::PlayMoment::OnEnable;
  ex2->m_duration = 0.25f;
  ex2->Play({}, {});
  Frame(0.25);
  EXPECT_FALSE(ex2->m_bRunning);
  EXPECT_TRUE(ex2->enabled());
}

// One cycle lasts 1.5 seconds: 0.5 of delay and 1 of movement. At t = 1.0 the progress is (1.0 -
// 0.5) / 1, which puts x at 5.
TEST_F(UTweenerTest, LoopWaitsTheDelayAgainEveryCycle) {
  auto tw = Make<UTweenPosition>();
  tw->m_local = true;
  tw->from = {0, 0, 0};
  tw->to = {10, 0, 0};
  tw->m_delay = 0.5f;
  tw->m_duration = 1;
  tw->m_style = AutoRun::Style::Loop;
  int starts = 0;
  auto ex = go_->AddComponent<AutoExecute>();  // the same clock rules, counted
  ex->m_delay = 0.5f;
  ex->m_style = AutoRun::Style::Loop;
  ex->Play([&] { ++starts; }, {});
  tw->Play();
  // Playing means past the delay, so it is still false right after Play; with zero delay it would
  // be true here.
  EXPECT_FALSE(tw->m_bPlaying);
  Frame(0.25);
  EXPECT_FLOAT_EQ(go_->transform()->localPosition().x, 0);
  Frames(3, 0.25);  // t = 1.0
  EXPECT_FLOAT_EQ(go_->transform()->localPosition().x, 5);
  Frames(2, 0.25);  // t = 1.5: end of the cycle, back to 0
  EXPECT_FLOAT_EQ(go_->transform()->localPosition().x, 10);
  // The clock returns to 0 in the same frame that writes the end value, so the target rests at 10
  // during the next delay instead of jumping back.
  EXPECT_FLOAT_EQ(tw->m_time, 0);
  Frame(0.25);  // inside the delay again: the value does not move
  EXPECT_FLOAT_EQ(go_->transform()->localPosition().x, 10);
  Frame(0.25);  // the delay has passed: the cycle starts from the beginning
  EXPECT_FLOAT_EQ(go_->transform()->localPosition().x, 0);
  Frames(2, 0.25);  // 0.5 s past the delay
  EXPECT_FLOAT_EQ(go_->transform()->localPosition().x, 5);
  EXPECT_EQ(starts, 1);  // OnPlayStart runs once per Play
  EXPECT_TRUE(tw->m_bRunning);
}

TEST_F(UTweenerTest, PingPongWithAndWithoutReverse) {
  struct Case {
    bool reverse;
    std::vector<float> widths;
  };
  // Each leg takes four frames. The reversed run starts at the to end, so each of its widths is
  // 100 minus the forward one, and the ninth value shows the direction turning a second time.
  for (const Case& c : {Case{false, {25, 50, 75, 100, 75, 50, 25, 0, 25}},
                        Case{true, {75, 50, 25, 0, 25, 50, 75, 100, 75}}}) {
    auto go = engine::GameObject::Create("w");
    auto rt = go->AddComponent<engine::RectTransform>();
    auto tw = go->AddComponent<UTweenWidth>();
    tw->from = 0;
    tw->to = 100;
    tw->m_style = AutoRun::Style::PingPong;
    tw->SetReverse(c.reverse);
    tw->Play();
    std::vector<float> got;
    for (size_t i = 0; i < c.widths.size(); ++i) {
      Frame(0.25);
      got.push_back(rt->sizeDelta().x);
    }
    EXPECT_EQ(got, c.widths) << "reverse " << c.reverse;
  }
}

TEST_F(UTweenerTest, PlayBackwardMovesFromToToFromAndEndsAtFrom) {
  auto tw = Make<UTweenPosition>();
  tw->m_local = true;
  tw->from = {0, 0, 0};
  tw->to = {10, 20, 0};
  int finished = 0;
  tw->onFinished.Add([&] { ++finished; });
  tw->PlayBackward();
  // The to value is written inside PlayBackward, before any frame. After 0.5 seconds y is halfway
  // from 20 to 0, hence 10.
  EXPECT_FLOAT_EQ(go_->transform()->localPosition().x, 10);
  Frames(2, 0.25);
  EXPECT_FLOAT_EQ(go_->transform()->localPosition().y, 10);
  Frames(2, 0.25);
  EXPECT_EQ(finished, 1);
  EXPECT_FLOAT_EQ(go_->transform()->localPosition().x, 0);
  EXPECT_FLOAT_EQ(go_->transform()->localPosition().y, 0);
  EXPECT_FALSE(tw->enabled());
}

// At 0.5 seconds the curve gives 1.5. Position would reach 0 + 10 * 1.5 = 15 and is held at its
// end, 10; scale is free to overshoot to 1 + 1 * 1.5 = 2.5.
TEST_F(UTweenerTest, OvershootingCurveIsBoxedForPositionButNotForScale) {
  auto curve = std::make_shared<AnimationCurve>(std::vector<AnimationCurve::Keyframe>{
      {0, 0, 0, 0}, {0.5f, 1.5f, 0, 0}, {1, 1, 0, 0}});
  EXPECT_FLOAT_EQ(curve->Evaluate(0.5f), 1.5f);
  // Past the last key the curve holds that key's value instead of extrapolating.
  EXPECT_FLOAT_EQ(curve->Evaluate(2), 1);
  auto pos = Make<UTweenPosition>();
  pos->m_local = true;
  pos->from = {0, 0, 0};
  pos->to = {10, 0, 0};
  pos->curve = curve;
  auto scaleGo = engine::GameObject::Create("s");
  auto sc = scaleGo->AddComponent<UTweenScale>();
  sc->from = {1, 1, 1};
  sc->to = {2, 2, 2};
  sc->curve = curve;
  pos->Play();
  sc->Play();
  Frames(2, 0.25);
  EXPECT_FLOAT_EQ(go_->transform()->localPosition().x, 10);
  EXPECT_FLOAT_EQ(scaleGo->transform()->localScale().x, 2.5f);
  EXPECT_EQ(pos->curveKeysLen, 3);
}

TEST_F(UTweenerTest, StopTweenerResetsToEndWhateverTheFlagAndMaxTweenerTakesTheFirstOfEquals) {
  auto a = Make<UTweenScale>("a");
  auto bGo = engine::GameObject::Create("b");
  auto b = bGo->AddComponent<UTweenScale>();
  a->to = {3, 3, 3};
  b->to = {4, 4, 4};
  b->m_delay = 0.5f;
  b->m_duration = 0.5f;
  a->Play();
  b->Play();
  Frame(0.25);
  // After 0.25 seconds b is still inside its delay, yet stopping moves it to its end as well. The
  // false flag does not keep either tween where it was.
  UTweener::StopTweener({a, b}, false);
  EXPECT_FLOAT_EQ(go_->transform()->localScale().x, 3);
  EXPECT_FLOAT_EQ(bGo->transform()->localScale().x, 4);
  EXPECT_FALSE(a->m_bRunning);
  EXPECT_FALSE(b->enabled());
  // The length compared is delay plus duration: 0 + 1 for a and 0.5 + 0.5 for b, a tie that goes
  // to whichever is listed first. With b at 0.75 the sum is 1.25 and b wins from either place.
  EXPECT_EQ(UTweener::MaxTweener({a, b}), a);
  EXPECT_EQ(UTweener::MaxTweener({b, a}), b);
  b->m_duration = 0.75f;
  EXPECT_EQ(UTweener::MaxTweener({a, b}), b);
  EXPECT_EQ(UTweener::MaxTweener({}), nullptr);
}

TEST_F(UTweenerTest, GroupDrivesActiveMembersWithItsClock) {
  auto group = Make<UTweenGroup>("g");  // plays as it wakes
  EXPECT_TRUE(group->m_bRunning);
  auto childGo = engine::GameObject::Create("c");
  auto rt = childGo->AddComponent<engine::RectTransform>();
  auto child = childGo->AddComponent<UTweenHight>();
  child->from = 0;
  child->to = 40;
  auto offGo = engine::GameObject::Create("off");
  auto offRt = offGo->AddComponent<engine::RectTransform>();
  auto off = offGo->AddComponent<UTweenHight>();
  off->from = 0;
  off->to = 40;
  // 7 is neither an end of the tween nor the 10 due after one frame, so a write to the inactive
  // member would be noticed.
  offRt->setSizeDelta({1, 7});
  offGo->SetActive(false);
  group->AddTweener(child);
  group->AddTweener(off);
  // Puts the group's clock at a known start: the next frame makes it 0.25, and the child's height
  // 40 * 0.25 = 10.
  group->m_time = 0;
  Frame(0.25);
  EXPECT_FLOAT_EQ(rt->sizeDelta().y, 10);
  EXPECT_FLOAT_EQ(child->GetTime(), group->m_time);
  EXPECT_FALSE(child->m_bRunning);  // its own clock stays stopped
  EXPECT_FLOAT_EQ(offRt->sizeDelta().y, 7);
  // A removed member keeps its last height. Had the group still driven it, the next frame would
  // have made it 20.
  group->Remove(child);
  Frame(0.25);
  EXPECT_FLOAT_EQ(rt->sizeDelta().y, 10);
}

TEST_F(UTweenerTest, DestroyedTargetsAreSkipped) {
  auto root = engine::GameObject::Create("root");
  auto g1 = root->AddComponent<engine::Image>();
  auto childGo = engine::GameObject::Create("child");
  childGo->transform()->SetParent(root->transform(), false);
  auto g2 = childGo->AddComponent<engine::Image>();
  auto skipGo = engine::GameObject::Create("skip");
  skipGo->transform()->SetParent(root->transform(), false);
  auto g3 = skipGo->AddComponent<engine::Image>();
  // The graphics are collected when the component is added, so the children have to be parented
  // before this line.
  auto alpha = root->AddComponent<UTweenAlpha>();
  ASSERT_EQ(alpha->m_graphics.size(), 3u);
  // Set after the collection, so the filter must act when alpha is written: "skip" stays in the
  // list of three but keeps its alpha of 1.
  alpha->filterNames = {"skip"};
  engine::Object::DestroyImmediate(childGo);
  alpha->SetAlpha(0.25f);
  EXPECT_FLOAT_EQ(g1->color.a, 0.25f);
  EXPECT_FLOAT_EQ(g3->color.a, 1);
  EXPECT_FLOAT_EQ(alpha->GetAlpha(), 0.25f);
  // A group whose member was destroyed goes on with the others.
  auto group = root->AddComponent<UTweenGroup>();
  auto posGo = engine::GameObject::Create("p");
  auto pos = posGo->AddComponent<UTweenPosition>();
  group->AddTweener(pos);
  engine::Object::DestroyImmediate(posGo);
  Frame(0.25);
  EXPECT_TRUE(group->m_bRunning);
}

// The vector members keep their step and target between frames: new ends, a new target, a
// destroyed target and the direction turning must all show in the next frame.
TEST_F(UTweenerTest, VectorMembersFollowChangedEndsTargetsAndDirection) {
  auto sc = Make<UTweenScale>("s");
  sc->from = {1, 1, 1};
  sc->to = {3, 3, 3};
  sc->m_duration = 1;
  sc->m_style = AutoRun::Style::PingPong;
  sc->Play();
  Frame(0.25);
  EXPECT_FLOAT_EQ(go_->transform()->localScale().x, 1.5f);
  // Progress carries on from the clock and is applied to the new ends: at half way x is 1 + 4 *
  // 0.5 = 3, and y, now without any distance, is 1.
  sc->to = {5, 1, 1};  // new ends
  Frame(0.25);
  EXPECT_FLOAT_EQ(go_->transform()->localScale().x, 3);
  EXPECT_FLOAT_EQ(go_->transform()->localScale().y, 1);
  auto other = engine::GameObject::Create("other");
  sc->m_transform = other->transform();  // a new target; the old one keeps its value
  Frame(0.25);
  EXPECT_FLOAT_EQ(other->transform()->localScale().x, 4);
  EXPECT_FLOAT_EQ(go_->transform()->localScale().x, 3);
  Frame(0.25);  // end of the leg: the direction turns, the ends swap
  EXPECT_FLOAT_EQ(other->transform()->localScale().x, 5);
  Frame(0.25);
  EXPECT_FLOAT_EQ(other->transform()->localScale().x, 4);
  engine::Object::DestroyImmediate(other);  // a destroyed target is skipped
  EXPECT_NO_THROW(Frame(0.25));
  // The clock kept running while the target was gone. This frame is three quarters into the
  // backward leg, so x is 5 - 4 * 0.75 = 2 and not a value resumed from 4.
  sc->m_transform = go_->transform();  // and a live one again is moved
  Frame(0.25);
  EXPECT_FLOAT_EQ(go_->transform()->localScale().x, 2);
  // A zero-length way (from == to) holds the value; NaN ends give NaN rather than a stale step.
  sc->from = sc->to = {2, 2, 2};
  Frame(0.25);
  EXPECT_FLOAT_EQ(go_->transform()->localScale().x, 2);
  sc->to = {std::nanf(""), 2, 2};
  Frame(0.25);
  EXPECT_TRUE(std::isnan(go_->transform()->localScale().x));
}

TEST_F(UTweenerTest, ProgressBarTweenBeginWithZeroDurationSamplesTheEnd) {
  auto bar = Make<engine::UIProgressBar>("bar");
  bar->setValue(0);
  // A zero duration leaves no frame to play, so Begin writes the end value at once and returns the
  // tween disabled.
  auto t = TweenProgressBar::Begin(bar, 0, 0.2f, 0.8f);
  EXPECT_FLOAT_EQ(bar->value(), 0.8f);
  EXPECT_FALSE(t->enabled());
  t = TweenProgressBar::Begin(bar, 1, 0, 1);
  EXPECT_TRUE(t->enabled());
  Frames(2, 0.25);
  EXPECT_NEAR(bar->value(), 0.5f, 1e-5);
  // Writes the tween's from value, 0, into the bar; the bar's current 0.5 is overwritten and not
  // taken as a new start.
  t->SetCurrentValueToStart();
  EXPECT_FLOAT_EQ(bar->value(), 0);
}

}  // namespace
