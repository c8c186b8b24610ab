/*
 * Steps game time by hand to check that a burst of play requests starts a sound once, and that a
 * request made during playback restarts it after a delay. The fixture puts the audio source and
 * the manager on one object, and the tests read the source's play position after a known number of
 * frames. A separate test feeds rows from memory into the config loader and checks how columns are
 * read.
 */
#include "fx/AudioManager.h"

#include <gtest/gtest.h>

#include "core/ConfigManager.h"
#include "engine/assets/Assets.h"
#include "engine/audio/AudioSource.h"
#include "engine/object/GameObject.h"
#include "fx/tests/FxTestSupport.h"

namespace {

class AudioManagerTest : public fxtest::FxTest {
 protected:
  void SetUp() override {
    FxTest::SetUp();
    auto go = engine::GameObject::Create("board");
    source = go->AddComponent<engine::AudioSource>();
    source->setClip(std::make_shared<engine::AudioClip>("combo", 1000, 1, 3000));
    player = go->AddComponent<AudioManager>();
  }
  std::shared_ptr<engine::AudioSource> source;
  std::shared_ptr<AudioManager> player;
};

TEST_F(AudioManagerTest, TenCallsInOneFrameStartTheClipOnce) {
  EXPECT_EQ(AudioManager::instance(), player);
  EXPECT_EQ(player->aud.lock(), source);
  for (int i = 0; i < 10; ++i) player->PlayMagicalAudio();
  // Still silent at 0.5 s, so a request waits longer than that before it plays.
  Frames(5, 0.1);
  EXPECT_FALSE(source->isPlaying());
  Frames(2, 0.1);  // 0.7 s: every routine has woken in this frame
  EXPECT_TRUE(source->isPlaying());
  EXPECT_FLOAT_EQ(source->time(), 0.0f);
  Frame(0.05);
  EXPECT_NEAR(source->time(), 0.05f, 1e-4);  // not restarted by the other nine
}

TEST_F(AudioManagerTest, ACallHalfASecondIntoTheClipRestartsIt) {
  source->Play();
  Frames(5, 0.1);
  EXPECT_NEAR(source->time(), 0.5f, 1e-3);
  player->PlayMagicalAudio();
  Frames(3, 0.1);
  // The old playback runs on while the request waits: 0.5 + 0.3 = 0.8.
  EXPECT_NEAR(source->time(), 0.8f, 1e-3);
  Frames(4, 0.1);  // 0.7 s after the call
  // Without the restart the position would be 0.5 + 0.7 = 1.2 s.
  EXPECT_LT(source->time(), 0.05f);
  EXPECT_TRUE(source->isPlaying());
}

TEST_F(AudioManagerTest, AudioRowsReadTheirColumnsAndMissingOnesAsZero) {
  ConfigManager m([](const std::string&) -> std::optional<ConfigText> {
    // The first row names the columns and the second yields no entry. The last row stops after two
    // columns.
    return ConfigText(std::vector<std::string>{"id|type|fileName|soundValue|loop|loopTime|addSelf|delay", "x",
                                               "7|ui|click|80|1|3|0|x", "8|fx"});
  });
  auto list = m.GetConfig<AudioConfig>("AudioConfig");
  ASSERT_TRUE(list);
  ASSERT_EQ(list->size(), 2u);
  const auto& a = *(*list)[0];
  EXPECT_EQ(a.id, 7);
  EXPECT_EQ(a.type, "ui");
  EXPECT_EQ(a.fileName, "click");
  EXPECT_EQ(a.soundValue, 80);
  EXPECT_EQ(a.loop, 1);
  EXPECT_EQ(a.loopTime, 3);
  EXPECT_EQ(a.delay, 0);  // does not parse
  const auto& b = *(*list)[1];
  EXPECT_EQ(b.id, 8);
  EXPECT_EQ(b.fileName, "");
  EXPECT_EQ(b.delay, 0);
}

}  // namespace
