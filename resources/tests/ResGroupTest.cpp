// Resource groups from "ResGroup" and background downloads by level.
#include "resources/tests/LoadQueueSupport.h"

using loadqtest::LoadQueueTest;

namespace {

// Each key is a group. The three resource groups hold objects with a name and a kind, while
// ReportURL holds plain strings and so exercises the string lookups. Entry a sits in both InitRes
// and Done, which lets one test load it afresh and another treat its group as finished.
constexpr const char* kTable = R"({
  "InitRes": [{"name": "a", "Type": "ExcelDataBytesFile"}, {"name": "fresh", "Type": "ExcelDataBytesFile"}],
  "NeedRes": [{"name": "n1", "Type": "ExcelDataBytesFile"}],
  "Done": [{"name": "a", "Type": "ExcelDataBytesFile"}],
  "ReportURL": ["http://report.invalid/r"]
})";

}  // namespace

class ResGroupTest : public LoadQueueTest {
 protected:
  void SetUp() override {
    LoadQueueTest::SetUp();
    InitQueue();
    Q().SetResGroupText(kTable);
  }
};

// The empty callback list matters as much as the count: nothing stays behind that a later tick
// could fire a second time.
TEST_F(ResGroupTest, AMissingGroupCallsBackBeforeReturningAndYieldsFalse) {
  int calls = 0;
  EXPECT_FALSE(Q().LoadGroup("Nope", [&] { ++calls; }));
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(Logged("loadGroup unfound,name ==Nope"), 1u);
  EXPECT_TRUE(Q().CbList().empty());
}

// Giving a its data makes the only entry of Done count as loaded. The result is false, as for a
// missing group, but here the callback waits for the next tick, so a caller can't take false to
// mean that the callback has already run.
TEST_F(ResGroupTest, AnAllLoadedGroupYieldsFalseAndCallsBackNextTick) {
  auto a = Reg("a");
  a->setData(std::make_shared<ResourceConfig::DataMap>());
  int calls = 0;
  EXPECT_FALSE(Q().LoadGroup("Done", [&] { ++calls; }));
  EXPECT_EQ(calls, 0);
  Tick();
  EXPECT_EQ(calls, 1);
}

// Entry a is registered without data and fresh is not registered at all, so both need loading, and
// LoadGroup has to create the second entry itself.
TEST_F(ResGroupTest, LoadingAGroupRegistersMissingEntriesAndQueuesThemAsOneRequest) {
  Reg("a");
  int calls = 0;
  EXPECT_TRUE(Q().LoadGroup("InitRes", [&] { ++calls; }, "init"));
  ASSERT_TRUE(ResourceManager::Instance().Find("fresh"));
  EXPECT_EQ(Q().LoadResList().size(), 2u);
  // Each pass ticks the queue and completes whatever the loader then holds. The limit of six makes
  // a stalled queue fail the test instead of hanging it.
  for (int i = 0; i < 6 && calls == 0; ++i) {
    Tick();
    if (fakeLoader->current) fakeLoader->Finish(LoadState::Success);
  }
  EXPECT_EQ(calls, 1);
}

// Manifest is not in kTable, so an ordinary lookup would log it as unfound. The zero count shows
// that the editor case is decided without that report, though the callback still runs before the
// call returns.
TEST_F(ResGroupTest, EditorModeSkipsTheManifestGroup) {
  Global::loadMode = LoadAssetMode::Editor;
  int calls = 0;
  EXPECT_FALSE(Q().LoadGroup("Manifest", [&] { ++calls; }));
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(Logged("loadGroup unfound"), 0u);
}

TEST_F(ResGroupTest, LookupsAnswerEntriesNamesAndNullForMissingOrBrokenTables) {
  EXPECT_EQ(*Q().GetGroupName("InitRes"), (std::vector<std::string>{"a", "fresh"}));
  EXPECT_EQ(Q().GetResStrGroup("ReportURL"), std::vector<std::string>{"http://report.invalid/r"});
  EXPECT_EQ(Q().GetGroup("ReportURL")->front(), "http://report.invalid/r");
  EXPECT_FALSE(Q().GetGroup("Nope"));
  EXPECT_TRUE(Q().GetResStrGroup("Nope").empty());
  // This text is valid JSON but not an object, and the next one does not parse at all. Both must
  // act like a table without groups, and the last call also passes a null callback down the path
  // that would otherwise invoke it.
  Q().SetResGroupText("[1, 2]");
  EXPECT_FALSE(Q().GetGroupName("InitRes"));
  Q().SetResGroupText("{ not json");
  EXPECT_FALSE(Q().GetResGroup("InitRes"));
  EXPECT_FALSE(Q().LoadGroup("InitRes", nullptr));
}

TEST_F(ResGroupTest, RemoveGroupReleasesByName) {
  auto a = Reg("a");
  auto fresh = Reg("fresh");
  a->setData(std::make_shared<ResourceConfig::DataMap>());
  fresh->setData(std::make_shared<ResourceConfig::DataMap>());
  Reg("n1");
  Q().RemoveGroup("InitRes");
  EXPECT_FALSE(ResourceManager::Instance().Find("a"));
  EXPECT_FALSE(ResourceManager::Instance().Find("fresh"));
  EXPECT_TRUE(ResourceManager::Instance().Find("n1"));
  Q().RemoveGroup("Nope");
}

// Three outcomes: other is in no group and changes nothing, a from InitRes raises the flag without
// being listed, and n1 from NeedRes is listed, once even when added twice.
TEST_F(ResGroupTest, HotReloadFilesAreMarkedByGroup) {
  Q().AddReloadHotFile("other");
  EXPECT_FALSE(Q().NeedReloadHotRes);
  Q().AddReloadHotFile("a");
  EXPECT_TRUE(Q().NeedReloadHotRes);
  EXPECT_TRUE(Q().ReloadHotRes().empty());
  Q().AddReloadHotFile("n1");
  Q().AddReloadHotFile("n1");
  EXPECT_EQ(Q().ReloadHotRes(), std::vector<std::string>{"n1"});
}

// G does not occur in kTable, so finding it proves that the text came from the data of the
// ResGroup entry, stored under the key of the same name.
TEST_F(ResGroupTest, SetResGroupReadsTheLoadedText) {
  ResourceManager::Install();
  auto rg = Reg("ResGroup");
  auto map = std::make_shared<ResourceConfig::DataMap>();
  (*map)["ResGroup"] = Value(std::string(R"({"G": [{"name": "x", "Type": "ExcelDataBytesFile"}]})"));
  rg->setData(map);
  Q().SetResGroup();
  EXPECT_EQ(*Q().GetGroupName("G"), std::vector<std::string>{"x"});
}

// ---- background downloads ----------------------------------------------------------------

class AutoLoadTest : public LoadQueueTest {
 protected:
  void SetUp() override {
    LoadQueueTest::SetUp();
    InitQueue();
    // Without this flag or the version check flag, background loading only logs and queues
    // nothing.
    Global::_isRelease = true;
  }
  // Registers an entry that background loading can pick up: p1 is its level and p2 its place
  // within that level.
  std::shared_ptr<ResourceConfig> Web(const std::string& id, int32_t p1, int32_t p2) {
    auto rc = Reg(id, LoadPathType::Web);
    rc->extra_p1 = p1;
    rc->extra_p2 = p2;
    return rc;
  }
};

TEST_F(AutoLoadTest, ALevelQueuesOnlyWebEntriesUpToItInBackgroundOrder) {
  Web("l1b", 1, 5);
  Web("l2", 2, 0);
  Web("l1a", 1, 2);
  Web("l3", 3, 0);
  Reg("local");
  Q().StartAutoByExtraP1(2);
  EXPECT_TRUE(Q().LoadResList().empty());  // off: the level waits
  Q().EnableAutoLoad(true);
  EXPECT_EQ(WaitingIds(), (std::vector<std::string>{"l1a", "l1b", "l2"}));
  for (const auto& e : Q().LoadResList()) EXPECT_LT(e->priority, 0);
  // Level 1 and place 2 give -100 - 2 - 10000 = -10102. By the same sum l1b gets -10105 and l2
  // gets -10200, so the highest value goes first and a lower level precedes a higher one.
  EXPECT_EQ(Q().LoadResList()[0]->priority, -(1 * 100) - 2 - 10000);
  EXPECT_EQ(Q().GetSlientLoadNum(), 3);
  EXPECT_EQ(Q().GetWaitLoadResNum(), 0);
  Tick();
  // One tick hands the first two waiting entries to the two downloaders, in queue order.
  EXPECT_EQ(downs[0]->started, std::vector<std::string>{"l1a"});
  EXPECT_EQ(downs[1]->started, std::vector<std::string>{"l1b"});
}

TEST_F(AutoLoadTest, ALevelIsQueuedOnceUntilDisabled) {
  Web("w", 1, 0);
  Q().EnableAutoLoad(true);
  Q().StartAutoByExtraP1(1);
  EXPECT_EQ(Logged("Start Auto Load By EXP1:1"), 1u);
  Q().StartAutoByExtraP1(1);
  EXPECT_EQ(Logged("Start Auto Load By EXP1:1"), 1u);
  // Switching off makes the level eligible again, hence the second log line, but w must still be
  // in the list only once.
  Q().EnableAutoLoad(false);
  Q().EnableAutoLoad(true);
  Q().StartAutoByExtraP1(1);
  EXPECT_EQ(Logged("Start Auto Load By EXP1:1"), 2u);
  EXPECT_EQ(Q().LoadResList().size(), 1u);
}

TEST_F(AutoLoadTest, DevelopmentBuildsWithoutTheVersionCheckOnlyLog) {
  Global::_isRelease = false;
  Q().EnableAutoLoad(true);
  EXPECT_FALSE(Q().AutoDownLoad());
  EXPECT_EQ(Logged("Skip DOWNLOADING ......"), 1u);
  Global::isCheckVersionUpdate = true;
  Q().EnableAutoLoad(true);
  EXPECT_TRUE(Q().AutoDownLoad());
}

// Nobody asked for this entry, so it leaves the queue after the download without reaching the
// loader. Its former path type is kept in backPathType.
TEST_F(AutoLoadTest, ParkedEntriesBecomeWebDownloadsAndStayAsTheyAreAfterDownload) {
  auto parked = Reg("parked", LoadPathType::StreamingAssetsPath);
  Q().AddToWaitLoad(parked);
  Q().EnableAutoLoad(true);
  Q().StartAutoByExtraP1(0);
  ASSERT_EQ(WaitingIds(), std::vector<std::string>{"parked"});
  EXPECT_EQ(parked->pathType, LoadPathType::WebDownload);
  EXPECT_EQ(parked->backPathType, LoadPathType::StreamingAssetsPath);
  Tick();
  ASSERT_EQ(downs[0]->started, std::vector<std::string>{"parked"});
  downs[0]->Succeed();
  Tick();
  EXPECT_EQ(parked->pathType, LoadPathType::WebDownload);
  EXPECT_TRUE(Q().LoadResList().empty());
  EXPECT_TRUE(fakeLoader->started.empty());
  EXPECT_EQ(downs[0]->closes, std::vector<bool>{false});
}

TEST_F(AutoLoadTest, ClearAutoSwitchesOffAndForgetsLevels) {
  Web("w", 1, 0);
  Q().StartAutoByExtraP1(1);
  Services::SetLoadQueue(LoadManager::InstancePtr());
  Services::LoadQueue().ClearAuto();
  Q().EnableAutoLoad(true);
  EXPECT_TRUE(Q().LoadResList().empty());  // the queued level was dropped
  // The same level can be queued again, so clearing also forgot that it had been requested.
  Q().StartAutoByExtraP1(1);
  EXPECT_EQ(Q().LoadResList().size(), 1u);
}

// An entry parked for background download by the version check is only fetched; a request
// that joins it during the download gets it loaded from the downloaded file.
TEST_F(AutoLoadTest, ARequestJoiningAParkedDownloadGetsItLoadedAfterTheDownload) {
  auto p = Reg("parked", LoadPathType::StreamingAssetsPath);
  Q().AddToWaitLoad(p);
  Q().EnableAutoLoad(true);
  Q().StartAutoByExtraP1(0);
  Tick();
  ASSERT_TRUE(Q().DownloadRes1() == p);
  ASSERT_EQ(p->pathType, LoadPathType::WebDownload);
  int calls = 0;
  // The request arrives while the first downloader already holds the entry, so it has to attach to
  // that download.
  Q().Load(std::vector<std::string>{"parked"}, [&] { ++calls; });
  downs[0]->Succeed();
  Tick();
  // The finished download alone must not satisfy the request. The next tick passes the entry to
  // the loader with the persistent path, and the callback runs only after that load has finished
  // too.
  EXPECT_EQ(calls, 0);
  Tick();
  ASSERT_TRUE(Q().LoadingRes() == p);
  EXPECT_EQ(p->pathType, LoadPathType::PersistentDataPath);
  fakeLoader->Finish(LoadState::Success);
  Tick();
  EXPECT_EQ(calls, 1);
}
