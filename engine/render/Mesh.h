#pragma once
// Meshes as data: vertices with colours, normals and texture coordinates, triangles in
// sub-meshes, and bounds. Mesh filters hold an object's mesh (`sharedMesh` as assigned,
// `mesh` the object's own copy made on first access), skinned mesh renderers a mesh with
// bones. CreatePrimitive builds the engine's cube, sphere and quad objects.
#include <memory>
#include <string>
#include <vector>

#include "engine/assets/AssetObject.h"
#include "engine/math/Math.h"
#include "engine/object/Component.h"
#include "engine/object/GameObject.h"
#include "engine/object/Transform.h"
#include "engine/render/Renderer.h"

namespace engine {

class Mesh : public AssetObject {
 public:
  Mesh() : AssetObject("") {}
  explicit Mesh(std::string name) : AssetObject(std::move(name)) {}
  // A copy of another mesh's data, named "<name> Instance".
  static std::shared_ptr<Mesh> CopyOf(const Mesh& m);
  std::string typeName() const override { return "Mesh"; }

  // Removes every vertex attribute and triangle (one empty sub-mesh stays).
  void Clear();
  const std::vector<Vector3>& vertices() const { return vertices_; }
  // New vertices keep the triangles only when every index still fits (else
  // ArgumentException, as with SetTriangles). A copy goes into the mesh's own buffer, so
  // refilling a mesh of the same size allocates nothing.
  void setVertices(const std::vector<Vector3>& v);
  void setVertices(std::vector<Vector3>&& v);
  int vertexCount() const { return static_cast<int>(vertices_.size()); }
  // Attributes must be empty or one per vertex (ArgumentException otherwise).
  const std::vector<Vector3>& normals() const { return normals_; }
  void setNormals(std::vector<Vector3> n);
  const std::vector<Vector2>& uv() const { return uv_; }
  void setUv(std::vector<Vector2> uv);
  const std::vector<Color>& colors() const { return colors_; }
  void setColors(const std::vector<Color>& c);
  void setColors(std::vector<Color>&& c);

  // All sub-meshes' triangles, in order.
  std::vector<int> triangles() const;
  // Sets sub-mesh 0 and drops the others (one sub-mesh remains).
  void setTriangles(const std::vector<int>& t);
  int subMeshCount() const { return static_cast<int>(subMeshes_.size()); }
  // Extra sub-meshes start empty; fewer drop the last ones (at least 1... a count below 1
  // counts as 1).
  void setSubMeshCount(int n);
  // ArgumentException when the index count is not a multiple of 3 or an index is outside
  // the vertices; ArgumentOutOfRangeException for a sub-mesh outside 0..subMeshCount-1.
  void SetTriangles(const std::vector<int>& t, int submesh);
  std::vector<int> GetTriangles(int submesh) const;

  // Area-weighted normals from the triangles (vertices without a triangle get zero).
  void RecalculateNormals();
  void RecalculateBounds();
  Bounds bounds() const { return bounds_; }
  void setBounds(const Bounds& b) { bounds_ = b; }

 private:
  static void CheckTriangles(const std::vector<int>& t, size_t vertexCount);
  void FitAttributes();  // drops attributes that no longer have one entry per vertex
  std::vector<Vector3> vertices_, normals_;
  std::vector<Vector2> uv_;
  std::vector<Color> colors_;
  std::vector<std::vector<int>> subMeshes_{1};
  Bounds bounds_;
};

class MeshFilter : public Component {
 public:
  std::string typeName() const override { return "MeshFilter"; }
  std::shared_ptr<Mesh> sharedMesh() const { return shared_; }
  void setSharedMesh(const std::shared_ptr<Mesh>& m) { shared_ = m; owned_ = false; }
  // The object's own copy of the shared mesh (made on first access; a new empty mesh when
  // there is none). Setting it assigns the mesh as the object's own.
  std::shared_ptr<Mesh> mesh();
  void setMesh(const std::shared_ptr<Mesh>& m) { shared_ = m; owned_ = m != nullptr; }

 private:
  std::shared_ptr<Mesh> shared_;
  bool owned_ = false;
};

class SkinnedMeshRenderer : public Renderer {
 public:
  std::string typeName() const override { return "SkinnedMeshRenderer"; }
  std::shared_ptr<Mesh> sharedMesh() const { return mesh_; }
  void setSharedMesh(const std::shared_ptr<Mesh>& m) { mesh_ = m; }
  std::vector<Handle<Transform>> bones;
  Handle<Transform> rootBone;
  bool updateWhenOffscreen = false;
  Bounds localBounds;
  // The current pose into `out` (headless: the shared mesh's data). Null: ArgumentNullException.
  void BakeMesh(const std::shared_ptr<Mesh>& out) const;

 private:
  std::shared_ptr<Mesh> mesh_;
};

enum class PrimitiveType : int { Sphere = 0, Capsule = 1, Cylinder = 2, Cube = 3, Plane = 4, Quad = 5 };

// A new scene object named after the type ("Cube", "Sphere", "Quad") with a mesh filter
// holding the built-in mesh, a mesh renderer with the "Standard" material and, for the cube
// and the sphere, a matching collider. Other types raise ArgumentException.
std::shared_ptr<GameObject> CreatePrimitive(PrimitiveType type);
// The built-in meshes (shared; one instance each): a unit cube centred on the origin (24
// vertices, 12 triangles), a UV sphere of radius 0.5, a unit quad facing -Z.
std::shared_ptr<Mesh> BuiltinMesh(PrimitiveType type);

}  // namespace engine
