// The start-up resource groups and the game start: load steps with their GM steps and
// funnel events, the "ConfigList" split, the report URL of "ReportURL", and the home state
// entered by whichever comes second, the end of loading or the player login.
#include <gtest/gtest.h>

#include "shell/tests/GameTestFixture.h"

using namespace gametest;

namespace {

// Works on the load steps after the configuration: SetUp has already built the game and finished
// its configuration, so a test begins at LoadResGroup. The managers are a fake that holds back
// completions, and a test releases them by group name with Run or by index through tableLoads.
class GameResGroupsTest : public GameTest {
 protected:
  void SetUp() override {
    GameTest::SetUp();
    Create();
    CompleteGameConfig();
    Global::sceneFSM = managers->fsm;
    Global::isTestTimeUse = false;
    // Cleared last, so the counts and order checks in the tests see nothing that Create or
    // CompleteGameConfig wrote.
    journal.clear();
  }
  // Runs the chain up to the configuration tables.
  void UpToTables(const std::string& configList) {
    // The text has to be in place before "InitRes" completes, because that completion reads it and
    // throws when the entry is absent.
    managers->texts["ConfigList"] = configList;
    game->LoadResGroup();
    // The groups finish in this order, ResGroup and then InitRes. Afterwards the table loads have
    // been requested but not answered; a test goes on by calling the entries of tableLoads.
    managers->Run("ResGroup");
    managers->Run("InitRes");
  }
  std::vector<std::string> Steps() const {
    // rfind with position 0 matches at the start of the entry alone, so it works as a prefix test.
    std::vector<std::string> out;
    for (const auto& e : journal)
      if (e.rfind("GM ", 0) == 0 || e.rfind("funnel ", 0) == 0 || e.rfind("step ", 0) == 0) out.push_back(e);
    return out;
  }
};

// Records Global::loadStep whenever a GM step is sent.
class StepReports : public RecordingReports {
 public:
  StepReports(Journal& j) : RecordingReports(j), j_(j) {}
  // The step is written before the call is passed on, so in the journal "step 2" stands directly
  // ahead of its "GM 101027" and shows the value at the moment of sending.
  void SendGMLog(int32_t id, float t, const std::string& e, const std::string& o, const std::string& type) override {
    j_.push_back("step " + std::to_string(Global::loadStep));
    RecordingReports::SendGMLog(id, t, e, o, type);
  }

 private:
  Journal& j_;
};

TEST_F(GameResGroupsTest, TheWholeChainWithLoadStepsGmStepsAndFunnelEvents) {
  // SetUp has already built a game with the plain reports. It is torn down and built again so that
  // the game under test sends its GM steps through StepReports.
  engine::Object::DestroyImmediate(looper);
  reports = std::make_shared<StepReports>(journal);
  Create();
  CompleteGameConfig();
  Global::sceneFSM = managers->fsm;
  journal.clear();
  // With the login already noted, the end of NeedRes enters home at once, which is why state 2 is
  // expected below without a login message.
  managers->hasLogin = true;
  // Splitting at the bar gives "a", "", "b" and "". The empty parts are skipped, so two tables are
  // requested and TotalResNum is 2, not 4.
  UpToTables("a||b|");
  EXPECT_EQ(Filter(journal, "LoadConfigTable "), (std::vector<std::string>{"LoadConfigTable a", "LoadConfigTable b"}));
  EXPECT_EQ(game->TotalResNum, 2);
  EXPECT_EQ(Filter(journal, "LoadGroup PlayerGuide"), (std::vector<std::string>{"LoadGroup PlayerGuide PlayerGuide"}));
  managers->tableLoads[0]();
  EXPECT_TRUE(Filter(journal, "LuaManagerInit").empty());  // waits for the second table
  managers->tableLoads[1]();
  EXPECT_EQ(Filter(journal, "LuaManagerInit").size(), 1u);
  EXPECT_EQ(Global::loadStep, 4);
  EXPECT_LT(IndexOf(journal, "login SetResFlag"), IndexOf(journal, "login Connect"));
  managers->Run("NeedRes");
  // The step moves from 2 to 3 between GM 101028 and 101029, and to 4 before 101031. It reaches 5
  // after the last GM step, so 5 never shows in this list and is checked on its own below.
  EXPECT_EQ(Steps(), (std::vector<std::string>{
                         "funnel start_resgroup", "step 2", "GM 101027", "funnel end_resgroup", "step 2", "GM 101028",
                         "funnel end_manifest", "step 3", "GM 101029", "step 3", "GM 101030", "funnel end_initres",
                         "step 4", "GM 101031", "funnel needres_try_connect [custom_loss,]", "step 4", "GM 102003",
                         "step 4", "GM 102004", "funnel end_needres", "funnel end_update", "funnel enter_castle"}));
  EXPECT_EQ(Global::loadStep, 5);
  EXPECT_TRUE(Global::isFinish);
  EXPECT_EQ(managers->fsm->state, 2);
  // The order of the manager calls around the groups.
  std::vector<std::string> calls;
  // The journal is reduced to entries that equal one of these names, then compared with the whole
  // list. This checks the order and also that each call came exactly once, since a repeated call
  // would appear twice in seen.
  for (const char* n : {"SetResGroup", "InitManifest", "LoadLanguageTable English", "LoadGroup InitRes InitRes",
                        "SetLanguage English", "PrefabSpriteAssetManagerInit", "LuaManagerInit",
                        "ConnectServerManagerInit", "SendGameLogToServer 4", "LoadGroup NeedRes NeedRes add",
                        "login Connect", "SendGameLogToServer 5", "InitMapScenePoolRes", "HotFixInit",
                        "SetCustomFont /Arial_EN_BORD", "InitBattleConfig"})
    calls.push_back(n);
  std::vector<std::string> seen;
  for (const auto& e : journal)
    if (std::find(calls.begin(), calls.end(), e) != calls.end()) seen.push_back(e);
  EXPECT_EQ(seen, calls);
  EXPECT_EQ(Filter(journal, "view Show LoadingView").size(), 1u);
}

TEST_F(GameResGroupsTest, AnEmptyConfigListGoesOnToNeedResAtOnce) {
  // Each of these splits into nothing but empty parts. No table is requested, so no callback will
  // ever arrive to continue the chain, and it has to go on to NeedRes by itself; no entry of
  // tableLoads is called here.
  for (const char* list : {"", "|", "||"}) {
    SCOPED_TRACE(list);
    journal.clear();
    UpToTables(list);
    EXPECT_TRUE(Filter(journal, "LoadConfigTable").empty());
    EXPECT_EQ(Filter(journal, "LoadGroup NeedRes NeedRes add").size(), 1u);
    EXPECT_LT(IndexOf(journal, "LoadGroup PlayerGuide PlayerGuide"), IndexOf(journal, "LuaManagerInit"));
  }
}

TEST_F(GameResGroupsTest, AMissingConfigListIsACheckedErrorAndTheRoadStops) {
  game->LoadResGroup();
  managers->Run("ResGroup");
  // An absent entry is not the same as an empty one: the empty text goes on to NeedRes, while the
  // absent one throws inside the completion of InitRes, before the first table request and before
  // LuaManagerInit.
  EXPECT_EQ(coretest::ErrorType([&] { managers->Run("InitRes"); }), "NullReferenceException");
  EXPECT_TRUE(Filter(journal, "LoadConfigTable").empty());
  EXPECT_TRUE(Filter(journal, "LuaManagerInit").empty());
}

TEST_F(GameResGroupsTest, TheReportUrlGroupSetsThePreferenceAndRestartsTheSender) {
  managers->reportUrlEntry = "http://report.example/r";
  game->LoadResGroup();
  managers->Run("ResGroup");
  EXPECT_EQ(engine::PlayerPrefs::GetString("R_URL"), "http://report.example/r");
  EXPECT_EQ(Global::reportUrl, "http://report.example/r");
  EXPECT_EQ(Filter(journal, "report RestartReportSender").size(), 1u);

  journal.clear();
  // A URL without the http prefix is still stored in the preference as it came, but the URL in use
  // becomes empty and the sender is not restarted.
  managers->reportUrlEntry = "udp://report";
  game->LoadResGroup();
  managers->Run("ResGroup");
  EXPECT_EQ(engine::PlayerPrefs::GetString("R_URL"), "udp://report");
  EXPECT_EQ(Global::reportUrl, "");
  EXPECT_TRUE(Filter(journal, "report RestartReportSender").empty());

  // An empty first entry or a missing group leaves the URL alone.
  for (std::optional<std::string> entry : {std::optional<std::string>(""), std::optional<std::string>()}) {
    // A known value is set first, so that an unwanted write, even of an empty text, would show in
    // the check.
    Global::reportUrl = "http://kept";
    managers->reportUrlEntry = entry;
    game->LoadResGroup();
    managers->Run("ResGroup");
    EXPECT_EQ(Global::reportUrl, "http://kept");
  }
}

TEST_F(GameResGroupsTest, PlayerLoginBeforeTheEndOfLoadingThenStartGameEntersHome) {
  UpToTables("a");
  managers->tableLoads[0]();
  // The state is set by hand to the login state, so that staying at 1 and the later change to 2
  // can be told apart.
  managers->fsm->state = 1;
  Message::Instance().Send(MsgCMD::PlayerLoginSucess, Args());
  EXPECT_EQ(managers->fsm->state, 1);
  EXPECT_EQ(Filter(journal, "funnel enter_castle_needres").size(), 1u);
  // The early login is remembered in hasLogin; the end of NeedRes reads it and enters home without
  // a second login message.
  EXPECT_TRUE(managers->hasLogin);
  managers->Run("NeedRes");
  EXPECT_EQ(managers->fsm->state, 2);
  // Counted by equality, because a Filter on this text would also pick up "funnel
  // enter_castle_needres".
  EXPECT_EQ(std::count(journal.begin(), journal.end(), "funnel enter_castle"), 1);
}

// A repair walks the start-up again: until its own game start the client counts as not started,
// so the login of the new road waits for the resources as on a first start.
TEST_F(GameResGroupsTest, ARepairAfterTheGameStartedIsUnfinishedUntilItStartsAgain) {
  managers->hasLogin = true;
  UpToTables("a");
  managers->tableLoads[0]();
  managers->Run("NeedRes");
  // Asserted, since the rest of the test means nothing unless the first road really ended in home.
  ASSERT_TRUE(Global::isFinish);
  ASSERT_EQ(managers->fsm->state, 2);

  Message::Instance().Send(MsgCMD::RepairAndRestart, Args());
  EXPECT_FALSE(Global::isFinish);
  CompleteGameConfig();
  managers->hasLogin = false;
  managers->fsm->state = 1;
  journal.clear();
  Message::Instance().Send(MsgCMD::PlayerLoginSucess, Args());
  EXPECT_EQ(managers->fsm->state, 1);
  EXPECT_EQ(Filter(journal, "funnel enter_castle_needres").size(), 1u);
  // Home entry runs InitBattleConfig, so its absence shows that the login was held back and did
  // not enter with the resources still to be loaded.
  EXPECT_TRUE(Filter(journal, "InitBattleConfig").empty());

  UpToTables("a");
  // The fake keeps the callbacks of both roads: index 0 belongs to the first one, index 1 to the
  // table requested after the repair.
  managers->tableLoads[1]();
  managers->Run("NeedRes");
  EXPECT_TRUE(Global::isFinish);
  EXPECT_EQ(managers->fsm->state, 2);
  EXPECT_EQ(std::count(journal.begin(), journal.end(), "funnel enter_castle"), 1);
}

TEST_F(GameResGroupsTest, StartGameWithoutLoginWaitsForThePlayerLogin) {
  UpToTables("a");
  managers->tableLoads[0]();
  managers->fsm->state = 1;
  engine::LogCapture log;
  // Loading ends here with no login noted. The game start logs this and stays in state 1, and the
  // login message that follows makes the step to home.
  managers->Run("NeedRes");
  EXPECT_EQ(managers->fsm->state, 1);
  EXPECT_EQ(log.CountContaining("Not LOGIN "), 1u);
  EXPECT_EQ(Filter(journal, "funnel enter_castle_needWall").size(), 1u);
  Message::Instance().Send(MsgCMD::PlayerLoginSucess, Args());
  EXPECT_EQ(managers->fsm->state, 2);
  EXPECT_EQ(Filter(journal, "SendLoginAnalyticsEvent StartEnterCaslteScene").size(), 1u);
}

TEST_F(GameResGroupsTest, PlayerLoginInBattleOrMapKeepsTheStateUnlessAWaitViewIsShown) {
  // Set by hand, so that the login takes the path of a game already started without walking the
  // load chain.
  Global::isFinish = true;
  for (int32_t state : {9, 3}) {
    SCOPED_TRACE(state);
    journal.clear();
    managers->fsm->state = state;
    view->shown.clear();
    // In states 9 and 3 the login still sends the enter_castle event, but the state stays and no
    // home set-up runs.
    game->OnPlayerLoginSucess();
    EXPECT_EQ(managers->fsm->state, state);
    EXPECT_EQ(std::count(journal.begin(), journal.end(), "funnel enter_castle"), 1);
    EXPECT_TRUE(Filter(journal, "InitBattleConfig").empty());
  }
  for (const char* waitView : {"LoadingWaitView", "BattleResultView_PZ"}) {
    SCOPED_TRACE(waitView);
    journal.clear();
    managers->fsm->state = 9;
    // State 9 alone would be kept, as shown above. One of these views being shown overrides that:
    // the views are hidden and home is entered.
    view->shown = {waitView};
    game->OnPlayerLoginSucess();
    EXPECT_EQ(managers->fsm->state, 2);
    EXPECT_EQ(Filter(journal, "view HideAll").size(), 1u);
  }
}

}  // namespace
