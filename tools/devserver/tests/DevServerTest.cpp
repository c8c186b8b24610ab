/*
 * Exercises the development server in two ways: in-process, with the server on its own thread and
 * a blocking HTTP client, and as the built DEVSERVER_BIN program, judged by its output and exit
 * status. The fixture gives a test a temporary content folder and removes it afterwards. The
 * servers that are started bind to port 0, so the system picks a free port, learned from Bind or
 * from the program's output. Complete log text is checked after the server has ended.
 */
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "engine/testing/RunProgram.h"
#include "engine/web/BlockingHttp.h"
#include "tools/devserver/ContentService.h"
#include "tools/devserver/DevServer.h"

extern char** environ;

namespace {

class DevServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and test name keep folders apart when tests run in parallel.
    dir = std::filesystem::temp_directory_path() / ("devserver_" + std::to_string(::getpid()) + "_" +
                                                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Creates the parent folder too, and has to come first because ofstream does not create
    // folders.
    std::filesystem::create_directories(dir / "assets");
    std::ofstream(dir / "Version.txt") << R"({"version":"1.0.3"})";
    // The file is 1004 bytes, so a range starting at 1000 yields exactly "tail".
    std::ofstream(dir / "assets" / "ui.ab", std::ios::binary) << std::string(1000, 'x') + "tail";
  }
  void TearDown() override { std::filesystem::remove_all(dir); }
  std::filesystem::path dir;
};

engine::HttpRequest Get(const std::string& url) {
  engine::HttpRequest r;
  r.url = url;
  return r;
}

TEST_F(DevServerTest, ServesTheContentFolderWithRangesAndLogsEachRequest) {
  std::ostringstream log;
  devserver::DevServer server(log);
  server.Add(std::make_unique<devserver::ContentService>(dir.string()));
  // Binding before the thread starts gives the test its port without waiting.
  int port = server.Bind(0);
  ASSERT_GT(port, 0);
  std::thread t([&] { server.Run(); });
  std::string base = "http://127.0.0.1:" + std::to_string(port);
  engine::BlockingHttpClient client;
  // The query must not stop the file from being found, and it is later checked to be absent from
  // the log.
  engine::HttpResponse v = client.Fetch(Get(base + "/Version.txt?t=123"));
  EXPECT_EQ(v.status, 200);
  EXPECT_EQ(v.body, R"({"version":"1.0.3"})");
  engine::HttpRequest ranged = Get(base + "/assets/ui.ab");
  // An end of -1 leaves the range open: bytes 1000 to 1003 here.
  ranged.range = engine::ByteRange{1000, -1};
  engine::HttpResponse r = client.Fetch(ranged);
  EXPECT_EQ(r.status, 206);
  EXPECT_EQ(r.body, "tail");
  // Paths that climb out of the folder are refused.
  for (const char* bad : {"/%2e%2e/%2e%2e/etc/passwd", "/assets/%2e%2e/%2e%2e/etc/hostname"}) {
    // %2e is an encoded dot. The second path starts in a real subfolder, so its first step up
    // stays inside the content folder and its second leaves it.
    engine::HttpResponse b = client.Fetch(Get(base + bad));
    EXPECT_GE(b.status, 400) << bad;
    EXPECT_EQ(b.body.find("root:"), std::string::npos);
  }
  EXPECT_EQ(client.Fetch(Get(base + "/missing.txt")).status, 404);
  server.Stop();
  // Joining before log.str() means the server thread no longer writes to the stream while it is
  // read.
  t.join();
  std::string text = log.str();
  EXPECT_NE(text.find("GET /Version.txt 200"), std::string::npos) << text;
  EXPECT_EQ(text.find("t=123"), std::string::npos);
  EXPECT_NE(text.find("GET /assets/ui.ab 206"), std::string::npos) << text;
}

TEST_F(DevServerTest, ProgramStopsCleanlyOnSigterm) {
  int out[2];
  ASSERT_EQ(::pipe(out), 0);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  // Only stdout goes into the pipe; stderr stays that of the test.
  posix_spawn_file_actions_adddup2(&fa, out[1], 1);
  posix_spawn_file_actions_addclose(&fa, out[0]);
  std::string content = dir.string();
  const char* argv[] = {DEVSERVER_BIN, "--content", content.c_str(), "--port", "0", nullptr};
  pid_t pid = 0;
  ASSERT_EQ(posix_spawn(&pid, DEVSERVER_BIN, &fa, nullptr, const_cast<char**>(argv), environ), 0);
  posix_spawn_file_actions_destroy(&fa);
  ::close(out[1]);
  std::string output;
  char buf[256];
  // One read may return part of a line or several lines, so bytes collect in output until a
  // newline shows. End of file or an error returns early, and the tag check then fails.
  auto readLine = [&] {
    while (output.find('\n') == std::string::npos) {
      ssize_t n = ::read(out[0], buf, sizeof buf);
      if (n <= 0) return;
      output.append(buf, static_cast<size_t>(n));
    }
  };
  readLine();
  const std::string tag = "listening on http://127.0.0.1:";
  size_t at = output.find(tag);
  ASSERT_NE(at, std::string::npos) << output;
  int port = std::stoi(output.substr(at + tag.size()));
  engine::BlockingHttpClient client;
  EXPECT_EQ(client.Fetch(Get("http://127.0.0.1:" + std::to_string(port) + "/Version.txt")).status, 200);
  ASSERT_EQ(::kill(pid, SIGTERM), 0);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  // Reaches end of file because the test closed its own write end and the program has exited.
  for (ssize_t n; (n = ::read(out[0], buf, sizeof buf)) > 0;) output.append(buf, static_cast<size_t>(n));
  ::close(out[0]);
  // Tells a normal exit from death by the signal, which is what SIGTERM causes without a handler.
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_NE(output.find("GET /Version.txt 200"), std::string::npos) << output;
}

engine::testing::ProgramResult RunProgram(const std::vector<std::string>& args) {
  return engine::testing::RunProgram(DEVSERVER_BIN, args);
}

TEST_F(DevServerTest, ProgramFollowsTheToolConventions) {
  for (const char* help : {"--help", "-h"}) {
    auto r = RunProgram({help});
    EXPECT_EQ(r.status, 0) << help;
    EXPECT_NE(r.out.find("usage: devserver"), std::string::npos) << help << r.out;
    EXPECT_EQ(r.err, "") << help;
  }
  std::string content = dir.string();
  // Among the cases are no arguments, a missing value, a port above 65535, an unknown option, a
  // zero limit and a number with a unit. All expect status 2, usage on stderr and empty stdout.
  struct Usage {
    std::vector<std::string> args;
  } usageErrors[] = {{{}}, {{"--port", "1"}}, {{"--content"}}, {{"--content", content, "--port", "x"}},
                     {{"--content", content, "--port", "70000"}}, {{"--content", content, "--bogus"}},
                     {{"--content", content, "--max-connections", "0"}}, {{"--content", content, "--read-timeout", "5s"}},
                     // The game server's limits need the game server.
                     {{"--content", content, "--game-idle-timeout", "100"}},
                     {{"--content", content, "--game-port", "0", "--game-max-connections", "-1"}}};
  for (const auto& u : usageErrors) {
    auto r = RunProgram(u.args);
    EXPECT_EQ(r.status, 2) << ::testing::PrintToString(u.args);
    EXPECT_NE(r.err.find("usage: devserver"), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
  }
  // The arguments are well formed, so this is a runtime failure: status 1 and one exact line
  // without the usage text.
  auto missing = RunProgram({"--content", (dir / "no-such-folder").string()});
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.out, "");
  EXPECT_EQ(missing.err, "devserver: content folder not found: " + (dir / "no-such-folder").string() + "\n");
}

}  // namespace
