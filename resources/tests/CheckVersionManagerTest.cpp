/*
 * Tests the update manager step by step: OTA start and confirmation, wiping and roll-back, review
 * check, comparison of the resource table, and saving of the version record. The load queue is
 * replaced by a recorder: lists handed over land in loaded, and a test ends the download by
 * calling loadDone. Requests go to a local server and are awaited with Until, whereas methods
 * given a text directly finish before they return. Manager, preferences and global flags are
 * shared state, so table-driven tests reset the manager before a row that needs a fresh one.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/Global.h"
#include "core/MsgCMD.h"
#include "engine/runtime/PlayerPrefs.h"
#include "resources/tests/UpdateTestSupport.h"

namespace {

namespace fs = std::filesystem;
using updatetest::UpdateTest;

constexpr int64_t kMiB = 1048576;

class CheckVersionTest : public UpdateTest {
 protected:
  void SetUp() override {
    UpdateTest::SetUp();
    Global::isFirstRun = false;
    // Messages listened for here enter the journal as lines such as "bus 1009", which lets a test
    // check their order against the view calls.
    Listen({MsgCMD::UpdateLoadTips, MsgCMD::CannotConnectCDNServer});
  }
  // Puts entries of the given sizes on the OTA list.
  void Pending(std::initializer_list<int32_t> sizes) {
    // The entries are named ota0, ota1 and so on. A negative size adds its magnitude to the total,
    // and the widening before the negation keeps even the smallest 32-bit value from overflowing.
    int n = 0;
    for (int32_t size : sizes) {
      auto rc = ResourceConfig::CreateRC(Line("ota" + std::to_string(n++), "GameRes/UI/View/", size, "h"));
      cvm().updateList.push_back(rc);
      cvm().totalSize += size < 0 ? -static_cast<int64_t>(size) : size;
    }
  }
  fs::path Versioned(const std::string& rel) const { return persistent / rel; }
};

// ---- OTA download -----------------------------------------------------------------------

TEST_F(CheckVersionTest, AnEmptyListFinishesAtOnceWithoutATimeReport) {
  int ran = 0;
  cvm().callBack = [&] { ++ran; };
  cvm().isUpdate = true;
  // Finishing clears both the continuation and the running flag. No otaTime report is sent,
  // because nothing was handed to the queue and there is no duration to report.
  cvm().StartUpdate(false);
  EXPECT_EQ(ran, 1);
  EXPECT_FALSE(cvm().callBack);
  EXPECT_FALSE(cvm().isUpdate);
  EXPECT_EQ(platform->events, (std::vector<std::string>{"custom_loss end_loadingdownload 1"}));
  EXPECT_TRUE(rootObject->reports.empty());
  EXPECT_TRUE(loaded.empty());
}

TEST_F(CheckVersionTest, LargeUpdatesAfterTheFirstLoginAskUnlessForcedOrRunning) {
  // The question appears when the login preference is set, the start is not forced, no update is
  // running and the total reaches kTipBytes. The first two rows fix the border: exactly that many
  // bytes ask, one byte less does not.
  struct Case {
    int firstLogin;
    bool force, isUpdate;
    int64_t bytes;
    bool asks;
  } cases[] = {
      {1, false, false, CheckVersionManager::kTipBytes, true},
      {1, false, false, CheckVersionManager::kTipBytes - 1, false},
      {0, false, false, 100 * kMiB, false},
      {1, true, false, 100 * kMiB, false},
      {1, false, true, 100 * kMiB, false},
  };
  for (const auto& c : cases) {
    CheckVersionManager::ResetForTests();
    journal.clear();
    loaded.clear();
    platform->events.clear();
    engine::PlayerPrefs::SetInt("First_Login", c.firstLogin);
    Global::loadStep = 0;
    cvm().updateList.push_back(ResourceConfig::CreateRC(Line("UIBig", "GameRes/UI/View/", 1, "h")));
    // The total is set by hand and does not match the entry's size of 1; the decision rests on
    // totalSize and not on a new sum over the list.
    cvm().totalSize = c.bytes;
    cvm().isUpdate = c.isUpdate;
    cvm().StartUpdate(c.force);
    SCOPED_TRACE(std::to_string(c.bytes) + " force " + std::to_string(c.force));
    if (c.asks) {
      EXPECT_EQ(journal, (std::vector<std::string>{"Show OTAView", "bus 1009"}));
      EXPECT_EQ(platform->events, (std::vector<std::string>{"custom_loss update_confirm_show 1"}));
      // While the question is open the list has to stay as it was, because the later confirmed
      // start still needs it. The preference and the load step are untouched for the same reason.
      EXPECT_EQ(cvm().updateList.size(), 1u);
      EXPECT_EQ(engine::PlayerPrefs::GetInt("First_Login"), c.firstLogin);
      EXPECT_EQ(Global::loadStep, 0);
    } else {
      EXPECT_EQ(journal, (std::vector<std::string>{"Load update"}));
      ASSERT_EQ(loaded.size(), 1u);
      EXPECT_EQ(Ids(loaded[0]), (std::vector<std::string>{"UIBig"}));
      // The list is handed over and emptied at the start, so a second start cannot queue the same
      // entries again. The count survives in otaCnt for the later report.
      EXPECT_TRUE(cvm().updateList.empty());
      EXPECT_TRUE(cvm().isUpdate);
      EXPECT_TRUE(cvm().isDownloading);
      EXPECT_EQ(cvm().otaCnt, 1);
      EXPECT_EQ(engine::PlayerPrefs::GetInt("First_Login"), 1);
      EXPECT_EQ(Global::loadStep, 1);
    }
  }
}

TEST_F(CheckVersionTest, TheFinishedDownloadReportsItsTimeCountAndSize) {
  // The sizes are -20 and 5 MiB, so the report must show 20 + 5 = 25.00 and not a difference.
  Pending({-20 * static_cast<int32_t>(kMiB), 5 * static_cast<int32_t>(kMiB)});
  int ran = 0;
  cvm().callBack = [&] { ++ran; };
  // Moving the clock before the start makes a report of absolute time visible: the download starts
  // at 1.0 and ends at 3.5, so the right value is 2.50.
  Frame(1.0);
  cvm().StartUpdate(true);
  ASSERT_TRUE(loadDone);
  Frame(2.5);
  // Calling the stored completion plays the part of the queue finishing. Nothing else in this test
  // ends the download.
  loadDone();
  EXPECT_EQ(ran, 1);
  EXPECT_FALSE(cvm().isDownloading);
  EXPECT_FALSE(cvm().needResList.has_value());
  ASSERT_EQ(rootObject->reports.size(), 1u);
  EXPECT_EQ(rootObject->reports[0], (std::vector<std::pair<std::string, std::string>>{{"eventKey", "otaTime"},
                                                                                      {"eventValue", "2.50"},
                                                                                      {"eventName", "custom_loss"},
                                                                                      {"otaCnt", "2"},
                                                                                      {"otaSize", "25.00"}}));
  EXPECT_EQ(platform->events.back(), "custom_loss end_loadingdownload 1");
}

TEST_F(CheckVersionTest, ThePreloadNamesSkipThoseOnTheListAndDropTheFirst) {
  cvm().updateList.push_back(ResourceConfig::CreateRC(Line("MainUI", "GameRes/UI/View/", 1, "h")));
  cvm().updateList.push_back(ResourceConfig::CreateRC(Line("Equipment", "GameRes/UI/View/", 1, "h")));
  cvm().StartUpdate(true);
  ASSERT_TRUE(cvm().needResList.has_value());
  const auto& names = *cvm().needResList;
  // Filtering leaves 67 - 3 = 64 names, and dropping the front one leaves 63. Removing names that
  // are on the OTA list avoids preloading a resource that is just being replaced.
  EXPECT_EQ(names.size(), 67u - 3u - 1u);  // MainUI once, Equipment twice, then the first
  EXPECT_EQ(names.front(), "Building_living_room");
  EXPECT_EQ(std::count(names.begin(), names.end(), "MainUI"), 0);
  EXPECT_EQ(std::count(names.begin(), names.end(), "Equipment"), 0);
  EXPECT_EQ(Logged("SkipLoad for OTA:Equipment"), 2u);
  EXPECT_EQ(Logged("SkipLoad for OTA:MainUI"), 1u);

  CheckVersionManager::ResetForTests();
  // On a first run no preload list is built, so the optional stays unset rather than holding an
  // empty list.
  Global::isFirstRun = true;
  cvm().updateList.push_back(ResourceConfig::CreateRC(Line("MainUI", "GameRes/UI/View/", 1, "h")));
  cvm().StartUpdate(true);
  EXPECT_FALSE(cvm().needResList.has_value());
}

TEST_F(CheckVersionTest, TheMumuDeviceDumpsTheLists) {
  auto profile = engine::DeviceProfile::Current();
  profile.deviceModel = "MuMu MuMu";
  engine::DeviceProfile::SetCurrent(profile);
  Pending({7});
  cvm().waitLoadList.push_back(ResourceConfig::CreateRC(Line("later", "GameRes/Map/", 9, "hh")));
  cvm().StartUpdate(true);
  // The whole dump is a single log message, so the text must match across line ends. OTA entries
  // show id and size; waiting entries also show the hash.
  EXPECT_EQ(Logged("**** OTA ****\nota0 7\n**** NO OTA ****later  9  hh\n"), 1u);
}

// ---- wipe and roll-back ------------------------------------------------------------------

class RollBackTest : public CheckVersionTest {
 protected:
  void SetUp() override {
    CheckVersionTest::SetUp();
    // The first five files belong to the update pipeline and are removed by a wipe; the last three
    // must outlive it. Together they make the eight files that kAll stands for.
    for (const char* f : {"Version.txt", "Resource.txt", "ResGroup.txt", "GameRes/UI/a.ab", "Image/p.png",
                          "android/assetbundles/x.ab", "Other.txt", "gameassets_add/y.ab"})
      Write(persistent / f, "x");
    Global::_isRelease = true;
    cvm().version = "2.3.4";
    cvm().versionDic = nlohmann::ordered_json{{"version", "2.3.4"}, {"resVersion", "2.3.7"}, {"versionRollbackMarker", 3}};
  }
  // Returns the regular files below the persistent folder as relative paths with forward slashes.
  // Sorting is needed because directory iteration has no fixed order, and folders are skipped, so
  // an emptied folder does not count as a leftover.
  std::vector<std::string> Left() const {
    std::vector<std::string> out;
    for (auto& e : fs::recursive_directory_iterator(persistent))
      if (e.is_regular_file()) out.push_back(fs::relative(e.path(), persistent).generic_string());
    std::sort(out.begin(), out.end());
    return out;
  }
  // The names stand in byte order, capital letters first, because they are compared with the
  // sorted result of Left.
  const std::vector<std::string> kKept{"Other.txt", "android/assetbundles/x.ab", "gameassets_add/y.ab"};
  const size_t kAll = 8;
};

TEST_F(RollBackTest, AHigherServerMarkerWipesExactlyThePipelineFilesAndResetsThePatch) {
  // Markers are kept as raw JSON text so that a row can hold a number or a quoted string. A wipe
  // needs a server marker strictly above the local one: 4 against 3 wipes, 3 against 3 does not,
  // and 1 against an unreadable one wipes because 1 > 0.
  struct Case {
    std::string serverMarker;
    std::string localMarker;
    bool wipes;
  } cases[] = {
      {"4", "3", true},        // number vs number
      {"\"4\"", "3", true},    // text marker
      {"3", "3", false},
      {"2", "3", false},
      {"1", "\"abc\"", true},  // unparsable local counts as 0
      {"\"x\"", "3", false},   // unparsable server counts as 0
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.serverMarker + " vs " + c.localMarker);
    // A wiping row removes these five files, so they are written again for each row. The three
    // others survive and bring the total back to eight.
    for (const char* f : {"Version.txt", "Resource.txt", "ResGroup.txt", "GameRes/UI/a.ab", "Image/p.png"})
      Write(persistent / f, "x");
    cvm().versionDic = nlohmann::ordered_json::parse(R"({"resVersion": "2.3.7", "versionRollbackMarker": )" +
                                                     c.localMarker + "}");
    Serve("Version.txt", R"({"version": "2.3.4", "versionRollbackMarker": )" + c.serverMarker + "}");
    int ran = 0;
    cvm().CheckVersionRoll([&] { ++ran; });
    ASSERT_TRUE(Until([&] { return ran == 1; }));
    EXPECT_EQ(Left().size(), c.wipes ? kKept.size() : kAll);
    if (c.wipes) {
      EXPECT_EQ(Left(), kKept);
      // The patch number goes back to 1 behind the major and minor numbers of the client version:
      // 2.3.4 gives 2.3.1, so the patches can be taken again from the start.
      EXPECT_EQ((*cvm().versionDic)["resVersion"], "2.3.1");
    } else {
      EXPECT_EQ((*cvm().versionDic)["resVersion"], "2.3.7");
    }
  }
  // The log is not cleared between the rows, so the count is only given a lower bound.
  EXPECT_GE(Logged("remove all persistentData."), 1u);
}

TEST_F(RollBackTest, NoReplyShowsTheDisconnectTipAndKeepsTheContinuation) {
  Serve("Version.txt", std::nullopt);
  int ran = 0;
  cvm().CheckVersionRoll([&] { ++ran; });
  ASSERT_TRUE(Until([&] { return !bus->cmds.empty(); }));
  EXPECT_EQ(journal, (std::vector<std::string>{"Show SystemTipsView", "bus 1016"}));
  EXPECT_EQ(ran, 0);
  // The continuation has to stay stored after the failure, because the reconnect path brings none
  // of its own.
  EXPECT_TRUE(cvm().callBack);
  // The reconnect button asks again with null and the pending continuation runs.
  Serve("Version.txt", R"({"versionRollbackMarker": 3})");
  // A null argument must not replace the pending continuation. The markers are now equal, 3 and 3,
  // so the check ends without a wipe and all eight files remain.
  cvm().CheckVersionRoll(nullptr);
  ASSERT_TRUE(Until([&] { return ran == 1; }));
  EXPECT_EQ(Left().size(), kAll);
}

TEST_F(RollBackTest, WithoutReleaseOrVersionCheckItFinishesWithoutARequest) {
  Global::_isRelease = false;
  int ran = 0;
  // With neither flag set the continuation runs inside the call, so no waiting is needed before
  // the assertion.
  cvm().CheckVersionRoll([&] { ++ran; });
  EXPECT_EQ(ran, 1);
  EXPECT_TRUE(server.requests().empty());
  // The version-check flag alone is enough to send the request, even though the release flag is
  // still off.
  Global::isCheckVersionUpdate = true;
  Serve("Version.txt", R"({"versionRollbackMarker": 3})");
  cvm().CheckVersionRoll([&] { ++ran; });
  ASSERT_TRUE(Until([&] { return ran == 2; }));
  EXPECT_EQ(Requests("Version.txt"), 1u);
}

TEST_F(RollBackTest, UnreadableRecordsAndRepliesAreLoggedAndLeaveTheContinuationPending) {
  // A row names the state to break, the reply to serve and the entry point to call. The replies
  // carry a marker of 9 or a higher version where the broken client state is the point, so the
  // step would wipe or announce if it could read its data.
  struct Case {
    const char* name;
    std::function<void()> setup;
    std::string reply;
    std::function<void(CheckVersionManager::LoadCallBack)> step;
  } cases[] = {
      {"null record", [this] { cvm().versionDic.reset(); }, R"({"versionRollbackMarker": 9})",
       [this](auto cb) { cvm().CheckVersionRoll(std::move(cb)); }},
      {"short client version", [this] { cvm().version = "2"; }, R"({"versionRollbackMarker": 9})",
       [this](auto cb) { cvm().CheckVersionRoll(std::move(cb)); }},
      {"reply not JSON", [] {}, "<html>", [this](auto cb) { cvm().CheckVersionRoll(std::move(cb)); }},
      {"reply without version", [] {}, R"({"resVersion": "2.3.4"})",
       [this](auto cb) { cvm().CheckForceUpdate(std::move(cb)); }},
      {"server version 1", [] {}, R"({"version": "1"})", [this](auto cb) { cvm().CheckForceUpdate(std::move(cb)); }},
      {"server version 3.x", [] {}, R"({"version": "3.x"})",
       [this](auto cb) { cvm().CheckForceUpdate(std::move(cb)); }},
      {"unset client version", [this] { cvm().version.reset(); }, R"({"version": "3.0"})",
       [this](auto cb) { cvm().CheckForceUpdate(std::move(cb)); }},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    log->Clear();
    CheckVersionManager::ResetForTests();
    cvm().version = "2.3.4";
    cvm().versionDic = nlohmann::ordered_json{{"versionRollbackMarker", 3}};
    // The row's setup runs after the defaults are filled in; the other way round they would repair
    // the state that the row wants broken.
    c.setup();
    Serve("Version.txt", c.reply);
    int ran = 0;
    c.step([&] { ++ran; });
    // The continuation does not run in these rows, so the logged exception is the only sign that
    // the reply has been processed.
    ASSERT_TRUE(Until([&] { return Logged("InvalidDataException") > 0; }));
    EXPECT_EQ(ran, 0);
    EXPECT_TRUE(cvm().callBack);
    // All files are still present, so the failure came before the first deletion. A wipe begun on
    // unreadable data would leave the client without its records.
    EXPECT_EQ(Left().size(), kAll);
    EXPECT_TRUE(views->calls.empty());
  }
}

TEST_F(RollBackTest, AServerAheadByMajorOrMinorWipesAndAnnouncesTheUpdate) {
  // Major and minor are compared in that order: 2.4 beats 2.3.4 by its minor number, 1.9 loses by
  // its major number although 9 > 3, and 2.3.9 differs only in the patch and is ignored. An empty
  // text means no announcement rather than an error.
  struct Case {
    std::string server;
    bool announces;
    std::string text;
  } cases[] = {
      {"3.0.0", true, "3.0.1"}, {"2.4", true, "2.4.1"}, {"2.3.9", false, ""},
      {"2.3.4", false, ""},     {"1.9", false, ""},     {"", false, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.server);
    CheckVersionManager::ResetForTests();
    views->calls.clear();
    cvm().version = "2.3.4";
    // The return value says whether an update was announced, and the same decision controls the
    // wipe, so both are checked against one flag.
    EXPECT_EQ(cvm().ForceUpdateVersion(c.server), c.announces);
    EXPECT_EQ(views->calls, c.announces ? std::vector<std::string>{"Show UpdateAnnouncementView"}
                                        : std::vector<std::string>{});
    EXPECT_EQ(Left().size(), c.announces ? kKept.size() : kAll);
    for (const char* f : {"Version.txt", "Resource.txt", "ResGroup.txt", "GameRes/UI/a.ab", "Image/p.png"})
      Write(persistent / f, "x");
  }
  // Through the request: an announcement keeps the continuation, no announcement finishes.
  int ran = 0;
  // Version 2.3.5 differs from the client's 2.3.4 in the patch alone, so the check runs through to
  // the continuation.
  Serve("Version.txt", R"({"version": "2.3.5"})");
  cvm().CheckForceUpdate([&] { ++ran; });
  ASSERT_TRUE(Until([&] { return ran == 1; }));
}

// ---- review build and table name -------------------------------------------------------------

class ReviewTest : public CheckVersionTest {
 protected:
  void SetUp() override {
    CheckVersionTest::SetUp();
    resources = std::make_shared<coretest::FakeResources>();
    Services::SetResources(resources);
    Global::cdnRootForReview = "https://review.example/";
  }
  std::shared_ptr<coretest::FakeResources> resources;
};

TEST_F(ReviewTest, TheReviewVersionDecidesWhetherThePackageIsAReviewBuild) {
  // The served review version is 3. A release package with the same number is a review build and
  // one with 2 is not; with the halcyk flag instead of release, package 4 counts as one; with
  // neither flag, an equal number is not enough.
  struct Case {
    std::string package;
    bool release, halcyk;
    bool review;
  } cases[] = {
      {"3", true, false, true},
      {"2", true, false, false},
      {"4", false, true, true},
      {"3", false, false, false},
  };
  Serve("reviewGlobalVersion.txt", "3");
  // The table name request is made to fail, which ends the chain after two events and keeps table
  // handling out of this test.
  Serve("ResourceMd5.txt", std::nullopt);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.package);
    CheckVersionManager::ResetForTests();
    platform->events.clear();
    rootObject->journal.clear();
    Global::isReviewVersion = false;
    resources->clientVersion = c.package;
    Global::_isRelease = c.release;
    Global::isUseHalcyk = c.halcyk;
    Global::isCheckVersionUpdate = true;
    // Server requests accumulate over the rows, so the wait below compares with the count taken
    // before the call.
    const size_t before = Requests("ResourceMd5.txt");
    cvm().CheckReviewVersion([] {});
    // Seeing the request arrive is not enough, since the client handles the reply later. Waiting
    // for the second event as well makes the order of events below stable.
    ASSERT_TRUE(Until([&] { return Requests("ResourceMd5.txt") == before + 1 &&
                                   platform->events.size() == 2; }));
    EXPECT_EQ(Global::isReviewVersion, c.review);
    EXPECT_EQ(rootObject->journal, c.review ? std::vector<std::string>{"SetCdnFullPath https://review.example/"}
                                            : std::vector<std::string>{});
    EXPECT_EQ(platform->events,
              (std::vector<std::string>{"login LoadReviewVersionSucess", "login DownLoadResourceMD5Fail"}));
  }
  // The time stamp query is on both requests.
  for (const auto& r : server.requests()) EXPECT_EQ(r.params.count("t"), 1u) << r.path;
}

TEST_F(ReviewTest, NoReviewReplySendsTheFailureAndStops) {
  Global::_isRelease = true;
  Serve("reviewGlobalVersion.txt", std::nullopt);
  int ran = 0;
  cvm().CheckReviewVersion([&] { ++ran; });
  ASSERT_TRUE(Until([&] { return !platform->events.empty(); }));
  EXPECT_EQ(platform->events, (std::vector<std::string>{"login LoadReviewVersionFail"}));
  // A missing reply stops the chain at once: the continuation is not run and the next request is
  // not sent, so the client does not go on as if it were no review build.
  EXPECT_EQ(ran, 0);
  EXPECT_EQ(Requests("ResourceMd5.txt"), 0u);
}

TEST_F(ReviewTest, TheTableNamedByTheFirstLineIsFetchedOnceThenReadFromThePersistentCopy) {
  Global::_isRelease = true;
  const std::string table = Line("hero", "GameRes/UI/View/", 100, "aa");
  // Only the first line forms the table name; the second shows that the rest of the reply does not
  // leak into it.
  Serve("ResourceMd5.txt", "abc123\nsecond line");
  Serve("ResourceFull_abc123.txt", table);
  int ran = 0;
  cvm().CheckResourceUpdate([&] { ++ran; });
  ASSERT_TRUE(Until([&] { return loaded.size() == 1; }));
  loadDone();
  EXPECT_EQ(ran, 1);
  EXPECT_EQ(platform->events.front(), "login LoadReviewVersionFail");  // sent unconditionally
  EXPECT_EQ(cvm().resourceFullName, "ResourceFull_abc123.txt");
  EXPECT_EQ(Read(persistent / "ResourceFull_abc123.txt"), table);
  EXPECT_EQ(Requests("ResourceFull_abc123.txt"), 1u);
  ASSERT_EQ(loaded.size(), 1u);
  EXPECT_EQ(Ids(loaded[0]), (std::vector<std::string>{"hero"}));

  // Both managers forget their state but the files on disk remain. The second pass asks for the
  // name again and finds the named table locally, so the name count rises to 2 while the table
  // count stays at 1.
  CheckVersionManager::ResetForTests();
  ResourceManager::ResetForTests();
  cvm().CheckResourceUpdate([&] { ++ran; });
  ASSERT_TRUE(Until([&] { return loaded.size() == 2; }));
  EXPECT_EQ(Requests("ResourceFull_abc123.txt"), 1u);
  EXPECT_EQ(Requests("ResourceMd5.txt"), 2u);
}

TEST_F(ReviewTest, TheSecondTableNameFormUsesTheWholeReplyAndTheLowTableOnLowDevices) {
  // The table is already on disk, so the callback finds it without a request and the list is
  // handed over before the call returns. The whole reply ff enters the name, with Low placed
  // before it.
  Write(persistent / "ResourceFull_Low_ff.txt", Line("low", "GameRes/UI/View/", 5, "h"));
  Global::isLowDevice = true;
  int ran = 0;
  cvm().LoadResourceMd5CallBack(std::string("ff"), [&] { ++ran; });
  EXPECT_TRUE(cvm().callBack);
  EXPECT_EQ(cvm().resourceFullName, "ResourceFull_Low_ff.txt");
  ASSERT_EQ(loaded.size(), 1u);
  EXPECT_EQ(Ids(loaded[0]), (std::vector<std::string>{"low"}));
}

// ---- table comparison ----------------------------------------------------------------------

class TableTest : public CheckVersionTest {
 protected:
  void SetUp() override {
    CheckVersionTest::SetUp();
    // The table callback uses this name to save the text, a value normally left by the table name
    // step that these tests skip.
    cvm().resourceFullName = "ResourceFull_t.txt";
    // With the login preference set, large totals lead to the question, which the size tests below
    // rely on.
    engine::PlayerPrefs::SetInt("First_Login", 1);
  }
};

TEST_F(TableTest, ChangedEntriesAreSortedIntoNowBackgroundAndDownloadAtUse) {
  LanguageManager::Instance().language = "English";
  // These two entries are known with another hash, so the table lines count as changes to existing
  // resources. That is what later separates background loading from download at use.
  Registered(Line("bgOld", "GameRes/Map/", 1, "old"));
  Registered(Line("never", "GameRes/UI/View/", 1, "old"));
  std::string table;
  table += Line("uiNew", "GameRes/UI/View/", 10, "h1");           // UiView (0,0): now
  table += Line("bgOld", "GameRes/Map/", 11, "h2");               // Building (0,0), registered: background
  table += Line("bgNew", "GameRes/Map/", 12, "h3");               // Building (0,0), new: download at use
  // The last number splits by 100 into quotient and remainder, both keeping the sign: -9999 gives
  // -99 and -99, -100 gives -1 and 0, and -5 gives 0 and -5. The pair of -99 is a special mark and
  // wins over the rule that a negative part means now.
  table += Line("never", "GameRes/UI/View/", 13, "h4", 0, -9999);  // (-99,-99): never now
  table += Line("p1neg", "GameRes/Map/", 14, "h5", 0, -100);       // p1 < 0: now
  table += Line("p2neg", "GameRes/Map/", 15, "h6", 0, -5);         // p2 < 0 on a low type: now
  table += Line("French", "GameRes/Lang/", 16, "h7", 0, 0, ".bytes", 6);   // other language
  table += Line("English", "GameRes/Lang/", 17, "h8", 0, 0, ".bytes", 6);  // current language: now
  table += Line("ItemConfig", "GameRes/Config/", 18, "h9", 0, 0, ".bytes", 6);  // a Config table: now
  cvm().LoadResourceCallBack(table);

  EXPECT_EQ(platform->events.front(), "custom_loss success_resourcefull 1");
  EXPECT_EQ(Read(persistent / "ResourceFull_t.txt"), table);
  ASSERT_EQ(loaded.size(), 1u);
  EXPECT_EQ(Ids(loaded[0]), (std::vector<std::string>{"uiNew", "p1neg", "p2neg", "English", "ItemConfig"}));
  for (const auto& rc : loaded[0]) EXPECT_EQ(rc->pathType, LoadPathType::WebDownload) << rc->id;
  // The total is 74 and covers just the five entries downloaded now; background, deferred and
  // skipped entries add nothing, so they cannot trigger the size question.
  EXPECT_EQ(cvm().totalSize, 10 + 14 + 15 + 17 + 18);
  EXPECT_EQ(waitLoaded, (std::vector<std::string>{"bgOld", "never"}));
  // The waiting list and the names passed to the background loader must agree in content and in
  // table order.
  EXPECT_EQ(Ids(cvm().waitLoadList), waitLoaded);
  EXPECT_EQ(Logged("Skip Language:French"), 1u);

  auto& reg = ResourceManager::Instance();
  for (const char* id : {"bgNew", "French"}) {
    auto rc = reg.Find(id);
    ASSERT_TRUE(rc) << id;
    EXPECT_EQ(rc->resourceSaveLevel, ResourceSaveLevel::DownloadAtUse) << id;
    EXPECT_EQ(rc->pathType, LoadPathType::Web) << id;
    // Deferred entries get 1 in both extra fields, replacing what the table said.
    EXPECT_EQ(rc->extra_p1, 1) << id;
    EXPECT_EQ(rc->extra_p2, 1) << id;
  }
  // The second waiting entry is "never"; its first part was -99 in the table and has been replaced
  // by 1.
  EXPECT_EQ(cvm().waitLoadList[1]->extra_p1, 1);
  // Registering the entry now would announce a resource whose file is not there yet.
  EXPECT_EQ(reg.Find("uiNew"), nullptr);  // downloaded now, registered by the load queue
}

TEST_F(TableTest, PackageCopiesPersistentFilesDownloadAtUseAndEmptySizesAreNotDownloaded) {
  Registered(Line("pkg", "GameRes/UI/View/", 10, "same"));
  // File names join id and hash with an underscore. This one matches the unchanged in-package
  // entry, so the persistent copy is redundant and must be deleted rather than preferred.
  Write(persistent / "GameRes/UI/View/pkg_same.ab", "stale");
  Write(persistent / "GameRes/UI/View/have_h2.ab", "bytes");
  Write(persistent / "GameRes/UI/View/empty_h3.ab", "");
  Write(persistent / "root_h4.ab", "top");
  std::string table;
  table += Line("pkg", "GameRes/UI/View/", 10, "same");  // (a) in-package and unchanged
  table += Line("have", "GameRes/UI/View/", -5, "h2");   // (b) persistent file present
  table += Line("empty", "GameRes/UI/View/", 6, "h3");   // (b) empty file: deleted, then now
  table += Line("atUse", "GameRes/UI/View/", 7, "h5", 2);  // (c) download at use
  table += Line("zero", "GameRes/UI/View/", 0, "h6");      // (d) size 0
  table += Line("root", "./", 8, "h4");                    // "./" is the persistent root
  table += Line("pkg", "GameRes/UI/View/", 99, "dup");     // a duplicate keeps the first line
  cvm().LoadResourceCallBack(table);

  auto& reg = ResourceManager::Instance();
  EXPECT_FALSE(fs::exists(persistent / "GameRes/UI/View/pkg_same.ab"));
  EXPECT_EQ(reg.Find("pkg")->pathType, LoadPathType::StreamingAssetsPath);
  EXPECT_EQ(reg.Find("have")->pathType, LoadPathType::PersistentDataPath);
  // The table gave -5; registration stores the magnitude.
  EXPECT_EQ(reg.Find("have")->size, 5);
  EXPECT_EQ(reg.Find("root")->pathType, LoadPathType::PersistentDataPath);
  // An existing file of length zero does not count as downloaded. It is deleted and its entry goes
  // on the list, or an interrupted write would pass for a finished one.
  EXPECT_FALSE(fs::exists(persistent / "GameRes/UI/View/empty_h3.ab"));
  EXPECT_EQ(reg.Find("atUse")->pathType, LoadPathType::Web);
  // An entry of size 0 has nothing to fetch, so it is neither registered nor listed.
  EXPECT_EQ(reg.Find("zero"), nullptr);
  ASSERT_EQ(loaded.size(), 1u);
  EXPECT_EQ(Ids(loaded[0]), (std::vector<std::string>{"empty"}));
  // The 6 bytes belong to "empty" alone. The duplicate line of 99 bytes is ignored, so neither the
  // total nor the registered entry for pkg changes.
  EXPECT_EQ(cvm().totalSize, 6);
  EXPECT_EQ(Logged("资源配置重复pkg"), 1u);
}

TEST_F(TableTest, NegativeAndHugeSizesAddTheirMagnitudesAndStillAsk) {
  const int32_t minus20 = -20 * static_cast<int32_t>(kMiB);
  cvm().LoadResourceCallBack(Line("a", "GameRes/UI/View/", minus20, "h1") + Line("b", "GameRes/UI/View/", minus20, "h2"));
  // Two sizes of -20 MiB give 40 MiB. Adding them with their signs would give a negative total,
  // which stays below the limit and would skip the question.
  EXPECT_EQ(cvm().totalSize, 40 * kMiB);
  EXPECT_EQ(journal, (std::vector<std::string>{"Show OTAView", "bus 1009"}));

  CheckVersionManager::ResetForTests();
  journal.clear();
  std::string table;
  // Three times 1000000000 exceeds the 32-bit maximum of 2147483647, so the sum has to be kept in
  // 64 bits.
  for (int i = 0; i < 3; ++i) table += Line("big" + std::to_string(i), "GameRes/UI/View/", 1000000000, "h");
  cvm().LoadResourceCallBack(table);
  EXPECT_EQ(cvm().totalSize, 3000000000LL);
  EXPECT_EQ(journal, (std::vector<std::string>{"Show OTAView", "bus 1009"}));
}

TEST_F(TableTest, AReviewBuildDownloadsNothingAndNoTextFinishes) {
  Global::isReviewVersion = true;
  int ran = 0;
  cvm().callBack = [&] { ++ran; };
  cvm().LoadResourceCallBack(Line("ui", "GameRes/UI/View/", 10, "h"));
  EXPECT_TRUE(loaded.empty());
  EXPECT_EQ(ran, 1);  // the empty list finishes

  // The continuation must be set again because finishing the empty list cleared it.
  cvm().callBack = [&] { ++ran; };
  cvm().LoadResourceCallBack(std::nullopt);
  EXPECT_EQ(ran, 2);
  EXPECT_EQ(platform->events.back(), "custom_loss fail_resourcefull 1");
}

TEST_F(TableTest, NamesFromTheTableNeverReachOutsideThePersistentFolder) {
  // Files beside the persistent folder that escaping names would hit.
  for (const char* f : {"x_h.ab", "etc/x_h.ab", "y.ab"}) Write(root / f, "victim");
  // An unchanged in-package entry has its persistent copy deleted, so this line tests the path
  // used for deletion and not only the one used for download.
  Registered(Line("x", "../", 10, "h"));  // an in-package entry whose copy the table would delete
  std::string table;
  table += Line("x", "../", 10, "h");
  table += Line("e", "/etc/", 11, "h");
  table += Line("b", "a\\b/", 12, "h");
  table += Line("y", "GameRes/", 13, "../../y");
  // A deeper folder below the persistent root is accepted; what gets an entry refused is a name
  // that leaves the root, not the number of levels.
  table += Line("ok", "GameRes/UI/View/nested/", 14, "h");
  cvm().LoadResourceCallBack(table);
  for (const char* f : {"x_h.ab", "etc/x_h.ab", "y.ab"}) EXPECT_EQ(Read(root / f), "victim") << f;
  ASSERT_EQ(loaded.size(), 1u);
  EXPECT_EQ(Ids(loaded[0]), (std::vector<std::string>{"ok"}));
  EXPECT_GE(Logged("refused file name"), 3u);

  // A refused table name counts as no reply and writes nothing.
  cvm().LoadResourceMd5CallBack(std::string("../../y"));
  // The refused name takes the same route as a missing reply, so the failure event is sent and no
  // table file is written.
  EXPECT_EQ(platform->events.back(), "login DownLoadResourceMD5Fail");
  EXPECT_FALSE(fs::exists(root / "y.txt"));
}

// ---- step check, save and record ------------------------------------------------------------

TEST_F(CheckVersionTest, TheStepCheckTakesOnePatchAtATime) {
  // The local version is 1.2.3. A higher major or minor is announced, a higher patch advances by a
  // single step, so 1.2.9 leads to 1.2.4, and an equal or lower version finishes at once.
  cvm().versionDic = nlohmann::ordered_json{{"resVersion", "1.2.3"}};
  struct Case {
    std::string server;
    std::string expect;  // "announce", "patch", "same"
  } cases[] = {{"2.0.0", "announce"}, {"1.3.0", "announce"}, {"1.2.9", "patch"}, {"1.2.3", "same"}, {"1.1.9", "same"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.server);
    views->calls.clear();
    loaded.clear();
    // The record left by an earlier row would hide whether this row wrote one.
    fs::remove(persistent / "Version.txt");
    const std::string reply = R"({"resVersion": ")" + c.server + R"(", "backupLoginUrl1": "https://b1/"})";
    // The patch table is served in each row but matters only for the patch row, whose request path
    // contains the next version, 1.2.4.
    Serve("1.2.4/Resource.txt", Line("patched", "GameRes/UI/View/", 3, "p"));
    int ran = 0;
    cvm().callBack = [&] { ++ran; };
    cvm().CheckVersionCallBack(reply);
    if (c.expect == "announce") {
      EXPECT_EQ(views->calls, (std::vector<std::string>{"Show UpdateAnnouncementView"}));
      EXPECT_EQ(ran, 0);
    } else if (c.expect == "patch") {
      EXPECT_EQ(cvm().resVersion, "1.2.4");
      ASSERT_TRUE(Until([&] { return loaded.size() == 1; }));
      EXPECT_EQ(ran, 0);  // the load queue finishes it
      EXPECT_EQ(Ids(loaded[0]), (std::vector<std::string>{"patched"}));
    } else {
      EXPECT_EQ(ran, 1);
      // The backup address is taken over from the reply even for the lower server version, where
      // no record is saved; the file is written only when the versions are equal.
      EXPECT_EQ(cvm().backupLoginUrl1, "https://b1/");
      EXPECT_EQ(fs::exists(persistent / "Version.txt"), c.server == "1.2.3");
    }
  }
}

TEST_F(CheckVersionTest, SaveVersionWritesTheRecordWholeAndInitVersionSetsTheWebRoot) {
  Global::_isRelease = true;
  cvm().InitVersion(R"({"version": "1.4.0", "resVersion": "1.4.2", "versionRollbackMarker": 1,
                        "resWebPath": "https://cdn/", "resTestWebPath": "https://test/"})");
  // A release build uses resWebPath and other builds use resTestWebPath; in both cases the
  // platform folder and/ is appended.
  EXPECT_EQ(FileUtils::WebPath, "https://cdn/and/");
  EXPECT_EQ(cvm().version, "1.4.0");
  Global::_isRelease = false;
  cvm().InitVersion(R"({"version": "1.4.0", "resTestWebPath": "https://test/"})");
  EXPECT_EQ(FileUtils::WebPath, "https://test/and/");
  // A record must be an object and must hold the web root for the current build kind. The failed
  // calls leave the earlier record in place, as the resTestWebPath in the saved text below shows.
  EXPECT_THROW(cvm().InitVersion("[1]"), VersionDataException);
  EXPECT_THROW(cvm().InitVersion(R"({"version": "1.4.0"})"), VersionDataException);

  // Saving merges the server's record into the local one, so it throws until a server record has
  // been set.
  EXPECT_THROW(cvm().SaveVersion(), VersionDataException);  // no server file yet
  cvm().webVersionDic = nlohmann::ordered_json{{"version", "1.5.0"}, {"versionRollbackMarker", 2}};
  cvm().resVersion = "1.5.1";
  cvm().SaveVersion();
  // The text shows the merge: version keeps its place but takes the server's 1.5.0, the local
  // resTestWebPath is retained, and the marker and resVersion are appended. The key order holds
  // because ordered_json keeps insertion order.
  EXPECT_EQ(Read(persistent / "Version.txt"),
            R"({"version":"1.5.0","resTestWebPath":"https://test/","versionRollbackMarker":2,"resVersion":"1.5.1"})");
  // A leftover temporary file would mean that the save did not complete its last step.
  EXPECT_FALSE(fs::exists(persistent / "Version.txt.tmp"));
}

TEST_F(CheckVersionTest, VersionTextsAreStrictAndMarkersForgiving) {
  EXPECT_EQ(CheckVersionManager::VersionParts("10.2.3", 3, "v"), (std::vector<int32_t>{10, 2, 3}));
  // Two parts are required here, so a single number fails, and so does an empty part before,
  // between or after dots. Letters are refused as well instead of being read as 0.
  for (const char* bad : {"1", "1.", ".1", "1.a", "", "1..2"})
    EXPECT_THROW(CheckVersionManager::VersionParts(bad, 2, "v"), VersionDataException) << bad;
  // A marker may be an integer or a text with spaces around it. The other forms yield 0: plain
  // letters, a fraction, a number beyond 32 bits such as 99999999999, and a missing key.
  const auto dic = nlohmann::ordered_json::parse(R"({"a": 5, "b": " 7 ", "c": "x", "d": 1.5, "e": 99999999999})");
  EXPECT_EQ(CheckVersionManager::MarkerValue(dic, "a"), 5);
  EXPECT_EQ(CheckVersionManager::MarkerValue(dic, "b"), 7);
  for (const char* key : {"c", "d", "e", "missing"}) EXPECT_EQ(CheckVersionManager::MarkerValue(dic, key), 0) << key;
}

TEST_F(CheckVersionTest, TheOtaDesignTypeComesFromItsPreference) {
  EXPECT_EQ(cvm().otaDesignType, DesignType::UiView);
  engine::PlayerPrefs::SetInt("OTA_DES_TYPE", 2);
  // The preference is read when the manager is created, so a new value takes effect only after the
  // reset.
  CheckVersionManager::ResetForTests();
  EXPECT_EQ(cvm().otaDesignType, DesignType::Building);
  // Building entries now go on the OTA list.
  cvm().LoadResourceCallBack(Line("b", "GameRes/Map/", 5, "h"));
  // A new Building entry was left for download at use under the default type; with the preference
  // set to 2 the same kind of entry is downloaded now.
  ASSERT_EQ(loaded.size(), 1u);
  EXPECT_EQ(Ids(loaded[0]), (std::vector<std::string>{"b"}));
}

}  // namespace
