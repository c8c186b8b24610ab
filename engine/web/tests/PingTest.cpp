#include "engine/web/Ping.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <limits>
#include <thread>

#include "engine/web/WebConfig.h"
#include "engine/web/tests/WebTestSupport.h"

namespace engine::webtest {
namespace {

class PingTest : public ::testing::Test {
 protected:
  void SetUp() override { WebConfig::ResetForTests(); }
  void TearDown() override {
    if (listener_ >= 0) ::close(listener_);
    WebConfig::ResetForTests();
  }

  // A loopback TCP listener; returns its port.
  int Listen() {
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(::bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    EXPECT_EQ(::listen(listener_, 8), 0);
    socklen_t len = sizeof a;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &len);
    return ntohs(a.sin_port);
  }
  static int ClosedPort() {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    ::close(fd);
    return ntohs(a.sin_port);
  }
  static void Use(PingMode mode, int port) {
    WebSettings s = WebConfig::Get();
    s.pingMode = mode;
    s.pingTcpPort = port;
    WebConfig::Set(s);
  }
  // Polls as the game does; the probe thread decides (waits for it, never for time).
  static void AwaitOutcome(const Ping& p) {
    while (!p.isDone() && !p.gaveUp()) std::this_thread::yield();
  }

  int listener_ = -1;
};

TEST_F(PingTest, TcpConnectTimeAnswers) {
  Use(PingMode::TcpOnly, Listen());
  Ping p("127.0.0.1");
  AwaitOutcome(p);
  EXPECT_TRUE(p.isDone());
  EXPECT_GE(p.time(), 0);
  EXPECT_EQ(p.method(), PingMethod::Tcp);
  EXPECT_EQ(p.ip(), "127.0.0.1");
}

TEST_F(PingTest, AutoAnswersByIcmpOrTcp) {
  Use(PingMode::Auto, Listen());
  Ping p("127.0.0.1");
  AwaitOutcome(p);
  EXPECT_TRUE(p.isDone());
  EXPECT_GE(p.time(), 0);
  EXPECT_NE(p.method(), PingMethod::None);
}

TEST_F(PingTest, IcmpEchoWhereThePlatformAllowsIt) {
  int probe = ::socket(AF_INET, SOCK_DGRAM, IPPROTO_ICMP);
  if (probe < 0) GTEST_SKIP() << "ping sockets are not allowed for this process";
  ::close(probe);
  Use(PingMode::Icmp, 0);
  // Resend intervals that do not fit in milliseconds still give a probe that waits for its
  // answer (an unchecked conversion made it resend without ever listening).
  for (double interval : {1.0, 1e12, std::numeric_limits<double>::infinity(),
                          std::numeric_limits<double>::quiet_NaN(), -1.0}) {
    SCOPED_TRACE(interval);
    WebSettings s = WebConfig::Get();
    s.pingResendInterval = interval;
    WebConfig::Set(s);
    Ping p("127.0.0.1");
    AwaitOutcome(p);
    EXPECT_TRUE(p.isDone());
    EXPECT_EQ(p.method(), PingMethod::Icmp);
    EXPECT_GE(p.time(), 0);
  }
}

// Without ICMP, a host that refuses the connect (nothing listens on the port) still answers:
// the refusal's round trip is the ping time.
TEST_F(PingTest, ARefusedTcpConnectIsAnAnswer) {
  Use(PingMode::TcpOnly, ClosedPort());
  Ping p("127.0.0.1");
  AwaitOutcome(p);
  EXPECT_TRUE(p.isDone());
  EXPECT_FALSE(p.gaveUp());
  EXPECT_GE(p.time(), 0);
  EXPECT_EQ(p.method(), PingMethod::Tcp);
}

// No answer: never done, the time stays -1. A broadcast address is an unreachable network for
// a TCP connect (the kernel refuses it without sending anything).
TEST_F(PingTest, HostsThatDoNotAnswerNeverComplete) {
  Use(PingMode::TcpOnly, ClosedPort());
  for (const char* addr : {"255.255.255.255", "not-an-ip", ""}) {
    SCOPED_TRACE(addr);
    Ping p(addr);
    AwaitOutcome(p);
    EXPECT_TRUE(p.gaveUp());
    EXPECT_FALSE(p.isDone());
    EXPECT_EQ(p.time(), -1);
  }
}

}  // namespace
}  // namespace engine::webtest
