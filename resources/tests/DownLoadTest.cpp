// The threaded resource downloader against a loopback server: verification and publishing by
// rename, resume by byte range, partial files already complete or too long, cut, corrupt and
// refused transfers, the pointer rule, the plain-http channel, names refused under the
// persistent folder, the idle time-out on the steady clock, a failure between verify and
// publish, an unreadable file, and the worker's idle exit racing new requests.
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include <gtest/gtest.h>

#include "core/Global.h"
#include "core/HashUtils.h"
#include "engine/object/GameObject.h"
#include "engine/runtime/PlayerPrefs.h"
#include "engine/value/ScriptError.h"
#include "engine/web/testing/TestHttpServer.h"
#include "resources/update/DownLoad.h"
#include "resources/FileUtils.h"
#include "resources/ResourceConfig.h"
#include "resources/tests/ResTestSupport.h"

namespace restest {
namespace {

using engine::testing::TestHttpServer;
using std::chrono::milliseconds;

std::string Body(size_t n, int seed) {
  std::string b(n, '\0');
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<char>(i * 37 + (i >> 9) + seed);
  return b;
}

std::string Md5(const std::string& s) {
  return HashUtils::MD5(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(s.data()), s.size()));
}

// Waits for a condition with a bounded deadline (the worker runs on its own thread).
bool WaitUntil(const std::function<bool()>& pred, milliseconds limit = milliseconds(10000)) {
  auto end = std::chrono::steady_clock::now() + limit;
  while (!pred()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(milliseconds(1));
  }
  return true;
}

// A steady clock and a wall clock that move independently.
class SplitClock : public engine::Clock {
 public:
  double Now() const override { return now.load(); }
  int64_t UtcMillis() const override { return utc.load(); }
  std::atomic<double> now{100.0};
  std::atomic<int64_t> utc{1767225600000};
};

class DownLoadTest : public ResTest {
 protected:
  void SetUp() override {
    ResTest::SetUp();
    DownLoad::ResetForTests();
    Global::isReviewVersion = false;
    FileUtils::WebPath = server.Url("/res/");
    go = engine::GameObject::Create("Loader");
    slot = go->AddComponent<DownLoad>();
  }
  void TearDown() override {
    engine::Object::DestroyImmediate(go);  // stops and joins the worker
    slot.reset();
    go.reset();
    DownLoad::ResetForTests();
    Global::isReviewVersion = false;
    FileUtils::WebPath.clear();
    ResTest::TearDown();
  }

  // A table entry under GameRes/UI/ for body, served at its versioned URL.
  std::shared_ptr<ResourceConfig> Resource(const std::string& id, const std::string& body, bool serve = true) {
    auto rc = std::make_shared<ResourceConfig>();
    rc->id = id;
    rc->path = "GameRes/UI/";
    rc->extension = ".ab";
    rc->hash = Md5(body);
    rc->size = static_cast<int32_t>(body.size());
    if (serve) server.ServeBody("/res/" + rc->resPathWithMd5(), body);
    return rc;
  }
  fs::path Final(const ResourceConfig& rc) const { return persistent / rc.resPathWithMd5(); }
  fs::path Partial(const ResourceConfig& rc) const { return persistent / rc.resPathWithMd5ForDownload(); }
  fs::path Pointer(const ResourceConfig& rc) const { return persistent / rc.resPathForOldFilePath(); }
  size_t Requests(const ResourceConfig& rc) const { return server.requestCount("/res/" + rc.resPathWithMd5()); }

  // One transfer to its end.
  bool LoadAndWait(const std::shared_ptr<ResourceConfig>& rc) {
    slot->Load(rc);
    return WaitUntil([&] { return !slot->IsLoad(); });
  }

  TestHttpServer server;
  std::shared_ptr<engine::GameObject> go;
  std::shared_ptr<DownLoad> slot;
};

TEST_F(DownLoadTest, AVerifiedFileIsRenamedIntoPlaceAndThePointerNamesIt) {
  const std::string body = Body(3 * 1048576 / 2, 1);
  auto rc = Resource("hero", body);

  ASSERT_TRUE(LoadAndWait(rc));

  EXPECT_TRUE(slot->IsComplete());
  EXPECT_TRUE(Same(Final(*rc), body));
  EXPECT_FALSE(fs::exists(Partial(*rc)));
  EXPECT_EQ(Read(Pointer(*rc)), Final(*rc).string());
  EXPECT_EQ(slot->url(), server.Url("/res/GameRes/UI/hero_" + rc->hash + ".ab"));
  EXPECT_EQ(Logged("T 1 download resource start,url=" + slot->url() + " pri:1"), 1u);
  auto reqs = server.requests();
  ASSERT_EQ(reqs.size(), 1u);
  EXPECT_EQ(reqs[0].version, "HTTP/1.0");
  EXPECT_EQ(reqs[0].header("range"), "");
}

// A partial file as long as the table says is checked without a request: moved into place when
// its digest matches, deleted when not; a longer one is deleted.
TEST_F(DownLoadTest, ACompleteOrLongerPartialFileIsCheckedWithoutARequest) {
  const std::string body = Body(5000, 2);
  std::string corrupt = body;
  corrupt[1234] ^= 0x01;
  struct Case {
    const char* name;
    std::string partial;
    bool good;
  };
  int i = 0;
  for (const Case& c : {Case{"good", body, true}, Case{"wrong digest", corrupt, false},
                        Case{"longer", body + "xyz", false}}) {
    SCOPED_TRACE(c.name);
    auto rc = Resource("p" + std::to_string(i++), body);
    Write(Partial(*rc), c.partial);

    ASSERT_TRUE(LoadAndWait(rc));

    EXPECT_EQ(slot->IsComplete(), c.good);
    EXPECT_EQ(Requests(*rc), 0u);
    EXPECT_FALSE(fs::exists(Partial(*rc)));
    EXPECT_EQ(fs::exists(Final(*rc)), c.good);
    if (c.good) {
      EXPECT_TRUE(Same(Final(*rc), body));
    }
    slot->Close(false);
  }
  EXPECT_EQ(Logged("删除断点续传文件filePathForDownload"), 2u);
}

TEST_F(DownLoadTest, AShortPartialFileResumesWithARange) {
  const std::string body = Body(200000, 3);
  auto rc = Resource("resume", body);
  Write(Partial(*rc), body.substr(0, 70000));

  ASSERT_TRUE(LoadAndWait(rc));

  EXPECT_TRUE(slot->IsComplete());
  EXPECT_TRUE(Same(Final(*rc), body));
  auto reqs = server.requests();
  ASSERT_EQ(reqs.size(), 1u);
  EXPECT_EQ(reqs[0].header("range"), "bytes=70000-");
  EXPECT_EQ(Logged("继续断点续传"), 1u);
}

// A server that ignores the range answers with the whole body, which replaces the partial
// content instead of being appended to it.
TEST_F(DownLoadTest, AWholeBodyAnswerToARangeReplacesThePartialContent) {
  const std::string body = Body(100000, 4);
  auto rc = Resource("norange", body, /*serve=*/false);
  auto b = std::make_shared<std::string>(body);
  server.Script("GET", "/res/" + rc->resPathWithMd5(), [b](const httplib::Request& req, httplib::Response& res) {
    // A server that ignores ranges: the loopback server's own range handling is switched off.
    const_cast<httplib::Request&>(req).ranges.clear();
    res.set_content(*b, "application/octet-stream");
  });
  Write(Partial(*rc), body.substr(0, 30000));

  ASSERT_TRUE(LoadAndWait(rc));

  EXPECT_TRUE(slot->IsComplete());
  EXPECT_TRUE(Same(Final(*rc), body));
}

// A transfer cut at any point keeps its partial file and publishes nothing; the next Load
// resumes after the kept bytes and publishes the verified file.
TEST_F(DownLoadTest, ACutTransferKeepsItsPartialFileAndTheNextLoadResumes) {
  const std::string body = Body(300000, 5);
  int i = 0;
  for (size_t cut : {size_t{1}, body.size() / 2, body.size() - 1}) {
    SCOPED_TRACE(cut);
    auto rc = Resource("cut" + std::to_string(i++), body, /*serve=*/false);
    server.ServeDropped("/res/" + rc->resPathWithMd5(), body, cut, 1);

    ASSERT_TRUE(LoadAndWait(rc));
    EXPECT_FALSE(slot->IsComplete());
    EXPECT_FALSE(fs::exists(Final(*rc)));
    EXPECT_EQ(fs::file_size(Partial(*rc)), cut);

    slot->Close(false);
    ASSERT_TRUE(LoadAndWait(rc));
    EXPECT_TRUE(slot->IsComplete());
    EXPECT_TRUE(Same(Final(*rc), body));
    auto reqs = server.requests();
    EXPECT_EQ(reqs.back().header("range"), "bytes=" + std::to_string(cut) + "-");
    slot->Close(false);
  }
}

// Bodies that do not match the table are never published: one corrupt byte and an overlong
// body are deleted; 404 and 500 leave nothing at the final path.
TEST_F(DownLoadTest, AWrongBodyOrAnErrorStatusIsNeverPublished) {
  const std::string body = Body(40000, 6);
  std::string corrupt = body;
  corrupt[20000] ^= 0x40;
  struct Case {
    const char* name;
    int status;
    std::string served;
    bool partialKept;
  };
  int i = 0;
  for (const Case& c : {Case{"corrupt byte", 200, corrupt, false}, Case{"overlong", 200, body + "tail", false},
                        Case{"404", 404, "missing", true}, Case{"500", 500, "oops", true}}) {
    SCOPED_TRACE(c.name);
    auto rc = Resource("bad" + std::to_string(i++), body, /*serve=*/false);
    int status = c.status;
    auto served = std::make_shared<std::string>(c.served);
    server.Script("GET", "/res/" + rc->resPathWithMd5(), [status, served](const httplib::Request&, httplib::Response& res) {
      res.status = status;
      res.set_content(*served, "application/octet-stream");
    });

    ASSERT_TRUE(LoadAndWait(rc));

    EXPECT_FALSE(slot->IsComplete());
    EXPECT_FALSE(fs::exists(Final(*rc)));
    EXPECT_EQ(fs::exists(Partial(*rc)), c.partialKept);
    if (c.partialKept) {
      EXPECT_EQ(fs::file_size(Partial(*rc)), 0u);  // an error page never lands in the file
    }
    slot->Close(false);
  }
}

TEST_F(DownLoadTest, APublishedFileReplacesTheOldVersionNamedByThePointer) {
  const std::string body = Body(1000, 7);
  fs::path outside = root / "outside.ab";
  struct Case {
    const char* name;
    std::function<std::string(const ResourceConfig&)> pointsTo;  // "" : no pointer
    bool oldDeleted;
  };
  fs::path older = persistent / "GameRes/UI/v_oldhash.ab";
  int i = 0;
  for (const Case& c : {
           Case{"older version", [&](const ResourceConfig&) { return older.string(); }, true},
           Case{"same path", [&](const ResourceConfig& rc) { return Final(rc).string(); }, false},
           Case{"outside the persistent folder", [&](const ResourceConfig&) { return outside.string(); }, false},
       }) {
    SCOPED_TRACE(c.name);
    auto rc = Resource("v" + std::to_string(i++), body);
    Write(older, "old version");
    Write(outside, "not ours");
    Write(Pointer(*rc), c.pointsTo(*rc));
    if (std::string(c.name) == "same path") Write(Final(*rc), "stale copy");

    ASSERT_TRUE(LoadAndWait(rc));

    EXPECT_TRUE(slot->IsComplete());
    EXPECT_TRUE(Same(Final(*rc), body));
    EXPECT_EQ(Read(Pointer(*rc)), Final(*rc).string());
    EXPECT_EQ(fs::exists(older), !c.oldDeleted);
    EXPECT_TRUE(fs::exists(outside));
    slot->Close(false);
  }
  EXPECT_EQ(Logged("删除旧版本资源" + older.string()), 1u);
}

// Names from the table that would leave the persistent folder write and delete nothing.
TEST_F(DownLoadTest, TableNamesOutsideThePersistentFolderAreRefused) {
  Write(root / "x_h.ab", "victim");
  struct Case {
    std::string path, id, hash;
  };
  for (const Case& c : {Case{"../", "x", "h"}, Case{"/etc/", "x", "h"}, Case{"a\\b/", "x", "h"},
                        Case{"GameRes/", "x", "../../y"}}) {
    SCOPED_TRACE(c.path + c.id + "_" + c.hash);
    auto rc = std::make_shared<ResourceConfig>();
    rc->path = c.path;
    rc->id = c.id;
    rc->hash = c.hash;
    rc->extension = ".ab";
    rc->size = 4;
    slot->Load(rc);
    EXPECT_FALSE(slot->IsLoad());
    EXPECT_FALSE(slot->IsComplete());
  }
  EXPECT_EQ(Read(root / "x_h.ab"), "victim");
  EXPECT_TRUE(server.requests().empty());
  EXPECT_GE(Logged("refused file name"), 4u);
  // The table's root spelling "./" is the empty path.
  const std::string body = "root file";
  auto rc = std::make_shared<ResourceConfig>();
  rc->path = "./";
  rc->id = "top";
  rc->hash = Md5(body);
  rc->extension = ".txt";
  rc->size = static_cast<int32_t>(body.size());
  server.ServeBody("/res/top_" + rc->hash + ".txt", body);  // "./" is a dot segment of the URL
  ASSERT_TRUE(LoadAndWait(rc));
  EXPECT_TRUE(slot->IsComplete());
  EXPECT_TRUE(Same(persistent / ("top_" + rc->hash + ".txt"), body));
}

TEST_F(DownLoadTest, OnlyALeadingHttpsSchemeIsReplaced) {
  EXPECT_EQ(DownLoad::ToHttpChannel("https://cdn-https.example/a_https.ab"), "http://cdn-https.example/a_https.ab");
  EXPECT_EQ(DownLoad::ToHttpChannel("HTTPS://Host/x"), "http://Host/x");
  EXPECT_EQ(DownLoad::ToHttpChannel("http://host/https.ab"), "http://host/https.ab");
}

// A resource that failed before takes the plain-http channel; the second switch makes every
// later download use it; a review build never switches.
TEST_F(DownLoadTest, ThePlainHttpChannelTakesOverAfterTwoSwitchesOutsideReviewBuilds) {
  FileUtils::WebPath = "HTTPS://127.0.0.1:" + std::to_string(server.port()) + "/res/";  // a plain server
  auto a = Resource("a", "aaaa");
  auto b = Resource("b", "bbbb");
  auto c = Resource("c", "cccc");
  auto d = Resource("d", "dddd");
  b->errorNum = 1;
  c->errorNum = 2;

  ASSERT_TRUE(LoadAndWait(a));  // https against a plain server: fails
  EXPECT_FALSE(slot->IsComplete());
  EXPECT_EQ(DownLoad::downLoadErrorTime, 0);
  for (auto& rc : {b, c, d}) {
    ASSERT_TRUE(LoadAndWait(rc));
    EXPECT_TRUE(slot->IsComplete()) << rc->id;
    EXPECT_EQ(slot->url().rfind("http://127.0.0.1:", 0), 0u) << slot->url();
  }
  EXPECT_EQ(DownLoad::downLoadErrorTime, 3);
  EXPECT_EQ(Logged("非评审版本切换到http异步下载:b"), 1u);

  Global::isReviewVersion = true;
  auto e = Resource("e", "eeee");
  e->errorNum = 1;
  ASSERT_TRUE(LoadAndWait(e));
  EXPECT_FALSE(slot->IsComplete());
  EXPECT_EQ(slot->url().rfind("HTTPS://", 0), 0u);
  EXPECT_EQ(DownLoad::downLoadErrorTime, 3);
}

// The test CA is trusted, so only the host name check can refuse the server.
TEST_F(DownLoadTest, ACertificateForAnotherHostFailsTheTransferAndKeepsThePartialFile) {
  engine::WebConfig::SetExtraCaFile(engine::testing::TestCerts::CaFile());
  TestHttpServer tls(TestHttpServer::Tls::WrongHost);
  FileUtils::WebPath = tls.Url("/res/");
  auto rc = Resource("tls", "secret", /*serve=*/false);
  tls.ServeBody("/res/" + rc->resPathWithMd5(), "secret");
  Write(Partial(*rc), "sec");

  ASSERT_TRUE(LoadAndWait(rc));

  EXPECT_FALSE(slot->IsComplete());
  EXPECT_EQ(Read(Partial(*rc)), "sec");
  EXPECT_FALSE(fs::exists(Final(*rc)));
  EXPECT_EQ(tls.requestCount("/res/" + rc->resPathWithMd5()), 0u);
}

// The idle time-out counts on the steady clock from the preference; a wall-clock jump neither
// triggers nor suppresses it.
// A reply longer than the table's size is refused as soon as it shows: at its headers when its
// Content-Length says so, or once an endless body passes the size. The partial file never
// grows past the size, is deleted, and nothing is published.
TEST_F(DownLoadTest, ABodyPastTheTableSizeIsRefusedAtOnceAndItsPartialFileDeleted) {
  const std::string good = Body(5776, 2);
  auto chunk = std::make_shared<std::string>(Body(64 * 1024, 3));
  struct Case {
    const char* id;
    std::function<void(const std::string& path)> serve;
  } cases[] = {
      {"announced", [&](const std::string& path) { server.ServeBody(path, Body(4 * 1048576, 1)); }},
      {"endless",
       [&](const std::string& path) {
         server.Script("GET", path, [chunk](const httplib::Request&, httplib::Response& res) {
           res.set_chunked_content_provider("application/octet-stream", [chunk](size_t, httplib::DataSink& sink) {
             return sink.write(chunk->data(), chunk->size());  // never done
           });
         });
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    auto rc = Resource(c.id, good, /*serve=*/false);
    c.serve("/res/" + rc->resPathWithMd5());
    slot->Load(rc);
    uintmax_t largest = 0;
    ASSERT_TRUE(WaitUntil([&] {
      std::error_code ec;
      if (uintmax_t n = fs::file_size(Partial(*rc), ec); !ec) largest = std::max(largest, n);
      return !slot->IsLoad();
    }));
    EXPECT_FALSE(slot->IsComplete());
    EXPECT_LE(largest, good.size());
    EXPECT_FALSE(fs::exists(Partial(*rc))) << "the partial file stayed";
    EXPECT_FALSE(fs::exists(Final(*rc)));
    EXPECT_EQ(Logged("download " + server.Url("/res/" + rc->resPathWithMd5()) + " refused"), 1u);
  }
}

TEST_F(DownLoadTest, TheIdleTimeOutRunsOnTheSteadyClock) {
  struct Case {
    int pref;  // 0: not set
    int limit;
  };
  for (Case c : {Case{0, 20}, Case{5, 5}}) {
    SCOPED_TRACE(c.limit);
    if (c.pref) engine::PlayerPrefs::SetInt("DownloadTimeOutTime_preSet", c.pref);
    auto clock = std::make_shared<SplitClock>();
    slot->SetClock(clock);
    TestHttpServer stalling;  // sends the headers, then nothing until it stops
    FileUtils::WebPath = stalling.Url("/res/");
    auto rc = Resource("idle" + std::to_string(c.limit), Body(10000, 8), /*serve=*/false);
    auto stalled = stalling.ServeStalled("/res/" + rc->resPathWithMd5(), Body(10000, 8), 0);
    slot->Load(rc);
    ASSERT_TRUE(WaitUntil([&] { return stalled->waiting() > 0; }));

    clock->utc += 3600 * 1000;  // the wall clock jumps ahead
    clock->now = 100.0 + c.limit - 0.5;
    EXPECT_FALSE(slot->IsTimeOut());
    clock->utc -= 7200 * 1000;  // and back, past where it was
    clock->now = 100.0 + c.limit + 0.5;
    EXPECT_TRUE(slot->IsTimeOut());

    slot->Close(true);  // the load queue abandons the download
    ASSERT_TRUE(WaitUntil([&] { return !slot->IsLoad(); }));
    EXPECT_FALSE(slot->IsComplete());
  }
}

// A failure between verification and publishing leaves nothing at the final path; the next
// Load publishes the verified partial file without a request.
TEST_F(DownLoadTest, AFailureBetweenVerifyAndPublishIsRepairedByTheNextLoad) {
  const std::string body = Body(70000, 9);
  auto rc = Resource("crash", body);
  DownLoad::SetPublishFailureHookForTests([] { return true; });
  ASSERT_TRUE(LoadAndWait(rc));
  EXPECT_FALSE(slot->IsComplete());
  EXPECT_FALSE(fs::exists(Final(*rc)));
  EXPECT_TRUE(Same(Partial(*rc), body));
  EXPECT_EQ(Requests(*rc), 1u);

  DownLoad::SetPublishFailureHookForTests(nullptr);
  slot->Close(false);
  ASSERT_TRUE(LoadAndWait(rc));
  EXPECT_TRUE(slot->IsComplete());
  EXPECT_TRUE(Same(Final(*rc), body));
  EXPECT_FALSE(fs::exists(Partial(*rc)));
  EXPECT_EQ(Requests(*rc), 1u);
}

// A read error of the digest is one failed check: the partial file is deleted, the worker lives
// on and the next Load succeeds.
TEST_F(DownLoadTest, AnUnreadableFileCountsAsOneFailedCheck) {
  const std::string body = Body(3000, 10);
  auto rc = Resource("unreadable", body);
  DownLoad::SetMd5ForTests([](const std::string& path) -> std::string {
    throw ScriptError("IOException", "Read error on path " + path);
  });
  ASSERT_TRUE(LoadAndWait(rc));
  EXPECT_FALSE(slot->IsComplete());
  EXPECT_FALSE(fs::exists(Partial(*rc)));
  EXPECT_FALSE(fs::exists(Final(*rc)));
  EXPECT_TRUE(slot->WorkerRunning());

  DownLoad::SetMd5ForTests(nullptr);
  slot->Close(false);
  ASSERT_TRUE(LoadAndWait(rc));
  EXPECT_TRUE(slot->IsComplete());
  EXPECT_TRUE(Same(Final(*rc), body));
}

// The worker ends after its idle polls; a Load racing that decision is never lost.
TEST_F(DownLoadTest, TheWorkerEndsWhenIdleAndARacingLoadIsNeverLost) {
  slot->SetPollInterval(milliseconds(1));
  slot->SetIdlePollLimit(5);
  auto rc = Resource("first", "one");
  ASSERT_TRUE(LoadAndWait(rc));
  ASSERT_TRUE(WaitUntil([&] { return !slot->WorkerRunning(); }));
  // The worker forgets itself first, then writes its last line.
  ASSERT_TRUE(WaitUntil([&] { return Logged("----------------------------------Thread Stop") > 0; }));
  EXPECT_EQ(Logged("----------------------------------Thread Stop"), 1u);
  slot->Close(false);
  ASSERT_TRUE(LoadAndWait(rc));
  EXPECT_TRUE(slot->IsComplete());

  // Requests arrive right around the worker's decision to end.
  slot->SetPollInterval(milliseconds(0));
  slot->SetIdlePollLimit(1);
  for (int i = 0; i < 200; ++i) {
    slot->Close(false);
    ASSERT_TRUE(LoadAndWait(rc)) << "request " << i << " was lost";
    ASSERT_TRUE(slot->IsComplete()) << i;
  }
}

TEST_F(DownLoadTest, ComponentsAreNumberedAndTheHeadRequestGivesTheLength) {
  auto second = go->AddComponent<DownLoad>();
  EXPECT_EQ(slot->did, 1);
  EXPECT_EQ(second->did, 2);
  server.ServeBody("/len.ab", Body(12345, 11));
  EXPECT_EQ(DownLoad::GetFileLength(server.Url("/len.ab")), 12345);
  EXPECT_EQ(DownLoad::GetFileLength(server.Url("/missing.ab")), 0);
}

}  // namespace
}  // namespace restest
