// The reliable-UDP protocol: two control blocks joined by an in-memory link on a manual
// millisecond clock (deterministic loss and delay), and two sockets over loopback UDP with
// datagrams dropped on the way.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <random>
#include <set>

#include "engine/kcp/Kcp.h"
#include "engine/kcp/KcpSocket.h"
#include "engine/kcp/fuzz/KcpFuzz.h"
#include "engine/testing/RandomInputs.h"

namespace engine::kcp {
namespace {

using Bytes = std::vector<uint8_t>;

uint8_t Cmd(const Bytes& d, size_t off = 0) { return d[off + 4]; }
uint32_t Sn(const Bytes& d, size_t off = 0) {
  return d[off + 12] | d[off + 13] << 8 | d[off + 14] << 16 | static_cast<uint32_t>(d[off + 15]) << 24;
}

// (cmd, sn) of every segment packed into one datagram.
std::vector<std::pair<uint8_t, uint32_t>> Segments(const Bytes& d) {
  std::vector<std::pair<uint8_t, uint32_t>> out;
  size_t off = 0;
  while (off + 24 <= d.size()) {
    out.emplace_back(Cmd(d, off), Sn(d, off));
    const uint32_t len = d[off + 20] | d[off + 21] << 8 | d[off + 22] << 16 | static_cast<uint32_t>(d[off + 23]) << 24;
    off += 24 + len;
  }
  return out;
}

// Two endpoints and a link with a delay per direction and a drop rule.
class Link {
 public:
  struct Sent {
    uint32_t at;
    Bytes data;
  };
  explicit Link(uint32_t delayMs = 20) : delay_(delayMs) {
    a = std::make_unique<Kcp>(7, [this](const uint8_t* d, size_t n) { Out(0, d, n); });
    b = std::make_unique<Kcp>(7, [this](const uint8_t* d, size_t n) { Out(1, d, n); });
  }
  // Returns false to drop a datagram from side `from` (0 = a).
  std::function<bool(int from, const Bytes&)> keep = [](int, const Bytes&) { return true; };
  std::vector<Sent> sentByA;  // every datagram a put on the wire, dropped or not

  void Step(uint32_t ms = 1) {
    for (uint32_t i = 0; i < ms; ++i) {
      ++now;
      Deliver();
      a->Update(now);
      b->Update(now);
    }
  }
  std::vector<Bytes> DrainB() {
    std::vector<Bytes> out;
    while (auto m = b->Recv()) out.push_back(*m);
    return out;
  }

  std::unique_ptr<Kcp> a, b;
  uint32_t now = 0;

 private:
  void Out(int from, const uint8_t* d, size_t n) {
    Bytes data(d, d + n);
    if (from == 0) sentByA.push_back({now, data});
    if (!keep(from, data)) return;
    inFlight_.push_back({now + delay_, from, std::move(data)});
  }
  void Deliver() {
    while (!inFlight_.empty() && inFlight_.front().at <= now) {
      auto f = std::move(inFlight_.front());
      inFlight_.pop_front();
      (f.from == 0 ? b : a)->Input(f.data.data(), f.data.size());
    }
  }
  struct Flight {
    uint32_t at;
    int from;
    Bytes data;
  };
  uint32_t delay_;
  std::deque<Flight> inFlight_;
};

Bytes Msg(int i, size_t size) {
  Bytes m(size);
  for (size_t k = 0; k < size; ++k) m[k] = static_cast<uint8_t>(i + k);
  return m;
}

TEST(KcpTest, MessagesLargerThanOneSegmentArriveWholeAndInOrder) {
  Link link;
  for (auto* k : {link.a.get(), link.b.get()}) k->SetNoDelay(1, 10, 2, true);
  const size_t sizes[] = {0, 1, 1375, 1376, 5000, 40000};
  for (size_t i = 0; i < std::size(sizes); ++i) ASSERT_TRUE(link.a->Send(Msg(static_cast<int>(i), sizes[i]).data(), sizes[i]));
  std::vector<Bytes> got;
  for (int t = 0; t < 2000 && got.size() < std::size(sizes); ++t) {
    link.Step();
    for (auto& m : link.DrainB()) got.push_back(m);
  }
  ASSERT_EQ(got.size(), std::size(sizes));
  for (size_t i = 0; i < std::size(sizes); ++i) EXPECT_EQ(got[i], Msg(static_cast<int>(i), sizes[i]));
  // A message needing more fragments than the receive window is refused.
  EXPECT_FALSE(link.a->Send(Bytes(200000).data(), 200000));
}

TEST(KcpTest, EverythingArrivesInOrderOverALossyLink) {
  for (bool nc : {true, false}) {
    SCOPED_TRACE(nc);
    Link link;
    std::mt19937 rng(1234);
    link.keep = [&](int, const Bytes&) { return rng() % 100 >= 30; };  // 30% loss both ways
    for (auto* k : {link.a.get(), link.b.get()}) k->SetNoDelay(1, 10, 2, nc);
    std::vector<Bytes> got;
    int sent = 0;
    for (int t = 0; t < 60000 && got.size() < 300; ++t) {
      if (sent < 300 && t % 5 == 0) {
        link.a->Send(Msg(sent, 100 + sent % 3000).data(), 100 + sent % 3000);
        ++sent;
      }
      link.Step();
      for (auto& m : link.DrainB()) got.push_back(m);
    }
    ASSERT_EQ(got.size(), 300u);
    for (int i = 0; i < 300; ++i) EXPECT_EQ(got[static_cast<size_t>(i)], Msg(i, 100 + i % 3000)) << i;
    // Lost acknowledgements are repaired too: the sender's buffer empties.
    for (int t = 0; t < 20000 && link.a->WaitSnd() > 0; ++t) link.Step();
    EXPECT_EQ(link.a->WaitSnd(), 0u);
  }
}

TEST(KcpTest, RetransmissionWaitsForTheTimeOutAndNeverLessThanTheMinimum) {
  Link link(5);
  link.a->SetNoDelay(0, 10, 0, true);
  link.b->SetNoDelay(0, 10, 0, true);
  link.a->SetMinRto(150);
  // Settle the round-trip estimate with a few messages (a round trip of about 10 ms).
  for (int i = 0; i < 5; ++i) {
    link.a->Send(Msg(i, 10).data(), 10);
    link.Step(50);
    link.DrainB();
  }
  EXPECT_EQ(link.a->rto(), 150u);  // the estimate is far below; the minimum holds
  bool dropFirst = true;
  link.keep = [&](int from, const Bytes& d) {
    if (from == 0 && Cmd(d) == Kcp::kCmdPush && dropFirst) {
      dropFirst = false;
      return false;
    }
    return true;
  };
  link.sentByA.clear();
  link.a->Send(Msg(9, 10).data(), 10);
  std::vector<Bytes> got;
  for (int t = 0; t < 1000 && got.empty(); ++t) {
    link.Step();
    got = link.DrainB();
  }
  ASSERT_EQ(got.size(), 1u);
  std::vector<uint32_t> pushTimes;
  for (const auto& s : link.sentByA)
    for (auto [cmd, sn] : Segments(s.data))
      if (cmd == Kcp::kCmdPush) pushTimes.push_back(s.at);
  ASSERT_EQ(pushTimes.size(), 2u);
  EXPECT_GE(pushTimes[1] - pushTimes[0], 150u);
  EXPECT_LE(pushTimes[1] - pushTimes[0], 150u + 150u / 8 + 10u);
}

TEST(KcpTest, FastResendRepeatsALostSegmentBeforeItsTimeOut) {
  for (int resend : {0, 2}) {
    SCOPED_TRACE(resend);
    Link link(5);
    link.a->SetNoDelay(1, 10, resend, true);
    link.b->SetNoDelay(1, 10, resend, true);
    link.a->SetMinRto(1000);
    for (int i = 0; i < 3; ++i) {
      link.a->Send(Msg(i, 10).data(), 10);
      link.Step(30);
      link.DrainB();
    }
    bool dropped = false;
    link.keep = [&](int from, const Bytes& d) {
      if (from == 0 && !dropped && Cmd(d) == Kcp::kCmdPush && Sn(d) == 3) {
        dropped = true;
        return false;
      }
      return true;
    };
    // Message 3 is lost; 4..9 follow one per flush and are acknowledged.
    uint32_t start = link.now;
    std::vector<Bytes> got;
    for (int i = 3; i < 10; ++i) {
      link.a->Send(Msg(i, 10).data(), 10);
      link.Step(10);
      for (auto& m : link.DrainB()) got.push_back(m);
    }
    for (int t = 0; t < 3000 && got.size() < 7; ++t) {
      link.Step();
      for (auto& m : link.DrainB()) got.push_back(m);
    }
    ASSERT_EQ(got.size(), 7u);
    EXPECT_EQ(got[0], Msg(3, 10));
    const uint32_t took = link.now - start;
    if (resend) {
      EXPECT_LT(took, 300u);  // well before the 1000 ms time-out
    } else {
      EXPECT_GE(took, 1000u);
    }
  }
}

TEST(KcpTest, SendWindowAndCongestionWindowBoundWhatIsInFlight) {
  struct Case {
    bool nc;
    uint32_t expected;
  };
  for (Case c : {Case{true, 4}, Case{false, 1}}) {
    SCOPED_TRACE(c.nc);
    Link link;
    link.keep = [](int from, const Bytes&) { return from != 1; };  // no acknowledgement comes back
    link.a->SetNoDelay(1, 10, 0, c.nc);
    link.a->SetWndSize(4, 128);
    link.a->SetMinRto(5000);
    for (int i = 0; i < 10; ++i) link.a->Send(Msg(i, 10).data(), 10);
    link.Step(200);
    std::set<uint32_t> sns;
    for (const auto& s : link.sentByA)
      for (auto [cmd, sn] : Segments(s.data))
        if (cmd == Kcp::kCmdPush) sns.insert(sn);
    EXPECT_EQ(sns.size(), c.expected);
    EXPECT_EQ(link.a->WaitSnd(), 10u);
  }
}

TEST(KcpTest, NothingIsFlushedBeforeTheInterval) {
  Link link;
  link.a->SetNoDelay(1, 100, 0, true);
  link.a->Update(0);  // first update flushes the (empty) queues
  link.a->Send(Msg(0, 10).data(), 10);
  link.sentByA.clear();
  link.a->Update(50);
  EXPECT_TRUE(link.sentByA.empty());
  EXPECT_EQ(link.a->Check(50), 100u);
  link.a->Update(100);
  EXPECT_EQ(link.sentByA.size(), 1u);
}

TEST(KcpTest, ForeignOrMalformedDatagramsAreRefused) {
  Kcp k(7, [](const uint8_t*, size_t) {});
  Bytes seg(24, 0);
  seg[0] = 8;  // another conversation
  seg[4] = Kcp::kCmdPush;
  EXPECT_FALSE(k.Input(seg.data(), seg.size()));
  seg[0] = 7;
  seg[20] = 50;  // claims 50 data bytes that are not there
  EXPECT_FALSE(k.Input(seg.data(), seg.size()));
  seg[20] = 0;
  seg[4] = 99;  // no such command
  EXPECT_FALSE(k.Input(seg.data(), seg.size()));
  EXPECT_FALSE(k.Input(seg.data(), 10));
}

// Bounded random-input run of the datagram input (the libFuzzer program's entry): streams of
// datagrams a real link sent, mutated, and random ones; each whole message handed out must
// have the size announced for it.
TEST(KcpTest, RandomDatagramStreamsAreRefusedOrReadCleanly) {
  Link link;
  for (auto* k : {link.a.get(), link.b.get()}) k->SetNoDelay(1, 10, 2, true);
  std::string stream;  // what a sent to b, each datagram behind its two-byte length
  link.keep = [&](int from, const Bytes& d) {
    if (from == 0 && stream.size() < 4096) {
      stream += static_cast<char>(d.size() & 0xFF);
      stream += static_cast<char>(d.size() >> 8);
      stream.append(d.begin(), d.end());
    }
    return true;
  };
  for (int i = 0; i < 6; ++i) link.a->Send(Msg(i, 40 + 700 * i).data(), 40 + 700 * i);
  for (int t = 0; t < 200; ++t) link.Step();
  ASSERT_GT(stream.size(), 200u);
  for (const auto& in : enginetest::RandomInputs({stream, stream.substr(0, 300)}, 1500, 31)) {
    SCOPED_TRACE(in.size());
    kcpfuzz::DatagramStream(reinterpret_cast<const uint8_t*>(in.data()), in.size());
  }
}

TEST(KcpTest, AFullReceiveWindowStallsTheSenderUntilTheReaderCatchesUp) {
  Link link;
  link.a->SetNoDelay(1, 10, 2, true);
  link.b->SetNoDelay(1, 10, 2, true);
  link.b->SetWndSize(32, 8);
  for (int i = 0; i < 40; ++i) link.a->Send(Msg(i, 10).data(), 10);
  link.Step(500);  // nobody reads on b
  EXPECT_GT(link.a->WaitSnd(), 20u);
  std::vector<Bytes> got;
  for (int t = 0; t < 20000 && got.size() < 40; ++t) {
    link.Step();
    for (auto& m : link.DrainB()) got.push_back(m);
  }
  ASSERT_EQ(got.size(), 40u);
  for (int i = 0; i < 40; ++i) EXPECT_EQ(got[static_cast<size_t>(i)], Msg(i, 10));
}

// ---- two sockets over loopback UDP, with loss --------------------------------------------

class Inbox {
 public:
  void Add(const uint8_t* d, size_t n) {
    std::lock_guard<std::mutex> g(m_);
    msgs_.emplace_back(d, d + n);
    cv_.notify_all();
  }
  bool Wait(size_t n) {
    std::unique_lock<std::mutex> g(m_);
    return cv_.wait_for(g, std::chrono::seconds(20), [&] { return msgs_.size() >= n; });
  }
  std::vector<Bytes> msgs() {
    std::lock_guard<std::mutex> g(m_);
    return msgs_;
  }

 private:
  std::mutex m_;
  std::condition_variable cv_;
  std::vector<Bytes> msgs_;
};

TEST(KcpSocketTest, LossyLoopbackPairDeliversEveryMessageInOrder) {
  KcpSettings settings;
  Inbox inA, inB;
  KcpSocket a(settings, [&](const uint8_t* d, size_t n) { inA.Add(d, n); });
  KcpSocket b(settings, [&](const uint8_t* d, size_t n) { inB.Add(d, n); });
  ASSERT_TRUE(a.Bind("127.0.0.1", 0));
  ASSERT_TRUE(b.Bind("127.0.0.1", 0));
  std::mutex rngMutex;
  std::mt19937 rng(99);
  auto lossy = [&](const uint8_t*, size_t) {
    std::lock_guard<std::mutex> g(rngMutex);
    return rng() % 100 >= 20;  // 20% of datagrams never leave
  };
  a.SetOutputFilter(lossy);
  b.SetOutputFilter(lossy);
  ASSERT_TRUE(a.Connect("127.0.0.1", b.LocalPort()));
  ASSERT_TRUE(b.Connect("127.0.0.1", a.LocalPort()));
  EXPECT_TRUE(a.IsConnected());
  for (int i = 0; i < 200; ++i) {
    ASSERT_TRUE(a.Send(Msg(i, 50 + i * 13).data(), 50 + static_cast<size_t>(i) * 13));
    if (i % 10 == 0) {
      ASSERT_TRUE(b.Send(Msg(i, 7).data(), 7));
    }
  }
  ASSERT_TRUE(inB.Wait(200));
  ASSERT_TRUE(inA.Wait(20));
  auto got = inB.msgs();
  for (int i = 0; i < 200; ++i) EXPECT_EQ(got[static_cast<size_t>(i)], Msg(i, 50 + static_cast<size_t>(i) * 13)) << i;
  a.Close();
  EXPECT_FALSE(a.IsConnected());
  EXPECT_FALSE(a.Send(Msg(0, 1).data(), 1));
}

}  // namespace
}  // namespace engine::kcp
