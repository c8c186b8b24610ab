/*
 * Exercises the blocking HTTP client against the fixture's test server: whole fetches, chunked
 * stream reads, cancellation, time-outs and file downloads with resume. The blocking calls run on
 * a worker thread, while the test thread waits for them, sets the cancel flag or moves the manual
 * clock. Where a test must act in the middle of a transfer, it first waits until the server has
 * stalled, so the order of events does not depend on real time.
 */
#include "engine/web/BlockingHttp.h"

#include <atomic>
#include <thread>

#include "engine/web/tests/WebTestSupport.h"

namespace engine::webtest {
namespace {

class BlockingHttpTest : public WebFixture {
 protected:
  // Runs fn on a worker thread, as the downloaders do.
  template <class F>
  static auto OnWorker(F fn) {
    // The type comes from fn's return value and must be default-constructible and assignable,
    // since the worker assigns to it. The join orders that write before the return and keeps
    // locals captured by reference alive long enough.
    decltype(fn()) result{};
    std::thread t([&] { result = fn(); });
    t.join();
    return result;
  }

  // Waits (without sleeping) until a server-side stall has been reached.
  static void AwaitStall(const testing::Gate& g) {
    while (g.waiting() == 0) std::this_thread::yield();
  }
};

TEST_F(BlockingHttpTest, GetHeadAndRangedGetOnAWorker) {
  std::string body = Pattern(20000);
  http.ServeBody("/res.ab", body);
  BlockingHttpClient client;

  HttpResponse all = OnWorker([&] { return client.Fetch(Req(http.Url("/res.ab"))); });
  ASSERT_EQ(all.result, WebResult::Success) << all.error;
  EXPECT_TRUE(all.body == body);

  HttpRequest head = Req(http.Url("/res.ab"));
  head.method = "HEAD";
  HttpResponse h = OnWorker([&] { return client.Fetch(head); });
  EXPECT_EQ(h.status, 200);
  EXPECT_EQ(h.header("Content-Length"), "20000");

  HttpRequest ranged = Req(http.Url("/res.ab"));
  // An end of -1 leaves the range open: the server is asked for bytes=15000- and sends the last
  // 5000 of the 20000 bytes.
  ranged.range = ByteRange{15000, -1};
  ranged.http10 = true;
  HttpResponse r = OnWorker([&] { return client.Fetch(ranged); });
  EXPECT_EQ(r.status, 206);
  EXPECT_TRUE(r.body == body.substr(15000));
  auto last = http.requests().back();
  EXPECT_EQ(last.header("range"), "bytes=15000-");
  EXPECT_EQ(last.version, "HTTP/1.0");
}

TEST_F(BlockingHttpTest, BodyAsAStreamInChunks) {
  // The size is no multiple of the 1 MiB buffer, so at least one read has to return less than the
  // buffer holds.
  std::string body = Pattern(3 * 1024 * 1024 + 5);
  http.ServeBody("/big", body);
  BlockingHttpClient client;
  std::string got;
  long status = 0;
  int64_t length = 0;
  WebResult result = OnWorker([&] {
    auto s = client.Open(Req(http.Url("/big")));
    status = s->status();
    length = s->contentLength();
    std::vector<char> buf(1024 * 1024);
    // Read returns 0 at the end of the body and also after a failure, so only result(), asked
    // after the loop, tells the two apart.
    while (size_t n = s->Read(buf.data(), buf.size())) {
      EXPECT_LE(n, buf.size());
      got.append(buf.data(), n);
    }
    return s->result().result;
  });
  EXPECT_EQ(result, WebResult::Success);
  EXPECT_EQ(status, 200);
  EXPECT_EQ(length, static_cast<int64_t>(body.size()));
  EXPECT_TRUE(got == body);
}

TEST_F(BlockingHttpTest, DroppedStreamHandsOverWhatArrivedThenTheError) {
  std::string body = Pattern(50000);
  http.ServeDropped("/cut", body, 20000);
  BlockingHttpClient client;
  std::string got;
  HttpResponse end = OnWorker([&] {
    auto s = client.Open(Req(http.Url("/cut")));
    char buf[4096];
    while (size_t n = s->Read(buf, sizeof buf)) got.append(buf, n);
    return s->result();
  });
  EXPECT_EQ(end.result, WebResult::ConnectionError);
  EXPECT_NE(end.error.find("Connection dropped"), std::string::npos) << end.error;
  // How much gets through before the cut is not fixed, so the test asks only for a non-empty
  // prefix of the body.
  ASSERT_GT(got.size(), 0u);
  EXPECT_TRUE(got == body.substr(0, got.size()));
}

TEST_F(BlockingHttpTest, CancelFlagEndsAStalledTransfer) {
  auto stall = http.ServeStalled("/stall", Pattern(10000), 100);
  BlockingHttpClient client;
  std::atomic<bool> cancel{false};
  HttpResponse got;
  std::thread worker([&] { got = client.Fetch(Req(http.Url("/stall")), &cancel); });
  AwaitStall(*stall);
  cancel = true;
  worker.join();
  EXPECT_EQ(got.result, WebResult::Aborted);
  EXPECT_EQ(got.error, "Request aborted");
}

TEST_F(BlockingHttpTest, TimeoutsRunOnTheGivenClock) {
  auto stall = http.ServeStalled("/stall", Pattern(10000), 100);
  BlockingHttpClient client(clock);
  struct Case {
    const char* name;
    double total, stallLimit;
    const char* error;
  };
  // A limit of zero is switched off, so each case can end only by the limit it names.
  for (const Case& c : {Case{"total", 5.0, 0.0, "Request timeout"},
                        Case{"stall", 0.0, 5.0, "Transfer stalled: no data received"}}) {
    SCOPED_TRACE(c.name);
    HttpRequest rq = Req(http.Url("/stall"));
    rq.limits.totalTimeout = c.total;
    rq.limits.stallTimeout = c.stallLimit;
    // Both cases share one gate, so the wait below compares with the count from before this
    // request and not with zero.
    int before = stall->waiting();
    HttpResponse got;
    std::atomic<bool> finished{false};
    std::thread worker([&] {
      got = client.Fetch(rq);
      finished = true;
    });
    while (stall->waiting() == before) std::this_thread::yield();
    // The worker may take the last bytes after an advance (which restarts the stall
    // count), so time moves on until it gives up.
    while (!finished) {
      clock->Advance(6.0);
      std::this_thread::yield();
    }
    worker.join();
    EXPECT_EQ(got.result, WebResult::ConnectionError);
    EXPECT_EQ(got.error, c.error);
  }
}

TEST_F(BlockingHttpTest, DownloadToFileWithResume) {
  std::string body = Pattern(40000);
  http.ServeDropped("/f", body, 10000);
  std::string path = (dir / "f.part").string();
  HttpRequest rq = Req(http.Url("/f"));
  rq.downloadPath = path;
  rq.resume = true;
  BlockingHttpClient client;
  HttpResponse first = OnWorker([&] { return client.Fetch(rq); });
  EXPECT_EQ(first.result, WebResult::ConnectionError);
  // The same request again: resumedFrom above 0 shows that the bytes left on disk by the first
  // fetch were kept.
  HttpResponse second = OnWorker([&] { return client.Fetch(rq); });
  ASSERT_EQ(second.result, WebResult::Success) << second.error;
  EXPECT_GT(second.resumedFrom, 0);
  EXPECT_TRUE(ReadFile(path) == body) << "file differs";
}

}  // namespace
}  // namespace engine::webtest
