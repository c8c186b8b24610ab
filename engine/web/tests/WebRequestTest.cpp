/*
 * Runs WebRequest against a loopback server and checks what a caller sees before, during and after
 * a transfer. A test registers a route on the server, builds a request, sends it, and then pumps
 * the shared driver until the request reports that it is done. Replies, HTTP errors, refused
 * connections, time-outs, aborts and downloads to disk are covered. Time-outs depend on the manual
 * clock, so those steps advance the clock and then tick the driver.
 */
#include "engine/web/WebRequest.h"

#include <httplib.h>

#include "engine/value/ScriptError.h"
#include "engine/web/tests/WebTestSupport.h"

namespace engine::webtest {
namespace {

class WebRequestTest : public WebFixture {
 protected:
  bool Finish(WebRequest& r) {
    return PumpUntil([&] { return r.isDone(); });
  }
};

TEST_F(WebRequestTest, GetTextAndStateAlongTheWay) {
  http.ServeBody("/t.txt", "line one\nline two", "text/plain");
  auto r = WebRequest::Get(http.Url("/t.txt"));
  EXPECT_FALSE(r->isDone());
  // An unsent request already reads as InProgress, so this result alone doesn't tell whether it
  // was sent.
  EXPECT_EQ(r->result(), WebResult::InProgress);
  r->SendWebRequest();
  EXPECT_FALSE(r->isDone());
  ASSERT_TRUE(Finish(*r));
  EXPECT_EQ(r->result(), WebResult::Success);
  EXPECT_EQ(r->responseCode(), 200);
  EXPECT_EQ(r->text(), "line one\nline two");
  EXPECT_EQ(r->downloadProgress(), 1.0f);
  EXPECT_EQ(r->GetResponseHeader("Content-Type"), "text/plain");
  // A request is good for one send; a second one throws even after success.
  EXPECT_THROW(r->SendWebRequest(), ScriptError);
}

TEST_F(WebRequestTest, PostJsonWithItsHeaderAndPostForm) {
  http.Script("POST", "/report", [](const httplib::Request& req, httplib::Response& res) {
    res.set_content("ok:" + req.body, "text/plain");
  });
  auto r = WebRequest::Post(http.Url("/report"), R"({"eventName":"x"})", "application/json");
  r->SendWebRequest();
  ASSERT_TRUE(Finish(*r));
  EXPECT_EQ(r->text(), R"(ok:{"eventName":"x"})");
  EXPECT_EQ(http.requests().back().header("content-type"), "application/json");

  auto form = std::make_shared<WebForm>();
  form->AddField("name", "v a");
  auto f = WebRequest::Post(http.Url("/report"), form);
  f->SendWebRequest();
  ASSERT_TRUE(Finish(*f));
  // Form fields are URL-encoded, so the space in "v a" arrives as a plus sign.
  EXPECT_EQ(f->text(), "ok:name=v+a");
}

TEST_F(WebRequestTest, NetworkAndHttpErrorsAreTold) {
  auto missing = WebRequest::Get(http.Url("/none"));
  missing->SendWebRequest();
  ASSERT_TRUE(Finish(*missing));
  EXPECT_TRUE(missing->isHttpError());
  EXPECT_FALSE(missing->isNetworkError());
  EXPECT_EQ(missing->responseCode(), 404);
  EXPECT_EQ(missing->error(), "HTTP/1.1 404 Not Found");

  int port = 0;
  {
    testing::TestHttpServer gone;
    // The port is noted before the server goes out of scope; afterwards nothing listens there and
    // the connection is refused.
    port = gone.port();
  }
  auto refused = WebRequest::Get("http://127.0.0.1:" + std::to_string(port) + "/");
  refused->SendWebRequest();
  ASSERT_TRUE(Finish(*refused));
  EXPECT_TRUE(refused->isNetworkError());
  EXPECT_FALSE(refused->isHttpError());
}

TEST_F(WebRequestTest, TimeoutInSecondsOnTheManualClock) {
  auto stall = http.ServeStalled("/s", Pattern(1000), 0);
  auto r = WebRequest::Post(http.Url("/s"), "{}", "application/json");
  // Changing the method before the send turns a request built by Post into a GET.
  r->method = "GET";
  r->timeout = 5;
  r->SendWebRequest();
  ASSERT_TRUE(PumpUntil([&] { return stall->waiting() == 1; }));
  clock->Advance(4.5);
  // The clock alone ends nothing: the time-out is noticed in Tick, at 5.5 s but not at 4.5 s.
  driver().Tick();
  EXPECT_FALSE(r->isDone());
  clock->Advance(1.0);
  driver().Tick();
  ASSERT_TRUE(r->isDone());
  EXPECT_TRUE(r->isNetworkError());
  EXPECT_EQ(r->error(), "Request timeout");
}

TEST_F(WebRequestTest, AbortAndDestroyWhileRunning) {
  auto gate = std::make_shared<testing::Gate>();
  http.ServeGated("/g", Pattern(3000), 1000, gate);
  auto r = WebRequest::Get(http.Url("/g"));
  r->SendWebRequest();
  gate->Open(1);
  // One opening of the gate lets through one 1000-byte piece of the 3000, which gives a progress
  // of one third.
  ASSERT_TRUE(PumpUntil([&] { return r->downloadedBytes() == 1000; }));
  EXPECT_NEAR(r->downloadProgress(), 1.0f / 3.0f, 1e-6);
  r->Abort();
  EXPECT_TRUE(r->isDone());
  EXPECT_EQ(r->error(), "Request aborted");
  EXPECT_EQ(driver().ActiveCount(), 0u);
  // Releases the rest of the body after the abort; the further rounds show that late data can't
  // replace the abort error.
  gate->Open(5);
  for (int i = 0; i < 10; ++i) {
    driver().Wait(5);
    driver().Tick();
  }
  EXPECT_EQ(r->error(), "Request aborted");

  auto dropped = WebRequest::Get(http.Url("/g"));
  dropped->SendWebRequest();
  EXPECT_EQ(driver().ActiveCount(), 1u);
  // Dropping the last owner ends the transfer, so a caller must keep its pointer while it wants
  // the reply. The Tick below runs with the request already gone.
  dropped.reset();
  EXPECT_EQ(driver().ActiveCount(), 0u);
  driver().Tick();
}

TEST_F(WebRequestTest, DownloadIntoAFile) {
  std::string body = Pattern(70000);
  http.ServeBody("/b.ab", body);
  auto r = WebRequest::Get(http.Url("/b.ab"));
  r->SetDownloadFile((dir / "b.ab").string());
  r->SendWebRequest();
  ASSERT_TRUE(Finish(*r));
  EXPECT_EQ(r->result(), WebResult::Success) << r->error();
  // With a download file set, the body goes to disk and text() stays empty, while
  // downloadedBytes() still counts it.
  EXPECT_TRUE(r->text().empty());
  EXPECT_EQ(r->downloadedBytes(), 70000);
  EXPECT_TRUE(ReadFile(dir / "b.ab") == body) << "file differs";
}

}  // namespace
}  // namespace engine::webtest
