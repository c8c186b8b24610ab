#pragma once
// Test fixture for code that runs on the engine: every test starts from a reset engine with a
// fresh ManualClock, and Frame(dt) advances the clock then runs one engine frame.
//
//   class MyTest : public engine::EngineTest {};
//   TEST_F(MyTest, X) { auto go = engine::GameObject::Create("a"); Frame(0.1); ... }
#include <memory>

#include <gtest/gtest.h>

#include "engine/runtime/Clock.h"
#include "engine/runtime/Engine.h"

namespace engine {

class EngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    clock_ = std::make_shared<ManualClock>();
    Engine::ResetForTests(clock_);
  }
  void TearDown() override { Engine::ResetForTests(); }

  ManualClock& clock() { return *clock_; }
  // Advances the clock by `dt` seconds, then runs one frame.
  void Frame(double dt = 1.0 / 60.0) {
    clock_->Advance(dt);
    Engine::Instance().Step();
  }
  void Frames(int n, double dt = 1.0 / 60.0) {
    for (int i = 0; i < n; ++i) Frame(dt);
  }

  std::shared_ptr<ManualClock> clock_;
};

}  // namespace engine
