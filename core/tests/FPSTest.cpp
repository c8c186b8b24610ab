/*
 * Feeds frames of fixed length to a frame-rate counter and checks the label it draws.
 */
#include "core/FPS.h"

#include <gtest/gtest.h>

#include "core/tests/CoreFakes.h"
#include "engine/object/GameObject.h"

namespace {

class FPSTest : public coretest::CoreTest {};

TEST_F(FPSTest, SteadyFramesConvergeToTheirRate) {
  auto fps = engine::GameObject::Create("fps")->AddComponent<FPS>();
  Frames(400, 1.0 / 30.0);
  const GuiLabel label = fps->OnGUI();
  EXPECT_EQ(label.text, "30fps");
  EXPECT_EQ(label.fontSize, 40);
  EXPECT_EQ(label.color, engine::Color::white());
  EXPECT_EQ(label.rect, engine::Rect(20, 0, 200, 100));
}

TEST_F(FPSTest, FramesWithoutDurationAreSkipped) {
  auto fps = engine::GameObject::Create("fps")->AddComponent<FPS>();
  // Zero-length frames leave the starting value of 60 untouched; dividing by them would give
  // infinity, which the label refuses to convert below.
  Frames(5, 0.0);
  EXPECT_FLOAT_EQ(fps->fps, 60.0f);
  EXPECT_EQ(fps->OnGUI().text, "60fps");
  fps->fps = std::numeric_limits<float>::infinity();
  EXPECT_THROW(fps->OnGUI(), ScriptError);
}

}  // namespace
