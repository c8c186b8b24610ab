// Request waits: which packets remove an entry, the 1000 s time-out check on every 30th
// frame with its login exception, the delay reports, the game waits that hold the waiting
// view, the spinner's half-second delay, and the road from a sent request to its reply.
#include <gtest/gtest.h>

#include "engine/object/Transform.h"
#include "engine/runtime/Log.h"
#include "net/tests/NetFlowFixture.h"

namespace nettest {
namespace {

class WaitManagerTest : public NetFlowTest {
 protected:
  std::vector<std::pair<int32_t, int32_t>> Entries() const {
    std::vector<std::pair<int32_t, int32_t>> out;
    for (const auto* e : WaitManager::Instance().waitList) out.emplace_back(e->seq, e->cmd);
    return out;
  }
  // Runs frames (game time standing still) up to the next frame whose count is a multiple of
  // 30 and runs the check there; the frames before it run the check too (and must skip it).
  void RunToCheckFrame() {
    do {
      Frame(0.0);
      waitManager().Update();
    } while (engine::Time::frameCount() % WaitManager::kCheckFrames != 0);
  }
  bool Contains(const std::vector<int32_t>& v, int32_t x) { return std::find(v.begin(), v.end(), x) != v.end(); }
};

TEST_F(WaitManagerTest, OnlyAReplyWithTheSameSeqRemovesAndOnlyTheFirst) {
  auto& w = waitManager();
  w.Add(5, 2001, false);
  w.Add(5, 2002, false);
  w.Add(6, 2003, false);
  w.Add(7, 119, false);
  EXPECT_TRUE(w.isWaitLogin);

  Frame(1.0);
  w.Remove(9, 99, 0, 0);  // no entry has seq 99
  EXPECT_EQ(Entries().size(), 4u);
  EXPECT_FALSE(w.isWaitLogin);
  EXPECT_FLOAT_EQ(w.lastRecvTime, engine::Time::realtimeSinceStartup());

  w.Remove(50000, 6, 0, 0);  // a push never removes, even with a matching seq
  EXPECT_EQ(Entries().size(), 4u);
  w.Remove(49999, 5, 0, 0);  // the highest reply id removes the first entry of seq 5 only
  EXPECT_EQ(Entries(), (std::vector<std::pair<int32_t, int32_t>>{{5, 2002}, {6, 2003}, {7, 119}}));
  w.Remove(2003, 6, 0, 0);
  EXPECT_EQ(Entries(), (std::vector<std::pair<int32_t, int32_t>>{{5, 2002}, {7, 119}}));
  // Removed entities go back to the pool and are reused by the next request.
  const size_t pooled = w.pools.size();
  EXPECT_EQ(pooled, 2u);
  w.Add(8, 2004, false);
  EXPECT_EQ(w.pools.size(), pooled - 1);

  w.Clear();
  EXPECT_TRUE(w.waitList.empty());
  EXPECT_EQ(w.pools.size(), 4u);
}

TEST_F(WaitManagerTest, AnOldRequestReconnectsOnTheNextCheckFrame) {
  GameServerFixture server;
  server.StopListening();
  csm().ip = "127.0.0.1";
  csm().port = server.port();
  engine::LogCapture log;
  auto& w = waitManager();
  w.Add(12, 2501, false);
  Frame(1000.5);
  // Not a check frame: nothing happens.
  if (engine::Time::frameCount() % WaitManager::kCheckFrames == 0) Frame(0.0);
  w.Update();
  EXPECT_TRUE(root->gmLogs.empty());
  RunToCheckFrame();
  EXPECT_EQ(log.CountContaining("seq=12 cmd=2501 request timeout..."), 1u);
  EXPECT_EQ(GMCount(101032), 1u);
  EXPECT_TRUE(w.waitList.empty());  // Connect cleared the waits
}

TEST_F(WaitManagerTest, AnOldLoginRequestIsSparedWhileTrafficFlows) {
  GameServerFixture server;
  server.StopListening();
  csm().ip = "127.0.0.1";
  csm().port = server.port();
  auto& w = waitManager();
  w.Add(3, 119, false);
  // Packets keep arriving every few seconds for longer than the time-out.
  for (int i = 0; i < 220; ++i) {
    Frame(5.0);
    w.Remove(50001, 900, 0, 0);
    RunToCheckFrame();
  }
  EXPECT_TRUE(root->gmLogs.empty());
  EXPECT_EQ(Entries().size(), 1u);

  // Once the traffic stops for 10 s, the same entry reconnects.
  Frame(10.5);
  RunToCheckFrame();
  EXPECT_EQ(GMCount(101032), 1u);

  // Any other old request reconnects even while traffic flows.
  w.Add(4, 2301, false);
  Frame(1001.0);
  w.Remove(50001, 901, 0, 0);
  RunToCheckFrame();
  EXPECT_EQ(GMCount(101032), 2u);
}

TEST_F(WaitManagerTest, DelaysAreReportedOncePerIdAndAveragedEvery600Seconds) {
  engine::LogCapture log;
  auto& w = waitManager();
  // A non-waited request is only recorded while its id is still to be reported.
  w.AddNetDelyListenr(1, 3001);
  EXPECT_TRUE(w.waitList.empty());
  w.AddNetDelyListenr(1, 1001);
  ASSERT_EQ(Entries().size(), 1u);
  Frame(0.25);
  w.Remove(1001, 1, 0, 0);
  EXPECT_EQ(log.CountContaining("send net operate dely:1001 0.25"), 1u);
  EXPECT_FALSE(Contains(w.netDelyTask, 1001));
  w.AddNetDelyListenr(2, 1001);
  EXPECT_TRUE(w.waitList.empty());
  w.Add(3, 1001, false);
  w.Remove(1001, 3, 0, 0);
  EXPECT_EQ(log.CountContaining("send net operate dely:1001"), 1u);

  // The login reply's delay is reported under 0, once.
  w.Add(4, 101, false);
  Frame(0.5);
  w.Remove(101, 4, 0, 0);
  EXPECT_EQ(log.CountContaining("send net operate dely:0 0.5"), 1u);
  EXPECT_FALSE(Contains(w.netDelyTask, 0));
  EXPECT_TRUE(Contains(w.netDelyTask, 119));

  // Averages: more than 5 samples, then not again within 600 s.
  w.statCount = 0;
  w.statAllTime = 0;
  for (int i = 0; i < 6; ++i) {
    w.Add(10 + i, 2000, false);
    w.Remove(2000, 10 + i, 0, 0);
  }
  EXPECT_EQ(log.CountContaining("send net operate dely:131"), 1u);
  EXPECT_EQ(w.statCount, 0);
  for (int i = 0; i < 10; ++i) w.StatNetworkDelay(0.1f);
  EXPECT_EQ(log.CountContaining("send net operate dely:131"), 1u);
  Frame(600.5);
  w.StatNetworkDelay(0.1f);
  EXPECT_EQ(log.CountContaining("send net operate dely:131"), 2u);
}

TEST_F(WaitManagerTest, GameWaitsHoldTheWaitingView) {
  auto& w = waitManager();
  w.AddGameWait(WaitCMD::CoustomWait);
  w.AddGameWait(WaitCMD::CoustomWait);
  w.AddGameWait(7);
  EXPECT_TRUE(view->IsShow("WaitView"));
  w.Add(1, 2000, false);
  w.RemoveGameWait(WaitCMD::CoustomWait);  // removes both of that id
  EXPECT_EQ(w.gameWaitList.size(), 1u);
  w.RemoveGameWait(7);
  EXPECT_TRUE(view->IsShow("WaitView"));  // a request still waits
  w.Remove(2000, 1, 0, 0);
  EXPECT_FALSE(view->IsShow("WaitView"));
  // Game waits never time out.
  w.AddGameWait(7);
  Frame(5000.0);
  RunToCheckFrame();
  EXPECT_TRUE(root->gmLogs.empty());
  EXPECT_TRUE(view->IsShow("WaitView"));
}

TEST_F(WaitManagerTest, TheSpinnerShowsOnlyAfterHalfASecondAndTurns) {
  auto rootObject = engine::GameObject::Create("WaitView");
  auto center = engine::GameObject::Create("Center");
  center->transform()->SetParent(rootObject->transform(), false);
  auto loading = engine::GameObject::Create("Loading");
  loading->transform()->SetParent(center->transform(), false);

  WaitView v(rootObject);
  v.Show();
  EXPECT_FALSE(loading->activeSelf());
  for (int i = 0; i < 10; ++i) Tick(0.04);  // 0.4 s
  v.Hide();
  EXPECT_EQ(v.timeId, -1);
  for (int i = 0; i < 10; ++i) Tick(0.04);
  EXPECT_FALSE(loading->activeSelf());
  EXPECT_FALSE(v.isShow);

  v.Show();
  Tick(0.3);
  EXPECT_FALSE(loading->activeSelf());
  Tick(0.25);  // past 0.5 s: shown and turned once
  EXPECT_TRUE(loading->activeSelf());
  EXPECT_NEAR(loading->transform()->localEulerAngles().z, 354.0f, 1e-3);
  // One turn per timer call, however long the frame.
  Tick(0.2);
  EXPECT_NEAR(loading->transform()->localEulerAngles().z, 348.0f, 1e-3);
  v.Hide();
  Tick(0.2);
  EXPECT_NEAR(loading->transform()->localEulerAngles().z, 348.0f, 1e-3);
}

TEST_F(WaitManagerTest, ASentRequestWaitsUntilItsReplyIsDispatched) {
  GameServerFixture server;
  csm().ip = "127.0.0.1";
  csm().port = server.port();
  csm().Connect(false);
  ASSERT_TRUE(TickUntil([&] { return csm().sendNum == 1; }));
  ASSERT_TRUE(server.WaitForFrames(1));
  // The login request (1001) is waited for.
  ASSERT_EQ(Entries().size(), 1u);
  EXPECT_EQ(Entries()[0].second, 1001);
  const uint16_t seq = server.frames()[0].seq;
  // A push with the same seq leaves it; the reply removes it.
  ASSERT_TRUE(server.SendFrame(seq, 50002, {}));
  ASSERT_TRUE(TickUntil([&] { return waitManager().lastRecvTime >= 0; }));
  EXPECT_EQ(Entries().size(), 1u);
  ASSERT_TRUE(server.SendFrame(seq, 1004, {}));
  ASSERT_TRUE(TickUntil([&] { return waitManager().waitList.empty(); }));
}

}  // namespace
}  // namespace nettest
