// The socket transport against the loopback game server: connect results, frame cutting on the
// reader thread, sends, the heartbeat test on the manual clock, and closing under a running
// reader.
#include <gtest/gtest.h>

#include <atomic>
#include <set>

#include "core/DatabaseManager.h"
#include "engine/runtime/Log.h"
#include "net/tests/NetFakes.h"

namespace nettest {
namespace {

// Runs a real UnitySocket against a GameServerFixture on loopback and checks three sides of it:
// the states and packets its callbacks put into SocketEvents, the frames the server receives, and
// the lines it logs. Callbacks are wired before connecting, and tests that exchange data wait
// until the server has accepted. Packets and late errors come from the reader thread, so they are
// awaited with bounded waits, while the result of Connect can be read as soon as it returns.
// Heartbeat and connect time-outs follow the manual clock; the send time-out runs in real time.
class UnitySocketTest : public NetTest {
 protected:
  // Wiring comes first, or the Connected report would be missed. A failed ASSERT here leaves only
  // this helper, and the calling test goes on.
  void ConnectTo(GameServerFixture& server) {
    Wire(socket, events);
    socket.Connect("127.0.0.1", server.port());
    ASSERT_TRUE(server.WaitForConnections(1));
    ASSERT_EQ(events.states(), std::vector<ConnectState>{ConnectState::Connected});
  }
  // Declared before the socket so that it is destroyed after it: the socket's callbacks hold a
  // reference to this recorder.
  SocketEvents events;
  UnitySocket socket;
};

TEST_F(UnitySocketTest, DeliversFramesFromOneWriteAndSplitWritesInOrder) {
  GameServerFixture server;
  ConnectTo(server);
  EXPECT_TRUE(socket.IsRuning());
  EXPECT_TRUE(socket.IsConnected());
  Bytes two = GameServerFixture::Frame(1, 1001, Bytes{1, 2});
  const Bytes b = GameServerFixture::Frame(2, 50000, Bytes{3});
  two.insert(two.end(), b.begin(), b.end());
  ASSERT_TRUE(server.SendRaw(two));
  // This frame is 108 bytes, 8 of header and 100 of body, and arrives in pieces, so the reader has
  // to keep a partial frame until the rest is there.
  ASSERT_TRUE(server.SendSplit(GameServerFixture::Frame(3, 49999, Bytes(100, 7)), {1, 7, 8, 50}));
  ASSERT_TRUE(events.WaitPackets(3));
  auto p = events.packets();
  ASSERT_EQ(p.size(), 3u);
  EXPECT_EQ(p[0]->seq, 1);
  EXPECT_EQ(*p[0]->bytes, (Bytes{1, 2}));
  EXPECT_EQ(p[1]->id, 50000);
  EXPECT_EQ(p[2]->bytes->size(), 100u);
  // The push (id above 49999) set lastPushSeq; 49999 did not.
  EXPECT_EQ(socket.lastPushSeq(), 2);
}

TEST_F(UnitySocketTest, ReceivedPacketsCarryTheFirstRegisteredHandler) {
  int first = 0, second = 0;
  socket.AddHandler(1003, [&](const Bytes&) { ++first; });
  socket.AddHandler(1003, [&](const Bytes&) { ++second; });
  GameServerFixture server;
  ConnectTo(server);
  server.SendFrame(4, 1003, Bytes{});
  server.SendFrame(5, 1004, Bytes{});
  ASSERT_TRUE(events.WaitPackets(2));
  auto p = events.packets();
  ASSERT_TRUE(p[0]->handler);
  // The reader only attaches the handler to the packet. The test runs it here, and a count of
  // exactly 1 shows that delivery did not run it as well.
  p[0]->handler(Bytes{});
  EXPECT_EQ(first, 1);
  EXPECT_EQ(second, 0);
  EXPECT_FALSE(p[1]->handler);
}

TEST_F(UnitySocketTest, ClosedPortGivesOneConnectErrorAndStartsNoReader) {
  uint16_t port;
  {
    // The fixture takes a port and gives it up at the end of this scope, which leaves a port
    // number with no listener behind it.
    GameServerFixture gone;
    port = gone.port();
  }
  engine::LogCapture log;
  Wire(socket, events);
  socket.Connect("127.0.0.1", port);
  EXPECT_EQ(events.states(), std::vector<ConnectState>{ConnectState::ConnectError});
  EXPECT_FALSE(socket.IsRuning());
  EXPECT_FALSE(socket.threadState.load());
  EXPECT_EQ(log.CountContaining("OnConnect:"), 1u);
  // No reader was started, so closing has nothing to stop and must add neither a read error nor a
  // second state.
  socket.Close();
  EXPECT_EQ(log.CountContaining("OnRead IsConnected Error."), 0u);
  EXPECT_EQ(events.states().size(), 1u);
}

TEST_F(UnitySocketTest, PortOutsideTheRangeFailsWithoutTruncation) {
  GameServerFixture server;
  engine::LogCapture log;
  Wire(socket, events);
  // 70000 would truncate to 4464; it must not reach any port.
  socket.Connect("127.0.0.1", 70000);
  // Cut to 16 bits, -1 would become 65535. Each refused call reports its own error, hence two
  // states and two log lines.
  socket.Connect("127.0.0.1", -1);
  EXPECT_EQ(events.states(), (std::vector<ConnectState>{ConnectState::ConnectError, ConnectState::ConnectError}));
  EXPECT_EQ(log.CountContaining("Connect:"), 2u);
  EXPECT_EQ(server.connectionCount(), 0);
}

TEST(ParsePortTest, TheWholeTextMustBeAPortNumber) {
  EXPECT_EQ(ParsePort("9301"), 9301);
  EXPECT_EQ(ParsePort("0"), 0);
  EXPECT_EQ(ParsePort("65535"), 65535);
  // A parser that stops at the first non-digit would accept this as 93.
  EXPECT_EQ(coretest::ErrorType([] { ParsePort("93a1"); }), "FormatException");
  EXPECT_EQ(coretest::ErrorType([] { ParsePort(""); }), "FormatException");
  EXPECT_EQ(coretest::ErrorType([] { ParsePort("65536"); }), "OverflowException");
  // A well-formed number outside 0 to 65535 is an overflow, not a format error, and that includes
  // negative ones.
  EXPECT_EQ(coretest::ErrorType([] { ParsePort("-1"); }), "OverflowException");
  EXPECT_EQ(coretest::ErrorType([] { ParsePort("99999999999"); }), "OverflowException");
}

TEST_F(UnitySocketTest, TotalLengthBelowTheHeaderClosesWithOneConnectError) {
  struct Case {
    uint16_t total;
    bool broken;
  };
  // The total counts the 8 header bytes too, so 8 is the smallest valid value and means an empty
  // body.
  for (Case c : {Case{0, true}, Case{1, true}, Case{7, true}, Case{8, false}}) {
    SCOPED_TRACE(c.total);
    GameServerFixture server;
    SocketEvents ev;
    UnitySocket s;
    Wire(s, ev);
    engine::LogCapture log;
    s.Connect("127.0.0.1", server.port());
    ASSERT_TRUE(server.WaitForConnections(1));
    // The total goes first, high byte first: 7 is sent as 0x00 0x07. Eight bytes are sent in every
    // case, so a rejected total is not just a header still waiting for data.
    server.SendRaw(Bytes{static_cast<uint8_t>(c.total >> 8), static_cast<uint8_t>(c.total), 0, 0, 0, 9, 0, 10});
    if (c.broken) {
      // State 0 is the Connected from the connect; the error has to be state 1.
      ASSERT_TRUE(ev.WaitStates(2));
      EXPECT_EQ(ev.states()[1], ConnectState::ConnectError);
      EXPECT_TRUE(ev.packets().empty());
      EXPECT_EQ(log.CountContaining("OnRead Socket Receive Error."), 1u);
      EXPECT_EQ(log.CountContaining("below 8"), 1u);
      EXPECT_FALSE(s.IsConnected());
    } else {
      ASSERT_TRUE(ev.WaitPackets(1));
      EXPECT_TRUE(ev.packets()[0]->bytes->empty());
      EXPECT_EQ(ev.states().size(), 1u);
    }
  }
}

TEST_F(UnitySocketTest, SendWritesTheFrameRecordsTheWaitAndLogsNoBody) {
  GameServerFixture server;
  ConnectTo(server);
  engine::LogCapture log;
  auto req = std::make_shared<quorvanes::protocol::PlayerSetDeviceTokenRequest>();
  req->set_devicetoken("secret-device-token");
  Packet waited(1004, std::static_pointer_cast<const google::protobuf::Message>(req));
  // This flag picks the kind of wait Send records: "Add" when it is set, "Dely" for the plain
  // packet below.
  waited.isWait = true;
  socket.Send(waited);
  Packet plain(6000, std::make_shared<const Bytes>(Bytes{1}));
  socket.Send(plain);
  ASSERT_TRUE(server.WaitForFrames(2));
  auto f = server.frames();
  EXPECT_EQ(f[0].seq, waited.seq);
  EXPECT_EQ(Packet::Deserialize<quorvanes::protocol::PlayerSetDeviceTokenRequest>(f[0].body).devicetoken(),
            "secret-device-token");
  ASSERT_EQ(waits->calls.size(), 2u);
  EXPECT_EQ(waits->calls[0].kind, "Add");
  EXPECT_EQ(waits->calls[1].kind, "Dely");
  EXPECT_EQ(log.CountContaining("Send,seq:" + std::to_string(waited.seq) + " id:1004"), 1u);
  // The token is in the body the server received, yet the log may show only the seq and id of the
  // send.
  EXPECT_EQ(log.CountContaining("secret-device-token"), 0u);
}

TEST_F(UnitySocketTest, OversizeBodyWritesNothingAndTheNextSendTakesTheFollowingSeq) {
  GameServerFixture server;
  ConnectTo(server);
  engine::LogCapture log;
  // With the 8-byte header this makes 65536, one more than the 16-bit total can hold, and it would
  // wrap to 0. The 65527 bytes used below give exactly 65535.
  Packet big(6000, std::make_shared<const Bytes>(Bytes(65528, 1)));
  socket.Send(big);
  EXPECT_EQ(log.Count(engine::LogType::Error), 1u);
  EXPECT_TRUE(waits->calls.empty());
  Packet largest(6001, std::make_shared<const Bytes>(Bytes(65527, 2)));
  socket.Send(largest);
  ASSERT_TRUE(server.WaitForFrames(1));
  auto f = server.frames();
  ASSERT_EQ(f.size(), 1u);
  // The refused packet still uses up its number. The cast keeps the sum in 16 bits, so 65535 is
  // followed by 0.
  EXPECT_EQ(f[0].seq, static_cast<uint16_t>(big.seq + 1));
  EXPECT_EQ(f[0].body.size(), 65527u);
  EXPECT_TRUE(socket.IsConnected());
}

TEST_F(UnitySocketTest, SendWhileDisconnectedWritesNothing) {
  engine::LogCapture log;
  Packet p(6000, std::make_shared<const Bytes>(Bytes{1}));
  socket.Send(p);
  EXPECT_EQ(log.CountContaining("Send IsConnected Error."), 1u);
  // A request that was never written must not leave a wait behind.
  EXPECT_TRUE(waits->calls.empty());
}

TEST_F(UnitySocketTest, SendToAClosedPeerRaisesNoSignalAndMarksTheSocketDisconnected) {
  GameServerFixture server;
  ConnectTo(server);
  server.CloseConnection();
  // The first write after the peer's close may still be accepted; the following ones fail
  // with EPIPE/ECONNRESET, never with a signal.
  for (int i = 0; i < 50 && socket.IsConnected(); ++i) {
    Packet p(6000, std::make_shared<const Bytes>(Bytes(64, 1)));
    socket.Send(p);
    // Gives the peer's close a chance to arrive between writes; the loop ends at the first send
    // that marks the socket disconnected.
    std::this_thread::yield();
  }
  EXPECT_FALSE(socket.IsConnected());
  // The reader then reports the lost connection once.
  ASSERT_TRUE(events.WaitStates(2));
  EXPECT_EQ(events.CountState(ConnectState::ConnectError), 1u);
}

TEST_F(UnitySocketTest, ABlockedPeerNeverSeesHalfAFrameFollowedByAnother) {
  GameServerFixture server(4096);
  // Reading is off before the connect, so everything sent piles up in the buffers until a write
  // blocks.
  server.SetReading(false);
  ConnectTo(server);
  engine::LogCapture log;
  // Fill the peer's buffers; the write that blocks past the 2 s send time-out after part of
  // its frame went out closes the connection instead of sending the next frame.
  int sent = 0;
  // The bound only keeps the loop finite. The send that breaks the connection is counted in sent
  // too.
  for (; sent < 4000 && socket.IsConnected(); ++sent) {
    Packet p(6000, std::make_shared<const Bytes>(Bytes(60000, static_cast<uint8_t>(sent))));
    socket.Send(p);
  }
  EXPECT_FALSE(socket.IsConnected());
  EXPECT_GE(log.CountContaining("Send incomplete frame"), 1u);
  // Reading resumes only after the break, so the server can drain the whole frames and then see
  // the close.
  server.SetReading(true);
  ASSERT_TRUE(server.WaitForPeerClose(0, std::chrono::seconds(10)));
  // Every frame the peer got is whole; the stream ends at most with the one broken frame.
  for (const auto& f : server.frames()) EXPECT_EQ(f.body.size(), 60000u);
  // At least the broken frame is missing from what the server could cut.
  EXPECT_LT(server.frames().size(), static_cast<size_t>(sent));
}

TEST_F(UnitySocketTest, HeartbeatIsDueTwentySecondsAfterTheLastSendAndTimesOutThirtyAfterTheLastBatch) {
  struct Case {
    bool loggedIn;
    float heartbeatAfter, timeoutAfter;
  };
  // Before login both limits lie 30 s later: 20 + 30 = 50 for the heartbeat and 30 + 30 = 60 for
  // the time-out.
  for (Case c : {Case{true, 20, 30}, Case{false, 50, 60}}) {
    SCOPED_TRACE(c.loggedIn);
    GameServerFixture server;
    SocketEvents ev;
    UnitySocket s;
    Wire(s, ev);
    s.Connect("127.0.0.1", server.port());
    DatabaseManager::GetPlayerDatabase().hasLogin = c.loggedIn;
    const float t0 = engine::Time::realtimeSinceStartup();
    Packet p(6000, std::make_shared<const Bytes>(Bytes{1}));
    s.Send(p);
    // The client's dispatch sets the receive reference the same way (now, now + 30 before login).
    s.SetCheckTime(c.loggedIn ? t0 : t0 + 30, false);
    // Checks 19.5 s and then 20 s after the send for a logged-in player: the heartbeat is due at
    // the limit itself, not only past it.
    clock().Advance(c.heartbeatAfter - 0.5);
    EXPECT_FALSE(s.IsSendHeartBeat());
    clock().Advance(0.5);
    EXPECT_TRUE(s.IsSendHeartBeat());
    engine::LogCapture log;
    clock().Set(t0 + c.timeoutAfter);
    EXPECT_TRUE(s.IsSendHeartBeat());  // exactly 30 s is not yet the time-out
    // Only a silence longer than 30 s counts as a time-out; 30.25 s is the first value tried
    // beyond it.
    clock().Advance(0.25);
    EXPECT_FALSE(s.IsSendHeartBeat());
    EXPECT_EQ(log.CountContaining("HeartBeat,timeout..... lastSendTime:"), 1u);
    EXPECT_EQ(ev.states().back(), ConnectState::ConnectError);
    EXPECT_FALSE(s.IsRuning());
    // The time-out has already stopped the socket, so asking again requests no heartbeat.
    EXPECT_FALSE(s.IsSendHeartBeat());
    // The login flag and the clock outlive the case's socket, so both are put back before the next
    // case.
    DatabaseManager::GetPlayerDatabase().hasLogin = false;
    clock().Set(0);
  }
}

TEST_F(UnitySocketTest, SwitchingTransportClosesOnlyOnAChange) {
  GameServerFixture server;
  ConnectTo(server);
  // Setting the mode already in use must leave the live connection alone.
  socket.setIsUsingKCP(false);
  EXPECT_TRUE(socket.IsConnected());
  socket.setIsUsingKCP(true);
  EXPECT_FALSE(socket.IsConnected());
  EXPECT_FALSE(socket.IsRuning());
}

TEST_F(UnitySocketTest, EncryptionCannotBeSwitchedOnWithoutAKey) {
  // SetUp resets Cryptography, so no key from an earlier test can let this call succeed.
  EXPECT_EQ(coretest::ErrorType([&] { socket.setIsEncrypt(true); }), "InvalidOperationException");
  Cryptography::SetKey("0123456789abcdef");
  socket.setIsEncrypt(true);
  GameServerFixture server;
  ConnectTo(server);
  // Received bodies are decrypted.
  server.SendFrame(3, 6000, Cryptography::AESEncrypt(Bytes{1, 2, 3}, "0123456789abcdef"));
  ASSERT_TRUE(events.WaitPackets(1));
  // The callback already gets plain bytes: decryption happens before the packet is handed over.
  EXPECT_EQ(*events.packets()[0]->bytes, (Bytes{1, 2, 3}));
}

TEST_F(UnitySocketTest, ProbeSeesAClosedPeer) {
  GameServerFixture server;
  ConnectTo(server);
  EXPECT_TRUE(socket.GetConnectState());
  server.CloseConnection();
  bool closedSeen = false;
  // The peer's close takes a moment to reach this side, so the probe is repeated up to a bound
  // instead of being trusted once.
  for (int i = 0; i < 2000 && !closedSeen; ++i) {
    closedSeen = !socket.GetConnectState();
    if (!closedSeen) std::this_thread::yield();
  }
  EXPECT_TRUE(closedSeen);
  engine::Application::setInternetReachability(engine::NetworkReachability::NotReachable);
  EXPECT_FALSE(socket.GetConnectState());
  // Reachability is set through a static function and not on this socket, so it is set back to
  // reachable before the test ends.
  engine::Application::setInternetReachability(engine::NetworkReachability::ReachableViaLocalAreaNetwork);
}

TEST_F(UnitySocketTest, ReliableUdpModeNeverReportsConnectedAndTimesOut) {
  socket.setIsUsingKCP(true);
  Wire(socket, events);
  engine::LogCapture log;
  // Nothing has to listen on this port: in this mode the call reports no state, and the time-out
  // is the only result expected.
  socket.Connect("127.0.0.1", 40000);
  EXPECT_EQ(log.CountContaining("Using KCP"), 1u);
  EXPECT_TRUE(events.states().empty());
  EXPECT_FALSE(socket.IsConnected());
  // The connect timer runs on the main-thread timers (ticked by the root object).
  Frame(4.9);
  TimerManager::Instance().Update();
  EXPECT_TRUE(events.states().empty());
  // Brings the total to 5.1 s after 4.9 s passed quietly, so the limit lies between the two. The
  // timer fires only when TimerManager is updated, which the test does by hand.
  Frame(0.2);
  TimerManager::Instance().Update();
  EXPECT_EQ(events.states(), std::vector<ConnectState>{ConnectState::ConnectTimeOut});
  EXPECT_EQ(log.CountContaining("Connect timeout"), 1u);
}

// ---- closing under a running reader (run under ThreadSanitizer too) ----------------------

TEST_F(UnitySocketTest, ReconnectDuringABurstDeliversNothingTwiceAndNothingOldAfterTheNewConnect) {
  GameServerFixture oldServer, newServer;
  Wire(socket, events);
  socket.Connect("127.0.0.1", oldServer.port());
  ASSERT_TRUE(oldServer.WaitForConnections(1));
  Bytes burst;
  for (uint16_t i = 1; i <= 3000; ++i) {
    const Bytes f = GameServerFixture::Frame(i, 2000, Bytes(20, static_cast<uint8_t>(i)));
    burst.insert(burst.end(), f.begin(), f.end());
  }
  // Sending from its own thread lets the burst still be under way while this thread closes and
  // reconnects.
  std::thread writer([&] { oldServer.SendRaw(burst); });
  ASSERT_TRUE(events.WaitPackets(20));
  socket.Close();
  socket.Connect("127.0.0.1", newServer.port());
  // Marks the border between the connections. The new server has sent nothing yet, so whatever is
  // counted here is from the old one, and an old frame after this index is a failure.
  const size_t atNewConnect = events.packets().size();
  ASSERT_TRUE(newServer.WaitForConnections(1));
  for (uint16_t i = 1; i <= 5; ++i) newServer.SendFrame(i, 3000, Bytes{});
  ASSERT_TRUE(events.WaitPackets(atNewConnect + 5));
  // The writer uses the burst and the old server by reference, so it has to finish before they go
  // out of scope.
  writer.join();
  auto p = events.packets();
  std::set<uint16_t> oldSeqs;
  for (size_t i = 0; i < p.size(); ++i) {
    if (i >= atNewConnect) {
      EXPECT_EQ(p[i]->id, 3000) << i;
    } else {
      EXPECT_EQ(p[i]->id, 2000);
      EXPECT_TRUE(oldSeqs.insert(p[i]->seq).second) << "frame delivered twice";
      // Seqs start at 1 and the set grows by one per frame, so the third old frame must carry seq
      // 3; a gap or a swap shows at once.
      EXPECT_EQ(p[i]->seq, oldSeqs.size()) << "out of order";
    }
  }
  // The new connection sent five frames, and nothing else may have been added.
  EXPECT_EQ(p.size(), atNewConnect + 5);
}

// A reader that fails on a broken frame is held between its close and its report while its
// connection is replaced by a new connect, or closed from outside and then replaced: its late
// error belongs to the old connection and is dropped, never reported after the new result.
TEST_F(UnitySocketTest, AReplacedReadersLateErrorIsNotReported) {
  for (bool closedFirst : {false, true}) {
    SCOPED_TRACE(closedFirst ? "closed from outside, then connected again" : "connected again");
    GameServerFixture server;
    SocketEvents ev;
    UnitySocket s;
    Wire(s, ev);
    s.Connect("127.0.0.1", server.port());
    ASSERT_TRUE(server.WaitForConnections(1));
    // Set up after the connect, so only later log lines can trigger it. It ignores this thread, so
    // the test's own Close calls do not get stuck in it.
    LogGate gate("UnitySocket Close");
    ASSERT_TRUE(server.SendRaw(Bytes{0, 3, 0, 0, 0, 1, 0, 1}));  // total length 3: a broken frame
    ASSERT_TRUE(gate.WaitHeld());
    EXPECT_FALSE(s.IsConnected());
    if (closedFirst) {
      // Here and in the other branch the old reader is still held and only this thread can release
      // it, so a call that waited for that reader would never return.
      s.Close();
    } else {
      s.Connect("127.0.0.1", server.port());
      ASSERT_TRUE(server.WaitForConnections(2));
      EXPECT_TRUE(s.IsConnected());
    }
    gate.Release();
    // Shows that the old reader did reach its error path after the release; without this, the
    // missing report could simply mean that it had not got there yet.
    ASSERT_TRUE(gate.WaitLogged("OnRead Socket Receive Error."));
    // The next close or connect joins the old reader: by then its report was made or dropped.
    if (closedFirst) {
      s.Connect("127.0.0.1", server.port());
      ASSERT_TRUE(server.WaitForConnections(2));
    } else {
      s.Close();
    }
    // One Connected for each connect and no ConnectError, whichever way the old connection was
    // replaced.
    EXPECT_EQ(ev.states(), (std::vector<ConnectState>{ConnectState::Connected, ConnectState::Connected}));
  }
}

TEST_F(UnitySocketTest, SendRacesAReaderSideError) {
  // Several rounds give the two threads different interleavings.
  for (int round = 0; round < 5; ++round) {
    GameServerFixture server;
    SocketEvents ev;
    UnitySocket s;
    Wire(s, ev);
    s.Connect("127.0.0.1", server.port());
    ASSERT_TRUE(server.WaitForConnections(1));
    // The total of 3 is below the header size, so the reader closes the connection while this
    // thread is in its send loop.
    std::thread breaker([&] { server.SendRaw(Bytes{0, 3, 0, 0, 0, 1, 0, 1}); });
    for (int i = 0; i < 200; ++i) {
      Packet p(6000, std::make_shared<const Bytes>(Bytes(16, 1)));
      // Single sends are not checked, since whether one still goes out depends on timing.
      s.Send(p);
    }
    breaker.join();
    ASSERT_TRUE(ev.WaitStates(2));
    // Both the sending side and the reader can notice the broken connection, but it must be
    // reported once.
    EXPECT_EQ(ev.CountState(ConnectState::ConnectError), 1u);
    s.Close();
  }
}

}  // namespace
}  // namespace nettest
