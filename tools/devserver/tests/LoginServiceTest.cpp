/*
 * Checks the login service mostly over HTTP, against a server that the fixture runs on its own
 * thread. Tests post one shared login body, flip switches on the live service between requests,
 * and compare the JSON replies. A refused login still arrives as HTTP 200 with its code in the
 * body, while a wrong method, an unknown endpoint or a bad length gets an HTTP error status. The
 * log stream is shared with the server thread, so it is read after that thread is joined.
 */
#include "tools/devserver/LoginService.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

#include "engine/web/BlockingHttp.h"
#include "tools/devserver/DevServer.h"
#include "tools/devserver/tests/RawHttp.h"

namespace {

using nlohmann::json;

const char* kLoginJson =
    R"({"plat":"HALCYK","puid":"test_10001","ptoken":"SIGN-SECRET","encode":"ENC-SECRET","guid":"guid-0001",)"
    R"("params":{"sub_app_id":"20001","op_type":"guest","appVersion":"1.0.0","halcykLoginTime":"1",)"
    R"("sessionId":"SIGN-SECRET","language":"en","appId":"com.example.game"},)"
    R"("device":{"device_id":"guid-0001","os":"Android","osVersion":"11","osLanguage":"en","ram":"",)"
    R"("platform":"android","model":"Android Phone"},"clientVersion":1,"zoneId":0,"roleId":0})";

// A login service on an in-process server on a loopback port.
class LoginServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    server = std::make_unique<devserver::DevServer>(log);
    devserver::LoginSettings settings;
    // Both numbers come back as text in an accepted login: the port in addr, the asset version in
    // md5.
    settings.gamePort = 9301;
    settings.assetVersion = 7;
    auto svc = std::make_unique<devserver::LoginService>(log, settings);
    // Taken before the move, which leaves svc null. The server owns the service from then on, so
    // this pointer is good only while the server lives.
    service = svc.get();
    server->Add(std::move(svc));
    port = server->Bind(0);
    ASSERT_GT(port, 0);
    thread = std::thread([this] { server->Run(); });
  }
  void TearDown() override {
    // Stop has to precede the join, since the thread ends when Run returns. The thread must be
    // joinable here, or join throws.
    server->Stop();
    thread.join();
  }
  engine::HttpResponse Post(const std::string& endpoint, const std::string& body) {
    engine::HttpRequest r;
    r.url = "http://127.0.0.1:" + std::to_string(port) + "/login/" + endpoint;
    r.method = "POST";
    r.body = body;
    r.headers.emplace("Content-Type", "application/json");
    return client.Fetch(r);
  }
  // Parsing runs with exceptions off: a malformed reply becomes a discarded value, which fails
  // checks such as is_object instead of throwing.
  json Login(const std::string& endpoint = "auth") {
    engine::HttpResponse r = Post(endpoint, kLoginJson);
    EXPECT_EQ(r.status, 200);
    return json::parse(r.body, nullptr, false);
  }
  // Applies one option on top of the current switches, so successive calls add up until
  // SetSwitches({}) clears them.
  void Use(const std::string& option) {
    devserver::LoginSwitches s = service->switches();
    s.Apply(option);
    service->SetSwitches(s);
  }

  // Declared before the server so that it is destroyed after it; the server and the service are
  // both handed this stream.
  std::ostringstream log;
  std::unique_ptr<devserver::DevServer> server;
  devserver::LoginService* service = nullptr;
  int port = 0;
  std::thread thread;
  engine::BlockingHttpClient client;
};

TEST_F(LoginServiceTest, AnAcceptedLoginCarriesTheSession) {
  json a = Login();
  ASSERT_TRUE(a.is_object());
  EXPECT_EQ(a["code"], "0");
  EXPECT_TRUE(a.contains("msg"));
  const json& p = a["payload"];
  // The service is new for this test, so these are the ids of its first account. Ids travel as
  // text, not as numbers.
  EXPECT_EQ(p["pid"], "100001");
  EXPECT_EQ(p["sid"], "1");
  EXPECT_EQ(p["userId"], "500001");
  EXPECT_EQ(p["token"].get<std::string>().size(), 32u);
  // The content address points back at this same server, with the port it was bound to.
  EXPECT_EQ(p["cdn"], "http://127.0.0.1:" + std::to_string(port) + "/");
  EXPECT_EQ(p["isReview"], "0");
  EXPECT_EQ(p["agreementOpen"], false);
  EXPECT_EQ(p["agreementConfirm"], false);
  EXPECT_TRUE(p["noticeContents"].is_object());
  EXPECT_TRUE(p["noticeContents"].empty());
  EXPECT_EQ(p["md5"], "7");
  EXPECT_EQ(p["addr"], json::parse(R"([{"host":"127.0.0.1","port":"9301"}])"));
  EXPECT_FALSE(p.contains("lastVersion"));
  // The same account keeps its player id and gets a new token; every endpoint answers.
  json b = Login("renew");
  EXPECT_EQ(b["payload"]["pid"], "100001");
  // The token is issued per login, whereas the pid above belongs to the account.
  EXPECT_NE(b["payload"]["token"], p["token"]);
  for (const char* e : {"new", "create"}) EXPECT_EQ(Login(e)["code"], "0") << e;
}

TEST_F(LoginServiceTest, SwitchesGiveTheOtherReplies) {
  Use("maintenance");
  json m = Login();
  EXPECT_EQ(m["code"], "201");
  const int64_t finishedAt = std::stoll(m["payload"]["finishedAt"].get<std::string>());
  const int64_t serverTime = std::stoll(m["payload"]["serverTime"].get<std::string>());
  // Both times are text, hence stoll. Comparing their difference keeps the test independent of the
  // clock: a serverTime of 1000 would need a finishedAt of 4600.
  EXPECT_EQ(finishedAt - serverTime, 3600);

  // Without this reset maintenance would stay on, because Use builds on the switches already set.
  service->SetSwitches({});
  Use("force-update=2");
  json f = Login();
  // A forced update is still a successful login; what marks it is lastVersion, which a plain login
  // lacks, together with a non-empty url.
  EXPECT_EQ(f["code"], "0");
  EXPECT_EQ(f["payload"]["lastVersion"], "2");
  EXPECT_FALSE(f["payload"]["url"].get<std::string>().empty());

  service->SetSwitches({});
  Use("notice");
  EXPECT_EQ(Login()["payload"]["noticeContents"].size(), 1u);

  service->SetSwitches({});
  Use("bad-payload");
  json bad = Login();
  // The code reports success while the payload is unusable: pid is not a number and agreementOpen
  // is absent.
  EXPECT_EQ(bad["code"], "0");
  EXPECT_EQ(bad["payload"]["pid"], "x");
  EXPECT_FALSE(bad["payload"].contains("agreementOpen"));
}

TEST_F(LoginServiceTest, TheAgreementStaysOpenUntilConfirmed) {
  Use("agreement");
  json first = Login();
  EXPECT_EQ(first["payload"]["agreementOpen"], true);
  EXPECT_EQ(first["payload"]["agreementConfirm"], false);
  const std::string userId = first["payload"]["userId"];
  // userId is a JSON string but is spliced in without quotes, so the body carries a number, as in
  // {"userId":500001,"agreementConfirm":true}. The service remembers the confirmation, and the
  // next login of the same account reports it.
  EXPECT_EQ(json::parse(Post("confirm", R"({"userId":)" + userId + R"(,"agreementConfirm":true})").body)["code"], "0");
  EXPECT_EQ(Login()["payload"]["agreementConfirm"], true);
  EXPECT_EQ(json::parse(Post("confirm", R"({"userId":"abc"})").body)["code"], "400");
}

TEST_F(LoginServiceTest, RequestsThatAreNoLoginAreRefused) {
  // The object cases are complete except for one field, so the refusal can be traced to it. "[]"
  // is valid JSON but no object, and a clientVersion of "1" is not converted to a number.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"not json", "{"},
      {"an array", "[]"},
      {"no puid", R"({"plat":"HALCYK","ptoken":"","encode":"","guid":"","params":{},"device":{},"clientVersion":1,"zoneId":0,"roleId":0})"},
      {"another platform", R"({"plat":"X","puid":"a","ptoken":"","encode":"","guid":"","params":{},"device":{},"clientVersion":1,"zoneId":0,"roleId":0})"},
      {"clientVersion as text", R"({"plat":"HALCYK","puid":"a","ptoken":"","encode":"","guid":"","params":{},"device":{},"clientVersion":"1","zoneId":0,"roleId":0})"},
      {"no body", ""},
  };
  for (const auto& [what, body] : cases) {
    SCOPED_TRACE(what);
    engine::HttpResponse r = Post("auth", body);
    EXPECT_EQ(r.status, 200);
    json j = json::parse(r.body, nullptr, false);
    EXPECT_EQ(j["code"], "400");
    EXPECT_FALSE(j["msg"].get<std::string>().empty());
  }
  // The method is left at its default, so the login endpoint sees a GET and answers 405. The
  // unknown endpoint answers 404 even to a valid login body.
  engine::HttpRequest get;
  get.url = "http://127.0.0.1:" + std::to_string(port) + "/login/auth";
  EXPECT_EQ(client.Fetch(get).status, 405);
  EXPECT_EQ(Post("other", kLoginJson).status, 404);
}

// The notice is keyed by the name of the language the login asks in, which is how the
// client looks it up; a code without a name gets the English entry the client falls back on.
TEST_F(LoginServiceTest, TheNoticeComesUnderTheLanguageTheLoginAsksIn) {
  Use("notice");
  // The last three cases fall back to English: an unknown code, a language that is a number, and a
  // missing key. None of them makes the login fail.
  struct Case {
    json language;  // null: no "language" in the params
    const char* name;
  } cases[] = {{"en", "English"}, {"de", "German"}, {"fr", "French"}, {"ru", "Russian"},
               {"zh", "Chinese(Simplified)"}, {"xx", "English"}, {7, "English"}, {nullptr, "English"}};
  for (const auto& c : cases) {
    json request = json::parse(kLoginJson);
    if (c.language.is_null())
      request["params"].erase("language");
    else
      request["params"]["language"] = c.language;
    // Calls the service directly, without HTTP, passing the method and endpoint that the server
    // would otherwise take from the request.
    auto a = service->Handle("POST", "auth", request.dump());
    ASSERT_EQ(a.status, 200);
    const json notices = json::parse(a.body)["payload"]["noticeContents"];
    // One entry that also contains the expected name means no other language is sent along.
    ASSERT_EQ(notices.size(), 1u) << c.language;
    ASSERT_TRUE(notices.contains(c.name)) << c.language << " " << notices;
    EXPECT_FALSE(notices[c.name]["title"].get<std::string>().empty());
    EXPECT_FALSE(notices[c.name]["content"].get<std::string>().empty());
  }
}

TEST_F(LoginServiceTest, NoSecretIsLogged) {
  json a = Login();
  const std::string token = a["payload"]["token"];
  // Ends the server early so that the log is complete and no longer being written when it is read.
  server->Stop();
  thread.join();
  // TearDown joins again, and joining an already joined thread throws, so a trivial thread takes
  // its place.
  thread = std::thread([] {});
  const std::string text = log.str();
  EXPECT_NE(text.find("login: auth puid=test_10001 code=0"), std::string::npos) << text;
  // The issued token exists only at run time, so it is taken from the reply and searched for
  // beside the two fixed secrets.
  for (const std::string& secret : {std::string("SIGN-SECRET"), std::string("ENC-SECRET"), token})
    EXPECT_EQ(text.find(secret), std::string::npos) << secret;
}

TEST_F(LoginServiceTest, ABodyArrivingInPiecesIsReadWhole) {
  const std::string body = kLoginJson;
  const std::string head = "POST /login/auth HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\nContent-Length: " +
                           std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n";
  int fd = rawhttp::Connect(port);
  ASSERT_GE(fd, 0);
  // The header announces the full length but only 10 body bytes follow, so the server has to keep
  // reading. The yield gives it a chance to see the first piece alone; the expected reply is the
  // same if both arrive together.
  rawhttp::SendAll(fd, head + body.substr(0, 10));
  std::this_thread::yield();
  rawhttp::SendAll(fd, body.substr(10));
  // Connection: close in the request lets this return once the reply is sent; the 10 seconds are
  // just an upper bound.
  std::string reply = rawhttp::ReadUntilClosed(fd, std::chrono::seconds(10));
  ::close(fd);
  EXPECT_NE(reply.find("HTTP/1.1 200"), std::string::npos) << reply;
  EXPECT_NE(reply.find(R"("code":"0")"), std::string::npos) << reply;
}

TEST_F(LoginServiceTest, BadBodyLengthsAreRefused) {
  struct Case {
    std::string contentLength;
    const char* status;
  };
  // No body is sent, so the refusal rests on the header alone: 2000000 is too large, "12x" has a
  // trailing letter and "-1" is negative.
  const Case cases[] = {{"2000000", "413"}, {"12x", "400"}, {"-1", "400"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.contentLength);
    std::string reply = rawhttp::Exchange(port, "POST /login/auth HTTP/1.1\r\nHost: x\r\nContent-Length: " +
                                                    c.contentLength + "\r\n\r\n");
    // rfind with position 0 matches only at the very start, so the status line has to come first
    // in the reply.
    EXPECT_EQ(reply.rfind(std::string("HTTP/1.1 ") + c.status, 0), 0u) << reply;
  }
}

TEST(LoginSwitchesTest, Options) {
  devserver::LoginSwitches s;
  // The options accumulate on one object, and the version stays text: "force-update=3" stores "3".
  for (const char* o : {"maintenance", "force-update=3", "agreement", "notice", "bad-payload"}) s.Apply(o);
  EXPECT_TRUE(s.maintenance && s.agreement && s.notice && s.badPayload);
  EXPECT_EQ(s.forceUpdate, "3");
  // Refused are an option with nothing after its equals sign, an unknown name and an empty string.
  for (const char* bad : {"force-update=", "sleep", ""}) EXPECT_THROW(s.Apply(bad), std::runtime_error) << bad;
}

}  // namespace
