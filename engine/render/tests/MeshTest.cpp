/*
 * Checks mesh data and the components that hold it: index validation, recalculated normals and
 * bounds, private copies and built-in primitives. Vertices come first, because triangles and
 * per-vertex attributes are checked against the current vertex count. A rejected change throws and
 * leaves the vertices as they were. Normals follow from the winding of the triangles, so the
 * expected directions can be worked out by hand from the index order.
 */
#include <gtest/gtest.h>

#include "engine/object/GameObject.h"
#include "engine/render/Mesh.h"
#include "engine/render/Physics.h"
#include "engine/runtime/TestSupport.h"

namespace engine {
namespace {

class MeshTest : public EngineTest {};

TEST_F(MeshTest, SubMeshesTrianglesNormalsAndBounds) {
  Mesh m("plane");
  m.setVertices({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}});
  m.setUv({{0, 0}, {1, 0}, {0, 1}, {1, 1}});
  // The second sub-mesh has to exist before triangles can be assigned to index 1.
  m.setSubMeshCount(2);
  m.SetTriangles({0, 2, 1}, 0);
  m.SetTriangles({2, 3, 1}, 1);
  EXPECT_EQ(m.triangles(), (std::vector<int>{0, 2, 1, 2, 3, 1}));
  EXPECT_EQ(m.GetTriangles(1), (std::vector<int>{2, 3, 1}));
  m.RecalculateNormals();
  ASSERT_EQ(m.normals().size(), 4u);
  // Vertex 3 is used only by the second sub-mesh, so this shows that all sub-meshes count. For (2,
  // 3, 1) the edges are (1, 0, 0) and (1, -1, 0), whose cross product is (0, 0, -1).
  EXPECT_EQ(m.normals()[3], Vector3(0, 0, -1));
  m.RecalculateBounds();
  EXPECT_EQ(m.bounds().center, Vector3(0.5f, 0.5f, 0));
  EXPECT_EQ(m.bounds().size(), Vector3(1, 1, 0));
  m.Clear();
  EXPECT_EQ(m.vertexCount(), 0);
  // Clearing goes back to one empty sub-mesh, not to none.
  EXPECT_EQ(m.subMeshCount(), 1);
  EXPECT_TRUE(m.uv().empty());
}

// A mesh rewritten every frame: the vertices copied in place keep the attributes of the same
// count, and recalculated normals reuse their storage.
TEST_F(MeshTest, VerticesCopiedInPlaceAndNormalsRecalculatedAgain) {
  Mesh m;
  m.setVertices({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
  m.setUv({{0, 0}, {1, 0}, {0, 1}});
  m.setTriangles({0, 2, 1});
  m.RecalculateNormals();
  // The address is kept to show later that the second recalculation writes into the same storage
  // and does not allocate anew.
  const Vector3* normals = m.normals().data();
  std::vector<Vector3> moved = {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}};
  m.setVertices(moved);
  EXPECT_EQ(m.vertices(), moved);
  EXPECT_EQ(m.uv().size(), 3u);
  m.RecalculateNormals();
  EXPECT_EQ(m.normals().data(), normals);
  // With vertex 2 moved to (0, 0, 1), the edges (0, 0, 1) and (1, 0, 0) give the normal (0, 1, 0).
  EXPECT_EQ(m.normals()[0], Vector3(0, 1, 0));
  EXPECT_THROW(m.setVertices({{0, 0, 0}, {1, 0, 0}}), ScriptError);  // a triangle still uses vertex 2
  EXPECT_EQ(m.vertexCount(), 3);
  // The triangles must go first, or shrinking to two vertices is refused. The three uvs no longer
  // match the count and are dropped.
  m.setTriangles({});
  m.setVertices({{0, 0, 0}, {1, 0, 0}});
  EXPECT_TRUE(m.uv().empty());
}

TEST_F(MeshTest, BadTrianglesAndAttributesAreCheckedErrors) {
  Mesh m;
  m.setVertices({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
  // Indices come in threes and lie in 0 to vertexCount - 1, so 3 is already one too many for three
  // vertices.
  EXPECT_THROW(m.setTriangles({0, 1}), ScriptError);
  EXPECT_THROW(m.setTriangles({0, 1, 3}), ScriptError);
  EXPECT_THROW(m.setTriangles({0, -1, 2}), ScriptError);
  EXPECT_THROW(m.SetTriangles({0, 1, 2}, 1), ScriptError);
  EXPECT_THROW(m.GetTriangles(-1), ScriptError);
  EXPECT_THROW(m.setUv({{0, 0}}), ScriptError);
  m.setTriangles({0, 1, 2});
  EXPECT_THROW(m.setVertices({{0, 0, 0}}), ScriptError);  // the triangles would dangle
  EXPECT_EQ(m.vertexCount(), 3);
  // A mesh keeps at least one sub-mesh, so a request for zero gives one.
  m.setSubMeshCount(0);
  EXPECT_EQ(m.subMeshCount(), 1);
}

TEST_F(MeshTest, FilterGivesTheObjectItsOwnCopyOnFirstAccess) {
  auto go = GameObject::Create("flag");
  auto filter = go->AddComponent<MeshFilter>();
  auto made = filter->mesh();  // no mesh yet: a new one
  ASSERT_TRUE(made);
  auto shared = std::make_shared<Mesh>("cloth");
  shared->setVertices({{1, 2, 3}});
  filter->setSharedMesh(shared);
  // The first access replaces the shared mesh in the filter with a copy, equal in content but a
  // different object; later calls return that same copy.
  auto own = filter->mesh();
  EXPECT_NE(own, shared);
  EXPECT_EQ(own->vertices(), shared->vertices());
  EXPECT_EQ(filter->mesh(), own);
  EXPECT_EQ(filter->sharedMesh(), own);

  auto skinned = go->AddComponent<SkinnedMeshRenderer>();
  skinned->setSharedMesh(shared);
  auto baked = std::make_shared<Mesh>();
  // Baking writes into a mesh the caller supplies, which is why null is an error.
  skinned->BakeMesh(baked);
  EXPECT_EQ(baked->vertices(), shared->vertices());
  EXPECT_THROW(skinned->BakeMesh(nullptr), ScriptError);
}

TEST_F(MeshTest, PrimitivesFaceOutwardsAndCarryTheirColliders) {
  struct Case {
    PrimitiveType type;
    int vertices, indices;
    bool box, sphere;
  };
  // The cube has 6 faces of 4 vertices and 6 indices, giving 24 and 36. The sphere is a grid of 16
  // x 24 cells with 17 x 25 corners and two triangles a cell.
  for (const Case& c : {Case{PrimitiveType::Cube, 24, 36, true, false}, Case{PrimitiveType::Sphere, 17 * 25, 16 * 24 * 6, false, true},
                        Case{PrimitiveType::Quad, 4, 6, false, false}}) {
    auto go = CreatePrimitive(c.type);
    auto mesh = go->GetComponent<MeshFilter>()->sharedMesh();
    ASSERT_TRUE(mesh);
    EXPECT_EQ(mesh->vertexCount(), c.vertices) << go->name();
    EXPECT_EQ(static_cast<int>(mesh->triangles().size()), c.indices) << go->name();
    EXPECT_TRUE(go->GetComponent<MeshRenderer>()->sharedMaterial());
    EXPECT_EQ(static_cast<bool>(go->GetComponent<BoxCollider>()), c.box);
    EXPECT_EQ(static_cast<bool>(go->GetComponent<SphereCollider>()), c.sphere);
    // Recalculated normals agree with the authored ones (the winding faces outwards).
    auto copy = Mesh::CopyOf(*mesh);
    copy->RecalculateNormals();
    for (size_t i = 0; i < mesh->normals().size(); ++i) {
      // A zero normal has no direction to compare, as for a vertex whose triangles have no area.
      if (copy->normals()[i] == Vector3::zero()) continue;
      EXPECT_GT(Vector3::Dot(copy->normals()[i], mesh->normals()[i]), 0.0f) << go->name() << " vertex " << i;
    }
  }
  EXPECT_THROW(CreatePrimitive(PrimitiveType::Capsule), ScriptError);
}

}  // namespace
}  // namespace engine
