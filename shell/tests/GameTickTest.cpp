// The root object's per-frame and after-frame blocks: the fixed order, a throw skipping the
// rest of its block, the exact error texts and the repeat suppression of the per-frame guard.
#include <gtest/gtest.h>

#include "engine/lua/LuaRef.h"
#include "shell/tests/GameTestFixture.h"

using namespace gametest;

namespace {

// The expected order of the per-frame block. Names must equal the recorded method names, since
// Ticks selects entries by comparing against this list.
const std::vector<std::string> kFrameOrder = {
    "ClientUpdate",        "WaitManagerUpdate",  "HttpManagerUpdate",         "ImageManagerUpdate",
    "SoundManagerUpdate",  "ParticleManagerUpdate", "AniPlayManagerUpdate",   "TimerManagerUpdate",
    "LoadManagerUpdate",   "CheckVersionManagerUpdate", "UIManagerUpdate",    "LuaUpdate",
    "ResourcesManagerOnUpdate", "HotFixFrameActions", "DownloadManagerUpdate"};
const std::vector<std::string> kAfterFrameOrder = {"AnimationManagerUpdate", "MoveManagerUpdate",
                                                   "FlyEffectManagerUpdate", "LuaLateUpdate"};

class GameTickTest : public GameTest {
 protected:
  // Drops everything that is in neither list, so other journal traffic does not disturb the
  // comparison. Order and repeats are kept. A new tick has to be added to one of the lists to be
  // checked.
  std::vector<std::string> Ticks() const {
    std::vector<std::string> out;
    for (const auto& e : journal)
      if (std::find(kFrameOrder.begin(), kFrameOrder.end(), e) != kFrameOrder.end() ||
          std::find(kAfterFrameOrder.begin(), kAfterFrameOrder.end(), e) != kAfterFrameOrder.end())
        out.push_back(e);
    return out;
  }
  // Clears the start-up entries so that the journal holds just the frames that follow.
  void StartAndClear() {
    Create();
    journal.clear();
  }
};

TEST_F(GameTickTest, OneFrameTicksEveryManagerInOrderThenTheAfterFrameBlock) {
  StartAndClear();
  Frame();
  std::vector<std::string> expected = kFrameOrder;
  expected.insert(expected.end(), kAfterFrameOrder.begin(), kAfterFrameOrder.end());
  EXPECT_EQ(Ticks(), expected);
}

TEST_F(GameTickTest, AThrowSkipsTheRestOfTheBlockButNotTheAfterFrameBlock) {
  StartAndClear();
  // Set after start-up, so only frames are affected.
  managers->throwIn["LoadManagerUpdate"] = "queue broke";
  engine::LogCapture log;
  Frame();
  // LoadManagerUpdate is the ninth name, and a throwing call is journaled before it throws, so
  // nine entries remain and the last six are skipped.
  std::vector<std::string> expected(kFrameOrder.begin(), kFrameOrder.begin() + 9);  // up to LoadManager
  expected.insert(expected.end(), kAfterFrameOrder.begin(), kAfterFrameOrder.end());
  EXPECT_EQ(Ticks(), expected);
  ASSERT_EQ(log.Count(engine::LogType::Error), 1u);
  // The stack part is empty here, so the text ends right after the final line break and space.
  EXPECT_EQ(log.entries()[0].condition, "Exception Update Gver:100 \n InvalidOperationException: queue broke \n ");
  // The next frame starts again at the first manager.
  journal.clear();
  managers->throwIn.clear();
  Frame();
  EXPECT_EQ(Ticks().size(), kFrameOrder.size() + kAfterFrameOrder.size());
}

TEST_F(GameTickTest, TheSameExceptionIsLoggedOnceAChangingOneEveryFrame) {
  StartAndClear();
  managers->throwIn["UIManagerUpdate"] = "same";
  engine::LogCapture log;
  Frames(5);
  // Five frames throw the same text and only the first is logged.
  EXPECT_EQ(log.Count(engine::LogType::Error), 1u);
  EXPECT_EQ(game->upRes, "Exception Update Gver:100 \n InvalidOperationException: same \n ");

  managers->counting = true;
  Frames(3);
  // The texts now end in 1, 2 and 3, so each differs from the one before: one earlier error plus
  // three makes four.
  EXPECT_EQ(log.Count(engine::LogType::Error), 4u);
  EXPECT_EQ(log.CountContaining("InvalidOperationException: same 3"), 1u);
}

TEST_F(GameTickTest, AfterFrameErrorsAreLoggedEveryTimeWithTheirOwnText) {
  StartAndClear();
  managers->throwIn["MoveManagerUpdate"] = "move broke";
  engine::LogCapture log;
  Frames(3);
  ASSERT_EQ(log.Count(engine::LogType::Error), 3u);
  // This block has its own ending, ",StackTrace:", and logs identical errors again: three frames
  // give three entries.
  EXPECT_EQ(log.entries()[0].condition, "Exception Update Gver:100 \n InvalidOperationException: move broke,StackTrace:");
  // The rest of the after-frame block is skipped, the per-frame block is untouched.
  EXPECT_TRUE(Filter(journal, "FlyEffectManagerUpdate").empty());
  EXPECT_EQ(Filter(journal, "DownloadManagerUpdate").size(), 3u);
}

// A Lua hook that fails gives its traceback as the stack; a native exception has none.
TEST_F(GameTickTest, StackTextsOfLuaAndNativeExceptions) {
  // Overrides two hooks directly, bypassing Rec, so neither leaves a journal entry.
  struct M : RecordingManagers {
    using RecordingManagers::RecordingManagers;
    bool native = false;
    void ClientUpdate() override {
      if (native) throw std::runtime_error("plain");
    }
    void LuaUpdate() override { throw engine::lua::LuaError("main.lua:3: boom", "stack traceback:\n\tmain.lua:3"); }
  };
  auto m = std::make_shared<M>(journal);
  // Replaced before Create, which passes this member on to Game.
  managers = m;
  Create();
  engine::LogCapture log;
  Frame();
  ASSERT_EQ(log.Count(engine::LogType::Error), 1u);
  // The traceback appears twice: once as part of the Lua exception's message and once as the stack
  // at the end.
  EXPECT_EQ(log.entries()[0].condition,
            "Exception Update Gver:100 \n LuaException: main.lua:3: boom\nstack traceback:\n\tmain.lua:3 \n "
            "stack traceback:\n\tmain.lua:3");
  // ClientUpdate comes first in the block, so its throw keeps LuaUpdate from running and the frame
  // adds a single error.
  m->native = true;
  Frame();
  ASSERT_EQ(log.Count(engine::LogType::Error), 2u);
  EXPECT_EQ(log.entries()[1].condition, "Exception Update Gver:100 \n Exception: plain \n ");
}

TEST_F(GameTickTest, AClientVersionThatIsNoNumberIsShownAsItIs) {
  // Only the resources value changes while the application version stays "100", which shows that
  // the text takes its version from resources.
  resources->clientVersion = "1.0.0";
  StartAndClear();
  managers->throwIn["ClientUpdate"] = "x";
  engine::LogCapture log;
  Frame();
  EXPECT_EQ(log.CountContaining("Exception Update Gver:1.0.0 \n InvalidOperationException: x"), 1u);
}

}  // namespace
