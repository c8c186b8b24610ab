// An idle frame of the whole client makes no heap allocation: the demo package's start scene
// runs in the client with its root object, and once the root object's start-up reports have
// gone out, every frame that writes nothing to the timeline must leave the count of operator
// new calls unchanged. The GM log endpoint is a loopback server that accepts every post, and
// the diagnostic ping goes to the loopback address.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <sstream>
#include <string>
#include <unistd.h>

#include "app/Client.h"
#include "app/tests/ResetClientProcess.h"
#include "app/ClientOptions.h"
#include "engine/object/GameObject.h"
#include "engine/render/Camera.h"
#include "engine/render/CameraRender.h"
#include "engine/runtime/Application.h"
#include "engine/runtime/Clock.h"
#include "engine/runtime/DeviceProfile.h"
#include "engine/runtime/Engine.h"
#include "engine/runtime/Input.h"
#include "engine/runtime/Log.h"
#include "engine/runtime/PlayerPrefs.h"
#include "engine/runtime/SceneManager.h"
#include "engine/testing/AllocationCounter.h"
#include <httplib.h>

#include "engine/web/WebDriver.h"
#include "engine/web/testing/TestHttpServer.h"
#include "resources/update/GlobalConstants.h"
#include "shell/game/GameParts.h"
#include "shell/login/GameLogin.h"
#include "shell/login/ServerMgr.h"

namespace fs = std::filesystem;

namespace {

// Whether the root object's GM log cache is empty (every record posted and answered).
bool GMLogsDelivered() {
  Game* game = Game::Instance();
  if (!game) return false;
  auto* reports = dynamic_cast<GameReports*>(&game->reports());
  return reports && reports->telemetry.GMLogCache().empty();
}

class IdleFrameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    apptest::ResetClientProcess();
    data_ = fs::temp_directory_path() / ("idle_frame_test_" + std::to_string(::getpid()));
    fs::remove_all(data_);
  }
  void TearDown() override {
    engine::Engine::ResetForTests();
    engine::Application::ResetForTests();
    engine::PlayerPrefs::ResetForTests();
    engine::SceneManager::ResetForTests();
    app::StopConditions::ResetForTests();
    fs::remove_all(data_);
  }
  fs::path data_;
};

}  // namespace

TEST_F(IdleFrameTest, IdleFramesOfTheDemoStartSceneAllocateNothing) {
  constexpr int kIdleFrames = 1000;
  // Start, first log lines, first growth of the engine's lists, the SDK login's answers, the
  // root object's diagnostic ping (2 s at most) and the first GM posting passes: 5 s of game
  // time; the warm-up also lasts until every GM step log of the start-up has been delivered.
  constexpr int kWarmUpFrames = 150;
  constexpr size_t kShown = 16;

  engine::testing::TestHttpServer gm;
  for (const char* path : {"/gmlog", "/report"})
    gm.Script("POST", path, [](const httplib::Request&, httplib::Response& res) { res.set_content("{}", "application/json"); });
  const std::string savedGmUrl = GlobalConstants::gmReportUrl;
  const std::string savedPingHost = GameLogin::testPingHost;
  GlobalConstants::gmReportUrl = gm.Url("/gmlog");
  GameLogin::testPingHost = "127.0.0.1";
  // The SDK build's server entry has no login or report address: the road stops before the
  // login request, and the client stays on the start scene.
  ServerMgr::ResetForTests();
  auto node = std::make_shared<ServerNode>();
  node->key = "prod";
  ServerMgr::serverList.emplace();
  ServerMgr::serverDic["prod"] = node;

  std::ostringstream out, err;
  // The probe runs after every frame (a stop condition); it must not allocate itself.
  struct Probe {
    std::ostringstream* out;
    engine::testing::TestHttpServer* gm;
    long frame = 0;
    bool warm = false;
    int idle = 0;
    uint64_t idleAllocations = 0;
    uint64_t lastCount = 0;
    std::streamoff lastWritten = 0;
    std::array<long, kShown> allocatingFrames{};
    std::array<uint64_t, kShown> allocationsInFrame{};
    size_t allocating = 0;
  } probe{&out, &gm};
  const size_t gmPostsBefore = gm.requestCount("/gmlog");
  app::StopConditions::Register("idle-probe", "idle-probe: counts allocations of idle frames", [&probe](const std::string&) {
    const uint64_t count = engine::testing::AllocationCount();
    const std::streamoff written = probe.out->tellp();
    ++probe.frame;
    if (!probe.warm && probe.frame > kWarmUpFrames && GMLogsDelivered()) {
      // Nothing is left to post: the endpoint's thread stops, so it allocates no more.
      probe.warm = true;
      probe.gm->Stop();
    }
    // A frame that wrote to the timeline logged something: not an idle frame.
    if (probe.warm && written == probe.lastWritten) {
      ++probe.idle;
      if (count != probe.lastCount) {
        probe.idleAllocations += count - probe.lastCount;
        if (probe.allocating < kShown) {
          probe.allocatingFrames[probe.allocating] = probe.frame;
          probe.allocationsInFrame[probe.allocating] = count - probe.lastCount;
        }
        ++probe.allocating;
      }
    }
    probe.lastWritten = written;
    // Posts in flight get up to 10 ms of real time per frame, so that the loopback endpoint's
    // answers arrive within the fixed step's time-outs; the wait is left out of the count.
    engine::WebDriver::Instance().Wait(10);
    probe.lastCount = engine::testing::AllocationCount();
    return probe.idle >= kIdleFrames;
  });

  app::ClientOptions o;
  o.packageFolder = GAMECORE_DEMO_PACKAGE;
  o.dataFolder = data_.string();
  o.fixedStep = 1.0 / 30.0;
  o.frames = 3 * kIdleFrames;  // a bound: the probe stops the run long before
  o.until = {"idle-probe"};
  auto s = app::RunClient(o, out, err);

  ASSERT_EQ(s.exitCode, 0) << err.str() << out.str();
  ASSERT_EQ(s.stopReason, "idle-probe") << out.str();
  ASSERT_EQ(probe.idle, kIdleFrames);
  GlobalConstants::gmReportUrl = savedGmUrl;
  GameLogin::testPingHost = savedPingHost;
  ServerMgr::ResetForTests();
  // The scene really ran: the root object started and its GM steps were posted.
  EXPECT_GT(gm.requestCount("/gmlog"), gmPostsBefore) << out.str();
  std::string where;
  for (size_t i = 0; i < std::min(probe.allocating, kShown); ++i) {
    where += " frame " + std::to_string(probe.allocatingFrames[i]) + ": " + std::to_string(probe.allocationsInFrame[i]);
  }
  EXPECT_EQ(probe.idleAllocations, 0u) << probe.allocating << " idle frames allocated;" << where;
}

// Once the camera render step runs every frame (hooked by the first camera effect or
// after-render callback of the process), an idle frame with two cameras of different depths
// lists, sorts and renders them without allocating.
TEST_F(IdleFrameTest, TheCameraRenderStepAllocatesNothingInIdleFrames) {
  auto clock = std::make_shared<engine::ManualClock>();
  engine::Engine::ResetForTests(clock);
  auto front = engine::GameObject::Create("front")->AddComponent<engine::Camera>();
  auto back = engine::GameObject::Create("back")->AddComponent<engine::Camera>();
  front->setDepth(1);
  back->setDepth(-1);
  int rendered = 0;
  engine::CameraRender::AfterNextRender(back, [&](engine::Camera&) { ++rendered; });
  auto frame = [&] {
    clock->Advance(1.0 / 60);
    engine::Engine::Instance().Step();
  };
  for (int i = 0; i < 5; ++i) frame();
  ASSERT_EQ(rendered, 1);
  const int before = engine::CameraRender::renderedFrames();
  const uint64_t start = engine::testing::AllocationCount();
  for (int i = 0; i < 100; ++i) frame();
  EXPECT_EQ(engine::testing::AllocationCount() - start, 0u);
  EXPECT_EQ(engine::CameraRender::renderedFrames() - before, 100);
}
