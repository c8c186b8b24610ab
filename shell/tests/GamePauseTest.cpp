// Pause, resume and quit of the root object.
#include <gtest/gtest.h>

#include "shell/tests/GameTestFixture.h"

using namespace gametest;

namespace {

class GamePauseTest : public GameTest {
 protected:
  // Brings up the root object in a chosen state. The journal is cleared last so that entries from
  // start-up do not mix with those of the pause. Listening to AppResume is what makes "bus 1301"
  // appear in it.
  void Start(bool finished, bool loggedIn) {
    Create();
    Global::isFinish = finished;
    managers->hasLogin = loggedIn;
    Listen({MsgCMD::AppResume});
    journal.clear();
  }
  // Keeps only the entries that belong to pausing and resuming, in their order. Those that carry
  // arguments are matched by prefix.
  std::vector<std::string> Calls() const {
    std::vector<std::string> out;
    for (const auto& e : journal)
      if (e.rfind("effects ", 0) == 0 || e == "ScheduleNotifications" || e == "ClearNotifications" ||
          e == "RefreshFont" || e.rfind("CheckPlayerLongTimeOffLine", 0) == 0 || e == "SetAppGoBackgroundTime" ||
          e.rfind("bus ", 0) == 0)
        out.push_back(e);
    return out;
  }
};

TEST_F(GamePauseTest, PausedAndResumedAfterLoadingWhileLoggedIn) {
  Start(true, true);
  // 45 differs from the 60 seen in the next test, so the resume must restore the rate that was set
  // and not a fixed one. During the pause it drops to 2.
  Global::SetFrameRate(45);
  engine::LogCapture log;
  engine::Application::SetPaused(true);
  EXPECT_EQ(engine::Application::targetFrameRate(), 2);
  EXPECT_EQ(log.CountContaining("OnApplicationPause=True"), 1u);
  EXPECT_EQ(Calls(), (std::vector<std::string>{"effects PauseMusic", "effects PauseSound", "ScheduleNotifications",
                                               "SetAppGoBackgroundTime"}));
  // Local seconds since year 1 are far beyond the Unix seconds of today.
  EXPECT_GT(managers->backgroundTime, int64_t{62135596800} + 1700000000);
  journal.clear();
  engine::Application::SetPaused(false);
  EXPECT_EQ(engine::Application::targetFrameRate(), 45);
  EXPECT_EQ(log.CountContaining("OnApplicationPause=False"), 1u);
  EXPECT_EQ(Calls(), (std::vector<std::string>{"effects ResumeMusic", "effects ResumeSound", "ClearNotifications",
                                               "RefreshFont", "CheckPlayerLongTimeOffLine 60", "bus 1301"}));
}

TEST_F(GamePauseTest, BeforeLoadingHasFinishedNoNotificationsAndNo1301) {
  Start(false, true);
  engine::Application::SetPaused(true);
  engine::Application::SetPaused(false);
  // Sound and the background time are handled even while loading. Notifications, the font refresh,
  // the offline check and the bus message wait for isFinish.
  EXPECT_EQ(Calls(), (std::vector<std::string>{"effects PauseMusic", "effects PauseSound", "SetAppGoBackgroundTime",
                                               "effects ResumeMusic", "effects ResumeSound"}));
  EXPECT_EQ(engine::Application::targetFrameRate(), 60);
}

TEST_F(GamePauseTest, NotLoggedInOrBlockedSchedulesNothingAndAThrowIsSwallowed) {
  Start(true, false);
  engine::Application::SetPaused(true);
  EXPECT_TRUE(Filter(journal, "ScheduleNotifications").empty());
  engine::Application::SetPaused(false);
  EXPECT_TRUE(Filter(journal, "bus 1301").empty());

  managers->hasLogin = true;
  // The block lasts for one pause: it stops the scheduling, and the resume that follows clears it.
  LuaUtilsCallAfterCheckGlobalVersionCode::blockAppPause = true;
  engine::Application::SetPaused(true);
  EXPECT_TRUE(Filter(journal, "ScheduleNotifications").empty());
  engine::Application::SetPaused(false);
  EXPECT_FALSE(LuaUtilsCallAfterCheckGlobalVersionCode::blockAppPause);

  // With the login set and the block cleared, this pause does reach the scheduling, which then
  // throws.
  managers->throwIn["ScheduleNotifications"] = "no permission";
  engine::LogCapture log;
  engine::Application::SetPaused(true);
  EXPECT_EQ(Filter(journal, "ScheduleNotifications").size(), 1u);
  // Three pauses ran in this test and each recorded its time, including the one whose scheduling
  // threw.
  EXPECT_EQ(Filter(journal, "SetAppGoBackgroundTime").size(), 3u);
  EXPECT_EQ(log.Count(engine::LogType::Error), 0u);
}

TEST_F(GamePauseTest, QuitRunsOneGmPassThenClosesTheConnection) {
  Start(true, true);
  game->OnApplicationQuit();
  // Compares the whole journal, not the filtered calls, so quitting may do nothing else, and the
  // report must come before the close.
  EXPECT_EQ(journal, (std::vector<std::string>{"report QuitPass", "ClientClose"}));
}

}  // namespace
