// The login notice in its four modes, the store redirect and the update announcement, driven
// through their show data, bus 1095, the countdown timer, taps on their buttons and the
// replies of the serial HTTP queue.
#include <nlohmann/json.hpp>

#include "core/DatabaseManager.h"
#include "core/Global.h"
#include "core/MsgCMD.h"
#include "engine/runtime/Application.h"
#include "engine/runtime/PlayerPrefs.h"
#include "engine/widgets/UILabel.h"
#include "engine/widgets/UISprite.h"
#include "resources/FileUtils.h"
#include "resources/update/GlobalConstants.h"
#include "shell/login/ServerMgr.h"
#include "shell/tests/LoadingViewTestSupport.h"
#include "shell/views/notice/LoginNoticeView.h"
#include "shell/views/notice/NoticeViews.h"
#include "shell/views/notice/ServerToShopView.h"
#include "shell/views/notice/UpdateAnnouncementView.h"
#include "ui/SystemTipsView.h"
#include "ui/ViewRegistry.h"

namespace viewtest {
namespace {

// Shared setup for the view tests below. Each test binds a real view, shows it through the fake
// view manager and reads its widgets. Nothing is fetched over the network: a test takes the
// waiting request from the HTTP queue itself and plays the server's reply.
class LoginNoticeViewTest : public ViewTest {
 protected:
  void SetUp() override {
    ViewTest::SetUp();
    // Each text is its own key in angle brackets, so an expected "<simple_006>" proves which key
    // the view looked up, not just that some text appeared.
    for (const char* key :
         {"id_loading_notice_message", "id_loading_notice_title", "server_maintenance_time_description",
          "server_maintenance_time_title", "simple_001", "simple_002", "simple_003", "simple_004", "simple_005",
          "simple_006", "connection_uppercase_retry_button", "server_maintenance_time_button",
          "resource_download_requirements_box_button", "id_updata_tips_btn_update", "id_updata_tips_btn_notupdate",
          "id_uppercase_update", "update_official_site_description", "id_to"})
      PreText(key, std::string("<") + key + ">");
    Listen({MsgCMD::OnLoginNoticeClose, MsgCMD::OnAgreeNoticeClose});
    // Fixes the clock the countdown is measured against: an end time of 100090 is then exactly 90
    // seconds away.
    DatabaseManager::SetSysTime(100000);
    MakeExtendManager();
  }
  void TearDown() override {
    // The current server entry and the constants are static, so they are put back before the base
    // class takes its own state down.
    ServerMgr::ResetForTests();
    GlobalConstants::ResetForTests();
    ViewTest::TearDown();
  }
  std::shared_ptr<LoginNoticeView> Notice() { return Bind<LoginNoticeView>("LoginNoticeView"); }
  static std::string TimeText(const LoginNoticeView& v) { return v.timeLabel->text(); }
  // Which of the four button groups are shown: update, time, ok, agree.
  static std::string Groups(const LoginNoticeView& v) {
    std::string s;
    // The digits follow the order of this list, so "0100" means the time group alone is active and
    // "0000" that no button can be tapped.
    for (const auto& g : {v.updateBtnsGo, v.timeGo, v.oKBtnGo, v.agreeBtnGo}) s += g->activeSelf() ? "1" : "0";
    return s;
  }
  // The request the serial HTTP queue holds next; null when none.
  static std::shared_ptr<HttpData> Queued() {
    auto& q = HttpManager::Instance().waitList;
    return q.empty() ? nullptr : q.front();
  }
  // Answers the next queued request (and drops it from the queue).
  static void Answer(const std::optional<std::string>& reply) {
    auto& q = HttpManager::Instance().waitList;
    // A fatal failure here leaves only this helper, not the calling test, which goes on with its
    // next line.
    ASSERT_FALSE(q.empty());
    auto data = q.front();
    // The local pointer keeps the request alive after the pop. With the old entry gone before the
    // callback runs, whatever the queue holds afterwards was added by that callback, which is how
    // the tests recognise a retry.
    q.pop_front();
    data->callBack(reply);
  }
};

// Follows the maintenance mode through its life: shown without an end time, given one over the
// bus, counted down, fed bad data and finally hidden.
TEST_F(LoginNoticeViewTest, MaintainCountsDownToTheEndTimeThatBus1095Brings) {
  auto v = Notice();
  views->Show("LoginNoticeView", Args::Null());  // what the login road sends for maintenance
  EXPECT_EQ(Groups(*v), "0100");
  EXPECT_EQ(v->titleLabel->text(), "<server_maintenance_time_title>");
  EXPECT_EQ(v->contentLabel->text(), "<server_maintenance_time_description>");
  EXPECT_EQ(v->contentLabel2->text(), "");
  EXPECT_EQ(TimeText(*v), "finish");  // the end time is still 0
  // 100090 less the clock's 100000 is 90 seconds, shown as 00:01:30. The text changes at once,
  // without waiting for the next timer step.
  Message::Instance().Send(MsgCMD::SetServerCloseViewTime, Args{Value(100090)});
  EXPECT_EQ(TimeText(*v), "00:01:30");
  // Half a second is not enough to change the text; the second half completes a full second and
  // leaves 89.
  Step(0.5);
  EXPECT_EQ(TimeText(*v), "00:01:30");
  Step(0.5);
  EXPECT_EQ(TimeText(*v), "00:01:29");
  // 180 half steps are 90 seconds while only 89 were left, so the clock runs one second past the
  // end. The text must then stay at "finish" and not turn negative.
  for (int i = 0; i < 180; ++i) Step(0.5);
  EXPECT_EQ(TimeText(*v), "finish");
  EXPECT_EQ(views->journal.back(), "CreateBlurBackground LoginNoticeView Mask");
  EXPECT_EQ(Text(*v, "BG/SP_BG/Time/BT_YES/LB_YES"), "<server_maintenance_time_button>");
  EXPECT_EQ(Text(*v, "BG/SP_BG/BT_Agree/LB_YES"), "<simple_005>");

  // A bad 1095 is refused and changes nothing.
  EXPECT_EQ(coretest::ErrorType([] { Message::Instance().Send(MsgCMD::SetServerCloseViewTime, Args::Empty()); }),
            "ArgumentException");
  EXPECT_EQ(coretest::ErrorType([] { Message::Instance().Send(MsgCMD::SetServerCloseViewTime, Args{Value("soon")}); }),
            "InvalidCastException");
  // Still the value of the last good message: neither the empty nor the wrongly typed one got as
  // far as the field.
  EXPECT_EQ(v->serverCloseEndTime, 100090);

  // Hidden: no countdown, no bus.
  views->Hide("LoginNoticeView");
  // -1 stands for no running timer. The later message with 200000 must not reach the hidden view,
  // so the old end time remains.
  EXPECT_EQ(v->timeId, -1);
  Message::Instance().Send(MsgCMD::SetServerCloseViewTime, Args{Value(200000)});
  EXPECT_EQ(v->serverCloseEndTime, 100090);
}

TEST_F(LoginNoticeViewTest, TheRetryButtonRestartsTheLoginRoadFromTheUpdateStep) {
  auto v = Notice();
  // The mode is given here as a plain number; a null argument array, as in the countdown test,
  // leads to the same mode.
  views->Show("LoginNoticeView", Args{Value(static_cast<int32_t>(LoginNoticeType::Maintain))});
  Tap(Child(*v, "BG/SP_BG/Time/BT_YES"));
  // The journal is compared whole, so the tap must cause exactly one LoadUpdate and no other call
  // on the root object.
  EXPECT_EQ(rootObject->journal, (std::vector<std::string>{"LoadUpdate"}));
  EXPECT_FALSE(v->IsShow());
}

TEST_F(LoginNoticeViewTest, ForceUpdateOpensTheGivenAddressOrTheStoreAndRejectQuits) {
  auto v = Notice();
  // The mode may come as a boxed enum or, as in the second show, as a bare 0. The null in the
  // middle keeps the address in the third place, where the view reads it.
  views->Show("LoginNoticeView", Args{Value(EnumValue{"LoginNoticeType", 0}), Value(), Value("https://example.org/apk")});
  EXPECT_EQ(Groups(*v), "1000");
  EXPECT_EQ(v->titleLabel->text(), "<id_loading_notice_title>");
  Tap(Child(*v, "BG/SP_BG/UpdateBtnGroup/BT_Update"));
  views->Show("LoginNoticeView", Args{Value(0)});
  Tap(Child(*v, "BG/SP_BG/UpdateBtnGroup/BT_Update"));
  // The list grows with each tap, so one comparison covers both shows in order: first the given
  // address, then the store page, because the second show passed no address.
  EXPECT_EQ(engine::Application::openedURLs(),
            (std::vector<std::string>{"https://example.org/apk", "market://details?id=" + engine::Application::identifier()}));
  // Opening a page neither closes the notice nor quits, so the user comes back to the same choice;
  // only the reject button ends the application.
  EXPECT_TRUE(v->IsShow());
  EXPECT_FALSE(engine::Application::quitting());
  Tap(Child(*v, "BG/SP_BG/UpdateBtnGroup/BT_Reject"));
  EXPECT_TRUE(engine::Application::quitting());
}

TEST_F(LoginNoticeViewTest, TheNoticeShowsTheSavedLanguageElseEnglishInItsTallLayout) {
  auto v = Notice();
  // The C++ literal "\\n" is a backslash and an n. The dump escapes the backslash and parsing
  // undoes that, so the view still receives the two characters and has to turn them into a real
  // line break itself.
  const std::string contents = nlohmann::json{
      {"German", {{"title", "Hinweis"}, {"content", "Zeile 1\\nZeile 2"}}},
      {"English", {{"title", "Notice"}, {"content", "Line"}}}}.dump();
  // The rows cover a language that is present, one that falls back to English, an empty setting, a
  // file with neither language, an entry without content and no contents at all. Whatever is
  // missing gives an empty label, not an error.
  struct Case {
    std::string language;
    std::optional<std::string> contents;
    std::string title, text;
  } cases[] = {
      {"German", contents, "Hinweis", "Zeile 1\nZeile 2"},
      {"French", contents, "Notice", "Line"},
      {"", contents, "Notice", "Line"},
      {"French", R"({"German": {"title": "x"}})", "", ""},
      {"English", R"({"English": {"title": "Only a title"}})", "Only a title", ""},
      {"English", std::nullopt, "", ""},
  };
  // The same view is shown again for each row, so the empty results also prove that the texts of
  // the row before were overwritten.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.language + " " + c.contents.value_or("null"));
    engine::PlayerPrefs::SetString("Language", c.language);
    views->Show("LoginNoticeView",
                Args{Value(3), c.contents ? Value(*c.contents) : Value(), Value()});
    EXPECT_EQ(Groups(*v), "0010");
    EXPECT_EQ(v->titleLabel->text(), c.title);
    EXPECT_EQ(v->contentLabel->text(), c.text);
    EXPECT_EQ(v->backSprite->height(), 1168);
    EXPECT_FLOAT_EQ(v->backSprite->gameObject()->transform()->localPosition().y, -7);
  }
  // An empty argument array selects the maintenance mode, and the background must return from the
  // tall 1168 at -7 to 878 at 28. Without that, a notice shown earlier would leave its layout
  // behind.
  views->Show("LoginNoticeView", Args::Empty());
  EXPECT_EQ(Groups(*v), "0100");
  EXPECT_EQ(v->backSprite->height(), 878);
  EXPECT_FLOAT_EQ(v->backSprite->gameObject()->transform()->localPosition().y, 28);
  // An unknown mode shows no text and no button.
  views->Show("LoginNoticeView", Args{Value(7)});
  EXPECT_EQ(Groups(*v), "0000");
  EXPECT_EQ(v->titleLabel->text(), "");
  // Only a backslash directly followed by n is replaced. Of the two backslashes after b, the first
  // stays and the second joins the n, so a doubled backslash does not protect the sequence.
  EXPECT_EQ(LoginNoticeView::UnescapeNewlines("a\\nb\\\\nc\\n"), "a\nb\\\nc\n");
}

TEST_F(LoginNoticeViewTest, ContinueClosesTheNoticeAndTellsTheRootObject) {
  auto v = Notice();
  // The contents hold no language at all, yet the notice opens and its button works.
  views->Show("LoginNoticeView", Args{Value(3), Value("{}")});
  Tap(Child(*v, "BG/SP_BG/BT_OK"));
  EXPECT_FALSE(v->IsShow());
  ASSERT_EQ(bus->got.size(), 1u);
  EXPECT_EQ(bus->got[0].cmd, MsgCMD::OnLoginNoticeClose);
  EXPECT_EQ(bus->got[0].data, Args::Empty());
}

// Runs the agreement twice, once with a reply and once with repeated failures. Both rounds must
// end alike: notice closed and one message on the bus.
TEST_F(LoginNoticeViewTest, AgreeingPostsTheConfirmationAndClosesWhateverTheReply) {
  auto node = std::make_shared<ServerNode>();
  node->agreementConfirmUrl = "http://127.0.0.1:9/agree";
  ServerMgr::setCurServerNode(node);
  // Too large for 32 bits, so the number in the request body also proves that the id is not cut on
  // its way there.
  Global::gameAccountId = 1234567890123LL;
  for (bool fails : {false, true}) {
    SCOPED_TRACE(fails);
    // The recorders are shared by both rounds and are emptied here. The log is not, which is why
    // the line counted below is expected once in the first round and twice in the second.
    rootObject->gmLogs.clear();
    bus->got.clear();
    auto v = Notice();
    views->Show("LoginNoticeView", Args{Value(2)});
    EXPECT_EQ(Groups(*v), "0001");
    EXPECT_EQ(v->titleLabel->text(), "<simple_006>");
    EXPECT_EQ(v->contentLabel->text(), "<simple_001>");
    EXPECT_EQ(v->contentLabel2->text(), "<simple_002>\n\n\n<simple_003>\n\n\n<simple_004>");
    EXPECT_EQ(rootObject->gmLogs, (std::vector<int32_t>{999}));
    Tap(Child(*v, "BG/SP_BG/BT_Agree"));
    auto request = Queued();
    ASSERT_TRUE(request);
    EXPECT_EQ(request->url, "http://127.0.0.1:9/agree");
    // Compared as text, so the order of the members and the unquoted number are part of what is
    // checked.
    EXPECT_EQ(request->bodyData, std::optional<std::string>(R"({"userId":1234567890123,"agreementConfirm":true})"));
    EXPECT_EQ(request->headerDic, std::optional<HttpHeaders>(HttpHeaders{{"Content-Type", "application/json"}}));
    EXPECT_FALSE(request->form);
    EXPECT_EQ(Logged("=======AgreeconfirmJSON=======：{\"userId\":1234567890123,\"agreementConfirm\":true}"),
              fails ? 2u : 1u);
    // The tap only queues the request; the view stays open until the reply arrives.
    EXPECT_TRUE(v->IsShow());
    if (fails) {
      // The request manager tries four times, then calls back with null.
      for (int i = 0; i < HttpRequestManager::kMaxErrorTime; ++i) Answer(std::nullopt);
    } else {
      Answer(std::string("{\"code\":0}"));
    }
    EXPECT_EQ(rootObject->gmLogs, (std::vector<int32_t>{999, 1000}));
    EXPECT_FALSE(v->IsShow());
    ASSERT_EQ(bus->got.size(), 1u);
    EXPECT_EQ(bus->got[0].cmd, MsgCMD::OnAgreeNoticeClose);
    // Both managers are static; without these resets the requests and retries of one round could
    // reach the next.
    HttpManager::ResetForTests();
    HttpRequestManager::ResetForTests();
  }
}

TEST_F(LoginNoticeViewTest, ABadShowShapeIsRefusedBeforeAnythingChanges) {
  auto v = Notice();
  views->Show("LoginNoticeView", Args{Value(1)});
  // A string mode, a number as contents, a number as address and a fractional mode. The third row
  // has a valid mode 0, which would show "1000"; the unchanged "0100" proves that all arguments
  // are checked before any group is switched.
  struct Case {
    Args data;
  } cases[] = {{Args{Value("Maintain")}}, {Args{Value(3), Value(5)}}, {Args{Value(0), Value(), Value(9)}},
               {Args{Value(1.5)}}};
  for (const auto& c : cases) {
    EXPECT_EQ(coretest::ErrorType([&] { v->Show(c.data); }), "InvalidCastException");
    EXPECT_EQ(Groups(*v), "0100");
  }
}

// ---- ServerToShopView -----------------------------------------------------------------------

TEST_F(LoginNoticeViewTest, TheStoreRedirectOpensTheStorePageAndOnlyLogsAnEmptyLink) {
  auto v = Bind<ServerToShopView>("ServerToShopView");
  views->Show("ServerToShopView", Args::Empty());
  EXPECT_EQ(Text(*v, "BG/LB_Title"), "<id_uppercase_update>");
  EXPECT_EQ(Text(*v, "content/LB_Text"), "<update_official_site_description>");
  EXPECT_EQ(Text(*v, "content/BT_YES/LB_YES"), "<id_to>");
  Tap(v->btn);
  EXPECT_EQ(engine::Application::openedURLs(),
            (std::vector<std::string>{"market://details?id=" + engine::Application::identifier()}));
  EXPECT_TRUE(v->IsShow());
  // Emptied after the first tap, so the count of one opened page below belongs to that tap and the
  // second one adds just a log line.
  v->url.clear();
  Tap(v->btn);
  EXPECT_EQ(engine::Application::openedURLs().size(), 1u);
  EXPECT_EQ(Logged("非法url"), 1u);
}

// ---- UpdateAnnouncementView -----------------------------------------------------------------

TEST_F(LoginNoticeViewTest, TheAnnouncementIsAskedForUntilTheFileHasALineOfTheLanguage) {
  LanguageManager::Instance().language = "English";
  FileUtils::WebPath = "http://127.0.0.1:9/cdn/";
  auto v = Bind<UpdateAnnouncementView>("UpdateAnnouncementView");
  // Set first so that the drop to false can be seen; show data carries the version, which becomes
  // the folder in the address.
  DatabaseManager::GetPlayerDatabase().hasLogin = true;
  views->Show("UpdateAnnouncementView", Args{Value("2.3.1")});
  EXPECT_FALSE(DatabaseManager::GetPlayerDatabase().hasLogin);  // the game-server session is dropped
  EXPECT_EQ(Text(*v, "Center/Confirm/Label"), "StartUpdate");
  const std::string url = "http://127.0.0.1:9/cdn/2.3.1/UpdateAnnouncement.txt";
  struct Case {
    std::optional<std::string> reply;
    bool asksAgain;
  } cases[] = {
      {std::nullopt, true},
      {"English|one\r\nGerman|zwei", true},                 // two lines are never enough
      {"\r\n\nEnglish|one\n\nGerman|zwei\r\n", true},       // empty lines do not count
      {"German|a\nFrench|b\nRussian|c", true},              // no line of the language
      {"German|a\nEnglish|first</br>second|ignored\nFrench|c", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reply.value_or("null"));
    // Exactly one request may wait at the start of a round: the one from the show, then the one
    // each refused reply caused.
    ASSERT_EQ(HttpManager::Instance().waitList.size(), 1u);
    EXPECT_EQ(Queued()->url, url);
    EXPECT_FALSE(Queued()->bodyData && !Queued()->bodyData->empty());
    Answer(c.reply);
    EXPECT_EQ(HttpManager::Instance().waitList.size(), c.asksAgain ? 1u : 0u);
  }
  EXPECT_EQ(v->msgLab->text(), "first\r\nsecond");
  // A line naming the language but holding no bar counts as found with an empty text, which
  // differs from the null that asks again.
  EXPECT_EQ(UpdateAnnouncementView::Announcement("a|b\nEnglish\nc|d", "English"), std::optional<std::string>(""));
}

TEST_F(LoginNoticeViewTest, BothAnnouncementButtonsQuitAfterOpeningTheirPage) {
  struct Case {
    const char* button;
    std::string url;
  } cases[] = {{"Center/Confirm", GlobalConstants::GameStoreUrl}, {"Center/SkipFB", SystemTipsView::SocialPageUrl}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.button);
    // The reset clears the quit flag and the opened pages but also the configuration, so that is
    // saved and put back for the second button.
    const auto config = engine::Application::config();
    engine::Application::ResetForTests();  // not quitting, no URL opened
    engine::Application::Configure(config);
    auto v = Bind<UpdateAnnouncementView>("UpdateAnnouncementView");
    views->Show("UpdateAnnouncementView", Args{Value("1.0.1")});
    Tap(Child(*v, c.button));
    EXPECT_EQ(engine::Application::openedURLs(), std::vector<std::string>{c.url});
    EXPECT_TRUE(engine::Application::quitting());
    // Closed and destroyed as the view manager does, so the next case's taps reach only its own.
    views->Hide("UpdateAnnouncementView");
    v->Dispose();
  }
  // Without a version there is no address to build, so the show is refused with an exception.
  EXPECT_EQ(coretest::ErrorType([] {
              UpdateAnnouncementView v;
              v.Show(Args::Empty());
            }),
            "ArgumentException");
}

TEST_F(LoginNoticeViewTest, TheNoticeViewsRegisterTheirFactoriesUnderTheirDeclaredLayers) {
  RegisterNoticeViews();
  struct Case {
    const char* name;
    UILayer layer;
  } cases[] = {{"LoginNoticeView", UILayer::Pupop}, {"ServerToShopView", UILayer::Pupop},
               {"UpdateAnnouncementView", UILayer::Tip}};
  for (const auto& c : cases) {
    const auto* e = ViewRegistry::Instance().Find(c.name);
    ASSERT_TRUE(e && e->factory) << c.name;
    EXPECT_EQ(e->attribute.Layer, c.layer);
    // The name and layer are set on the new view as well as in the registry entry, and both must
    // agree.
    auto view = e->factory();
    EXPECT_EQ(view->viewName, c.name);
    EXPECT_EQ(view->layer, c.layer);
  }
}

}  // namespace
}  // namespace viewtest
