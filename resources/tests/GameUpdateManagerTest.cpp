#include "resources/update/GameUpdateManager.h"

#include <gtest/gtest.h>

#include "core/ConfigManager.h"
#include "core/HashUtils.h"
#include "core/GameUtilsScene.h"
#include "engine/object/TypeRegistry.h"
#include "resources/ABResourcesLoader.h"
#include "resources/AssetBundleLoader.h"
#include "engine/web/WebDriver.h"
#include "engine/web/testing/TestHttpServer.h"
#include "resources/update/DownloadManager.h"
#include "resources/update/GlobalConstants.h"
#include "resources/update/ResourcesUpdateManager.h"
#include "resources/tests/BundleTestSupport.h"
#include "engine/testing/RandomInputs.h"
#include "resources/fuzz/UpdateFuzz.h"

namespace {

using namespace restest;

// The platform fake with the SDK's analytics call recorded.
class AnalyticsPlatform : public coretest::FakePlatform {
 public:
  std::vector<std::string>* journal = nullptr;
  void SendCustomEventNew(const std::string& eventName, const std::string& other) override {
    journal->push_back("Event " + eventName + " " + other);
  }
};

class PosRow : public IConfig {
 public:
  void Init(const std::vector<std::string>&) override {}
};

class GameUpdateManagerTest : public BundleTest {
 protected:
  void SetUp() override {
    BundleTest::SetUp();
    GameUpdateManager::ResetForTests();
    GlobalConstants::ResetForTests();
    gameRoot = std::make_shared<coretest::FakeRoot>();
    Services::SetRoot(gameRoot);
    platform = std::make_shared<AnalyticsPlatform>();
    platform->journal = &gameRoot->journal;
    Services::SetPlatform(platform);
  }
  void TearDown() override {
    GameUpdateManager::ResetForTests();
    GlobalConstants::ResetForTests();
    GameUtils::ResetSceneServicesForTests();
    ConfigManager::ResetForTests();
    BundleTest::TearDown();
  }

  static std::string Record(const std::string& game, int a, int e, int f) {
    return VersionData{game, a, e, f}.ToJson();
  }
  void WritePackageRecord(const std::string& text) { Write(package / "StreamingAssets" / "MULVersionData.txt", text); }
  fs::path PersistentRecord() const { return persistent / "MULVersionData.txt"; }
  fs::path Outer() const { return fs::path(paths().outerRootDir); }
  static std::vector<int32_t> Versions() {
    return {GlobalConstants::AssetVersion, GlobalConstants::ExcelDataVersion, GlobalConstants::FileListVersion};
  }

  std::shared_ptr<coretest::FakeRoot> gameRoot;
  std::shared_ptr<AnalyticsPlatform> platform;
};

TEST_F(GameUpdateManagerTest, RecordIsCompactJsonInFieldOrderAndReadsMembersByName) {
  EXPECT_EQ(Record("100", 12, 3, 4), R"({"GameVersion":"100","AssetVersion":12,"ExcelDataVersion":3,"FileListVersion":4})");
  auto d = VersionData::FromJson(R"({ "FileListVersion": 4, "ExcelDataVersion": 3, "AssetVersion": -2, "GameVersion": "7", "x": 1 })");
  ASSERT_TRUE(d);
  EXPECT_EQ(d->GameVersion, "7");
  EXPECT_EQ(std::vector<int32_t>({d->AssetVersion, d->ExcelDataVersion, d->FileListVersion}),
            std::vector<int32_t>({-2, 3, 4}));
  for (const char* bad : {"", "garbage", "[]", "null", R"({"GameVersion":100,"AssetVersion":1,"ExcelDataVersion":1,"FileListVersion":1})",
                          R"({"GameVersion":"1","AssetVersion":"1","ExcelDataVersion":1,"FileListVersion":1})",
                          R"({"GameVersion":"1","AssetVersion":1.5,"ExcelDataVersion":1,"FileListVersion":1})",
                          R"({"GameVersion":"1","AssetVersion":2147483648,"ExcelDataVersion":1,"FileListVersion":1})",
                          R"({"GameVersion":"1","ExcelDataVersion":1,"FileListVersion":1})"})
    EXPECT_FALSE(VersionData::FromJson(bad)) << bad;
}

TEST_F(GameUpdateManagerTest, FirstRunWritesThePackageVersions) {
  WritePackageRecord(Record("100", 10, 3, 4));
  GameUpdateManager::ReadGameVersionConfig();
  EXPECT_EQ(GlobalConstants::ClientVersion, "100");
  EXPECT_EQ(Versions(), std::vector<int32_t>({10, 3, 4}));
  EXPECT_EQ(Read(PersistentRecord()), Record("100", 10, 3, 4));
  EXPECT_EQ(GameUpdateManager::desFile, PersistentRecord().string());
  EXPECT_FALSE(fs::exists(persistent / "MULVersionData.txt.tmp"));
}

TEST_F(GameUpdateManagerTest, SameClientVersionTakesThePersistentVersions) {
  WritePackageRecord(Record("100", 10, 3, 4));
  Write(PersistentRecord(), Record("100", 12, 5, 6));
  Write(Outer() / "filelist_update_inner.xml", "kept");
  GameUpdateManager::ReadGameVersionConfig();
  EXPECT_EQ(Versions(), std::vector<int32_t>({12, 5, 6}));
  EXPECT_EQ(Read(PersistentRecord()), Record("100", 12, 5, 6)) << "an existing record is not rewritten";
  EXPECT_TRUE(fs::exists(Outer() / "filelist_update_inner.xml"));
}

// Another client version, or a record that says nothing usable about the content.
TEST_F(GameUpdateManagerTest, ForeignOrUnreadablePersistentRecordWipesAndRewrites) {
  WriteManifest({{"a.ab", {}}});
  ResourcesManager::instance().Init(LoadAssetMode::LocalAssetBundle, paths().innerResourcesPath,
                                    paths().outerResourcesPath, 2);
  auto& ab = dynamic_cast<AssetBundleSystem::ABResourcesLoader&>(*ResourcesManager::instance().loader()).abLoader();
  const std::string cases[] = {Record("99", 50, 50, 50), "garbage", "", R"({"GameVersion":"100"})"};
  for (const auto& persistentText : cases) {
    SCOPED_TRACE(persistentText);
    WritePackageRecord(Record("100", 10, 3, 4));
    Write(PersistentRecord(), persistentText);
    const std::vector<std::string> wiped = {"filelist_add.xml", "filelist_update_config.xml", "filelist_update_inner.xml",
                                            "exceldata/item.txt", "assetbundles/assetbundles",
                                            "assetbundles/assets/resource/ui/x.ab"};
    const std::vector<std::string> kept = {"local_filelist.xml", "assetbundles/assets/gameassets_add/y.ab",
                                           "assetbundles/assets/top.ab", "assetbundles/other/z.ab"};
    for (const auto& f : wiped) Write(Outer() / f, "x");
    for (const auto& f : kept) Write(Outer() / f, "x");
    Write(Outer() / "assetbundles/assetbundles", ManifestBundle({{"a.ab", {"b.ab"}}, {"b.ab", {}}}));
    ab.ReloadManifest();
    ASSERT_EQ(ab.manifest()->GetDirectDependencies("a.ab"), std::vector<std::string>{"b.ab"});

    GameUpdateManager::ReadGameVersionConfig();
    for (const auto& f : wiped) EXPECT_FALSE(fs::exists(Outer() / f)) << f;
    EXPECT_FALSE(fs::exists(Outer() / "exceldata"));
    EXPECT_FALSE(fs::exists(Outer() / "assetbundles/assets/resource"));
    for (const auto& f : kept) EXPECT_TRUE(fs::exists(Outer() / f)) << f;
    ASSERT_TRUE(ab.manifest());
    EXPECT_TRUE(ab.manifest()->GetDirectDependencies("a.ab").empty()) << "the in-package manifest is read again";
    EXPECT_EQ(Versions(), std::vector<int32_t>({10, 3, 4}));
    EXPECT_EQ(Read(PersistentRecord()), Record("100", 10, 3, 4));
  }
}

TEST_F(GameUpdateManagerTest, EmptyPackageRecordChangesNothing) {
  WritePackageRecord("");
  Write(PersistentRecord(), Record("99", 50, 50, 50));
  Write(Outer() / "filelist_update_inner.xml", "x");
  GameUpdateManager::ReadGameVersionConfig();
  EXPECT_EQ(GlobalConstants::ClientVersion, "");
  EXPECT_EQ(Versions(), std::vector<int32_t>({1, 1, 1}));
  EXPECT_EQ(Read(PersistentRecord()), Record("99", 50, 50, 50));
  EXPECT_TRUE(fs::exists(Outer() / "filelist_update_inner.xml"));
}

TEST_F(GameUpdateManagerTest, UnreadablePackageRecordIsALoggedCheckedError) {
  struct Case {
    const char* text;  // nullptr: no in-package record at all
    const char* type;
  };
  for (const Case& c : {Case{nullptr, "IOException"}, Case{"{not json", "FormatException"}}) {
    SCOPED_TRACE(c.type);
    fs::remove(package / "StreamingAssets" / "MULVersionData.txt");
    if (c.text) WritePackageRecord(c.text);
    try {
      GameUpdateManager::ReadGameVersionConfig();
      ADD_FAILURE() << "no error raised";
    } catch (const ScriptError& e) {
      EXPECT_EQ(e.typeName(), c.type);
    }
    EXPECT_TRUE(Logged("MULVersionData.txt") > 0);
    EXPECT_FALSE(fs::exists(PersistentRecord()));
  }
}

TEST_F(GameUpdateManagerTest, InterruptedSaveKeepsTheOldRecord) {
  Write(PersistentRecord(), Record("100", 7, 7, 7));
  GlobalConstants::ClientVersion = "100";
  GlobalConstants::AssetVersion = 8;
  fs::create_directories(persistent / "MULVersionData.txt.tmp" / "blocker");  // the temporary file cannot be made
  EXPECT_FALSE(GameUpdateManager::SaveGameVersionConfig());
  EXPECT_EQ(Read(PersistentRecord()), Record("100", 7, 7, 7));
  EXPECT_TRUE(Logged("write MULVersionData.txt failed") > 0);

  fs::remove_all(persistent / "MULVersionData.txt.tmp");
  EXPECT_TRUE(GameUpdateManager::SaveGameVersionConfig());
  EXPECT_EQ(Read(PersistentRecord()), Record("100", 8, 1, 1));

  fs::remove_all(persistent);
  EXPECT_FALSE(GameUpdateManager::SaveGameVersionConfig()) << "nothing is written without the folder";
  EXPECT_FALSE(fs::exists(persistent));
}

TEST_F(GameUpdateManagerTest, EqualAssetVersionContinuesInsideTheCall) {
  GlobalConstants::AssetVersion = 12;
  int starts = 0, done = 0;
  GameUpdateManager::SetUpdateStarter([&](GameUpdateManager::Callback) { ++starts; });
  GameUpdateManager::AssetVersionUpdateCheck(12, "https://cdn.example/", [&] { ++done; });
  EXPECT_EQ(done, 1);
  EXPECT_EQ(starts, 0);
  EXPECT_TRUE(gameRoot->journal.empty());
  EXPECT_EQ(GlobalConstants::AssetOnlineUrl, "https://cdn.example/");
  EXPECT_EQ(GameUpdateManager::checkResUpdateCount, 1);
}

TEST_F(GameUpdateManagerTest, DifferentAssetVersionUpdatesThenRecordsTheAnnouncedVersion) {
  // The caches that a repair drops: pools, parsed tables, the hot-fix battle configuration.
  int poolClears = 0, battleClears = 0;
  GameUtils::SceneServices services;
  services.clearPools = [&] { ++poolClears; };
  GameUtils::SetSceneServices(services);
  GameUpdateManager::SetClearBattleConfig([&] { ++battleClears; });
  engine::TypeRegistry::Instance().Register<PosRow>("PosRow");
  int tableReads = 0;
  ConfigManager& config = ConfigManager::CreateInstance([&](const std::string&) -> std::optional<ConfigText> {
    ++tableReads;
    return ConfigManager::SplitLines("a\r\nb\r\n1");
  });
  config.GetConfig<PosRow>();
  config.GetConfig<PosRow>();
  ASSERT_EQ(tableReads, 1);

  GlobalConstants::ClientVersion = "100";
  GlobalConstants::AssetVersion = 12;  // a lower announced version updates too
  GameUpdateManager::Callback complete;
  GameUpdateManager::SetUpdateStarter([&](GameUpdateManager::Callback c) { complete = std::move(c); });
  int done = 0;
  GameUpdateManager::AssetVersionUpdateCheck(11, "https://cdn.example/", [&] { ++done; });
  ASSERT_TRUE(complete) << "the bundle update started";
  EXPECT_EQ(done, 0);
  EXPECT_EQ(gameRoot->journal, (std::vector<std::string>{"Event start_update ", "SendGMLog 101023", "SendGameLogToServer 2 "}));
  EXPECT_EQ(GlobalConstants::AssetVersion, 12);

  gameRoot->journal.clear();
  complete();
  EXPECT_EQ(done, 1);
  EXPECT_EQ(gameRoot->journal, (std::vector<std::string>{"SendGMLog 101026", "SendGameLogToServer 3 ", "Event end_update "}));
  EXPECT_EQ(GlobalConstants::AssetVersion, 11);
  EXPECT_EQ(Read(PersistentRecord()), Record("100", 11, 1, 1));
  EXPECT_EQ(poolClears, 1);
  EXPECT_EQ(battleClears, 1);
  config.GetConfig<PosRow>();
  EXPECT_EQ(tableReads, 2) << "the parsed tables were dropped";
}

// The check hands over to the bundle hot update, which fetches the changed bundle from the
// content server; its completion records the announced version.
TEST_F(GameUpdateManagerTest, BundleHotUpdateRunsBeforeTheContinuation) {
  engine::AttachWebToEngine();
  ResourcesUpdateManager::ResetForTests();
  DownloadManager::ResetForTests();
  auto game = engine::GameObject::Create("Game");
  gameRoot->host = game->AddComponent<engine::MonoBehaviour>();
  int reloads = 0;
  ResourcesUpdateManager::SetReloadManifestForTests([&] { ++reloads; });
  engine::testing::TestHttpServer server;
  const std::string bundle = "new bundle bytes";
  const std::string md5 = HashUtils::MD5(std::span<const uint8_t>(B(bundle)));
  server.ServeBody("/100/android/assetbundles/assets/filelist_inner.xml",
                   "<FileList><files><file file=\"assets/x.ab\" md5=\"" + md5 + "\" size=\"16\"/></files></FileList>");
  server.ServeBody("/100/android/assetbundles/assetbundles", "manifest");
  server.ServeBody("/100/android/assetbundles/assets/x.ab", bundle);
  GlobalConstants::AssetTestUrl = server.Url("/");
  GlobalConstants::ClientVersion = "100";
  GlobalConstants::AssetVersion = 1;

  int done = 0;
  GameUpdateManager::AssetVersionUpdateCheck(2, server.Url("/"), [&] { ++done; });
  EXPECT_EQ(done, 0);
  for (int i = 0; i < 2000 && done == 0; ++i) {
    clock().Advance(0.02);
    engine::WebDriver::Instance().Wait(5);
    engine::Engine::Instance().Step();
    DownloadManager::Instance().OnUpdate();
  }
  EXPECT_EQ(done, 1);
  EXPECT_EQ(Read(Outer() / "assetbundles/assets/x.ab"), bundle);
  EXPECT_EQ(Read(PersistentRecord()), Record("100", 2, 1, 1));
  EXPECT_EQ(gameRoot->gmLogs.back(), 101026);
  ResourcesUpdateManager::SetReloadManifestForTests(nullptr);
  ResourcesUpdateManager::ResetForTests();
  DownloadManager::ResetForTests();
  server.Stop();
}

}  // namespace

// Bounded random-input run of the record reader (the libFuzzer program's entry): a record that
// is read writes and reads back the same.
TEST_F(GameUpdateManagerTest, RandomRecordsAreRefusedOrReadBackTheSame) {
  const std::vector<std::string> seeds = {Record("100", 12, 3, 4),
                                          R"({ "FileListVersion": -4, "ExcelDataVersion": 3, "AssetVersion": 2147483647, "GameVersion": "\u00e9\"x" })"};
  for (const auto& in : enginetest::RandomInputs(seeds, 3000, 21)) {
    SCOPED_TRACE(in);
    resfuzz::VersionRecord(reinterpret_cast<const uint8_t*>(in.data()), in.size());
  }
}
