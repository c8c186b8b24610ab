/*
 * Sends translation requests to a local test server and checks what reaches the script side as
 * JsonReturn calls. Send fills a single slot, frames carry the request forward, and the outcome is
 * reported with the reply text and the two numbers given to Send. The rule under test is one
 * report per request, whether it is answered, times out, fails or is displaced by another. An
 * empty text stands for the unsuccessful outcomes.
 */
#include "core/TranslateManager.h"

#include <gtest/gtest.h>

#include "core/tests/CoreFakes.h"
#include "engine/object/GameObject.h"
#include "engine/runtime/Log.h"
#include "engine/web/WebDriver.h"
#include "engine/web/testing/TestHttpServer.h"

namespace {

class TranslateManagerTest : public coretest::CoreTest {
 protected:
  // The web layer is reset and attached before the manager is set up, so requests progress with
  // the frames. Init comes last because it hangs the slot below the root object's transform.
  void SetUp() override {
    coretest::CoreTest::SetUp();
    engine::WebDriver::ResetForTests();
    engine::AttachWebToEngine();
    TranslateManager::ResetForTests();
    UseScript();
    root = engine::GameObject::Create("Game");
    TranslateManager::Instance().Init(root->transform());
  }
  void TearDown() override {
    // Drops the manager before the web driver its requests run on.
    TranslateManager::ResetForTests();
    engine::WebDriver::ResetForTests();
    coretest::CoreTest::TearDown();
  }
  bool FramesUntil(const std::function<bool()>& pred) { return engine::testing::FramesUntil(pred); }
  size_t Reports() const { return script->CountOf("TranslateManager.JsonReturn"); }
  const Args& Report(size_t i) const {
    size_t n = 0;
    for (const auto& c : script->calls)
      if (c.name == "TranslateManager" && c.func == "JsonReturn" && n++ == i) return c.data;
    throw std::out_of_range("no such report");
  }
  // Usable only after Init, which provides the slot.
  TranslateDatabase& Slot() { return *TranslateManager::Instance().translateDatabase; }

  std::shared_ptr<engine::GameObject> root;
  engine::testing::TestHttpServer http;
};

TEST_F(TranslateManagerTest, InitPutsTheSlotOnTranslateUnderTheRoot) {
  auto child = root->transform()->Find("Translate");
  ASSERT_TRUE(child);
  EXPECT_EQ(child->gameObject()->GetComponent<TranslateDatabase>(), TranslateManager::Instance().translateDatabase);
  EXPECT_EQ(Slot().outTime, 5);
}

TEST_F(TranslateManagerTest, AReplyInTimeIsReportedOnce) {
  http.ServeBody("/t", "[[\"Hallo\"]]");
  TranslateManager::Instance().Send(http.Url("/t?q=x"), 3, 9, 5);
  EXPECT_EQ(Slot().state, TranState::Progress);
  ASSERT_TRUE(FramesUntil([&] { return Reports() == 1; }));
  EXPECT_EQ(Report(0), (Args{Value("[[\"Hallo\"]]"), Value(3), Value(9)}));
  // A finished request leaves the slot empty: no url, channel 0 and no request object.
  EXPECT_TRUE(Slot().url.empty());
  EXPECT_EQ(Slot().channel, 0);
  EXPECT_FALSE(Slot().www);
  // Extra frames give a second report the chance to appear, which the count of 1 then rules out.
  Frames(5);
  EXPECT_EQ(Reports(), 1u);
}

TEST_F(TranslateManagerTest, ATimeOutIsReportedOnceAndTheLateRoutineOnlyWarns) {
  engine::LogCapture log;
  auto stall = http.ServeStalled("/slow", std::string(64, 'x'), 0);
  TranslateManager::Instance().Send(http.Url("/slow?key=abc"), 1, 2, 5);
  // Waits until the server holds the request, so the time-out hits one that is really in flight.
  ASSERT_TRUE(FramesUntil([&] { return stall->waiting() == 1; }));
  // Stays below the limit of 5 seconds; the next 1.5 seconds bring the total past it and trigger
  // the report.
  Frame(4.0);
  EXPECT_EQ(Reports(), 0u);
  Frame(1.5);
  ASSERT_EQ(Reports(), 1u);
  EXPECT_EQ(Report(0), (Args{Value(""), Value(1), Value(2)}));
  // Lets the abandoned routine run to its end. It may add a warning, but not a second report.
  Frames(3);
  EXPECT_EQ(Reports(), 1u);
  EXPECT_EQ(log.CountContaining("http request fail,url=" + http.Url("/slow") + " error=timeout"), 1u);
  EXPECT_EQ(log.CountContaining("key=abc"), 0u);  // URLs reach the log without their query
  EXPECT_TRUE(Slot().url.empty());
}

TEST_F(TranslateManagerTest, AFailedRequestIsReportedOnceWithAnEmptyText) {
  engine::LogCapture log;
  // No handler is registered for this path, so the request fails by itself well before the time
  // limit.
  TranslateManager::Instance().Send(http.Url("/missing"), 4, 5, 5);
  ASSERT_TRUE(FramesUntil([&] { return Reports() == 1; }));
  EXPECT_EQ(Report(0), (Args{Value(""), Value(4), Value(5)}));
  EXPECT_EQ(log.CountContaining("http request fail,url=" + http.Url("/missing") + " error="), 1u);
  EXPECT_EQ(log.CountContaining("translate request fail"), 1u);
  Frames(3);
  EXPECT_EQ(Reports(), 1u);
}

TEST_F(TranslateManagerTest, ASecondRequestReplacesTheFirstWhichIsAnsweredOnce) {
  engine::LogCapture log;
  auto stall = http.ServeStalled("/slow", std::string(64, 'x'), 0);
  http.ServeBody("/fast", "second");
  TranslateManager::Instance().Send(http.Url("/slow"), 1, 10, 5);
  ASSERT_TRUE(FramesUntil([&] { return stall->waiting() == 1; }));
  TranslateManager::Instance().Send(http.Url("/fast"), 2, 20, 5);
  // No frame runs between the second Send and this check: the displaced request is answered inside
  // Send, with an empty text and its own numbers 1 and 10.
  ASSERT_EQ(Reports(), 1u);
  EXPECT_EQ(Report(0), (Args{Value(""), Value(1), Value(10)}));
  ASSERT_TRUE(FramesUntil([&] { return Reports() == 2; }));
  EXPECT_EQ(Report(1), (Args{Value("second"), Value(2), Value(20)}));
  Frames(3);
  EXPECT_EQ(Reports(), 2u);
  // The displaced request is logged as a time-out, though its 5 seconds had not run out.
  EXPECT_EQ(log.CountContaining("error=timeout"), 1u);
}

TEST_F(TranslateManagerTest, SendBeforeInitRaises) {
  // Undoes the Init done in SetUp, leaving a manager without a slot.
  TranslateManager::ResetForTests();
  try {
    TranslateManager::Instance().Send("http://127.0.0.1:1/", 0, 0, 5);
    FAIL();
  } catch (const ScriptError& e) {
    EXPECT_EQ(e.typeName(), "NullReferenceException");
  }
}

}  // namespace
