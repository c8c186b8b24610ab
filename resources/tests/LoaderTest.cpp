// The loader component: file routine (local and web), asset-manager completions, HTTP forms,
// time-out, late completions, contained writes and the "GameLua" probe.
#include <filesystem>

#include <httplib.h>

#include "engine/object/GameObject.h"
#include "engine/web/testing/TestHttpServer.h"
#include "resources/AssetRecords.h"
#include "resources/EncryptionStream.h"
#include "resources/FileUtils.h"
#include "resources/Loader.h"
#include "resources/ResourceManager.h"
#include "resources/ResourcesManager.h"
#include "resources/tests/BundleTestSupport.h"

using engine::testing::FramesUntil;
using engine::testing::TestHttpServer;
namespace fs = std::filesystem;

namespace {

// An asset loader whose handles the test finishes.
class HandLoader : public ResourcesLoaderBase {
 public:
  // Every asynchronous request in call order. A test completes one by filling in its asset and
  // changing its state.
  std::vector<Result> handles;
  void Init(const std::string&, const std::string&, int32_t) override {}
  std::shared_ptr<engine::AssetObject> LoadResources(const std::string&, const std::string&, const std::string&,
                                                     AssetLoadedEvents) override {
    return nullptr;
  }
  Result AsyncLoadResources(const std::string& rel, const std::string&, const std::string&, LoadPriority priority,
                            AssetLoadedEvents) override {
    auto h = std::make_shared<AsyncResourcesLoadResult>();
    h->m_relativeFile = rel;
    h->m_loadPriority = priority;
    // The handle starts out as loading and nothing here ever finishes it, so the request stays
    // open for as long as the test wants.
    h->m_state = AssetBundleLoadState::e_loading;
    handles.push_back(h);
    return h;
  }
  std::shared_ptr<engine::AssetObject> LoadSpriteFromAtlas(const std::string&, const std::string&, const std::string&,
                                                           AssetLoadedEvents) override {
    return nullptr;
  }
  Result AsyncLoadSpriteFromAtlas(const std::string& rel, const std::string& ext, const std::string&, LoadPriority p,
                                  AssetLoadedEvents e) override {
    // Takes the same route as other assets, so sprite requests also end up in handles.
    return AsyncLoadResources(rel, ext, "Sprite", p, e);
  }
  void UnloadResources(const std::shared_ptr<engine::AssetObject>&) override {}
  void UnloadBundleByName(const std::string&) override {}
  void OnUpdate() override { flushRecycled(); }
  void RecycleLoader(const Result& r) override { addToRecycle(r); }
  void Release() override {}
};

// Two different marker strings keep an entry without any data apart from one whose data lacks the
// id, and a failed comparison prints which it was.
std::string TextOf(const ResourceConfig& rc, const std::string& id) {
  auto* m = rc.dataMap();
  if (!m) return "<no data>";
  auto it = m->find(id);
  return it == m->end() ? "<absent>" : it->second.toString();
}

}  // namespace

class LoaderTest : public restest::ResTest {
 protected:
  void SetUp() override {
    restest::ResTest::SetUp();
    engine::AttachWebToEngine();
    ResourceManager::ResetForTests();
    // The flag is static and the first test leaves it true after its second pass, so it is put
    // back here and in TearDown.
    Loader::directRead = false;
    go = engine::GameObject::Create("Loader");
    loader = go->AddComponent<Loader>();
  }
  void TearDown() override {
    loader.reset();
    go.reset();
    FileUtils::WebPath.clear();
    Loader::directRead = false;
    // The probe test changes the static scramble key; this reset keeps that from reaching later
    // tests.
    StreamEncryption::ResetForTests();
    ResourceManager::ResetForTests();
    restest::ResTest::TearDown();
  }
  // The entry is not added to ResourceManager, so a test that later finds it there knows the
  // loader registered it. With the hash "h1", GameConfig is read as GameConfig.txt from the
  // package but as GameConfig_h1.txt from the web.
  std::shared_ptr<ResourceConfig> Entry(const std::string& id, const std::string& ext, LoadPathType path,
                                        const std::string& dir = "cfg/") {
    auto rc = std::make_shared<ResourceConfig>();
    rc->id = id;
    rc->path = dir;
    rc->extension = ext;
    rc->hash = "h1";
    rc->pathType = path;
    return rc;
  }
  bool RunUntilDone() {
    return FramesUntil([&] {
      // The result is dropped on purpose of the wait: only leaving Progress ends it. Success and
      // failure both count as done, so callers have to check State themselves.
      loader->IsTimeOut(Loader::kLoadTimeOut);
      return loader->State() != LoadState::Progress;
    });
  }

  std::shared_ptr<engine::GameObject> go;
  std::shared_ptr<Loader> loader;
};

TEST_F(LoaderTest, AnInPackageTextEndsWithContentAndDataOnEitherPlatformBranch) {
  Write(streaming() / "cfg/GameConfig.txt", "k=v");
  // Both read branches must give the same content and data for the same file, hence one body run
  // twice.
  for (bool direct : {false, true}) {
    Loader::directRead = direct;
    auto rc = Entry("GameConfig", ".txt", LoadPathType::StreamingAssetsPath);
    loader->Load(rc);
    EXPECT_EQ(loader->State(), LoadState::Progress);
    ASSERT_TRUE(RunUntilDone());
    EXPECT_EQ(loader->State(), LoadState::Success) << direct;
    EXPECT_EQ(loader->content.value_or(""), "k=v");
    EXPECT_EQ(TextOf(*rc, "GameConfig"), "k=v");
    loader->Clear();
    // Progress is also the state after Clear, so by itself it does not mean that a load is
    // running.
    EXPECT_EQ(loader->State(), LoadState::Progress);
    EXPECT_FALSE(loader->content);
  }
  // Each pass logs at least one start line, which makes two the minimum.
  EXPECT_GE(Logged("load resource start,url=" + (streaming() / "cfg/GameConfig.txt").string()), 2u);
}

TEST_F(LoaderTest, AMissingFileFailsWithItsUrlInTheLog) {
  auto rc = Entry("ResGroup", ".txt", LoadPathType::StreamingAssetsPath);
  loader->Load(rc);
  ASSERT_TRUE(RunUntilDone());
  EXPECT_EQ(loader->State(), LoadState::Fail);
  // The expected text stops at "error=", so the test does not depend on the wording of the error.
  EXPECT_EQ(Logged("load resource fail,url=" + (streaming() / "cfg/ResGroup.txt").string() + " error="), 1u);
}

TEST_F(LoaderTest, AWebTextHasContentButNoData) {
  TestHttpServer server;
  // The address is WebPath plus folder, id, hash and extension, so the served name must carry
  // "_h1".
  server.ServeBody("/cfg/ResGroup_h1.txt", "{}");
  FileUtils::WebPath = server.Url("/");
  auto rc = Entry("ResGroup", ".txt", LoadPathType::Web);
  loader->Load(rc);
  ASSERT_TRUE(RunUntilDone());
  EXPECT_EQ(loader->State(), LoadState::Success);
  EXPECT_EQ(loader->content.value_or(""), "{}");
  // Unlike the in-package text above, a web text leaves the entry's data unset; its owner has to
  // take the text from content.
  EXPECT_EQ(rc->dataMap(), nullptr);
}

TEST_F(LoaderTest, ABundleTransferCoversHalfTheProgressAndTheTimeOutRunsFromTheStart) {
  TestHttpServer server;
  auto gate = std::make_shared<engine::testing::Gate>();
  std::string body(4000, 'x');
  // The 4000 bytes go out in pieces of 1000, each waiting for the gate.
  server.ServeGated("/cfg/GameConfig_h1.ab", body, 1000, gate);
  FileUtils::WebPath = server.Url("/");
  auto rc = Entry("GameConfig", ".ab", LoadPathType::Web);
  loader->Load(rc);
  // Two of four pieces are half the transfer, and the transfer counts for half the progress: 0.5 *
  // 0.5 = 0.25. One piece would give only 0.125, so passing 0.2 proves that both arrived.
  gate->Open(2);
  ASSERT_TRUE(FramesUntil([&] {
    loader->IsTimeOut(Loader::kLoadTimeOut);
    return loader->Progress() > 0.2f;
  }));
  EXPECT_LE(loader->Progress(), 0.5f);
  EXPECT_FALSE(loader->IsTimeOut(Loader::kLoadTimeOut));
  gate->Open(1);
  // Moves the manual clock past the limit without waiting, right after another piece was let
  // through.
  clock().Advance(10.5);
  EXPECT_TRUE(loader->IsTimeOut(Loader::kLoadTimeOut));  // bytes still arriving do not extend it
  // IsTimeOut only reports. The load stays in Progress until its owner ends it with Close and
  // Clear.
  EXPECT_EQ(loader->State(), LoadState::Progress);
  loader->Close();
  loader->Clear();
  // Only three of the four pieces were released, so the response never completes; the loader gives
  // up the request before the gate is closed.
  gate->Close();
}

// A load that yields no asset is a failed load, never a loaded one.
TEST_F(LoaderTest, ANullSynchronousCodeBundleEndsInFailWithoutData) {
  auto rc = Entry("GameLua", ".ab", LoadPathType::StreamingAssetsPath);
  rc->assetType = AssetType::ExcelDataBytesFile;
  loader->Load(rc);
  // No frame has run since Load, so this failure is set within the call itself, unlike the loads
  // that need RunUntilDone.
  EXPECT_EQ(loader->State(), LoadState::Fail);
  EXPECT_EQ(rc->dataMap(), nullptr);
  EXPECT_EQ(Logged("资源加载失败: GameLua"), 1u);
}

TEST_F(LoaderTest, HttpRequestsPickFormThenGetThenRawPost) {
  TestHttpServer server;
  // GET and POST share one path but answer differently, so the reply alone shows which method was
  // used.
  server.Script("POST", "/p", [](const httplib::Request&, httplib::Response& res) { res.set_content("posted", "text/plain"); });
  server.ServeBody("/p", "got", "text/plain");
  auto form = std::make_shared<engine::WebForm>();
  form->AddField("a", "1");
  struct Case {
    std::shared_ptr<const engine::WebForm> form;
    std::optional<std::string> body;
    std::string method, sentBody, reply;
  } cases[] = {
      {form, std::string("raw"), "POST", "a=1", "posted"},
      {nullptr, std::string(""), "GET", "", "got"},
      {nullptr, std::string("raw"), "POST", "raw", "posted"},
  };
  for (const auto& c : cases) {
    auto data = std::make_shared<HttpData>();
    // The query string is there for the log checks below: it must not show up in any log line, and
    // the success lines end at the path.
    data->url = server.Url("/p?token=secret");
    data->form = c.form;
    data->bodyData = c.body;
    data->headerDic = HttpHeaders{{"X-Test", "yes"}};
    loader->Load(data);
    ASSERT_TRUE(RunUntilDone());
    EXPECT_EQ(loader->State(), LoadState::Success);
    EXPECT_EQ(loader->content.value_or(""), c.reply);
    auto reqs = server.requests();
    ASSERT_FALSE(reqs.empty());
    // One server collects the requests of all passes, so the latest one belongs to this case.
    EXPECT_EQ(reqs.back().method, c.method);
    EXPECT_EQ(reqs.back().body, c.sentBody);
    if (c.sentBody == "raw") {
      EXPECT_EQ(reqs.back().header("x-test"), "yes");
    }
    loader->Clear();
  }
  EXPECT_EQ(Logged("secret"), 0u);
  // One success line for each of the three cases.
  EXPECT_EQ(Logged("http request success,url=" + server.Url("/p")), 3u);
}

TEST_F(LoaderTest, AFailedHttpRequestEndsInFail) {
  TestHttpServer server;
  auto data = std::make_shared<HttpData>();
  // The server has no answer set up for this path, so the request itself fails.
  data->url = server.Url("/missing");
  loader->Load(data);
  ASSERT_TRUE(RunUntilDone());
  EXPECT_EQ(loader->State(), LoadState::Fail);
  EXPECT_EQ(Logged("http request fail,url=" + server.Url("/missing") + " error="), 1u);
}

TEST_F(LoaderTest, ALateCompletionAfterClearDoesNotTouchTheNextRequest) {
  auto assets = std::make_shared<HandLoader>();
  ResourcesManager::instance().SetLoader(assets);
  // An asset-manager load that the owner gives up ...
  auto first = Entry("late_asset", ".prefab", LoadPathType::StreamingAssetsPath);
  first->assetType = AssetType::ExcelDataBytesFile;
  loader->Load(first);
  ASSERT_EQ(assets->handles.size(), 1u);
  // The handle in the asset loader is still loading at this point; Close and Clear make the loader
  // give up its interest in it.
  loader->Close();
  loader->Clear();
  // ... while the next request (a web text held back by the server) is running.
  TestHttpServer server;
  auto gate = std::make_shared<engine::testing::Gate>();
  // No piece is released yet, so the second request is certain to be running while the first one's
  // handle completes.
  server.ServeGated("/cfg/GameConfig_h1.txt", "abcd", 2, gate);
  FileUtils::WebPath = server.Url("/");
  auto second = Entry("GameConfig", ".txt", LoadPathType::Web);
  loader->Load(second);
  // The asset is set before the state, so that whoever sees the loaded state also finds the asset.
  assets->handles[0]->m_asset = std::make_shared<engine::TextAsset>("late_asset", restest::B("x"),
                                                                   engine::bundle::TextEncoding::Utf8);
  assets->handles[0]->m_state = AssetBundleLoadState::e_loaded;
  // Several rounds of manager update and frame give the old completion every chance to arrive.
  for (int i = 0; i < 5; ++i) {
    ResourcesManager::instance().OnUpdate();
    Frame();
  }
  // Had the old completion been accepted, the loader would have left Progress here or the first
  // entry would have data.
  EXPECT_EQ(loader->State(), LoadState::Progress);
  EXPECT_EQ(first->dataMap(), nullptr);
  // "abcd" goes out in pieces of two bytes, so two openings release all of it.
  gate->Open(2);
  ASSERT_TRUE(RunUntilDone());
  EXPECT_EQ(loader->State(), LoadState::Success);
  EXPECT_EQ(loader->content.value_or(""), "abcd");
  gate->Close();
}

TEST_F(LoaderTest, SavedTextsArePublishedInThePersistentFolderAndRegistered) {
  Write(streaming() / "GameConfig.txt", "saved");
  auto rc = Entry("GameConfig", ".txt", LoadPathType::StreamingAssetsPath, "./");
  rc->isSave = true;
  loader->Load(rc);
  ASSERT_TRUE(RunUntilDone());
  EXPECT_EQ(loader->State(), LoadState::Success);
  // The flag is cleared once the file is written, so loading the same entry again does not ask for
  // another write.
  EXPECT_FALSE(rc->isSave);
  // The source name has no hash but the saved name does, in line with how persistent paths are
  // built.
  EXPECT_EQ(Read(persistent / "GameConfig_h1.txt"), "saved");
  // The content goes to a ".tmp" name first and is then moved to its final one, so none may be
  // left behind.
  EXPECT_FALSE(fs::exists(persistent / "GameConfig_h1.txt.tmp"));
  EXPECT_EQ(Logged("write file GameConfig.txt success."), 1u);
  auto reg = ResourceManager::Instance().Find("GameConfig");
  ASSERT_TRUE(reg);
  EXPECT_EQ(reg->pathType, LoadPathType::PersistentDataPath);
}

TEST_F(LoaderTest, ASavedTextWithAnEscapingFolderIsNotWrittenButStillLoads) {
  // The entry's folder is used both for reading and for saving, so the source has to sit one level
  // above the package folder too.
  Write(streaming() / "../GameConfig.txt", "x");
  auto rc = Entry("GameConfig", ".txt", LoadPathType::StreamingAssetsPath, "../");
  rc->isSave = true;
  loader->Load(rc);
  ASSERT_TRUE(RunUntilDone());
  EXPECT_EQ(Logged("write file GameConfig.txt fail."), 1u);
  EXPECT_FALSE(fs::exists(root / "GameConfig_h1.txt"));
  // A refused write also skips the registration; otherwise the entry would point to a persistent
  // file that does not exist.
  EXPECT_FALSE(ResourceManager::Instance().Find("GameConfig"));
}

TEST_F(LoaderTest, ContainedWritesRefuseEscapingNamesAndPublishNestedOnes) {
  const std::string base = persistent.string();
  // In "a/../../x" the first ".." only cancels "a" and the second one leaves the base. The
  // backslash form is refused although it would resolve to "x" inside the base, and an empty name
  // has no file to write.
  for (const char* bad : {"../x", "/x", "a/../../x", "a\\..\\x", ""}) {
    EXPECT_FALSE(WriteContainedFile(base, bad, "evil")) << bad;
  }
  EXPECT_FALSE(fs::exists(root / "x"));
  // A file of that name may exist on the machine for other reasons, so only one holding the
  // refused content counts. The existence check comes first so that a missing file is not read.
  EXPECT_FALSE(fs::exists("/x") && Read("/x") == "evil");
  // The test does not create bundles/ui, so the write has to make the folders in between.
  EXPECT_TRUE(WriteContainedFile(base, "bundles/ui/main_abc.ab", "ok"));
  EXPECT_EQ(Read(persistent / "bundles/ui/main_abc.ab"), "ok");
  EXPECT_TRUE(WriteContainedFile(base, "./top.txt", "t"));
  EXPECT_EQ(Read(persistent / "top.txt"), "t");
  // A leftover temporary that is a link to a file outside is replaced, never written through.
  Write(root / "outside.txt", "keep");
  // The link sits at the very name the write of link.txt uses for its temporary. Writing through
  // it would replace "keep" in the outside file.
  fs::create_symlink(root / "outside.txt", persistent / "link.txt.tmp");
  EXPECT_TRUE(WriteContainedFile(base, "link.txt", "new"));
  EXPECT_EQ(Read(root / "outside.txt"), "keep");
  EXPECT_EQ(Read(persistent / "link.txt"), "new");
}

TEST_F(LoaderTest, AWebPackWritesOnlyContainedItemsAndRegistersThem) {
  // Targets are folder, id and extension, giving "p/good.txt" and "../x.txt"; the second one
  // leaves the persistent folder. The bundle holds the contents under id and extension alone.
  nlohmann::ordered_json manifest{{"datas",
                                   {{{"id", "good"}, {"path", "p/"}, {"extension", ".txt"}, {"size", 1}, {"hash", "g"}},
                                    {{"id", "x"}, {"path", "../"}, {"extension", ".txt"}, {"size", 1}, {"hash", "x"}}}}};
  auto bytes = engine::bundle::WriteBundle(
      {restest::EntryInput{"manifest", restest::AssetKind::Data, engine::bundle::TextEncoding::Utf8, "AssetPack",
                           restest::B(manifest.dump())},
       restest::TextEntry("good.txt", "G"), restest::TextEntry("x.txt", "X")});
  TestHttpServer server;
  // Built from an iterator range, so zero bytes in the bundle do not cut the body short.
  server.ServeBody("/cfg/ResGroup_h1.ab", std::string(bytes.begin(), bytes.end()));
  FileUtils::WebPath = server.Url("/");
  auto rc = Entry("ResGroup", ".ab", LoadPathType::Web);
  rc->isPack = true;
  loader->Load(rc);
  ASSERT_TRUE(RunUntilDone());
  // One refused item does not fail the pack: it is logged and left unregistered while the others
  // are still written.
  EXPECT_EQ(loader->State(), LoadState::Success);
  EXPECT_EQ(Read(persistent / "p/good.txt"), "G");
  EXPECT_FALSE(fs::exists(root / "x.txt"));
  EXPECT_EQ(Logged("write file p/good.txt success."), 1u);
  EXPECT_EQ(Logged("write file ../x.txt fail."), 1u);
  EXPECT_TRUE(ResourceManager::Instance().Find("good"));
  EXPECT_FALSE(ResourceManager::Instance().Find("x"));
}

TEST_F(LoaderTest, ALocalObjectBundleReadsItsListedAssetsUpToFullProgress) {
  // The manifest names the assets to read. Both end up in the data map and the manifest itself
  // does not, which is why the size is 2.
  nlohmann::ordered_json manifest{{"datas", {{{"name", "one"}}, {{"name", "two"}}}}};
  auto bytes = engine::bundle::WriteBundle(
      {restest::EntryInput{"manifest", restest::AssetKind::Data, engine::bundle::TextEncoding::Utf8, "AssetAB",
                           restest::B(manifest.dump())},
       restest::TextEntry("one", "1"), restest::TextEntry("two", "2")});
  Write(streaming() / "cfg/GameConfig.ab", bytes);
  auto rc = Entry("GameConfig", ".ab", LoadPathType::StreamingAssetsPath);
  rc->resType = ResourceType::Object;
  loader->Load(rc);
  ASSERT_TRUE(RunUntilDone());
  EXPECT_EQ(loader->State(), LoadState::Success);
  ASSERT_NE(rc->dataMap(), nullptr);
  EXPECT_EQ(rc->dataMap()->size(), 2u);
  EXPECT_TRUE(rc->HasResource("one"));
  // A finished local object bundle reaches the full 1.0, while a web bundle's transfer alone stops
  // at 0.5.
  EXPECT_FLOAT_EQ(loader->Progress(), 1.0f);
}

TEST_F(LoaderTest, TheGameLuaProbeFollowsTheConfiguredScrambleKey) {
  auto plain = engine::bundle::WriteBundle({restest::TextEntry("a.lua", "print(1)")});
  // The first pass uses the key already in force, the second a different one, so markers fixed for
  // a single key would fail.
  for (uint32_t key : {StreamEncryption::encryKey(), 0x0BADF00Du}) {
    StreamEncryption::SetEncryKey(key);
    // Scrambling works in place, so a copy is used and the plain bytes stay intact for the next
    // pass.
    auto scrambled = plain;
    restest::ScrambleInPlace(scrambled, key);
    // Read after the key is set, because the expected leading bytes depend on it.
    const auto m = Loader::Markers();
    EXPECT_EQ(m.scrambled[0], scrambled[0]);
    EXPECT_EQ(m.scrambled[1], scrambled[1]);
    EXPECT_TRUE(Loader::IsPlainGameLua(std::string(plain.begin(), plain.begin() + 5)));
    EXPECT_FALSE(Loader::IsPlainGameLua(std::string(scrambled.begin(), scrambled.begin() + 5)));
  }
  // A single byte is too short to decide on and must give false, not a read past the end.
  EXPECT_FALSE(Loader::IsPlainGameLua("G"));
}

TEST_F(LoaderTest, AssetUrlsFollowThePathType) {
  auto rc = Entry("a", ".ab", LoadPathType::StreamingAssetsPath, "d/");
  // Package files carry no hash in their name and no scheme in front; persistent and web names
  // both get "_h1".
  EXPECT_EQ(Loader::GetAssetUrl(*rc), streaming().string() + "/d/a.ab");
  rc->pathType = LoadPathType::PersistentDataPath;
  EXPECT_EQ(Loader::GetAssetUrl(*rc), "file://" + persistent.string() + "/d/a_h1.ab");
  FileUtils::WebPath = "http://cdn.invalid/";
  rc->pathType = LoadPathType::Web;
  EXPECT_EQ(Loader::GetAssetUrl(*rc), "http://cdn.invalid/d/a_h1.ab");
  rc->pathType = LoadPathType::WebDownload;
  // WebDownload has no address of its own here and yields an empty string.
  EXPECT_EQ(Loader::GetAssetUrl(*rc), "");
}
