/*
 * Tests the driver that runs HTTP transfers side by side and reports through callbacks. A request
 * goes either through Run, which returns the finished response, or through driver().Start, after
 * which the test pumps the driver until a condition holds. Callbacks run on the thread that ticks,
 * so the flags and counters they set need no locks. Time limits follow a manual clock and are
 * noticed in Tick, so a test first advances the clock and then ticks. Several tests end by
 * checking that no transfer is still active.
 */
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

#include "engine/value/ScriptError.h"
#include "engine/web/tests/WebTestSupport.h"

namespace engine::webtest {
namespace {

class WebDriverTest : public WebFixture {};

// Answers one connection with a fixed reply, whatever was asked.
struct RawOnce {
  int fd = -1;
  int port = 0;
  // Filled by the thread before it sends the first byte of the reply, so a test reads it once the
  // response has arrived.
  std::string request;
  std::thread thread;
  // The port is left at 0, so the system picks a free one and getsockname reads it back. Listening
  // starts before the thread does, so a client can connect as soon as the constructor returns,
  // even if accept has not been reached yet.
  explicit RawOnce(std::string reply) {
    fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(fd, 1);
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    port = ntohs(a.sin_port);
    thread = std::thread([this, reply] {
      int c = ::accept(fd, nullptr, nullptr);
      if (c < 0) return;
      char buf[4096];
      // The headers may come in several pieces, so it reads on until the blank line that ends
      // them. A request body is not waited for.
      while (request.find("\r\n\r\n") == std::string::npos) {
        ssize_t n = ::recv(c, buf, sizeof buf, 0);
        if (n <= 0) break;
        request.append(buf, static_cast<size_t>(n));
      }
      size_t off = 0;
      while (off < reply.size()) {
        // A send may take only part of the data, so off marks where the next one goes on.
        // MSG_NOSIGNAL turns a client that has hung up into an error return; without it, SIGPIPE
        // could end the whole test process.
        ssize_t n = ::send(c, reply.data() + off, reply.size() - off, MSG_NOSIGNAL);
        if (n <= 0) break;
        off += static_cast<size_t>(n);
      }
      ::close(c);
    });
  }
  // The shutdown wakes an accept that is still blocked because no client came; without it the join
  // would wait forever. The descriptor is closed only after the join, so the thread cannot touch a
  // number that has been reused.
  ~RawOnce() {
    ::shutdown(fd, SHUT_RDWR);
    thread.join();
    ::close(fd);
  }
};

TEST_F(WebDriverTest, GetDeliversBodyStatusAndHeadersAndSendsTheQuery) {
  http.ServeBody("/hello", "hello world", "text/plain");
  HttpResponse r = Run(Req(http.Url("/hello?token=abc&x=1")));
  EXPECT_EQ(r.result, WebResult::Success);
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.body, "hello world");
  EXPECT_EQ(r.header("content-type"), "text/plain");
  EXPECT_TRUE(r.error.empty());
  auto reqs = http.requests();
  ASSERT_EQ(reqs.size(), 1u);
  EXPECT_EQ(reqs[0].params.find("token")->second, "abc");
  EXPECT_EQ(driver().ActiveCount(), 0u);
}

TEST_F(WebDriverTest, FailureLogsTheUrlWithoutQueryOrHeaders) {
  HttpRequest rq = Req(http.Url("/missing?token=s3cret"));
  rq.headers.emplace("Authorization", "Bearer hunter2");
  HttpResponse r = Run(rq);
  EXPECT_EQ(r.result, WebResult::ProtocolError);
  EXPECT_EQ(r.status, 404);
  EXPECT_EQ(r.error, "HTTP/1.1 404 Not Found");
  ASSERT_EQ(logs.size(), 1u);
  EXPECT_NE(logs[0].find(http.Url("/missing")), std::string::npos);
  EXPECT_EQ(logs[0].find("s3cret"), std::string::npos);
  EXPECT_EQ(logs[0].find("hunter2"), std::string::npos);
  // The logged form keeps scheme, host and path; user info, query and fragment are cut off.
  EXPECT_EQ(UrlForLog("https://u:pw@h.example/p/q?x=1#f"), "https://h.example/p/q");
}

// Every POST form the layer offers, against a server that records what arrived.
TEST_F(WebDriverTest, PostFormsArriveAsSent) {
  http.Script("POST", "/echo", [](const httplib::Request& req, httplib::Response& res) {
    res.set_content("got:" + req.get_header_value("Content-Type"), "text/plain");
  });
  struct Case {
    const char* name;
    std::function<void(HttpRequest&)> build;
    std::function<void(const testing::RecordedRequest&)> check;
  };
  // Each entry pairs a build step, which turns a plain request to /echo into one kind of POST,
  // with a check on what the server recorded for it.
  std::vector<Case> cases = {
      {"raw body with headers",
       [](HttpRequest& r) {
         r.method = "POST";
         r.body = R"({"a":1})";
         r.headers.emplace("Content-Type", "application/json");
         r.headers.emplace("X-Game", "7");
       },
       [](const testing::RecordedRequest& q) {
         EXPECT_EQ(q.body, R"({"a":1})");
         EXPECT_EQ(q.header("content-type"), "application/json");
         EXPECT_EQ(q.header("x-game"), "7");
       }},
      {"url-encoded form",
       [](HttpRequest& r) {
         auto f = std::make_shared<WebForm>();
         f->AddField("a", "1");
         // The space and the ampersand have to be escaped: a bare ampersand would end the field,
         // and b would arrive as "two words".
         f->AddField("b", "two words&more");
         r.method = "POST";
         r.form = f;
       },
       [](const testing::RecordedRequest& q) {
         EXPECT_EQ(q.header("content-type"), "application/x-www-form-urlencoded");
         EXPECT_EQ(q.params.find("b")->second, "two words&more");
         EXPECT_EQ(q.params.find("a")->second, "1");
       }},
      {"multipart with a file field",
       [](HttpRequest& r) {
         auto f = std::make_shared<WebForm>();
         f->AddField("user", "42");
         // The length is given because the data contains a zero byte; built from the bare literal,
         // the string would end after 4 of its 6 bytes.
         f->AddBinaryData("file", std::string("\x89PNG\0\1", 6), "icon.png", "image/png");
         r.method = "POST";
         r.form = f;
       },
       [](const testing::RecordedRequest& q) {
         // The plain field of a multipart form is recorded as a part too, so there are two entries
         // and the file is looked up by name.
         ASSERT_EQ(q.files.size(), 2u);
         const testing::RecordedRequest::File* file = nullptr;
         for (const auto& p : q.files) {
           if (p.name == "file") file = &p;
         }
         ASSERT_NE(file, nullptr);
         EXPECT_EQ(file->fileName, "icon.png");
         EXPECT_EQ(file->contentType, "image/png");
         EXPECT_EQ(file->content, std::string("\x89PNG\0\1", 6));
       }},
      {"a form beats a body",
       [](HttpRequest& r) {
         auto f = std::make_shared<WebForm>();
         f->AddField("k", "v");
         r.method = "POST";
         r.form = f;
         r.body = "ignored";
       },
       [](const testing::RecordedRequest& q) {
         EXPECT_EQ(q.body.find("ignored"), std::string::npos);
         EXPECT_EQ(q.params.find("k")->second, "v");
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The server's record keeps growing from case to case, so each case counts from here and looks
    // at the last entry.
    size_t before = http.requests().size();
    HttpRequest rq = Req(http.Url("/echo"));
    c.build(rq);
    HttpResponse r = Run(rq);
    EXPECT_EQ(r.result, WebResult::Success) << r.error;
    auto reqs = http.requests();
    ASSERT_EQ(reqs.size(), before + 1);
    EXPECT_EQ(reqs.back().method, "POST");
    c.check(reqs.back());
  }
}

TEST_F(WebDriverTest, HeadAndRangedGet) {
  std::string body = Pattern(1000);
  http.ServeBody("/f", body);
  HttpRequest head = Req(http.Url("/f"));
  head.method = "HEAD";
  HttpResponse h = Run(head);
  EXPECT_EQ(h.status, 200);
  EXPECT_EQ(h.header("Content-Length"), "1000");
  EXPECT_TRUE(h.body.empty());
  // A HEAD with a target file (method in any case) has no body to write: the file is untouched.
  std::string keep = (dir / "keep.bin").string();
  std::ofstream(keep, std::ios::binary) << "previous";
  HttpRequest headToFile = Req(http.Url("/f"));
  headToFile.method = "head";
  headToFile.downloadPath = keep;
  HttpResponse hf = Run(headToFile);
  EXPECT_EQ(hf.result, WebResult::Success) << hf.error;
  EXPECT_EQ(http.requests().back().method, "HEAD");
  EXPECT_EQ(ReadFile(keep), "previous");

  HttpRequest ranged = Req(http.Url("/f"));
  // Both ends are inclusive: 100 to 109 is 10 bytes, which matches substr(100, 10).
  ranged.range = ByteRange{100, 109};
  HttpResponse r = Run(ranged);
  EXPECT_EQ(r.status, 206);
  EXPECT_EQ(r.body, body.substr(100, 10));
  EXPECT_EQ(http.requests().back().header("range"), "bytes=100-109");

  HttpRequest bad = Req(http.Url("/f"));
  // An end that lies before the start is refused by an exception from Start itself, not reported
  // later in a response.
  bad.range = ByteRange{10, 5};
  EXPECT_THROW(driver().Start(bad, {}), ScriptError);
}

TEST_F(WebDriverTest, DownloadStreamsIntoAFile) {
  std::string body = Pattern(3 * 1024 * 1024 + 17);
  http.ServeBody("/big.ab", body);
  HttpRequest rq = Req(http.Url("/big.ab"));
  rq.downloadPath = (dir / "big.ab").string();
  int64_t lastReceived = 0, lastExpected = 0;
  HttpCallbacks cb;
  cb.onProgress = [&](int64_t rec, int64_t exp, int64_t, int64_t) {
    // Progress may repeat a value but must not go backwards, and the last report has to reach the
    // full size.
    EXPECT_GE(rec, lastReceived);
    lastReceived = rec;
    lastExpected = exp;
  };
  HttpResponse r = Run(rq, cb);
  ASSERT_EQ(r.result, WebResult::Success) << r.error;
  // With a target file the bytes go to disk and the response carries no copy of them.
  EXPECT_TRUE(r.body.empty());
  EXPECT_EQ(lastReceived, static_cast<int64_t>(body.size()));
  EXPECT_EQ(lastExpected, static_cast<int64_t>(body.size()));
  EXPECT_TRUE(ReadFile(dir / "big.ab") == body) << "file differs";
}

TEST_F(WebDriverTest, FragmentsAreExactAndMemoryStaysBounded) {
  const size_t frag = 256 * 1024;
  // Five full fragments and a short tail: 5 * 262144 + 1234 = 1311954 bytes, which makes six
  // onData calls.
  std::string body = Pattern(5 * frag + 1234);
  http.ServeBody("/big", body);
  HttpRequest rq = Req(http.Url("/big"));
  rq.fragmentSize = frag;
  std::string joined;
  std::vector<size_t> sizes;
  HttpCallbacks cb;
  cb.onData = [&](std::string_view f, long status) {
    // The status is already known when the first fragment is delivered, so a receiver can judge
    // the data before using it.
    EXPECT_EQ(status, 200);
    sizes.push_back(f.size());
    joined.append(f);
  };
  HttpResponse r = Run(rq, cb);
  ASSERT_EQ(r.result, WebResult::Success) << r.error;
  EXPECT_TRUE(r.body.empty());
  EXPECT_TRUE(joined == body);
  ASSERT_EQ(sizes.size(), 6u);
  // However the network splits the data, all fragments but the last have to be exactly full.
  for (size_t i = 0; i + 1 < sizes.size(); ++i) EXPECT_EQ(sizes[i], frag);
  EXPECT_EQ(sizes.back(), 1234u);
}

TEST_F(WebDriverTest, CutDownloadResumesFromTheBytesOnDisk) {
  std::string body = Pattern(100000);
  http.ServeDropped("/cut.bin", body, 30000);
  std::string path = (dir / "cut.bin").string();

  HttpRequest first = Req(http.Url("/cut.bin"));
  first.downloadPath = path;
  HttpResponse a = Run(first);
  EXPECT_EQ(a.result, WebResult::ConnectionError);
  EXPECT_NE(a.error.find("Connection dropped"), std::string::npos) << a.error;
  // The failed download leaves its bytes on disk. How many arrived before the cut can vary, so the
  // offsets below come from the file's size and not from the 30000 given to the server.
  std::string partial = ReadFile(path);
  ASSERT_GT(partial.size(), 0u);
  ASSERT_LT(partial.size(), body.size());
  EXPECT_TRUE(partial == body.substr(0, partial.size()));

  HttpRequest again = first;
  // The file's length becomes the start of the range. With 30000 bytes on disk, for example, the
  // request asks for bytes=30000- and the reply adds the other 70000.
  again.resume = true;
  HttpResponse b = Run(again);
  ASSERT_EQ(b.result, WebResult::Success) << b.error;
  EXPECT_EQ(b.status, 206);
  EXPECT_EQ(b.resumedFrom, static_cast<int64_t>(partial.size()));
  EXPECT_EQ(http.requests().back().header("range"), "bytes=" + std::to_string(partial.size()) + "-");
  EXPECT_TRUE(ReadFile(path) == body) << "file differs";
}

TEST_F(WebDriverTest, ResumeWhenTheServerDoesNotHonourTheRange) {
  std::string body = Pattern(5000);
  // A server that ignores ranges answers 200 with the whole body.
  RawOnce whole("HTTP/1.1 200 OK\r\nContent-Length: 5000\r\nConnection: close\r\n\r\n" + body);
  // 206 without a Content-Range: nobody can tell where it starts.
  http.Script("GET", "/badrange", [body](const httplib::Request&, httplib::Response& res) {
    res.set_chunked_content_provider("application/octet-stream", [body](size_t, httplib::DataSink& sink) {
      sink.write(body.data(), body.size());
      sink.done();
      return true;
    });
  });
  std::string path = (dir / "f.bin").string();
  // The old content is 11 bytes long, which is where the bytes=11- in the resumed request comes
  // from.
  auto writeStale = [&] {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << "stale bytes";
  };
  writeStale();
  HttpRequest rq = Req(http.Url("/badrange"));
  rq.downloadPath = path;
  rq.resume = true;
  HttpResponse bad = Run(rq);
  // A reply whose start is unknown cannot be joined to the file, so it ends as a data error before
  // anything is written. The 11 old bytes are therefore still there for the next request.
  EXPECT_EQ(bad.result, WebResult::DataProcessingError);
  EXPECT_EQ(ReadFile(path), "stale bytes");

  rq.url = "http://127.0.0.1:" + std::to_string(whole.port) + "/norange";
  HttpResponse r = Run(rq);
  ASSERT_EQ(r.result, WebResult::Success) << r.error;
  EXPECT_EQ(r.status, 200);
  EXPECT_NE(whole.request.find("Range: bytes=11-"), std::string::npos);
  // A 200 carries the body from its first byte, so the file is written anew and resumedFrom is 0.
  // Appending would have left 11 + 5000 = 5011 bytes.
  EXPECT_EQ(r.resumedFrom, 0);
  EXPECT_TRUE(ReadFile(path) == body) << "file differs";
}

TEST_F(WebDriverTest, ErrorPagesNeverLandInTheTargetFile) {
  std::string path = (dir / "keep.bin").string();
  {
    std::ofstream out(path, std::ios::binary);
    out << "previous";
  }
  HttpRequest rq = Req(http.Url("/nothing"));
  rq.downloadPath = path;
  HttpResponse r = Run(rq);
  EXPECT_EQ(r.result, WebResult::ProtocolError);
  // The old content survives, so the target must not be truncated before the status of the reply
  // is known.
  EXPECT_EQ(ReadFile(path), "previous");
}

// Bad replies and bad servers: each ends with a clear error and leaves nothing running.
TEST_F(WebDriverTest, BadRepliesEndWithAClearError) {
  http.ServeBody("/large", Pattern(5000));
  http.Redirect("/to-ftp", "ftp://127.0.0.1/file");
  http.Redirect("/hop", "/large");
  http.ServeDropped("/drop", Pattern(5000), 1000, 100);
  int closedPort = 0;
  {
    // This server exists only to obtain a port: once the scope ends it no longer listens there,
    // and a connect is refused.
    testing::TestHttpServer gone;
    closedPort = gone.port();
  }
  struct Case {
    const char* name;
    HttpRequest req;
    WebResult result;
    const char* errorPart;
  };
  HttpRequest tooLarge = Req(http.Url("/large"));
  // The limit lies below the 5000 bytes served and must hold both for a reply kept in memory and
  // for one that goes to a file.
  tooLarge.limits.maxReplyBytes = 4096;
  HttpRequest tooLargeFile = tooLarge;
  tooLargeFile.downloadPath = (dir / "large.bin").string();
  HttpRequest badDir = Req(http.Url("/large"));
  badDir.downloadPath = (dir / "no" / "such" / "dir" / "x.bin").string();
  HttpRequest noFollow = Req(http.Url("/hop"));
  // With no redirects allowed, the redirect reply itself is the outcome: status 302 with Success,
  // not an error.
  noFollow.limits.maxRedirects = 0;
  std::vector<Case> cases = {
      {"reply too large", tooLarge, WebResult::DataProcessingError, "Reply too large"},
      {"file reply too large", tooLargeFile, WebResult::DataProcessingError, "Reply too large"},
      {"unwritable target", badDir, WebResult::DataProcessingError, "Cannot write file"},
      {"redirect to another scheme", Req(http.Url("/to-ftp")), WebResult::ConnectionError, "Redirect to a refused scheme"},
      {"dropped connection", Req(http.Url("/drop")), WebResult::ConnectionError, "Connection dropped"},
      {"refused port", Req("http://127.0.0.1:" + std::to_string(closedPort) + "/"), WebResult::ConnectionError,
       "Cannot connect"},
      {"not http", Req("file:///etc/passwd"), WebResult::ConnectionError, "Unsupported URL scheme"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    HttpResponse r = Run(c.req);
    EXPECT_EQ(r.result, c.result) << WebResultName(r.result) << " " << r.error;
    EXPECT_NE(r.error.find(c.errorPart), std::string::npos) << r.error;
    EXPECT_EQ(driver().ActiveCount(), 0u);
  }
  HttpResponse followed = Run(Req(http.Url("/hop")));
  EXPECT_EQ(followed.result, WebResult::Success);
  EXPECT_EQ(followed.body.size(), 5000u);
  HttpResponse notFollowed = Run(noFollow);
  EXPECT_EQ(notFollowed.status, 302);
  EXPECT_EQ(notFollowed.result, WebResult::Success);
  // The download that broke the size limit leaves no file at its path, not even a partial one.
  EXPECT_FALSE(std::filesystem::exists(dir / "large.bin"));
}

TEST_F(WebDriverTest, TimeoutsFollowTheManualClock) {
  auto gate = std::make_shared<testing::Gate>();
  http.ServeGated("/slow", Pattern(4000), 1000, gate);

  // Total time-out: counted from the start, whatever the progress.
  HttpRequest rq = Req(http.Url("/slow"));
  rq.limits.totalTimeout = 5.0;
  rq.limits.stallTimeout = 0;
  bool done = false;
  HttpResponse got;
  int64_t received = 0;
  HttpCallbacks cb;
  cb.onProgress = [&](int64_t rec, int64_t, int64_t, int64_t) { received = rec; };
  cb.onDone = [&](HttpResponse& r) {
    got = r;
    done = true;
  };
  driver().Start(rq, cb);
  // Lets the first 1000 bytes through. The transfer has then made progress, which must not restart
  // the total limit.
  gate->Open(1);
  ASSERT_TRUE(PumpUntil([&] { return received == 1000; }));
  // 4.9 s is just inside the 5 s limit; 0.2 s more makes 5.1 s, and the next tick has to end the
  // transfer.
  clock->Advance(4.9);
  driver().Tick();
  EXPECT_FALSE(done);
  clock->Advance(0.2);
  driver().Tick();
  ASSERT_TRUE(done);
  EXPECT_EQ(got.result, WebResult::ConnectionError);
  EXPECT_EQ(got.error, "Request timeout");
  EXPECT_EQ(driver().ActiveCount(), 0u);
}

TEST_F(WebDriverTest, StalledServerEndsTheTransferAfterTheStallLimit) {
  auto stall = http.ServeStalled("/stall", Pattern(10000), 2000);
  HttpRequest rq = Req(http.Url("/stall"));
  rq.limits.stallTimeout = 30;
  bool done = false;
  int64_t received = 0;
  HttpResponse got;
  HttpCallbacks cb;
  cb.onProgress = [&](int64_t rec, int64_t, int64_t, int64_t) { received = rec; };
  cb.onDone = [&](HttpResponse& r) {
    got = r;
    done = true;
  };
  driver().Start(rq, cb);
  // Both conditions matter: the sent bytes have arrived and the server now waits. No further data
  // can then restart the stall count while the clock is moved.
  ASSERT_TRUE(PumpUntil([&] { return received == 2000 && stall->waiting() == 1; }));
  // 29 s without data is within the limit of 30 s; the further 2 s make 31 s and go past it.
  clock->Advance(29);
  driver().Tick();
  EXPECT_FALSE(done);
  clock->Advance(2);
  driver().Tick();
  ASSERT_TRUE(done);
  EXPECT_EQ(got.error, "Transfer stalled: no data received");
  EXPECT_EQ(driver().ActiveCount(), 0u);
}

TEST_F(WebDriverTest, ConnectTimeoutWhenTheHandshakeNeverCompletes) {
  // A socket that listens but never speaks: TCP connects, TLS never does.
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  ASSERT_EQ(::listen(fd, 4), 0);
  socklen_t len = sizeof a;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  HttpRequest rq = Req("https://127.0.0.1:" + std::to_string(ntohs(a.sin_port)) + "/");
  rq.limits.connectTimeout = 10;
  bool done = false;
  HttpResponse got;
  HttpCallbacks cb;
  cb.onDone = [&](HttpResponse& r) {
    got = r;
    done = true;
  };
  driver().Start(rq, cb);
  // These short real waits give the TCP connect and the start of the TLS handshake time to happen,
  // while the manual clock stands still.
  for (int i = 0; i < 5; ++i) {
    driver().Wait(5);
    driver().Tick();
  }
  // 9.5 s is still within the 10 s limit and 10.5 s is past it. The limit covers the TLS handshake
  // as well, not just the TCP connect.
  clock->Advance(9.5);
  driver().Tick();
  EXPECT_FALSE(done);
  clock->Advance(1);
  driver().Tick();
  ASSERT_TRUE(done);
  EXPECT_EQ(got.error, "Connection timeout");
  ::close(fd);
}

// Two transfers time out in the same tick; the first one's callback throws. The second
// still gets its callback, and the error reaches the caller of Tick.
TEST_F(WebDriverTest, AThrowingCallbackDoesNotSwallowTheOthers) {
  auto stall = http.ServeStalled("/stall", Pattern(10000), 100);
  int calls[2] = {0, 0};
  for (int i = 0; i < 2; ++i) {
    HttpRequest rq = Req(http.Url("/stall"));
    rq.limits.totalTimeout = 5;
    HttpCallbacks cb;
    // The index is captured by value because the loop variable is gone by the time Tick runs the
    // callback; the counters outlive both transfers.
    cb.onDone = [&calls, i](HttpResponse& r) {
      ++calls[i];
      EXPECT_EQ(r.error, "Request timeout");
      if (i == 0) errors::InvalidOperation("callback broke");
    };
    driver().Start(rq, cb);
  }
  // With both replies held back by the server, neither transfer can finish before the clock jumps
  // past the 5 s limit.
  ASSERT_TRUE(PumpUntil([&] { return stall->waiting() == 2; }));
  clock->Advance(6);
  EXPECT_THROW(driver().Tick(), ScriptError);
  // One call each: the throwing callback is not run a second time, and its transfer is removed
  // like the other.
  EXPECT_EQ(calls[0], 1);
  EXPECT_EQ(calls[1], 1);
  EXPECT_EQ(driver().ActiveCount(), 0u);
}

TEST_F(WebDriverTest, ManyConcurrentRequestsCompleteOnTheTickingThread) {
  const int n = 60;
  for (int i = 0; i < n; ++i) http.ServeBody("/r" + std::to_string(i), "body" + std::to_string(i));
  auto self = std::this_thread::get_id();
  int completed = 0, wrongThread = 0;
  std::vector<std::string> bodies(n);
  for (int i = 0; i < n; ++i) {
    HttpCallbacks cb;
    // The counters and the vector are plain variables without a lock, which works only because
    // callbacks run on the ticking thread. A callback from elsewhere would show up in wrongThread.
    cb.onDone = [&, i](HttpResponse& r) {
      if (std::this_thread::get_id() != self) ++wrongThread;
      bodies[i] = r.body;
      ++completed;
    };
    cb.onProgress = [&](int64_t, int64_t, int64_t, int64_t) {
      if (std::this_thread::get_id() != self) ++wrongThread;
    };
    driver().Start(Req(http.Url("/r" + std::to_string(i))), cb);
  }
  // Nothing has been pumped yet, so all 60 still count as active, even if some replies have
  // already arrived.
  EXPECT_EQ(driver().ActiveCount(), static_cast<size_t>(n));
  ASSERT_TRUE(PumpUntil([&] { return completed == n; }));
  EXPECT_EQ(wrongThread, 0);
  for (int i = 0; i < n; ++i) EXPECT_EQ(bodies[i], "body" + std::to_string(i));
  EXPECT_EQ(driver().ActiveCount(), 0u);
}

TEST_F(WebDriverTest, CancelStopsCallbacksEvenFromAnotherCallback) {
  auto gate = std::make_shared<testing::Gate>();
  http.ServeGated("/g", Pattern(2000), 1000, gate);
  http.ServeBody("/quick", "q");
  // Counts progress and completion together, so 0 at the end means that neither callback ever ran.
  int gatedCalls = 0;
  HttpCallbacks gcb;
  gcb.onDone = [&](HttpResponse&) { ++gatedCalls; };
  gcb.onProgress = [&](int64_t, int64_t, int64_t, int64_t) { ++gatedCalls; };
  WebRequestId gated = driver().Start(Req(http.Url("/g")), gcb);
  bool quickDone = false;
  HttpCallbacks qcb;
  qcb.onDone = [&](HttpResponse&) {
    quickDone = true;
    // This cancels one transfer from inside the callback of another, while the driver is still
    // busy in Tick.
    EXPECT_TRUE(driver().Cancel(gated));
  };
  driver().Start(Req(http.Url("/quick")), qcb);
  ASSERT_TRUE(PumpUntil([&] { return quickDone; }));
  // The gate opens only after the cancel. Both pieces of 1000 bytes may now be sent, and the 20
  // rounds below give a late callback every chance to show itself.
  gate->Open(2);
  for (int i = 0; i < 20; ++i) {
    driver().Wait(5);
    driver().Tick();
  }
  EXPECT_EQ(gatedCalls, 0);
  // The id is no longer known after the first cancel, so a second one returns false and does
  // nothing.
  EXPECT_FALSE(driver().Cancel(gated));
  EXPECT_EQ(driver().ActiveCount(), 0u);
}

TEST_F(WebDriverTest, InvalidRequestsAreRefusedAtStart) {
  HttpRequest noUrl;
  EXPECT_THROW(driver().Start(noUrl, {}), ScriptError);
  HttpRequest injected = Req(http.Url("/x"));
  // Sent as it is, the line break would end this header and start another one, so Start refuses
  // the value.
  injected.headers.emplace("X-A", "1\r\nX-Evil: 2");
  EXPECT_THROW(driver().Start(injected, {}), ScriptError);
  // Refused after the other checks passed; the leak checker of the sanitizer build sees a
  // transfer handle left behind.
  for (const char* method : {"GET\r\nX-Evil: 1", "GET /other"}) {
    HttpRequest badMethod = Req(http.Url("/x"));
    // Placed in the request line as it stands, the first value would add a header and the second
    // would put its own path before the real one.
    badMethod.method = method;
    EXPECT_THROW(driver().Start(badMethod, {}), ScriptError);
  }
  // Refused requests must not remain registered, or the count of active transfers would never
  // return to zero.
  EXPECT_EQ(driver().ActiveCount(), 0u);
}

}  // namespace
}  // namespace engine::webtest
