/*
 * Tests the client's telemetry against a real loopback HTTP server. Reports become JSON records in
 * a queue that one routine posts to /report, while GM step logs lie in a cache keyed by id that a
 * second routine posts to /gmlog. Both routines live on a host component and advance with the
 * frames a test runs, so Until and RunFor drive the clock and the web requests together. A test
 * then reads either the queue or cache, or the bodies that reached the server. The last tests feed
 * engine error logs into the same cache, finally from eight threads.
 */
#include "shell/report/GameTelemetry.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <limits>
#include <set>
#include <thread>

#include "core/DatabaseManager.h"
#include "core/Global.h"
#include "core/tests/CoreFakes.h"
#include "engine/object/GameObject.h"
#include "engine/runtime/Application.h"
#include "engine/web/WebDriver.h"
#include "engine/web/testing/TestHttpServer.h"
#include "resources/update/GlobalConstants.h"
#include "scripting/lua/LuaUtilsCallAfterCheckGlobalVersionCode.h"

namespace {

using Json = GameTelemetry::Json;

// Returns the keys in the order in which the object holds them. The tests rely on that being
// insertion order, since the field order of a record is part of what they check.
std::vector<std::string> Keys(const Json& j) {
  std::vector<std::string> out;
  for (auto it = j.begin(); it != j.end(); ++it) out.push_back(it.key());
  return out;
}

class GameTelemetryTest : public coretest::CoreTest {
 protected:
  void SetUp() override {
    coretest::CoreTest::SetUp();
    // A persistent folder, so that the install id is saved without an error line.
    dataDir = std::filesystem::temp_directory_path() /
              ("telemetry_" + std::to_string(::getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dataDir);
    engine::ApplicationConfig cfg;
    cfg.packageFolder = dataDir.string();
    cfg.persistentFolder = dataDir.string();
    engine::Application::Configure(cfg);
    engine::WebDriver::ResetForTests();
    engine::AttachWebToEngine();  // the driver ticks each frame, on the manual clock
    GlobalConstants::ResetForTests();
    LuaUtilsCallAfterCheckGlobalVersionCode::ResetForTests();
    resources = std::make_shared<coretest::FakeResources>();
    // Has to read as an integer: a record made under a version such as "1.0.0" is dropped.
    resources->clientVersion = "1203";
    Services::SetResources(resources);
    // A release SDK build: GM logs are kept (LuaUtils.IsSendLog answers false).
    Global::isDebug = false;
    Global::isUseHalcyk = true;
    Global::debugPay = false;
    Global::reportUrl = server.Url("/report");
    GlobalConstants::gmReportUrl = server.Url("/gmlog");
    go = engine::GameObject::Create("GameLooper");
    host = go->AddComponent<engine::MonoBehaviour>();
    // The owner supplies the routine host through a function, so it is looked up when a sender
    // starts, and the start time of the run in milliseconds. The fraction is deliberate:
    // 1767225600123.6 is rounded and appears in records as "1767225600124".
    telemetry = std::make_unique<GameTelemetry>(GameTelemetry::Owner{[this] { return host; }, 1767225600123.6});
  }
  void TearDown() override {
    // The telemetry goes first, while the web driver, the globals and the engine it uses are still
    // there. The folder is removed last, after the application no longer points to it.
    telemetry.reset();
    engine::WebDriver::ResetForTests();
    GlobalConstants::ResetForTests();
    coretest::CoreTest::TearDown();
    engine::Application::ResetForTests();
    std::filesystem::remove_all(dataDir);
  }

  // Runs frames until `pred` holds. Game time moves on (0.1 s a frame) only while no web
  // request is in flight, so a loopback reply never races a post's time-out.
  bool Until(const std::function<bool()>& pred, int maxFrames = 3000) {
    for (int i = 0; i < maxFrames; ++i) {
      if (pred()) return true;
      if (engine::WebDriver::Instance().ActiveCount() > 0) {
        engine::WebDriver::Instance().Wait(10);
        // A frame of zero length still lets the driver hand over a finished request, but brings no
        // time-out nearer.
        Frame(0);
      } else {
        Frame(0.1);
      }
    }
    // Asked once more, because the last frame of the loop may have made it true.
    return pred();
  }
  // Runs `seconds` of game time the same way.
  void RunFor(double seconds) {
    // The end is fixed before the first frame. Time spent on requests does not count, as the clock
    // stands still then.
    const double end = clock().Now() + seconds;
    Until([&] { return clock().Now() >= end; });
  }

  // Gives the parsed bodies in the order in which the server recorded the requests. A body that is
  // not JSON throws and so fails the test.
  std::vector<Json> Posted(const std::string& path) {
    std::vector<Json> out;
    for (const auto& r : server.requests())
      if (r.method == "POST" && r.path == path) out.push_back(Json::parse(r.body));
    return out;
  }
  std::vector<int> PostedIds() {
    std::vector<int> ids;
    for (const auto& j : Posted("/gmlog")) ids.push_back(j["logId"].get<int>());
    return ids;
  }

  std::filesystem::path dataDir;
  engine::testing::TestHttpServer server;
  std::shared_ptr<coretest::FakeResources> resources;
  std::shared_ptr<engine::GameObject> go;
  std::shared_ptr<engine::MonoBehaviour> host;
  std::unique_ptr<GameTelemetry> telemetry;
};

// ---- telemetry records ---------------------------------------------------------------------

TEST_F(GameTelemetryTest, KeyedReportsTakeTheirEventNameAndPairsFromTheArguments) {
  // How the name follows from the number of arguments: below two it is "custom_loss", with two or
  // three it is the first argument, with four "custom_loss" again, and with six the third.
  // Arguments pair up from the left, and an odd one at the end is ignored: "a", "b", "c" gives the
  // single pair a=b.
  struct Case {
    std::vector<std::string> args;
    std::string eventName;
    std::vector<std::pair<std::string, std::string>> pairs;
  } cases[] = {
      {{}, "custom_loss", {}},
      {{"x"}, "custom_loss", {}},
      {{"a", "b"}, "a", {{"a", "b"}}},
      {{"a", "b", "c"}, "a", {{"a", "b"}}},
      {{"a", "b", "c", "d"}, "custom_loss", {{"a", "b"}, {"c", "d"}}},
      {{"a", "b", "c", "d", "e", "f"}, "c", {{"a", "b"}, {"c", "d"}, {"e", "f"}}},
      // Pairs with an empty side are left out; the name taken from the arguments still holds.
      {{"a", "", "", "d", "e", "f"}, "", {{"e", "f"}}},
  };
  for (const auto& c : cases) {
    telemetry->ReportKeyed("k", "v", c.args);
    ASSERT_EQ(telemetry->LogQueue().size(), 1u);
    Json r = telemetry->LogQueue().back();
    // The three fixed keys come first, then the pairs in argument order.
    std::vector<std::string> want{"eventKey", "eventValue", "eventName"};
    for (const auto& [k, v] : c.pairs) want.push_back(k);
    std::vector<std::string> keys = Keys(r);
    // Cuts off the common fields that follow the pairs: with two pairs, want holds five names and
    // the first five keys are compared. A record with too few keys would be filled up with empty
    // names and fail.
    keys.resize(want.size());
    EXPECT_EQ(keys, want) << c.args.size();
    EXPECT_EQ(r["eventKey"], "k");
    EXPECT_EQ(r["eventValue"], "v");
    EXPECT_EQ(r["eventName"], c.eventName) << c.args.size();
    for (const auto& [k, v] : c.pairs) EXPECT_EQ(r[k], v);
    // Start the next case from an empty queue.
    telemetry = std::make_unique<GameTelemetry>(GameTelemetry::Owner{[this] { return host; }, 0});
  }
}

TEST_F(GameTelemetryTest, ReportAddsTheCommonFieldsInOrderAndWrapsFunctionRecords) {
  // Larger than a signed 32-bit number can hold, so the check below would catch a player id cut to
  // that size. In these records it is sent as text.
  Global::ssoPlayerId = 4200000001;
  Global::isFirstRun = false;
  // Gives logTime a known clock to follow; the expected value is read from the same source.
  DatabaseManager::SetSysTime(1767225600);
  telemetry->Report(Json{{"eventName", "login"}, {"playerId", "stale"}, {"n", 3}});
  // funcName stands in the middle on purpose: it is lifted out to the front, and the keys around
  // it keep their order inside "params".
  telemetry->Report(Json{{"a", 1}, {"funcName", "track"}, {"b", "x"}});
  auto q = telemetry->LogQueue();
  ASSERT_EQ(q.size(), 2u);
  // An existing key keeps its place and takes the new value.
  EXPECT_EQ(Keys(q[0]), (std::vector<std::string>{"eventName", "playerId", "n", "GUID", "runTS", "isNew", "os",
                                                  "deviceModel", "deviceName", "clientVersion", "logTime"}));
  EXPECT_EQ(q[0]["playerId"], "4200000001");
  EXPECT_EQ(q[0]["n"], 3);
  EXPECT_EQ(q[0]["GUID"], LuaUtilsCallAfterCheckGlobalVersionCode::GetGUID());
  EXPECT_EQ(q[0]["runTS"], "1767225600124");
  EXPECT_EQ(q[0]["isNew"], "False");
  EXPECT_EQ(q[0]["os"], "android");
  EXPECT_EQ(q[0]["deviceModel"], "Generic Android Phone");
  EXPECT_EQ(q[0]["deviceName"], "Android Phone");
  EXPECT_EQ(q[0]["clientVersion"], "1203");
  ASSERT_TRUE(q[0]["logTime"].is_number());
  EXPECT_DOUBLE_EQ(q[0]["logTime"].get<double>(), DatabaseManager::SysTimeMS());
  // The function record: {"funcName", "params": the rest with the common fields}.
  EXPECT_EQ(Keys(q[1]), (std::vector<std::string>{"funcName", "params"}));
  EXPECT_EQ(q[1]["funcName"], "track");
  EXPECT_EQ(Keys(q[1]["params"]), (std::vector<std::string>{"a", "b", "GUID", "playerId", "runTS", "isNew", "os",
                                                            "deviceModel", "deviceName", "clientVersion", "logTime"}));
}

TEST_F(GameTelemetryTest, RecordsAreDroppedByTheGates) {
  // Each setup spoils one condition for an otherwise ordinary record, or passes a record of the
  // wrong kind, so a drop can be put down to that one gate.
  struct Case {
    const char* what;
    std::function<void()> setup;
    Json record;
  } cases[] = {
      {"report URL unset", [] { Global::reportUrl.reset(); }, Json{{"eventName", "e"}}},
      {"report URL empty", [] { Global::reportUrl = ""; }, Json{{"eventName", "e"}}},
      {"event switched off", [] { Global::kvDic["e"] = "off"; }, Json{{"eventName", "e"}}},
      {"function switched off", [] { Global::kvDic["f"] = "off"; }, Json{{"funcName", "f"}}},
      // A client version that is no integer makes the record fail: dropped without a word.
      {"bad client version", [this] { resources->clientVersion = "1.0.0"; }, Json{{"eventName", "e"}}},
      {"not an object", [] {}, Json::array({1, 2})},
  };
  for (const auto& c : cases) {
    // Some setups change the URL. It is restored at the end of the pass, together with the
    // switches and the version, so no case runs on the leftovers of another.
    const auto savedUrl = Global::reportUrl;
    c.setup();
    engine::LogCapture log;
    telemetry->Report(c.record);
    EXPECT_TRUE(telemetry->LogQueue().empty()) << c.what;
    // A refused record leaves no log line either.
    EXPECT_TRUE(log.entries().empty()) << c.what;
    Global::reportUrl = savedUrl;
    Global::kvDic.clear();
    resources->clientVersion = "1203";
  }
  // A switch for another name lets the record through.
  Global::kvDic["other"] = "off";
  telemetry->Report(Json{{"eventName", "e"}});
  EXPECT_EQ(telemetry->LogQueue().size(), 1u);
  // Before the version record is read (the start-up's first funnel events) the record goes
  // out without a version.
  resources->clientVersion = "";
  telemetry->Report(Json{{"eventName", "start_game"}});
  auto q = telemetry->LogQueue();
  ASSERT_EQ(q.size(), 2u);
  EXPECT_EQ(q[1]["eventName"], "start_game");
  EXPECT_EQ(q[1]["clientVersion"], "");
}

TEST_F(GameTelemetryTest, DebugVersionsLogEachRecord) {
  auto config = engine::Application::config();
  const auto saved = config;
  // The ending "_D" marks a debug version, and this alone turns the logging of records on; the
  // record itself is queued in both halves of the test.
  config.version = "1203_D";
  engine::Application::Configure(config);
  {
    engine::LogCapture log;
    telemetry->Report(Json{{"eventName", "e"}});
    // GUID directly after the event name shows that the line is written after the common fields
    // were added, not from the record as passed in.
    EXPECT_EQ(log.CountContaining("Report:{\"eventName\":\"e\",\"GUID\":"), 1u);
  }
  engine::Application::Configure(saved);
  engine::LogCapture log;
  telemetry->Report(Json{{"eventName", "e"}});
  EXPECT_EQ(log.CountContaining("Report:"), 0u);
}

TEST_F(GameTelemetryTest, ExceptionReportsStopAfterTenPerRun) {
  // Eleven calls carry the numbers 0 to 10. The first ten are queued, so the last entry is seq:9,
  // and the call with seq:10 neither queues a record nor moves the counter past 10.
  for (int i = 0; i < 11; ++i) telemetry->ExceptionReport("Client,Packet Error,seq:" + std::to_string(i));
  auto q = telemetry->LogQueue();
  ASSERT_EQ(q.size(), 10u);
  EXPECT_EQ(q[0]["eventKey"], "exception");
  EXPECT_EQ(q[0]["eventName"], "custom_loss");
  EXPECT_EQ(q[9]["eventValue"], "Client,Packet Error,seq:9");
  EXPECT_EQ(telemetry->exceptionCount(), 10);
}

TEST_F(GameTelemetryTest, ScriptRecordsMustBeJsonObjects) {
  engine::LogCapture log;
  telemetry->SendRePort(R"({"eventName":"lua_event","count":2,"nested":{"a":true}})");
  // An array, a bare text, broken JSON and an empty text: each is dropped without a log line, and
  // parsing errors do not reach the caller.
  for (const char* bad : {"[1,2]", "\"text\"", "{broken", ""}) telemetry->SendRePort(bad);
  auto q = telemetry->LogQueue();
  ASSERT_EQ(q.size(), 1u);
  EXPECT_EQ(q[0]["count"], 2);
  EXPECT_EQ(q[0]["nested"]["a"], true);
  EXPECT_TRUE(log.entries().empty());
}

// ---- telemetry sender ----------------------------------------------------------------------

TEST_F(GameTelemetryTest, SenderPostsEachRecordOnceInOrderWhateverTheAnswer) {
  // Atomic because the handler runs on a thread of the server while the test runs frames.
  std::atomic<int> seen{0};
  server.Script("POST", "/report", [&](const httplib::Request&, httplib::Response& res) {
    // The first request is answered with 500 and the later ones with 200; a sender that retried
    // after an error would post "first" twice.
    res.status = seen++ == 0 ? 500 : 200;
    res.set_content("{}", "application/json");
  });
  DatabaseManager::SetSysTime(1767225600);
  telemetry->Report(Json{{"eventName", "first"}});
  telemetry->Report(Json{{"funcName", "fn"}, {"a", 1}});
  // Here "params" is a plain text, so there is no object to put the send time into.
  telemetry->Report(Json{{"eventName", "third"}, {"params", "not an object"}});
  ASSERT_TRUE(telemetry->StartLogUpdate());
  ASSERT_TRUE(telemetry->StartLogUpdate());  // a second start keeps the one sender
  // One routine on the host proves that the second start did not add another.
  EXPECT_EQ(engine::Routines::Count(host.get()), 1u);
  ASSERT_TRUE(Until([&] { return Posted("/report").size() == 3; }));
  RunFor(3);  // nothing is sent again, not even the record answered with 500
  auto posted = Posted("/report");
  ASSERT_EQ(posted.size(), 3u);
  EXPECT_EQ(posted[0]["eventName"], "first");
  // sendTime is added when the record is posted, after the fields set at queueing, and so it is
  // the last key.
  EXPECT_EQ(Keys(posted[0]).back(), "sendTime");
  EXPECT_TRUE(posted[0]["sendTime"].is_number());
  // sendTime goes into "params" when it is an object, else into the record.
  EXPECT_FALSE(posted[1].contains("sendTime"));
  EXPECT_EQ(Keys(posted[1]["params"]).back(), "sendTime");
  EXPECT_EQ(posted[2]["params"], "not an object");
  EXPECT_EQ(Keys(posted[2]).back(), "sendTime");
  for (const auto& r : server.requests()) EXPECT_EQ(r.header("content-type"), "application/json");
  EXPECT_TRUE(telemetry->LogQueue().empty());
  // An empty queue does not end the sender; it keeps waiting for further records.
  EXPECT_TRUE(telemetry->LogUpdateRunning());
}

TEST_F(GameTelemetryTest, SenderEndsWithoutAReportUrlAndStartsAgainLater) {
  server.Script("POST", "/report", [](const httplib::Request&, httplib::Response& res) { res.set_content("", "text/plain"); });
  // With an empty URL the routine starts and then ends by itself, so StartLogUpdate still returns
  // true here.
  Global::reportUrl = "";
  ASSERT_TRUE(telemetry->StartLogUpdate());
  Frames(2);
  EXPECT_FALSE(telemetry->LogUpdateRunning());
  EXPECT_EQ(engine::Routines::Count(host.get()), 0u);
  Global::reportUrl = server.Url("/report");
  telemetry->Report(Json{{"eventName", "late"}});
  // Since the first sender has ended, this start creates a new one, which delivers the record
  // queued before it.
  ASSERT_TRUE(telemetry->StartLogUpdate());
  ASSERT_TRUE(Until([&] { return Posted("/report").size() == 1; }));
  // Without a routine host nothing starts.
  GameTelemetry orphan(GameTelemetry::Owner{[] { return std::shared_ptr<engine::MonoBehaviour>(); }, 0});
  EXPECT_FALSE(orphan.StartLogUpdate());
  EXPECT_FALSE(orphan.StartGMLogPost());
  // Nor on a destroyed host.
  auto gone = engine::GameObject::Create("Gone")->AddComponent<engine::MonoBehaviour>();
  engine::Object::DestroyImmediate(gone->gameObject());
  GameTelemetry late(GameTelemetry::Owner{[gone] { return gone; }, 0});
  EXPECT_FALSE(late.StartLogUpdate());
  EXPECT_FALSE(late.StartGMLogPostForQuit());
}

// ---- GM step logs --------------------------------------------------------------------------

TEST_F(GameTelemetryTest, GMRecordsHoldTheirFieldsInOrderAndOnePerId) {
  Global::ssoPlayerId = 77;
  telemetry->SetIsFirst(true);
  // Moves the clock from midnight by 13 h, 5 min and 9.25 s. The record shows 13:05:09, so the
  // part below a second is dropped.
  Frame(13 * 3600 + 5 * 60 + 9.25);
  telemetry->SendGMLog(101001);
  telemetry->SendGMLog(5001, 1.5, "ignored", "other text", "guide");
  // Same id as the line before: the newer record takes its place, and the cache ends with two
  // entries instead of three.
  telemetry->SendGMLog(5001, 2.5, "", "newer", "guide");
  auto cache = telemetry->GMLogCache();
  ASSERT_EQ(cache.size(), 2u);
  const Json& r = cache.at(101001);
  EXPECT_EQ(Keys(r), (std::vector<std::string>{"logId", "eventName", "eventKey", "replace", "UID", "curTime",
                                               "delayTime", "runTS", "GUID", "isNew", "os", "script_time", "other"}));
  EXPECT_EQ(r["logId"], 101001);
  EXPECT_EQ(r["eventName"], 101001);
  EXPECT_EQ(r["eventKey"], "guide");
  EXPECT_EQ(r["replace"], true);
  // The player id is a number here, while the queued telemetry records carry it as text.
  EXPECT_EQ(r["UID"], 77);
  EXPECT_EQ(r["curTime"], "01/01/2026 13:05:09");
  EXPECT_EQ(r["delayTime"], 0.0);
  // In GM records runTS is the time at which the record was made, not the start time handed over
  // by the owner, which is what the telemetry records carry.
  EXPECT_EQ(r["runTS"], std::to_string(clock().UtcMillis()));
  EXPECT_EQ(r["GUID"], LuaUtilsCallAfterCheckGlobalVersionCode::GetGUID());
  EXPECT_EQ(r["isNew"], "True");
  EXPECT_EQ(r["os"], "android");
  EXPECT_EQ(r["script_time"], "");
  EXPECT_EQ(r["other"], "");
  EXPECT_EQ(cache.at(5001)["other"], "newer");
  EXPECT_EQ(cache.at(5001)["delayTime"], 2.5);

  // Builds that keep their logs local store nothing.
  telemetry = std::make_unique<GameTelemetry>(GameTelemetry::Owner{[this] { return host; }, 0});
  Global::isDebug = true;
  telemetry->SendGMLog(101001);
  EXPECT_TRUE(telemetry->GMLogCache().empty());
}

TEST_F(GameTelemetryTest, UtcTimeTextAndTheCapturedIdClamp) {
  EXPECT_EQ(GameTelemetry::FormatUtcTime(1767225600000), "01/01/2026 00:00:00");
  // One millisecond before 29 February 2000. The 999 ms are cut off and not rounded up, otherwise
  // the text would show the next day.
  EXPECT_EQ(GameTelemetry::FormatUtcTime(951782399999), "02/28/2000 23:59:59");
  // Captured logs take their id from a time in milliseconds that is clamped to 32 bits. A
  // present-day time such as 1767225600000 is far above 2147483647, so captures end up with that
  // one id and replace each other in the cache.
  struct Case {
    int64_t ms;
    int32_t id;
  } cases[] = {
      {0, 0},
      {-5, -5},
      {2147483647, 2147483647},
      {2147483648, 2147483647},
      {1767225600000, 2147483647},
      {std::numeric_limits<int64_t>::max(), 2147483647},
      {std::numeric_limits<int64_t>::min(), std::numeric_limits<int32_t>::min()},
  };
  for (const auto& c : cases) EXPECT_EQ(GameTelemetry::ClampLogId(c.ms), c.id) << c.ms;
}

TEST_F(GameTelemetryTest, GMSenderRetriesANetworkFailureButNotAnHttpError) {
  // Holds the server's handler so that the client's post runs into its time-out.
  auto gate = std::make_shared<engine::testing::Gate>();
  std::atomic<int> firstPosts{0};
  server.Script("POST", "/gmlog", [&, gate](const httplib::Request& req, httplib::Response& res) {
    const int id = Json::parse(req.body)["logId"].get<int>();
    // The counter moves for id 1 alone and the gate is taken on its first post, so the second post
    // of id 1 gets its answer.
    if (id == 1 && firstPosts++ == 0) gate->Take();  // held past the client's time-out
    res.status = id == 2 ? 500 : 200;
    res.set_content("ok", "text/plain");
  });
  telemetry->SendGMLog(1);
  telemetry->SendGMLog(2);
  ASSERT_TRUE(telemetry->StartGMLogPost());
  // Goes on once the request is known to sit in the handler; only then does moving the clock test
  // the time-out.
  ASSERT_TRUE(engine::testing::FramesUntil([&] { return gate->waiting() > 0; }));
  // The first post times out after gmLogTimeOut seconds.
  for (int i = 0; i < 60 && engine::WebDriver::Instance().ActiveCount() > 0 && PostedIds().size() < 2; ++i) {
    // Until cannot be used here, because it stops the clock while a request is in flight. This
    // loop moves it on purpose, 0.1 s a pass and at most 6 s, until the held request is given up
    // or the second post arrives.
    engine::WebDriver::Instance().Wait(5);
    Frame(0.1);
  }
  gate->Close();
  ASSERT_TRUE(Until([&] { return telemetry->GMLogCache().empty(); }));
  RunFor(3);
  // The first post of 1 fails on the network, so its record stays in the cache. The pass goes on
  // with 2, whose answer of 500 counts as delivered, and the next pass posts 1 again.
  EXPECT_EQ(PostedIds(), (std::vector<int>{1, 2, 1}));
}

TEST_F(GameTelemetryTest, ARecordReplacedWhileItsIdIsPostedIsPostedNextPass) {
  auto gate = std::make_shared<engine::testing::Gate>();
  std::atomic<int> posts{0};
  server.Script("POST", "/gmlog", [&, gate](const httplib::Request&, httplib::Response& res) {
    // Holds the first post in flight, so that the record can be replaced while its older text is
    // on the way.
    if (posts++ == 0) gate->Take();
    res.set_content("ok", "text/plain");
  });
  telemetry->SendGMLog(7, 0, "", "older");
  ASSERT_TRUE(telemetry->StartGMLogPost());
  ASSERT_TRUE(engine::testing::FramesUntil([&] { return gate->waiting() > 0; }));
  // Delivery of the older text must not remove this one. If the sender erased the id without
  // comparing the record, "newer" would be lost and the second post would never come.
  telemetry->SendGMLog(7, 0, "", "newer");
  gate->Open();
  ASSERT_TRUE(Until([&] { return Posted("/gmlog").size() == 2; }));
  ASSERT_TRUE(Until([&] { return telemetry->GMLogCache().empty(); }));
  // Three more seconds give a wrong third post time to appear before the count is taken.
  RunFor(3);
  auto posted = Posted("/gmlog");
  ASSERT_EQ(posted.size(), 2u);
  EXPECT_EQ(posted[0]["other"], "older");
  EXPECT_EQ(posted[1]["other"], "newer");
}

TEST_F(GameTelemetryTest, RepeatedStartsKeepOneGMSenderAndTheQuitPassAddsOne) {
  server.Script("POST", "/gmlog", [](const httplib::Request&, httplib::Response& res) { res.set_content("", "text/plain"); });
  telemetry->SendGMLog(101001);
  telemetry->SendGMLog(101004);
  // Start-up and two repairs.
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(telemetry->StartGMLogPost());
  // Three starts and one routine: a start while a sender is running returns true without adding
  // another.
  EXPECT_EQ(engine::Routines::Count(host.get()), 1u);
  ASSERT_TRUE(Until([&] { return telemetry->GMLogCache().empty(); }));
  RunFor(3);
  EXPECT_EQ(PostedIds(), (std::vector<int>{101001, 101004}));
  // The sender stays alive with an empty cache, as later steps must find it running.
  EXPECT_TRUE(telemetry->GMLogPostRunning());
  // The quit pass starts one more sender whether or not one runs.
  telemetry->SendGMLog(101005);
  ASSERT_TRUE(telemetry->StartGMLogPostForQuit());
  // The running sender and the one of the quit pass.
  EXPECT_EQ(engine::Routines::Count(host.get()), 2u);
  ASSERT_TRUE(Until([&] { return PostedIds().size() >= 3; }));
  // The two earlier ids occupy places 0 and 1, so the record of the quit pass is the third post.
  EXPECT_EQ(PostedIds().at(2), 101005);
}

// ---- engine log capture --------------------------------------------------------------------

TEST_F(GameTelemetryTest, CaptureKeepsTheLatestErrorAssertOrException) {
  engine::LogCapture quiet;
  telemetry->AttachCapture();
  telemetry->AttachCapture();  // idempotent
  engine::Debug::Log("plain");
  engine::Debug::LogWarning("warn");
  // Plain logs and warnings are not captured.
  EXPECT_TRUE(telemetry->GMLogCache().empty());
  struct Case {
    // The stored text joins condition, type and stack trace in a fixed layout. An exception is
    // written with "Exception: " in front of its message, and a missing stack trace leaves the end
    // empty.
    std::function<void()> log;
    std::string other;
  } cases[] = {
      {[] { engine::Debug::LogError("boom", "at A.cs:1"); }, "condition:boom   type:Error     \nstacktrace:at A.cs:1"},
      {[] { engine::Debug::LogAssertion("held"); }, "condition:held   type:Assert     \nstacktrace:"},
      {[] { engine::Debug::LogException(std::runtime_error("bad"), "st"); },
       "condition:Exception: bad   type:Exception     \nstacktrace:st"},
  };
  for (const auto& c : cases) {
    c.log();
    auto cache = telemetry->GMLogCache();
    // One entry after each case: the three logs share the clamped id, so the later one overwrites
    // the earlier.
    ASSERT_EQ(cache.size(), 1u);
    const Json& r = cache.begin()->second;
    EXPECT_EQ(cache.begin()->first, 2147483647);
    EXPECT_EQ(r["logId"], 2147483647);
    EXPECT_EQ(r["eventKey"], "bugly");
    EXPECT_EQ(r["other"], c.other);
  }
  telemetry->DetachCapture();
  engine::Debug::LogError("after detach");
  // The cache still holds the last captured exception, which shows that the log after detaching
  // was not taken in.
  EXPECT_NE(telemetry->GMLogCache().begin()->second["other"].get<std::string>().find("bad"), std::string::npos);
  // The player id of a capture is the one of the moment (main thread: read afresh).
  telemetry->AttachCapture();
  Global::ssoPlayerId = 9;
  engine::Debug::LogError("with player");
  EXPECT_EQ(telemetry->GMLogCache().begin()->second["UID"], 9);
  // A build that keeps its logs local captures nothing.
  Global::isDebug = true;
  engine::Debug::LogError("debug build");
  // The record of the player with id 9 is still there unchanged, so the debug build neither added
  // a record nor replaced this one.
  EXPECT_EQ(telemetry->GMLogCache().begin()->second["UID"], 9);
  EXPECT_EQ(telemetry->GMLogCache().begin()->second["other"].get<std::string>().find("debug build"),
            std::string::npos);
}

// Eight threads log errors while the main thread changes the player id and the GM sender
// copies the cache and removes delivered ids (run under ThreadSanitizer by scripts/test).
class GameTelemetryThreadTest : public GameTelemetryTest {};

TEST_F(GameTelemetryThreadTest, EightThreadsCaptureWhileTheSenderCopiesAndRemoves) {
  // Answers at once, so that copying and removing overlap with the captures as often as possible.
  server.Script("POST", "/gmlog", [](const httplib::Request&, httplib::Response& res) { res.set_content("", "text/plain"); });
  engine::LogCapture quiet;
  telemetry->AttachCapture();
  ASSERT_TRUE(telemetry->StartGMLogPost());
  constexpr int kThreads = 8, kPerThread = 200;
  // Counts the threads that have finished; the frame loop reads it while they are still running.
  std::atomic<int> done{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // The thread number is copied because the loop variable changes; the counter is shared by
    // reference and outlives the threads, which are joined below.
    threads.emplace_back([t, &done] {
      for (int i = 0; i < kPerThread; ++i)
        engine::Debug::LogError("worker " + std::to_string(t) + " error " + std::to_string(i), "stack");
      ++done;
    });
  }
  // Every player id a record may carry. The 0 stands for captures made before the first new id is
  // visible to the threads.
  std::set<int64_t> playerIds{0};
  // Runs until the threads are done and for at least 29 frames, so that the sender works even when
  // the threads finish early.
  for (int64_t frame = 1; done.load() < kThreads || frame < 30; ++frame) {
    Global::ssoPlayerId = frame;
    playerIds.insert(frame);
    // Passes the new player id on to the capturing threads, which work from this snapshot. A
    // capture may therefore carry an older id, but still one from the set.
    telemetry->RefreshThreadSnapshot();
    // Adds ordinary records with small ids, so that the sender also handles a cache with several
    // entries while the captures replace theirs.
    if (frame % 5 == 0) telemetry->SendGMLog(static_cast<int32_t>(frame));
    if (engine::WebDriver::Instance().ActiveCount() > 0) engine::WebDriver::Instance().Wait(2);
    Frame(0.05);
    // A bound on the loop, should a thread never finish.
    ASSERT_LT(frame, 100000);
  }
  // The threads must be finished before the cache is expected to drain, since a late capture would
  // fill it again.
  for (auto& th : threads) th.join();
  ASSERT_TRUE(Until([&] { return telemetry->GMLogCache().empty(); }));
  auto posted = Posted("/gmlog");
  size_t captured = 0;
  for (const auto& r : posted) {
    // A value outside the set would mean that a half-written or foreign player id was read.
    EXPECT_TRUE(playerIds.count(r["UID"].get<int64_t>())) << r.dump();
    if (r["logId"] == 2147483647) {
      ++captured;
      // The text must begin with a complete capture header, which fails if records were mixed
      // while being written.
      EXPECT_EQ(r["other"].get<std::string>().rfind("condition:worker ", 0), 0u) << r["other"];
    }
  }
  // The threads log 1600 errors, but these share one id and replace each other between two passes,
  // so how many are posted depends on timing. At least one is certain, because the last one stays
  // until it is sent.
  EXPECT_GE(captured, 1u);
}

}  // namespace
