/*
 * Checks how GameLogin chooses a server by ping, when it connects, and what its diagnostic ping
 * reports. StartSelection sets the fields an accepted reply would leave and starts the selection;
 * a simulated ping table supplies the answers, and Frame moves time on so that the polling
 * coroutine runs. The outcome is read from ConnectServerManager, PlayerPrefs, the reports and the
 * host's journal. A server chosen by ping is saved to PlayerPrefs, while a random pick is not.
 * Connecting needs three things in whatever order: the update check done, a server chosen and the
 * resources requested.
 */
#include "shell/login/GameLogin.h"

#include <algorithm>

#include "core/DatabaseManager.h"
#include "core/GameConfig.h"
#include "engine/runtime/Coroutine.h"
#include "engine/runtime/PlayerPrefs.h"
#include "engine/runtime/Time.h"
#include "shell/tests/GameLoginFixture.h"

namespace logintest {
namespace {

using Json = GameLogin::Json;

class GameLoginPingTest : public GameLoginTest {
 protected:
  // The selection as the first accepted reply starts it, over these addresses.
  void StartSelection(const std::string& addr) {
    login->autoConnect = true;
    // Set in advance, so the choice of a server is the last condition missing and the connect
    // follows it directly.
    login->resFlag = true;
    login->curPlayInfo = Json::parse(R"({"md5":"3","addr":)" + addr + "}");
    login->CheckUpdateAndConnect();
  }
  size_t Connects() const { return host.Count("ConnectServer"); }
  std::string Chosen() { return ConnectServerManager::Instance().IP(); }
};

// The last digit of each port equals that of its host, so a mixed-up pair would show.
const char* kThree =
    R"([{"host":"10.0.0.1","port":"9301"},{"host":"10.0.0.2","port":"9302"},{"host":"10.0.0.3","port":"9303"}])";

TEST_F(GameLoginPingTest, TheFirstPollThatSeesAnAnswerDecides) {
  struct Case {
    const char* what;
    double thirdArrives;
    std::string winner;
    int port;
  };
  // The third server's 20 ms beats the second's 40 ms only if its answer is there at the poll at
  // 0.1 s. Arriving at 0.08 s it wins; at 0.15 s it comes too late and the second is taken.
  const Case cases[] = {
      {"the faster third has not answered yet", 0.15, "10.0.0.2", 9302},
      {"the faster third has answered too", 0.08, "10.0.0.3", 9303},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    engine::testing::SimulatedPingTable table;
    table.Never("10.0.0.1");
    table.Answer("10.0.0.2", 40);
    table.Answer("10.0.0.3", 20, c.thirdArrives);
    // A fresh login for each row, because the flags of the last selection would still be set. The
    // journal and the reports belong to the fixture and are cleared separately.
    login = std::make_unique<GameLogin>(host);
    host.journal.clear();
    root->reports.clear();
    StartSelection(kThree);
    // The poll made at the start finds no answer yet.
    EXPECT_FALSE(login->severFlag);
    Frame(0.1);  // the first wait ends: the second has answered
    EXPECT_TRUE(login->severFlag);
    EXPECT_EQ(Chosen(), c.winner);
    EXPECT_EQ(ConnectServerManager::Instance().PORT(), c.port);
    EXPECT_EQ(engine::PlayerPrefs::GetString("loginIP"), c.winner);
    EXPECT_EQ(engine::PlayerPrefs::GetInt("Port"), c.port);
    EXPECT_EQ(table.live(), 0u);  // every ping of the list is released
    EXPECT_EQ(Connects(), 1u);
    // One record per address, answered or not.
    auto recs = PingRecords();
    ASSERT_EQ(recs.size(), 3u);
    EXPECT_EQ(Field(recs[0], "eventName"), "custom_loss");
    // An address without an answer at the moment of the decision is reported as -1.
    EXPECT_EQ(Field(recs[0], "eventValue"), "-1");
    EXPECT_EQ(Field(recs[0], "eventIP"), "10.0.0.1");
    EXPECT_EQ(Field(recs[1], "eventValue"), "40");
    // Arrival at 0.15 s is after the decision, so even a ping that would have answered is reported
    // as -1.
    EXPECT_EQ(Field(recs[2], "eventValue"), c.thirdArrives < 0.1 ? "20" : "-1");
  }
}

TEST_F(GameLoginPingTest, TiesKeepTheEarlierEntryAndMinusOneNeverWins) {
  // An answer of -1 is the lowest number and would beat 30 in a plain comparison, so it has to be
  // left out. The two others tie at 30 and the earlier one keeps its place.
  pings.Answer("10.0.0.1", -1, 0.01);
  pings.Answer("10.0.0.2", 30);
  pings.Answer("10.0.0.3", 30);
  StartSelection(kThree);
  Frame(0.1);
  EXPECT_EQ(Chosen(), "10.0.0.2");
}

TEST_F(GameLoginPingTest, AnAnswerWithMinusOneAloneLeadsToTheRandomPick) {
  pings.Answer("10.0.0.1", -1, 0.01);
  engine::LogCapture log;
  StartSelection(R"([{"host":"10.0.0.1","port":"9301"}])");
  Frame(0.1);  // finished, so the polling stops, but nothing qualifies
  EXPECT_EQ(log.CountContaining("全部失败，进入随机选服"), 1u);
  // The message for a full timeout must not appear, since the polling ended at the first answer.
  EXPECT_EQ(log.CountContaining("都ping不同"), 0u);
  // With one address in the list the random pick has a single possible result.
  EXPECT_EQ(Chosen(), "10.0.0.1");
  EXPECT_FALSE(engine::PlayerPrefs::HasKey("loginIP"));
}

TEST_F(GameLoginPingTest, TwentyPollsThenAnUnsavedRandomPick) {
  engine::LogCapture log;
  StartSelection(kThree);
  // The first poll happens at once and each wait of 0.1 s leads to another, so 19 waits bring poll
  // 20. The 20th wait then ends the polling, at 2 s.
  for (int i = 0; i < 19; ++i) Frame(0.1);
  EXPECT_FALSE(login->severFlag);  // the 19th wait only leads to the 20th poll
  EXPECT_EQ(log.CountContaining("都ping不同"), 0u);
  Frame(0.1);
  EXPECT_EQ(log.CountContaining("都ping不同"), 1u);
  EXPECT_EQ(log.CountContaining("全部失败，进入随机选服"), 1u);
  EXPECT_TRUE(login->severFlag);
  const std::string ip = Chosen();
  EXPECT_TRUE(ip == "10.0.0.1" || ip == "10.0.0.2" || ip == "10.0.0.3") << ip;
  EXPECT_FALSE(engine::PlayerPrefs::HasKey("loginIP"));
  EXPECT_FALSE(engine::PlayerPrefs::HasKey("Port"));
  EXPECT_EQ(PingRecords().size(), 3u);
  // A random pick connects just as a measured one does.
  EXPECT_EQ(Connects(), 1u);
  // The polling coroutine must not live on after the decision.
  EXPECT_EQ(engine::Routines::Count(host.host.get()), 0u);
}

TEST_F(GameLoginPingTest, ALateAnswerIsStillFoundWhenTheWaitRunsOut) {
  // The 20th poll comes at 1.9 s and misses this answer. It is found by the look taken after the
  // last wait, at 2.0 s, and counts as a measured winner, so it is saved.
  pings.Answer("10.0.0.2", 30, 1.95);
  StartSelection(kThree);
  for (int i = 0; i < 20; ++i) Frame(0.1);
  EXPECT_EQ(Chosen(), "10.0.0.2");
  EXPECT_EQ(engine::PlayerPrefs::GetString("loginIP"), "10.0.0.2");
}

TEST_F(GameLoginPingTest, TheRandomPickIsUniformOverTheList) {
  std::map<std::string, int> seen;
  for (int run = 0; run < 60; ++run) {
    login = std::make_unique<GameLogin>(host);
    // The seeds 0 to 59 make the runs repeatable.
    login->random.seed(static_cast<unsigned>(run));
    StartSelection(kThree);
    // No address has an answer in the table, so each run has to go through all 20 waits before it
    // picks.
    for (int i = 0; i < 20; ++i) Frame(0.1);
    ++seen[Chosen()];
  }
  EXPECT_EQ(seen.size(), 3u);
}

TEST_F(GameLoginPingTest, ABadAddressListEndsTheSelectionWithOneError) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"empty addr", R"({"md5":"3","addr":[]})"},
      {"no addr", R"({"md5":"3"})"},
      {"bad port", R"({"md5":"3","addr":[{"host":"10.0.0.2","port":"x"}]})"},
      {"bad md5", R"({"md5":"x","addr":[{"host":"10.0.0.2","port":"1"}]})"},
  };
  GameConfigManager::Instance().IsCheckUpdate = true;
  // The server would win if a bad list were used after all.
  pings.Answer("10.0.0.2", 10);
  for (const auto& [what, payload] : cases) {
    SCOPED_TRACE(what);
    login = std::make_unique<GameLogin>(host);
    host.journal.clear();
    login->autoConnect = true;
    login->resFlag = true;
    login->curPlayInfo = Json::parse(payload);
    engine::LogCapture log;
    login->CheckUpdateAndConnect();
    // A case may fail before the version check is asked for, and calling an empty std::function
    // would throw.
    if (host.updateContinuation) host.updateContinuation();
    // Cleared so that the next case cannot run the continuation of a login that has been replaced
    // by then.
    host.updateContinuation = nullptr;
    // Three seconds, longer than the two the polling can take, so a selection still running would
    // have ended in a connect.
    Frames(30, 0.1);
    EXPECT_EQ(log.Count(engine::LogType::Error), 1u);
    EXPECT_FALSE(login->severFlag);
    EXPECT_EQ(Connects(), 0u);
    EXPECT_FALSE(engine::PlayerPrefs::HasKey("loginIP"));
    EXPECT_EQ(engine::Routines::Count(host.host.get()), 0u);
  }
}

TEST_F(GameLoginPingTest, TheConnectRunsOnceWhateverOrderTheFlagsComeIn) {
  // Events: 'u' the version check ends, 's' the server is chosen, 'r' the start-up resources
  // are requested.
  std::string order = "rsu";
  // next_permutation stops after the highest order, so all are visited only when the loop starts
  // from the sorted one. Three events give 3! = 6.
  std::sort(order.begin(), order.end());
  int permutations = 0;
  do {
    SCOPED_TRACE(order);
    ++permutations;
    engine::testing::SimulatedPingTable table;
    table.Answer("10.0.0.1", 10);
    GameConfigManager::Instance().IsCheckUpdate = true;
    login = std::make_unique<GameLogin>(host);
    login->UpdateFlag = false;  // as after a repair
    host.journal.clear();
    login->autoConnect = true;
    login->curPlayInfo = Json::parse(R"({"md5":"3","addr":[{"host":"10.0.0.1","port":"1"}]})");
    login->CheckUpdateAndConnect();
    for (char e : order) {
      if (e == 'u') host.updateContinuation();
      // One wait is enough, because the answer arrives within the first 0.1 s.
      if (e == 's') Frame(0.1);
      if (e == 'r') {
        login->resFlag = true;
        login->Connect();
      }
      // Only the last event of an order completes the three conditions. Each earlier one must
      // leave the count at 0.
      EXPECT_EQ(Connects(), e == order.back() ? 1u : 0u) << "after " << e;
    }
    // Further frames must not connect by themselves. The second connect below comes from the
    // explicit call alone.
    Frames(5, 0.1);
    login->Connect();  // a later call with every flag set connects again, as specified
    EXPECT_EQ(Connects(), 2u);
  } while (std::next_permutation(order.begin(), order.end()));
  EXPECT_EQ(permutations, 6);
  // The reports are not cleared between the orders: 6 orders with 2 connects each give 12.
  EXPECT_EQ(Funnels().size(), 12u);  // "game_start_connect" for each connect
}

TEST_F(GameLoginPingTest, ConnectLogsTheSdkFlag) {
  engine::LogCapture log;
  Global::isUseHalcyk = true;
  login->Connect();
  EXPECT_EQ(log.CountContaining("============================ Start Connect:True"), 1u);
  // The log line is written before the flags are looked at, so it appears although nothing
  // connects.
  EXPECT_EQ(Connects(), 0u);
}

// ---- the diagnostic ping -----------------------------------------------------------------------

TEST_F(GameLoginPingTest, DiagnosticPingReportsItsOutcome) {
  struct Case {
    const char* what;
    std::optional<int> ms;
    double arrives;
    std::string event, value;
    double endsBy;
  };
  // Values are reported in seconds with float rounding: 40 ms gives 0.040000003, 2500 ms gives
  // 2.5, and the -1 of a silent ping gives -0.001. The second row arrives after 0.3 s but fails on
  // its reported 2500 ms. The silent row ends after 2 s plus one frame of 0.05 s.
  const Case cases[] = {
      {"answered", 40, 0.04, "ping_amazon_2ok", "0.040000003", 0.1},
      {"answered too slowly", 2500, 0.3, "ping_amazon_2fail", "2.5", 0.35},
      {"silent", std::nullopt, 0, "ping_amazon_2fail", "-0.001", 2.05},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    engine::testing::SimulatedPingTable table;
    if (c.ms)
      table.Answer(GameLogin::testPingHost, *c.ms, c.arrives);
    else
      table.Never(GameLogin::testPingHost);
    login = std::make_unique<GameLogin>(host);
    root->reports.clear();
    const double start = engine::Time::timeAsDouble();
    login->TestPing();
    ASSERT_EQ(login->pingDic.count(1), 1u);
    EXPECT_EQ(login->pingDic[1]->ip, GameLogin::testPingHost);
    while (engine::Routines::Count(host.host.get()) > 0 && engine::Time::timeAsDouble() - start < 10) Frame(0.05);
    const double took = engine::Time::timeAsDouble() - start;
    // The small margin takes up rounding in the summed frame times.
    EXPECT_LE(took, c.endsBy + 1e-6);
    EXPECT_GE(took, c.endsBy - 0.1);
    EXPECT_EQ(Funnels(), (std::vector<std::string>{c.event}));
    ASSERT_EQ(root->reports.size(), 1u);
    EXPECT_EQ(Field(root->reports[0], "eventValue"), c.value);
    EXPECT_EQ(table.live(), 0u);
    Frames(10, 0.05);
    EXPECT_EQ(root->reports.size(), 1u);  // once only
  }
}

TEST_F(GameLoginPingTest, AddPingWithoutACallbackDoesNothing) {
  // Without a callback neither an entry in pingDic nor a ping is created, so nothing is left to
  // release.
  login->AddPing(3, "10.0.0.9", 2, nullptr);
  EXPECT_TRUE(login->pingDic.empty());
  EXPECT_TRUE(pings.started().empty());
}

}  // namespace
}  // namespace logintest
