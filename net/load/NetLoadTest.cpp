// Load test: the socket holds 10,000 frames per second in each direction over loopback for
// 60 s (NET_LOAD_SECONDS overrides the duration), with nothing lost or reordered. Not part of
// the default test run: configure with -DGAMECORE_LOAD_TESTS=ON and run `ctest -L load`.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "core/Global.h"
#include "engine/runtime/Log.h"
#include "net/tests/NetFakes.h"

namespace nettest {
namespace {

class NetLoadTest : public NetTest {};

TEST_F(NetLoadTest, TenThousandFramesPerSecondEachWayWithNothingLostOrReordered) {
  using Clock = std::chrono::steady_clock;
  const char* env = std::getenv("NET_LOAD_SECONDS");
  const int seconds = env ? std::max(1, std::atoi(env)) : 60;
  const int rate = 10000;
  const int total = seconds * rate;
  Global::isLog = false;  // the per-frame log lines are not under test here

  GameServerFixture server;
  UnitySocket socket;
  std::atomic<int> received{0};
  std::atomic<int> disorder{0};
  socket.SetSleeps(ShortPass, NoSleep, NoSleep);
  socket.SetRecvDataCallBack([&](std::shared_ptr<Packet> p) {
    const int n = received.load();
    const uint16_t expectSeq = static_cast<uint16_t>(n % 65535 + 1);
    if (p->seq != expectSeq || p->id != 6000 + n % 7 || p->bytes->size() != static_cast<size_t>(n % 40)) ++disorder;
    received.store(n + 1);
  });
  socket.Connect("127.0.0.1", server.port());
  ASSERT_TRUE(server.WaitForConnections(1));
  ASSERT_TRUE(socket.IsConnected());

  std::thread pusher([&] {
    const auto start = Clock::now();
    Bytes batch;
    for (int i = 0; i < total;) {
      // 100 frames every 10 ms.
      batch.clear();
      for (int k = 0; k < 100 && i < total; ++k, ++i) {
        const Bytes f = GameServerFixture::Frame(static_cast<uint16_t>(i % 65535 + 1), static_cast<uint16_t>(6000 + i % 7),
                                                 Bytes(static_cast<size_t>(i % 40), 0x33));
        batch.insert(batch.end(), f.begin(), f.end());
      }
      if (!server.SendRaw(batch)) return;
      std::this_thread::sleep_until(start + std::chrono::milliseconds(10LL * (i / 100)));
    }
  });

  // The main thread sends at the same rate.
  const auto start = Clock::now();
  const uint16_t firstSeq = static_cast<uint16_t>(Packet::curseq() % 65535 + 1);
  for (int i = 0; i < total; ++i) {
    Packet p(7000, std::make_shared<const Bytes>(Bytes(static_cast<size_t>(i % 40), 0x44)));
    socket.Send(p);
    if (i % 100 == 99) std::this_thread::sleep_until(start + std::chrono::milliseconds(10LL * ((i + 1) / 100)));
  }
  pusher.join();
  ASSERT_TRUE(server.WaitForFrames(static_cast<size_t>(total), std::chrono::seconds(30)));
  const auto deadline = Clock::now() + std::chrono::seconds(30);
  while (received.load() < total && Clock::now() < deadline) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();

  EXPECT_EQ(received.load(), total);
  EXPECT_EQ(disorder.load(), 0);
  const auto frames = server.frames();
  ASSERT_EQ(frames.size(), static_cast<size_t>(total));
  uint16_t seq = firstSeq;
  int upDisorder = 0;
  for (const auto& f : frames) {
    if (f.seq != seq || f.body.size() != static_cast<size_t>((&f - frames.data()) % 40)) ++upDisorder;
    seq = seq == 65535 ? 1 : static_cast<uint16_t>(seq + 1);
  }
  EXPECT_EQ(upDisorder, 0);
  EXPECT_FALSE(server.partialFrameSeen());
  // The rate was held: everything was through within the duration plus a small margin.
  EXPECT_LT(elapsed, seconds * 1.1 + 2.0);
  std::printf("load: %d frames each way in %.2f s (%.0f frames/s each way)\n", total, elapsed, total / elapsed);
  socket.Close();
}

}  // namespace
}  // namespace nettest
