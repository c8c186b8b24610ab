// The shell's answers to the networking layer: the clears of a dropped login reach the effects.
#include "shell/game/GameParts.h"

#include <gtest/gtest.h>

#include "engine/object/GameObject.h"
#include "engine/runtime/TestSupport.h"
#include "fx/FlyEffectManager.h"
#include "fx/FxReset.h"

namespace {

// FlyEffectManager is one shared instance that outlives a test, so the effects are reset on both
// sides of each one. Both resets happen between the base class's SetUp and TearDown.
class GameNetShellTest : public engine::EngineTest {
 protected:
  void SetUp() override {
    engine::EngineTest::SetUp();
    ResetFxForTests();
  }
  void TearDown() override {
    ResetFxForTests();
    engine::EngineTest::TearDown();
  }
};

TEST_F(GameNetShellTest, ADroppedLoginEndsTheFlightsAndKeepsTheirTargets) {
  auto& fm = FlyEffectManager::Instance();
  fm.RegData(FlyEffectType::Exp, engine::GameObject::Create("target")->transform(), "");
  auto flyer = engine::GameObject::Create("flyer")->transform();
  int arrived = 0;
  fm.PlayTF(FlyEffectType::Exp, flyer, [&](const std::shared_ptr<engine::Transform>& tf) {
    EXPECT_EQ(tf, flyer);
    ++arrived;
  }, 10);
  fm.Update();
  GameNetShell shell;
  shell.ClearFlyEffects();
  // The flight is ended, not forgotten: its arrival callback has run exactly once and the list is
  // empty. The registered target stays, so later flights need no new RegData.
  EXPECT_EQ(arrived, 1);
  EXPECT_TRUE(fm.flyEftList().empty());
  EXPECT_EQ(fm.targetDic().count(FlyEffectType::Exp), 1u);
}

}  // namespace
