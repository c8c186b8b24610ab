// The connection and login flow against the loopback game server on the manual clock:
// preference-backed settings and the checked port, timed retries and the disconnect dialog,
// the 8 s login reply, the silent reconnect of the match-3 battle, the dialog counter,
// reconnects after a drop, the fallback from reliable-UDP to TCP, the kick dialog and the
// reconnect countdown view.
#include <gtest/gtest.h>

#include "core/LanguageManager.h"
#include "engine/object/Transform.h"
#include "engine/runtime/Log.h"
#include "engine/runtime/PlayerPrefs.h"
#include "net/tests/NetFlowFixture.h"

namespace nettest {
namespace {

using namespace quorvanes::protocol;

constexpr int32_t kGMConnect = 101032, kGMConnected = 101033, kGMRetry = 101034, kGMGiveUp = 101035;

class ConnectServerManagerTest : public NetFlowTest {
 protected:
  void UseServer(uint16_t port) {
    csm().ip = "127.0.0.1";
    csm().port = port;
  }
  // Connects to `server` and waits until the login request arrived there.
  void ConnectAndSendLogin(GameServerFixture& server, size_t loginsBefore = 0) {
    UseServer(server.port());
    csm().Connect(false);
    ASSERT_TRUE(TickUntil([&] { return FramesWithId(server, 1001) > loginsBefore; }));
  }
  static Bytes AuthReply() {
    AuthResponse auth;
    auth.set_sessionkey("session-1");
    auth.set_timestamp(1700000000);
    auth.set_playerid(42);
    return Packet::Serialize(auth);
  }
  static uint16_t LastSeqOf(const GameServerFixture& server, uint16_t id) {
    uint16_t seq = 0;
    for (const auto& f : server.frames())
      if (f.id == id) seq = f.seq;
    return seq;
  }
};

TEST_F(ConnectServerManagerTest, PreferenceBackedSettingsAndTheirDefaults) {
  EXPECT_EQ(csm().PORT(), 9301);
  EXPECT_EQ(csm().IP(), ConnectServerManager::kDefaultIP);
  EXPECT_EQ(csm().AvatarUrl(), std::string(ConnectServerManager::kDefaultIP) + ":9010");

  ConnectServerManager::ResetForTests();
  engine::PlayerPrefs::SetInt("PORT", 9400);
  engine::PlayerPrefs::SetString("IP", "10.0.0.7");
  engine::PlayerPrefs::SetString("Account", "acc");
  engine::PlayerPrefs::SetString("authUrl", "https://auth.example/");
  EXPECT_EQ(csm().PORT(), 9400);
  EXPECT_EQ(csm().IP(), "10.0.0.7");
  EXPECT_EQ(csm().Account(), "acc");
  EXPECT_EQ(csm().AuthUrl(), "https://auth.example/");
  EXPECT_EQ(csm().AvatarUrl(), "10.0.0.7:9010");

  csm().SetData("", "10.0.0.8", 9500);
  EXPECT_EQ(ConnectServerManager::loginType, ConnectServerManager::eLoginType::Visitors);
  EXPECT_EQ(engine::PlayerPrefs::GetString("IP"), "10.0.0.8");
  EXPECT_EQ(engine::PlayerPrefs::GetInt("PORT"), 9500);
  csm().SetData("player", "10.0.0.8", 9500);
  EXPECT_EQ(ConnectServerManager::loginType, ConnectServerManager::eLoginType::Account);
  EXPECT_TRUE(csm().IsAccount());
}

TEST_F(ConnectServerManagerTest, ServerDataPortsAreParsedWholeAndChecked) {
  struct Case {
    const char* port;
    const char* error;
  };
  for (const Case& c : {Case{"93a1", "FormatException"}, Case{"", "FormatException"}, Case{"9301x", "FormatException"},
                        Case{"70000", "OverflowException"}, Case{"-5", "OverflowException"}}) {
    SCOPED_TRACE(c.port);
    ConnectServerManager::ResetForTests();
    EXPECT_EQ(coretest::ErrorType([&] { csm().SetServerData("7", "Seven", "10.1.1.1", c.port, ""); }), c.error);
    EXPECT_EQ(coretest::ErrorType([&] { csm().SetTestSSOLoginData("jwt", "7", "Seven", "10.1.1.1", c.port, ""); }),
              c.error);
    // Nothing was taken over from the refused call.
    EXPECT_EQ(csm().port, 0);
    EXPECT_EQ(csm().serverCode, "999");
    EXPECT_EQ(ConnectServerManager::loginType, ConnectServerManager::eLoginType::Visitors);
  }
  csm().SetServerData("7", "Seven", "10.1.1.1", "9302", "http://avatar");
  EXPECT_EQ(csm().port, 9302);
  EXPECT_EQ(csm().serverCode, "7");
  EXPECT_EQ(ConnectServerManager::loginType, ConnectServerManager::eLoginType::Sdk);
  csm().SetTestSSOLoginData("jwt", "8", "Eight", "10.1.1.2", "9303", "");
  EXPECT_EQ(csm().port, 9303);
  EXPECT_EQ(csm().testSSOjwt, "jwt");
  EXPECT_EQ(ConnectServerManager::loginType, ConnectServerManager::eLoginType::TestSSO);
}

TEST_F(ConnectServerManagerTest, ARefusingServerGetsFourAttemptsThenTheDialog) {
  GameServerFixture server;
  server.StopListening();
  UseServer(server.port());
  engine::LogCapture log;
  csm().Connect(false);
  ASSERT_TRUE(TickUntil([&] { return csm().timeId != -1; }));
  // The retries come 5.5 s apart; the fourth tick (22 s after the failure) gives up.
  TickFor(21.75);
  EXPECT_EQ(GMCount(kGMConnect), 4u);
  EXPECT_EQ(GMCount(kGMRetry), 3u);
  EXPECT_EQ(GMCount(kGMGiveUp), 0u);
  EXPECT_EQ(EventCount("custom_loss,failonce_tcp,1"), 3u);
  EXPECT_TRUE(view->dialogs.empty());
  TickFor(0.5);
  EXPECT_EQ(GMCount(kGMGiveUp), 1u);
  EXPECT_EQ(GMCount(kGMConnected), 0u);
  EXPECT_EQ(EventCount("custom_loss,fail_tcp,1"), 1u);
  ASSERT_EQ(view->dialogs.size(), 1u);
  EXPECT_EQ(view->dialogs[0].title, "error_title_opps");
  EXPECT_EQ(view->dialogs[0].info, "error_server_fail_retry");
  EXPECT_TRUE(csm().isUnConnectTip);
  EXPECT_EQ(log.CountContaining("UnConnectTip! IP:127.0.0.1 Port:" + std::to_string(server.port())), 1u);
  EXPECT_EQ(log.CountContaining("OnConnect,ConnectState=ConnectError,num=3"), 1u);

  // While the dialog is up, Connect is inert and nothing retries any more.
  csm().Connect(false);
  TickFor(30);
  EXPECT_EQ(GMCount(kGMConnect), 4u);
  EXPECT_EQ(view->dialogs.size(), 1u);

  // Its confirm restarts through the login state, which connects again.
  fsm->state = 2;
  view->dialogs[0].confirm();
  EXPECT_EQ(fsm->state, 1);
  EXPECT_EQ(view->Count("HideAll"), 1u);
  csm().ReStartGameCallback();  // what the login state does when it is entered
  EXPECT_FALSE(csm().isUnConnectTip);
  EXPECT_EQ(GMCount(kGMConnect), 5u);
}

TEST_F(ConnectServerManagerTest, ALoginReplyWithinEightSecondsCancelsTheReplyTimer) {
  GameServerFixture server;
  ConnectAndSendLogin(server);
  EXPECT_EQ(GMCount(kGMConnected), 1u);
  EXPECT_EQ(csm().sendNum, 1);
  TickFor(7.0);
  ASSERT_TRUE(server.SendFrame(LastSeqOf(server, 1001), 1001, AuthReply()));
  ASSERT_TRUE(TickUntil([&] { return csm().timeId == -1; }));
  EXPECT_EQ(csm().sendNum, 0);
  TickFor(5.0);
  EXPECT_TRUE(view->dialogs.empty());
  EXPECT_FALSE(csm().isUnConnectTip);
  EXPECT_EQ(FramesWithId(server, 1001), 1u);
  // The reply's ClearRetry lowers the reconnect mask.
  ASSERT_GE(bus->Count(static_cast<int32_t>(MsgCMD::NetMaskTag)), 1u);
  EXPECT_FALSE(bus->got.back().second[1].asBool());
}

TEST_F(ConnectServerManagerTest, NoLoginReplyByEightSecondsShowsTheDialog) {
  GameServerFixture server;
  ConnectAndSendLogin(server);
  TickFor(7.75);
  EXPECT_TRUE(view->dialogs.empty());
  TickFor(0.5);
  ASSERT_EQ(view->dialogs.size(), 1u);
  EXPECT_TRUE(csm().isUnConnectTip);
  EXPECT_FALSE(Client::Instance().mainSocket().IsConnected());
  EXPECT_EQ(FramesWithId(server, 1001), 1u);
}

TEST_F(ConnectServerManagerTest, TheMatch3BattleReconnectsSilently) {
  fsm->state = ConnectServerManager::kStateMatch3;
  GameServerFixture server;
  server.StopListening();
  UseServer(server.port());
  csm().Connect(false);
  ASSERT_TRUE(TickUntil([&] { return csm().timeId != -1; }));
  TickFor(22.25);
  EXPECT_TRUE(view->dialogs.empty());
  EXPECT_FALSE(csm().isUnConnectTip);
  // Four attempts, then a fresh one in place of the dialog, and the cycle goes on.
  EXPECT_EQ(GMCount(kGMConnect), 5u);
  EXPECT_EQ(csm().connectNum, 0);
  TickFor(6.0);
  EXPECT_EQ(GMCount(kGMConnect), 6u);
}

TEST_F(ConnectServerManagerTest, TheSecondDialogInARowRaisesRestartNewGame) {
  const int32_t restart = static_cast<int32_t>(MsgCMD::ReStartNewGame);
  csm().UnConnectTip();
  EXPECT_EQ(bus->Count(restart), 0u);
  EXPECT_EQ(csm().tipConnectCnt, 1);
  csm().UnConnectTip();
  EXPECT_EQ(bus->Count(restart), 1u);
  EXPECT_EQ(csm().tipConnectCnt, 0);
  ASSERT_EQ(view->dialogs.size(), 2u);

  // With another solution the confirm raises it instead, and the counter stays.
  ConnectServerManager::ResetForTests();
  engine::PlayerPrefs::SetInt("Connect_Sol", 2);
  csm().UnConnectTip();
  csm().UnConnectTip();
  EXPECT_EQ(bus->Count(restart), 1u);
  view->dialogs.back().confirm();
  EXPECT_EQ(bus->Count(restart), 2u);
  EXPECT_EQ(fsm->state, 0);
}

TEST_F(ConnectServerManagerTest, ForceReConnectAfterAKickDoesNothing) {
  fsm->state = ConnectServerManager::kStateHome;
  csm().OnlineKicked();
  EXPECT_TRUE(csm().CheckOnlineKicked());
  csm().ForceReConnect();
  EXPECT_TRUE(view->journal.empty());
  EXPECT_TRUE(root->gmLogs.empty());

  ConnectServerManager::ResetForTests();
  EXPECT_FALSE(csm().CheckOnlineKicked());
  csm().ForceReConnect();
  EXPECT_EQ(view->Count("HideAll"), 1u);
  EXPECT_EQ(view->Count("ShowLuaNew MainView"), 1u);
  EXPECT_EQ(GMCount(kGMConnect), 1u);
}

TEST_F(ConnectServerManagerTest, AnAutomaticReconnectSendsTheSsoLoginNotTheReconnectRequest) {
  Global::ssoPlayerId = 77;
  Global::ssoServerId = 3;
  Global::ssoServerToken = "token";
  GameServerFixture server;
  ConnectAndSendLogin(server);
  ASSERT_TRUE(server.SendFrame(LastSeqOf(server, 1001), 1001, AuthReply()));
  ASSERT_TRUE(TickUntil([&] { return csm().timeId == -1; }));

  // The peer goes away; the heartbeat watch notices it.
  server.CloseConnection(0);
  ASSERT_TRUE(TickUntil([&] { return csm().sendNum == 1; }, 0.25, 400));
  ASSERT_TRUE(TickUntil([&] { return FramesWithId(server, 1001) >= 2; }));
  ASSERT_EQ(server.connectionCount(), 2);
  EXPECT_EQ(FramesWithId(server, 1002), 0u);
  for (const auto& f : server.frames()) {
    if (f.id != 1001 || f.connection != 1) continue;
    auto req = Packet::Deserialize<AuthRequest>(f.body);
    EXPECT_EQ(req.mode(), SSO);
    EXPECT_EQ(req.sso().playerid(), 77);
    EXPECT_EQ(req.sso().token(), "token");
  }
  // The drop raised the reconnect mask, the new connection lowered it again.
  bool raised = false;
  for (const auto& [cmd, data] : bus->got)
    if (cmd == static_cast<int32_t>(MsgCMD::NetMaskTag) && data[1].asBool()) raised = true;
  EXPECT_TRUE(raised);
  EXPECT_FALSE(csm().useReConnect);
}

// The reader of a logged-in connection fails on a broken frame and is held between its close
// and its report while the client's watch reconnects. Its late error is not taken as the new
// connect's result: no failure is logged, the weak-network view is not shown again, the login
// goes out on the new connection and no retry opens a third one.
TEST_F(ConnectServerManagerTest, AnOldReadersLateErrorDoesNotFailTheReconnect) {
  GameServerFixture server;
  ConnectAndSendLogin(server);
  ASSERT_TRUE(server.SendFrame(LastSeqOf(server, 1001), 1001, AuthReply()));
  ASSERT_TRUE(TickUntil([&] { return csm().timeId == -1; }));
  engine::LogCapture log;
  LogGate gate("UnitySocket Close");
  ASSERT_TRUE(server.SendRaw(Bytes{0, 3, 0, 0, 0, 1, 0, 1}, 0));  // total length 3: a broken frame
  ASSERT_TRUE(gate.WaitHeld());
  // The watch finds the connection gone and reconnects; the new connect reports at once, and
  // the next state check comes two frames later.
  ASSERT_TRUE(TickUntil([&] { return Client::Instance().mainSocket().IsConnected(); }));
  ASSERT_TRUE(server.WaitForConnections(2));
  gate.Release();
  EXPECT_TRUE(gate.WaitLogged("its error is not reported"));
  // The client sends the login within a few frames of game time; the server's reader thread
  // then needs real time to record it, so that wait advances no game time.
  const auto loginSent = [&] {
    for (const auto& line : log.lines())
      if (line.find("Send,seq:") != std::string::npos && line.find(" id:1001") != std::string::npos) return true;
    return false;
  };
  EXPECT_TRUE(TickUntil(loginSent, 0.25, 40));
  EXPECT_TRUE(TickUntil([&] { return FramesWithId(server, 1001) >= 2; }));
  ASSERT_TRUE(server.SendFrame(LastSeqOf(server, 1001), 1001, AuthReply()));
  EXPECT_TRUE(TickUntil([&] { return csm().timeId == -1; }));
  TickFor(6.0);  // past the retry period
  EXPECT_EQ(log.CountContaining("ConnectServerManager connect failed"), 0u);
  EXPECT_EQ(view->ShownCount("UI_WeakNetworkTips"), 1u);
  EXPECT_EQ(server.connectionCount(), 2);
  size_t loginsOnTheNewConnection = 0;
  for (const auto& f : server.frames()) loginsOnTheNewConnection += f.id == 1001 && f.connection == 1;
  EXPECT_EQ(loginsOnTheNewConnection, 1u);
}

TEST_F(ConnectServerManagerTest, ReliableUdpFallsBackToTcpAfterTheRetries) {
  GameServerFixture server;
  Client::Instance().mainSocket().setIsUsingKCP(true);
  UseServer(server.port());
  engine::LogCapture log;
  csm().Connect(false);
  // Game time runs until the login went out (the main thread's side), then the server's
  // side is awaited without ticking on.
  ASSERT_TRUE(TickUntil([&] { return csm().sendNum == 1; }, 0.25, 400));
  ASSERT_TRUE(server.WaitForFrames(1));
  EXPECT_EQ(FramesWithId(server, 1001), 1u);
  EXPECT_EQ(log.CountContaining("Change socket to TCP"), 1u);
  EXPECT_FALSE(Client::Instance().mainSocket().isUsingKCP());
  EXPECT_EQ(GMCount(kGMRetry), 3u);
  EXPECT_EQ(GMCount(kGMGiveUp), 0u);
  EXPECT_TRUE(view->dialogs.empty());
}

TEST_F(ConnectServerManagerTest, TheKickDialogReloadsOrHandsOverToTheSdk) {
  fsm->state = ConnectServerManager::kStateHome;
  csm().KickOutByOtherDevice();
  EXPECT_TRUE(csm().isUnConnectTip);
  ASSERT_EQ(view->dialogs.size(), 1u);
  EXPECT_EQ(view->dialogs[0].title, "error_kick_title");
  EXPECT_EQ(view->dialogs[0].info, "error_kick_content");
  view->dialogs[0].confirm();
  EXPECT_EQ(fsm->state, 1);
  EXPECT_TRUE(csm().isReStartConnect);
  ASSERT_EQ(view->ShownCount("LoadingView"), 1u);
  EXPECT_EQ(bus->Count(static_cast<int32_t>(MsgCMD::HALCYKReLogin)), 0u);

  Global::isUseHalcyk = true;
  fsm->state = ConnectServerManager::kStateHome;
  csm().KickOutByOtherDevice();
  view->dialogs.back().confirm();
  EXPECT_EQ(bus->Count(static_cast<int32_t>(MsgCMD::HALCYKReLogin)), 1u);
  EXPECT_EQ(fsm->state, ConnectServerManager::kStateHome);
}

TEST_F(ConnectServerManagerTest, TheCountdownViewCountsDownFromFive) {
  LanguageManager::Instance().LoadLanguageText("ReconnectTip\aReconnecting in {0}s\r\n");
  auto rootObject = engine::GameObject::Create("ConnectWaitView");
  auto center = engine::GameObject::Create("Center");
  center->transform()->SetParent(rootObject->transform(), false);
  auto loading = engine::GameObject::Create("Loading");
  loading->transform()->SetParent(center->transform(), false);
  auto labelObject = engine::GameObject::Create("Label");
  labelObject->transform()->SetParent(center->transform(), false);
  auto label = labelObject->AddComponent<engine::UILabel>();

  ConnectWaitView v(rootObject);
  v.Show(Args{Value(2)});
  EXPECT_EQ(v.connectNum, 2);
  EXPECT_FALSE(loading->activeSelf());
  EXPECT_EQ(label->text(), "");
  Tick(0.5);
  EXPECT_TRUE(loading->activeSelf());
  EXPECT_EQ(label->text(), "Reconnecting in 5s");
  Tick(1.0);
  EXPECT_EQ(label->text(), "Reconnecting in 4s");
  v.Hide();
  Tick(1.0);
  EXPECT_EQ(label->text(), "Reconnecting in 4s");
}

}  // namespace
}  // namespace nettest
