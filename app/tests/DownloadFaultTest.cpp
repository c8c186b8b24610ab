// The content update of the whole client against a content server that misbehaves. Each row
// of the table starts the client (a process of its own, on a fresh data folder) against a
// content server with one fault on one path: the transfer cut at a byte offset, stalled, one
// byte flipped, a wrong length, an endless body, 500, 404 or a redirect loop. The start is
// killed once the client has met the fault three times (the downloader's own retry and the
// update's next pass: it survived the fault and carried on) or given up on as hung. Then, at any kill, the persistent folder holds only the
// previous good content or the new verified content, and the version record agrees with the
// files. The next start, against a healthy server, reaches Home with the whole new content.
// A second table kills the client at points spread over one full healthy update.
//
// The stalls are cut by the client's own time-outs (the bundle downloader's stall limit and
// the list request's time-out), set short here.
#include <gtest/gtest.h>
#include <httplib.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/Client.h"
#include "app/ClientOptions.h"
#include "core/HashUtils.h"
#include "engine/runtime/SceneManager.h"
#include "engine/web/testing/TestHttpServer.h"
#include "resources/update/BundleFileList.h"
#include "resources/update/GameUpdateManager.h"
#include "resources/update/GlobalConstants.h"
#include "resources/update/NewDownloader.h"
#include "shell/login/ServerMgr.h"
#include "app/tests/DemoServerList.h"
#include "tools/devserver/DevServer.h"
#include "tools/devserver/GameService.h"
#include "tools/devserver/LoginService.h"
#include "tools/devserver/ReportService.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

const fs::path kServerFolder = GAMECORE_DEMO_SERVER;
const fs::path kPackageBundles = fs::path(GAMECORE_DEMO_PACKAGE) / "StreamingAssets/resource/android/assetbundles";
// The update's folder on the content server (client version 100).
const std::string kBundleUrlFolder = "/100/android/assetbundles/";
// The server writes bodies in blocks of this size.
constexpr size_t kBlock = 4096;
// Past the web layer's 64 MiB bound on a body kept in memory (the list requests): an endless
// reply read this far has no bound at all.
constexpr size_t kEndlessBound = 96u << 20;

std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string Md5(const std::string& s) {
  return HashUtils::MD5(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(s.data()), s.size()));
}

enum class Fault { None, Cut, Stall, FlipByte, ShortLength, LongLength, Endless, Status500, Status404, RedirectLoop };

struct FaultPlan {
  Fault fault = Fault::None;
  size_t at = 0;  // the byte offset of a cut or stall
};

// A content server over the demo content folder: every file answers GET in full, except the
// one path given a fault. It counts the requests of every path.
class FaultServer {
 public:
  FaultServer() {
    for (const auto& e : fs::recursive_directory_iterator(kServerFolder)) {
      if (!e.is_regular_file()) continue;
      const std::string path = "/" + fs::relative(e.path(), kServerFolder).generic_string();
      bodies_[path] = ReadFile(e.path());
      server_.Script("GET", path, [this, path](const httplib::Request&, httplib::Response& res) { Answer(path, res); });
    }
  }
  ~FaultServer() {
    Heal();
    server_.Stop();
  }
  std::string root() const { return server_.Url("/"); }
  const std::string& body(const std::string& path) const { return bodies_.at(path); }

  void SetFault(const std::string& path, FaultPlan plan) {
    std::lock_guard<std::mutex> lock(mu_);
    faultPath_ = path;
    plan_ = plan;
    stallReleased_ = false;
  }
  // Every path healthy again; a stalled reply is let go (it then ends short).
  void Heal() {
    std::lock_guard<std::mutex> lock(mu_);
    plan_ = {};
    stallReleased_ = true;
    cv_.notify_all();
  }
  int hits(const std::string& path) const {
    std::lock_guard<std::mutex> lock(mu_);
    auto it = hits_.find(path);
    return it == hits_.end() ? 0 : it->second;
  }
  // Requests of bundle files (the update's downloads) so far.
  int bundleHits() const {
    std::lock_guard<std::mutex> lock(mu_);
    int n = 0;
    for (const auto& [path, count] : hits_)
      if (path.starts_with(kBundleUrlFolder) && path.ends_with(".ab")) n += count;
    return n;
  }
  // Kills the client `pid` (given by SetKillPid once started) when the update's request number
  // `index` arrives (counted from 1 over the paths under the update folder), or, with
  // midBody, once the first half of that reply's body has gone out.
  void KillAt(int index, bool midBody) {
    std::lock_guard<std::mutex> lock(mu_);
    killIndex_ = index;
    killMidBody_ = midBody;
    killPid_ = 0;
    killed_ = false;
    updateRequests_ = 0;
  }
  void SetKillPid(pid_t pid) {
    std::lock_guard<std::mutex> lock(mu_);
    killPid_ = pid;
    cv_.notify_all();
  }
  bool killed() const {
    std::lock_guard<std::mutex> lock(mu_);
    return killed_;
  }
  // Endless replies the client read up to kEndlessBound.
  int endlessOverruns() const {
    std::lock_guard<std::mutex> lock(mu_);
    return endlessOverruns_;
  }
  int updateRequests() const {
    std::lock_guard<std::mutex> lock(mu_);
    return updateRequests_;
  }
  // Blocks until `pred` may have changed (a request arrived) or `ms` passed.
  void WaitForRequest(int ms) {
    std::unique_lock<std::mutex> lock(mu_);
    cv_.wait_for(lock, std::chrono::milliseconds(ms));
  }

 private:
  // Kills the client named by SetKillPid (waiting for the name).
  void KillClient() {
    std::unique_lock<std::mutex> lock(mu_);
    cv_.wait(lock, [this] { return killPid_ != 0; });
    ::kill(killPid_, SIGKILL);
    killed_ = true;
    cv_.notify_all();
  }

  void Answer(const std::string& path, httplib::Response& res) {
    FaultPlan plan;
    bool kill = false;
    {
      std::lock_guard<std::mutex> lock(mu_);
      ++hits_[path];
      if (path == faultPath_) plan = plan_;
      if (path.starts_with(kBundleUrlFolder) && ++updateRequests_ == killIndex_) kill = true;
      cv_.notify_all();
    }
    const std::string& body = bodies_.at(path);
    if (kill && !killMidBody_) {
      KillClient();
      res.status = 500;
      return;
    }
    if (kill) {
      res.set_content_provider(body.size(), "application/octet-stream",
                               [this, &body](size_t offset, size_t, httplib::DataSink& sink) {
                                 const size_t half = body.size() / 2;
                                 if (offset < half) return sink.write(body.data() + offset, half - offset);
                                 KillClient();
                                 return false;
                               });
      return;
    }
    const auto blocks = [this](const std::string& b, size_t end) {
      return [this, &b, end](size_t offset, size_t, httplib::DataSink& sink) {
        if (offset >= end) {
          // The stall: nothing more until the server is healed or stopped, then the cut.
          std::unique_lock<std::mutex> lock(mu_);
          if (plan_.fault == Fault::Stall) cv_.wait(lock, [this] { return stallReleased_; });
          return false;
        }
        return sink.write(b.data() + offset, std::min(kBlock, end - offset));
      };
    };
    switch (plan.fault) {
      case Fault::None: res.set_content(body, "application/octet-stream"); break;
      case Fault::Cut:
      case Fault::Stall:
        // The full length is announced; the body stops at `at`.
        res.set_content_provider(body.size(), "application/octet-stream", blocks(body, plan.at));
        break;
      case Fault::FlipByte: {
        std::string flipped = body;
        flipped[flipped.size() / 2] ^= 0x01;
        res.set_content(flipped, "application/octet-stream");
        break;
      }
      case Fault::ShortLength:
        // A whole reply, 100 bytes short of the file.
        res.set_content(body.substr(0, body.size() - 100), "application/octet-stream");
        break;
      case Fault::LongLength:
        // 100 bytes more announced than sent; the connection then ends.
        res.set_content_provider(body.size() + 100, "application/octet-stream", blocks(body, body.size()));
        break;
      case Fault::Endless:
        // Chunked, without a length. A reply that reaches kEndlessBound bytes is ended by the
        // server (so a client without a bound cannot fill the disk) and noted as an overrun.
        res.set_chunked_content_provider("application/octet-stream", [this](size_t offset, httplib::DataSink& sink) {
          const std::string junk(kBlock, 'x');
          {
            std::lock_guard<std::mutex> lock(mu_);
            if (stallReleased_) return false;
            if (offset >= kEndlessBound) {
              endlessOverruns_++;
              return false;
            }
          }
          return sink.write(junk.data(), junk.size());
        });
        break;
      case Fault::Status500: res.status = 500; break;
      case Fault::Status404: res.status = 404; break;
      case Fault::RedirectLoop:
        res.status = 302;
        res.set_header("Location", server_.Url(path));
        break;
    }
  }

  std::map<std::string, std::string> bodies_;
  mutable std::mutex mu_;
  std::condition_variable cv_;
  std::map<std::string, int> hits_;
  std::string faultPath_;
  FaultPlan plan_;
  bool stallReleased_ = false;
  int killIndex_ = 0, updateRequests_ = 0, endlessOverruns_ = 0;
  bool killMidBody_ = false, killed_ = false;
  pid_t killPid_ = 0;
  engine::testing::TestHttpServer server_;
};

// A loopback listener that closes every connection it accepts before a byte is exchanged.
class DroppingListener {
 public:
  DroppingListener() {
    fd_ = devserver::OpenLoopbackListener(0, 64, &port_);
    if (fd_ < 0) throw std::runtime_error("cannot listen");
    thread_ = std::thread([this] {
      while (!stop_) {
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, 50) <= 0) continue;
        const int c = ::accept(fd_, nullptr, nullptr);
        if (c >= 0) {
          ::close(c);
          ++accepted_;
        }
      }
    });
  }
  ~DroppingListener() {
    stop_ = true;
    thread_.join();
    ::close(fd_);
  }
  std::string root() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }
  int accepted() const { return accepted_; }

 private:
  int fd_ = -1, port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<int> accepted_{0};
  std::thread thread_;
};

// The login, report and game services the road needs besides content; the login reply's
// content root is the fault server and its asset version 2 (newer than the package's 1), so
// every start updates until the update has ended once.
class GameServers {
 public:
  explicit GameServers(const std::string& cdn) : http_(log_) {
    auto game = std::make_unique<devserver::GameService>(log_, 0);
    if (game->Listen() < 0) throw std::runtime_error("the game server cannot listen");
    devserver::LoginSettings settings;
    settings.gamePort = game->port();
    settings.assetVersion = 2;
    settings.cdn = cdn;
    http_.Add(std::make_unique<devserver::ReportService>());
    http_.Add(std::make_unique<devserver::LoginService>(log_, settings));
    http_.AddListener(std::move(game));
    if (http_.Bind(0) < 0) throw std::runtime_error("the development server cannot listen");
    runner_ = std::thread([this] { http_.Run(); });
  }
  ~GameServers() {
    http_.Stop();
    runner_.join();
  }
  std::string root() const { return "http://127.0.0.1:" + std::to_string(http_.port()) + "/"; }

 private:
  std::ostringstream log_;
  devserver::DevServer http_;
  std::thread runner_;
};

// A start of the client in a child process (this program, running the disabled case below).
class ClientStart {
 public:
  ClientStart(const std::string& serverRoot, const fs::path& data, const fs::path& logFile) {
    const std::string exe = fs::read_symlink("/proc/self/exe").string();
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) env.emplace_back(*e);
    env.push_back("DOWNLOAD_FAULT_SERVER=" + serverRoot);
    env.push_back("DOWNLOAD_FAULT_DATA=" + data.string());
    std::vector<std::string> args = {exe, "--gtest_filter=DownloadFaultTest.DISABLED_OneStartForTheParent",
                                     "--gtest_also_run_disabled_tests"};
    std::vector<char*> argv, envp;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, logFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    if (posix_spawn(&pid_, exe.c_str(), &actions, nullptr, argv.data(), envp.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
  }
  ~ClientStart() {
    if (pid_ > 0 && !exited_) Kill();
  }
  bool started() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }
  // Whether the child has exited (then its status is known).
  bool Exited() {
    if (exited_) return true;
    int st = 0;
    if (::waitpid(pid_, &st, WNOHANG) == pid_) {
      exited_ = true;
      status_ = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    }
    return exited_;
  }
  void Kill() {
    ::kill(pid_, SIGKILL);
    int st = 0;
    ::waitpid(pid_, &st, 0);
    exited_ = true;
    status_ = -1;
  }
  int status() const { return status_; }

 private:
  pid_t pid_ = -1;
  bool exited_ = false;
  int status_ = -1;
};

// What a killed or finished start left in the data folder.
struct Check {
  bool ok = true;
  std::string why;
  int32_t assetVersion = 0;
  size_t updated = 0;  // bundles the local update list names
  void Fail(const std::string& w) {
    if (ok) why = w;
    ok = false;
  }
};

struct FaultCase {
  const char* name;
  std::string path;  // under the update folder
  FaultPlan plan;
  // Requests of the path after which the faulty start is killed: three attempts (a redirect
  // loop's attempt is 6 requests, the redirect limit being 5).
  int requests = 3;
  // The content root is a listener that closes every connection at once (path unused).
  bool dropEveryConnection = false;
};

class DownloadFaultTest : public ::testing::Test {
 protected:
  void SetUp() override {
    base_ = fs::temp_directory_path() / ("download_fault_" + std::to_string(::getpid()));
    fs::remove_all(base_);
    fs::create_directories(base_);
    auto list = BundleFileList::ParseServerFileList(
        content_.body(kBundleUrlFolder + "assets/filelist_inner.xml"));
    ASSERT_TRUE(list);
    serverFiles_ = *list;
  }
  void TearDown() override { fs::remove_all(base_); }

  // The state rule: every file at a final path of the bundle folder is the package's copy
  // (the previous good content) or the server's listed file (verified new content); no
  // temporary file survives a finished start; the local update list names only files that
  // hold its hash; the version record's asset version is 2 only with the whole update in
  // place.
  Check Inspect(const fs::path& data, bool finished) const {
    Check c;
    const fs::path outer = data / "android/assetbundles";
    std::map<std::string, std::string> listed;
    for (const auto& e : serverFiles_) listed[e.file] = e.md5;
    if (fs::exists(outer))
      for (const auto& e : fs::recursive_directory_iterator(outer)) {
        if (!e.is_regular_file()) continue;
        const std::string rel = fs::relative(e.path(), outer).generic_string();
        if (rel.ends_with(".tmp") || rel.ends_with(".part")) {
          if (finished) c.Fail("temporary file left: " + rel);
          continue;
        }
        if (rel == "assetbundles") continue;  // the manifest, checked against the server's below
        const std::string bytes = ReadFile(e.path());
        const bool packaged = fs::exists(kPackageBundles / rel) && ReadFile(kPackageBundles / rel) == bytes;
        const bool verified = listed.count(rel) && Md5(bytes) == listed[rel];
        if (!packaged && !verified) c.Fail("unverified file at a final path: " + rel);
      }
    if (fs::exists(outer / "assetbundles") &&
        ReadFile(outer / "assetbundles") != content_.body(kBundleUrlFolder + "assetbundles") &&
        ReadFile(outer / "assetbundles") != ReadFile(kPackageBundles / "assetbundles"))
      c.Fail("a partial manifest");
    const std::string inner = ReadFile(data / "android/filelist_update_inner.xml");
    if (!inner.empty()) {
      auto entries = BundleFileList::ParseUpdateInnerFileList(inner);
      if (!entries) c.Fail("the local update list cannot be read");
      for (const auto& [name, md5] : entries.value_or(std::vector<std::pair<std::string, std::string>>{})) {
        if (!fs::exists(outer / name) || Md5(ReadFile(outer / name)) != md5)
          c.Fail("the local update list names " + name + " with a hash its file does not have");
        ++c.updated;
      }
    }
    const std::string record = ReadFile(data / "MULVersionData.txt");
    if (!record.empty()) {
      auto v = VersionData::FromJson(record);
      if (!v) c.Fail("the version record cannot be read");
      c.assetVersion = v ? v->AssetVersion : -1;
    }
    if (c.assetVersion == 2 && c.updated != serverFiles_.size())
      c.Fail("version record at 2 with " + std::to_string(c.updated) + " of " +
             std::to_string(serverFiles_.size()) + " bundles");
    return c;
  }

  // Runs one start until it exits or `stop` holds (then kills it); false when neither came
  // within the bound (a hang, then killed too).
  bool RunStart(ClientStart& start, const std::function<bool()>& stop, int boundMs = 60000) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(boundMs);
    while (std::chrono::steady_clock::now() < until) {
      if (start.Exited()) return true;
      if (stop && stop()) {
        start.Kill();
        return true;
      }
      content_.WaitForRequest(20);
    }
    start.Kill();
    return false;
  }

  // One healthy start to Home; "" on success, else what went wrong.
  std::string HealthyStartToHome(const fs::path& data, const std::string& tag) {
    content_.Heal();
    const fs::path log = base_ / (tag + "_healthy.log");
    ClientStart start(servers_.root(), data, log);
    if (!start.started()) return "cannot start";
    if (!RunStart(start, nullptr, 100000)) return "healthy start hung";
    const std::string out = ReadFile(log);
    if (start.status() != 0 || out.find("reached Home") == std::string::npos)
      return "healthy start did not reach Home (status " + std::to_string(start.status()) + ")";
    Check after = Inspect(data, true);
    if (!after.ok) return "after the healthy start: " + after.why;
    if (after.assetVersion != 2) return "version record at " + std::to_string(after.assetVersion) + " after Home";
    return "";
  }

  static void PrintTable(const std::string& title, const std::vector<std::vector<std::string>>& rows) {
    std::printf("\n%s\n", title.c_str());
    std::vector<size_t> widths;
    for (const auto& r : rows)
      for (size_t i = 0; i < r.size(); ++i) {
        if (widths.size() <= i) widths.push_back(0);
        widths[i] = std::max(widths[i], r[i].size());
      }
    for (const auto& r : rows) {
      for (size_t i = 0; i < r.size(); ++i) std::printf("%-*s  ", static_cast<int>(widths[i]), r[i].c_str());
      std::printf("\n");
    }
  }

  // For each fault: a faulty start on a fresh data folder, killed once the client met the
  // fault three times, then a healthy start. Prints the table; each row must end in good content.
  void RunFaultTable(const std::string& title, const std::vector<FaultCase>& cases) {
    std::vector<std::vector<std::string>> rows = {{"fault", "path", "faulty start", "left behind", "next start"}};
    for (const auto& c : cases) {
      SCOPED_TRACE(c.name);
      const std::string tag = "f" + std::to_string(rows.size());
      const fs::path data = base_ / tag;
      const std::string path = kBundleUrlFolder + c.path;
      content_.SetFault(path, c.plan);
      std::optional<DroppingListener> dropper;
      std::optional<GameServers> droppingServers;
      if (c.dropEveryConnection) {
        dropper.emplace();
        droppingServers.emplace(dropper->root());
      }
      const int before = content_.hits(path), overruns = content_.endlessOverruns();
      const auto met = [&] { return dropper ? dropper->accepted() : content_.hits(path) - before; };
      std::string faulty;
      {
        ClientStart start(droppingServers ? droppingServers->root() : servers_.root(), data,
                          base_ / (tag + "_faulty.log"));
        ASSERT_TRUE(start.started());
        const bool ended = RunStart(start, [&] { return met() >= c.requests; });
        faulty = !ended                ? "HUNG (killed)"
                 : met() >= c.requests ? "met " + std::to_string(met()) + " times, killed"
                                       : "exited, status " + std::to_string(start.status());
        EXPECT_TRUE(ended) << "the client hung on the fault: " << ReadFile(base_ / (tag + "_faulty.log"));
        EXPECT_GE(met(), c.requests) << ReadFile(base_ / (tag + "_faulty.log"));
      }
      content_.Heal();
      Check left = Inspect(data, false);
      if (content_.endlessOverruns() > overruns) left.Fail("the client read an endless body past 96 MiB");
      EXPECT_TRUE(left.ok) << left.why;
      const std::string healthy = HealthyStartToHome(data, tag);
      EXPECT_EQ(healthy, "") << ReadFile(base_ / (tag + "_healthy.log"));
      rows.push_back({c.name, c.path, faulty,
                      left.ok ? "good (record " + std::to_string(left.assetVersion) + ", " + std::to_string(left.updated) +
                                    " updated)"
                              : "BAD: " + left.why,
                      healthy.empty() ? "Home, verified, record 2" : "BAD: " + healthy});
    }
    PrintTable(title, rows);
  }

  // Kill points spread over one full update: the update's requests of a healthy start to Home
  // are counted, then point p of `points` (of 20) kills a start on a fresh data folder when
  // request 1 + p * (N - 1) / 19 arrives (even p) or half-way through its body (odd p). Each
  // killed start leaves good content and the next start reaches Home verified.
  void RunKillPoints(const std::string& title, const std::vector<int>& points) {
    const std::string err = HealthyStartToHome(base_ / "full", "full");
    ASSERT_EQ(err, "") << ReadFile(base_ / "full_healthy.log");
    const int n = content_.updateRequests();
    ASSERT_GT(n, 20);
    std::vector<std::vector<std::string>> rows = {{"point", "killed at", "left behind", "next start"}};
    for (int p : points) {
      SCOPED_TRACE("kill point " + std::to_string(p));
      const int index = 1 + p * (n - 1) / 19;
      const bool midBody = p % 2 == 1;
      const std::string tag = "k" + std::to_string(p);
      const fs::path data = base_ / tag;
      content_.KillAt(index, midBody);
      {
        ClientStart start(servers_.root(), data, base_ / (tag + "_killed.log"));
        ASSERT_TRUE(start.started());
        content_.SetKillPid(start.pid());
        EXPECT_TRUE(RunStart(start, nullptr)) << ReadFile(base_ / (tag + "_killed.log"));
      }
      EXPECT_TRUE(content_.killed()) << "the start ended before request " << index;
      content_.KillAt(0, false);
      const Check left = Inspect(data, false);
      EXPECT_TRUE(left.ok) << left.why;
      const std::string healthy = HealthyStartToHome(data, tag);
      EXPECT_EQ(healthy, "") << ReadFile(base_ / (tag + "_healthy.log"));
      rows.push_back({std::to_string(p),
                      "request " + std::to_string(index) + " of " + std::to_string(n) + (midBody ? ", mid-body" : ""),
                      left.ok ? "good (record " + std::to_string(left.assetVersion) + ", " + std::to_string(left.updated) +
                                    " updated)"
                              : "BAD: " + left.why,
                      healthy.empty() ? "Home, verified, record 2" : "BAD: " + healthy});
    }
    PrintTable(title, rows);
  }

  FaultServer content_;
  GameServers servers_{content_.root()};
  fs::path base_;
  std::vector<BundleFileEntry> serverFiles_;
};

}  // namespace

// One start of the client for a parent case; the parent reads "reached Home" from its output.
TEST_F(DownloadFaultTest, DISABLED_OneStartForTheParent) {
  const char* server = std::getenv("DOWNLOAD_FAULT_SERVER");
  const char* data = std::getenv("DOWNLOAD_FAULT_DATA");
  ASSERT_TRUE(server && data);
  // The client's own limits, short: a bundle transfer without a byte for half a second fails
  // its attempt; a list request ends after 2 s.
  NewDownloader::stallTimeout = 0.5;
  // A download without a listed size ends past 1 MiB.
  NewDownloader::unsizedLimit = int64_t{1} << 20;
  GlobalConstants::HttpTimeOut = 2;
  const std::string base = server;
  apptest::PointServerListAt(base);
  auto frames = std::make_shared<int>(0);
  app::StopConditions::Register("fault-home", "fault-home: Home shown for 10 frames", [frames](const std::string&) {
    if (engine::SceneManager::GetActiveScene().name != "Home") return false;
    return ++*frames >= 10;
  });
  app::ClientOptions o;
  o.packageFolder = GAMECORE_DEMO_PACKAGE;
  o.dataFolder = data;
  o.fixedStep = 0;
  o.frames = 100000;
  o.until = {"fault-home"};
  std::ostringstream out, err;
  const app::RunSummary s = app::RunClient(o, out, err);
  std::printf("%s%s", out.str().c_str(), err.str().c_str());
  if (s.stopReason == "fault-home") std::printf("\nreached Home\n");
  std::fflush(stdout);
}

const std::string kBigBundle = "assets/resource/sound/sound/bgm_loading.ab";  // 32160 bytes

// Each table runs in a case of its own, so that every case stays well inside the test time-out.
TEST_F(DownloadFaultTest, EveryCutBundleEndsInGoodContentAndHome) {
  const size_t size = content_.body(kBundleUrlFolder + kBigBundle).size();
  ASSERT_GT(size, 2 * kBlock);
  RunFaultTable("bundle download cut", {
      {"cut at 0", kBigBundle, {Fault::Cut, 0}},
      {"cut at 1", kBigBundle, {Fault::Cut, 1}},
      {"cut inside the first block", kBigBundle, {Fault::Cut, 100}},
      {"cut at a block edge", kBigBundle, {Fault::Cut, kBlock}},
      {"cut one before the end", kBigBundle, {Fault::Cut, size - 1}},
      {"stall mid-body", kBigBundle, {Fault::Stall, size / 2}},
  });
}

TEST_F(DownloadFaultTest, EveryWrongBundleEndsInGoodContentAndHome) {
  RunFaultTable("bundle download wrong", {
      {"one byte flipped", kBigBundle, {Fault::FlipByte}},
      {"length 100 short", kBigBundle, {Fault::ShortLength}},
      {"length 100 long", kBigBundle, {Fault::LongLength}},
      {"endless body", kBigBundle, {Fault::Endless}},
      {"500", kBigBundle, {Fault::Status500}},
      {"404", kBigBundle, {Fault::Status404}},
      {"redirect loop", kBigBundle, {Fault::RedirectLoop}, 13},
  });
}

const std::string kList = "assets/filelist_inner.xml";

TEST_F(DownloadFaultTest, EveryFileListFaultEndsInGoodContentAndHome) {
  const size_t listSize = content_.body(kBundleUrlFolder + kList).size();
  RunFaultTable("server file list", {
      {"cut at 0", kList, {Fault::Cut, 0}},
      {"cut inside the first block", kList, {Fault::Cut, 100}},
      {"cut one before the end", kList, {Fault::Cut, listSize - 1}},
      {"stall mid-body", kList, {Fault::Stall, listSize / 2}},
      {"one byte flipped", kList, {Fault::FlipByte}},
      {"length 100 short", kList, {Fault::ShortLength}},
      {"endless body", kList, {Fault::Endless}},
  });
}

// The list answering errors, the bundle manifest, and a content root that drops every
// connection.
TEST_F(DownloadFaultTest, EveryStatusManifestAndConnectionFaultEndsInGoodContentAndHome) {
  RunFaultTable("list status, manifest and connection", {
      {"500", kList, {Fault::Status500}},
      {"404", kList, {Fault::Status404}},
      {"redirect loop", kList, {Fault::RedirectLoop}, 13},
      {"cut at 1", "assetbundles", {Fault::Cut, 1}},
      {"stall mid-body", "assetbundles", {Fault::Stall, 2000}},
      {"500", "assetbundles", {Fault::Status500}},
      {"endless body", "assetbundles", {Fault::Endless}},
      {"every connection dropped", "(all)", {}, 3, true},
  });
}

TEST_F(DownloadFaultTest, AKillInTheFirstHalfOfTheUpdateEndsInGoodContentAndHome) {
  RunKillPoints("client killed during the update (points 0-9 of 20)", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9});
}

TEST_F(DownloadFaultTest, AKillInTheSecondHalfOfTheUpdateEndsInGoodContentAndHome) {
  RunKillPoints("client killed during the update (points 10-19 of 20)", {10, 11, 12, 13, 14, 15, 16, 17, 18, 19});
}
