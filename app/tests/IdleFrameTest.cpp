// An idle frame of the whole client makes no heap allocation: the demo package's start scene
// runs in the client, and every frame that writes nothing to the timeline must leave the count
// of operator new calls unchanged.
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
#include "app/ClientOptions.h"
#include "engine/runtime/Application.h"
#include "engine/runtime/DeviceProfile.h"
#include "engine/runtime/Engine.h"
#include "engine/runtime/Input.h"
#include "engine/runtime/Log.h"
#include "engine/runtime/PlayerPrefs.h"
#include "engine/runtime/SceneManager.h"
#include "engine/testing/AllocationCounter.h"

namespace fs = std::filesystem;

namespace {

class IdleFrameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine::Engine::ResetForTests();
    engine::Debug::ResetForTests();
    engine::PlayerPrefs::ResetForTests();
    engine::Application::ResetForTests();
    engine::Input::ResetForTests();
    engine::DeviceProfile::ResetForTests();
    engine::SceneManager::ResetForTests();
    app::StopConditions::ResetForTests();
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
  constexpr int kWarmUpFrames = 3;  // Start, first log lines, first growth of the engine's lists
  constexpr size_t kShown = 16;

  std::ostringstream out, err;
  // The probe runs after every frame (a stop condition); it must not allocate itself.
  struct Probe {
    std::ostringstream* out;
    long frame = 0;
    int idle = 0;
    uint64_t idleAllocations = 0;
    uint64_t lastCount = 0;
    std::streamoff lastWritten = 0;
    std::array<long, kShown> allocatingFrames{};
    std::array<uint64_t, kShown> allocationsInFrame{};
    size_t allocating = 0;
  } probe{&out};
  app::StopConditions::Register("idle-probe", "idle-probe: counts allocations of idle frames", [&probe](const std::string&) {
    const uint64_t count = engine::testing::AllocationCount();
    const std::streamoff written = probe.out->tellp();
    ++probe.frame;
    // A frame that wrote to the timeline logged something: not an idle frame.
    if (probe.frame > kWarmUpFrames && written == probe.lastWritten) {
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
  // The scene really ran: its heartbeat beat during the run.
  EXPECT_NE(out.str().find("heartbeat: 1 at frame"), std::string::npos) << out.str();
  std::string where;
  for (size_t i = 0; i < std::min(probe.allocating, kShown); ++i) {
    where += " frame " + std::to_string(probe.allocatingFrames[i]) + ": " + std::to_string(probe.allocationsInFrame[i]);
  }
  EXPECT_EQ(probe.idleAllocations, 0u) << probe.allocating << " idle frames allocated;" << where;
}
