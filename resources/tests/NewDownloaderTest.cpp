// The streaming downloader and the download queue against a loopback server: fragments of a
// large body streamed to a temporary file and renamed into place, one retry per task with its
// GM step logs, cut, stalled, refused and unwritable transfers that never leave a partial file
// at the final path, the stall limit as a setting, progress without a length, and the queue
// serving one task at a time.
#include <httplib.h>

#include <cmath>
#include <filesystem>
#include <vector>

#include <gtest/gtest.h>

#include "core/tests/CoreFakes.h"
#include "engine/web/WebDriver.h"
#include "engine/web/testing/TestHttpServer.h"
#include "resources/update/DownloadManager.h"
#include "resources/update/NewDownloader.h"
#include "resources/tests/ResTestSupport.h"

namespace restest {
namespace {

using engine::testing::FramesUntil;
using engine::testing::Gate;
using engine::testing::TestHttpServer;

constexpr size_t kMiB = 1048576;

std::string Body(size_t n, int seed) {
  std::string b(n, '\0');
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<char>(i * 131 + (i >> 11) + seed);
  return b;
}

bool Final(DownloadState s) { return s == DownloadState::Succeed || s == DownloadState::Fail; }

class NewDownloaderTest : public ResTest {
 protected:
  void SetUp() override {
    ResTest::SetUp();
    engine::AttachWebToEngine();  // the driver ticks each frame, on the manual clock
    DownloadManager::ResetForTests();
    NewDownloader::stallTimeout = NewDownloader::kDefaultStallTimeout;
    NewDownloader::unsizedLimit = NewDownloader::kDefaultUnsizedLimit;
    gm = std::make_shared<coretest::FakeRoot>();
    Services::SetRoot(gm);
  }
  void TearDown() override {
    DownloadManager::ResetForTests();
    NewDownloader::stallTimeout = NewDownloader::kDefaultStallTimeout;
    NewDownloader::unsizedLimit = NewDownloader::kDefaultUnsizedLimit;
    ResTest::TearDown();
  }
  DownloadManager& dm() { return DownloadManager::Instance(); }
  // Frames with the queue's tick in each, until pred; pred and the record of every state
  // change of `watch` see the tasks both before and after the tick.
  bool RunUntil(const std::function<bool()>& pred, const std::shared_ptr<DownloadTask>& watch = nullptr) {
    auto observe = [&] {
      if (watch && (states.empty() || states.back() != watch->state)) states.push_back(watch->state);
      return pred();
    };
    return FramesUntil([&] {
      if (observe()) return true;
      dm().OnUpdate();
      return observe();
    });
  }
  std::shared_ptr<DownloadTask> RunOne(const std::string& url, const fs::path& save) {
    states.clear();
    auto t = dm().Download(url, save.string());
    EXPECT_TRUE(RunUntil([&] { return Final(t->state); }, t));
    return t;
  }
  static bool Exists(const fs::path& p) { return fs::exists(p); }
  static fs::path Part(const fs::path& p) { return fs::path(p.string() + ".part"); }

  TestHttpServer server;
  std::shared_ptr<coretest::FakeRoot> gm;
  std::vector<DownloadState> states;
};

TEST_F(NewDownloaderTest, LargeBodyArrivesInFragmentsAndReplacesTheFileOnlyWhenComplete) {
  const std::string body = Body(2 * kMiB + 12345, 1);
  server.ServeBody("/big.ab", body);
  fs::path save = persistent / "android/assetbundles/big.ab";
  Write(save, "old content");

  auto t = RunOne(server.Url("/big.ab"), save);

  EXPECT_EQ(t->state, DownloadState::Succeed);
  EXPECT_EQ(states, (std::vector<DownloadState>{DownloadState::None, DownloadState::Downloading, DownloadState::Succeed}));
  EXPECT_TRUE(Same(save, body));
  EXPECT_FALSE(Exists(Part(save)));
  // Three fragments of at most 1 MiB, then the end of the stream.
  EXPECT_EQ(Logged("downloadtime=========="), 4u);
  EXPECT_EQ(Logged("download finished=====big.ab"), 1u);
  EXPECT_EQ(Logged("downloadRequest========begin==big.ab"), 1u);
  EXPECT_TRUE(gm->gmLogs.empty());
  EXPECT_FALSE(dm().downLoader.IsLoad());
  EXPECT_EQ(dm().GetCurrentDownloadSize(), 0);
  // The header the content server sees.
  auto reqs = server.requests();
  ASSERT_EQ(reqs.size(), 1u);
  EXPECT_EQ(reqs[0].header("connection"), "Keep-Alive: timeout = 55");
}

TEST_F(NewDownloaderTest, AFailedAttemptIsRetriedOnceFromTheFirstByte) {
  const std::string body = Body(kMiB + kMiB / 2, 2);
  server.ServeDropped("/cut.ab", body, kMiB + 1000, /*dropTimes=*/1);
  fs::path save = persistent / "cut.ab";

  auto t = RunOne(server.Url("/cut.ab"), save);

  EXPECT_EQ(t->state, DownloadState::Succeed);
  EXPECT_EQ(states, (std::vector<DownloadState>{DownloadState::None, DownloadState::Downloading, DownloadState::Retry,
                                                DownloadState::Downloading, DownloadState::Succeed}));
  EXPECT_EQ(gm->gmLogs, (std::vector<int32_t>{101024}));
  EXPECT_EQ(t->downloadFailCount, 1);
  // Only the second attempt's bytes: the first one's fragment was not kept or appended to.
  EXPECT_TRUE(Same(save, body));
  EXPECT_FALSE(Exists(Part(save)));
  // No range: the retry asks for the whole body again.
  for (const auto& r : server.requests()) EXPECT_EQ(r.header("range"), "");
  EXPECT_EQ(Logged("DownLoadCallBack----------originalRequest.State----ConnectionError"), 1u);
}

// Two failed attempts end the task as Fail; the final path keeps what it held (the old code
// bundle, or nothing) and no temporary file is left.
TEST_F(NewDownloaderTest, TwoFailuresEndInFailAndLeaveTheFinalPathAsItWas) {
  const std::string body = Body(kMiB + 500, 3);
  struct Case {
    const char* name;
    bool hadOld;
  };
  for (Case c : {Case{"with an old file", true}, Case{"without a file", false}}) {
    SCOPED_TRACE(c.name);
    gm->gmLogs.clear();
    server.ServeDropped("/gamelua.ab", body, kMiB + 100, /*dropTimes=*/2);
    fs::path save = persistent / "android/assetbundles/assets/resource/lua/gamelua.ab";
    fs::remove(save);
    if (c.hadOld) Write(save, "old gamelua");

    auto t = RunOne(server.Url("/gamelua.ab"), save);

    EXPECT_EQ(t->state, DownloadState::Fail);
    EXPECT_EQ(gm->gmLogs, (std::vector<int32_t>{101024, 101025}));
    EXPECT_FALSE(dm().downLoader.IsLoad());
    EXPECT_EQ(Exists(save), c.hadOld);
    if (c.hadOld) {
      EXPECT_EQ(Read(save), "old gamelua");
    }
    EXPECT_FALSE(Exists(Part(save)));
  }
}

TEST_F(NewDownloaderTest, ErrorStatusesFailTheAttemptAndNeverReachTheFile) {
  for (int status : {404, 500}) {
    SCOPED_TRACE(status);
    gm->gmLogs.clear();
    std::string path = "/status" + std::to_string(status);
    server.Script("GET", path, [status](const httplib::Request&, httplib::Response& res) {
      res.status = status;
      res.set_content("error page", "text/html");
    });
    fs::path save = persistent / ("s" + std::to_string(status) + ".ab");
    Write(save, "kept");

    auto t = RunOne(server.Url(path), save);

    EXPECT_EQ(t->state, DownloadState::Fail);
    EXPECT_EQ(gm->gmLogs, (std::vector<int32_t>{101024, 101025}));
    EXPECT_EQ(Read(save), "kept");
    EXPECT_FALSE(Exists(Part(save)));
    EXPECT_EQ(Logged("DownLoadCallBack------!200----response.StatusCode----" + std::to_string(status)), 2u);
  }
}

// A write that fails after the first fragment was written: the task never ends as Succeed.
TEST_F(NewDownloaderTest, AWriteErrorOnLaterFragmentsFailsTheTask) {
  const std::string body = Body(2 * kMiB + 10, 4);
  auto gate = std::make_shared<Gate>();
  server.ServeGated("/w.ab", body, kMiB, gate);
  fs::path save = persistent / "w.ab";
  Write(save, "previous");
  auto t = dm().Download(server.Url("/w.ab"), save.string());
  gate->Open(1);
  ASSERT_TRUE(RunUntil([&] { return Logged("downloadtime==========1======w.ab") == 1; }));
  ASSERT_TRUE(Exists(Part(save)));
  // The temporary name becomes a folder that cannot be written or removed.
  fs::remove(Part(save));
  Write(Part(save) / "blocker", "x");
  gate->Open(100);

  ASSERT_TRUE(RunUntil([&] { return Final(t->state); }));

  EXPECT_EQ(t->state, DownloadState::Fail);
  EXPECT_EQ(gm->gmLogs, (std::vector<int32_t>{101024, 101025}));
  EXPECT_EQ(Read(save), "previous");
  EXPECT_GE(Logged("savetofile " + save.string() + " error "), 2u);
  EXPECT_EQ(Logged("download finished====="), 0u);
}

// No body byte for the stall limit (a setting, 20 s by default) fails the attempt: Retry, then
// Fail with both GM step logs, and the queue moves on to the next task.
TEST_F(NewDownloaderTest, AStalledTransferFailsAfterTheStallLimitAndTheQueueMovesOn) {
  for (double limit : {NewDownloader::kDefaultStallTimeout, 5.0}) {
    SCOPED_TRACE(limit);
    NewDownloader::stallTimeout = limit;
    gm->gmLogs.clear();
    std::string path = "/stall" + std::to_string(static_cast<int>(limit));
    auto stalled = server.ServeStalled(path, Body(64 * 1024, 5), 1024);
    server.ServeBody("/next.ab", "next bundle");
    fs::path save = persistent / "stalled.ab";
    fs::path next = persistent / "next.ab";
    fs::remove(next);
    auto t = dm().Download(server.Url(path), save.string());
    auto t2 = dm().Download(server.Url("/next.ab"), next.string());

    for (int attempt = 0; attempt < 2; ++attempt) {
      // The reply reached its stall and the client has taken the bytes before it.
      int before = stalled->waiting();
      ASSERT_TRUE(RunUntil([&] { return stalled->waiting() > before && dm().downLoader.downloadedSize >= 1024; }));
      // Just under the limit nothing happens; past it the attempt fails.
      clock().Advance(limit - 1);
      Frames(3, 0);
      dm().OnUpdate();
      EXPECT_EQ(t->state, DownloadState::Downloading);
      clock().Advance(2);
      ASSERT_TRUE(RunUntil([&] { return t->state != DownloadState::Downloading; }));
      EXPECT_EQ(t->state, attempt == 0 ? DownloadState::Retry : DownloadState::Fail);
      EXPECT_EQ(t2->state, DownloadState::None);
    }
    EXPECT_EQ(gm->gmLogs, (std::vector<int32_t>{101024, 101025}));
    EXPECT_FALSE(Exists(save));
    EXPECT_FALSE(Exists(Part(save)));
    ASSERT_TRUE(RunUntil([&] { return Final(t2->state); }));
    EXPECT_EQ(t2->state, DownloadState::Succeed);
    EXPECT_EQ(Read(next), "next bundle");
  }
}

// A body that passes the size its list gives fails the attempt as soon as it does, whether its
// Content-Length announces it or it never ends: the temporary file never grows past the size
// and is deleted, the retry fails the same way, and nothing reaches the final path. A body of
// the listed size is taken.
TEST_F(NewDownloaderTest, ABodyPastTheListedSizeFailsAtOnceAndLeavesNoFile) {
  constexpr int64_t kListed = 5776;
  server.ServeBody("/big.ab", Body(4 * kMiB, 3));  // announced and sent whole
  auto chunk = std::make_shared<std::string>(Body(64 * 1024, 4));
  server.Script("GET", "/endless.ab", [chunk](const httplib::Request&, httplib::Response& res) {
    res.set_chunked_content_provider("application/octet-stream", [chunk](size_t, httplib::DataSink& sink) {
      return sink.write(chunk->data(), chunk->size());  // never done
    });
  });
  for (const char* name : {"big.ab", "endless.ab"}) {
    SCOPED_TRACE(name);
    gm->gmLogs.clear();
    fs::path save = persistent / name;
    auto t = dm().Download(server.Url(std::string("/") + name), save.string(), kListed);
    uintmax_t largest = 0;
    ASSERT_TRUE(RunUntil([&] {
      std::error_code ec;
      if (uintmax_t n = fs::file_size(Part(save), ec); !ec) largest = std::max(largest, n);
      return Final(t->state);
    }));
    EXPECT_EQ(t->state, DownloadState::Fail);
    EXPECT_LE(largest, static_cast<uintmax_t>(kListed));
    EXPECT_LE(dm().downLoader.downloadedSize, kListed);
    EXPECT_EQ(gm->gmLogs, (std::vector<int32_t>{101024, 101025}));
    EXPECT_FALSE(Exists(save));
    EXPECT_FALSE(Exists(Part(save)));
  }
  server.ServeBody("/fits.ab", Body(kListed, 5));
  auto t = dm().Download(server.Url("/fits.ab"), (persistent / "fits.ab").string(), kListed);
  ASSERT_TRUE(RunUntil([&] { return Final(t->state); }));
  EXPECT_EQ(t->state, DownloadState::Succeed);
  EXPECT_TRUE(Same(persistent / "fits.ab", Body(kListed, 5)));
}

// Without a listed size an endless body without a length fails at the unsized limit (once per
// attempt) instead of growing the temporary file for ever; a body within the limit passes.
TEST_F(NewDownloaderTest, AnEndlessBodyWithoutAListedSizeFailsAtTheUnsizedLimit) {
  NewDownloader::unsizedLimit = static_cast<int64_t>(kMiB);
  auto chunk = std::make_shared<std::string>(Body(64 * 1024, 7));
  server.Script("GET", "/endless.ab", [chunk](const httplib::Request&, httplib::Response& res) {
    res.set_chunked_content_provider("application/octet-stream", [chunk](size_t, httplib::DataSink& sink) {
      return sink.write(chunk->data(), chunk->size());  // never done
    });
  });
  fs::path save = persistent / "endless.ab";
  auto t = dm().Download(server.Url("/endless.ab"), save.string());
  uintmax_t largest = 0;
  ASSERT_TRUE(RunUntil([&] {
    std::error_code ec;
    if (uintmax_t n = fs::file_size(Part(save), ec); !ec) largest = std::max(largest, n);
    return Final(t->state);
  }));
  EXPECT_EQ(t->state, DownloadState::Fail);
  EXPECT_LE(largest, kMiB);
  EXPECT_EQ(gm->gmLogs, (std::vector<int32_t>{101024, 101025}));
  EXPECT_FALSE(Exists(save));
  EXPECT_FALSE(Exists(Part(save)));
  server.ServeBody("/within.ab", Body(kMiB / 2, 8));
  t = dm().Download(server.Url("/within.ab"), (persistent / "within.ab").string());
  ASSERT_TRUE(RunUntil([&] { return Final(t->state); }));
  EXPECT_EQ(t->state, DownloadState::Succeed);
  EXPECT_TRUE(Same(persistent / "within.ab", Body(kMiB / 2, 8)));
}

TEST_F(NewDownloaderTest, ABodyWithoutALengthReportsProgressZeroNeverNaN) {
  auto body = std::make_shared<std::string>(Body(3 * kMiB / 2, 6));
  server.Script("GET", "/chunked.ab", [body](const httplib::Request&, httplib::Response& res) {
    res.set_chunked_content_provider("application/octet-stream", [body](size_t offset, httplib::DataSink& sink) {
      if (offset >= body->size()) {
        sink.done();
        return true;
      }
      size_t n = std::min<size_t>(64 * 1024, body->size() - offset);
      return sink.write(body->data() + offset, n);
    });
  });
  fs::path save = persistent / "chunked.ab";
  auto t = dm().Download(server.Url("/chunked.ab"), save.string());
  std::vector<float> seen;
  ASSERT_TRUE(RunUntil([&] {
    seen.push_back(dm().GetDownloadProgress({"chunked.ab"}));
    seen.push_back(dm().downLoader.progress);
    return Final(t->state);
  }));
  EXPECT_EQ(t->state, DownloadState::Succeed);
  EXPECT_TRUE(Same(save, *body));
  for (float p : seen) {
    EXPECT_FALSE(std::isnan(p));
    EXPECT_EQ(p, 0.0f);
  }
  EXPECT_GT(dm().downLoader.downloadedSize, 0);
}

TEST_F(NewDownloaderTest, ProgressIsReportedForNamesInTheCurrentUrlOnly) {
  auto gate = std::make_shared<Gate>();
  server.ServeGated("/assets/p.ab", Body(2 * kMiB, 7), kMiB, gate);
  fs::path save = persistent / "p.ab";
  EXPECT_EQ(dm().GetDownloadProgress({"p.ab"}), 0.0f);  // idle
  auto t = dm().Download(server.Url("/assets/p.ab"), save.string());
  gate->Open(1);
  ASSERT_TRUE(RunUntil([&] { return dm().downLoader.progress >= 0.5f; }));
  EXPECT_EQ(dm().GetDownloadProgress({"other.ab", "p.ab"}), dm().downLoader.progress);
  EXPECT_EQ(dm().GetDownloadProgress({"other.ab"}), 0.0f);
  EXPECT_EQ(dm().downLoader.GetProgress("nothere"), 0.0f);
  EXPECT_GE(dm().GetCurrentDownloadSize(), static_cast<int64_t>(kMiB));
  gate->Open(10);
  ASSERT_TRUE(RunUntil([&] { return Final(t->state); }));
  EXPECT_EQ(t->state, DownloadState::Succeed);
}

// The queue starts the second task only once the first is final (a Retry keeps the downloader
// busy), and the one-time reduction of the retry limit holds for every task of the downloader.
TEST_F(NewDownloaderTest, TheQueueServesOneTaskAtATimeAndEveryTaskGetsOneRetry) {
  server.ServeDropped("/a.ab", Body(kMiB + 7, 8), 1000, 1);
  server.ServeDropped("/b.ab", Body(kMiB + 9, 9), 1000, 1);
  auto a = dm().Download(server.Url("/a.ab"), (persistent / "a.ab").string());
  auto b = dm().Download(server.Url("/b.ab"), (persistent / "b.ab").string());
  EXPECT_EQ(a->state, DownloadState::None);
  bool sawRetry = false;
  bool overlapped = false;
  ASSERT_TRUE(RunUntil([&] {
    if (a->state == DownloadState::Retry) sawRetry = true;
    if (!Final(a->state) && b->state != DownloadState::None) overlapped = true;
    return Final(b->state);
  }));
  EXPECT_TRUE(sawRetry);
  EXPECT_FALSE(overlapped);
  EXPECT_EQ(a->state, DownloadState::Succeed);
  EXPECT_EQ(b->state, DownloadState::Succeed);
  EXPECT_EQ(gm->gmLogs, (std::vector<int32_t>{101024, 101024}));
  EXPECT_EQ(dm().downLoader.retryCount, 1);
  EXPECT_TRUE(dm().waitTaskQueue.empty());
}

// With the test CA trusted, a certificate for the right host is accepted and one for another
// host is refused.
TEST_F(NewDownloaderTest, TlsServersAreCheckedForTheirHostName) {
  engine::WebConfig::SetExtraCaFile(engine::testing::TestCerts::CaFile());
  TestHttpServer good(TestHttpServer::Tls::Good);
  good.ServeBody("/t.ab", "bundle");
  auto ok = RunOne(good.Url("/t.ab"), persistent / "good.ab");
  EXPECT_EQ(ok->state, DownloadState::Succeed);

  TestHttpServer wrong(TestHttpServer::Tls::WrongHost);
  wrong.ServeBody("/t.ab", "secret bundle");
  fs::path save = persistent / "t.ab";
  auto t = RunOne(wrong.Url("/t.ab"), save);
  EXPECT_EQ(t->state, DownloadState::Fail);
  EXPECT_FALSE(Exists(save));
  EXPECT_FALSE(Exists(Part(save)));
  EXPECT_EQ(wrong.requestCount("/t.ab"), 0u);
}

TEST_F(NewDownloaderTest, AnEmptyBodyGivesAnEmptyFile) {
  server.ServeBody("/empty.ab", "");
  fs::path save = persistent / "sub/empty.ab";
  auto t = RunOne(server.Url("/empty.ab"), save);
  EXPECT_EQ(t->state, DownloadState::Succeed);
  ASSERT_TRUE(Exists(save));
  EXPECT_EQ(fs::file_size(save), 0u);
}

}  // namespace
}  // namespace restest
