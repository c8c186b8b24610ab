/*
 * Drives players through simulated frames of chosen length and checks frame number, play state and
 * loop events. Players come mostly from the fixture's helper, whose handler counts loop points in
 * one counter shared by all players of a test. Expected frames follow from summed time, times
 * speed, times frame rate.
 */
#include <gtest/gtest.h>

#include "engine/object/GameObject.h"
#include "engine/object/TypeRegistry.h"
#include "engine/runtime/TestSupport.h"
#include "engine/runtime/Time.h"
#include "engine/video/VideoPlayer.h"

namespace engine {
namespace {

class VideoPlayerTest : public EngineTest {
 protected:
  std::shared_ptr<VideoPlayer> Player(uint64_t frames, double rate) {
    auto v = GameObject::Create("VideoPlayer")->AddComponent<VideoPlayer>();
    // Off, so that playback starts exactly where a test calls Play.
    v->playOnAwake = false;
    v->setClip(std::make_shared<VideoClip>("cg", frames, rate));
    v->AddLoopPointReached([this](VideoPlayer&) { ++loops; });
    return v;
  }
  int loops = 0;
};

TEST_F(VideoPlayerTest, FrameAdvancesWithRealTimeAndTheEndRaisesTheLoopPointOnce) {
  auto v = Player(10, 20.0);  // half a second
  EXPECT_EQ(v->frame(), -1);
  v->Play();
  EXPECT_EQ(v->frame(), 0);
  Time::setTimeScale(0.0f);  // video runs on the wall clock
  Frame(0.2);
  EXPECT_EQ(v->frame(), 4);
  Frame(0.2);
  EXPECT_EQ(v->frame(), 8);
  EXPECT_EQ(loops, 0);
  // 0.6 s at 20 frames per second would be frame 12; the player stops at the last one, 9.
  Frame(0.2);
  EXPECT_EQ(v->frame(), 9);
  EXPECT_FALSE(v->isPlaying());
  EXPECT_EQ(loops, 1);
  Frame(0.2);
  EXPECT_EQ(loops, 1);
  v->Stop();
  EXPECT_EQ(v->frame(), -1);
}

TEST_F(VideoPlayerTest, LoopingPausedAndFasterPlayback) {
  auto v = Player(10, 10.0);
  v->isLooping = true;
  v->setPlaybackSpeed(2.0f);
  v->Play();
  // Each step adds 0.4 s of clip time: frames 4, 8, then 1.2 s wraps to 0.2 s, frame 2.
  Frames(3, 0.2);  // 1.2 s of clip time: wrapped once
  EXPECT_EQ(loops, 1);
  EXPECT_TRUE(v->isPlaying());
  EXPECT_EQ(v->frame(), 2);
  v->Pause();
  Frame(0.2);
  EXPECT_EQ(v->frame(), 2);
  // Resumes at 0.2 s; the next step adds 0.1 s at double speed, giving 0.4 s, frame 4.
  v->Play();
  Frame(0.1);
  EXPECT_EQ(v->frame(), 4);
}

TEST_F(VideoPlayerTest, BadInputGetsNeutralResults) {
  auto empty = Player(0, 0.0);
  empty->Play();
  Frame(0.1);
  // No frames and no rate: the first step already is the loop point.
  EXPECT_EQ(loops, 1);
  EXPECT_FALSE(empty->isPlaying());
  auto v = Player(10, 10.0);
  v->setFrame(5);  // before Play: ignored
  EXPECT_EQ(v->frame(), -1);
  v->Play();
  v->setFrame(99);
  EXPECT_EQ(v->frame(), 9);
  v->setPlaybackSpeed(-1.0f);
  EXPECT_FLOAT_EQ(v->playbackSpeed(), 0.0f);
  auto none = GameObject::Create("none")->AddComponent<VideoPlayer>();
  none->Play();
  EXPECT_FALSE(none->isPlaying());
}

TEST_F(VideoPlayerTest, PlaysOnAwakeAndIsRegisteredByName) {
  RegisterVideoTypes();
  auto go = GameObject::Create("auto");
  auto v = std::static_pointer_cast<VideoPlayer>(go->AddComponent("VideoPlayer"));
  ASSERT_TRUE(v);
  v->setClip(std::make_shared<VideoClip>("cg", 100, 30.0));
  TypeRegistry::Instance().SetField(*v, "isLooping", Value(true));
  EXPECT_TRUE(v->isLooping);
  // One frame is enough, since the first Tick performs the automatic start.
  Frame(0.1);
  EXPECT_TRUE(v->isPlaying());
}

}  // namespace
}  // namespace engine
