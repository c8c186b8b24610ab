/*
 * Drives audio sources frame by frame with fixed steps and checks the clock after each. Play is
 * called between frames, so the next Frame already advances the source by its full step. Clip
 * lengths and steps are mostly chosen as exact binary fractions, which keeps the expected times
 * easy to add up.
 */
#include <gtest/gtest.h>

#include "engine/audio/AudioSource.h"
#include "engine/audio/AudioTypes.h"
#include "engine/object/GameObject.h"
#include "engine/object/TypeRegistry.h"
#include "engine/runtime/TestSupport.h"
#include "engine/runtime/Time.h"

namespace engine {
namespace {

class AudioSourceTest : public EngineTest {
 protected:
  std::shared_ptr<AudioSource> Source(float clipSeconds) {
    auto go = GameObject::Create("Audio_test");
    auto s = go->AddComponent<AudioSource>();
    // 1000 sample frames per second: the length is exact in float.
    s->setClip(std::make_shared<AudioClip>("clip", 1000, 1, static_cast<int64_t>(clipSeconds * 1000)));
    return s;
  }
};

TEST_F(AudioSourceTest, OneShotStopsAtClipEndAndPauseFreezesTheClock) {
  auto s = Source(1.0f);
  s->Play();
  EXPECT_TRUE(s->isPlaying());
  Frame(0.25);
  EXPECT_FLOAT_EQ(s->time(), 0.25f);
  s->Pause();
  EXPECT_FALSE(s->isPlaying());
  Frames(4, 0.25);
  EXPECT_FLOAT_EQ(s->time(), 0.25f);
  s->Play();  // a paused source resumes where it was
  EXPECT_TRUE(s->isPlaying());
  Frames(2, 0.25);
  EXPECT_FLOAT_EQ(s->time(), 0.75f);
  EXPECT_TRUE(s->isPlaying());
  // 0.75 + 0.25 reaches the length of 1, so the source stops, which also rewinds it to 0.
  Frame(0.25);
  EXPECT_FALSE(s->isPlaying());
  EXPECT_FLOAT_EQ(s->time(), 0.0f);
}

TEST_F(AudioSourceTest, PlayWhilePlayingRestartsAndLoopWraps) {
  auto s = Source(1.0f);
  s->Play();
  Frames(2, 0.25);
  s->Play();
  EXPECT_FLOAT_EQ(s->time(), 0.0f);
  s->loop = true;
  Frames(3, 0.25);
  // Five frames of 0.25 make 1.25, which wraps to 0.25 in the 1-second clip.
  Frames(2, 0.25);
  EXPECT_TRUE(s->isPlaying());
  EXPECT_NEAR(s->time(), 0.25f, 1e-5f);
}

TEST_F(AudioSourceTest, DelayedStartWaitsInGameTimeScaledByTimeScaleAndPitch) {
  auto s = Source(2.0f);
  s->PlayDelayed(0.5f);
  EXPECT_TRUE(s->isPlaying());
  Frame(0.25);
  EXPECT_FLOAT_EQ(s->time(), 0.0f);
  EXPECT_FLOAT_EQ(s->delayRemaining(), 0.25f);
  Frames(2, 0.25);  // 0.25 left of the delay, then 0.25 of play
  EXPECT_FLOAT_EQ(s->time(), 0.25f);
  Time::setTimeScale(0.5f);
  s->setPitch(2.0f);
  Frame(0.25);  // scaled 0.125, at pitch 2
  EXPECT_FLOAT_EQ(s->time(), 0.5f);
}

TEST_F(AudioSourceTest, BadInputGetsNeutralResults) {
  auto s = Source(0.0f);  // zero-length clip
  s->Play();
  // A zero-length clip counts as playing until the first tick ends it.
  Frame(0.1);
  EXPECT_FALSE(s->isPlaying());
  auto t = Source(1.0f);
  t->setTime(-3.0f);
  EXPECT_FLOAT_EQ(t->time(), 0.0f);
  t->setTime(7.0f);
  EXPECT_FLOAT_EQ(t->time(), 1.0f);
  // A negative delay becomes 0, and starting rewinds from the 1.0 set above, so one frame of 0.1
  // leaves the time at 0.1.
  t->PlayDelayed(-1.0f);
  Frame(0.1);
  EXPECT_FLOAT_EQ(t->time(), 0.1f);
  t->setVolume(3.0f);
  t->setPriority(-5);
  t->setSpatialBlend(std::nanf(""));
  EXPECT_FLOAT_EQ(t->volume(), 1.0f);
  EXPECT_EQ(t->priority(), 0);
  EXPECT_FLOAT_EQ(t->spatialBlend(), 0.0f);
  auto none = GameObject::Create("empty")->AddComponent<AudioSource>();
  none->Play();
  EXPECT_FALSE(none->isPlaying());
}

TEST_F(AudioSourceTest, InactiveSourceDoesNotAdvanceAndDestroyedOneRaises) {
  auto s = Source(1.0f);
  s->Play();
  s->gameObject()->SetActive(false);
  Frames(2, 0.25);
  EXPECT_FLOAT_EQ(s->time(), 0.0f);
  // Deactivating left the play state alone, so the clock goes on without another Play.
  s->gameObject()->SetActive(true);
  Frames(2, 0.25);
  EXPECT_FLOAT_EQ(s->time(), 0.5f);
  Object::DestroyImmediate(s->gameObject());
  EXPECT_FALSE(*s);
  // The shared pointer still owns the C++ object, so the call is valid and its alive check raises
  // the error.
  EXPECT_THROW(s->Play(), ScriptError);
  Frames(2, 0.25);  // a destroyed source is dropped from the clock
}

TEST_F(AudioSourceTest, RegisteredByNameWithItsFields) {
  RegisterAudioTypes();
  auto s = Source(1.0f);
  auto& reg = TypeRegistry::Instance();
  reg.SetField(*s, "volume", Value(0.5f));
  reg.SetField(*s, "loop", Value(true));
  EXPECT_FLOAT_EQ(s->volume(), 0.5f);
  EXPECT_TRUE(s->loop);
  // Play does nothing without a clip, so the check below depends on the one set by Source.
  EXPECT_TRUE(reg.CallMethod(*s, "Play", Args::Empty()));
  EXPECT_TRUE(reg.GetField(*s, "isPlaying").toBool());
}

}  // namespace
}  // namespace engine
