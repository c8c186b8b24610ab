// The bundle hot update against a loopback content server: the main path over what
// contentpack builds, roll-back, planning, MD5 checks, the list-request rules, the manifest,
// progress, path containment, the code-bundle copy and a fault suite in which every fault
// leaves the previous good content or the new verified content.
#include "resources/update/ResourcesUpdateManager.h"

#include <httplib.h>

#include <atomic>

#include "core/HashUtils.h"
#include "engine/object/GameObject.h"
#include "engine/runtime/Engine.h"
#include "engine/web/testing/TestHttpServer.h"
#include "resources/update/BundleFileList.h"
#include "resources/update/DownloadManager.h"
#include "resources/update/GlobalConstants.h"
#include "resources/tests/ResTestSupport.h"
#include "tools/contentpack/ContentPack.h"

namespace restest {
namespace {

using engine::testing::TestHttpServer;

// Passing a span hashes the bytes of s itself. The string form of HashUtils::MD5, used in
// ExpectConsistent, takes a path and hashes that file's content, so dropping the span would look
// for a file named s.
std::string Md5(const std::string& s) { return HashUtils::MD5(std::span<const uint8_t>(B(s))); }

// Hash and size are computed from the same body that ServeVersion serves, so such a list matches
// its bundles: {"a.ab", "v2"} gives size="2". Tests that need a wrong hash, a wrong size or no
// size write the XML by hand. Names go in unescaped and must hold no XML special characters.
std::string ServerList(const std::vector<std::pair<std::string, std::string>>& files) {
  std::string x = "<FileList><files>";
  for (const auto& [name, body] : files)
    x += "<file file=\"" + name + "\" md5=\"" + Md5(body) + "\" size=\"" + std::to_string(body.size()) + "\"/>";
  return x + "</files></FileList>";
}

// The update manager, the download manager and the constants are process-wide, so the fixture
// resets them both before and after a test; otherwise counters, queued downloads or a version
// would leak into the next one. Nothing moves by itself: after Start a test has to call Step,
// directly or through RunUntil.
class ResourcesUpdateManagerTest : public ResTest {
 protected:
  void SetUp() override {
    ResTest::SetUp();
    engine::AttachWebToEngine();
    ResourcesUpdateManager::ResetForTests();
    DownloadManager::ResetForTests();
    GlobalConstants::ResetForTests();
    game = engine::GameObject::Create("Game");
    auto root = std::make_shared<coretest::FakeRoot>();
    root->host = game->AddComponent<engine::MonoBehaviour>();
    Services::SetRoot(root);
    GlobalConstants::AssetTestUrl = server.Url("/");
    // The version is the first segment of the paths that Path builds, so "1" here pairs with
    // ServeVersion("1", ...). A test switches to a fresh set of server files by changing it before
    // Start.
    GlobalConstants::ClientVersion = "1";
    ResourcesUpdateManager::SetReloadManifestForTests([this] {
      const fs::path m = Outer() / "assetbundles";
      reloads.push_back(fs::exists(m) ? Read(m) : std::string("<none>"));
    });
  }
  void TearDown() override {
    // The hook captures this fixture, so it is taken out before the fixture's members go away.
    ResourcesUpdateManager::SetReloadManifestForTests(nullptr);
    ResourcesUpdateManager::ResetForTests();
    DownloadManager::ResetForTests();
    GlobalConstants::ResetForTests();
    server.Stop();
    ResTest::TearDown();
  }

  ResourcesUpdateManager& mgr() { return ResourcesUpdateManager::Instance(); }
  fs::path Outer() const { return persistent / "android/assetbundles"; }
  std::string Path(const std::string& version, const std::string& name) const {
    return "/" + version + "/android/assetbundles/" + name;
  }
  // Some tests call Script or ServeDropped for one of these paths first and ServeVersion
  // afterwards, and expect the earlier handler to answer. They depend on ServeBody not displacing
  // it.
  void ServeVersion(const std::string& version, const std::vector<std::pair<std::string, std::string>>& files,
                    const std::string& manifest = "manifest") {
    server.ServeBody(Path(version, "assets/filelist_inner.xml"), ServerList(files), "text/xml");
    server.ServeBody(Path(version, "assetbundles"), manifest);
    for (const auto& [name, body] : files) server.ServeBody(Path(version, name), body);
  }
  // A previous run's good state: the bundles in place and named by the local update list.
  void HaveLocal(const std::vector<std::pair<std::string, std::string>>& files) {
    OrderedNameMap<std::string> md5s;
    for (const auto& [name, body] : files) {
      Write(Outer() / name, body);
      md5s.Set(name, Md5(body));
    }
    // A fatal assertion in a helper returns from the helper only; the test that called HaveLocal
    // carries on with the failure recorded.
    ASSERT_TRUE(BundleFileList::WriteFileReplacing(paths().updateInnerFileList,
                                                   BundleFileList::WriteUpdateInnerFileList(md5s, {})));
  }
  // A list that does not parse also comes back as an empty vector, so an empty result means "no
  // bundle is named" and not "a valid empty list exists".
  std::vector<std::pair<std::string, std::string>> LocalList() {
    auto l = BundleFileList::ParseUpdateInnerFileList(Read(paths().updateInnerFileList));
    return l ? *l : std::vector<std::pair<std::string, std::string>>{};
  }
  // One frame of the shell: clock, web driver, routines, then the download queue.
  void Step(double dt = 0.02) {
    // Time is moved by hand, so waits in the manager depend on the number of steps and not on the
    // machine: 50 steps of 0.02 make one second.
    clock().Advance(dt);
    engine::WebDriver::Instance().Wait(5);
    engine::Engine::Instance().Step();
    DownloadManager::Instance().OnUpdate();
  }
  // The predicate is tested before each frame and once more for the result, so it runs again after
  // it has turned true and must give the same answer twice. If it holds at the start, no frame
  // runs. The default limit is 4000 x 0.02 = 80 seconds of test clock.
  bool RunUntil(const std::function<bool()>& pred, int maxFrames = 4000, double dt = 0.02) {
    for (int i = 0; i < maxFrames && !pred(); ++i) Step(dt);
    return pred();
  }
  void Start() {
    // The manifest is read inside the callback, because by the time the test looks, a later step
    // could have changed the folder. This shows whether the file was already in place when
    // completion was reported.
    mgr().StartUpdate([this] {
      ++completions;
      manifestAtCompletion = fs::exists(Outer() / "assetbundles") ? Read(Outer() / "assetbundles") : "<none>";
    });
  }
  bool RunToCompletion(int maxFrames = 4000) {
    // Taken before Start so that a completion reported from within StartUpdate would count too,
    // and compared as a difference so that a second run in the same test waits for its own
    // completion.
    const int before = completions;
    Start();
    return RunUntil([&] { return completions > before; }, maxFrames);
  }
  // No temporary or partial file is left anywhere under the persistent folder.
  int Leftovers() {
    int n = 0;
    for (auto& e : fs::recursive_directory_iterator(persistent)) {
      const std::string f = e.path().filename().string();
      if (f.size() > 4 && (f.ends_with(".tmp") || f.ends_with(".part"))) ++n;
    }
    return n;
  }
  // The persistent state is consistent: every bundle the local list names holds exactly the
  // bytes of that hash.
  void ExpectConsistent() {
    // Only listed bundles are checked. A file on disk that the list does not name goes unnoticed,
    // and an empty list passes, so callers assert on LocalList or on the files as well.
    for (const auto& [name, md5] : LocalList()) {
      SCOPED_TRACE(name);
      EXPECT_EQ(HashUtils::MD5((Outer() / name).string()), md5);
    }
  }

  TestHttpServer server;
  std::shared_ptr<engine::GameObject> game;
  // One entry for each manifest reload, in order; its size is thus the number of reloads.
  std::vector<std::string> reloads;
  // Counts completion callbacks over the whole test. Tests that loop over cases set it back to 0
  // after each case, since they compare it with fixed values.
  int completions = 0;
  std::string manifestAtCompletion;
};

TEST_F(ResourcesUpdateManagerTest, UpdatesFromWhatContentpackBuildsThenOnlyTheManifest) {
  Write(root / "src/a.txt", "alpha");
  Write(root / "src/b.txt", "bravo");
  Write(root / "src/d.json", R"({"bundles":[
    {"name":"assets/a.ab","assets":["a.txt"]},
    {"name":"assets/resource/lua/gamelua.ab","scrambled":true,"assets":["b.txt"]}]})");
  contentpack::Options o;
  o.source = (root / "src").string();
  o.description = "d.json";
  o.server = (root / "srv").string();
  // The result of Build supplies the expected sizes and hashes, while the server folder is served
  // after Run. Both get the same options, and the comparisons below hold only if both give
  // identical bundles.
  auto built = contentpack::Build(o);
  contentpack::Run(o);
  server.ServeFolder("/", (root / "srv").string());

  ASSERT_TRUE(RunToCompletion());
  EXPECT_EQ(completions, 1);
  // Two bundles plus the manifest.
  EXPECT_EQ(mgr().DownloadSumCount(), 3);
  EXPECT_EQ(mgr().DownloadedCount(), 3);
  // The manifest counts as a download but adds nothing to the size sum, so only the two bundle
  // sizes appear here.
  EXPECT_EQ(mgr().DownloadSumSize(),
            static_cast<int64_t>(built.bundleSize["assets/a.ab"] + built.bundleSize["assets/resource/lua/gamelua.ab"]));
  EXPECT_FLOAT_EQ(mgr().DownloadProgress(), 1.0f);
  EXPECT_FLOAT_EQ(mgr().DownloadSizeProgress(), 1.0f);
  for (const auto& name : {"assets/a.ab", "assets/resource/lua/gamelua.ab"})
    EXPECT_EQ(HashUtils::MD5((Outer() / name).string()), built.bundleMd5[name]) << name;
  const std::string manifest = Read(root / "srv/1/android/assetbundles/assetbundles");
  // Exactly one reload, and it already saw the new manifest: the file has to be in place before
  // the reload is called.
  EXPECT_EQ(reloads, std::vector<std::string>{manifest});
  EXPECT_EQ(manifestAtCompletion, manifest);
  EXPECT_EQ(LocalList(), (std::vector<std::pair<std::string, std::string>>{
                             {"assets/a.ab", built.bundleMd5["assets/a.ab"]},
                             {"assets/resource/lua/gamelua.ab", built.bundleMd5["assets/resource/lua/gamelua.ab"]}}));
  EXPECT_EQ(Leftovers(), 0);
  // The manifest is requested first.
  auto reqs = server.requests();
  // Fatal, because the next lines index the first two requests.
  ASSERT_GE(reqs.size(), 2u);
  EXPECT_EQ(reqs[0].path, Path("1", "assets/filelist_inner.xml"));
  EXPECT_EQ(reqs[1].path, Path("1", "assetbundles"));

  // All current: only the manifest is downloaded; the counters start again at 0.
  const size_t bundleRequests = server.requestCount(Path("1", "assets/a.ab"));
  ASSERT_TRUE(RunToCompletion());
  EXPECT_EQ(mgr().DownloadSumCount(), 1);
  EXPECT_EQ(mgr().DownloadedCount(), 1);
  // With only the manifest to fetch, the size sum is 0, and the size progress must then be 0 and
  // not the result of a division by zero.
  EXPECT_EQ(mgr().DownloadSumSize(), 0);
  EXPECT_FLOAT_EQ(mgr().DownloadSizeProgress(), 0.0f);
  EXPECT_EQ(server.requestCount(Path("1", "assets/a.ab")), bundleRequests);
  // The manifest is reloaded in the second run too, although no bundle changed.
  EXPECT_EQ(reloads.size(), 2u);
}

// The three local bundles cover the three outcomes: gone.ab is not on the server and is deleted,
// changed.ab has another hash and is deleted and fetched again, same.ab stays. Only same.ab may
// therefore be in the saved list when downloads begin.
TEST_F(ResourcesUpdateManagerTest, RollsBackWithdrawnBundlesAndSavesBeforeAnyDownload) {
  HaveLocal({{"assets/gone.ab", "gone"}, {"assets/changed.ab", "v1"}, {"assets/same.ab", "same"}});
  Write(Outer() / "assetbundles", "old manifest");
  std::vector<std::pair<std::string, std::string>> listAtFirstDownload;
  // Starts as true so that the check below fails if the handler never runs.
  bool oldManifestThere = true;
  // The manifest is the first file asked for after the list, so its handler sees the disk as it is
  // after the roll-back and before any bundle arrives. A stop at this point must leave a list that
  // names only files still present.
  server.Script("GET", Path("1", "assetbundles"), [&](const httplib::Request&, httplib::Response& res) {
    // Keeps the first sighting only: a later request for the manifest would find a list that may
    // already hold new bundles.
    if (listAtFirstDownload.empty()) {
      listAtFirstDownload = LocalList();
      oldManifestThere = fs::exists(Outer() / "assetbundles");
    }
    res.set_content("manifest", "application/octet-stream");
  });
  ServeVersion("1", {{"assets/changed.ab", "v2"}, {"assets/same.ab", "same"}, {"assets/new.ab", "new"}});
  const size_t sameRequests = server.requestCount(Path("1", "assets/same.ab"));
  ASSERT_TRUE(RunToCompletion());
  EXPECT_EQ(listAtFirstDownload, (std::vector<std::pair<std::string, std::string>>{{"assets/same.ab", Md5("same")}}));
  EXPECT_FALSE(oldManifestThere);
  EXPECT_FALSE(fs::exists(Outer() / "assets/gone.ab"));
  EXPECT_EQ(Read(Outer() / "assets/changed.ab"), "v2");
  EXPECT_EQ(Read(Outer() / "assets/new.ab"), "new");
  EXPECT_EQ(server.requestCount(Path("1", "assets/same.ab")), sameRequests);
  EXPECT_EQ(mgr().DownloadSumCount(), 3);  // the manifest, changed, new
  // "v2" is 2 bytes and "new" is 3; the manifest adds none.
  EXPECT_EQ(mgr().DownloadSumSize(), 5);
  ExpectConsistent();
}

TEST_F(ResourcesUpdateManagerTest, AMismatchingBundleIsDeletedAndListedOnlyOnceItPasses) {
  int served = 0;
  std::vector<std::pair<std::string, std::string>> listAtRetry;
  // "evil" is as long as "good", so the listed size of 4 cannot reject it and only the hash can.
  server.Script("GET", Path("1", "assets/a.ab"), [&](const httplib::Request&, httplib::Response& res) {
    if (++served > 1) listAtRetry = LocalList();
    res.set_content(served == 1 ? "evil" : "good", "application/octet-stream");
  });
  ServeVersion("1", {{"assets/a.ab", "good"}});
  ASSERT_TRUE(RunToCompletion());
  EXPECT_EQ(served, 2);
  // At the second request the list must not yet name a.ab. An empty vector alone would also fit a
  // handler that ran once, which the check on served rules out.
  EXPECT_TRUE(listAtRetry.empty());
  EXPECT_EQ(Logged("Download File MD5 not match,fileName ==assets/a.ab"), 1u);
  EXPECT_EQ(Read(Outer() / "assets/a.ab"), "good");
  EXPECT_EQ(LocalList(), (std::vector<std::pair<std::string, std::string>>{{"assets/a.ab", Md5("good")}}));
  EXPECT_EQ(Leftovers(), 0);
}

// A bundle whose body passes the size the server list gives is never taken, even with a
// matching MD5: every attempt stops at the size, its files never grow past it and nothing is
// moved into place; the next passes try again.
TEST_F(ResourcesUpdateManagerTest, ABundlePastItsListedSizeIsNeverTakenAndNeverGrowsPastIt) {
  // 262144 bytes against a listed 5776. The list carries the hash of this full body, so a hash
  // check alone would accept it and the size limit is what has to stop it.
  const std::string big(256 * 1024, 'x');
  // Atomic because the handler counts while the test loop reads it.
  std::atomic<int> served{0};
  server.Script("GET", Path("1", "assets/a.ab"), [&](const httplib::Request&, httplib::Response& res) {
    ++served;
    res.set_content(big, "application/octet-stream");
  });
  server.ServeBody(Path("1", "assets/filelist_inner.xml"),
                   "<FileList><files><file file=\"assets/a.ab\" md5=\"" + Md5(big) +
                       "\" size=\"5776\"/></files></FileList>",
                   "text/xml");
  server.ServeBody(Path("1", "assetbundles"), "manifest");
  Start();
  const fs::path temp = Outer() / "assets/a.ab.tmp";
  uintmax_t largest = 0;
  ASSERT_TRUE(RunUntil([&] {
    // Both names a download can have on its way are measured once per frame. The files come and go
    // between frames, so a failed size query is skipped and not treated as an error.
    for (const fs::path& p : {temp, fs::path(temp.string() + ".part")}) {
      std::error_code ec;
      if (uintmax_t n = fs::file_size(p, ec); !ec) largest = std::max(largest, n);
    }
    return served.load() >= 4;  // two passes of an attempt and its retry
  }));
  EXPECT_LE(largest, 5776u);
  EXPECT_EQ(completions, 0);
  EXPECT_FALSE(fs::exists(Outer() / "assets/a.ab"));
  EXPECT_TRUE(LocalList().empty());
}

// Each kind of bad reply has to count as "no list yet". Taking one for an empty list would roll
// back the good local bundle, as AnEmptyServerListRollsBackEverything shows for a list that really
// is empty.
TEST_F(ResourcesUpdateManagerTest, FailedListRequestsWaitASecondAndRetryUntilAListArrives) {
  HaveLocal({{"assets/a.ab", "a"}});
  ServeVersion("1", {{"assets/a.ab", "a"}});
  const std::string list = ServerList({{"assets/a.ab", "a"}});
  struct Case {
    std::string name;
    std::vector<std::pair<int, std::string>> replies;  // status, body; the last one repeats
  } cases[] = {
      {"s500", {{500, "no"}}},
      {"s404", {{404, "missing"}}},
      {"empty", {{200, ""}}},
      {"blank", {{200, " \n "}}},
      {"malformed", {{200, "<FileList><files><file file=\"a.ab\""}}},
      {"nocontainer", {{200, "<FileList/>"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ResourcesUpdateManager::ResetForTests();
    DownloadManager::ResetForTests();
    // The case name serves as the version, which gives each case its own paths, handler and
    // request count.
    GlobalConstants::ClientVersion = c.name;
    server.ServeBody(Path(c.name, "assetbundles"), "manifest");
    // Shared and captured by value, as are list and c, because the handler stays registered with
    // the server after this pass of the loop has ended.
    auto healthy = std::make_shared<std::atomic<bool>>(false);
    server.Script("GET", Path(c.name, "assets/filelist_inner.xml"), [healthy, list, c](const httplib::Request&, httplib::Response& res) {
      if (*healthy) return res.set_content(list, "text/xml");
      res.status = c.replies.back().first;
      res.set_content(c.replies.back().second, "text/xml");
    });
    const size_t before = server.requestCount(Path(c.name, "assets/filelist_inner.xml"));
    Start();
    // Five seconds of frames: at most about one request a second, no completion, nothing deleted.
    for (int i = 0; i < 250; ++i) Step(0.02);
    const size_t sent = server.requestCount(Path(c.name, "assets/filelist_inner.xml")) - before;
    // 250 x 0.02 is five seconds: one request at once and then about one a second. The range of 4
    // to 6 leaves room for the time a reply takes in frames.
    EXPECT_GE(sent, 4u);
    EXPECT_LE(sent, 6u);
    EXPECT_EQ(completions, 0);
    EXPECT_EQ(Read(Outer() / "assets/a.ab"), "a");
    EXPECT_EQ(LocalList().size(), 1u);
    *healthy = true;
    ASSERT_TRUE(RunUntil([&] { return completions == 1; }));
    EXPECT_EQ(Read(Outer() / "assets/a.ab"), "a");
    // The next case expects 0 while its list fails and exactly 1 afterwards.
    completions = 0;
  }
  // A declaration before the root is a normal list.
  ResourcesUpdateManager::ResetForTests();
  GlobalConstants::ClientVersion = "decl";
  server.ServeBody(Path("decl", "assets/filelist_inner.xml"), "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n" + list);
  server.ServeBody(Path("decl", "assetbundles"), "manifest");
  ASSERT_TRUE(RunToCompletion());
  // One request means the list was accepted the first time, without a retry.
  EXPECT_EQ(server.requestCount(Path("decl", "assets/filelist_inner.xml")), 1u);
  EXPECT_EQ(LocalList().size(), 1u);
  EXPECT_EQ(Read(Outer() / "assets/a.ab"), "a");
}

TEST_F(ResourcesUpdateManagerTest, AnEmptyServerListRollsBackEverything) {
  HaveLocal({{"assets/a.ab", "a"}});
  // The files element is there but empty, which is a valid list of no bundles. The "nocontainer"
  // case above, without that element, is a failed request instead.
  server.ServeBody(Path("1", "assets/filelist_inner.xml"), "<FileList><files/></FileList>");
  server.ServeBody(Path("1", "assetbundles"), "manifest");
  ASSERT_TRUE(RunToCompletion());
  EXPECT_FALSE(fs::exists(Outer() / "assets/a.ab"));
  EXPECT_TRUE(LocalList().empty());
  EXPECT_EQ(mgr().DownloadSumCount(), 1);
}

TEST_F(ResourcesUpdateManagerTest, ACutManifestIsNeverReloadedAndIsFetchedInTheNextPass) {
  const std::string manifest(64 * 1024, 'm');
  // Both attempts of the downloader are cut; the next pass gets the whole file.
  server.ServeDropped(Path("1", "assetbundles"), manifest, 1000, 2);
  ServeVersion("1", {{"assets/a.ab", "a"}});
  ASSERT_TRUE(RunToCompletion());
  // A pass ends with a reload even if the manifest failed. The first therefore finds no file,
  // since the cut one was never moved into place, and the second finds the whole one.
  ASSERT_EQ(reloads.size(), 2u);
  EXPECT_EQ(reloads[0], "<none>");
  EXPECT_EQ(reloads[1], manifest);
  EXPECT_EQ(manifestAtCompletion, manifest);
  EXPECT_EQ(Leftovers(), 0);
}

TEST_F(ResourcesUpdateManagerTest, ProgressCountsMissingSizesAsOneAndIsZeroWithoutASum) {
  // Before any update both sums are 0, and progress must be 0 without dividing by them.
  EXPECT_FLOAT_EQ(mgr().DownloadProgress(), 0.0f);
  EXPECT_FLOAT_EQ(mgr().DownloadSizeProgress(), 0.0f);
  server.ServeBody(Path("1", "assets/filelist_inner.xml"),
                   "<FileList><files><file file=\"assets/a.ab\" md5=\"" + Md5("aaaa") + "\"/></files></FileList>");
  server.ServeBody(Path("1", "assetbundles"), "manifest");
  server.ServeBody(Path("1", "assets/a.ab"), "aaaa");
  ASSERT_TRUE(RunToCompletion());
  // The entry has no size, so it counts as 1 although the body has 4 bytes. Those 4 bytes against
  // a sum of 1 must still not push the progress above 1.
  EXPECT_EQ(mgr().DownloadSumSize(), 1);
  EXPECT_LE(mgr().DownloadSizeProgress(), 1.0f);
  EXPECT_EQ(LocalList().size(), 1u);
}

TEST_F(ResourcesUpdateManagerTest, NamesFromTheListsWriteAndDeleteNothingOutsideTheFolder) {
  // Outer() is android/assetbundles under the persistent folder, so "../y.ab" points at exactly
  // this file. The server list does not name it, so the roll-back would delete it if the name were
  // followed.
  Write(persistent / "android/y.ab", "outside");
  Write(root / "etc/x.ab", "outside");
  OrderedNameMap<std::string> local;
  local.Set("../y.ab", "h");
  ASSERT_TRUE(BundleFileList::WriteFileReplacing(paths().updateInnerFileList,
                                                 BundleFileList::WriteUpdateInnerFileList(local, {})));
  // Three refused forms, a parent step, an absolute path and a backslash, next to one deeply
  // nested name that is fine and must still be downloaded.
  server.ServeBody(Path("1", "assets/filelist_inner.xml"),
                   ServerList({{"../x.ab", "x"}, {(root / "etc/x.ab").string(), "x"}, {"a\\b.ab", "x"},
                               {"assets/n/e/s/t.ab", "nested"}}));
  server.ServeBody(Path("1", "assetbundles"), "manifest");
  server.ServeBody(Path("1", "assets/n/e/s/t.ab"), "nested");
  Start();
  ASSERT_TRUE(RunUntil([&] { return fs::exists(Outer() / "assets/n/e/s/t.ab"); }));
  // Four more seconds of frames after the good bundle has arrived, so that later passes over the
  // refused names get their chance to write, delete or complete.
  for (int i = 0; i < 200; ++i) Step(0.02);
  EXPECT_EQ(completions, 0);  // the refused names count as failed downloads
  EXPECT_EQ(Read(persistent / "android/y.ab"), "outside");
  EXPECT_EQ(Read(root / "etc/x.ab"), "outside");
  EXPECT_FALSE(fs::exists(persistent / "android/x.ab"));
  EXPECT_EQ(Read(Outer() / "assets/n/e/s/t.ab"), "nested");
  // One name from the local list and three from the server list.
  EXPECT_GE(Logged("refused file name"), 4u);
  EXPECT_FALSE(fs::exists(Outer() / "a\\b.ab"));
}

TEST_F(ResourcesUpdateManagerTest, AnUnreadableSavedFileCountsAsAMismatch) {
  fs::create_directories(root / "dir");
  // A real MD5 text has 32 characters, so the empty result for a folder or a missing file can
  // match none.
  EXPECT_EQ(hotupdate::FileMd5((root / "dir").string()), "");
  EXPECT_EQ(hotupdate::FileMd5((root / "missing").string()), "");
}

// Every fault of a transfer leaves, at any moment and after the next run, either the previous
// good content (for a changed bundle: none in the persistent folder once it is rolled back, so
// the in-package copy is read) or the new verified content.
TEST_F(ResourcesUpdateManagerTest, FaultsLeaveThePreviousOrTheNewVerifiedContent) {
  const std::string v1(40000, '1');
  std::string v2(300000, '2');
  // Puts a letter at every 997th byte, for instance 'j' at 997, so that data written at a wrong
  // offset or repeated changes the content instead of passing as more of the same digit.
  for (size_t i = 0; i < v2.size(); i += 997) v2[i] = static_cast<char>('a' + i % 26);
  std::string corrupt = v2;
  // Flips one bit in the middle, turning '2' into '3' at byte 150000. The length stays 300000, so
  // only the hash gives it away.
  corrupt[corrupt.size() / 2] ^= 0x01;
  enum class Fault { Cut, Stall, Corrupt, WrongMd5, NotFound, ServerError, KillBeforePublish };
  struct Case {
    std::string name;
    Fault fault;
    // For a cut or a stall, the number of body bytes sent before it; the other faults ignore it.
    // 299999 leaves a single byte missing.
    size_t at = 0;
  } cases[] = {
      {"cut at 0", Fault::Cut, 0},
      {"cut at 1", Fault::Cut, 1},
      {"cut mid-body", Fault::Cut, 150000},
      {"cut one byte short", Fault::Cut, 299999},
      {"stall", Fault::Stall, 1024},
      {"one corrupt byte", Fault::Corrupt},
      {"wrong md5 in the list", Fault::WrongMd5},
      {"404", Fault::NotFound},
      {"500", Fault::ServerError},
      {"kill between verify and publish", Fault::KillBeforePublish},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ResourcesUpdateManager::ResetForTests();
    DownloadManager::ResetForTests();
    HaveLocal({{"assets/resource/lua/gamelua.ab", v1}});
    // The increment comes with the second name, so both get the same number: bad0 with good0, then
    // bad1 with good1. Fresh versions keep a faulty handler from answering the healthy run.
    const std::string bad = "bad" + std::to_string(n), good = "good" + std::to_string(n++);
    const std::string name = "assets/resource/lua/gamelua.ab";
    server.ServeBody(Path(bad, "assetbundles"), "manifest");
    // For WrongMd5 the size is right and the body is intact; only the listed hash differs, so the
    // bundle can never pass.
    server.ServeBody(Path(bad, "assets/filelist_inner.xml"),
                     c.fault == Fault::WrongMd5 ? "<FileList><files><file file=\"" + name + "\" md5=\"" + Md5("other") +
                                                      "\" size=\"300000\"/></files></FileList>"
                                                : ServerList({{name, v2}}));
    std::shared_ptr<engine::testing::Gate> stall;
    switch (c.fault) {
      // The repeat count is far above the attempts made while the test watches, so that no whole
      // body slips through.
      case Fault::Cut: server.ServeDropped(Path(bad, name), v2, c.at, 1000); break;
      case Fault::Stall: stall = server.ServeStalled(Path(bad, name), v2, c.at); break;
      case Fault::Corrupt: server.ServeBody(Path(bad, name), corrupt); break;
      case Fault::WrongMd5: server.ServeBody(Path(bad, name), v2); break;
      case Fault::NotFound:
        server.Script("GET", Path(bad, name), [](const httplib::Request&, httplib::Response& res) { res.status = 404; });
        break;
      case Fault::ServerError:
        server.Script("GET", Path(bad, name), [](const httplib::Request&, httplib::Response& res) { res.status = 500; });
        break;
      case Fault::KillBeforePublish: server.ServeBody(Path(bad, name), v2); break;
    }
    bool killed = false;
    if (c.fault == Fault::KillBeforePublish) {
      // The hook gets the verified temporary file and its final path; returning false keeps the
      // file from being moved. It refers to killed and name, which end with this case, and would
      // refuse the same bundle again, so it must be gone before the healthy run.
      hotupdate::PublishHookForTests() = [&](const std::string& temp, const std::string& final) {
        if (!final.ends_with(name)) return true;  // the manifest goes through
        // The verified file waits beside the final path, where nothing stands (the changed
        // bundle was rolled back, so the loader reads the in-package copy).
        EXPECT_TRUE(Read(temp) == v2);
        EXPECT_FALSE(fs::exists(final));
        killed = true;
        return false;
      };
    }
    GlobalConstants::ClientVersion = bad;
    Start();
    // Watch the persistent state while the faulty run goes on, then stop it ("kill").
    for (int i = 0; i < 300 && !killed; ++i) {
      Step(0.02);
      // The old bundle until the list arrives, then none (rolled back), then only the verified
      // new one.
      const std::string now = Read(Outer() / name);
      // Compared inside ASSERT_TRUE so that a failure prints the size and not up to 300000 bytes
      // of content.
      ASSERT_TRUE(now == v1 || now.empty() || now == v2) << "a partial or unverified file at the final path, size " << now.size();
      // A stalled transfer would not change any more, so watching ends once the server holds the
      // request and over 50 frames have been checked.
      if (stall && stall->waiting() > 0 && i > 50) break;
    }
    EXPECT_EQ(completions, 0);
    // Stands for the end of the process: what the managers hold in memory is dropped and the disk
    // stays as it is. Temporary files may remain at this point, which is why Leftovers is checked
    // only after the next run.
    ResourcesUpdateManager::ResetForTests();
    DownloadManager::ResetForTests();
    // The old bundle went with the roll-back and the new one never passed, so neither the file nor
    // a list entry may exist.
    EXPECT_FALSE(fs::exists(Outer() / name));
    EXPECT_TRUE(LocalList().empty());
    ExpectConsistent();

    // The next run, against a healthy server, ends with the new verified content.
    ServeVersion(good, {{name, v2}});
    GlobalConstants::ClientVersion = good;
    ASSERT_TRUE(RunToCompletion());
    completions = 0;
    EXPECT_EQ(Read(Outer() / name), v2);
    EXPECT_EQ(LocalList(), (std::vector<std::pair<std::string, std::string>>{{name, Md5(v2)}}));
    EXPECT_EQ(Leftovers(), 0);
  }
}

TEST_F(ResourcesUpdateManagerTest, CopyCodeResCopiesMissingCodeBundlesAndLeavesExistingOnes) {
  const fs::path inner = streaming() / "resource/android/assetbundles";
  Write(inner / "assets/resource/lua/gamelua.ab", "package lua");
  Write(inner / "assets/resource/configs/battle_project.ab", "package battle");
  // Stands for a bundle from an earlier hot update; copying the package's version over it would
  // undo that update.
  Write(Outer() / "assets/resource/lua/gamelua.ab", "updated lua");
  mgr().CopyCodeRes();
  EXPECT_EQ(Read(Outer() / "assets/resource/lua/gamelua.ab"), "updated lua");
  EXPECT_EQ(Read(Outer() / "assets/resource/configs/battle_project.ab"), "package battle");
  // One log line for each bundle copied, so the count of 0 for gamelua.ab shows it was skipped and
  // not copied and then restored.
  EXPECT_EQ(Logged("拷贝。" + (inner / "assets/resource/configs/battle_project.ab").string()), 1u);
  EXPECT_EQ(Logged("拷贝。" + (inner / "assets/resource/lua/gamelua.ab").string()), 0u);
  EXPECT_EQ(Leftovers(), 0);
  // A source that cannot be read copies nothing; the next start tries again.
  fs::remove(Outer() / "assets/resource/configs/battle_project.ab");
  fs::remove(inner / "assets/resource/configs/battle_project.ab");
  // With the target gone and the source gone too, the call must leave neither an empty target nor
  // a temporary file; either would stand in the way of a later copy or be taken for a bundle.
  mgr().CopyCodeRes();
  EXPECT_FALSE(fs::exists(Outer() / "assets/resource/configs/battle_project.ab"));
  EXPECT_EQ(Leftovers(), 0);
  // The keys are in mixed case, unlike the lower-case file names on disk, so a lookup has to use
  // this exact spelling.
  EXPECT_EQ(ResourcesUpdateManager::assetsName.count("GameLua"), 1u);
  EXPECT_EQ(ResourcesUpdateManager::assetsName.count("Battle_Project"), 1u);
}

}  // namespace
}  // namespace restest
