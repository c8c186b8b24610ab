// The packet bridge over a loopback game server: sends from Lua with their sequence numbers
// and the client's pace, the frame size limit, received packets reaching LuaReceiver.Handler
// in order with their bodies, the slow-request mask, GM step logs, and the handler of a
// replaced state.
#include <chrono>
#include <thread>

#include "net/Client.h"
#include "net/testing/GameServerFixture.h"
#include "scripting/tests/ScriptingFixture.h"

namespace scriptingtest {
namespace {

using engine::LogType;
using nettest::GameServerFixture;

// Stores a copy of each message it is handed as a (command, arguments) pair. SetUp registers a new
// recorder under NetMaskTag for every test, so the order of got is the order in which the mask was
// raised and dropped.
class BusRecorder : public IMessage {
 public:
  std::vector<std::pair<int32_t, Args>> got;
  void RecvMsg(int32_t cmd, const Args& data) override { got.emplace_back(cmd, data); }
  // Turns the NetMaskTag messages into text that a test can compare in one go. A first argument of
  // true with 0.2 as the second gives "show 0.2"; false gives "hide" without reading a second
  // argument, so a show must carry two arguments and a hide needs one.
  std::vector<std::string> Masks() const {
    std::vector<std::string> out;
    for (const auto& [cmd, data] : got)
      if (cmd == MsgCMD::NetMaskTag) out.push_back(data[0].asBool() ? "show " + data[1].toString() : "hide");
    return out;
  }
};

class LuaProtoTest : public ScriptingTest {
 protected:
  void SetUp() override {
    ScriptingTest::SetUp();
    // The client is reset before the sleeps are replaced, because they are set on the main socket
    // of whichever client is current at that moment.
    Client::ResetForTests();
    // The first replacement sleeps one real millisecond whatever duration is asked for, and the
    // other two return at once, so socket waits don't slow the tests.
    Client::Instance().mainSocket().SetSleeps([](int32_t) { std::this_thread::sleep_for(std::chrono::milliseconds(1)); },
                                              [](int32_t) {}, [](int32_t) {});
    bus = std::make_shared<BusRecorder>();
    Message::Instance().Add(MsgCMD::NetMaskTag, bus);
    // The slow-request checks run as routines on this component. The tests keep a pointer to it to
    // count them with routineCount().
    host = engine::GameObject::Create("Game")->AddComponent<engine::MonoBehaviour>();
    root->host = host;
  }
  void TearDown() override {
    // The client goes first, while the scripting fixture that SetUp built before it is still in
    // place.
    Client::ResetForTests();
    ScriptingTest::TearDown();
  }
  // Starts the host with the demo's own Lua sources.
  void StartDemo() {
    const fs::path lua = SCRIPTING_DEMO_LUA_DIR;
    Start(ReadLuaFolder(lua / "Game"), ReadLuaFolder(lua / "Proto"), ReadLuaFolder(lua / "ToLua"));
    ASSERT_TRUE(LuaManager::Instance().IsLuaSystemOpen);
    // LuaProto keeps the handler function it took from a state, so it has to be taken again once
    // the new state is open. Otherwise packets would not reach this state's LuaReceiver.Handler.
    LuaProto::ResetLuaHandlerFun();
  }
  void Connect(GameServerFixture& server) {
    Client::Instance().Connect("127.0.0.1", server.port(), [](ConnectState) {});
    ASSERT_TRUE(server.WaitForConnections(1));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // The server seeing the connection and the client marking itself connected are separate
    // events, so the client side is polled as well. The loop ends on success or after five
    // seconds, and the assertion below tells the two apart.
    while (!Client::Instance().mainSocket().IsConnected() && std::chrono::steady_clock::now() < deadline)
      std::this_thread::yield();
    ASSERT_TRUE(Client::Instance().mainSocket().IsConnected());
  }
  // Runs client updates until Lua handled n packets (bounded).
  bool DispatchUntilHandled(size_t n) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < deadline) {
      // Each pass runs one frame, then one client update, then asks Lua how many packets it has
      // recorded. The test is >= n, so a pass that handles several packets and goes beyond n still
      // ends the wait.
      Frame();
      Client::Instance().Update();
      if (L().doString("return #LuaReceiver.handled")[0].toInt32() >= static_cast<int32_t>(n)) return true;
    }
    return false;
  }
  std::shared_ptr<BusRecorder> bus;
  std::shared_ptr<engine::MonoBehaviour> host;
};

TEST_F(LuaProtoTest, SendFromLuaReturnsTheSeqTheFrameCarriesAndSetsThePace) {
  StartDemo();
  GameServerFixture server;
  Connect(server);
  // Gives the sequence a known start. The check below compares the value Lua got back with the one
  // in the frame, so it doesn't depend on whether 41 itself or the next number is used.
  Packet::SetCurseqForTests(41);
  Value seq = L().doString("return LuaReceiver.SendGreeting(7, 'hello')")[0];
  ASSERT_TRUE(server.WaitForFrames(1));
  auto f = server.frames()[0];
  EXPECT_EQ(seq.toInt32(), f.seq);
  EXPECT_EQ(f.id, 5001);
  EXPECT_TRUE(L().doString("return LuaProto.Empty")[0].asBool()) << "data is dropped after the send";
  EXPECT_EQ(Client::Instance().messageStepMax, 1);
  EXPECT_EQ(Client::Instance().maxParserCount, 2);
  // The body is what the demo's message module wrote; it decodes again.
  L().setGlobal("wire", Value(std::string(f.body.begin(), f.body.end())));
  EXPECT_EQ(L().doString("local t = require('demo_pb').decode_Greeting(wire) return t.id .. ':' .. t.text")[0].asString(),
            "7:hello");
  // A send with no data is an empty body.
  L().doString("LuaProto.Send(9, false, 3, 4)");
  ASSERT_TRUE(server.WaitForFrames(2));
  EXPECT_TRUE(server.frames()[1].body.empty());
  // The last two arguments of Send become messageStepMax and maxParserCount, in that order. The 3
  // and 4 passed here replace the 1 and 2 that the greeting left behind.
  EXPECT_EQ(Client::Instance().messageStepMax, 3);
  EXPECT_EQ(Client::Instance().maxParserCount, 4);
}

TEST_F(LuaProtoTest, AnOversizeBodyWritesNothingAndTheNextSendTakesTheFollowingSeq) {
  StartDemo();
  GameServerFixture server;
  Connect(server);
  Packet::SetCurseqForTests(100);
  // Builds a body of n bytes inside Lua and returns the seq that Send reports. The size travels
  // through the global n because the script text is fixed.
  auto send = [&](size_t n) {
    L().setGlobal("n", Value(static_cast<int32_t>(n)));
    return L().doString("LuaProto.data = string.rep('x', n) return LuaProto.Send(77, false, 1, 2)")[0].toInt32();
  };
  // The largest body that still fits: 65527 bytes plus the 8 of the header make 65535, the highest
  // value 16 bits can hold.
  const int32_t a = send(65527);
  ASSERT_TRUE(server.WaitForFrames(1));
  EXPECT_EQ(server.frames()[0].body.size() + Packet::headLen, 65535u);
  // One byte more makes 65536, so the packet is dropped with an error in the log, but its seq is
  // used up all the same.
  const int32_t b = send(65528);
  EXPECT_EQ(b, a + 1) << "the dropped packet still took its seq";
  EXPECT_TRUE(Logged("longer than the frame allows", LogType::Error));
  const int32_t c = send(3);
  EXPECT_EQ(c, b + 1);
  // The small packet is sent after the dropped one on the same connection. Once it has arrived,
  // anything written for the oversize body would have arrived before it, so an exact count of two
  // is conclusive.
  ASSERT_TRUE(server.WaitForFrames(2));
  auto frames = server.frames();
  ASSERT_EQ(frames.size(), 2u) << "nothing was written for the oversize body";
  EXPECT_EQ(frames[1].seq, c);
  EXPECT_EQ(frames[1].body.size(), 3u);
}

TEST_F(LuaProtoTest, ReceivedPacketsReachLuaInOrderWithTheirBodies) {
  StartDemo();
  GameServerFixture server;
  Connect(server);
  // No send in this test sets the pace, so it is fixed by hand, with a parser count well above the
  // three packets sent.
  Client::Instance().maxParserCount = 10;
  Client::Instance().messageStepMax = 0;
  Client::Instance().messageStep = 0;
  L().setGlobal("g1", Value(std::string()));
  std::string body = L().doString("return require('demo_pb').encode_Greeting({id = 3, text = 'first'})")[0].asString();
  ASSERT_TRUE(server.SendFrame(11, 5001, Bytes(body.begin(), body.end())));
  // An id without a greeting body sits between the two greetings. It must keep its place in
  // handled, yet add nothing to greetings, which is why greetings[2] is expected to be "second".
  ASSERT_TRUE(server.SendFrame(12, 42, Bytes{1, 2, 3}));
  body = L().doString("return require('demo_pb').encode_Greeting({id = 4, text = 'second'})")[0].asString();
  ASSERT_TRUE(server.SendFrame(13, 5001, Bytes(body.begin(), body.end())));
  ASSERT_TRUE(DispatchUntilHandled(3));
  EXPECT_EQ(L().doString("local o = {} for _, h in ipairs(LuaReceiver.handled) do o[#o + 1] = h.id .. '/' .. h.seq end "
                         "return table.concat(o, ',')")[0].asString(),
            "5001/11,42/12,5001/13");
  EXPECT_EQ(L().doString("return LuaReceiver.greetings[1].text .. ',' .. LuaReceiver.greetings[2].text")[0].asString(),
            "first,second");
  EXPECT_FALSE(LuaProto::data) << "no body is held between packets";
}

TEST_F(LuaProtoTest, AMalformedBodyRaisesInTheHandlerAndTheNextPacketStillArrives) {
  StartDemo();
  // The first body ends on 0x96, whose top bit announces a further byte that never comes. The
  // second announces five bytes of text and has one left.
  struct Case {
    const char* what;
    Bytes body;
    const char* error;
  } cases[] = {
      {"truncated varint", Bytes{0x08, 0x96}, "truncated varint"},
      {"length past the end", Bytes{0x08, 0x01, 0x12, 0x05, 'a'}, "length past the end"},
  };
  for (const auto& c : cases) {
    // The body is handled twice: here to check the exception type, then again below to read its
    // message.
    EXPECT_THROW(LuaProto::Handler(1, 5001, c.body), engine::lua::LuaError) << c.what;
    try {
      LuaProto::Handler(1, 5001, c.body);
    } catch (const engine::lua::LuaError& e) {
      EXPECT_NE(std::string(e.what()).find(c.error), std::string::npos) << e.what();
    }
    EXPECT_FALSE(LuaProto::data) << c.what;
  }
  // The four failed calls above must have added no greeting, so this valid body becomes
  // greetings[1], with id 5.
  LuaProto::Handler(2, 5001, Bytes{0x08, 0x05});
  EXPECT_EQ(L().doString("return LuaReceiver.greetings[1].id")[0].toInt32(), 5);
}

TEST_F(LuaProtoTest, LuaProtoDataTakesOnlyAStringOrNil) {
  StartDemo();
  auto r = L().doString("return pcall(function() LuaProto.data = 5 end)");
  EXPECT_FALSE(r[0].asBool());
  EXPECT_NE(r[1].asString().find("must be a string or nil"), std::string::npos);
  // The string starts with a zero byte, so it counts as data only if its length is kept rather
  // than being cut at the first zero. Assigning nil is how a script clears it.
  L().doString("LuaProto.data = '\\0\\1' assert(not LuaProto.Empty) LuaProto.data = nil assert(LuaProto.Empty)");
}

TEST_F(LuaProtoTest, ASlowWatchedRequestRaisesTheMaskUntilItsReply) {
  GameServerFixture server;
  Connect(server);
  // The request is watched because openRecord is on at the time of the send and the second
  // argument is true. Lua isn't started here: the sends and the reply go straight through
  // LuaProto.
  LuaProto::openRecord = true;
  LuaProto::data = Bytes{1};
  LuaProto::Send(300, true, 1, 2);
  EXPECT_EQ(LuaProto::RecordSend.count(300), 1u);
  Frames(3, 0.02);
  EXPECT_TRUE(bus->Masks().empty()) << "not yet slow";
  // Three frames of 0.02 s made 0.06 s without a mask; five more bring the total to 0.16 s. The
  // 0.2 in "show 0.2" is therefore a value the message carries, not the time waited before it was
  // sent.
  Frames(5, 0.02);
  EXPECT_EQ(bus->Masks(), std::vector<std::string>{"show 0.2"});
  EXPECT_EQ(LuaProto::RecordMask.count(300), 1u);
  // The reply is matched by its id, 300, which is also the key of RecordSend and RecordMask.
  LuaProto::Handler(5, 300, Bytes{});
  EXPECT_EQ(bus->Masks(), (std::vector<std::string>{"show 0.2", "hide"})) << "the reply drops the mask";
  EXPECT_TRUE(LuaProto::RecordMask.empty());
}

TEST_F(LuaProtoTest, TheMaskFallsAfterTheLongestWaitAndTwoSendsStartTwoChecks) {
  GameServerFixture server;
  Connect(server);
  LuaProto::openRecord = true;
  LuaProto::Send(301, true, 1, 2);
  LuaProto::Send(302, true, 1, 2);
  EXPECT_EQ(host->routineCount(), 2u);
  // After 0.2 s both requests are slow, but the mask already stands for the first, so no second
  // "show" is sent.
  Frames(10, 0.02);
  EXPECT_EQ(bus->Masks(), std::vector<std::string>{"show 0.2"}) << "one mask for the first slow request";
  // Another 6 s with no reply outlasts the longest wait. The checks then drop the mask themselves
  // and finish, which leaves no routine on the host.
  Frames(30, 0.2);
  EXPECT_TRUE(LuaProto::RecordMask.empty());
  EXPECT_EQ(bus->Masks().back(), "hide");
  EXPECT_EQ(host->routineCount(), 0u);
}

TEST_F(LuaProtoTest, FilteredIdsAndARecordOffNeverMask) {
  GameServerFixture server;
  Connect(server);
  // Adding the same id twice keeps one entry, so the single removal at the end empties the filter.
  LuaProto::AddFilterProto(400);
  LuaProto::AddFilterProto(400);
  EXPECT_EQ(LuaProto::FilterProto().size(), 1u);
  LuaProto::openRecord = true;
  // Each send tests one reason for not watching: 400 is filtered while recording is on, and 401 is
  // unfiltered while recording is off. The one second of frames that follows is far longer than
  // the 0.16 s within which a watched request raises its mask.
  LuaProto::Send(400, true, 1, 2);
  LuaProto::openRecord = false;
  LuaProto::Send(401, true, 1, 2);
  EXPECT_TRUE(LuaProto::RecordSend.empty());
  Frames(20, 0.05);
  EXPECT_TRUE(bus->Masks().empty());
  EXPECT_EQ(host->routineCount(), 0u);
  LuaProto::RemoveFilterProto(400);
  EXPECT_TRUE(LuaProto::FilterProto().empty());
}

// Scripts read the filter as a map: an exempt id gives itself, any other id nil.
TEST_F(LuaProtoTest, FilterProtoMapsEachExemptIdToItselfInLua) {
  Start({{"LuaMain.lua", ""}});
  ASSERT_TRUE(LuaManager::Instance().IsLuaSystemOpen);
  // Fetches the filter afresh on each run and returns four lookups and the entry count, read below
  // as results 0 to 4. Looking up 1 tells a map from a list, since a list would have its first
  // entry there.
  const char* read =
      "local f, n = LuaProto.FilterProto, 0\n"
      "for _ in pairs(f) do n = n + 1 end\n"
      "return f[400], f[7], f[1], f[401], n";
  Args empty = L().doString(read);
  EXPECT_TRUE(empty[0].isNull() && empty[1].isNull()) << "nothing exempt yet";
  EXPECT_EQ(empty[4].toInt32(), 0);

  L().doString("LuaProto.AddFilterProto(400) LuaProto.AddFilterProto(7) LuaProto.AddFilterProto(400)");
  Args two = L().doString(read);
  EXPECT_EQ(two[0].toInt32(), 400);
  EXPECT_EQ(two[1].toInt32(), 7);
  EXPECT_TRUE(two[2].isNull()) << "a position of a list is no exempt id";
  EXPECT_TRUE(two[3].isNull());
  EXPECT_EQ(two[4].toInt32(), 2);

  L().doString("LuaProto.RemoveFilterProto(400)");
  Args one = L().doString(read);
  EXPECT_TRUE(one[0].isNull()) << "removed";
  EXPECT_EQ(one[1].toInt32(), 7);
  EXPECT_EQ(one[4].toInt32(), 1);
}

TEST_F(LuaProtoTest, GmStepLogsTimeRecordedRequestsOnly) {
  LuaProto::SendGMLog(500);
  EXPECT_TRUE(root->gmLogs.empty()) << "an unrecorded id writes nothing";
  LuaProto::AddGmLogProto(500);
  // Lets time pass between recording the id and its packet, so there is a step to time. The
  // assertions look at the ids written, not at the duration.
  clock().Advance(0.25);
  LuaProto::Handler(1, 500, Bytes{});
  ASSERT_EQ(root->gmLogs, std::vector<int32_t>{500});
  EXPECT_TRUE(LuaProto::RecordGmLog.empty());
  LuaProto::Handler(2, 500, Bytes{});
  EXPECT_EQ(root->gmLogs.size(), 1u) << "forgotten once written";
}

TEST_F(LuaProtoTest, PacketsReachNoLuaAfterAReloadUntilTheHandlerIsTakenAgain) {
  StartDemo();
  LuaProto::Handler(1, 42, Bytes{});
  EXPECT_EQ(L().doString("return #LuaReceiver.handled")[0].toInt32(), 1);
  // The reload replaces the state, while LuaProto still holds the handler taken from the old one.
  // The calls with seq 2 and 3 run into that stale handler, two of them so that the single log
  // entry can be checked.
  LuaManager::RelaodInstance();
  AddBundle("ProtoLua", ReadLuaFolder(fs::path(SCRIPTING_DEMO_LUA_DIR) / "Proto"));
  LuaManager::Instance().Init();
  ASSERT_TRUE(LuaManager::Instance().IsLuaSystemOpen);
  LuaProto::Handler(2, 42, Bytes{});
  LuaProto::Handler(3, 42, Bytes{});
  EXPECT_EQ(L().doString("return #LuaReceiver.handled")[0].toInt32(), 0) << "the old state's handler does nothing";
  EXPECT_EQ(CountLogged("LuaReceiver.Handler belongs to a closed Lua state"), 1u) << "logged once";
  LuaProto::ResetLuaHandlerFun();
  LuaProto::Handler(4, 42, Bytes{});
  // The first entry is seq 4, so packets 2 and 3 were dropped and not kept for later delivery.
  EXPECT_EQ(L().doString("return LuaReceiver.handled[1].seq")[0].toInt32(), 4);
}

// The received body is what LuaProto.data shows during the handler, until the handler sets
// data itself; a send from the handler takes whichever is current, and nothing outlives it.
TEST_F(LuaProtoTest, TheHandlerSeesTheReceivedBodyUntilItSetsDataAndSendsTheCurrentOne) {
  StartDemo();
  GameServerFixture server;
  Connect(server);
  // Each id takes one path: 60 sends the received body, 62 sets its own data and sends that, 64
  // clears the data, 65 raises, and 66 does nothing special. The last line of the handler records
  // what data holds afterwards, which is nil after a send.
  L().doString(
      "seen = {}\n"
      "function LuaReceiver.Handler(id, seq)\n"
      "  seen[#seen + 1] = tostring(LuaProto.data) .. '|' .. tostring(LuaProto.Empty)\n"
      "  if id == 60 then LuaProto.Send(61, false, 1, 2) end\n"
      "  if id == 62 then LuaProto.data = 'ab' seen[#seen + 1] = LuaProto.data LuaProto.Send(63, false, 1, 2) end\n"
      "  if id == 64 then LuaProto.data = nil seen[#seen + 1] = tostring(LuaProto.data) .. '|' .. tostring(LuaProto.Empty) end\n"
      "  if id == 65 then error('boom') end\n"
      "  seen[#seen + 1] = tostring(LuaProto.data)\n"
      "end");
  // The script has just replaced LuaReceiver.Handler, but LuaProto still holds the function that
  // StartDemo took, so it must take the new one.
  LuaProto::ResetLuaHandlerFun();
  LuaProto::Handler(1, 60, Bytes{'x', 'y', 'z'});
  LuaProto::Handler(2, 62, Bytes{'q'});
  LuaProto::Handler(3, 64, Bytes{'r'});
  // An empty body reads as an empty string, not nil, while Empty is already true. That gives the
  // entries "|true" and "" in the list below.
  LuaProto::Handler(4, 66, Bytes{});
  EXPECT_THROW(LuaProto::Handler(5, 65, Bytes{'e'}), engine::lua::LuaError);
  EXPECT_EQ(LuaProto::Body(), nullptr) << "an erroring handler leaves no body behind";
  EXPECT_FALSE(LuaProto::data);
  EXPECT_EQ(L().doString("return table.concat(seen, ',')")[0].asString(),
            "xyz|false,nil,q|false,ab,nil,r|false,nil|true,nil,|true,,e|false");
  ASSERT_TRUE(server.WaitForFrames(2));
  auto frames = server.frames();
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_EQ(frames[0].id, 61);
  EXPECT_EQ(frames[0].body, (Bytes{'x', 'y', 'z'})) << "a send without its own data takes the received body";
  EXPECT_EQ(frames[1].id, 63);
  EXPECT_EQ(frames[1].body, (Bytes{'a', 'b'}));
  EXPECT_TRUE(LuaProto::Empty());
}

}  // namespace
}  // namespace scriptingtest
