// The game-server client: per-frame dispatch limits, native handlers before Lua, the login,
// reconnect, error and heartbeat handlers, connection results and the watch, the heartbeat
// on every call, resume, and the request cache.
#include <gtest/gtest.h>

#include "core/DatabaseManager.h"
#include "core/Global.h"
#include "core/Message.h"
#include "engine/runtime/Log.h"
#include "net/tests/NetFakes.h"

namespace nettest {
namespace {

using namespace quorvanes::protocol;

// Stands in for a listener on the message bus. A test registers it under one message code with
// Message::Instance().Add and afterwards looks at what arrived.
class BusRecorder : public IMessage {
 public:
  // Deliveries in order of arrival, as code and arguments. The arguments may be null, as they are
  // for error flag 4, so check that before indexing.
  std::vector<std::pair<int32_t, Args>> got;
  void RecvMsg(int32_t cmd, const Args& data) override { got.emplace_back(cmd, data); }
};

// Gives each test a new Client on top of the fakes from NetTest. Tests drive it by hand: they
// queue packets, call Update and then read the fakes. Many also set the client's own counters and
// lists directly.
class ClientTest : public NetTest {
 protected:
  void SetUp() override {
    // The base is set up before the client exists and torn down after it is gone, so the client
    // never outlives the base fixture's set-up.
    NetTest::SetUp();
    client = std::make_unique<Client>();
    // Replaces the socket's sleeps before any connection is made. A test that builds its own
    // Client has to repeat this call.
    client->mainSocket().SetSleeps(ShortPass, NoSleep, NoSleep);
  }
  void TearDown() override {
    client.reset();
    NetTest::TearDown();
  }
  // Builds a packet as if it had been read from the server. The default body is empty but not
  // null, and the difference matters: a null body is skipped by the dispatch. Without a handler
  // the packet goes to Lua alone.
  std::shared_ptr<Packet> Received(uint16_t seq, uint16_t id, Bytes body = {}, ProtocolHandler h = nullptr) {
    return std::make_shared<Packet>(seq, id, std::make_shared<const Bytes>(std::move(body)), std::move(h));
  }
  // Connects to `server` and acts on the result, as the connection manager's first tick would.
  void ConnectTo(GameServerFixture& server, std::vector<ConnectState>* results = nullptr) {
    // The callback captures the pointer, not the vector, so results must outlive the connection
    // attempt.
    client->Connect("127.0.0.1", server.port(), [results](ConnectState s) {
      if (results) results->push_back(s);
    });
    // An ASSERT in a helper only leaves the helper. The calling test carries on even if the server
    // saw no connection.
    ASSERT_TRUE(server.WaitForConnections(1));
  }
  // Waits (bounded) until the reader has handed over `n` packets in total.
  bool WaitHandOver(size_t n) {
    // Uses real time, not the test clock, because the reader works on a real socket.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < deadline) {
      {
        // The inner braces release the lock before the yield; holding it there would keep the
        // reader from adding the packets being waited for.
        std::lock_guard<std::mutex> g(client->addRecvListMutex);
        // Counts packets still waiting in either list. Dispatched ones are no longer counted, so
        // call this before Update starts to drain them.
        if (client->addRecvList.size() + client->recvList.size() >= n) return true;
      }
      std::this_thread::yield();
    }
    return false;
  }
  // Runs frames of dt until `done` or the frame budget is spent.
  void FramesUntil(const std::function<bool()>& done, int budget, double dt) {
    // The condition is tested before each frame, so nothing runs if it already holds. Running out
    // of budget is silent, which is why callers assert the condition again afterwards.
    for (int i = 0; i < budget && !done(); ++i) {
      Frame(dt);
      client->Update();
    }
  }
  std::unique_ptr<Client> client;
};

// By default a dispatching call handles at most two packets and every other call is skipped,
// starting with the first. Five packets therefore need calls 2, 4 and 6.
TEST_F(ClientTest, FivePacketsGoOutTwoTwoOneOnEverySecondCall) {
  for (uint16_t i = 1; i <= 5; ++i) client->OnRecvData(Received(i, 6000));
  std::vector<size_t> perCall;
  for (int call = 0; call < 7; ++call) {
    // lua->calls keeps growing, so the share of one call is the difference between its sizes
    // before and after.
    const size_t before = lua->calls.size();
    client->Update();
    perCall.push_back(lua->calls.size() - before);
  }
  EXPECT_EQ(perCall, (std::vector<size_t>{0, 2, 0, 2, 0, 1, 0}));
  for (uint16_t i = 0; i < 5; ++i) EXPECT_EQ(lua->calls[i].seq, i + 1);

  // messageStepMax sets how many calls are skipped and messageStep is the running count. Both are
  // cleared so that the very next call dispatches too: three packets then go 2 and 1 in two calls.
  client->messageStepMax = 0;
  client->messageStep = 0;
  for (uint16_t i = 1; i <= 3; ++i) client->OnRecvData(Received(i, 6000));
  client->Update();
  client->Update();
  EXPECT_EQ(lua->calls.size(), 5u + 3u);
}

TEST_F(ClientTest, TheHandOverListIsTakenOnlyWhenTheMainListIsEmpty) {
  client->messageStep = 0;
  // With one packet per call, the main list still holds packet 2 when packet 3 arrives, which is
  // the situation under test.
  client->maxParserCount = 1;
  client->OnRecvData(Received(1, 6000));
  client->OnRecvData(Received(2, 6000));
  client->Update();  // takes both, dispatches 1
  client->OnRecvData(Received(3, 6000));
  // Clearing the count before an Update makes that call a dispatching one, so the test needs no
  // idle calls in between.
  client->messageStep = 0;
  client->Update();  // dispatches 2; 3 stays in the hand-over list
  EXPECT_EQ(client->addRecvList.size(), 1u);
  client->messageStep = 0;
  // The main list was emptied by the previous call, so this one takes packet 3 over and dispatches
  // it.
  client->Update();
  ASSERT_EQ(lua->calls.size(), 3u);
  EXPECT_EQ(lua->calls[2].seq, 3);
}

TEST_F(ClientTest, AFailingNativeHandlerSkipsLuaForThatPacketOnly) {
  engine::LogCapture log;
  std::vector<std::string> reported;
  client->exceptionCallBack = [&](const std::string& t) { reported.push_back(t); };
  int native = 0;
  client->messageStep = 0;
  // The handler throws after counting itself, so the test can tell "ran and failed" from "never
  // ran". Packet 9 is in the same batch and has to go on to both its handler and Lua.
  client->OnRecvData(Received(8, 1001, Bytes{0xFF}, [&](const Bytes&) {
    ++native;
    errors::InvalidOperation("bad");
  }));
  client->OnRecvData(Received(9, 1003, Bytes{}, [&](const Bytes&) { ++native; }));
  client->Update();
  EXPECT_EQ(native, 2);
  ASSERT_EQ(lua->calls.size(), 1u);
  EXPECT_EQ(lua->calls[0].seq, 9);
  // The same text goes to the callback and the log. It is compared whole, including the spaces
  // around the line break and at the end.
  const std::string text = "Client,Packet Error,seq:8 id:1001 \n InvalidOperationException: bad ";
  EXPECT_EQ(reported, std::vector<std::string>{text});
  EXPECT_EQ(log.CountContaining(text), 1u);
  // Every dispatched packet clears its wait; a null body is skipped but still counts.
  EXPECT_EQ(waits->calls.size(), 2u);
  client->messageStep = 0;
  // The null-body packet uses up one of the two places in the batch. So 10 and 11 are taken, 12
  // stays queued, and Lua's total rises only from 1 to 2.
  client->OnRecvData(std::make_shared<Packet>(10, 6000, nullptr, nullptr));
  client->OnRecvData(Received(11, 6000));
  client->OnRecvData(Received(12, 6000));
  client->Update();
  EXPECT_EQ(lua->calls.size(), 2u);
  EXPECT_EQ(lua->calls[1].seq, 11);
}

TEST_F(ClientTest, SlowLuaHandlingIsLoggedOutsideReleaseBuilds) {
  engine::LogCapture log;
  client->messageStep = 0;
  int n = 0;
  // Time moves only when a fake moves it. The first Lua call appears to take 0.2 s and the second
  // 0.05 s, one on each side of the logging limit.
  lua->onCall = [&] { clock().Advance(++n == 1 ? 0.2 : 0.05); };
  client->OnRecvData(Received(1, 6000));
  client->OnRecvData(Received(2, 6000, Bytes{}, [&](const Bytes&) { clock().Advance(1.0); }));
  client->Update();
  EXPECT_EQ(log.CountContaining("time:0.2"), 1u);
  EXPECT_EQ(log.Count(engine::LogType::Warning), 1u);  // the native handler's second is not Lua's
}

TEST_F(ClientTest, LoginFramesGoToTheirNativeHandlerAndThenToLua) {
  GameServerFixture server;
  ConnectTo(server);
  auto& script = UseScript();
  AuthResponse auth;
  auth.set_sessionkey("session-secret");
  auth.set_timestamp(1700000000);
  auth.set_playerid(77);
  auth.set_newbie(true);
  auth.set_createdat(1600000000);
  engine::LogCapture log;
  server.SendFrame(1, 1001, Packet::Serialize(auth));
  server.SendFrame(2, 6001, Bytes{1});
  // The frames cross a real socket, so they must have arrived before the loop starts; ten frames
  // may pass faster than the network delivers.
  ASSERT_TRUE(WaitHandOver(2));
  // A step of 0 keeps the clock still, so the server time can be compared for equality with the
  // timestamp sent.
  FramesUntil([&] { return lua->calls.size() >= 2; }, 10, 0.0);
  ASSERT_EQ(lua->calls.size(), 2u);
  // The handler stores the session key in two places, and both have to agree.
  EXPECT_EQ(Global::sessionId, "session-secret");
  EXPECT_EQ(DatabaseManager::GetPlayerDatabase().sessionKey, "session-secret");
  EXPECT_EQ(DatabaseManager::SysTime(), 1700000000);
  EXPECT_TRUE(Global::isNewPlayer);
  EXPECT_EQ(Global::playerCreatedAt, 1600000000);
  EXPECT_EQ(platform->events, std::vector<std::string>{"custom_loss,auth_response,1"});
  EXPECT_EQ(platform->loginEnds, 1);
  EXPECT_EQ(connect->Count("ClearRetry"), 1u);
  EXPECT_EQ(script.CountOf("LuaSender.LoginRequest"), 1u);
  EXPECT_EQ(log.CountContaining("========================= AuthResponse:createdAt 1600000000"), 1u);
  // The log may show the creation time but must not contain the session key.
  EXPECT_EQ(log.CountContaining("session-secret"), 0u);
}

TEST_F(ClientTest, ErrorRepliesActOnTheirFlagAndThenOnNotBinded) {
  auto bus = std::make_shared<BusRecorder>();
  Message::Instance().Add(1303, bus);
  ClientReceiver& r = client->clientReceiver();
  // Without a flag the field is left unset, which is not the same message as one with flag 0.
  auto Err = [](const char* key, std::optional<int> flag) {
    ErrorMessage m;
    m.set_langkey(key);
    if (flag) m.set_flag(*flag);
    return Packet::Serialize(m);
  };
  // Both reactions apply to one reply, in this order: flag 2 changes the server, then the
  // "not_binded" key shows the tip.
  r.ServerErrorInfo(Err("not_binded", 2));
  EXPECT_EQ(connect->calls, (std::vector<std::string>{"ChangeServers", "UnConnectTip"}));
  connect->calls.clear();
  r.ServerErrorInfo(Err("x", 3));
  // With no flag and another key nothing is called, so the list below holds only the kick-out from
  // flag 3.
  r.ServerErrorInfo(Err("x", std::nullopt));
  EXPECT_EQ(connect->calls, std::vector<std::string>{"KickOutByOtherDevice"});
  r.ServerErrorInfo(Err("x", 4));
  ASSERT_EQ(bus->got.size(), 1u);
  EXPECT_TRUE(bus->got[0].second.isNull());
}

TEST_F(ClientTest, ReconnectAndHeartbeatRepliesSetTheServerClock) {
  ReconnectResponse rr;
  rr.set_result(CONTINUE);
  rr.set_timestamp(1000);
  client->clientReceiver().ReConectResponse(Packet::Serialize(rr));
  EXPECT_EQ(DatabaseManager::SysTime(), 1000);
  EXPECT_EQ(connect->calls, std::vector<std::string>{"ClearRetry"});
  // Reuses the same reply with another result: CONTINUE clears the retry state, while RE_LOGIN
  // reloads the game.
  rr.set_result(RE_LOGIN);
  client->clientReceiver().ReConectResponse(Packet::Serialize(rr));
  EXPECT_EQ(connect->Count("ReloadGame"), 1u);
  HeartBeatResponse hb;
  hb.set_timestamp(2000);
  client->clientReceiver().PlayerHeartBeatResponse(Packet::Serialize(hb));
  EXPECT_EQ(DatabaseManager::SysTime(), 2000);
  // A truncated body is an error of the handler (caught by the dispatch).
  EXPECT_EQ(coretest::ErrorType([&] { client->clientReceiver().AuthResponse(Bytes{0x0A, 0x05, 'a'}); }),
            "ProtoException");
}

TEST_F(ClientTest, ConnectResultsShowTheWeakNetworkViewOrClearItsCause) {
  auto bus = std::make_shared<BusRecorder>();
  Message::Instance().Add(1305, bus);
  std::vector<ConnectState> results;
  {
    uint16_t port;
    {
      // Opens a server only to learn a port, then lets it close at the end of the scope. Nothing
      // listens there afterwards, so the connection attempt is refused.
      GameServerFixture gone;
      port = gone.port();
    }
    client->Connect("127.0.0.1", port, [&](ConnectState s) { results.push_back(s); });
    client->messageStep = 0;
    client->Update();
    EXPECT_EQ(results, std::vector<ConnectState>{ConnectState::ConnectError});
    ASSERT_EQ(view->shown.size(), 1u);
    EXPECT_EQ(view->shown[0].first, "UI_WeakNetworkTips");
    // The number 2 is the cause given to the view. Once connected, the same number goes out under
    // code 1305, which lets the view's cause be cleared.
    EXPECT_EQ(view->shown[0].second[0].asInt32(), 2);
    // The watch stays off after a failed attempt, so a connection that never existed is not
    // reported as lost.
    EXPECT_FALSE(client->isComplete.load());
  }
  GameServerFixture server;
  client->Connect("127.0.0.1", server.port(), [&](ConnectState s) { results.push_back(s); });
  client->messageStep = 0;
  client->Update();
  EXPECT_EQ(results.back(), ConnectState::Connected);
  ASSERT_EQ(bus->got.size(), 1u);
  EXPECT_EQ(bus->got[0].second[0].asInt32(), 2);
  // The watch is on: a lost connection shows the view and reconnects.
  EXPECT_TRUE(client->isComplete.load());
  // Closes the socket only. Client::Close would also clear isComplete and so switch off the watch
  // this part depends on.
  client->mainSocket().Close();
  client->messageStep = 0;
  client->Update();
  EXPECT_EQ(view->shown.size(), 2u);
  EXPECT_EQ(connect->Count("AutoReloadOrConnect"), 1u);
  // The watch turns itself off once it has reacted, so following frames don't start the reconnect
  // again.
  EXPECT_FALSE(client->isComplete.load());
}

TEST_F(ClientTest, SendWhileDisconnectedDropsThePacketAndReconnects) {
  client->clientSender().PlayerSetDeviceTokenRequest("tok");
  EXPECT_EQ(connect->Count("AutoReloadOrConnect"), 1u);
  // No wait is registered for a packet that was never sent; no reply would come to clear it.
  EXPECT_TRUE(waits->calls.empty());
}

TEST_F(ClientTest, SendersBuildTheirMessages) {
  GameServerFixture server;
  ConnectTo(server);
  // Starts just below the 16-bit limit to cover the wrap. The two SSO requests take 65533 and
  // 65534, the heartbeat's body takes 65535, and its frame gets 1 because 0 is skipped.
  Packet::SetCurseqForTests(65532);
  ClientSender& s = client->clientSender();
  s.SSOLoginAuthRequest(42, 3, "sso-token");
  // The 9 travels inside the body and is separate from the sequence number of the frame.
  s.SSOReConnectAuthRequest(42, "key", 9);
  s.PlayerHeartBeatRequest();  // takes 65535 for its body and 1 for its frame
  s.LoginAuthRequest(2, "n", std::nullopt);  // not mode 1: the write fails, nothing is sent
  s.LoginAuthRequest(1, "n", std::string("t"));
  s.PlayerEnterGameDelayRequest(1, 0.5f);
  ASSERT_TRUE(server.WaitForFrames(4));
  auto f = server.frames();
  ASSERT_EQ(f.size(), 4u);
  EXPECT_EQ(f[0].id, 1001);
  EXPECT_EQ(f[0].seq, 65533);
  EXPECT_EQ(Packet::Deserialize<AuthRequest>(f[0].body).sso().token(), "sso-token");
  EXPECT_EQ(f[1].id, 1002);
  EXPECT_EQ(Packet::Deserialize<ReconnectRequest>(f[1].body).seq(), 9);
  EXPECT_EQ(f[2].id, 1003);
  EXPECT_EQ(f[2].seq, 1);
  // The heartbeat draws two numbers, so the one in its body is the one before its frame's, here
  // across the wrap.
  EXPECT_EQ(Packet::Deserialize<HeartBeatRequest>(f[2].body).seq(), 65535);
  EXPECT_EQ(f[3].id, 1001);
  EXPECT_EQ(Packet::Deserialize<AuthRequest>(f[3].body).test().name(), "n");
  // Waits: the heartbeat is only measured, the others are awaited.
  EXPECT_EQ(waits->Of(1003)[0].kind, "Dely");
  EXPECT_EQ(waits->Of(1002)[0].kind, "Add");
}

TEST_F(ClientTest, HeartbeatAndTimeOutRunOnEveryCallWhateverTheSkip) {
  // The skip slows down dispatching only. The timers must give the same times for each value,
  // apart from the small allowance below.
  for (int skip : {1, 3, 4}) {
    SCOPED_TRACE(skip);
    clock().Set(0);
    GameServerFixture server;
    client = std::make_unique<Client>();
    client->mainSocket().SetSleeps(ShortPass, NoSleep, NoSleep);
    waits->calls.clear();
    connect->calls.clear();
    connect->times.clear();
    // This login state is shared by all tests, so it is set back to false at the end.
    DatabaseManager::GetPlayerDatabase().hasLogin = true;
    client->messageStepMax = skip;
    client->messageStep = skip;
    // The first call falls on an odd frame.
    if (engine::Time::frameCount() % 2 == 0) Frame(0.1);
    ConnectTo(server);
    // One reply arrives and is dispatched: that batch is the last one received.
    server.SendFrame(1, 6000, Bytes{1});
    ASSERT_TRUE(WaitHandOver(1));
    // No time passes while the reply is dispatched, so the time read just below is exactly that of
    // the batch.
    FramesUntil([&] { return !lua->calls.empty(); }, 10, 0.0);
    ASSERT_FALSE(lua->calls.empty());
    lua->calls.clear();
    const float lastBatch = engine::Time::realtimeSinceStartup();
    // Sending restarts the wait for the heartbeat, which is why the 20 seconds are measured from
    // here and the 30-second time-out from the last batch received.
    client->clientSender().PlayerSetDeviceTokenRequest("t");
    const float lastSend = engine::Time::realtimeSinceStartup();
    // Silent from here on.
    FramesUntil([&] { return !waits->Of(1003).empty(); }, 400, 0.1);
    ASSERT_FALSE(waits->Of(1003).empty());
    EXPECT_NEAR(waits->Of(1003)[0].time - lastSend, 20.0f, 1.05f);
    // 400 frames of 0.1 s are 40 s, well beyond the roughly 10 s left until the time-out.
    FramesUntil([&] { return connect->Count("AutoReloadOrConnect") > 0; }, 400, 0.1);
    ASSERT_EQ(connect->Count("AutoReloadOrConnect"), 1u);
    // The allowance grows with the skip because the reconnect may come a few frames later: 1.15 s
    // for a skip of 1 and 1.45 s for 4.
    EXPECT_NEAR(connect->times[0] - lastBatch, 30.0f, 1.05f + 0.1f * skip);
    EXPECT_EQ(client->mainState.load(), ConnectState::ConnectError);
  }
  DatabaseManager::GetPlayerDatabase().hasLogin = false;
}

TEST_F(ClientTest, ResumeAfterMoreThanTheLimitReloadsElseResetsTheHeartbeat) {
  client->appGoBackgroundTime = Client::LocalSeconds();
  clock().Advance(59);
  EXPECT_FALSE(client->CheckPlayerLongTimeOffLine(60));
  EXPECT_EQ(connect->Count("ReloadGame"), 0u);
  // Starts a second stay in the background, so the 61 seconds are counted alone and not on top of
  // the 59 before.
  client->appGoBackgroundTime = Client::LocalSeconds();
  clock().Advance(61);
  EXPECT_TRUE(client->CheckPlayerLongTimeOffLine(60));
  EXPECT_EQ(connect->Count("ReloadGame"), 1u);
  EXPECT_EQ(client->appGoBackgroundTime, Client::LocalSeconds());
}

TEST_F(ClientTest, RequestCacheAnswersTheCurrentResponseOnceWithACheckedCast) {
  GameServerFixture server;
  ConnectTo(server);
  auto req = std::make_shared<PlayerSetDeviceTokenRequest>();
  req->set_devicetoken("a");
  auto packet = std::make_shared<Packet>(1004, std::static_pointer_cast<const google::protobuf::Message>(req));
  client->Send(packet, true, true);
  // No request was cached under this number, so the lookup gives null and leaves the real entry in
  // place. The cast keeps the sum within 16 bits.
  client->currentHandleDownPackageSeq = static_cast<uint16_t>(packet->seq + 1);
  EXPECT_EQ(client->GetRequestForCurrentResponse<PlayerSetDeviceTokenRequest>(), nullptr);
  client->currentHandleDownPackageSeq = packet->seq;
  auto got = client->GetRequestForCurrentResponse<PlayerSetDeviceTokenRequest>();
  ASSERT_NE(got, nullptr);
  EXPECT_EQ(got->devicetoken(), "a");
  // The first successful lookup removed the entry, so a second one finds nothing.
  EXPECT_EQ(client->GetRequestForCurrentResponse<PlayerSetDeviceTokenRequest>(), nullptr);
  client->Send(packet, true, true);
  // A cached request of another type throws instead of returning null, so a caller can tell a
  // wrong type from a missing request.
  EXPECT_EQ(coretest::ErrorType([&] { client->GetRequestForCurrentResponse<HeartBeatRequest>(); }),
            "InvalidCastException");
}

TEST_F(ClientTest, CloseEmptiesTheListsAndTheCache) {
  client->OnRecvData(Received(1, 6000));
  // OnRecvData fills only the hand-over list, so the main list and the cache are filled directly
  // to give Close something to empty in each.
  client->recvList.push_back(Received(2, 6000));
  client->cacheSendRequest[3] = Received(3, 6000);
  client->isComplete.store(true);
  client->Close();
  EXPECT_TRUE(client->addRecvList.empty());
  EXPECT_TRUE(client->recvList.empty());
  EXPECT_TRUE(client->cacheSendRequest.empty());
  EXPECT_FALSE(client->isComplete.load());
}

}  // namespace
}  // namespace nettest
