/*
 * Exercises a translation helper from escaping the query text to handing the result to a callback,
 * with a local server in place of the real endpoint. The request runs on the host component of the
 * registered root object and moves forward with the frames. On success the callback gets the
 * translation and the source text; on failure it gets a non-empty first text and an empty second
 * one.
 */
#include "core/TranslatorUtils.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include "core/tests/CoreFakes.h"
#include "engine/object/GameObject.h"
#include "engine/web/WebDriver.h"
#include "engine/web/testing/TestHttpServer.h"

namespace {

class TranslatorUtilsTest : public coretest::CoreTest {
 protected:
  void SetUp() override {
    coretest::CoreTest::SetUp();
    engine::WebDriver::ResetForTests();
    engine::AttachWebToEngine();
    TranslatorUtils::ResetForTests();
    auto game = engine::GameObject::Create("Game");
    auto root = std::make_shared<coretest::FakeRoot>();
    // The host component carries the request, so Translate throws when no root is registered.
    root->host = game->AddComponent<engine::MonoBehaviour>();
    Services::SetRoot(root);
    // Set after ResetForTests so that the reset cannot replace it. The value is a prefix: the
    // helper appends /translate_a/single and the query.
    TranslatorUtils::SetEndpoint(http.Url(""));
  }
  void TearDown() override {
    TranslatorUtils::ResetForTests();
    engine::WebDriver::ResetForTests();
    coretest::CoreTest::TearDown();
  }
  bool FramesUntil(const std::function<bool()>& pred) { return engine::testing::FramesUntil(pred); }
  std::vector<std::pair<std::string, std::string>> Translate(const std::string& tar, const std::string& text) {
    // The callback shares ownership of the list, so a reply arriving after this method has
    // returned still writes to live memory.
    auto results = std::make_shared<std::vector<std::pair<std::string, std::string>>>();
    TranslatorUtils::Instance().Translate(tar, text, [results](const std::string& a, const std::string& b) {
      results->emplace_back(a, b);
    });
    FramesUntil([&] { return !results->empty(); });
    // Two more frames would expose a repeated callback. If no callback came, the list is empty and
    // the size check in the test fails.
    Frames(2);
    return *results;
  }
  engine::testing::TestHttpServer http;
};

TEST_F(TranslatorUtilsTest, EscapesLikeTheEngine) {
  // A space becomes "+", and escapes use lower-case hex digits. Non-ASCII text is escaped per
  // UTF-8 byte, so the single character in the next check yields three escapes. In the third check
  // "~" stays as it is while "!" is escaped.
  EXPECT_EQ(TranslatorUtils::EscapeURL("a b&c=d"), "a+b%26c%3dd");
  EXPECT_EQ(TranslatorUtils::EscapeURL("中"), "%e4%b8%ad");
  EXPECT_EQ(TranslatorUtils::EscapeURL("()*-._~!/"), "()*-._~%21%2f");
}

TEST_F(TranslatorUtilsTest, JoinsTheSegmentsOfTheReply) {
  // The first element of the reply lists the segments, and the first entry of each segment is the
  // translated piece. "Hallo " and "Welt & 中" are joined without a separator, so the space has to
  // come from the segment itself.
  http.ServeBody("/translate_a/single", R"([[["Hallo ","hello ",null],["Welt & 中","world & 中",null]],null,"en"])");
  const std::string text = "hello world & 中";
  auto results = Translate("de", text);
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0], std::make_pair(std::string("Hallo Welt & 中"), text));
  auto reqs = http.requests();
  ASSERT_EQ(reqs.size(), 1u);
  auto param = [&](const char* k) { return reqs[0].params.find(k)->second; };
  EXPECT_EQ(param("client"), "gtx");
  EXPECT_EQ(param("sl"), "auto");
  EXPECT_EQ(param("tl"), "de");
  EXPECT_EQ(param("dt"), "t");
  EXPECT_EQ(param("q"), text);  // spaces, "&" and non-ASCII arrive intact
}

TEST_F(TranslatorUtilsTest, FailuresReachTheCallbackWithAnEmptySecondText) {
  // Valid JSON of the wrong shape must end in the callback like a failed request, not in an
  // exception out of the frame loop.
  http.ServeBody("/translate_a/single", R"({"not":"an array"})");
  auto shape = Translate("de", "x");
  ASSERT_EQ(shape.size(), 1u);
  EXPECT_FALSE(shape[0].first.empty());
  EXPECT_EQ(shape[0].second, "");

  // Nothing is served below this prefix, so here the request itself fails, whereas above the reply
  // arrived but could not be used.
  TranslatorUtils::SetEndpoint(http.Url("/nothing-here"));
  auto failed = Translate("de", "x");
  ASSERT_EQ(failed.size(), 1u);
  EXPECT_FALSE(failed[0].first.empty());
  EXPECT_EQ(failed[0].second, "");
}

TEST_F(TranslatorUtilsTest, NeedsTheRootObject) {
  Services::SetRoot(nullptr);
  // A missing root is raised directly to the caller and does not go through the callback, which is
  // null here.
  EXPECT_THROW(TranslatorUtils::Instance().Translate("de", "x", nullptr), ScriptError);
}

}  // namespace
