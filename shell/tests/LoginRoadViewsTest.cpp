// The login road's replies opening the real notice and failure views: the argument arrays the
// road builds must be the shapes the views read, and the views' buttons must lead back into
// the road (its retry) and the bus.
#include <memory>

#include "core/DatabaseManager.h"
#include "core/Global.h"
#include "core/MsgCMD.h"
#include "engine/runtime/Application.h"
#include "engine/widgets/UILabel.h"
#include "engine/widgets/UISprite.h"
#include "platform/HalcykInterface.h"
#include "shell/login/GameLogin.h"
#include "shell/login/ServerMgr.h"
#include "shell/tests/GameLoginFixture.h"
#include "shell/tests/LoadingViewTestSupport.h"
#include "shell/views/loading/LoadingOneButtonConfirmView.h"
#include "shell/views/notice/LoginNoticeView.h"

namespace viewtest {
namespace {

// Joins a real GameLogin to real views. Server replies are handed straight to the road, which
// opens the views through its own arguments, so a mismatch between what one builds and the other
// reads shows up here.
class LoginRoadViewsTest : public ViewTest {
 protected:
  void SetUp() override {
    ViewTest::SetUp();
    logintest::ResetLogin();
    HalcykInterface::SetHost(std::make_shared<logintest::FakeHalcykHost>());
    // The forced-update reply below names version 2, which differs from this one and so sends the
    // road to the update mode.
    resources->clientVersion = "1";
    Services::SetEffects(std::make_shared<coretest::FakeEffects>());
    for (const char* key : {"server_maintenance_time_title", "id_loading_notice_title", "simple_006",
                            "account_login_failed_title", "connection_uppercase_retry_button"})
      PreText(key, std::string("<") + key + ">");
    // The placeholder takes the reply's code: "503" gives "Login failed (503)".
    PreText("account_login_failed_description", "Login failed ({0})");
    Listen({MsgCMD::OnAgreeNoticeClose});
    MakeExtendManager();
    auto node = std::make_shared<ServerNode>();
    node->key = "prod";
    node->agreementConfirmUrl = "http://127.0.0.1:9/confirm";
    ServerMgr::setCurServerNode(node);
    notice = Bind<LoginNoticeView>("LoginNoticeView");
    dialog = Bind<LoadingOneButtonConfirmView>("LoadingOneButtonConfirmView");
    // Built last, once the host, services, server entry and views it works with are in place.
    login = std::make_unique<GameLogin>(host);
  }
  void TearDown() override {
    // The road is released before the static login state it was built on is reset.
    login.reset();
    logintest::ResetLogin();
    ViewTest::TearDown();
  }
  // Which of the notice's button groups are shown: update, time, ok, agree.
  std::string Groups() const {
    std::string s;
    for (const auto& g : {notice->updateBtnsGo, notice->timeGo, notice->oKBtnGo, notice->agreeBtnGo})
      s += g->activeSelf() ? "1" : "0";
    return s;
  }
  // Returns the members of a session without enclosing braces and ends in a comma, so extra has to
  // hold at least one member for the JSON to be valid.
  static std::string Members(const std::string& extra) {
    return std::string(R"("pid":"1","sid":"2","userId":"77","token":"t","addr":[{"host":"10.0.0.1","port":"1"}],)") +
           extra;
  }

  logintest::FakeLoginHost host;
  std::unique_ptr<GameLogin> login;
  std::shared_ptr<LoginNoticeView> notice;
  std::shared_ptr<LoadingOneButtonConfirmView> dialog;
};

TEST_F(LoginRoadViewsTest, MaintenanceAndForcedUpdateRepliesOpenTheirModes) {
  // The end lies 90 seconds after the reply's own server time, hence 00:01:30. No clock is set in
  // this fixture, so the countdown depends on the road taking over that time.
  login->LoginServerListServerBack(
      logintest::Reply("\"201\"", R"("finishedAt":"1700000090","serverTime":"1700000000")"));
  ASSERT_TRUE(notice->IsShow());
  EXPECT_EQ(Groups(), "0100");
  EXPECT_EQ(notice->titleLabel->text(), "<server_maintenance_time_title>");
  EXPECT_EQ(notice->timeLabel->text(), "00:01:30");
  Tap(notice->GetChildGO("BG/SP_BG/Time/BT_YES"));
  EXPECT_FALSE(notice->IsShow());
  EXPECT_EQ(rootObject->journal.back(), "LoadUpdate");

  // The same road object handles a second reply. The address it carries must reach the third
  // argument of the notice, otherwise the button would open the store page instead.
  login->LoginServerListServerBack(logintest::Reply("0", logintest::Session(R"("lastVersion":"2","url":"market://x")")));
  ASSERT_TRUE(notice->IsShow());
  EXPECT_EQ(Groups(), "1000");
  EXPECT_EQ(notice->titleLabel->text(), "<id_loading_notice_title>");
  Tap(notice->GetChildGO("BG/SP_BG/UpdateBtnGroup/BT_Update"));
  EXPECT_EQ(engine::Application::openedURLs(), std::vector<std::string>{"market://x"});
}

TEST_F(LoginRoadViewsTest, AgreementAndNoticeRepliesOpenTheirModes) {
  // The agreement is asked for when it is open and not yet confirmed. The user id arrives as the
  // string "77" and must leave as the number 77 in the confirmation body.
  login->LoginServerListServerBack(logintest::Reply("0", Members(R"("agreementOpen":true,"agreementConfirm":false)")));
  ASSERT_TRUE(notice->IsShow());
  EXPECT_EQ(Groups(), "0001");
  EXPECT_EQ(notice->titleLabel->text(), "<simple_006>");
  Tap(notice->GetChildGO("BG/SP_BG/BT_Agree"));
  auto& queue = HttpManager::Instance().waitList;
  ASSERT_EQ(queue.size(), 1u);
  auto request = queue.front();
  queue.pop_front();
  EXPECT_EQ(request->url, "http://127.0.0.1:9/confirm");
  EXPECT_EQ(request->bodyData, std::optional<std::string>(R"({"userId":77,"agreementConfirm":true})"));
  // The content of the reply does not matter: its arrival closes the notice and sends the bus
  // message.
  request->callBack(std::string("{}"));
  EXPECT_FALSE(notice->IsShow());
  EXPECT_EQ(bus->Count(MsgCMD::OnAgreeNoticeClose), 1u);

  // A new road takes the second reply, so nothing the first one recorded can influence it.
  login = std::make_unique<GameLogin>(host);
  login->LoginServerListServerBack(logintest::Reply(
      "0", Members(R"("agreementOpen":false,"agreementConfirm":false,)"
                   R"("noticeContents":{"English":{"title":"News","content":"one\\ntwo"}})")));
  ASSERT_TRUE(notice->IsShow());
  EXPECT_EQ(Groups(), "0010");
  EXPECT_EQ(notice->titleLabel->text(), "News");
  EXPECT_EQ(notice->contentLabel->text(), "one\ntwo");
  EXPECT_EQ(notice->backSprite->height(), 1168);
}

TEST_F(LoginRoadViewsTest, AFailedLoginShowsTheDialogWhoseButtonRetriesTheRoad) {
  login->LoginServerListServerBack(logintest::Reply("\"503\"", logintest::Session()));
  ASSERT_TRUE(dialog->IsShow());
  EXPECT_EQ(Text(*dialog, "BG/LB_Title"), "<account_login_failed_title>");
  EXPECT_EQ(Text(*dialog, "content/LB_Text"), "Login failed (503)");
  EXPECT_EQ(Text(*dialog, "content/BT_YES/LB_YES"), "<connection_uppercase_retry_button>");
  Tap(dialog->GetChildGO("content/BT_YES"));
  EXPECT_FALSE(dialog->IsShow());
  // The dialog's button goes back through the login host, while the notice's retry button above is
  // recorded by the root object.
  EXPECT_EQ(host.journal, std::vector<std::string>{"LoadUpdate"});
}

}  // namespace
}  // namespace viewtest
