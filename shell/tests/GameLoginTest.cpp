/*
 * Drives a GameLogin object through its exchange with the login server: the request it posts, what
 * it does with each kind of reply, how it counts SDK failures and where re-login requests go. Most
 * tests skip the network and hand reply text, or std::nullopt for a failed request, straight to
 * LoginServerListServerBack or CreateNewCallBack; the first one runs a local HTTP server. Results
 * are read from the fixture's recorders (host.journal, view->shows, bus->got, root->gmLogs and the
 * funnel reports) and from static fields of Global. The recorders accumulate, so loops over cases
 * clear what they check, and loops that need a first login build a new GameLogin on each pass.
 */
#include "shell/login/GameLogin.h"

#include <httplib.h>

#include "core/DatabaseManager.h"
#include "core/GameConfig.h"
#include "engine/runtime/PlayerPrefs.h"
#include "engine/web/WebDriver.h"
#include "engine/web/testing/TestHttpServer.h"
#include "shell/tests/GameLoginFixture.h"
#include "engine/testing/RandomInputs.h"
#include "shell/login/fuzz/LoginReplyFuzz.h"

namespace logintest {
namespace {

// ---- the request ---------------------------------------------------------------------------

TEST_F(GameLoginTest, RequestIsPostedByteExactAndNoSecretReachesTheLog) {
  // The web driver and HttpManager are shared by the whole process, so they are reset here or at
  // the end of the test to keep one test's transfers out of the next.
  engine::WebDriver::ResetForTests();
  engine::AttachWebToEngine();
  engine::testing::TestHttpServer server;
  std::string received;
  server.Script("POST", "/door/auth", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(Reply("0", Session()), "application/json");
  });
  SelectServer(server.Url("/door/auth"));
  HalcykInterface::halcykSign = "SIGN-SECRET-77";
  Global::SignEncode = "ENCODE-SECRET-55";
  // Built only after both secrets are set, because both become part of the body. Built earlier, it
  // would not equal the body that is sent.
  const std::string expected = HalcykInterface::GetServerListLoginJSON(0, 0);

  engine::LogCapture log;
  login->LoginServerListServer(0);
  // The reply comes back over later frames. HttpManager has to be updated on each of them, and the
  // accepted reply is recognised by loginServerCnt going from 0 to 1.
  ASSERT_TRUE(engine::testing::FramesUntil([&] {
    HttpManager::Instance().Update();
    return login->loginServerCnt == 1;
  }));
  auto reqs = server.requests();
  ASSERT_EQ(reqs.size(), 1u);
  EXPECT_EQ(reqs[0].method, "POST");
  EXPECT_EQ(reqs[0].body, expected);
  EXPECT_EQ(reqs[0].header("content-type"), "application/json");
  // Shows that the two secrets really travel in the body. Without this, the log check below could
  // pass simply because they were never used.
  EXPECT_NE(expected.find("SIGN-SECRET-77"), std::string::npos);
  EXPECT_NE(expected.find("ENCODE-SECRET-55"), std::string::npos);

  // One request entry and one reply entry must exist, so the loop below searches a log that did
  // record the exchange. TOK-SECRET-1 is the token the server's reply carries.
  EXPECT_EQ(log.CountContaining("登录信息请求==============："), 1u);
  EXPECT_EQ(log.CountContaining("登录信息返回:"), 1u);
  for (const auto& line : log.lines()) {
    EXPECT_EQ(line.find("SIGN-SECRET-77"), std::string::npos) << line;
    EXPECT_EQ(line.find("ENCODE-SECRET-55"), std::string::npos) << line;
    EXPECT_EQ(line.find("TOK-SECRET-1"), std::string::npos) << line;
  }
  // The token is missing from the log but present here, so the reply was read and not dropped.
  EXPECT_EQ(Global::ssoServerToken, "TOK-SECRET-1");
  EXPECT_EQ(root->gmLogs, (std::vector<int32_t>{GameLogin::kGMReply}));
  HttpManager::ResetForTests();
  engine::WebDriver::ResetForTests();
}

TEST_F(GameLoginTest, NothingIsSentWithoutALoginUrl) {
  login->LoginServerListServer(0);
  EXPECT_FALSE(HttpRequestManager::Instance().hasTask);
  EXPECT_TRUE(HttpManager::Instance().waitList.empty());
  // The scene music is chosen before the first exchange only.
  EXPECT_EQ(effects->music, (std::vector<std::string>{"bgm_loading"}));
  // Setting the count by hand stands for a finished exchange. The second call must then leave the
  // music list at its one entry.
  login->loginServerCnt = 1;
  login->LoginServerListServer(0);
  EXPECT_EQ(effects->music.size(), 1u);
}

TEST_F(GameLoginTest, AFailedRequestLogsTheEntryAndStops) {
  SelectServer("http://door/auth");
  engine::LogCapture log;
  login->LoginServerListServerBack(std::nullopt);
  EXPECT_EQ(root->gmLogs, (std::vector<int32_t>{GameLogin::kGMHttpFail}));
  EXPECT_EQ(Funnels(), (std::vector<std::string>{"doorserver_httpfail"}));
  // The entry goes on after a line break with JSON details, so the searched text spans both parts.
  // A failed request opens no view; it leaves only the log entry, the GM log and the funnel event.
  EXPECT_EQ(log.CountContaining("登录服访问失败,重新连接\n{\"server\":\"\""), 1u);
  EXPECT_TRUE(view->shows.empty());
}

// ---- the reply -----------------------------------------------------------------------------

TEST_F(GameLoginTest, CodeZeroAsNumberOrTextTakesTheSessionOver) {
  // The code is spliced into the reply as raw JSON: "0" becomes a number and "\"0\"" a string.
  // Both must count as success.
  for (const std::string code : {"0", "\"0\""}) {
    SCOPED_TRACE(code);
    // A new object starts with loginServerCnt at 0. With the old one, the second pass would count
    // to 2 and take the refresh road, which journals SwitchNewRestart in place of LoadResGroup.
    login = std::make_unique<GameLogin>(host);
    host.journal.clear();
    Global::ResetForTests();
    login->LoginServerListServerBack(Reply(code, Session(R"("isReview":"1","cdn":"http://cdn/")")));
    EXPECT_EQ(Global::ssoPlayerId, 900001);
    EXPECT_EQ(Global::ssoServerId, 7);
    EXPECT_EQ(Global::gameAccountId, 500001);
    EXPECT_TRUE(Global::isReviewVersion);
    // No AssetVersionUpdateCheck appears because IsCheckUpdate is not set here, so the road goes
    // straight on to loading.
    EXPECT_EQ(host.journal, (std::vector<std::string>{"CopyCodeRes", "LoadResGroup"}));
    EXPECT_EQ(login->loginServerCnt, 1);
    ASSERT_TRUE(login->curPlayInfo);
    EXPECT_TRUE(login->autoConnect);
    EXPECT_EQ(root->journal.back(), "SetCdnFullPath http://cdn/");
    EXPECT_EQ(ConnectServerManager::Instance().Account(), "");  // not a release build
  }
  // A release build also makes the player id the connection account.
  login = std::make_unique<GameLogin>(host);
  Global::_isRelease = true;
  login->LoginServerListServerBack(Reply("0", Session()));
  EXPECT_EQ(ConnectServerManager::Instance().Account(), "900001");
}

TEST_F(GameLoginTest, ForceUpdateComesFirstWhateverTheCode) {
  // The codes cover success, maintenance, store update and an unknown value. lastVersion "2"
  // differs from the client's "1", so all four must end in the same view. For "0" the player id
  // stays 0, and for "201" no end time is sent, although the reply holds one.
  for (const std::string code : {"0", "201", "102", "9"}) {
    SCOPED_TRACE(code);
    view->shows.clear();
    view->shownNow.clear();
    bus->got.clear();
    login->LoginServerListServerBack(
        Reply(code, Session(R"("lastVersion":"2","url":"market://x","finishedAt":"5","serverTime":"6")")));
    ASSERT_EQ(view->shows.size(), 1u);
    EXPECT_EQ(view->shows[0].name, "LoginNoticeView");
    // The view takes the mode, the notice text and the address to open. The text is null for a
    // forced update and filled for GameLogin::Notice.
    const Args& d = view->shows[0].data;
    ASSERT_EQ(d.size(), 3u);
    EXPECT_EQ(d[0].toInt32(), GameLogin::ForceUpdate);
    EXPECT_TRUE(d[1].isNull());
    EXPECT_EQ(d[2].asString(), "market://x");
    EXPECT_EQ(Global::ssoPlayerId, 0);
    EXPECT_TRUE(bus->got.empty());
  }
  // The client's own version is no update.
  view->shows.clear();
  login->LoginServerListServerBack(Reply("0", Session(R"("lastVersion":"1")")));
  EXPECT_EQ(view->Count("LoginNoticeView"), 0u);
  EXPECT_EQ(Global::ssoPlayerId, 900001);
}

TEST_F(GameLoginTest, MaintenanceShowsTheViewOnceAndSendsTheEndTimeEachTime) {
  Global::isHALCYKLogin = true;
  // Both times arrive as text and are read as numbers. The end lies 3600 seconds after the server
  // time, which itself becomes DatabaseManager::SysTime().
  const std::string reply = Reply("\"201\"", R"("finishedAt":"1700003600","serverTime":"1700000000")");
  login->LoginServerListServerBack(reply);
  // The same reply again, with the first view still up: the view is not opened twice, but the end
  // time goes out again, so got[1] is the command from this second call.
  login->LoginServerListServerBack(reply);
  EXPECT_EQ(view->Count("LoginNoticeView"), 1u);
  ASSERT_EQ(bus->Count(MsgCMD::SetServerCloseViewTime), 2u);
  EXPECT_EQ(bus->got[1].data[0].toInt32(), 1700003600);
  EXPECT_FALSE(Global::isHALCYKLogin);
  EXPECT_EQ(DatabaseManager::SysTime(), 1700000000);
  // Each maintenance reply logs the pair 101016, 101018, so two replies give four entries. An
  // unknown code logs the same first number and 101017 as the second.
  EXPECT_EQ(root->gmLogs, (std::vector<int32_t>{101016, 101018, 101016, 101018}));
  EXPECT_EQ(Funnels(), (std::vector<std::string>{"doorserver_stopserver", "doorserver_stopserver"}));
  EXPECT_TRUE(host.journal.empty());
}

TEST_F(GameLoginTest, StoreUpdateShowsTheShopViewOnce) {
  login->LoginServerListServerBack(Reply("102", ""));
  login->LoginServerListServerBack(Reply("102", ""));
  EXPECT_EQ(view->Count("ServerToShopView"), 1u);
  EXPECT_TRUE(view->shows[0].data.isNull());
  EXPECT_TRUE(host.journal.empty());
}

TEST_F(GameLoginTest, AnUnknownCodeShowsTheRetryDialog) {
  Global::isHALCYKLogin = true;
  // The session in this reply is complete, yet the code alone refuses it, so ssoPlayerId stays 0
  // further down.
  login->LoginServerListServerBack(Reply("\"503\"", Session()));
  EXPECT_EQ(root->gmLogs, (std::vector<int32_t>{101016, 101017}));
  EXPECT_EQ(Funnels(), (std::vector<std::string>{"doorserver_errorcode"}));
  EXPECT_FALSE(Global::isHALCYKLogin);
  ASSERT_EQ(view->Count("LoadingOneButtonConfirmView"), 1u);
  // The dialog takes a title key, a message, a button key and the callback for the button.
  const Args& d = view->shows[0].data;
  ASSERT_EQ(d.size(), 4u);
  EXPECT_EQ(d[0].asString(), "account_login_failed_title");
  EXPECT_EQ(d[2].asString(), "connection_uppercase_retry_button");
  EXPECT_EQ(Global::ssoPlayerId, 0);
  // Calling the callback stands for pressing the button. In this dialog it leads to LoadUpdate,
  // while the dialog after SDK failures sends the SDK login command again.
  d[3].asCallback()(Args::Empty());
  EXPECT_EQ(host.journal, (std::vector<std::string>{"LoadUpdate"}));
}

TEST_F(GameLoginTest, AMalformedReplyGivesTheDialogAndChangesNoGlobal) {
  // The payload rows spoil one member each and keep the rest usable, so the named member is what
  // makes the reply fail. 99999999999 does not fit in 32 bits, and "maybe" is refused as a flag
  // although "True" and "False" are accepted as text.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"missing payload", R"({"code":0,"msg":""})"},
      {"payload not an object", R"({"code":0,"payload":"x"})"},
      {"pid not a number", Reply("0", R"("pid":"x","sid":"7","userId":"5","agreementOpen":false,"agreementConfirm":false)")},
      {"sid out of range", Reply("0", R"("pid":"1","sid":"99999999999","userId":"5","agreementOpen":false,"agreementConfirm":false)")},
      {"userId missing", Reply("0", R"("pid":"1","sid":"7","agreementOpen":false,"agreementConfirm":false)")},
      {"agreementOpen missing", Reply("0", R"("pid":"1","sid":"7","userId":"5","agreementConfirm":false)")},
      {"agreementConfirm not a flag", Reply("0", R"("pid":"1","sid":"7","userId":"5","agreementOpen":false,"agreementConfirm":"maybe")")},
      {"maintenance without finishedAt", Reply("201", R"("serverTime":"1")")},
      {"maintenance with a bad serverTime", Reply("201", R"("finishedAt":"1","serverTime":"soon")")},
      {"not JSON", "<html>502</html>"},
  };
  for (const auto& [what, text] : cases) {
    SCOPED_TRACE(what);
    view->shows.clear();
    view->shownNow.clear();
    // A known value makes any write to the token visible, including a write of an empty one.
    Global::ssoServerToken = "before";
    engine::LogCapture log;
    login->LoginServerListServerBack(text);
    EXPECT_EQ(log.CountContaining("login reply unusable"), 1u);
    ASSERT_EQ(view->shows.size(), 1u);
    EXPECT_EQ(view->shows[0].name, "LoadingOneButtonConfirmView");
    // A reply is taken over completely or not at all. In "userId missing" pid 1 and sid 7 are
    // readable, yet both ids stay 0, so nothing may be stored before the last member has been
    // checked.
    EXPECT_EQ(Global::ssoPlayerId, 0);
    EXPECT_EQ(Global::ssoServerId, 0);
    EXPECT_EQ(Global::gameAccountId, 0);
    EXPECT_EQ(Global::ssoServerToken, "before");
    EXPECT_EQ(DatabaseManager::SysTime(), 0);
    // Matters for the bad serverTime row: finishedAt is fine there, but the end time must not be
    // sent before both times have been read.
    EXPECT_TRUE(bus->got.empty());
    EXPECT_FALSE(login->curPlayInfo);
    EXPECT_TRUE(host.journal.empty());
  }
}

TEST_F(GameLoginTest, AgreementAndNoticeDecideWhatFollows) {
  struct Case {
    const char* what;
    const char* members;
    int32_t mode;  // -1: straight on to the version check and the ping
  };
  // The agreement view needs agreementOpen true and agreementConfirm false. A notice needs an
  // object with at least one member, and it gives way to a pending agreement. Anything else goes
  // straight on.
  const Case cases[] = {
      {"agreement open, not confirmed", R"("agreementOpen":true,"agreementConfirm":false)", GameLogin::Agreement},
      {"agreement open and confirmed", R"("agreementOpen":true,"agreementConfirm":true)", -1},
      {"agreement closed, not confirmed", R"("agreementOpen":false,"agreementConfirm":false)", -1},
      {"agreement as text", R"("agreementOpen":"True","agreementConfirm":"False")", GameLogin::Agreement},
      {"agreement before notice", R"("agreementOpen":true,"agreementConfirm":false,"noticeContents":{"a":"b"})",
       GameLogin::Agreement},
      {"a notice", R"("agreementOpen":true,"agreementConfirm":true,"noticeContents":{"title":"t"})", GameLogin::Notice},
      {"an empty notice object", R"("agreementOpen":false,"agreementConfirm":false,"noticeContents":{})", -1},
      {"notices that are no object", R"("agreementOpen":false,"agreementConfirm":false,"noticeContents":"x")", -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Only a first accepted reply can open these views. A reused object would treat the second
    // case as a refresh and show nothing.
    login = std::make_unique<GameLogin>(host);
    host.journal.clear();
    view->shows.clear();
    login->LoginServerListServerBack(
        Reply("0", std::string(R"("pid":"1","sid":"2","userId":"3","token":"t","addr":[{"host":"10.0.0.1","port":"1"}],)") +
                       c.members));
    if (c.mode < 0) {
      EXPECT_TRUE(view->shows.empty());
      EXPECT_EQ(host.journal, (std::vector<std::string>{"CopyCodeRes", "LoadResGroup"}));
    } else {
      ASSERT_EQ(view->shows.size(), 1u);
      EXPECT_EQ(view->shows[0].name, "LoginNoticeView");
      EXPECT_EQ(view->shows[0].data[0].toInt32(), c.mode);
      if (c.mode == GameLogin::Notice) {
        // The notice object reaches the view as JSON text, not as separate values.
        EXPECT_EQ(view->shows[0].data[1].asString(), R"({"title":"t"})");
      }
      // While a view is open the road stands still: neither CopyCodeRes nor LoadResGroup may run
      // until CheckUpdateAndConnect is called.
      EXPECT_TRUE(host.journal.empty());
      // The view's own command goes on with the road.
      login->CheckUpdateAndConnect();
      EXPECT_EQ(host.journal, (std::vector<std::string>{"CopyCodeRes", "LoadResGroup"}));
    }
  }
}

TEST_F(GameLoginTest, ASecondAcceptedReplyOnlyRefreshesTheSession) {
  login->LoginServerListServerBack(Reply("0", Session()));
  ASSERT_EQ(login->loginServerCnt, 1);
  host.journal.clear();
  view->shows.clear();
  // On a first login this open agreement would bring up a view. With loginServerCnt already at 1
  // it is passed over, the session values are replaced, and SwitchNewRestart runs where
  // LoadResGroup ran before.
  login->LoginServerListServerBack(Reply("0", R"("pid":"42","sid":"8","userId":"43","token":"TOK-2",)"
                                              R"("agreementOpen":true,"agreementConfirm":false,"noticeContents":{"a":1})"));
  EXPECT_TRUE(view->shows.empty());
  EXPECT_EQ(Global::ssoPlayerId, 42);
  EXPECT_EQ(Global::ssoServerToken, "TOK-2");
  EXPECT_EQ(host.journal, (std::vector<std::string>{"CopyCodeRes", "SwitchNewRestart"}));
  EXPECT_EQ(login->loginServerCnt, 2);
}

TEST_F(GameLoginTest, TheVersionCheckRunsWhenTheBuildAsksForIt) {
  GameConfigManager::Instance().IsCheckUpdate = true;
  login->LoginServerListServerBack(Reply("0", Session(R"("cdn":"http://cdn/")")));
  // The check holds up the rest of the road. Loading waits in host.updateContinuation, and
  // LoadResGroup shows up only after the test has called it.
  EXPECT_EQ(host.journal, (std::vector<std::string>{"AssetVersionUpdateCheck 3 http://cdn/"}));
  ASSERT_TRUE(host.updateContinuation);
  host.updateContinuation();
  EXPECT_EQ(host.journal.back(), "LoadResGroup");
}

// ---- funnel values ---------------------------------------------------------------------------

// Every funnel event of the login road carries "1", except those whose value is named: the SDK
// failures and the connect's start carry "".
TEST_F(GameLoginTest, FunnelEventsCarryOneUnlessAnotherValueIsNamed) {
  SelectServer("http://door/auth");
  login->LoginServerListServerBack(std::nullopt);
  login->LoginServerListServerBack(Reply("\"201\"", R"("finishedAt":"1700003600","serverTime":"1700000000")"));
  login->LoginServerListServerBack(Reply("\"503\"", Session()));
  login->LoginServerListServerBack(Reply("0", Session()));
  login->OnSDKLoginFail(3, "[-900410] banned");
  // Three failures give four events: the third one also reports sdk_failed_tip. The ban before
  // them does not count, otherwise the tip would come one failure earlier.
  for (int i = 0; i < 3; ++i) login->OnSDKLoginFail(5, "net");
  login->resFlag = login->severFlag = login->UpdateFlag = true;
  login->Connect();
  std::vector<std::string> events;
  for (const auto& r : root->reports) {
    std::string key = "<none>", value = "<none>";
    for (const auto& [k, v] : r) {
      if (k == "eventKey") key = v;
      if (k == "eventValue") value = v;
    }
    events.push_back(key + "=" + value);
  }
  EXPECT_EQ(events, (std::vector<std::string>{"doorserver_httpfail=1", "doorserver_stopserver=1",
                                              "doorserver_errorcode=1", "login_doorserver=1", "sdk_ban=",
                                              "sdk_failed=", "sdk_failed=", "sdk_failed=", "sdk_failed_tip=",
                                              "game_start_connect="}));
}

// ---- SDK login failures ----------------------------------------------------------------------

TEST_F(GameLoginTest, SdkFailuresRetryTwiceThenShowTheDialogAndStartCountingAgain) {
  // Failures one and two each send the login command again. The third opens the dialog instead, so
  // the count stays at 2, and it puts sdk_retry back to 0.
  for (int i = 0; i < 2; ++i) login->OnSDKLoginFail(5, "net");
  EXPECT_EQ(host.Count("SendSDKCmd sdkcmd_login"), 2u);
  EXPECT_TRUE(view->shows.empty());
  login->OnSDKLoginFail(5, "net");
  EXPECT_EQ(host.Count("SendSDKCmd sdkcmd_login"), 2u);
  ASSERT_EQ(view->Count("LoadingOneButtonConfirmView"), 1u);
  EXPECT_EQ(view->shows[0].data[1].asString(), "error_login_Lumo_common");
  EXPECT_EQ(login->sdk_retry, 0);
  // Each failure logs 101013; 101014 is added once, together with the dialog.
  EXPECT_EQ(root->gmLogs, (std::vector<int32_t>{101013, 101013, 101013, 101014}));
  EXPECT_EQ(Funnels(), (std::vector<std::string>{"sdk_failed", "sdk_failed", "sdk_failed", "sdk_failed_tip"}));
  // The dialog's retry, and a fourth failure resends at once.
  view->shows[0].data[3].asCallback()(Args::Empty());
  EXPECT_EQ(host.Count("SendSDKCmd sdkcmd_login"), 3u);
  // Counting began again at 0, so this is a first failure: it resends, which makes four commands
  // in all, and sdk_retry becomes 1.
  login->OnSDKLoginFail(5, "net");
  EXPECT_EQ(host.Count("SendSDKCmd sdkcmd_login"), 4u);
  EXPECT_EQ(login->sdk_retry, 1);
}

TEST_F(GameLoginTest, ABannedAccountNeitherRetriesNorShowsADialog) {
  engine::LogCapture log;
  login->OnSDKLoginFail(3, "[-900410] banned");
  EXPECT_EQ(log.CountContaining("SDK LOGIN FAIL code:3 MSG:[-900410] banned"), 1u);
  // The general failure entry 101013 still comes first, then 101012 for the ban. The funnel
  // differs: it gets sdk_ban alone, without sdk_failed.
  EXPECT_EQ(root->gmLogs, (std::vector<int32_t>{101013, 101012}));
  EXPECT_EQ(Funnels(), (std::vector<std::string>{"sdk_ban"}));
  EXPECT_TRUE(host.journal.empty());
  EXPECT_TRUE(view->shows.empty());
  EXPECT_EQ(login->sdk_retry, 0);
}

// ---- re-login paths --------------------------------------------------------------------------

TEST_F(GameLoginTest, CreateNewWithoutAUrl) {
  SelectServer("");
  engine::LogCapture log;
  login->CreateNew(true, 0, 0);
  // With debugPay off, a call without a URL does nothing but log this message, which says that
  // execution should not get here.
  EXPECT_EQ(log.CountContaining("不应该执行到这里的"), 1u);
  EXPECT_TRUE(host.journal.empty());

  // With debugPay on, the first argument picks the road: false gives a plain SwitchNewRestart,
  // true clears the connection data, restarts the game and takes the mask away. Neither sends a
  // request.
  Global::debugPay = true;
  login->CreateNew(false, 0, 0);
  EXPECT_EQ(host.journal, (std::vector<std::string>{"SwitchNewRestart"}));
  host.journal.clear();
  login->CreateNew(true, 0, 0);
  EXPECT_EQ(host.journal, (std::vector<std::string>{"ClearConnectData", "ReStartGameCallback", "HideMask"}));
  EXPECT_FALSE(HttpRequestManager::Instance().hasTask);
}

TEST_F(GameLoginTest, ReLoginRequestsGoToTheirEndpoints) {
  SelectServer("http://door/x/auth", "http://door/x/new");
  struct Case {
    std::function<void()> call;
    std::string url;
    int32_t zone, role;
  };
  // CreateNew uses the second address when its first argument is true and the first address
  // otherwise. CreateNewByRole goes to neither: its address has "create" as the last path segment.
  // NewRoleCallBack without data falls back to the first address with zone and role 0.
  const Case cases[] = {
      {[&] { login->CreateNew(true, 4, 5); }, "http://door/x/new", 4, 5},
      {[&] { login->CreateNew(false, 0, 0); }, "http://door/x/auth", 0, 0},
      {[&] { login->CreateNewByRole(3, 77); }, "http://door/x/create", 3, 77},
      {[&] { login->CreateNewByChangeRole(2, 66); }, "http://door/x/auth", 2, 66},
      {[&] { login->NewRoleCallBack(std::nullopt); }, "http://door/x/auth", 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    // hasTask would otherwise stay true from the row before, and a call that sent nothing would
    // still pass.
    HttpRequestManager::ResetForTests();
    HttpManager::ResetForTests();
    c.call();
    auto& req = HttpRequestManager::Instance();
    ASSERT_TRUE(req.hasTask);
    EXPECT_EQ(req.url, c.url);
    ASSERT_TRUE(req.bodyData);
    EXPECT_EQ(*req.bodyData, HalcykInterface::GetServerListLoginJSON(c.zone, c.role));
    ASSERT_TRUE(req.headerDic);
    EXPECT_EQ(req.headerDic->at("Content-Type"), "application/json");
  }
  // Counted over all five rows together, since the journal is not cleared inside the loop.
  EXPECT_EQ(host.Count("ClearRetry"), 2u);
}

TEST_F(GameLoginTest, TheReLoginReplyByCode) {
  // A finished first login, so that an accepted reply only refreshes the session.
  login->LoginServerListServerBack(Reply("0", Session()));
  struct Case {
    std::string reply;
    std::vector<std::string> journal;
    size_t notices;
  };
  const std::string kept = "DestroyAllHideView MainView NetMask HeroView";
  // Codes 201 and 102 leave the journal empty, as they do on the first login. An unknown code or
  // an unusable reply differs from there: instead of the retry dialog, HALCYKLogin runs and then
  // the hidden views are destroyed, apart from the three named in kept.
  const Case cases[] = {
      {Reply("0", Session()), {"ClearConnectData", "CopyCodeRes", "SwitchNewRestart", kept}, 0},
      {Reply("201", R"("finishedAt":"1","serverTime":"2")"), {}, 1},
      {Reply("102", ""), {}, 0},
      {Reply("\"77\"", Session()), {"HALCYKLogin", kept}, 0},
      {Reply("0", R"("pid":"x")"), {"HALCYKLogin", kept}, 0},
      {"garbage", {"HALCYKLogin", kept}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reply);
    host.journal.clear();
    bus->got.clear();
    view->shownNow.clear();
    login->CreateNewCallBack(c.reply);
    // The mask command has to be first for every reply, whether usable or not. It also goes out
    // when there is no data at all, so the mask cannot depend on the outcome.
    ASSERT_FALSE(bus->got.empty());
    EXPECT_EQ(bus->got[0].cmd, MsgCMD::NetMaskTag);
    EXPECT_EQ(bus->got[0].data[0].asString(), "tag");
    EXPECT_FALSE(bus->got[0].data[1].asBool());
    EXPECT_EQ(bus->got[0].data[2].asString(), "UI_PlayersTip");
    EXPECT_EQ(host.journal, c.journal);
    EXPECT_EQ(bus->Count(MsgCMD::SetServerCloseViewTime), c.notices);
  }
  // No data: only the mask command.
  host.journal.clear();
  bus->got.clear();
  login->CreateNewCallBack(std::nullopt);
  EXPECT_EQ(bus->got.size(), 1u);
  EXPECT_TRUE(host.journal.empty());
}

// Bounded random-input run of the reply reader (the libFuzzer program's entry, one login road per
// input): every reply is taken over, refused or answered with a notice; nothing escapes.
TEST(LoginReplyFuzz, RandomRepliesAreTakenOverOrRefused) {
  // One seed for each way through the reader: accepted, forced update, maintenance, store update
  // and unknown code.
  const std::vector<std::string> seeds = {
      Reply("0", Session()),
      Reply("0", Session(R"("lastVersion":"2","url":"market://x","notice":[{"title":"t","content":"c"}])")),
      Reply("\"201\"", R"("finishedAt":"1700003600","serverTime":"1700000000")"),
      Reply("102", ""),
      Reply("\"503\"", Session()),
  };
  for (const auto& in : enginetest::RandomInputs(seeds, 1500, 81)) {
    SCOPED_TRACE(in);
    // The pass criterion is that no exception leaves the entry. The trace prints the input that
    // broke it.
    EXPECT_NO_THROW(shellfuzz::LoginReply(reinterpret_cast<const uint8_t*>(in.data()), in.size()));
  }
}

}  // namespace
}  // namespace logintest
