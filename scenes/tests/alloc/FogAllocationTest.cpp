// Fog spot meshes are rebuilt in place: once a spot's buffers and mesh have held both shapes,
// rebuilding (new sizes, fades and colours, either shape) allocates nothing.
#include <gtest/gtest.h>

#include "engine/render/Mesh.h"
#include "engine/testing/AllocationCounter.h"
#include "scenes/WarFog.h"
#include "scenes/tests/ScenesTestSupport.h"

namespace {

class FogAllocationTest : public scenestest::SceneRigTest {};

TEST_F(FogAllocationTest, RebuildingASpotMeshAllocatesNothing) {
  WarFog::FogSpot spot;
  spot.Init(nullptr, nullptr);
  spot.SoftEdge_inner = 0.5f;
  spot._color = engine::Color32{255, 200, 100, 255};
  spot.setSize(4);
  spot.setSizeX(10);
  spot.setSizeZ(6);
  for (auto shape : {WarFog::ShapeType::Circle, WarFog::ShapeType::Rect}) {
    spot.setShape(shape);
    spot.fadePer = 1;
    spot.UpdateMesh();
  }
  const uint64_t before = engine::testing::AllocationCount();
  for (int k = 0; k < 20; ++k) {
    spot.setShape(k % 3 == 0 ? WarFog::ShapeType::Circle : WarFog::ShapeType::Rect);
    spot.setSizeX(10.0f + static_cast<float>(k));
    spot.setSizeZ(6.0f + 0.5f * static_cast<float>(k));
    spot.fadePer = 0.05f * static_cast<float>(k);
    spot.UpdateMesh();
  }
  EXPECT_EQ(engine::testing::AllocationCount() - before, 0u);
  // The last rebuild reached the mesh: a rectangle of the last size.
  ASSERT_TRUE(spot._mesh);
  EXPECT_EQ(spot._mesh->vertexCount(), 160);
  EXPECT_EQ(spot._mesh->triangles().size(), 3u * 82);
  EXPECT_EQ(spot._mesh->vertices()[1], engine::Vector3(29.0f / 2 - 0.5f, 0, 15.5f / 2 - 0.5f));
  EXPECT_EQ(spot._mesh->colors().size(), 160u);
}

}  // namespace
