// The development game server: authentication, reconnect, heartbeat and device token over
// the frame format, scripted replies and pushes, log lines without secrets, stopping with
// the server, and its limits (connections at once, silent peers, running out of descriptors).
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "net/FrameReader.h"
#include "net/protocol/login.pb.h"
#include "tools/devserver/DevServer.h"
#include "tools/devserver/GameService.h"
#include "tools/devserver/tests/RawHttp.h"

namespace devserver {
namespace {

using namespace quorvanes::protocol;

struct Got {
  uint16_t seq, id;
  Bytes body;
};

// A blocking test client of the frame format.
class FrameClient {
 public:
  explicit FrameClient(int port) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  }
  ~FrameClient() { ::close(fd_); }
  bool connected() const { return connected_; }
  void Send(uint16_t seq, uint16_t id, const Bytes& body) {
    Packet p(seq, id, std::make_shared<const Bytes>(body), nullptr);
    const Bytes f = Packet::GetBuffer(p, false);
    ASSERT_EQ(::send(fd_, f.data(), f.size(), MSG_NOSIGNAL), static_cast<ssize_t>(f.size()));
  }
  void SendRaw(const Bytes& b) { ::send(fd_, b.data(), b.size(), MSG_NOSIGNAL); }
  // Waits (bounded) for the next n frames; fewer when the server closed or went quiet.
  std::vector<Got> Read(size_t n) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (got_.size() < n && std::chrono::steady_clock::now() < deadline) {
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, 50) <= 0) continue;
      uint8_t buf[4096];
      const ssize_t r = ::recv(fd_, buf, sizeof buf, 0);
      if (r <= 0) {
        closed_ = true;
        break;
      }
      reader_.Append(buf, static_cast<int32_t>(r));
      reader_.Parse([&](uint16_t seq, uint16_t id, std::shared_ptr<Bytes> body) {
        got_.push_back({seq, id, *body});
        return true;
      });
    }
    std::vector<Got> out(got_.begin(), got_.begin() + static_cast<long>(std::min(n, got_.size())));
    got_.erase(got_.begin(), got_.begin() + static_cast<long>(out.size()));
    return out;
  }
  bool closed() {
    Read(1000);
    return closed_;
  }

 private:
  int fd_ = -1;
  bool connected_ = false;
  bool closed_ = false;
  FrameReader reader_;
  std::vector<Got> got_;
};

Bytes Auth(int64_t player, const std::string& token) {
  AuthRequest r;
  r.set_mode(SSO);
  r.mutable_sso()->set_playerid(player);
  r.mutable_sso()->set_serverid(1);
  r.mutable_sso()->set_token(token);
  return Packet::Serialize(r);
}

TEST(GameServiceTest, AnswersTheLoginSessionAndPlaysItsScript) {
  std::ostringstream log;
  GameService game(log, 0,
                   GameScript::Parse(R"({"replies": {"5001": [{"id": 5001, "body": "0801"}, {"id": 5002}]},
                                         "pushes": [{"id": 50001, "body": "aa"}, {"id": 50002}]})"));
  ASSERT_GT(game.Listen(), 0);
  FrameClient c(game.port());
  ASSERT_TRUE(c.connected());
  c.Send(7, 1001, Auth(42, "sso-secret-token"));
  auto got = c.Read(3);
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0].seq, 7);
  EXPECT_EQ(got[0].id, 1001);
  const auto auth = Packet::Deserialize<AuthResponse>(got[0].body);
  EXPECT_EQ(auth.playerid(), 42);
  EXPECT_FALSE(auth.sessionkey().empty());
  EXPECT_EQ(got[1].id, 50001);
  EXPECT_EQ(got[1].seq, 1);
  EXPECT_EQ(got[1].body, (Bytes{0xAA}));
  EXPECT_EQ(got[2].seq, 2);

  c.Send(8, 1003, Packet::Serialize(HeartBeatRequest()));
  c.Send(9, 5001, Bytes{});
  c.Send(10, 1004, Bytes{0x0A, 0x03, 't', 'o', 'k'});
  got = c.Read(4);
  ASSERT_EQ(got.size(), 4u);
  EXPECT_EQ(got[0].id, 1003);
  EXPECT_GT(Packet::Deserialize<HeartBeatResponse>(got[0].body).timestamp(), 0);
  EXPECT_EQ(got[1].id, 5001);
  EXPECT_EQ(got[1].seq, 9);
  EXPECT_EQ(got[1].body, (Bytes{0x08, 0x01}));
  EXPECT_EQ(got[2].id, 5002);
  EXPECT_EQ(got[3].id, 1004);
  EXPECT_TRUE(got[3].body.empty());

  // A reconnect with the issued key continues; any other key logs in again.
  FrameClient again(game.port());
  ReconnectRequest rr;
  rr.set_playerid(42);
  rr.set_sessionkey(auth.sessionkey());
  rr.set_seq(2);
  again.Send(1, 1002, Packet::Serialize(rr));
  rr.set_sessionkey("other");
  again.Send(2, 1002, Packet::Serialize(rr));
  got = again.Read(2);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(Packet::Deserialize<ReconnectResponse>(got[0].body).result(), CONTINUE);
  EXPECT_EQ(Packet::Deserialize<ReconnectResponse>(got[1].body).result(), RE_LOGIN);

  // A body that does not decode is answered with an error reply.
  again.Send(3, 1001, Bytes{0x0A, 0x7F});
  got = again.Read(1);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].id, 1000);
  EXPECT_EQ(Packet::Deserialize<ErrorMessage>(got[0].body).langkey(), "invalid_request");

  game.Stop();
  game.Join();
  const std::string text = log.str();
  EXPECT_NE(text.find("game: connection 1 from 127.0.0.1:"), std::string::npos);
  EXPECT_NE(text.find("game: recv conn=1 seq=7 id=1001 len="), std::string::npos);
  EXPECT_NE(text.find("game: auth conn=1 player=42"), std::string::npos);
  EXPECT_EQ(text.find("sso-secret-token"), std::string::npos);
  EXPECT_EQ(text.find(auth.sessionkey()), std::string::npos);
  EXPECT_EQ(text.find("tok"), std::string::npos);
}

TEST(GameServiceTest, ABrokenFrameClosesOnlyThatConnection) {
  std::ostringstream log;
  GameService game(log, 0);
  ASSERT_GT(game.Listen(), 0);
  FrameClient bad(game.port()), good(game.port());
  bad.SendRaw(Bytes{0, 3, 0, 0, 0, 1, 0, 1});
  EXPECT_TRUE(bad.closed());
  good.Send(1, 1003, Packet::Serialize(HeartBeatRequest()));
  EXPECT_EQ(good.Read(1).size(), 1u);
}

TEST(GameServiceTest, StopsWithTheServer) {
  std::ostringstream log;
  int port;
  {
    DevServer server(log);
    auto game = std::make_unique<GameService>(log, 0);
    port = game->Listen();
    ASSERT_GT(port, 0);
    server.AddListener(std::move(game));
    ASSERT_GT(server.Bind(0), 0);
    std::thread run([&] { server.Run(); });
    FrameClient c(port);
    ASSERT_TRUE(c.connected());
    server.Stop();
    run.join();
    EXPECT_TRUE(c.closed());
  }
  FrameClient late(port);
  EXPECT_FALSE(late.connected());
}

// Whether a new connection gets its heartbeat answered, tried until `limit` has passed (the
// server may still be closing what the peers left).
bool AnswersAHeartbeat(int port, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
  for (auto deadline = std::chrono::steady_clock::now() + limit; std::chrono::steady_clock::now() < deadline;) {
    FrameClient c(port);
    if (!c.connected()) continue;
    c.Send(1, 1003, Packet::Serialize(HeartBeatRequest()));
    if (!c.Read(1).empty()) return true;
  }
  return false;
}

TEST(GameServiceTest, ClosesConnectionsOverTheCapAndServesAgainOnceTheyLeave) {
  std::ostringstream log;
  GameServiceOptions options;
  options.maxConnections = 2;
  GameService game(log, 0, {}, options);
  ASSERT_GT(game.Listen(), 0);
  auto a = std::make_unique<FrameClient>(game.port());
  auto b = std::make_unique<FrameClient>(game.port());
  for (auto* c : {a.get(), b.get()}) {
    c->Send(1, 1003, Packet::Serialize(HeartBeatRequest()));
    ASSERT_EQ(c->Read(1).size(), 1u);
  }
  // The third is accepted and closed at once, unanswered.
  FrameClient over(game.port());
  ASSERT_TRUE(over.connected());
  over.Send(1, 1003, Packet::Serialize(HeartBeatRequest()));
  EXPECT_TRUE(over.Read(1).empty());
  EXPECT_TRUE(over.closed());
  a.reset();
  b.reset();
  EXPECT_TRUE(AnswersAHeartbeat(game.port()));
  game.Stop();
  game.Join();
  EXPECT_NE(log.str().find("game: refused a connection from 127.0.0.1:"), std::string::npos) << log.str();
}

TEST(GameServiceTest, ClosesAConnectionThatStaysSilent) {
  std::ostringstream log;
  GameServiceOptions options;
  options.idleTimeoutMs = 50;
  GameService game(log, 0, {}, options);
  ASSERT_GT(game.Listen(), 0);
  FrameClient silent(game.port());
  ASSERT_TRUE(silent.connected());
  EXPECT_TRUE(silent.closed());
  game.Stop();
  game.Join();
  EXPECT_NE(log.str().find("game: connection 1 idle for 50 ms"), std::string::npos) << log.str();
}

// The devserver program with at most `fdLimit` descriptors, its output read from a pipe.
class LimitedProgram {
 public:
  LimitedProgram(const std::vector<std::string>& args, rlim_t fdLimit) {
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(DEVSERVER_BIN));
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(out[1], 1);
      const rlimit limit{fdLimit, fdLimit};
      ::setrlimit(RLIMIT_NOFILE, &limit);
      ::execv(DEVSERVER_BIN, argv.data());
      ::_exit(127);
    }
    ::close(out[1]);
    out_ = out[0];
  }
  ~LimitedProgram() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    if (out_ >= 0) ::close(out_);
  }
  // Reads the output until it holds `text` after `from`; false after `limit`.
  bool WaitFor(const std::string& text, size_t from = 0, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (output.find(text, from) == std::string::npos) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      pollfd p{out_, POLLIN, 0};
      if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0) return false;
      char buf[4096];
      const ssize_t n = ::read(out_, buf, sizeof buf);
      if (n <= 0) return false;
      output.append(buf, static_cast<size_t>(n));
    }
    return true;
  }
  // The number after `tag` in the output (after WaitFor(tag)).
  int NumberAfter(const std::string& tag) const { return std::atoi(output.c_str() + output.find(tag) + tag.size()); }
  // Stops the program with SIGTERM; its exit status.
  int Stop() {
    ::kill(pid_, SIGTERM);
    int status = -1;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
    return status;
  }
  std::string output;

 private:
  pid_t pid_ = -1;
  int out_ = -1;
};

// Whether an HTTP GET of /Version.txt on a new connection is answered 200, tried until
// `limit` has passed.
bool AnswersHttp(int port, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
  for (auto deadline = std::chrono::steady_clock::now() + limit; std::chrono::steady_clock::now() < deadline;) {
    auto replies = rawhttp::Parse(rawhttp::Exchange(port, "GET /Version.txt HTTP/1.1\r\nConnection: close\r\n\r\n"));
    if (!replies.empty() && replies[0].status == 200) return true;
  }
  return false;
}

// Idle peers on either port take every descriptor the process may have: both services wait
// for one to come free (no spinning on the failed accept), close what their peers left, and
// answer again, the request that waited in the queue included.
TEST(GameServiceTest, BothServicesAnswerAgainAfterRunningOutOfDescriptors) {
  const auto dir = std::filesystem::temp_directory_path() / ("devserver_fds_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  std::ofstream(dir / "Version.txt") << "v1";
  // The caps are above the descriptor limit, so the descriptors run out first.
  LimitedProgram program({"--content", dir.string(), "--port", "0", "--game-port", "0", "--max-connections", "1000",
                          "--game-max-connections", "1000"},
                         48);
  ASSERT_TRUE(program.WaitFor("listening on http://127.0.0.1:")) << program.output;
  const int httpPort = program.NumberAfter("listening on http://127.0.0.1:");
  const int gamePort = program.NumberAfter("game server on 127.0.0.1:");
  struct Case {
    const char* name;
    int port;
    const char* failed;  // the log line of the service that ran out first
  } cases[] = {{"game peers", gamePort, "\ngame: accept failed: "}, {"HTTP peers", httpPort, "\naccept failed: "}};
  for (const auto& c : cases) {
    const size_t from = program.output.size();
    std::vector<int> idle;
    for (int i = 0; i < 60; ++i) {
      const int fd = rawhttp::Connect(c.port);
      if (fd >= 0) idle.push_back(fd);
    }
    ASSERT_TRUE(program.WaitFor(c.failed, from)) << c.name << "\n" << program.output;
    // A request that comes while no descriptor is left waits in the queue.
    const int waiting = rawhttp::Connect(httpPort);
    ASSERT_GE(waiting, 0) << c.name;
    rawhttp::SendAll(waiting, "GET /Version.txt HTTP/1.1\r\nConnection: close\r\n\r\n");
    for (int fd : idle) ::close(fd);
    auto replies = rawhttp::Parse(rawhttp::ReadUntilClosed(waiting, std::chrono::seconds(10)));
    ::close(waiting);
    ASSERT_EQ(replies.size(), 1u) << c.name << "\n" << program.output;
    EXPECT_EQ(replies[0].status, 200) << c.name;
    EXPECT_TRUE(AnswersHttp(httpPort)) << c.name;
    EXPECT_TRUE(AnswersAHeartbeat(gamePort)) << c.name << "\n" << program.output;
  }
  const int status = program.Stop();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  std::filesystem::remove_all(dir);
}

TEST(GameScriptTest, RefusesMalformedScripts) {
  for (const char* bad : {"[]", R"({"replies": {"x": []}})", R"({"replies": {"70000": []}})",
                          R"({"pushes": [{"id": 1, "body": "zz"}]})", R"({"pushes": [{"id": 1, "body": "abc"}]})",
                          R"({"pushes": [{"body": "00"}]})", R"({"pushes": [{"id": -1}]})", "not json"}) {
    EXPECT_THROW(GameScript::Parse(bad), std::runtime_error) << bad;
  }
  EXPECT_THROW(GameScript::Load("/nonexistent/game-script.json"), std::runtime_error);
}

}  // namespace
}  // namespace devserver

namespace devserver {
namespace {

TEST(GameSwitchesTest, ComeFromTheScriptAndFromOptions) {
  auto s = GameScript::Parse(R"({"switches": {"refuse": true, "delayMs": 250, "kick": 3, "demandReconnect": true}})");
  EXPECT_TRUE(s.switches.refuse);
  EXPECT_FALSE(s.switches.drop);
  EXPECT_EQ(s.switches.delayMs, 250);
  EXPECT_EQ(s.switches.kick, 3);
  EXPECT_TRUE(s.switches.demandReconnect);
  for (const char* bad : {R"({"switches": []})", R"({"switches": {"refuse": 1}})", R"({"switches": {"kick": 5}})",
                          R"({"switches": {"delayMs": -1}})", R"({"switches": {"delayMs": 1.5}})",
                          R"({"switches": {"slow": true}})"}) {
    EXPECT_THROW(GameScript::Parse(bad), std::runtime_error) << bad;
  }
  GameSwitches o;
  o.Apply("drop");
  o.Apply("delay=40");
  o.Apply("kick=2");
  o.Apply("demand-reconnect");
  o.Apply("refuse");
  EXPECT_TRUE(o.drop && o.refuse && o.demandReconnect);
  EXPECT_EQ(o.delayMs, 40);
  EXPECT_EQ(o.kick, 2);
  for (const char* bad : {"delay=", "delay=-3", "delay=9x", "kick=1", "kick= 3", "faster"})
    EXPECT_THROW(o.Apply(bad), std::runtime_error) << bad;
}

TEST(GameSwitchesTest, RefuseDropKickAndDemandReconnect) {
  std::ostringstream log;
  GameService game(log, 0);
  const int port = game.Listen();
  ASSERT_GT(port, 0);

  // Refusing: connects fail until it is switched off again, on the same port.
  GameSwitches s;
  s.refuse = true;
  game.SetSwitches(s);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  bool refused = false;
  // Polled with short pauses: the accept thread notices a switch within 50 ms.
  auto pause = [] { std::this_thread::sleep_for(std::chrono::milliseconds(2)); };
  while (!refused && std::chrono::steady_clock::now() < deadline) {
    refused = !FrameClient(port).connected();
    if (!refused) pause();
  }
  EXPECT_TRUE(refused);
  game.SetSwitches(GameSwitches{});
  bool accepted = false;
  while (!accepted && std::chrono::steady_clock::now() < deadline) {
    accepted = FrameClient(port).connected();
    if (!accepted) pause();
  }
  EXPECT_TRUE(accepted);

  // Dropping: the first frame is not answered and the connection ends.
  s = GameSwitches{};
  s.drop = true;
  game.SetSwitches(s);
  {
    FrameClient c(port);
    ASSERT_TRUE(c.connected());
    c.Send(1, 1003, Packet::Serialize(HeartBeatRequest()));
    EXPECT_TRUE(c.Read(1).empty());
    EXPECT_TRUE(c.closed());
  }

  // Kick and demand a reconnect: the login is answered, then the kick, then the close.
  s = GameSwitches{};
  s.kick = 3;
  s.demandReconnect = true;
  game.SetSwitches(s);
  {
    FrameClient c(port);
    ASSERT_TRUE(c.connected());
    c.Send(4, 1001, Auth(9, "t"));
    auto got = c.Read(2);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].id, 1001);
    EXPECT_EQ(got[1].id, 1000);
    EXPECT_EQ(Packet::Deserialize<ErrorMessage>(got[1].body).flag(), 3);
    EXPECT_TRUE(c.closed());
  }

  // A delayed answer still comes.
  s = GameSwitches{};
  s.delayMs = 20;
  game.SetSwitches(s);
  {
    FrameClient c(port);
    c.Send(5, 1003, Packet::Serialize(HeartBeatRequest()));
    EXPECT_EQ(c.Read(1).size(), 1u);
  }
  game.Stop();
  game.Join();
  EXPECT_NE(log.str().find("game: refusing connections"), std::string::npos);
  EXPECT_NE(log.str().find("game: kick conn="), std::string::npos);
}

}  // namespace
}  // namespace devserver
