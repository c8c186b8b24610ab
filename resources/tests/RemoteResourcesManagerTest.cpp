// The on-demand remote bundles: reading "filelist_add.xml" and "local_filelist.xml", the
// download requests, and the download routine against a loopback content server through the
// download queue, with the manual clock.
#include "resources/update/RemoteResourcesManager.h"

#include <httplib.h>

#include <gtest/gtest.h>

#include "core/HashUtils.h"
#include "engine/object/GameObject.h"
#include "engine/web/WebConfig.h"
#include "engine/web/WebDriver.h"
#include "engine/web/testing/TestHttpServer.h"
#include "resources/update/DownloadManager.h"
#include "resources/update/GameUpdateManager.h"
#include "resources/update/GlobalConstants.h"
#include "resources/tests/ResTestSupport.h"
#include "engine/testing/RandomInputs.h"
#include "resources/fuzz/UpdateFuzz.h"

namespace restest {
namespace {

using engine::testing::FramesUntil;
using engine::testing::TestHttpServer;

// Hashes the text's bytes, which gives the value a list has to carry for a bundle served with that
// body.
std::string Md5(const std::string& s) { return HashUtils::MD5(std::span<const uint8_t>(B(s))); }

// "{md5:name}" in a list text becomes the MD5 of that bundle's served body.
std::string Body(const std::string& ab) { return "bundle bytes of " + ab; }
// Replaces markers until none is left; a digest holds no marker, so the search from the start
// ends. For "{md5:a.ab}" at 0 the brace closes at 9: the name is the 4 characters from 5, and all
// 10 are replaced. A marker must have its closing brace.
std::string WithMd5s(std::string text) {
  for (size_t at; (at = text.find("{md5:")) != std::string::npos;) {
    size_t end = text.find('}', at);
    text.replace(at, end - at + 1, Md5(Body(text.substr(at + 5, end - at - 5))));
  }
  return text;
}

class RemoteResourcesTest : public ResTest {
 protected:
  // The singletons are reset before the new root and the event handler are put in place, so each
  // test starts without lists, requests or versions from the one before. The root's host component
  // is what runs the download routine.
  void SetUp() override {
    ResTest::SetUp();
    engine::AttachWebToEngine();
    DownloadManager::ResetForTests();
    RemoteResourcesManager::ResetForTests();
    GameUpdateManager::ResetForTests();
    GlobalConstants::ResetForTests();
    game = engine::GameObject::Create("Game");
    gameRoot = std::make_shared<coretest::FakeRoot>();
    gameRoot->host = game->AddComponent<engine::MonoBehaviour>();
    Services::SetRoot(gameRoot);
    // The event list is static while the handler captures this fixture, so the handler must not be
    // called once the test is over.
    RemoteResourcesManager::OnClientStartDownLoad.push_back([this] { ++startEvents; });
  }
  void TearDown() override {
    // Routines go first: a download routine still waiting works on the managers that are reset
    // next.
    engine::Routines::ResetForTests();
    DownloadManager::ResetForTests();
    RemoteResourcesManager::ResetForTests();
    GameUpdateManager::ResetForTests();
    GlobalConstants::ResetForTests();
    ResTest::TearDown();
  }

  RemoteResourcesManager& mgr() { return RemoteResourcesManager::Instance(); }
  fs::path outer() { return fs::path(paths().outerResourcesPath); }
  fs::path localList() { return fs::path(paths().localFileList); }
  std::string addr() const { return server.Url("/cdn/"); }
  void Serve(const std::string& ab) { server.ServeBody("/cdn/" + ab, Body(ab)); }
  // Counts requests for the bundle's path, whether or not they succeeded, so retries show up as
  // extra transfers.
  size_t Transfers(const std::string& ab) const { return server.requestCount("/cdn/" + ab); }

  void StartRoutine() { gameRoot->host->StartCoroutine(mgr().DownLoadWork()); }
  // Frames with the download queue's tick in each, until pred holds.
  bool RunUntil(const std::function<bool()>& pred) {
    // The condition is tested before the tick, so nothing more is started once it holds, and again
    // after it, so a result of this tick is seen in the same frame.
    return FramesUntil([&] {
      if (pred()) return true;
      DownloadManager::Instance().OnUpdate();
      return pred();
    });
  }
  // Runs a fixed number of frames with no condition, which suits checks that something does not
  // happen.
  void RunFrames(int n) {
    for (int i = 0; i < n; ++i) {
      engine::WebDriver::Instance().Wait(2);
      DownloadManager::Instance().OnUpdate();
      Frame();
    }
  }
  std::vector<std::string> Queue(const std::deque<std::string>& q) { return {q.begin(), q.end()}; }
  // The pairs come in the order in which the bundles were recorded, so tests can read the download
  // order from them.
  std::vector<std::pair<std::string, std::string>> Local() {
    return {mgr()._localRemoteABFileToMd5.begin(), mgr()._localRemoteABFileToMd5.end()};
  }
  // Builds the exact text the manager writes, down to the indentation and the space before the
  // closing slash, because tests compare the saved file as a whole. Names and digests are put in
  // unescaped.
  static std::string LocalListText(const std::vector<std::pair<std::string, std::string>>& files) {
    std::string s = "<FileList>\n";
    for (const auto& [f, m] : files) s += "  <file filename=\"" + f + "\" md5=\"" + m + "\" />\n";
    return s + "</FileList>\n";
  }

  TestHttpServer server;
  std::shared_ptr<engine::GameObject> game;
  std::shared_ptr<coretest::FakeRoot> gameRoot;
  // Rises when a list read has finished, from whichever source, so tests wait on it instead of on
  // the reply itself.
  int startEvents = 0;
};

// An "HD" entry, three "ADD" groups of orders 2, 1, 1 and the bundle MD5s.
const char* kList = R"(<?xml version="1.0"?>
<!-- server list -->
<FileList>
  <HD>
    <res relativeFile="assets/resource/ui/prefabs/heroinfo.prefab" remoteFile="assets/resource_add/hd/heroinfo.prefab">
      <dep ab="hd/heroinfo.ab"/>
      <dep ab="hd/shared.ab"/>
    </res>
  </HD>
  <Other><res relativeFile="ignored" remoteFile="ignored"/></Other>
  <ADD>
    <G2><res relativeFile="assets/c.prefab" remoteFile="add/c.prefab"><dep ab="add/c.ab"/></res></G2>
    <G1><res relativeFile="assets/a.prefab" remoteFile="add/a.prefab"><dep ab="add/a.ab"/><dep ab="add/a2.ab"/></res></G1>
    <X1>
      <res relativeFile="assets/b.prefab" remoteFile="add/b.prefab"><dep ab="add/b.ab"/></res>
      <res relativeFile="assets/empty.prefab" remoteFile="add/empty"/>
    </X1>
  </ADD>
  <fileToMd5>
    <file file="hd/heroinfo.ab" md5="{md5:hd/heroinfo.ab}"/>
    <file file="hd/shared.ab" md5="{md5:hd/shared.ab}"/>
    <file file="add/a.ab" md5="{md5:add/a.ab}"/>
    <file file="add/a2.ab" md5="{md5:add/a2.ab}"/>
    <file file="add/b.ab" md5="{md5:add/b.ab}"/>
    <file file="add/c.ab" md5="{md5:add/c.ab}"/>
  </fileToMd5>
</FileList>
)";

TEST_F(RemoteResourcesTest, ServerListMapsAssetsAndPlansGroupsByOrderThenDocumentOrder) {
  mgr()._localRemoteABFileToMd5.Set("add/a2.ab", Md5(Body("add/a2.ab")));  // present: not planned
  mgr().ReadFileListAdd(WithMd5s(kList));
  // The group of order 2 stands first in the document but is planned last; the two groups of order
  // 1 keep their document order, which gives a, b, c. HD bundles are not planned, as they are
  // fetched on request.
  EXPECT_EQ(Queue(mgr()._filesNeedDownLoad), (std::vector<std::string>{"add/a.ab", "add/b.ab", "add/c.ab"}));
  // Reading a list only plans. Bundles get into this second queue when an asset is asked for or
  // automatic download moves them.
  EXPECT_TRUE(mgr()._filesToDownLoad.empty());
  EXPECT_EQ(mgr().AssetNameToRemoteFile("assets/resource/ui/prefabs/heroinfo.prefab"),
            "assets/resource_add/hd/heroinfo.prefab");
  // Dependencies are filed under the remote file, not under the asset name, so a lookup by asset
  // takes two steps.
  EXPECT_EQ(mgr()._remoteFileToDepABs["assets/resource_add/hd/heroinfo.prefab"],
            (std::vector<std::string>{"hd/heroinfo.ab", "hd/shared.ab"}));
  EXPECT_EQ(mgr()._remoteFileToRelativeFile["add/b.prefab"], "assets/b.prefab");
  EXPECT_EQ(mgr()._remoteABFileToMd5["add/c.ab"], Md5(Body("add/c.ab")));
  EXPECT_FALSE(mgr().AssetNameToRemoteFile("ignored")) << "unknown sections are skipped";
  EXPECT_TRUE(mgr().IsHDResource("assets/resource/ui/prefabs/heroinfo.prefab"));
  EXPECT_FALSE(mgr().IsAddResource("assets/resource/ui/prefabs/heroinfo.prefab"));
  EXPECT_TRUE(mgr().IsAddResource("assets/b.prefab"));
  EXPECT_FALSE(mgr().IsHDResource("assets/nothing.prefab"));
  EXPECT_FALSE(mgr().IsAddResource("assets/nothing.prefab"));
}

TEST_F(RemoteResourcesTest, QueriesAnswerFromTheListsAndThePresentBundles) {
  mgr().ReadFileListAdd(WithMd5s(kList));
  // "x" is not the server's MD5. The queries below look only at whether a bundle is recorded;
  // differing digests are dealt with when the server list is read.
  mgr()._localRemoteABFileToMd5.Set("hd/heroinfo.ab", "x");
  EXPECT_TRUE(mgr().IsInLocal("add/empty")) << "an empty bundle list counts as present";
  EXPECT_FALSE(mgr().IsInLocal("add/none.prefab")) << "no bundle list: not present";
  EXPECT_FALSE(mgr().IsInLocal("assets/resource_add/hd/heroinfo.prefab")) << "one of two bundles missing";
  EXPECT_TRUE(mgr().NeedDownLoad("assets/resource/ui/prefabs/heroinfo.prefab"));
  EXPECT_FALSE(mgr().NeedDownLoad("assets/empty.prefab"));
  // An asset without a remote file belongs to the regular bundles, so there is nothing to fetch
  // for it.
  EXPECT_FALSE(mgr().NeedDownLoad("assets/regular.prefab"));
  mgr()._localRemoteABFileToMd5.Set("hd/shared.ab", "y");
  EXPECT_TRUE(mgr().IsInLocal("assets/resource_add/hd/heroinfo.prefab"));
  EXPECT_FALSE(mgr().NeedDownLoad("assets/resource/ui/prefabs/heroinfo.prefab"));
  EXPECT_TRUE(mgr().SingleRemoteAbFileIsInLocal("hd/shared.ab"));
  EXPECT_FALSE(mgr().SingleRemoteAbFileIsInLocal("add/b.ab"));

  struct Case {
    std::string asset;
    std::optional<std::string> ab, relative;
  };
  // The remote file loses its extension, and the bundle form then gets ".ab": "heroinfo.prefab"
  // gives "heroinfo.ab" and "heroinfo". An asset outside the lists gives no value rather than an
  // empty string.
  const Case cases[] = {
      {"assets/resource/ui/prefabs/heroinfo.prefab", "assets/resource_add/hd/heroinfo.ab",
       "assets/resource_add/hd/heroinfo"},
      {"assets/empty.prefab", "add/empty", "add/empty"},  // no ".": unchanged
      {"assets/regular.prefab", std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(mgr().AssetFileToRemoteFileAB(c.asset), c.ab) << c.asset;
    EXPECT_EQ(mgr().AssetFileToRemoteRelativeFile(c.asset), c.relative) << c.asset;
  }
  mgr()._downLoadServerAddr = "https://cdn.example/100/android/assetbundles/";
  // The URL is a plain join, so the server address must end with a slash; the save path below gets
  // its slash from the manager.
  EXPECT_EQ(mgr().getUrl("add/b.ab"), "https://cdn.example/100/android/assetbundles/add/b.ab");
  EXPECT_EQ(mgr().getSaveFile("add/b.ab"), paths().outerResourcesPath + "/add/b.ab");
}

TEST_F(RemoteResourcesTest, LocalListKeepsFirstOfDuplicatesAndServerMd5ChangesDeleteTheLocalBundle) {
  // The root element's name is not checked, and the second entry of hd/shared.ab is there to show
  // that the first MD5, "1", wins.
  Write(localList(), R"(<?xml version="1.0"?><Whatever><file filename="add/b.ab" md5="old"/><file filename="hd/shared.ab" md5="1"/><file filename="hd/shared.ab" md5="2"/></Whatever>)");
  Write(outer() / "add/b.ab", "stale");
  Write(outer() / "hd/shared.ab", Body("hd/shared.ab"));
  mgr().LoadLocalFileList();
  using Pairs = std::vector<std::pair<std::string, std::string>>;
  EXPECT_EQ(Local(), (Pairs{{"add/b.ab", "old"}, {"hd/shared.ab", "1"}}));
  EXPECT_EQ(Read(localList()), LocalListText({{"add/b.ab", "old"}, {"hd/shared.ab", "1"}}))
      << "rewritten without the duplicate, indented, without a declaration";

  // With this digest equal to the server's, add/b.ab is the one recorded bundle that differs in
  // the read below.
  mgr()._localRemoteABFileToMd5.Set("hd/shared.ab", Md5(Body("hd/shared.ab")));
  mgr().ReadFileListAdd(WithMd5s(kList));
  EXPECT_FALSE(fs::exists(outer() / "add/b.ab")) << "its server MD5 differs";
  EXPECT_TRUE(fs::exists(outer() / "hd/shared.ab"));
  EXPECT_EQ(Read(localList()), LocalListText({{"hd/shared.ab", Md5(Body("hd/shared.ab"))}}));
  // The deleted add/b.ab is back in the plan, in its usual place, since it no longer counts as
  // present. hd/shared.ab is absent because HD bundles are not planned.
  EXPECT_EQ(Queue(mgr()._filesNeedDownLoad), (std::vector<std::string>{"add/a.ab", "add/a2.ab", "add/b.ab", "add/c.ab"}));

  // A list that is not XML leaves the present bundles as they are.
  Write(localList(), "<FileList><file");
  // A fresh manager is needed here: otherwise the bundles recorded above would hide whether the
  // broken file added anything.
  RemoteResourcesManager::ResetForTests();
  mgr().LoadLocalFileList();
  EXPECT_TRUE(Local().empty());
  EXPECT_GT(Logged("local_filelist.xml is not readable"), 0u);
}

TEST_F(RemoteResourcesTest, MalformedGroupsAndRepeatedFilesAreSkippedAndTheReadGoesOn) {
  Write(paths().outerRootDir + "/filelist_add.xml", WithMd5s(R"(<FileList>
  <ADD>
    <G><res relativeFile="assets/g.prefab" remoteFile="add/g.prefab"><dep ab="add/g.ab"/></res></G>
    <Gx><res relativeFile="assets/h.prefab" remoteFile="add/h.prefab"><dep ab="add/h.ab"/></res></Gx>
    <G1>
      <res relativeFile="assets/a.prefab" remoteFile="add/a.prefab"><dep ab="add/a.ab"/></res>
      <res relativeFile="assets/a.prefab" remoteFile="add/other.prefab"><dep ab="add/other.ab"/></res>
      <res relativeFile="assets/a3.prefab" remoteFile="add/a.prefab"><dep ab="add/a3.ab"/></res>
      <res relativeFile="assets/b.prefab" remoteFile="add/b.prefab"><dep ab="add/b.ab"/></res>
    </G1>
  </ADD>
  <fileToMd5><file file="add/a.ab" md5="{md5:add/a.ab}"/><file file="add/a.ab" md5="second"/></fileToMd5>
</FileList>)"));
  // Reads the saved copy at once, without a request, and raises the start event before it returns.
  // The address is kept for the later bundle downloads.
  mgr().ReadLocalFileList(addr());
  EXPECT_EQ(startEvents, 1);
  EXPECT_EQ(Queue(mgr()._filesNeedDownLoad), (std::vector<std::string>{"add/a.ab", "add/b.ab"}));
  EXPECT_EQ(mgr().AssetNameToRemoteFile("assets/a.prefab"), "add/a.prefab") << "the first entry is kept";
  EXPECT_FALSE(mgr().AssetNameToRemoteFile("assets/a3.prefab"));
  EXPECT_FALSE(mgr().AssetNameToRemoteFile("assets/g.prefab"));
  EXPECT_FALSE(mgr().AssetNameToRemoteFile("assets/h.prefab"));
  EXPECT_EQ(mgr()._remoteABFileToMd5["add/a.ab"], Md5(Body("add/a.ab")));
  // One line for each skipped item: group G without a number, group Gx with a bad one, the
  // repeated asset a.prefab, the repeated remote file add/a.prefab and the second MD5 of add/a.ab.
  EXPECT_EQ(Logged("filelist_add.xml: "), 5u);
  EXPECT_EQ(mgr()._downLoadServerAddr, addr());

  // A second read without ClearData keeps the first values; after ClearData it reads afresh.
  mgr().ReadFileListAdd(R"(<FileList><HD><res relativeFile="assets/a.prefab" remoteFile="hd/new.prefab"/></HD></FileList>)");
  EXPECT_EQ(mgr().AssetNameToRemoteFile("assets/a.prefab"), "add/a.prefab");
  mgr().ClearData();
  mgr().ReadFileListAdd(R"(<FileList><HD><res relativeFile="assets/a.prefab" remoteFile="hd/new.prefab"/></HD></FileList>)");
  EXPECT_EQ(mgr().AssetNameToRemoteFile("assets/a.prefab"), "hd/new.prefab");
}

TEST_F(RemoteResourcesTest, ServerListFromTheCdnIsSavedAndItsVersionRecorded) {
  GlobalConstants::ClientVersion = "100";
  const std::string list = WithMd5s(kList);
  server.ServeBody("/cdn/assets/filelist_add.xml", list, "text/xml");
  // Only the request is sent here. The list's path below the address is fixed, and the version
  // string is recorded once the list has arrived.
  mgr().InitFileList(addr(), "7");
  EXPECT_EQ(startEvents, 0) << "the reply comes later";
  ASSERT_TRUE(FramesUntil([&] { return startEvents > 0; }));
  EXPECT_EQ(Read(paths().outerRootDir + "/filelist_add.xml"), list);
  EXPECT_EQ(GlobalConstants::FileListVersion, 7);
  // The list version 7 goes into the record's last field beside the client version set above, so
  // the saved record and the global value agree.
  EXPECT_EQ(Read(persistent / "MULVersionData.txt"), (VersionData{"100", 1, 1, 7}.ToJson()));
  EXPECT_EQ(Logged("Read FileList from cdn"), 1u);
  EXPECT_EQ(mgr().AssetNameToRemoteFile("assets/b.prefab"), "add/b.prefab");
  EXPECT_FALSE(mgr().exit);
  auto reqs = server.requests();
  ASSERT_EQ(reqs.size(), 1u);
  // Asks caches on the way to check with the origin first, so that an outdated list is not taken
  // for the new one.
  EXPECT_EQ(reqs[0].header("cache-control"), "no-cache");
}

TEST_F(RemoteResourcesTest, UnparsableListVersionKeepsTheVersionButStillReadsAndStarts) {
  server.ServeBody("/cdn/assets/filelist_add.xml", WithMd5s(kList), "text/xml");
  // A value other than the default shows below that the failed parse left the version alone
  // instead of resetting it.
  GlobalConstants::FileListVersion = 4;
  mgr().InitFileList(addr(), "abc");
  ASSERT_TRUE(FramesUntil([&] { return startEvents > 0; }));
  EXPECT_EQ(GlobalConstants::FileListVersion, 4);
  EXPECT_FALSE(fs::exists(persistent / "MULVersionData.txt")) << "the record is not saved";
  EXPECT_EQ(Logged("file list version 'abc'"), 1u);
  EXPECT_EQ(mgr().AssetNameToRemoteFile("assets/b.prefab"), "add/b.prefab");
  EXPECT_TRUE(fs::exists(paths().outerRootDir + "/filelist_add.xml"));
}

TEST_F(RemoteResourcesTest, FailedListRequestsReadTheSavedOrInPackageCopy) {
  const std::string packaged = R"(<FileList><HD><res relativeFile="assets/p.prefab" remoteFile="hd/p.prefab"/></HD></FileList>)";
  const std::string saved = R"(<FileList><HD><res relativeFile="assets/s.prefab" remoteFile="hd/s.prefab"/></HD></FileList>)";
  // At first the package holds the only local copy. The saved copy added later names a different
  // asset, so the lookups tell which of the two was read.
  Write(fs::path(paths().innerResourcesPath) / "assets/filelist_add.xml", packaged);
  server.Script("GET", "/cdn/assets/filelist_add.xml", [](const httplib::Request&, httplib::Response& res) {
    res.status = 404;
    res.set_content("missing", "text/plain");
  });
  GlobalConstants::FileListVersion = 3;

  mgr().InitFileList(addr(), "9");
  ASSERT_TRUE(FramesUntil([&] { return startEvents == 1; }));
  EXPECT_EQ(mgr().AssetNameToRemoteFile("assets/p.prefab"), "hd/p.prefab") << "no saved copy: the package's";
  EXPECT_EQ(Logged("Read FileList from local because net 404"), 1u);
  // Version "9" is not recorded, because the list in use did not come from the server.
  EXPECT_EQ(GlobalConstants::FileListVersion, 3);

  // Both copies exist from here on, and the saved one is preferred to the package's.
  Write(paths().outerRootDir + "/filelist_add.xml", saved);
  mgr().ClearData();
  mgr().InitFileList(server.Url("/nothing-listens-here/"), "9");  // 404 too, served by the same server
  ASSERT_TRUE(FramesUntil([&] { return startEvents == 2; }));
  EXPECT_EQ(mgr().AssetNameToRemoteFile("assets/s.prefab"), "hd/s.prefab");

  // A request that never completes ends at the 10 s limit as a network failure.
  auto gate = server.ServeStalled("/stall/assets/filelist_add.xml", saved, 8);
  // Without this the asset from the previous read would still be known, and the last lookup would
  // prove nothing.
  mgr().ClearData();
  mgr().InitFileList(server.Url("/stall/"), "9");
  // The clock may move only once the server holds the request; otherwise the time could run out
  // before the stall begins.
  ASSERT_TRUE(FramesUntil([&] { return gate->waiting() > 0; }));
  // At most 50 frames of 0.25 s make 12.5 s on the manual clock, enough to pass the 10 s limit.
  // The loop stops as soon as the start event comes.
  for (int i = 0; i < 50 && startEvents == 2; ++i) {
    engine::WebDriver::Instance().Wait(2);
    Frame(0.25);
  }
  EXPECT_EQ(startEvents, 3);
  // The timeout logs its own line and then takes the same way to the local copy as other network
  // failures.
  EXPECT_EQ(Logged("FileListCallBack--------------timeout"), 1u);
  EXPECT_EQ(Logged("Read FileList from local because net ConnectionError"), 1u);
  EXPECT_EQ(mgr().AssetNameToRemoteFile("assets/s.prefab"), "hd/s.prefab");
  EXPECT_GE(clock().Now(), 10.0);
}

TEST_F(RemoteResourcesTest, ListRequestVerifiesTheServerCertificate) {
  // With the test authority accepted, the host name is the one thing left that can make the first
  // server's certificate fail.
  engine::WebConfig::SetExtraCaFile(engine::testing::TestCerts::CaFile());
  TestHttpServer wrongHost(TestHttpServer::Tls::WrongHost);
  wrongHost.ServeBody("/cdn/assets/filelist_add.xml", R"(<FileList><HD><res relativeFile="assets/x.prefab" remoteFile="hd/x.prefab"/></HD></FileList>)");
  mgr().InitFileList(wrongHost.Url("/cdn/"), "2");
  ASSERT_TRUE(FramesUntil([&] { return startEvents == 1; }));
  // The start event came although no list could be read: there is no local copy either, so the
  // asset stays unknown.
  EXPECT_FALSE(mgr().AssetNameToRemoteFile("assets/x.prefab"));
  EXPECT_EQ(Logged("Read FileList from local because net ConnectionError"), 1u);

  TestHttpServer good(TestHttpServer::Tls::Good);
  good.ServeBody("/cdn/assets/filelist_add.xml", R"(<FileList><HD><res relativeFile="assets/x.prefab" remoteFile="hd/x.prefab"/></HD></FileList>)");
  mgr().InitFileList(good.Url("/cdn/"), "2");
  ASSERT_TRUE(FramesUntil([&] { return startEvents == 2; }));
  EXPECT_EQ(mgr().AssetNameToRemoteFile("assets/x.prefab"), "hd/x.prefab");
}

TEST_F(RemoteResourcesTest, RequestsAreSharedPerRemoteFileAndPutTheirBundlesFirst) {
  mgr().ReadFileListAdd(R"(<FileList>
    <HD>
      <res relativeFile="assets/one.prefab" remoteFile="hd/pack.prefab"><dep ab="hd/x.ab"/><dep ab="hd/y.ab"/><dep ab="hd/z.ab"/></res>
      <res relativeFile="assets/two.prefab" remoteFile="hd/two.prefab"><dep ab="hd/w.ab"/></res>
    </HD>
    <ADD><G1><res relativeFile="assets/bg.prefab" remoteFile="add/bg.prefab"><dep ab="add/bg.ab"/></res></G1></ADD>
  </FileList>)");
  // It is put in by hand because the reader skips a second entry with the same remote file.
  mgr()._relativeFileToRemoteFile.emplace("assets/three.prefab", "hd/pack.prefab");  // a second asset of the file
  mgr()._localRemoteABFileToMd5.Set("hd/y.ab", "present");
  mgr()._filesToDownLoad.push_back("add/bg.ab");  // a background bundle already moved

  auto a = mgr().DownLoadFile("Resource/one", "assets/one.prefab", "GameObject", AssetLoadedEvents::e_HDHeroInfo);
  ASSERT_TRUE(a);
  EXPECT_EQ(a->m_state, DownloadState::None);
  EXPECT_EQ(a->m_remoteFile, "hd/pack.prefab");
  EXPECT_EQ(a->m_assetName, "assets/one.prefab");
  EXPECT_EQ(a->m_relativeFile, "Resource/one");
  EXPECT_EQ(a->m_assetType, "GameObject");
  EXPECT_EQ(a->m_msg, AssetLoadedEvents::e_HDHeroInfo);
  // hd/y.ab is already present, so the request does not wait for it.
  EXPECT_EQ(a->m_fileToDownLoad, (std::set<std::string>{"hd/x.ab", "hd/z.ab"}));
  // The request is found by its remote file, so another asset of the same pack gets the same
  // object, which keeps the names of the first caller.
  EXPECT_EQ(mgr().DownLoadFile("Resource/three", "assets/three.prefab", "GameObject", AssetLoadedEvents::none), a);
  auto b = mgr().DownLoadFile("Resource/two", "assets/two.prefab", "GameObject", AssetLoadedEvents::none);
  // Missing dependencies are pushed to the front one by one: x, then z gives z, x, bg, and the
  // later request puts w before them. What was asked for last comes first.
  EXPECT_EQ(Queue(mgr()._filesToDownLoad), (std::vector<std::string>{"hd/w.ab", "hd/z.ab", "hd/x.ab", "add/bg.ab"}));
  EXPECT_EQ(mgr()._abFileToRequset["hd/x.ab"].size(), 1u) << "a shared request waits once";
  EXPECT_FALSE(mgr().DownLoadFile("Resource/regular", "assets/regular.prefab", "GameObject", AssetLoadedEvents::none));

  // The three-argument form names the asset with the bundle loader's rule and answers null
  // when the remote file is present.
  mgr()._relativeFileToRemoteFile.emplace("assets/resources/ui/four.prefab", "hd/empty.prefab");
  mgr()._remoteFileToDepABs["hd/empty.prefab"] = {};
  // "UI/Four" becomes "assets/resources/ui/four.prefab", in lower case. Its file has no bundles,
  // which counts as present, so no request is made.
  EXPECT_FALSE(mgr().DownLoadFile("UI/Four", ".prefab", "GameObject"));
  EXPECT_EQ(mgr().DownLoadFile("UI/Two", ".prefab", "GameObject"), nullptr) << "not remote";
  mgr()._relativeFileToRemoteFile.emplace("assets/resources/ui/five.prefab", "hd/two.prefab");
  // This asset shares hd/two.prefab with the request still open from above, so that request is
  // returned.
  EXPECT_EQ(mgr().DownLoadFile("UI/Five", ".prefab", "GameObject"), b);
}

TEST_F(RemoteResourcesTest, RegisterAttachesTheManagerToTheBundleLoader) {
  // Registration comes before Init, so that the loader set up there gets the manager.
  RemoteResourcesManager::Register();
  ResourcesManager::instance().Init(LoadAssetMode::LocalAssetBundle, paths().innerResourcesPath,
                                    paths().outerResourcesPath, 2);
  // The cast matters for comparing addresses: the interface part of the manager may lie at a
  // different address than the object itself.
  EXPECT_EQ(&ResourcesManager::instance().loader()->remoteResMgr(),
            static_cast<IRemoteResourcesManager*>(&mgr()));
}

// Serves each bundle of kList and reads the list.
class RemoteWorkTest : public RemoteResourcesTest {
 protected:
  // Address and list are ready before the routine starts, but no bundle is served yet. Each test
  // serves what it needs, and a bundle left out answers 404.
  void SetUp() override {
    RemoteResourcesTest::SetUp();
    mgr()._downLoadServerAddr = addr();
    mgr().ReadFileListAdd(WithMd5s(kList));
  }
  // Uses the asset name as the relative file too, since these tests look at the state of the
  // request and not at its names.
  std::shared_ptr<DownLoadRequest> Ask(const std::string& asset) {
    return mgr().DownLoadFile(asset, asset, "GameObject", AssetLoadedEvents::none);
  }
};

TEST_F(RemoteWorkTest, DownloadsVerifiesAndRecordsOnDemandBundles) {
  for (const char* ab : {"hd/heroinfo.ab", "hd/shared.ab", "add/a.ab", "add/a2.ab", "add/b.ab", "add/c.ab"}) Serve(ab);
  auto hero = Ask("assets/resource/ui/prefabs/heroinfo.prefab");
  ASSERT_TRUE(hero);
  StartRoutine();
  ASSERT_TRUE(RunUntil([&] { return hero->isDone(); }));
  EXPECT_EQ(hero->m_state, DownloadState::Succeed);
  // A bundle leaves this set when it is stored; the request succeeds once the set is empty and is
  // then dropped from both maps.
  EXPECT_TRUE(hero->m_fileToDownLoad.empty());
  EXPECT_TRUE(mgr()._downloadRequest.empty());
  EXPECT_TRUE(mgr()._abFileToRequset.empty());
  EXPECT_EQ(Read(outer() / "hd/heroinfo.ab"), Body("hd/heroinfo.ab"));
  EXPECT_EQ(Read(outer() / "hd/shared.ab"), Body("hd/shared.ab"));
  const std::vector<std::pair<std::string, std::string>> local = {{"hd/shared.ab", Md5(Body("hd/shared.ab"))},
                                                                  {"hd/heroinfo.ab", Md5(Body("hd/heroinfo.ab"))}};
  EXPECT_EQ(Local(), local) << "the last dependency is fetched first";
  EXPECT_EQ(Read(localList()), LocalListText(local));
  EXPECT_TRUE(mgr().IsInLocal("assets/resource_add/hd/heroinfo.prefab"));

  // Stored bundles are skipped without a transfer, also when listed twice.
  mgr()._filesToDownLoad = {"hd/shared.ab", "hd/heroinfo.ab", "hd/shared.ab"};
  // hd/shared.ab is queued twice, yet the transfer counts below stay at 1: a recorded bundle is
  // taken off the queue without a request.
  RunFrames(5);
  EXPECT_TRUE(mgr()._filesToDownLoad.empty());
  EXPECT_EQ(Transfers("hd/shared.ab"), 1u);
  EXPECT_EQ(Transfers("hd/heroinfo.ab"), 1u);

  // Background bundles never move while automatic download is off.
  RunFrames(20);
  EXPECT_EQ(Queue(mgr()._filesNeedDownLoad), (std::vector<std::string>{"add/a.ab", "add/a2.ab", "add/b.ab", "add/c.ab"}));
  EXPECT_EQ(Transfers("add/a.ab"), 0u);

  // With it on, they come one per pass in plan order; then Release ends the routine.
  mgr().enableAutoDownLoad(true);
  // The two HD bundles plus the four planned ones make 6. Background bundles are recorded after
  // the first two, hence the indexes 2 to 5 below.
  ASSERT_TRUE(RunUntil([&] { return mgr()._localRemoteABFileToMd5.size() == 6; }));
  EXPECT_EQ(Local()[2].first, "add/a.ab");
  EXPECT_EQ(Local()[5].first, "add/c.ab");
  // The routine is still there with both queues empty; it idles and waits for more work until
  // Release.
  EXPECT_EQ(engine::Routines::Count(gameRoot->host.get()), 1u);
  mgr().Release();
  RunFrames(2);
  EXPECT_EQ(engine::Routines::Count(gameRoot->host.get()), 0u);
}

TEST_F(RemoteWorkTest, TwoBundleRequestWaitsForBothAndFailsWithEither) {
  Serve("add/a2.ab");  // add/a.ab is not on the server (404)
  auto a = Ask("assets/a.prefab");
  StartRoutine();
  // add/a2.ab comes first (the last dependency is put in front) and arrives.
  ASSERT_TRUE(RunUntil([&] { return mgr()._localRemoteABFileToMd5.Contains("add/a2.ab"); }));
  EXPECT_EQ(a->m_state, DownloadState::None);
  // The stored bundle has left the set, but the request stays open until the other one is settled.
  EXPECT_EQ(a->m_fileToDownLoad, std::set<std::string>{"add/a.ab"});
  ASSERT_TRUE(RunUntil([&] { return a->isDone(); }));
  // One missing bundle fails the whole request. add/a2.ab stays recorded, so its transfer is not
  // lost.
  EXPECT_EQ(a->m_state, DownloadState::Fail);
  EXPECT_FALSE(mgr()._localRemoteABFileToMd5.Contains("add/a.ab"));
  EXPECT_FALSE(fs::exists(outer() / "add/a.ab"));
  EXPECT_TRUE(mgr()._downloadRequest.empty());

  // A later ask is a new request and tries again.
  server.ServeBody("/cdn/add/a.ab", Body("add/a.ab"));
  auto again = Ask("assets/a.prefab");
  ASSERT_NE(again, a);
  // The new request asks for add/a.ab alone, because the other dependency is already stored.
  EXPECT_EQ(again->m_fileToDownLoad, std::set<std::string>{"add/a.ab"});
  ASSERT_TRUE(RunUntil([&] { return again->isDone(); }));
  EXPECT_EQ(again->m_state, DownloadState::Succeed);
}

TEST_F(RemoteWorkTest, MismatchingBundleIsFetchedFourTimesThenItsRequestsFail) {
  std::string flipped = Body("add/b.ab");
  // Flipping one bit keeps the length the same, so the MD5 check is what has to notice the damage.
  flipped[3] ^= 0x01;
  server.ServeBody("/cdn/add/b.ab", flipped);
  Serve("add/c.ab");
  auto b = Ask("assets/b.prefab");
  auto c = Ask("assets/c.prefab");
  StartRoutine();
  ASSERT_TRUE(RunUntil([&] { return b->isDone() && c->isDone(); }));
  EXPECT_EQ(b->m_state, DownloadState::Fail);
  EXPECT_EQ(c->m_state, DownloadState::Succeed) << "the routine goes on with the next bundle";
  // One first transfer and three retries. A mismatching file is deleted after the last of them, so
  // it cannot pass for a stored bundle.
  EXPECT_EQ(Transfers("add/b.ab"), 4u);
  EXPECT_FALSE(fs::exists(outer() / "add/b.ab"));
  const std::string saved = paths().outerResourcesPath + "/add/b.ab";
  // The last failed check logs this line as well as the one about the limit, hence 4 and 1. The
  // wide comma belongs to the logged text and must match it exactly.
  EXPECT_EQ(Logged(saved + " MD5 is not match filelist， do download again"), 4u);
  EXPECT_EQ(Logged(saved + " MD5 is not match filelist, over max retry times"), 1u);
  EXPECT_FALSE(mgr()._localRemoteABFileToMd5.Contains("add/b.ab"));
  EXPECT_EQ(Read(localList()), LocalListText({{"add/c.ab", Md5(Body("add/c.ab"))}}));
}

TEST_F(RemoteWorkTest, UnreadableSavedFileCountsAsOneFailedCheck) {
  int reads = 0;
  RemoteResourcesManager::SetFileMd5ForTests([&](const std::string& path) -> std::string {
    // Only the first check throws. It has to count like a mismatch and lead to one more transfer,
    // not end the routine.
    if (++reads == 1) throw ScriptError("IOException", "Read error on file '" + path + "'.");
    return HashUtils::MD5(path);
  });
  Serve("add/b.ab");
  auto b = Ask("assets/b.prefab");
  StartRoutine();
  ASSERT_TRUE(RunUntil([&] { return b->isDone(); }));
  EXPECT_EQ(b->m_state, DownloadState::Succeed);
  EXPECT_EQ(Transfers("add/b.ab"), 2u);
  EXPECT_EQ(Logged("Read error on file"), 1u);
}

TEST_F(RemoteWorkTest, BundleMissingFromFileToMd5FailsItsRequestsAndTheRoutineGoesOn) {
  Serve("add/b.ab");
  Serve("add/c.ab");
  // The digest goes after the list has been read, so the bundle is still a known dependency but
  // has nothing to be checked against.
  mgr()._remoteABFileToMd5.erase("add/b.ab");
  auto b = Ask("assets/b.prefab");
  StartRoutine();
  ASSERT_TRUE(RunUntil([&] { return b->isDone(); }));
  EXPECT_EQ(b->m_state, DownloadState::Fail);
  // Fetching again could not supply the missing digest, so the request fails after one transfer
  // and the file is not kept.
  EXPECT_EQ(Transfers("add/b.ab"), 1u) << "no retries";
  EXPECT_FALSE(fs::exists(outer() / "add/b.ab"));
  EXPECT_EQ(Logged("is not listed in fileToMd5"), 1u);
  auto c = Ask("assets/c.prefab");
  ASSERT_TRUE(RunUntil([&] { return c->isDone(); }));
  EXPECT_EQ(c->m_state, DownloadState::Succeed);
}

TEST_F(RemoteWorkTest, NamesFromTheListNeverReachOutsideTheBundleFolder) {
  // These two files lie where "../../../victim.ab" and "../../victim.ab" would lead from the
  // bundle folder, so a write or a delete that got out would show in them.
  Write(root / "victim.ab", "keep");
  Write(persistent / "victim.ab", "keep");
  const std::vector<std::string> bad = {"../x.ab", "../../victim.ab", "/etc/x.ab", "a\\b.ab", "a/../../x.ab"};
  std::string deps, md5s;
  for (const auto& n : bad) {
    std::string esc = n;
    deps += "<dep ab=\"" + esc + "\"/>";
    // Each bad name gets a matching MD5, so its failure cannot be put down to a missing digest.
    md5s += "<file file=\"" + esc + "\" md5=\"" + Md5(Body(n)) + "\"/>";
  }
  Serve("add/deep/nested/ok.ab");
  mgr().ReadFileListAdd(R"(<FileList><HD><res relativeFile="assets/bad.prefab" remoteFile="hd/bad.prefab">)" + deps +
                        R"(</res><res relativeFile="assets/ok.prefab" remoteFile="hd/ok.prefab"><dep ab="add/deep/nested/ok.ab"/></res></HD><fileToMd5>)" +
                        md5s + R"(<file file="add/deep/nested/ok.ab" md5=")" + Md5(Body("add/deep/nested/ok.ab")) +
                        R"("/></fileToMd5></FileList>)");
  auto badReq = Ask("assets/bad.prefab");
  auto ok = Ask("assets/ok.prefab");
  StartRoutine();
  ASSERT_TRUE(RunUntil([&] { return badReq->isDone() && ok->isDone(); }));
  EXPECT_EQ(badReq->m_state, DownloadState::Fail);
  EXPECT_EQ(ok->m_state, DownloadState::Succeed);
  // A good name may go several folders deep, and the folders are created as needed.
  EXPECT_EQ(Read(outer() / "add/deep/nested/ok.ab"), Body("add/deep/nested/ok.ab"));
  EXPECT_EQ(server.requests().size(), 1u) << "only the good bundle is requested";
  EXPECT_FALSE(fs::exists(persistent / "android/x.ab"));
  EXPECT_FALSE(fs::exists(persistent / "x.ab"));
  // A name may be refused at more than one step, so the number of bad names is a lower bound.
  EXPECT_GE(Logged("refused file name"), bad.size());

  // Deletes named by the lists stay inside too.
  mgr().ClearData();
  mgr()._localRemoteABFileToMd5.Set("../../victim.ab", "old");
  mgr()._localRemoteABFileToMd5.Set("../../../victim.ab", "old");
  // "old" against "new" is the difference that makes the reader delete a local bundle, here with
  // paths that lead outside. The direct calls below try the same by the other way in.
  mgr().ReadFileListAdd(R"(<FileList><fileToMd5><file file="../../victim.ab" md5="new"/><file file="../../../victim.ab" md5="new"/></fileToMd5></FileList>)");
  mgr().DeleteLocalABFile("../../victim.ab");
  mgr().DeleteLocalABFile("../../../victim.ab");
  EXPECT_EQ(Read(root / "victim.ab"), "keep");
  EXPECT_EQ(Read(persistent / "victim.ab"), "keep");
}

// Bounded random-input run of the added file list reader (the libFuzzer program's entry):
// malformed lists and entries are skipped, nothing may escape.
TEST_F(RemoteResourcesTest, RandomAddedFileListsAreReadOrSkipped) {
  const std::vector<std::string> seeds = {
      R"(<FileList><HD><res relativeFile="assets/a.prefab" remoteFile="hd/a.prefab"><dep ab="hd/a.ab"/></res></HD>
<ADD><G1><res relativeFile="assets/b.prefab" remoteFile="add/b.prefab"><dep ab="add/b.ab"/></res></G1><G><x/></G></ADD>
<fileToMd5><file file="add/b.ab" md5="00"/></fileToMd5></FileList>)",
      R"(<?xml version="1.0"?><FileList><ADD><G2/><G0><res relativeFile="" remoteFile=""/></G0></ADD></FileList>)"};
  // The inputs are derived from the two seeds, a usual list and one with empty groups and names,
  // so many of them get past the XML parser to the entry checks.
  for (const auto& in : enginetest::RandomInputs(seeds, 2000, 22)) {
    // Prints the input with a failure, so that it can be turned into a test of its own.
    SCOPED_TRACE(in);
    EXPECT_NO_THROW(resfuzz::FileListAdd(reinterpret_cast<const uint8_t*>(in.data()), in.size()));
  }
}

}  // namespace
}  // namespace restest
