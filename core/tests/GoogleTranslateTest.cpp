#include "core/GoogleTranslate.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include "core/tests/CoreFakes.h"
#include "engine/runtime/Log.h"
#include "engine/web/WebDriver.h"
#include "engine/web/testing/TestHttpServer.h"

namespace {

using OptString = GoogleTranslate::OptString;
struct Outcome {
  OptString error, message, result;
  bool operator==(const Outcome&) const = default;
};

class GoogleTranslateTest : public coretest::CoreTest {
 protected:
  void SetUp() override {
    coretest::CoreTest::SetUp();
    GoogleTranslate::ResetForTests();
  }
  void TearDown() override {
    GoogleTranslate::ResetForTests();
    coretest::CoreTest::TearDown();
  }
  // Records the queued URLs; replies are given later through `pending`.
  void FakeQueue() {
    GoogleTranslate::SetHttpSender([this](const std::string& url, std::function<void(const OptString&)> done) {
      urls.push_back(url);
      pending.push_back(std::move(done));
    });
  }
  GoogleTranslate::TranslateCallBack Record() {
    return [this](const OptString& e, const OptString& m, const OptString& r) { outcomes.push_back({e, m, r}); };
  }
  std::vector<std::string> urls;
  std::vector<std::function<void(const OptString&)>> pending;
  std::vector<Outcome> outcomes;
};

TEST_F(GoogleTranslateTest, BuildsTheQueryWithLowerCasedLanguages) {
  GoogleTranslate::Configure({"https://svc/translate?", "TOKEN.A.B"});
  FakeQueue();
  GoogleTranslate& g = GoogleTranslate::GetInstance();
  EXPECT_TRUE(g.TranslateLanguage("EN", "DE", "a b&c 中", Record(), ""));
  EXPECT_TRUE(g.TranslateLanguage("", "Fr", "x", Record(), ""));
  ASSERT_EQ(urls.size(), 2u);
  EXPECT_EQ(urls[0], "https://svc/translate?jwt=TOKEN.A.B&source=en&target=de&q=a+b%26c+%e4%b8%ad");
  EXPECT_EQ(urls[1], "https://svc/translate?jwt=TOKEN.A.B&target=fr&q=x");
  EXPECT_EQ(g.source, "en");
  EXPECT_EQ(g.traget, "fr");
}

TEST_F(GoogleTranslateTest, EmptyTargetOrContentSendsNothing) {
  FakeQueue();
  GoogleTranslate& g = GoogleTranslate::GetInstance();
  EXPECT_FALSE(g.TranslateLanguage("en", "", "x", Record(), ""));
  EXPECT_FALSE(g.TranslateLanguage("en", "de", "", Record(), ""));
  EXPECT_TRUE(urls.empty());
  EXPECT_TRUE(outcomes.empty());
}

TEST_F(GoogleTranslateTest, ANewTokenReplacesTheStoredOne) {
  GoogleTranslate::Configure({"u?", "OLD"});
  FakeQueue();
  GoogleTranslate& g = GoogleTranslate::GetInstance();
  g.TranslateLanguage("", "de", "x", Record(), "");
  g.TranslateLanguage("", "de", "x", Record(), "NEW");
  g.TranslateLanguage("", "de", "x", Record(), "");
  ASSERT_EQ(urls.size(), 3u);
  EXPECT_EQ(urls[0].rfind("u?jwt=OLD&", 0), 0u);
  EXPECT_EQ(urls[1].rfind("u?jwt=NEW&", 0), 0u);
  EXPECT_EQ(urls[2].rfind("u?jwt=NEW&", 0), 0u);
  g.SetDefaultApiKey("SET");
  g.TranslateLanguage("", "de", "x", Record(), "");
  EXPECT_EQ(urls[3].rfind("u?jwt=SET&", 0), 0u);
}

TEST_F(GoogleTranslateTest, RepliesMapToTheCallback) {
  FakeQueue();
  const Outcome failed{std::string("4001"), std::string("requestfailed"), std::nullopt};
  struct Case {
    OptString reply;
    Outcome expected;
  } cases[] = {
      {std::nullopt, failed},
      {std::string(R"({"code":"1","message":"ok","translatedText":"Hallo"})"), {std::nullopt, std::nullopt, std::string("Hallo")}},
      {std::string(R"({"code":"7","message":"quota"})"), {std::string("7"), std::string("quota"), std::nullopt}},
      {std::string(R"({"code":1,"translatedText":"x"})"), failed},
      {std::string(R"({"code":"1"})"), failed},
      {std::string(R"({"code":"2"})"), failed},
      {std::string("[1,2]"), failed},
      {std::string("not json"), failed},
  };
  for (const auto& c : cases) {
    outcomes.clear();
    GoogleTranslate::GetInstance().TranslateLanguage("", "de", "x", Record(), "");
    pending.back()(c.reply);
    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_EQ(outcomes[0], c.expected) << c.reply.value_or("(failed)");
  }
}

// Against a loopback service through the engine's web driver: the token never reaches a log.
class GoogleTranslateWebTest : public GoogleTranslateTest {
 protected:
  void SetUp() override {
    GoogleTranslateTest::SetUp();
    engine::WebDriver::ResetForTests();
    engine::AttachWebToEngine();
    Global::isLog = true;
    engine::Debug::SetLogLevel(engine::LogLevel::Info);
  }
  void TearDown() override {
    engine::WebDriver::ResetForTests();
    GoogleTranslateTest::TearDown();
  }
  bool FramesUntil(const std::function<bool()>& pred) { return engine::testing::FramesUntil(pred); }
  static constexpr const char* kToken = "eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiJ0ZXN0In0.c2lnbmF0dXJl";
  engine::testing::TestHttpServer http;
};

TEST_F(GoogleTranslateWebTest, TheTokenIsSentButNeverLogged) {
  engine::LogCapture log;
  http.Script("GET", "/ok/translate", [](const httplib::Request& req, httplib::Response& res) {
    res.set_content(std::string(R"({"code":"1","translatedText":")") + req.get_param_value("q") + "\"}", "application/json");
  });
  http.ServeBody("/err/translate", R"({"code":"5","message":"bad token"})", "application/json");
  auto stall = http.ServeStalled("/slow/translate", std::string(64, 'x'), 0);
  struct Case {
    const char* path;
    Outcome expected;
  } cases[] = {
      {"/ok/translate?", {std::nullopt, std::nullopt, std::string("a b&c 中")}},
      {"/err/translate?", {std::string("5"), std::string("bad token"), std::nullopt}},
      {"/missing/translate?", {std::string("4001"), std::string("requestfailed"), std::nullopt}},
  };
  for (const auto& c : cases) {
    outcomes.clear();
    GoogleTranslate::Configure({http.Url(c.path), kToken});
    GoogleTranslate g;
    ASSERT_TRUE(g.TranslateLanguage("EN", "de", "a b&c 中", Record(), ""));
    ASSERT_TRUE(FramesUntil([&] { return !outcomes.empty(); })) << c.path;
    EXPECT_EQ(outcomes[0], c.expected) << c.path;
  }
  // Time-out of the queue after 30 s.
  outcomes.clear();
  GoogleTranslate::Configure({http.Url("/slow/translate?"), kToken});
  GoogleTranslate slow;
  ASSERT_TRUE(slow.TranslateLanguage("", "de", "x", Record(), ""));
  ASSERT_TRUE(FramesUntil([&] { return stall->waiting() == 1; }));
  Frame(29.0);
  EXPECT_TRUE(outcomes.empty());
  ASSERT_TRUE(FramesUntil([&] {
    Frame(1.0);
    return !outcomes.empty();
  }));
  EXPECT_EQ(outcomes[0].error, std::string("4001"));

  bool tokenSent = false;
  for (const auto& r : http.requests()) tokenSent |= r.params.count("jwt") && r.params.find("jwt")->second == kToken;
  EXPECT_TRUE(tokenSent);
  EXPECT_EQ(log.CountContaining(kToken), 0u);
  EXPECT_EQ(log.CountContaining("c2lnbmF0dXJl"), 0u);
}

}  // namespace
