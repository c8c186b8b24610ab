/*
 * Gives render tests a fixture that resets shared render state on both sides of a test, and a
 * vector comparison with a tolerance.
 */
#pragma once
#include <gtest/gtest.h>

#include "engine/object/GameObject.h"
#include "engine/object/TypeRegistry.h"
#include "engine/render/RenderTypes.h"
#include "engine/runtime/Screen.h"
#include "engine/runtime/TestSupport.h"

namespace engine {

// An engine test with the render singletons reset and a 1080 x 1920 screen.
class RenderTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    ResetRenderForTests();
    RegisterRenderTypes();
    Screen::SetResolution(1080, 1920, true);
  }
  void TearDown() override {
    EngineTest::TearDown();
    ResetRenderForTests();
    Screen::ResetForTests();
  }
};

// The tolerance holds per axis: with 0.1, points 0.09 apart on all three axes pass.
inline void ExpectNear3(const Vector3& a, const Vector3& b, float tol) {
  EXPECT_NEAR(a.x, b.x, tol);
  EXPECT_NEAR(a.y, b.y, tol);
  EXPECT_NEAR(a.z, b.z, tol);
}

}  // namespace engine
