// The web layer inside the engine frame loop: requests advance once per frame and their
// time-outs follow the engine's clock.
#include "engine/runtime/TestSupport.h"
#include "engine/web/WebRequest.h"
#include "engine/web/testing/TestHttpServer.h"

namespace engine {
namespace {

class WebEngineTest : public EngineTest {
 protected:
  void SetUp() override {
    // The driver is reset and attached only after the base fixture has set up the engine, so the
    // test starts with a fresh driver tied to the running engine.
    EngineTest::SetUp();
    WebDriver::ResetForTests();
    AttachWebToEngine();
  }
  void TearDown() override {
    // Undoes SetUp in reverse: the driver is reset while the engine still exists.
    WebDriver::ResetForTests();
    EngineTest::TearDown();
  }
  bool FramesUntil(const std::function<bool()>& pred) { return engine::testing::FramesUntil(pred); }
  testing::TestHttpServer http;
};

TEST_F(WebEngineTest, RequestsAdvanceWithTheFramesAndTimeOutOnTheEngineClock) {
  http.ServeBody("/v.txt", "1.0.3");
  auto ok = WebRequest::Get(http.Url("/v.txt"));
  ok->SendWebRequest();
  ASSERT_TRUE(FramesUntil([&] { return ok->isDone(); }));
  EXPECT_EQ(ok->text(), "1.0.3");

  auto stall = http.ServeStalled("/stuck", std::string(100, 'x'), 0);
  auto slow = WebRequest::Get(http.Url("/stuck"));
  slow->timeout = 5;
  slow->SendWebRequest();
  // Time moves only once the server holds the request, so the stall is under way before the clock
  // advances.
  ASSERT_TRUE(FramesUntil([&] { return stall->waiting() == 1; }));
  Frame(4.0);
  EXPECT_FALSE(slow->isDone());
  // 4.0 s lies inside the 5 s limit; another 1.5 s makes 5.5 s and passes it.
  Frame(1.5);
  EXPECT_TRUE(slow->isDone());
  EXPECT_EQ(slow->error(), "Request timeout");
}

}  // namespace
}  // namespace engine
