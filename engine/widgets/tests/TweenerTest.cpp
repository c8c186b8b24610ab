/*
 * Checks tweens, UIPlayTween and sprite animation by setting up components, stepping simulated
 * time with Frame and reading back the object they drive. A tween turns elapsed time, less its
 * delay, into a factor from 0 to 1, writes the value for that factor, then calls onFinished and
 * disables itself when a one-way run ends. UIPlayTween starts a group of such tweens and reports
 * one finish for all of them. Steps are mostly quarters and sixteenths of a second, which binary
 * floats hold exactly, so many checks can use plain equality.
 */
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "engine/runtime/Time.h"
#include "engine/widgets/UISpriteAnimation.h"
#include "engine/widgets/UITweener.h"
#include "engine/widgets/tests/WidgetTestUtil.h"

namespace engine {
namespace {

class TweenerTest : public WidgetTest {};

// One tweener member: set it up from "a" to "b" on the object, then read the value back as
// numbers.
struct MemberCase {
  const char* name;
  // Returns the base type, so the test loop can set the duration and count finishes without
  // knowing which member is tweened.
  std::function<std::shared_ptr<UITweener>(const std::shared_ptr<GameObject>&)> make;
  // Must give as many numbers, in the same order, as a row of expected.
  std::function<std::vector<float>(const std::shared_ptr<GameObject>&)> read;
  std::vector<std::vector<float>> expected;  // after 0.25, 0.5, 0.75, 1.0 of the duration
};

std::vector<float> V3(const Vector3& v) { return {v.x, v.y, v.z}; }

// Runs the table through one loop: a quarter of the duration per frame, a comparison after each,
// then the exact end value, one finish call and a disabled tweener.
TEST_F(TweenerTest, EveryMemberSamplesFromTheStartToExactlyItsEnd) {
  const std::vector<MemberCase> cases = {
      {"position",
       [](const std::shared_ptr<GameObject>& go) {
         auto t = go->AddComponent<TweenPosition>();
         t->from = {0, 0, 0};
         t->to = {40, -80, 8};
         return t;
       },
       [](const std::shared_ptr<GameObject>& go) { return V3(go->transform()->localPosition()); },
       {{10, -20, 2}, {20, -40, 4}, {30, -60, 6}, {40, -80, 8}}},
      {"rotation",
       [](const std::shared_ptr<GameObject>& go) {
         auto t = go->AddComponent<TweenRotation>();
         t->from = {0, 0, 0};
         t->to = {0, 0, 80};
         return t;
       },
       [](const std::shared_ptr<GameObject>& go) { return std::vector<float>{go->transform()->localEulerAngles().z}; },
       {{20}, {40}, {60}, {80}}},
      {"scale",
       [](const std::shared_ptr<GameObject>& go) {
         auto t = go->AddComponent<TweenScale>();
         t->from = {1, 1, 1};
         // z is 1 at both ends, so it must stay 1 while x and y grow by different amounts.
         t->to = {3, 5, 1};
         return t;
       },
       [](const std::shared_ptr<GameObject>& go) { return V3(go->transform()->localScale()); },
       {{1.5f, 2, 1}, {2, 3, 1}, {2.5f, 4, 1}, {3, 5, 1}}},
      {"alpha",
       [](const std::shared_ptr<GameObject>& go) {
         // Alpha, colour, width and height act on the UIWidget of the sprite that the loop creates
         // before it calls make.
         auto t = go->AddComponent<TweenAlpha>();
         t->from = 1;
         t->to = 0;
         return t;
       },
       [](const std::shared_ptr<GameObject>& go) { return std::vector<float>{go->GetComponent<UIWidget>()->alpha()}; },
       {{0.75f}, {0.5f}, {0.25f}, {0}}},
      {"colour",
       [](const std::shared_ptr<GameObject>& go) {
         auto t = go->AddComponent<TweenColor>();
         t->from = Color(1, 0, 0, 1);
         t->to = Color(0, 0, 1, 0);
         return t;
       },
       [](const std::shared_ptr<GameObject>& go) {
         Color c = go->GetComponent<UIWidget>()->color();
         return std::vector<float>{c.r, c.g, c.b, c.a};
       },
       {{0.75f, 0, 0.25f, 0.75f}, {0.5f, 0, 0.5f, 0.5f}, {0.25f, 0, 0.75f, 0.25f}, {0, 0, 1, 0}}},
      {"width",
       [](const std::shared_ptr<GameObject>& go) {
         auto t = go->AddComponent<TweenWidth>();
         t->from = 100;
         // The odd span of 101 gives fractions to round: 125.25 becomes 125, 150.5 becomes 151 and
         // 175.75 becomes 176.
         t->to = 201;
         return t;
       },
       [](const std::shared_ptr<GameObject>& go) {
         return std::vector<float>{static_cast<float>(go->GetComponent<UIWidget>()->width())};
       },
       {{125}, {151}, {176}, {201}}},  // whole pixels, halves away from zero
      {"height",
       [](const std::shared_ptr<GameObject>& go) {
         auto t = go->AddComponent<TweenHeight>();
         t->from = 60;
         t->to = 20;
         return t;
       },
       [](const std::shared_ptr<GameObject>& go) {
         return std::vector<float>{static_cast<float>(go->GetComponent<UIWidget>()->height())};
       },
       {{50}, {40}, {30}, {20}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto sprite = Sprite(rootGo, c.name, atlasA, "btn", 0);
    auto t = c.make(sprite->gameObject());
    // With a duration of 1, a frame of 0.25 is a quarter of the way, which matches the rows of
    // expected.
    t->setDuration(1);
    int finished = 0;
    t->onFinished.Add([&] { ++finished; });
    for (size_t i = 0; i < c.expected.size(); ++i) {
      Frame(0.25);
      auto got = c.read(sprite->gameObject());
      // Stops the test on a size mismatch, before the loop below could index past the shorter
      // vector.
      ASSERT_EQ(got.size(), c.expected[i].size());
      for (size_t k = 0; k < got.size(); ++k) EXPECT_NEAR(got[k], c.expected[i][k], 1e-3f) << "step " << i;
    }
    EXPECT_EQ(finished, 1);
    EXPECT_FALSE(t->enabled());
    EXPECT_EQ(c.read(sprite->gameObject()), c.expected.back());  // the end is exact
    // A further frame after the end must not report a second finish.
    Frame(0.25);
    EXPECT_EQ(finished, 1);
  }
}

TEST_F(TweenerTest, StylesMoveTheFactorExactly) {
  struct Case {
    const char* name;
    UITweener::Style style;
    std::vector<float> factors;  // after each 0.25 s frame of a 1 s tween
  };
  // The end itself is reached before a style acts: the fourth frame gives exactly 1. The fifth
  // would be 1.25, which Once holds at 1, Loop turns into 0.25 and PingPong into 0.75. At the
  // other end PingPong turns -0.25 into 0.25.
  const std::vector<Case> cases = {
      {"once", UITweener::Style::Once, {0.25f, 0.5f, 0.75f, 1, 1}},
      {"loop wraps past 1 to the fraction", UITweener::Style::Loop, {0.25f, 0.5f, 0.75f, 1, 0.25f, 0.5f}},
      {"ping-pong folds back", UITweener::Style::PingPong, {0.25f, 0.5f, 0.75f, 1, 0.75f, 0.5f, 0.25f, 0, 0.25f}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // No duration is set, so the factors rely on the default of one second.
    auto t = Child(rootGo, c.name)->AddComponent<TweenScale>();
    t->style = c.style;
    for (float f : c.factors) {
      Frame(0.25);
      EXPECT_EQ(t->tweenFactor(), f);
    }
  }
}

TEST_F(TweenerTest, DelayPlayDirectionsResetAndTimeScale) {
  auto go = Child(rootGo, "t");
  auto t = go->AddComponent<TweenPosition>();
  t->to = {100, 0, 0};
  t->delay = 0.5f;
  // Needed for the pause below: the tween must follow scaled time for a time scale of 0 to hold it
  // still.
  t->ignoreTimeScale = false;
  Frame(0.25);
  EXPECT_EQ(go->transform()->localPosition().x, 0);
  // The frames add up to 0.5625, so 0.0625 of the one-second tween has run and x is 100 * 0.0625 =
  // 6.25.
  Frame(0.3125);  // 0.0625 past the delay
  EXPECT_EQ(go->transform()->localPosition().x, 6.25f);
  Time::setTimeScale(0);
  Frame(0.25);
  EXPECT_EQ(go->transform()->localPosition().x, 6.25f);
  Time::setTimeScale(1);
  // Going back from factor 0.0625 takes one frame of 0.0625; the delay is not waited for again.
  t->PlayReverse();
  Frame(0.0625);
  EXPECT_EQ(go->transform()->localPosition().x, 0);
  EXPECT_FALSE(t->enabled());  // reached the start going backwards
  // The tween disabled itself at the start, so it is played again before the rewind, which sets
  // the factor to 0 without waiting for a frame.
  t->PlayForward();
  t->ResetToBeginning();
  EXPECT_EQ(t->tweenFactor(), 0);
  Frame(0.25);  // the delay counts again
  Frame(0.25);
  EXPECT_EQ(go->transform()->localPosition().x, 0);
  // The two frames before this used up the 0.5 delay exactly, so this one is the first quarter of
  // the movement.
  Frame(0.25);
  EXPECT_EQ(go->transform()->localPosition().x, 25);
  // Sample writes the value at once, with no frame in between.
  t->Sample(0.5f, false);
  EXPECT_EQ(go->transform()->localPosition().x, 50);
}

TEST_F(TweenerTest, FinishedCallbacksOneShotKeptSetAndClear) {
  auto go = Child(rootGo, "t");
  auto t = go->AddComponent<TweenAlpha>();
  t->setDuration(0.25f);
  std::vector<std::string> log;
  t->onFinished.Add([&] { log.push_back("kept"); });
  t->onFinished.AddOneShot([&] {
    log.push_back("once");
    // current() names the finishing tweener during its callbacks and is null again once they are
    // done.
    EXPECT_EQ(UITweener::current(), t.get());
  });
  Frame(0.25);
  EXPECT_EQ(UITweener::current(), nullptr);
  // A finished tween is disabled, so a second run needs both the rewind and the play call.
  t->ResetToBeginning();
  t->PlayForward();
  Frame(0.25);
  // Callbacks run in the order they were added, and the one-shot is gone by the second finish.
  EXPECT_EQ(log, (std::vector<std::string>{"kept", "once", "kept"}));
  // Set drops the kept callback as well, which leaves a list of one.
  t->onFinished.Set([&] { log.push_back("set"); });
  t->ResetToBeginning();
  t->PlayForward();
  Frame(0.25);
  EXPECT_EQ(log.back(), "set");
  EXPECT_EQ(t->onFinished.size(), 1u);
  t->onFinished.Clear();
  EXPECT_TRUE(t->onFinished.empty());
}

TEST_F(TweenerTest, BeginAddsOrReusesAndRewinds) {
  auto go = Child(rootGo, "t");
  auto t = UITweener::Begin<TweenPosition>(go, 0.5f);
  // The target may be set after Begin, because nothing is sampled before the next frame: 0.25 of
  // 0.5 seconds gives x = 5.
  t->to = {10, 0, 0};
  EXPECT_EQ(go->GetComponents<TweenPosition>().size(), 1u);
  Frame(0.25);
  EXPECT_EQ(go->transform()->localPosition().x, 5);
  // Changed here so that the next Begin can be seen to put the style back to Once.
  t->style = UITweener::Style::Loop;
  auto again = UITweener::Begin<TweenPosition>(go, 1);
  EXPECT_EQ(again, t);
  EXPECT_EQ(again->style, UITweener::Style::Once);
  EXPECT_EQ(again->tweenFactor(), 0);
  // The reused tween runs from 0 to 10 over one second, giving 2.5. It does not start from the x
  // of 5 where the object stood.
  Frame(0.25);
  EXPECT_EQ(go->transform()->localPosition().x, 2.5f);
  EXPECT_THROW(UITweener::Begin<TweenPosition>(nullptr, 1), ScriptError);
  // A zero duration finishes on the first update.
  auto instant = UITweener::Begin<TweenScale>(go, 0);
  instant->to = {2, 2, 2};
  Frame(0.25);
  EXPECT_EQ(go->transform()->localScale(), Vector3(2, 2, 2));
  EXPECT_FALSE(instant->enabled());
}

TEST_F(TweenerTest, PlayTweenPlaysItsGroupAndFinishesOnceAllDid) {
  auto target = Child(rootGo, "target");
  auto a = target->AddComponent<TweenPosition>();
  a->to = {10, 0, 0};
  a->setDuration(0.25f);
  // The tweens are switched off so that nothing moves until Play enables them.
  a->setEnabled(false);
  auto child = Child(target, "child");
  auto b = child->AddComponent<TweenScale>();
  b->to = {2, 2, 2};
  b->setDuration(0.5f);
  b->setEnabled(false);
  auto other = child->AddComponent<TweenAlpha>();
  // Outside the group that play uses by default, so this tween stays off although it sits on the
  // same child as b.
  other->tweenGroup = 1;
  other->setEnabled(false);
  auto play = Child(rootGo, "button")->AddComponent<UIPlayTween>();
  play->tweenTarget = target;
  // Needed to reach b, which is on a child of the target.
  play->includeChildren = true;
  int finished = 0;
  play->onFinished.Add([&] { ++finished; });
  play->Play(true);
  EXPECT_TRUE(a->enabled());
  EXPECT_TRUE(b->enabled());
  EXPECT_FALSE(other->enabled());
  Frame(0.25);
  // The shorter tween has ended, but b is only halfway, so no finish is reported yet.
  EXPECT_EQ(finished, 0);
  Frame(0.25);
  EXPECT_EQ(finished, 1);
  EXPECT_EQ(target->transform()->localPosition().x, 10);
  // Backwards, with the direction reversed.
  play->playDirection = UITweener::Direction::Reverse;
  play->Play(false);  // against Reverse: forward again, already at the end
  Frame(0.25);
  EXPECT_EQ(finished, 2);
  play->Play(true);  // Reverse: back to the start
  // Two frames, because b needs 0.5 seconds to get back.
  Frames(2, 0.25);
  EXPECT_EQ(target->transform()->localPosition().x, 0);
  EXPECT_EQ(child->transform()->localScale(), Vector3(1, 1, 1));
  EXPECT_EQ(finished, 3);
  // Nothing to play: finished at once.
  play->tweenGroup = 7;
  play->Play(true);
  // The callback ran inside Play, as no frame has passed.
  EXPECT_EQ(finished, 4);
}

TEST_F(TweenerTest, SpriteAnimationStepsFramesExactlyAndResets) {
  auto atlas = std::make_shared<UIAtlas>("Anim");
  // Added out of name order, with a different size for each sprite, so the checks can tell
  // sorting, prefix filtering and snapping apart.
  atlas->AddSprite({"run_02", 0, 0, 20, 20});
  atlas->AddSprite({"run_01", 0, 0, 10, 10});
  atlas->AddSprite({"run_03", 0, 0, 30, 30});
  atlas->AddSprite({"idle", 0, 0, 5, 5});
  auto s = Sprite(rootGo, "s", atlas, "run_01", 0);
  auto anim = s->gameObject()->AddComponent<UISpriteAnimation>();
  // Four frames per second make an interval of 0.25 seconds.
  anim->framesPerSecond = 4;
  anim->setNamePrefix("run_");
  EXPECT_EQ(anim->frames(), (std::vector<std::string>{"run_01", "run_02", "run_03"}));
  Frame(0.125);
  EXPECT_EQ(s->spriteName(), "run_01");
  Frame(0.125);
  EXPECT_EQ(s->spriteName(), "run_02");
  EXPECT_EQ(s->width(), 20);  // snapped
  Frame(0.25);  // 0.25 more: next frame
  EXPECT_EQ(s->spriteName(), "run_03");
  Frame(0.25);
  EXPECT_EQ(s->spriteName(), "run_01");  // loops
  anim->ResetToBeginning();
  EXPECT_EQ(anim->frameIndex(), 0);
  anim->loop = false;
  Frame(0.3125);  // two frames in one update would need 0.5
  // Each update covers one interval but not two, even with 0.0625 carried over, so the pair goes
  // from run_01 through run_02 to run_03.
  Frame(0.3125);
  EXPECT_EQ(s->spriteName(), "run_03");
  Frame(0.25);
  EXPECT_EQ(s->spriteName(), "run_03");  // stopped on the last frame
  EXPECT_FALSE(anim->isPlaying());
  // Shows the first sprite at once and starts playing again after the stop.
  anim->ResetToBeginning();
  EXPECT_EQ(s->spriteName(), "run_01");
  EXPECT_TRUE(anim->isPlaying());
}

}  // namespace
}  // namespace engine
