// The serial HTTP queue against a loopback HTTP server: strict one-at-a-time order, the
// GET/POST choice, the 30 s time-out while bytes still arrive, failures, the retried task
// with its weak-network indicator and retry dialog, plain routing while a task runs, and
// URLs logged without their query part.
#include <httplib.h>

#include <gtest/gtest.h>

#include "engine/runtime/Log.h"
#include "engine/web/WebDriver.h"
#include "engine/web/testing/TestHttpServer.h"
#include "core/GoogleTranslate.h"
#include "net/HttpManager.h"
#include "net/tests/NetFlowFixture.h"

namespace nettest {
namespace {

using engine::testing::FramesUntil;
using engine::testing::TestHttpServer;

// A shell whose login URL a test can set. The retry test sets it to the requested URL and then
// counts the kGMLoginUrlRetry logs.
class LoginUrlShell : public INetShell {
 public:
  std::string loginUrl;
  std::string CurrentLoginUrl() override { return loginUrl; }
};

class HttpManagerTest : public NetFlowTest {
 protected:
  // The managers and the web driver are shared by the whole process, so they are reset before and
  // after each test. The base fixture goes up first and comes down last, so that its services are
  // there during the resets.
  void SetUp() override {
    NetFlowTest::SetUp();
    engine::WebDriver::ResetForTests();
    engine::AttachWebToEngine();
    HttpManager::ResetForTests();
    HttpRequestManager::ResetForTests();
  }
  void TearDown() override {
    HttpManager::ResetForTests();
    HttpRequestManager::ResetForTests();
    GoogleTranslate::ResetForTests();
    engine::WebDriver::ResetForTests();
    NetFlowTest::TearDown();
  }
  HttpManager& http() { return HttpManager::Instance(); }
  // Frames with HttpManager.Update in each, until `pred`.
  bool UpdateUntil(const std::function<bool()>& pred) {
    // Update runs before the check, so a reply delivered in a frame is seen by pred in that same
    // frame.
    return FramesUntil([&] {
      http().Update();
      return pred();
    });
  }
  // Replies: the text, or nullopt; in arrival order.
  struct Replies {
    std::vector<std::optional<std::string>> got;
    // The callback keeps a pointer to this object, so a Replies must stay in place until its
    // requests have answered.
    HttpCallBack Collect() {
      return [this](const std::optional<std::string>& d) { got.push_back(d); };
    }
  };
  // A path that fails with 500 for the first `failures` requests, then answers "ok".
  void ServeFlaky(const std::string& path, int failures) {
    // The server keeps the handler after this function returns, so the count is shared with it and
    // not a local variable. With failures = 1 the first request sees 1 and fails, and the second
    // sees 0 and gets "ok".
    auto left = std::make_shared<int>(failures);
    server.Script("GET", path, [left](const httplib::Request&, httplib::Response& res) {
      if ((*left)-- > 0) {
        res.status = 500;
        res.set_content("no", "text/plain");
      } else {
        res.set_content("ok", "text/plain");
      }
    });
  }
  // As a member it is destroyed after TearDown, so it is still running while the web driver and
  // the managers are reset.
  TestHttpServer server;
};

TEST_F(HttpManagerTest, RequestsRunOneAtATimeInQueueOrder) {
  server.ServeBody("/a", "A", "text/plain");
  server.ServeBody("/b", "B", "text/plain");
  server.ServeBody("/c", "C", "text/plain");
  Replies r;
  // Starts as true so that the check below also fails if the first callback never sets it.
  bool nextStartedWithFirstReply = true;
  http().Send(server.Url("/a"), nullptr, std::nullopt, [&](const std::optional<std::string>& d) {
    r.got.push_back(d);
    // The second request has not started yet: it starts on the next frame.
    nextStartedWithFirstReply = http().httpData != nullptr || http().waitList.size() != 2;
  }, std::nullopt);
  http().Send(server.Url("/b"), nullptr, std::nullopt, r.Collect(), std::nullopt);
  http().Send(server.Url("/c"), nullptr, std::nullopt, r.Collect(), std::nullopt);
  // Send only queues. This first Update takes /a out of the list and starts it, which leaves /b
  // and /c waiting.
  http().Update();
  EXPECT_EQ(http().waitList.size(), 2u);
  ASSERT_TRUE(UpdateUntil([&] { return r.got.size() == 3; }));
  EXPECT_FALSE(nextStartedWithFirstReply);
  EXPECT_EQ(r.got, (std::vector<std::optional<std::string>>{"A", "B", "C"}));
  auto reqs = server.requests();
  ASSERT_EQ(reqs.size(), 3u);
  EXPECT_EQ(reqs[0].path, "/a");
  EXPECT_EQ(reqs[1].path, "/b");
  EXPECT_EQ(reqs[2].path, "/c");
}

TEST_F(HttpManagerTest, GetWithoutBodyPostWithBodyHeadersOrForm) {
  server.ServeBody("/get", "got", "text/plain");
  server.Script("POST", "/post", [](const httplib::Request&, httplib::Response& res) { res.set_content("posted", "text/plain"); });
  Replies r;
  // An empty body string counts as no body, so this goes out as GET, and the headers passed with
  // it are dropped.
  http().Send(server.Url("/get"), nullptr, std::string(), r.Collect(), HttpHeaders{{"X-Ignored", "1"}});
  http().Send(server.Url("/post"), nullptr, std::string("{\"a\":1}"), r.Collect(),
              HttpHeaders{{"Content-Type", "application/json"}, {"X-Token", "t1"}});
  // A form selects POST even without a body string, and its fields reach the server as parameters.
  auto form = std::make_shared<engine::WebForm>();
  form->AddField("name", "value");
  http().Send(server.Url("/post"), form, std::nullopt, r.Collect(), std::nullopt);
  ASSERT_TRUE(UpdateUntil([&] { return r.got.size() == 3; }));
  EXPECT_EQ(r.got, (std::vector<std::optional<std::string>>{"got", "posted", "posted"}));
  auto reqs = server.requests();
  ASSERT_EQ(reqs.size(), 3u);
  EXPECT_EQ(reqs[0].method, "GET");
  EXPECT_EQ(reqs[0].header("x-ignored"), "");
  EXPECT_EQ(reqs[1].method, "POST");
  EXPECT_EQ(reqs[1].body, "{\"a\":1}");
  EXPECT_EQ(reqs[1].header("content-type"), "application/json");
  EXPECT_EQ(reqs[1].header("x-token"), "t1");
  EXPECT_EQ(reqs[2].method, "POST");
  EXPECT_EQ(reqs[2].params.find("name")->second, "value");
}

TEST_F(HttpManagerTest, ThirtySecondsEndARequestWithNullEvenWhileBytesArrive) {
  auto gate = std::make_shared<engine::testing::Gate>();
  // The 64 bytes make eight pieces, and the test lets only seven of them out before the time-out,
  // so the transfer cannot finish first.
  server.ServeGated("/slow", std::string(64, 'x'), 8, gate);
  server.ServeBody("/next", "next", "text/plain");
  Replies r;
  engine::LogCapture log;
  http().Send(server.Url("/slow"), nullptr, std::nullopt, r.Collect(), std::nullopt);
  http().Send(server.Url("/next"), nullptr, std::nullopt, r.Collect(), std::nullopt);
  http().Update();
  for (int step = 0; step < 6; ++step) {  // 29.4 s with a chunk every 4.9 s
    SCOPED_TRACE(step);
    // Each round lets one piece out, moves the clock on and runs frames until the server waits at
    // the gate again. The request is therefore receiving data all the time, yet stays unfinished.
    gate->Open(1);
    clock().Advance(4.9);
    ASSERT_TRUE(UpdateUntil([&] { return gate->waiting() > 0; }));
  }
  EXPECT_TRUE(r.got.empty());
  // 29.4 + 0.7 = 30.1 s, just past the limit. The limit counts from the start of the request,
  // because pieces that arrive, including the one let out next, do not extend it.
  clock().Advance(0.7);
  gate->Open(1);
  http().Update();
  ASSERT_EQ(r.got.size(), 1u);
  EXPECT_EQ(r.got[0], std::nullopt);
  EXPECT_EQ(log.CountContaining("http request timeOut"), 1u);
  gate->Close();
  // The time-out has freed the queue, so the waiting request runs and answers normally.
  ASSERT_TRUE(UpdateUntil([&] { return r.got.size() == 2; }));
  EXPECT_EQ(r.got[1], "next");
}

TEST_F(HttpManagerTest, AFailedTransferCallsBackWithNull) {
  // One failure is enough, as HttpManager itself does not retry: the status 500 goes to the caller
  // as a null.
  ServeFlaky("/down", 1);
  Replies r;
  engine::LogCapture log;
  http().Send(server.Url("/down"), nullptr, std::nullopt, r.Collect(), std::nullopt);
  ASSERT_TRUE(UpdateUntil([&] { return !r.got.empty(); }));
  EXPECT_EQ(r.got[0], std::nullopt);
  EXPECT_EQ(log.CountContaining("http request fail"), 1u);
  // The current request is cleared after a failure too; otherwise the queue would stay blocked.
  EXPECT_EQ(http().httpData, nullptr);
}

TEST_F(HttpManagerTest, TheQueryPartIsNeverLogged) {
  server.ServeBody("/login", "ok", "text/plain");
  Replies r;
  engine::LogCapture log;
  http().Send(server.Url("/login?token=s3cr3t&user=u"), nullptr, std::nullopt, r.Collect(), std::nullopt);
  ASSERT_TRUE(UpdateUntil([&] { return !r.got.empty(); }));
  EXPECT_EQ(r.got[0], "ok");
  // This line must be found, which shows that the URL was logged up to its query. Without it the
  // two zero counts below would also pass on an empty log.
  EXPECT_EQ(log.CountContaining("Send url " + server.Url("/login")), 1u);
  EXPECT_EQ(log.CountContaining("s3cr3t"), 0u);
  EXPECT_EQ(log.CountContaining("token="), 0u);
}

TEST_F(HttpManagerTest, ATaskRetriesThreeTimesThenOffersTheRetryDialog) {
  auto shell = std::make_shared<LoginUrlShell>();
  shell->loginUrl = server.Url("/login");
  NetServices::SetShell(shell);
  // Four failures use up the first attempt and its three retries, so the fifth request, the one
  // made from the dialog, is the first to succeed.
  ServeFlaky("/login", 4);
  Replies r;
  HttpRequestManager::Instance().Send(server.Url("/login"), nullptr, std::nullopt, r.Collect(), std::nullopt);
  ASSERT_TRUE(UpdateUntil([&] { return view->ShownCount("LoadingOneButtonConfirmView") == 1; }));
  EXPECT_EQ(server.requestCount("/login"), 4u);
  // Four requests failed, but the caller hears of it once. The nulls of the attempts that are
  // retried are not passed on.
  ASSERT_EQ(r.got.size(), 1u);
  EXPECT_EQ(r.got[0], std::nullopt);
  EXPECT_EQ(view->ShownCount("UI_WeakNetworkTips"), 4u + 3u);  // every null, plus each retry's cause
  EXPECT_EQ(GMCount(HttpRequestManager::kGMLoginUrlRetry), 3u);
  EXPECT_EQ(bus->Count(static_cast<int32_t>(MsgCMD::WeakNetworkTipsUIHideByType)), 1u);
  // The task stays open while the dialog is up, because the confirm sends the same request again.
  // It ends only with the successful reply below.
  EXPECT_TRUE(HttpRequestManager::Instance().hasTask);

  // The dialog shows the pre-login texts and its confirm retries; the reply calls back again.
  const Args* data = nullptr;
  // data points into view->shown, so it is used before further frames run and can add entries.
  for (const auto& s : view->shown)
    if (s.first == "LoadingOneButtonConfirmView") data = &s.second;
  ASSERT_NE(data, nullptr);
  ASSERT_EQ(data->size(), 4u);
  // The first argument is the title and the fourth is the confirm callback, which is called here
  // in place of a button press.
  EXPECT_EQ((*data)[0].asString(), LanguageManager::Instance().GetPreLanguage("connection_internet_unstable_title"));
  (*data)[3].asCallback()(Args());
  ASSERT_TRUE(UpdateUntil([&] { return r.got.size() == 2; }));
  EXPECT_EQ(r.got[1], "ok");
  EXPECT_FALSE(HttpRequestManager::Instance().hasTask);
  EXPECT_EQ(bus->Count(static_cast<int32_t>(MsgCMD::WeakNetworkTipsUIHideByType)), 2u);
}

TEST_F(HttpManagerTest, ASecondTaskWhileBusyIsQueuedPlainly) {
  // One failure makes the task need exactly one retry. The other path fails 100 times, so a retry
  // of the plain request would show in its request count.
  ServeFlaky("/first", 1);
  ServeFlaky("/second", 100);
  Replies first, second;
  engine::LogCapture log;
  HttpRequestManager::Instance().Send(server.Url("/first"), nullptr, std::nullopt, first.Collect(), std::nullopt);
  // No Update has run since the first Send, so the task is still open and this request goes
  // straight to HttpManager.
  HttpRequestManager::Instance().Send(server.Url("/second"), nullptr, std::nullopt, second.Collect(), std::nullopt);
  EXPECT_EQ(log.CountContaining("HttpRequestManager 忙碌中，直接转HttpManager处理"), 1u);
  // The second call must not overwrite the stored URL, or the retry would go to the wrong address.
  EXPECT_EQ(HttpRequestManager::Instance().url, server.Url("/first"));
  ASSERT_TRUE(UpdateUntil([&] { return first.got.size() == 1 && second.got.size() == 1; }));
  EXPECT_EQ(first.got[0], "ok");  // the task's retry got through
  EXPECT_EQ(second.got[0], std::nullopt);
  EXPECT_EQ(server.requestCount("/second"), 1u);  // no retries for the plain request
  EXPECT_EQ(server.requestCount("/first"), 2u);
}

}  // namespace
}  // namespace nettest

namespace nettest {
namespace {

TEST_F(HttpManagerTest, InstalledManagersServeTheSeamsAndTheTranslateRequests) {
  NetServices::InstallManagers();
  // Both sides are compared as interface pointers, since the address of a base part can differ
  // from that of the whole object.
  EXPECT_EQ(&NetServices::Wait(), static_cast<IWaitManager*>(&WaitManager::Instance()));
  EXPECT_EQ(&NetServices::ConnectServer(), static_cast<IConnectServerManager*>(&ConnectServerManager::Instance()));
  server.ServeBody("/translate", "{}", "application/json");
  GoogleTranslate translate;
  // The base URL ends in a question mark so that the query can follow it. The server counts
  // requests by path, so /translate matches whatever the query holds.
  translate.requestUrl = server.Url("/translate?");
  int replies = 0;
  ASSERT_TRUE(translate.TranslateLanguage(
      "en", "de", "hello", [&](const GoogleTranslate::OptString&, const GoogleTranslate::OptString&,
                               const GoogleTranslate::OptString&) { ++replies; },
      "key"));
  // The request waits in HttpManager's queue, and runs from there.
  EXPECT_EQ(HttpManager::Instance().waitList.size(), 1u);
  // The translate object is local and must live until the reply is in, so the test waits here
  // before it ends.
  ASSERT_TRUE(UpdateUntil([&] { return replies == 1; }));
  EXPECT_EQ(server.requestCount("/translate"), 1u);
}

}  // namespace
}  // namespace nettest
