/*
 * Checks static render state through its public calls: the quality level, the lightmaps and fog,
 * and the primitives GL records between Begin and End. These values outlive a single test, so the
 * fixture resets them after each case to keep one case's settings from reaching the next.
 */
#include <gtest/gtest.h>

#include "engine/render/RenderSettings.h"
#include "engine/render/RenderTypes.h"

namespace engine {
namespace {

class RenderSettingsTest : public ::testing::Test {
 protected:
  void TearDown() override { ResetRenderForTests(); }
};

TEST_F(RenderSettingsTest, QualityLevelChangesOnlyWithinThePresets) {
  EXPECT_EQ(QualitySettings::names(), (std::vector<std::string>{"Low", "Medium", "High"}));
  QualitySettings::SetQualityLevel(0, false);
  EXPECT_EQ(QualitySettings::GetQualityLevel(), 0);
  EXPECT_FALSE(QualitySettings::lastApplyExpensiveChanges());
  // With three presets the valid levels are 0 to 2, so 3 and -1 lie just outside; both leave the
  // level at 0 and the change count at 1.
  QualitySettings::SetQualityLevel(3, true);
  QualitySettings::SetQualityLevel(-1, true);
  EXPECT_EQ(QualitySettings::GetQualityLevel(), 0);
  EXPECT_EQ(QualitySettings::changeCount(), 1);
}

TEST_F(RenderSettingsTest, LightmapsAndFogAreSceneState) {
  auto tex = std::make_shared<Texture2D>(4, 4);
  LightmapSettings::setLightmaps({{tex, nullptr}, {tex, tex}});
  ASSERT_EQ(LightmapSettings::lightmaps().size(), 2u);
  EXPECT_EQ(LightmapSettings::lightmaps()[1].lightmapDir, tex);
  RenderSettings::fog = true;
  RenderSettings::fogMode = FogMode::Linear;
  // Called by hand so its effect can be checked here, ahead of the reset in TearDown.
  ResetRenderForTests();
  EXPECT_TRUE(LightmapSettings::lightmaps().empty());
  EXPECT_FALSE(RenderSettings::fog);
  EXPECT_EQ(RenderSettings::fogMode, FogMode::ExponentialSquared);
}

TEST_F(RenderSettingsTest, GlRecordsPrimitivesWithTheirMatrixAndColours) {
  GL::PushMatrix();
  GL::LoadPixelMatrix();
  GL::Begin(GL::QUADS);
  GL::Color({0, 1, 0, 0.1f});
  GL::Vertex3(0, 0, 0);
  GL::Vertex3(10, 0, 0);
  GL::End();
  GL::Vertex3(5, 5, 5);  // outside Begin/End: nothing
  GL::Begin(GL::LINES);
  GL::Vertex({1, 2, 3});
  GL::End();
  GL::PopMatrix();
  GL::PopMatrix();  // unbalanced: nothing
  EXPECT_EQ(GL::matrixDepth(), 0);
  ASSERT_EQ(GL::recorded().size(), 2u);
  const auto& quad = GL::recorded()[0];
  EXPECT_EQ(quad.mode, GL::QUADS);
  // The matrix belongs to the recorded primitive, so it still reads Pixel after the pops.
  EXPECT_EQ(quad.matrix, GL::Matrix::Pixel);
  ASSERT_EQ(quad.vertices.size(), 2u);
  EXPECT_FLOAT_EQ(quad.vertices[1].color.a, 0.1f);
  EXPECT_EQ(GL::recorded()[1].vertices[0].position, Vector3(1, 2, 3));
  EXPECT_THROW(GL::Begin(99), ScriptError);
}

}  // namespace
}  // namespace engine
