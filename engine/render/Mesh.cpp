/*
 * Stores and checks mesh data, derives normals and bounds from it, and builds the cube, sphere and
 * quad. Setters keep two rules: triangle indices come in threes and point at existing vertices,
 * and an attribute is empty or has one entry per vertex. Vertices therefore go in first, then
 * attributes and triangles. The setters leave the bounds alone, so RecalculateBounds has to follow
 * a change of shape.
 */
#include "engine/render/Mesh.h"

#include <cmath>
#include <numbers>
#include <utility>

#include "engine/render/Physics.h"

namespace engine {

std::shared_ptr<Mesh> Mesh::CopyOf(const Mesh& m) {
  auto c = std::make_shared<Mesh>(m.name() + " Instance");
  c->vertices_ = m.vertices_;
  c->normals_ = m.normals_;
  c->uv_ = m.uv_;
  c->colors_ = m.colors_;
  c->subMeshes_ = m.subMeshes_;
  c->bounds_ = m.bounds_;
  return c;
}

void Mesh::Clear() {
  CheckAlive();
  vertices_.clear();
  normals_.clear();
  uv_.clear();
  colors_.clear();
  // One empty sub-mesh must remain so that SetTriangles(t, 0) still has a slot to fill.
  subMeshes_.assign(1, {});
  bounds_ = Bounds();
}

void Mesh::CheckTriangles(const std::vector<int>& t, size_t vertexCount) {
  if (t.size() % 3 != 0) errors::Argument("Failed setting triangles. The number of supplied triangle indices must be a multiple of 3.");
  for (int i : t)
    if (i < 0 || static_cast<size_t>(i) >= vertexCount)
      errors::Argument("Failed setting triangles. Some indices are referencing out of bounds vertices.");
}

void Mesh::setVertices(const std::vector<Vector3>& v) {
  CheckAlive();
  // Checked before anything is stored, so a refused call leaves the mesh as it was. Going from 24
  // vertices to 4 under a cube's triangles raises; call Clear first to refill with fewer.
  for (auto& s : subMeshes_) CheckTriangles(s, v.size());
  vertices_ = v;
  FitAttributes();
}

void Mesh::setVertices(std::vector<Vector3>&& v) {
  CheckAlive();
  for (auto& s : subMeshes_) CheckTriangles(s, v.size());
  vertices_ = std::move(v);
  FitAttributes();
}

void Mesh::FitAttributes() {
  auto fit = [&](auto& attr) {
    // Only the count is compared. Moving the vertices without changing their number keeps the old
    // normals, which then need RecalculateNormals.
    if (!attr.empty() && attr.size() != vertices_.size()) attr.clear();
  };
  fit(normals_);
  fit(uv_);
  fit(colors_);
}

namespace {
// From a copy (assigned into dst's buffer) or a moved vector.
template <class T, class Src>
void SetAttribute(std::vector<T>& dst, Src&& src, size_t vertexCount, const char* what) {
  if (!src.empty() && src.size() != vertexCount)
    errors::Argument(std::string("Mesh.") + what + " is out of bounds. The supplied array needs to be the same size as the Mesh.vertices array.");
  // An empty source removes the attribute. A copied source reuses the capacity of dst, while a
  // moved one hands over its buffer.
  dst = std::forward<Src>(src);
}
}  // namespace

void Mesh::setNormals(std::vector<Vector3> n) { CheckAlive(); SetAttribute(normals_, std::move(n), vertices_.size(), "normals"); }
void Mesh::setUv(std::vector<Vector2> uv) { CheckAlive(); SetAttribute(uv_, std::move(uv), vertices_.size(), "uv"); }
void Mesh::setColors(std::vector<Color>&& c) { CheckAlive(); SetAttribute(colors_, std::move(c), vertices_.size(), "colors"); }
void Mesh::setColors(const std::vector<Color>& c) { CheckAlive(); SetAttribute(colors_, c, vertices_.size(), "colors"); }

std::vector<int> Mesh::triangles() const {
  std::vector<int> out;
  // Sub-meshes index the same vertex array, so the lists can be joined without shifting any index.
  for (auto& s : subMeshes_) out.insert(out.end(), s.begin(), s.end());
  return out;
}

void Mesh::setTriangles(const std::vector<int>& t) {
  CheckAlive();
  CheckTriangles(t, vertices_.size());
  subMeshes_.assign(1, t);
}

void Mesh::setSubMeshCount(int n) {
  CheckAlive();
  subMeshes_.resize(static_cast<size_t>(std::max(n, 1)));
}

void Mesh::SetTriangles(const std::vector<int>& t, int submesh) {
  CheckAlive();
  if (submesh < 0 || submesh >= subMeshCount()) errors::ArgumentOutOfRange("submesh");
  CheckTriangles(t, vertices_.size());
  subMeshes_[static_cast<size_t>(submesh)] = t;
}

std::vector<int> Mesh::GetTriangles(int submesh) const {
  if (submesh < 0 || submesh >= subMeshCount()) errors::ArgumentOutOfRange("submesh");
  return subMeshes_[static_cast<size_t>(submesh)];
}

void Mesh::RecalculateNormals() {
  CheckAlive();
  // Into the normals' own storage: a mesh recalculated every frame allocates nothing.
  auto& n = normals_;
  n.assign(vertices_.size(), Vector3());
  for (auto& s : subMeshes_) {
    for (size_t i = 0; i + 2 < s.size(); i += 3) {
      const auto a = static_cast<size_t>(s[i]), b = static_cast<size_t>(s[i + 1]), c = static_cast<size_t>(s[i + 2]);
      // Left unnormalised, since the length of the cross product is twice the triangle's area and
      // gives larger faces more weight: legs of 2 and 2 at a right angle add a vector of length 4.
      const Vector3 face = Vector3::Cross(vertices_[b] - vertices_[a], vertices_[c] - vertices_[a]);
      n[a] += face;
      n[b] += face;
      n[c] += face;
    }
  }
  for (auto& v : n) v = v.normalized();
}

void Mesh::RecalculateBounds() {
  CheckAlive();
  if (vertices_.empty()) {
    bounds_ = Bounds();
    return;
  }
  // Starting from a real vertex keeps the origin out of the box when the mesh lies away from it.
  Vector3 lo = vertices_[0], hi = vertices_[0];
  for (auto& v : vertices_) {
    lo = {std::min(lo.x, v.x), std::min(lo.y, v.y), std::min(lo.z, v.z)};
    hi = {std::max(hi.x, v.x), std::max(hi.y, v.y), std::max(hi.z, v.z)};
  }
  // Bounds takes centre and full size: x from 1 to 3 gives centre 2 and size 2.
  bounds_ = Bounds((lo + hi) * 0.5f, hi - lo);
}

std::shared_ptr<Mesh> MeshFilter::mesh() {
  CheckAlive();
  // A missing or destroyed mesh is replaced by an empty one, and a shared mesh by a copy. The
  // result goes into shared_, so sharedMesh() returns the copy from then on, and owned_ keeps
  // later calls from copying again.
  if (!shared_ || shared_->destroyed()) {
    shared_ = std::make_shared<Mesh>();
    owned_ = true;
  } else if (!owned_) {
    shared_ = Mesh::CopyOf(*shared_);
    owned_ = true;
  }
  return shared_;
}

void SkinnedMeshRenderer::BakeMesh(const std::shared_ptr<Mesh>& out) const {
  if (!out) errors::ArgumentNull("mesh");
  // Old triangles must go first, because setVertices checks them against the new vertex count.
  // Without a source mesh, out stays empty.
  out->Clear();
  if (!mesh_) return;
  out->setVertices(mesh_->vertices());
  out->setNormals(mesh_->normals());
  out->setUv(mesh_->uv());
  out->setColors(mesh_->colors());
  // The slots must exist before the loop, as SetTriangles refuses a sub-mesh outside the count.
  out->setSubMeshCount(mesh_->subMeshCount());
  for (int i = 0; i < mesh_->subMeshCount(); ++i) out->SetTriangles(mesh_->GetTriangles(i), i);
  out->RecalculateBounds();
}

namespace {
std::shared_ptr<Mesh> MakeCube() {
  auto m = std::make_shared<Mesh>("Cube");
  std::vector<Vector3> v;
  std::vector<Vector3> n;
  std::vector<Vector2> uv;
  std::vector<int> t;
  const Vector3 normals[6] = {{0, 0, 1}, {0, 0, -1}, {0, 1, 0}, {0, -1, 0}, {1, 0, 0}, {-1, 0, 0}};
  // Each face has four vertices of its own, so normals stay flat at the edges. On the top and
  // bottom faces Cross(up, nz) would be zero, so u is the x axis there.
  for (const Vector3& nz : normals) {
    // Two axes spanning the face, chosen so that (u x w) points along the face normal.
    Vector3 u = std::fabs(nz.y) > 0.5f ? Vector3{1, 0, 0} : Vector3::Cross(Vector3::up(), nz);
    Vector3 w = Vector3::Cross(nz, u);
    // Index of the face's first corner: the third face starts at 8 and gets triangles 8, 9, 10 and
    // 8, 10, 11.
    const int base = static_cast<int>(v.size());
    const float s[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    for (auto& c : s) {
      v.push_back(nz * 0.5f + u * (0.5f * c[0]) + w * (0.5f * c[1]));
      n.push_back(nz);
      uv.push_back({(c[0] + 1) * 0.5f, (c[1] + 1) * 0.5f});
    }
    // Front faces outwards: a triangle (a, b, c) faces along Cross(b - a, c - a).
    for (int i : {0, 1, 2, 0, 2, 3}) t.push_back(base + i);
  }
  m->setVertices(v);
  m->setNormals(n);
  m->setUv(uv);
  m->setTriangles(t);
  m->RecalculateBounds();
  return m;
}

std::shared_ptr<Mesh> MakeSphere() {
  constexpr int kLat = 16, kLon = 24;
  auto m = std::make_shared<Mesh>("Sphere");
  std::vector<Vector3> v, n;
  std::vector<Vector2> uv;
  std::vector<int> t;
  for (int i = 0; i <= kLat; ++i) {
    const float theta = std::numbers::pi_v<float> * static_cast<float>(i) / kLat;
    // The last column repeats the position of the first with u = 1 instead of 0, so the texture
    // does not run backwards across the seam. That makes 17 x 25 = 425 vertices.
    for (int j = 0; j <= kLon; ++j) {
      const float phi = 2.0f * std::numbers::pi_v<float> * static_cast<float>(j) / kLon;
      const Vector3 d{std::sin(theta) * std::cos(phi), std::cos(theta), std::sin(theta) * std::sin(phi)};
      // d has length 1, so it serves as the normal, and half of it lies on the sphere of radius
      // 0.5.
      v.push_back(d * 0.5f);
      n.push_back(d);
      uv.push_back({static_cast<float>(j) / kLon, 1.0f - static_cast<float>(i) / kLat});
    }
  }
  for (int i = 0; i < kLat; ++i) {
    for (int j = 0; j < kLon; ++j) {
      // b is the vertex below a on the next ring, 25 entries on: for i = 1, j = 2, a is 27 and b
      // is 52. The order a, a + 1, b makes the triangle face outwards.
      const int a = i * (kLon + 1) + j, b = a + kLon + 1;
      for (int k : {a, a + 1, b, a + 1, b + 1, b}) t.push_back(k);
    }
  }
  m->setVertices(v);
  m->setNormals(n);
  m->setUv(uv);
  m->setTriangles(t);
  m->RecalculateBounds();
  return m;
}

std::shared_ptr<Mesh> MakeQuad() {
  auto m = std::make_shared<Mesh>("Quad");
  m->setVertices({{-0.5f, -0.5f, 0}, {0.5f, -0.5f, 0}, {-0.5f, 0.5f, 0}, {0.5f, 0.5f, 0}});
  m->setNormals({{0, 0, -1}, {0, 0, -1}, {0, 0, -1}, {0, 0, -1}});
  m->setUv({{0, 0}, {1, 0}, {0, 1}, {1, 1}});
  // This order faces -Z like the normals: for 0, 3, 1 the edges are (1, 1, 0) and (1, 0, 0), whose
  // cross product is (0, 0, -1).
  m->setTriangles({0, 3, 1, 3, 0, 2});
  m->RecalculateBounds();
  return m;
}
}  // namespace

std::shared_ptr<Mesh> BuiltinMesh(PrimitiveType type) {
  // Built once; made again if the asset sweep destroyed it.
  auto keep = [](std::shared_ptr<Mesh>& slot, std::shared_ptr<Mesh> (*make)()) {
    // slot is a reference to the caller's static, so a rebuilt mesh is kept for later calls.
    // Objects still holding the destroyed one are not updated.
    if (!slot || slot->destroyed()) slot = make();
    return slot;
  };
  switch (type) {
    case PrimitiveType::Cube: {
      static std::shared_ptr<Mesh> m;
      return keep(m, &MakeCube);
    }
    case PrimitiveType::Sphere: {
      static std::shared_ptr<Mesh> m;
      return keep(m, &MakeSphere);
    }
    case PrimitiveType::Quad: {
      static std::shared_ptr<Mesh> m;
      return keep(m, &MakeQuad);
    }
    default:
      // Capsule, Cylinder and Plane end here.
      errors::Argument("Primitive type " + std::to_string(static_cast<int>(type)) + " is not available");
  }
}

std::shared_ptr<GameObject> CreatePrimitive(PrimitiveType type) {
  // Comes first so that an unavailable type raises before any object is created.
  auto mesh = BuiltinMesh(type);
  auto go = GameObject::Create(mesh->name());
  go->AddComponent<MeshFilter>()->setSharedMesh(mesh);
  auto r = go->AddComponent<MeshRenderer>();
  // Each object gets its own material, so recolouring one primitive leaves the others unchanged,
  // although they share the mesh.
  r->setSharedMaterial(std::make_shared<Material>("Default-Material", "Standard"));
  if (type == PrimitiveType::Cube) go->AddComponent<BoxCollider>();
  if (type == PrimitiveType::Sphere) go->AddComponent<SphereCollider>()->radius = 0.5f;
  return go;
}

}  // namespace engine
