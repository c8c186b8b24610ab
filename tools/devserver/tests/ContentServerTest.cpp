// The content service on the development server, driven over loopback with raw requests:
// the paths it accepts, ranges, pipelining, slow peers and the request log.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "tools/devserver/ContentService.h"
#include "tools/devserver/DevServer.h"
#include "tools/devserver/fuzz/HttpFuzz.h"
#include "engine/testing/RandomInputs.h"
#include "tools/devserver/tests/RawHttp.h"

namespace fs = std::filesystem;

namespace {

// A content folder beside a folder "outside" that must never be served, and a server on it.
class ContentServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test name keep tests that run at the same time in separate folders.
    base = fs::temp_directory_path() / ("devserver_content_" + std::to_string(::getpid()) + "_" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // A run that crashed may have left a folder under the same name.
    fs::remove_all(base);
    root = base / "content";
    fs::create_directories(root / "assets");
    fs::create_directories(base / "outside" / "deep");
    std::ofstream(root / "Version.txt") << "v1";
    std::ofstream(root / "a.bin", std::ios::binary) << "A-BIN";
    std::string bytes;
    // The byte at offset i has the value i, so a range reply shows by its content which offsets it
    // came from.
    for (int i = 0; i < 256; ++i) bytes.push_back(static_cast<char>(i));
    std::ofstream(root / "assets" / "r.bin", std::ios::binary) << bytes;
    std::ofstream(base / "outside" / "secret.txt") << "SECRET";
    std::ofstream(base / "outside" / "deep" / "inner.txt") << "SECRET-INNER";
  }
  void TearDown() override {
    // The server thread may still be reading the files, so it ends before the folder goes.
    Stop();
    fs::remove_all(base);
  }
  // Links and files a test needs are made before this call. Port 0 lets the system choose, so
  // tests do not compete for a fixed port.
  void Start(const devserver::DevServerOptions& options = {}) {
    server = std::make_unique<devserver::DevServer>(log, options);
    server->Add(std::make_unique<devserver::ContentService>(root.string()));
    port = server->Bind(0);
    ASSERT_GT(port, 0);
    thread = std::thread([this] { server->Run(); });
  }
  void Stop() {
    // A second call does nothing, so a test or LogLines may stop the server and TearDown can still
    // call this. The join comes before the reset because Run is using the server object on that
    // thread.
    if (!server) return;
    server->Stop();
    thread.join();
    server.reset();
  }
  // extra holds whole header lines, each with its own line end. The request asks for the
  // connection to be closed, so the end of the reply is also the end of the stream.
  rawhttp::Response Get(const std::string& target, const std::string& extra = "") {
    auto all = rawhttp::Parse(
        rawhttp::Exchange(port, "GET " + target + " HTTP/1.1\r\nHost: x\r\n" + extra + "Connection: close\r\n\r\n"));
    return all.empty() ? rawhttp::Response{} : all.front();
  }
  std::vector<std::string> LogLines() {
    // The log is a plain string stream that the server writes from its own threads, so it is read
    // only after they have stopped. No Get can follow unless the test starts the server again.
    Stop();
    std::vector<std::string> lines;
    std::istringstream in(log.str());
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    return lines;
  }

  fs::path base, root;
  std::ostringstream log;
  std::unique_ptr<devserver::DevServer> server;
  std::thread thread;
  int port = 0;
};

TEST_F(ContentServerTest, ServesOnlyFilesWhoseResolvedPathStaysUnderTheRoot) {
  fs::create_symlink(base / "outside" / "secret.txt", root / "leak.txt");
  fs::create_directory_symlink(base / "outside", root / "leakdir");
  fs::create_symlink("/etc/passwd", root / "passwd");
  fs::create_symlink(root / "Version.txt", root / "assets" / "alias.txt");  // stays inside
  // The root itself reached through a link is resolved once; files under it are served.
  fs::create_directory_symlink(root, base / "content-link");
  Start();
  for (const char* bad : {"/leak.txt", "/leakdir/secret.txt", "/leakdir/deep/inner.txt", "/passwd"}) {
    rawhttp::Response r = Get(bad);
    EXPECT_EQ(r.status, 404) << bad;
    EXPECT_EQ(r.body.find("SECRET"), std::string::npos) << bad;
    // A passwd file normally has an entry for root, so this text in a reply would show that the
    // link was followed.
    EXPECT_EQ(r.body.find("root:"), std::string::npos) << bad;
  }
  // From assets two steps up are needed to reach the folder beside the root, from the root one.
  // Percent-encoded dots must be held to the same rule as plain ones. Any error status will do,
  // since a target may be refused as malformed or as not found.
  for (const char* bad : {"/%2e%2e/outside/secret.txt", "/assets/%2e%2e/%2e%2e/outside/secret.txt",
                          "/assets/../../outside/secret.txt"}) {
    rawhttp::Response r = Get(bad);
    EXPECT_GE(r.status, 400) << bad;
    EXPECT_EQ(r.body.find("SECRET"), std::string::npos) << bad;
  }
  EXPECT_EQ(Get("/assets/alias.txt").body, "v1");
  EXPECT_EQ(Get("/assets/../Version.txt").body, "v1");  // ".." inside the folder still resolves
  Stop();

  // The same content is served again with the root given as a link. Comparing resolved files with
  // the unresolved root would refuse everything, so a plain file must still be found while
  // leak.txt stays out.
  root = base / "content-link";
  Start();
  EXPECT_EQ(Get("/Version.txt").status, 200);
  EXPECT_EQ(Get("/leak.txt").status, 404);
}

TEST_F(ContentServerTest, RefusesControlCharactersInTheDecodedPath) {
  Start();
  // A decoded zero byte ends a C string, so "/a.bin%00.txt" could open a.bin if it reached a file
  // call. The body check makes sure that file is not what comes back.
  for (const char* bad : {"/a.bin%00.txt", "/a.bin%00", "/a.bin%0a", "/a.bin%0d%0aX:%20y", "/%01a.bin", "/a.bin%7f"}) {
    rawhttp::Response r = Get(bad);
    EXPECT_EQ(r.status, 400) << bad;
    EXPECT_EQ(r.body.find("A-BIN"), std::string::npos) << bad;
  }
  EXPECT_EQ(Get("/a.bin").body, "A-BIN");
}

TEST_F(ContentServerTest, LogsOneEscapedLinePerRequestWithoutTheQuery) {
  Start();
  // Decoded, this path holds a line break followed by text shaped like a log entry of its own.
  // Written out raw it would add a line to the log, which the count of four below would catch.
  Get("/Version.txt%0aGET%20/forged%20200%201?t=1");
  Get("/a.bin%00.txt");
  Get("/what%3Fis=this?t=2");
  Get("/caf%C3%A9%20%25.txt");
  std::vector<std::string> lines = LogLines();
  ASSERT_EQ(lines.size(), 4u) << log.str();
  // rfind with position 0 tests for a prefix. The request had %0a in lower case and the log has
  // %0A, so the logged text is encoded anew from the decoded path and not copied from the request.
  EXPECT_EQ(lines[0].rfind("GET /Version.txt%0AGET%20/forged%20200%201 ", 0), 0u) << lines[0];
  EXPECT_EQ(lines[1].rfind("GET /a.bin%00.txt 400 ", 0), 0u) << lines[1];
  EXPECT_EQ(lines[2].rfind("GET /what%3Fis=this 404 ", 0), 0u) << lines[2];
  EXPECT_EQ(lines[3].rfind("GET /caf%C3%A9%20%25.txt 404 ", 0), 0u) << lines[3];
  EXPECT_EQ(log.str().find('\0'), std::string::npos);
  EXPECT_EQ(log.str().find("t=1"), std::string::npos);
}

TEST(RequestLogLine, EscapesControlSpaceNonAsciiPercentAndQuestionMark) {
  // The path with a zero byte is given its length of 5, because a string built from the bare
  // literal would stop after "/n".
  struct Case {
    std::string path, logged;
  } cases[] = {
      {"/plain/a-b_c.~ab", "/plain/a-b_c.~ab"},
      {std::string("/n\0ul", 5), "/n%00ul"},
      {"/a\nGET /b 200 1", "/a%0AGET%20/b%20200%201"},
      {"/cr\r\t\x7f", "/cr%0D%09%7F"},
      {"/q?x=1", "/q%3Fx=1"},
      {"/100%", "/100%25"},
      {"/caf\xc3\xa9", "/caf%C3%A9"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(devserver::RequestLogLine("GET", c.path, 200, 7), "GET " + c.logged + " 200 7") << c.logged;
  }
  // The method comes from the peer as well, so it is escaped in the same way.
  EXPECT_EQ(devserver::RequestLogLine("G\nT", "/", 400, 0), "G%0AT / 400 0");
}

// Both ends are included, as in a byte range: Bytes(10, 12) is three bytes long.
std::string Bytes(int from, int to) {
  std::string s;
  for (int i = from; i <= to; ++i) s.push_back(static_cast<char>(i));
  return s;
}

// Specs(3, 2) gives "bytes=0-0,2-2,4-4". A step of 2 leaves a byte between neighbours, so they
// cannot be merged and each stays a part of its own.
std::string Specs(int count, int step) {
  std::string s = "bytes=";
  for (int i = 0; i < count; ++i) s += (i ? "," : "") + std::to_string(i * step) + "-" + std::to_string(i * step);
  return s;
}

TEST_F(ContentServerTest, AnswersRangesMergedCappedAndStreamed) {
  Start();
  // A thousand ranges that each cover the whole file. Sent one by one they would turn a 256-byte
  // file into 256000 bytes of content.
  std::string many;
  for (int i = 0; i < 1000; ++i) many += (i ? ",0-" : "bytes=0-");
  // Overlapping and touching ranges become one: 0-9 with 5-19, or with 10-19, gives 0-19. In the
  // list of four, 1-5 joins 0-1 although 100-101 stands between them, and 300-400 is dropped
  // because it starts past the last offset, 255. Only when no range is left does the answer become
  // 416.
  struct Case {
    std::string range;
    int status;
    std::vector<std::pair<int, int>> parts;  // expected ranges, inclusive; one: a single-part 206
  } cases[] = {
      {"bytes=0-3", 206, {{0, 3}}},
      {"bytes=-4", 206, {{252, 255}}},
      {"bytes=250-", 206, {{250, 255}}},
      {"bytes=250-9999", 206, {{250, 255}}},
      {"bytes=0-9,5-19", 206, {{0, 19}}},
      {"bytes=0-9,10-19", 206, {{0, 19}}},
      {"bytes=0-1,100-101", 206, {{0, 1}, {100, 101}}},
      {"bytes=0-1,100-101,1-5,300-400", 206, {{0, 5}, {100, 101}}},
      {Specs(16, 2), 206, {}},  // 16 parts, checked below
      {Specs(17, 2), 200, {}},  // over the cap: the whole file
      {many, 200, {}},          // 1000 ranges: the whole file once
      {"bytes=300-", 416, {}},
      {"bytes=300-400,500-", 416, {}},
      {"bytes=abc", 200, {}},  // not a byte range: ignored
      {"items=0-3", 200, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.range.substr(0, 60));
    rawhttp::Response r = Get("/assets/r.bin", "Range: " + c.range + "\r\n");
    ASSERT_EQ(r.status, c.status);
    EXPECT_EQ(r.header("content-length"), std::to_string(r.body.size()));
    // Allows the file once plus 100 bytes of part headers for each of 16 parts, 1856 in all.
    EXPECT_LE(r.body.size(), 256u + 16u * 100u);
    if (c.status == 200) {
      EXPECT_EQ(r.body, Bytes(0, 255));
    }
    if (c.status == 416) {
      EXPECT_EQ(r.header("content-range"), "bytes */256");
    }
    if (c.status != 206) continue;
    // One remaining range is sent as a plain body with its own Content-Range header. Two or more,
    // and the case with an empty list, go on to the multipart checks.
    if (c.parts.size() == 1) {
      auto [from, to] = c.parts[0];
      EXPECT_EQ(r.body, Bytes(from, to));
      EXPECT_EQ(r.header("content-range"), "bytes " + std::to_string(from) + "-" + std::to_string(to) + "/256");
      continue;
    }
    EXPECT_EQ(r.header("content-type").rfind("multipart/byteranges; boundary=", 0), 0u) << r.header("content-type");
    auto parts = rawhttp::Parts(r);
    std::vector<std::pair<int, int>> expected = c.parts;
    // The ranges of Specs(16, 2): 0-0, 2-2 and so on up to 30-30.
    if (expected.empty())
      for (int i = 0; i < 16; ++i) expected.emplace_back(i * 2, i * 2);
    // Stops here on a mismatch, since the loop indexes both lists by the same number.
    ASSERT_EQ(parts.size(), expected.size());
    for (size_t i = 0; i < parts.size(); ++i) {
      auto [from, to] = expected[i];
      EXPECT_EQ(parts[i].first, "bytes " + std::to_string(from) + "-" + std::to_string(to) + "/256");
      EXPECT_EQ(parts[i].second, Bytes(from, to));
    }
  }
  // HEAD announces what GET would send and sends no body.
  int fd = rawhttp::Connect(port);
  rawhttp::SendAll(fd, "HEAD /assets/r.bin HTTP/1.1\r\nRange: bytes=0-1,100-101\r\nConnection: close\r\n\r\n");
  std::string head = rawhttp::ReadUntilClosed(fd, std::chrono::seconds(10));
  ::close(fd);
  auto replies = rawhttp::Parse(head, true);
  ASSERT_EQ(replies.size(), 1u);
  EXPECT_EQ(replies[0].status, 206);
  // The 4 skips the blank line that ends the head; nothing may follow it.
  EXPECT_EQ(head.substr(head.find("\r\n\r\n") + 4), "");
  // The length is compared with a real GET of the same two ranges. This holds only while the
  // multipart boundary has the same length in both replies.
  EXPECT_EQ(replies[0].header("content-length"), std::to_string(Get("/assets/r.bin", "Range: bytes=0-1,100-101\r\n").body.size()));
}

TEST_F(ContentServerTest, AnswersPipelinedRequestsInOrder) {
  Start();
  bool closed = false;
  // The middle request alone has a Range header, so a 200 for the third shows that no header is
  // carried over to the next request. Only the last one asks for a close, so the first two must
  // leave the connection open.
  std::string out = rawhttp::Exchange(port,
                                      "GET /Version.txt HTTP/1.1\r\nHost: x\r\n\r\n"
                                      "GET /assets/r.bin HTTP/1.1\r\nHost: x\r\nRange: bytes=10-12\r\n\r\n"
                                      "GET /a.bin HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n",
                                      &closed);
  EXPECT_TRUE(closed);
  auto replies = rawhttp::Parse(out);
  ASSERT_EQ(replies.size(), 3u) << out;
  EXPECT_EQ(replies[0].status, 200);
  EXPECT_EQ(replies[0].body, "v1");
  EXPECT_EQ(replies[1].status, 206);
  EXPECT_EQ(replies[1].body, Bytes(10, 12));
  EXPECT_EQ(replies[2].status, 200);
  EXPECT_EQ(replies[2].body, "A-BIN");
}

TEST_F(ContentServerTest, SlowPeersDoNotKeepANormalRequestWaiting) {
  Start();
  // More slow peers than a fixed pool of one worker per core would have.
  std::vector<int> slow;
  for (int i = 0; i < 20; ++i) {
    int fd = rawhttp::Connect(port);
    ASSERT_GE(fd, 0);
    // The head breaks off inside a header name, so the server has to go on waiting for the rest.
    rawhttp::SendAll(fd, "GET /Version.txt HTTP/1.1\r\nHo");
    slow.push_back(fd);
  }
  rawhttp::Response r = Get("/Version.txt");
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.body, "v1");
  // They are still hanging: the server neither answered nor closed them.
  for (int fd : slow) {
    std::string got;
    bool closed = false;
    // This holds only while the read time-out has not run out, so the normal request above must be
    // answered well before that.
    EXPECT_FALSE(rawhttp::ReadSome(fd, got, 0, &closed));
    ::close(fd);
  }
}

TEST_F(ContentServerTest, DropsAPeerWhoseRequestHeadOutlastsTheReadTimeout) {
  devserver::DevServerOptions options;
  options.readTimeoutMs = 200;
  Start(options);
  // One byte at a time, faster than the time-out: each read makes progress, the head never ends.
  int fd = rawhttp::Connect(port);
  ASSERT_GE(fd, 0);
  rawhttp::SendAll(fd, "GET /Version.txt HTTP/1.1\r\n");
  std::string got;
  bool closed = false;
  auto deadline = rawhttp::Clock::now() + std::chrono::seconds(10);
  while (!closed && rawhttp::Clock::now() < deadline) {
    // A time-out that started afresh with each byte would never run out here, so the limit has to
    // cover the whole head. The deadline of ten seconds ends the loop if the server never closes,
    // and the test then fails instead of hanging.
    if (!rawhttp::ReadSome(fd, got, 20, &closed)) rawhttp::SendAll(fd, "X");
  }
  ::close(fd);
  EXPECT_TRUE(closed);
  EXPECT_EQ(got.rfind("HTTP/1.1 408 ", 0), 0u) << got;
  // An idle connection is closed without a reply.
  fd = rawhttp::Connect(port);
  closed = false;
  EXPECT_EQ(rawhttp::ReadUntilClosed(fd, std::chrono::seconds(10), &closed), "");
  EXPECT_TRUE(closed);
  ::close(fd);
  EXPECT_EQ(Get("/Version.txt").body, "v1");
}

TEST_F(ContentServerTest, AnswersBusyOverTheConnectionLimitAndRecoversWhenPeersLeave) {
  devserver::DevServerOptions options;
  options.maxConnections = 2;
  Start(options);
  int a = rawhttp::Connect(port), b = rawhttp::Connect(port);
  // An unfinished head keeps each connection open and its slot taken, so the next peer is one too
  // many.
  rawhttp::SendAll(a, "GET /Version.txt HTTP/1.1\r\n");
  rawhttp::SendAll(b, "GET /Version.txt HTTP/1.1\r\n");
  rawhttp::Response busy = Get("/Version.txt");
  EXPECT_EQ(busy.status, 503);
  ::close(a);
  ::close(b);
  // The two slots free up once their threads have seen the peers go.
  int status = 0;
  // Closing the sockets frees the slots only some time later, so a 503 is accepted for a while and
  // the request is repeated until it succeeds or ten seconds have passed.
  for (auto deadline = rawhttp::Clock::now() + std::chrono::seconds(10);
       status != 200 && rawhttp::Clock::now() < deadline;) {
    status = Get("/Version.txt").status;
  }
  EXPECT_EQ(status, 200);
}

TEST_F(ContentServerTest, RefusesMalformedAndUnsupportedRequests) {
  Start();
  // An empty POST gets as far as the method check and is answered 405, while one that announces
  // three bytes is refused for its body with 413. The last case starts with an empty line, which
  // is skipped, and closes without asking because it is HTTP/1.0.
  struct Case {
    std::string request;
    int status;
  } cases[] = {
      {"GET Version.txt HTTP/1.1\r\n\r\n", 400},
      {"GET /Version.txt\r\n\r\n", 400},
      {"GET /Version.txt HTTP/2.0\r\n\r\n", 505},
      {"GET /%zz HTTP/1.1\r\n\r\n", 400},
      {"GET /Version.txt HTTP/1.1\r\nNo colon here\r\n\r\n", 400},
      {"GET /Version.txt HTTP/1.1\r\nHost : x\r\n\r\n", 400},
      {"GET /a\\b HTTP/1.1\r\nConnection: close\r\n\r\n", 400},
      {"POST /Version.txt HTTP/1.1\r\nContent-Length: 0\r\nConnection: close\r\n\r\n", 405},
      {"POST /Version.txt HTTP/1.1\r\nContent-Length: 3\r\n\r\nabc", 413},
      {"POST /Version.txt HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n", 501},
      {"GET /" + std::string(20000, 'a') + " HTTP/1.1\r\n\r\n", 431},
      {"GET /assets/ HTTP/1.1\r\nConnection: close\r\n\r\n", 404},  // a folder without index.html
      {"GET /assets HTTP/1.1\r\nConnection: keep-alive, close\r\n\r\n", 404},
      {"\r\nGET /Version.txt HTTP/1.0\r\n\r\n", 200},
  };
  for (const auto& c : cases) {
    bool closed = false;
    auto replies = rawhttp::Parse(rawhttp::Exchange(port, c.request, &closed));
    // Exactly one reply: the leftover "abc" or chunk data must not be read as a second request. A
    // refusal also has to close the connection by itself where the request did not ask for it.
    ASSERT_EQ(replies.size(), 1u) << c.request.substr(0, 60);
    EXPECT_EQ(replies[0].status, c.status) << c.request.substr(0, 60);
    EXPECT_TRUE(closed) << c.request.substr(0, 60);
  }
}

}  // namespace

// Bounded random-input run of the request head reader (the libFuzzer program's entry): a head
// is refused with 400, 501 or 505, or gives an origin-form target, a clean path and lower-case
// header names.
TEST(RequestHead, RandomHeadsAreRefusedOrReadCleanly) {
  // Valid heads to vary, with a query, percent escapes, an empty header value and a tab after a
  // colon. The last has a body, which RequestHead cuts off at the blank line.
  const std::vector<std::string> seeds = {
      "GET /and/Version.txt?x=1 HTTP/1.1\r\nHost: 127.0.0.1:8080\r\nConnection: keep-alive\r\n\r\n",
      "GET /a%20b/c%2Fd HTTP/1.0\r\nRange: bytes=0-99\r\nX-Empty:\r\n\r\n",
      "POST /report HTTP/1.1\r\nContent-Length: 4\r\nContent-Type:\tapplication/json\r\n\r\nbody",
  };
  for (const auto& in : enginetest::RandomInputs(seeds, 4000, 41)) {
    SCOPED_TRACE(in);
    // There is no result to check: a broken rule calls abort, which ends the whole test program.
    devserverfuzz::RequestHead(reinterpret_cast<const uint8_t*>(in.data()), in.size());
  }
}
