#include "tools/devserver/ReportService.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <sstream>
#include <thread>

#include "tools/devserver/DevServer.h"
#include "tools/devserver/tests/RawHttp.h"

namespace {

using Json = nlohmann::ordered_json;

class ReportServiceTest : public ::testing::Test {
 protected:
  void Start(const devserver::DevServerOptions& options = {}) {
    server = std::make_unique<devserver::DevServer>(log, options);
    auto service = std::make_unique<devserver::ReportService>();
    report = service.get();
    server->Add(std::move(service));
    port = server->Bind(0);
    ASSERT_GT(port, 0);
    thread = std::thread([this] { server->Run(); });
  }
  void TearDown() override {
    if (server) server->Stop();
    if (thread.joinable()) thread.join();
  }
  rawhttp::Response Request(const std::string& method, const std::string& path, const std::string& body = "") {
    std::string req = method + " " + path + " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n";
    if (!body.empty()) req += "Content-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) + "\r\n";
    auto replies = rawhttp::Parse(rawhttp::Exchange(port, req + "\r\n" + body));
    return replies.empty() ? rawhttp::Response{} : replies[0];
  }

  std::ostringstream log;
  std::unique_ptr<devserver::DevServer> server;
  devserver::ReportService* report = nullptr;
  std::thread thread;
  int port = 0;
};

TEST_F(ReportServiceTest, RecordsTelemetryAndGMPostsAndListsThem) {
  Start();
  const std::string funnel = R"({"eventName":"custom_loss","eventKey":"start_game","eventValue":"1","GUID":"g"})";
  const std::string wrapped = R"({"funcName":"track","params":{"eventName":"lua","sendTime":1.5}})";
  const std::string gm = R"({"logId":101001,"eventName":101001,"eventKey":"guide","other":"line\nbreak"})";
  EXPECT_EQ(Request("POST", "/report", funnel).status, 200);
  EXPECT_EQ(Request("POST", "/report", wrapped).status, 200);
  auto r = Request("POST", "/gmlog", gm);
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.body, R"({"code":0})");

  auto telemetry = report->records(devserver::ReportService::Kind::Telemetry);
  ASSERT_EQ(telemetry.size(), 2u);
  EXPECT_EQ(telemetry[0].body.dump(), funnel);
  EXPECT_EQ(telemetry[1].body.dump(), wrapped);
  auto gms = report->records(devserver::ReportService::Kind::GM);
  ASSERT_EQ(gms.size(), 1u);
  EXPECT_EQ(gms[0].body["logId"], 101001);
  EXPECT_EQ(report->records().size(), 3u);

  // GET lists what was recorded, per kind.
  auto listed = Request("GET", "/report");
  EXPECT_EQ(listed.status, 200);
  EXPECT_EQ(listed.header("content-type"), "application/json");
  EXPECT_EQ(Json::parse(listed.body), Json::array({Json::parse(funnel), Json::parse(wrapped)}));
  EXPECT_EQ(Json::parse(Request("GET", "/gmlog").body).size(), 1u);

  // One line per record, with the naming fields; a text with a line break stays on one line.
  server->Stop();
  thread.join();
  const std::string text = log.str();
  EXPECT_NE(text.find("report telemetry eventName=\"custom_loss\" eventKey=\"start_game\" eventValue=\"1\"\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("report telemetry funcName=\"track\" eventName=\"lua\"\n"), std::string::npos) << text;
  EXPECT_NE(text.find("report gm logId=101001 eventKey=\"guide\"\n"), std::string::npos) << text;
  EXPECT_EQ(text.find("break"), std::string::npos);
}

TEST_F(ReportServiceTest, RefusesWhatIsNoJsonObjectAndOversizedBodies) {
  Start();
  struct Case {
    std::string method, path, body;
    int status;
  } cases[] = {
      {"POST", "/report", "{broken", 400},
      {"POST", "/report", "[1,2]", 400},
      {"POST", "/gmlog", "\"text\"", 400},
      {"PUT", "/report", "{}", 405},
      {"POST", "/report/x", "{}", 404},
      {"POST", "/report", std::string(devserver::ReportService::kMaxBodyBytes + 1, ' '), 413},
      // Routes that take no body still refuse one.
      {"POST", "/Version.txt", "{}", 413},
  };
  for (const auto& c : cases) EXPECT_EQ(Request(c.method, c.path, c.body).status, c.status) << c.method << " " << c.path;
  for (const char* bad : {"12x", "-1", "99999999999999999999"}) {
    auto replies = rawhttp::Parse(rawhttp::Exchange(
        port, std::string("POST /report HTTP/1.1\r\nContent-Length: ") + bad + "\r\n\r\n{}"));
    ASSERT_EQ(replies.size(), 1u) << bad;
    EXPECT_EQ(replies[0].status, 400) << bad;
  }
  EXPECT_TRUE(report->records().empty());
}

// A body nested deeper than the limit is refused before it is parsed or logged; a field the
// log line prints may hold such a value. Brackets inside strings do not count.
TEST_F(ReportServiceTest, RefusesBodiesNestedDeeperThanTheLimit) {
  Start();
  using devserver::ReportService;
  auto nested = [](const char* key, size_t depth) {
    // The outer object is one level.
    return std::string("{\"") + key + "\":" + std::string(depth - 1, '[') + std::string(depth - 1, ']') + "}";
  };
  struct Case {
    std::string path, body;
    int status;
  } cases[] = {
      {"/report", nested("eventName", 120000), 400},
      {"/gmlog", nested("eventKey", 120000), 400},
      {"/report", nested("eventValue", ReportService::kMaxDepth + 1), 400},
      {"/report", nested("eventValue", ReportService::kMaxDepth), 200},
      {"/gmlog", "{\"eventKey\":\"" + std::string(1000, '[') + "\\\"{\"}", 200},
  };
  for (const auto& c : cases) {
    ASSERT_LT(c.body.size(), ReportService::kMaxBodyBytes);
    EXPECT_EQ(Request("POST", c.path, c.body).status, c.status) << c.path << " " << c.body.substr(0, 40);
  }
  // The server still answers, and lists only what it took.
  auto listed = Request("GET", "/report");
  EXPECT_EQ(listed.status, 200);
  EXPECT_EQ(Json::parse(listed.body).size(), 1u);
  ASSERT_EQ(report->records(ReportService::Kind::GM).size(), 1u);
  EXPECT_EQ(report->records(ReportService::Kind::GM)[0].body["eventKey"], std::string(1000, '[') + "\"{");
}

// What is kept is bounded by the posted bytes as well as by the number of records: large
// records push the oldest of their kind out, the other kind keeps its own.
TEST_F(ReportServiceTest, KeepsTheNewestRecordsWithinTheByteBound) {
  Start();
  using devserver::ReportService;
  ASSERT_EQ(Request("POST", "/gmlog", R"({"logId":1})").status, 200);
  const size_t big = 200 * 1024;
  const size_t posts = ReportService::kMaxStoredBytes / big + 5;
  for (size_t i = 0; i < posts; ++i) {
    const std::string body = "{\"eventName\":" + std::to_string(i) + ",\"pad\":\"" + std::string(big, 'x') + "\"}";
    ASSERT_EQ(Request("POST", "/report", body).status, 200) << i;
  }
  auto kept = report->records(ReportService::Kind::Telemetry);
  ASSERT_FALSE(kept.empty());
  ASSERT_LT(kept.size(), posts);
  size_t bytes = 0;
  for (size_t i = 0; i < kept.size(); ++i) {
    bytes += kept[i].body.dump().size();
    EXPECT_EQ(kept[i].body["eventName"], posts - kept.size() + i);
  }
  EXPECT_LE(bytes, ReportService::kMaxStoredBytes);
  // Only one more record of this size would have fitted.
  EXPECT_GT(bytes + 2 * big, ReportService::kMaxStoredBytes);
  EXPECT_EQ(report->records(ReportService::Kind::GM).size(), 1u);
}

TEST_F(ReportServiceTest, ABodyMayArriveInPiecesButNotTooLate) {
  devserver::DevServerOptions options;
  options.readTimeoutMs = 300;
  Start(options);
  // Head and body in separate writes, then a second request on the same connection.
  int fd = rawhttp::Connect(port);
  ASSERT_GE(fd, 0);
  ASSERT_TRUE(rawhttp::SendAll(fd, "POST /gmlog HTTP/1.1\r\nContent-Length: 11\r\n\r\n{\"logId\""));
  std::string first;
  bool closed = false;
  EXPECT_FALSE(rawhttp::ReadSome(fd, first, 50, &closed));  // the server waits for the rest
  ASSERT_TRUE(rawhttp::SendAll(fd, ":7}GET /gmlog HTTP/1.1\r\nConnection: close\r\n\r\n"));
  auto replies = rawhttp::Parse(rawhttp::ReadUntilClosed(fd, std::chrono::seconds(10)));
  ::close(fd);
  ASSERT_EQ(replies.size(), 2u);
  EXPECT_EQ(replies[0].status, 200);
  EXPECT_EQ(Json::parse(replies[1].body), Json::parse(R"([{"logId":7}])"));
  // A body that stops short is answered 408 once the read time-out has passed.
  bool shut = false;
  auto late = rawhttp::Parse(
      rawhttp::Exchange(port, "POST /report HTTP/1.1\r\nContent-Length: 40\r\n\r\n{\"eventName\":", &shut));
  ASSERT_EQ(late.size(), 1u);
  EXPECT_EQ(late[0].status, 408);
  EXPECT_TRUE(shut);
  EXPECT_EQ(report->records().size(), 1u);
}

}  // namespace
