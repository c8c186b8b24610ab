/*
 * Drives an Animation component with fixed frame steps and checks the time, playing state and
 * rewinding of its named states. The tests start from a two-clip component that plays nothing
 * until told to, except where automatic play or an empty component is the subject.
 */
#include <gtest/gtest.h>

#include "engine/object/GameObject.h"
#include "engine/render/Animation.h"
#include "engine/runtime/TestSupport.h"

namespace engine {
namespace {

class AnimationTest : public EngineTest {
 protected:
  // The clip given to setClip counts beside the added one, so the component holds two: "show" of
  // 0.5 s, played by a bare Play(), and "hide" of 1 s.
  std::shared_ptr<Animation> Make() {
    auto anim = GameObject::Create("tip")->AddComponent<Animation>();
    anim->playAutomatically = false;
    anim->setClip(std::make_shared<AnimationClip>("show", 0.5f));
    anim->AddClip(std::make_shared<AnimationClip>("hide", 1.0f), "hide");
    return anim;
  }
};

TEST_F(AnimationTest, OnceStatesRunForTheirLengthForwardsAndBackwards) {
  auto anim = Make();
  EXPECT_EQ(anim->GetClipCount(), 2);
  ASSERT_TRUE(anim->Play());
  EXPECT_TRUE(anim->IsPlaying("show"));
  Frame(0.25);
  EXPECT_FLOAT_EQ((*anim)["show"]->time, 0.25f);
  EXPECT_FLOAT_EQ((*anim)["show"]->normalizedTime(), 0.5f);
  Frame(0.25);
  EXPECT_FALSE(anim->isPlaying());
  // A finished Once state rewinds to 0 instead of resting at its length.
  EXPECT_FLOAT_EQ((*anim)["show"]->time, 0.0f);

  AnimationState* hide = (*anim)["hide"];
  hide->speed = -1.0f;
  anim->CrossFade("hide", 0.0f);
  EXPECT_FLOAT_EQ(hide->time, 1.0f);  // backwards from the end
  // Three steps back from 1.0 leave 0.25; the fourth reaches 0 and ends the state.
  Frames(3, 0.25);
  EXPECT_FLOAT_EQ(hide->time, 0.25f);
  Frame(0.25);
  EXPECT_FALSE(anim->IsPlaying("hide"));
}

TEST_F(AnimationTest, WrapModesAndSwitchingStates) {
  struct Case {
    WrapMode mode;
    bool playing;
    float time;
  };
  // Five frames make 1.25 s on a 1 s clip: Loop wraps to 0.25, ClampForever holds 1.0, PingPong
  // has turned back to 0.75, and Once has stopped and rewound.
  for (const Case& c : {Case{WrapMode::Loop, true, 0.25f}, Case{WrapMode::ClampForever, true, 1.0f},
                        Case{WrapMode::PingPong, true, 0.75f}, Case{WrapMode::Once, false, 0.0f}}) {
    auto anim = Make();
    (*anim)["hide"]->wrapMode = c.mode;
    anim->Play("hide");
    Frames(5, 0.25);
    EXPECT_EQ(anim->IsPlaying("hide"), c.playing) << static_cast<int>(c.mode);
    EXPECT_FLOAT_EQ((*anim)["hide"]->time, c.time) << static_cast<int>(c.mode);
  }
  auto anim = Make();
  anim->Play("hide");
  Frame(0.25);
  anim->Play("show");  // the other state stops and rewinds
  EXPECT_FALSE(anim->IsPlaying("hide"));
  EXPECT_FLOAT_EQ((*anim)["hide"]->time, 0.0f);
  anim->Stop("show");
  EXPECT_FALSE(anim->isPlaying());
}

TEST_F(AnimationTest, BadInputGetsNeutralResults) {
  auto anim = Make();
  EXPECT_FALSE(anim->Play("missing"));
  EXPECT_EQ((*anim)["missing"], nullptr);
  EXPECT_FALSE(anim->IsPlaying("missing"));
  EXPECT_THROW(anim->AddClip(nullptr, "x"), ScriptError);
  // A negative length is taken as 0, and the normalized time must then be 0 and not the result of
  // a division by zero.
  anim->AddClip(std::make_shared<AnimationClip>("flash", -2.0f), "flash");
  EXPECT_FLOAT_EQ((*anim)["flash"]->length(), 0.0f);
  EXPECT_FLOAT_EQ((*anim)["flash"]->normalizedTime(), 0.0f);
  anim->Play("flash");
  Frame(0.25);
  EXPECT_FALSE(anim->isPlaying());
  auto empty = GameObject::Create("e")->AddComponent<Animation>();
  EXPECT_FALSE(empty->Play());
}

TEST_F(AnimationTest, PlaysAutomaticallyOnItsFirstFrameAndSamples) {
  auto anim = GameObject::Create("auto")->AddComponent<Animation>();
  anim->setClip(std::make_shared<AnimationClip>("idle", 1.0f));
  // Automatic play begins with the first frame, not when the component or its clip is set.
  EXPECT_FALSE(anim->isPlaying());
  Frame(0.25);
  EXPECT_TRUE(anim->IsPlaying("idle"));
  anim->Sample();
  EXPECT_EQ(anim->sampleCount(), 1);
}

}  // namespace
}  // namespace engine
