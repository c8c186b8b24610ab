// The bus commands the root object handles, with their checked argument arrays, and the
// repair: its clearing order, the root object's own clearing and the second start-up.
#include <gtest/gtest.h>

#include "shell/tests/GameTestFixture.h"

using namespace gametest;

namespace {

class GameBusTest : public GameTest {
 protected:
  // Clears the journal after the start-up, so the tests see only what their own command caused.
  // CompleteGameConfig must come first, or the commands it registers would have no receiver.
  void StartAndClear() {
    Create();
    CompleteGameConfig();  // registers 6101, 6505, 6506
    journal.clear();
  }
  // Keeps the order of the calls and drops the diagnostic ping, which would otherwise upset the
  // exact comparisons.
  std::vector<std::string> LoginCalls() const {
    std::vector<std::string> out;
    for (const auto& e : Filter(journal, "login "))
      if (e != "login TestPing") out.push_back(e);
    return out;
  }
};

TEST_F(GameBusTest, CommandsReachTheirHandlers) {
  StartAndClear();
  struct Case {
    int32_t cmd;
    Args data;
    std::vector<std::string> login;
  };
  // The two plain restarts differ only in the flag passed to CreateNew. Closing the agreement
  // gives two entries: the notice check comes first, and the connect follows because the fake
  // shows no notice by default. Args() is enough for the commands that read no argument, and the
  // second id of the role change may be a 64-bit value.
  const Case cases[] = {
      {MsgCMD::CreateNewGame, Args(), {"login CreateNew true 0 0"}},
      {MsgCMD::ReStartNewGame, Args(), {"login CreateNew false 0 0"}},
      {MsgCMD::AddRoleReStartNewGame, Args({Value(3), Value(4)}), {"login CreateNewByRole 3 4"}},
      {MsgCMD::ChangeRoleReStartNewGame, Args({Value(5), Value(int64_t{6})}), {"login CreateNewByChangeRole 5 6"}},
      {MsgCMD::OnLoginNoticeClose, Args(), {"login CheckUpdateAndConnect"}},
      {MsgCMD::OnAgreeNoticeClose, Args(), {"login CheckShowLoginNotice", "login CheckUpdateAndConnect"}},
      {MsgCMD::InitLoadFromRestartGame, Args(), {"login LoginServerListServer 0"}},
      {1015, Args(), {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cmd);
    journal.clear();
    if (c.cmd == 1015) {
      game->RecvMsg(c.cmd, c.data);  // not registered; the switch ignores it as well
    } else {
      Message::Instance().Send(c.cmd, c.data);
    }
    EXPECT_EQ(LoginCalls(), c.login);
  }
}

TEST_F(GameBusTest, TheAgreementCloseConnectsOnlyWhenNoNoticeIsShown) {
  StartAndClear();
  // Makes the fake answer that a notice is on screen. The connect must then wait for the notice's
  // own close command.
  login->showsNotice = true;
  Message::Instance().Send(MsgCMD::OnAgreeNoticeClose, Args());
  EXPECT_EQ(LoginCalls(), (std::vector<std::string>{"login CheckShowLoginNotice"}));
}

TEST_F(GameBusTest, ReLoginShowsTheMaskThenRunsTheSdkLogin) {
  StartAndClear();
  Message::Instance().Send(MsgCMD::HALCYKReLogin, Args());
  // The whole journal is compared, so the order counts: the mask is up and the old connection data
  // is gone before the SDK is called, and the funnel event follows the login command.
  EXPECT_EQ(journal, (std::vector<std::string>{"ShowMask", "ConnectServerClearData", "sdk sdkcmd_getdeviceinfo",
                                               "sdk sdkcmd_login", "funnel login_sdk"}));
}

TEST_F(GameBusTest, SaveLogHandsItsTextToTheReport) {
  StartAndClear();
  // The text happens to be JSON but is passed on as it is, without being parsed or rebuilt.
  Message::Instance().Send(MsgCMD::SaveLog, Args({Value(std::string(R"({"a":1})"))}));
  EXPECT_EQ(Filter(journal, "report SendRePort"), (std::vector<std::string>{R"(report SendRePort {"a":1})"}));
}

TEST_F(GameBusTest, BadArgumentArraysAreCheckedErrorsForTheSender) {
  StartAndClear();
  struct Case {
    int32_t cmd;
    Args data;
    const char* error;
  };
  // A missing element gives ArgumentException and one of the wrong type gives
  // InvalidCastException. Args() fails like an array that is too short, and {1} fails because the
  // role change needs two values.
  const Case cases[] = {
      {MsgCMD::AddRoleReStartNewGame, Args::Empty(), "ArgumentException"},
      {MsgCMD::AddRoleReStartNewGame, Args({Value(std::string("a")), Value(std::string("b"))}), "InvalidCastException"},
      {MsgCMD::ChangeRoleReStartNewGame, Args({Value(1)}), "ArgumentException"},
      {MsgCMD::ChangeRoleReStartNewGame, Args(), "ArgumentException"},
      {MsgCMD::SaveLog, Args(), "ArgumentException"},
      {MsgCMD::SaveLog, Args({Value(7)}), "InvalidCastException"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cmd);
    // Calls the root object directly, so the error seen is the handler's own.
    EXPECT_EQ(coretest::ErrorType([&] { game->RecvMsg(c.cmd, c.data); }), c.error);
  }
  // Each argument is read before the login is called. Even {1}, whose first value is good, leaves
  // no half-done call behind.
  EXPECT_TRUE(LoginCalls().empty());
}

TEST_F(GameBusTest, RepairClearsInOrderThenStartsAgain) {
  StartAndClear();
  // A second component and a child object stand in for whatever else may hang on "GameLooper", to
  // show that the repair removes both kinds.
  auto other = looper->AddComponent<engine::MonoBehaviour>();
  auto child = engine::GameObject::Create("HttpLoader");
  child->transform()->SetParent(looper->transform(), false);

  Message::Instance().Send(MsgCMD::RepairAndRestart, Args());

  // The names must match the journal entries letter by letter, and their order is the order in
  // which the repair clears.
  const std::vector<std::string> clears = {
      "LoadManagerClearForRepair", "ResourceManagerClearForRepair", "LuaUtilsClearForRepair", "UIManagerDestroyAll",
      "LuaManagerRelaodInstance", "PoolManagerClear", "ConfigManagerClearDataDic", "ConnectServerManagerClearData",
      "CheckVersionManagerRemoveUpdateFile", "PrefabSpriteAssetManagerDispose"};
  // An ASSERT, because the slice below would run past the end of a shorter journal. The extra 1 is
  // the "login ResetForRepair" entry in front.
  ASSERT_GE(journal.size(), clears.size() + 1);
  EXPECT_EQ(journal[0], "login ResetForRepair");
  EXPECT_EQ(std::vector<std::string>(journal.begin() + 1, journal.begin() + 1 + clears.size()), clears);
  EXPECT_FALSE(game->isFirstInit);
  // The second start-up must not reset the login again.
  EXPECT_EQ(Filter(journal, "login ResetForRepair").size(), 1u);
  // Only the root object stays on "GameLooper"; its children are gone.
  EXPECT_TRUE(other->destroyed());
  EXPECT_TRUE(child->destroyed());
  // The root object is itself a component of the cleared object, so the clearing has to leave it
  // out.
  EXPECT_FALSE(game->destroyed());
  EXPECT_EQ(looper->transform()->childCount(), 0);
  // The start-up runs again from the server list, without step 1's GM steps, the capture or
  // a second registration of the services.
  EXPECT_EQ(Filter(journal, "InitServerList").size(), 1u);
  // The journal was emptied before the repair, so a count of 1 belongs to the second start-up
  // alone.
  EXPECT_EQ(Filter(journal, "LoadInPackageText GameConfig").size(), 1u);
  EXPECT_EQ(Filter(journal, "report StartSenders").size(), 1u);
  EXPECT_TRUE(Filter(journal, "GM 101001").empty());
  EXPECT_TRUE(Filter(journal, "GM 101004").empty());
  EXPECT_TRUE(Filter(journal, "report AttachCapture").empty());
  EXPECT_TRUE(Filter(journal, "InstallServices").empty());
  // The server list may be asked for only after the last clearing step, or the repair would wipe
  // what the new start has just loaded.
  EXPECT_LT(IndexOf(journal, "PrefabSpriteAssetManagerDispose"), IndexOf(journal, "InitServerList"));
  // The bus still reaches the root object once per command.
  EXPECT_EQ(Message::Instance().SlotCount(MsgCMD::RepairAndRestart), 1);
}

}  // namespace
