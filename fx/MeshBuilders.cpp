/*
 * Geometry is computed as plain vertex, uv and index lists and then handed to a mesh in one go. A
 * ribbon passes through sampling, sideways offsetting and uv assignment, and these steps must
 * agree on two vertices per curve point, left before right. Strips and planes are laid out row by
 * row from z = 0, and the flag animation depends on that row order to find a vertex's row from its
 * index. Export reads a finished mesh back and writes it as text, so it runs after a build. The
 * component methods use handles fetched in Awake.
 */
#include "fx/MeshBuilders.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <string_view>

#include "core/GameUtils.h"
#include "core/GameUtilsScene.h"
#include "core/ShareUtils.h"
#include "engine/object/GameObject.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/Renderer.h"
#include "engine/render/Texture.h"
#include "engine/runtime/PlayerPrefs.h"
#include "engine/runtime/Time.h"
#include "engine/value/ScriptError.h"
#include "resources/FileUtils.h"

using engine::Mesh;
using engine::Vector2;
using engine::Vector3;

namespace {

// The engine's vector equality: closer than about 1e-5.
bool SameNode(const Vector2& a, const Vector2& b) { return (a - b).sqrMagnitude() < 9.99999944e-11f; }

// Whether the unsigned angle between a and b is below the limit or above 180° minus it (a
// limit below 90°, given by its sine). Both hold exactly when the angle's sine is below the
// limit's, so the test compares (a x b)² with sin²(limit) |a|² |b|² instead of taking an arc
// cosine per vertex. Vectors of (nearly) zero length count as parallel.
bool NearlyParallel(const Vector2& a, const Vector2& b, float sinLimit) {
  // For a = (1, 0), b = (1, 0.001) and a limit of 0.1°, the squared cross product is 1e-6 and the
  // squared sine about 3.05e-6, so the two count as parallel.
  const float lengths = a.sqrMagnitude() * b.sqrMagnitude();
  if (lengths < 1e-30f) return true;
  const float cross = a.x * b.y - a.y * b.x;
  return cross * cross < sinLimit * sinLimit * lengths;
}

// The crossing of the two infinite lines through the segments (see
// TryCalculateLinesIntersection), with the angle limit given by its sine.
bool Intersect(const CurveMeshBuilder::CurveSegment2D& segment1, const CurveMeshBuilder::CurveSegment2D& segment2,
               Vector2& intersection, float sinLimit) {
  // Cleared first, so a false return leaves (0, 0) in the output.
  intersection = Vector2(0, 0);
  const Vector2 a = segment1.point1, d1 = segment1.SegmentVector();
  const Vector2 b = segment2.point1, d2 = segment2.SegmentVector();
  const float c = d1.y * d2.x - d1.x * d2.y;
  // Guards the divisions below by itself: with a limit of 0 the strict comparison in
  // NearlyParallel is false even for exactly parallel lines.
  if (c == 0) return false;
  if (NearlyParallel(d1, d2, sinLimit)) return false;
  // Example: (0,0)-(1,0) and (2,-1)-(2,1) give c = -2, x = -4 / -2 = 2 and y = 0. The crossing (2,
  // 0) lies beyond the end of the first segment, which is accepted because the lines are treated
  // as infinite.
  intersection.x = ((b.y - a.y) * d1.x * d2.x + a.x * d1.y * d2.x - b.x * d1.x * d2.y) / c;
  intersection.y = -((b.x - a.x) * d1.y * d2.y + a.y * d1.x * d2.y - b.y * d1.y * d2.x) / c;
  return true;
}

// The holder's own mesh, made (and assigned) when it has none.
std::shared_ptr<Mesh> OwnMesh(const std::shared_ptr<engine::MeshFilter>& filter) {
  if (!filter->sharedMesh()) filter->setMesh(std::make_shared<Mesh>());
  return filter->mesh();
}

// Replaces the whole geometry; the old triangles go first so that fewer vertices fit.
void Assign(Mesh& m, std::vector<Vector3> vertices, std::vector<Vector2> uv, const std::vector<int>& triangles) {
  m.setTriangles({});
  m.setVertices(std::move(vertices));
  m.setUv(std::move(uv));
  // Indices go in after the vertices they refer to, and the normals are computed last because they
  // depend on both.
  m.setTriangles(triangles);
  m.RecalculateNormals();
  m.RecalculateBounds();
}

// Both layouts cover the same rectangle, centred on x = 0, with v rising by 1 per tile. For w = 2,
// h = 0.5 and n = 4 it spans x from -1 to 1 and z from 0 to 2, with v from 0 to 4.
void BuildMapLine(Mesh& m, float w, float h, int32_t n) {
  const float half = w / 2;
  const float len = static_cast<float>(n) * h;
  // Read on each build, so a refresh after the preference changes also switches the layout. The
  // default is the single quad, which relies on the texture repeating along v to show n tiles.
  if (engine::PlayerPrefs::GetInt("MapLineUseOldMeshMethod", 0) == 0) {
    Assign(m, {{-half, 0, 0}, {half, 0, 0}, {half, 0, len}, {-half, 0, len}},
           {{0, 0}, {1, 0}, {1, static_cast<float>(n)}, {0, static_cast<float>(n)}}, {0, 2, 1, 0, 3, 2});
    return;
  }
  std::vector<Vector3> v;
  std::vector<Vector2> uv;
  std::vector<int> t;
  v.reserve(2 * (static_cast<size_t>(n) + 1));
  uv.reserve(v.capacity());
  t.reserve(6 * static_cast<size_t>(n));
  // One more row than tiles, since neighbouring tiles share a row: n = 4 gives 10 vertices and 24
  // indices. With n = 0 a single row remains and no triangles.
  for (int32_t j = 0; j <= n; ++j) {
    const float z = static_cast<float>(j) * h;
    v.push_back({-half, 0, z});
    v.push_back({half, 0, z});
    uv.push_back({0, static_cast<float>(j)});
    uv.push_back({1, static_cast<float>(j)});
  }
  for (int32_t k = 0; k < n; ++k) {
    // b is the left vertex of the tile's near row. Tile 1 has b = 2 and uses triangles 2, 5, 3 and
    // 2, 4, 5.
    const int b = 2 * k;
    t.insert(t.end(), {b, b + 3, b + 1, b, b + 2, b + 3});
  }
  Assign(m, std::move(v), std::move(uv), t);
}

}  // namespace

// ---- CurveMeshBuilder ------------------------------------------------------------------------

void CurveMeshBuilder::Awake() {
  meshFilter = gameObject()->GetComponent<engine::MeshFilter>();
  meshRenderer = gameObject()->GetComponent<engine::MeshRenderer>();
}

void CurveMeshBuilder::AddNode(const Vector2& position, int32_t index) {
  if (index == -1) {
    nodeList.push_back(position);
    return;
  }
  // Index equal to the size is allowed and inserts at the end. The check comes before the iterator
  // arithmetic, which is undefined outside the list.
  if (index < 0 || static_cast<size_t>(index) > nodeList.size()) errors::ArgumentOutOfRange("index");
  nodeList.insert(nodeList.begin() + index, position);
}

void CurveMeshBuilder::AddNodeList(const std::vector<Vector2>& list) {
  nodeList.insert(nodeList.end(), list.begin(), list.end());
}

void CurveMeshBuilder::Remove(int32_t index) {
  if (index < 0 || static_cast<size_t>(index) >= nodeList.size()) errors::ArgumentOutOfRange("index");
  nodeList.erase(nodeList.begin() + index);
}

void CurveMeshBuilder::SetRender(const std::shared_ptr<engine::Material>& mat) {
  meshRenderer->setSharedMaterial(mat);
  GameUtils::ResetShader(gameObject(), "", true);
}

// The mesh keeps its last geometry. BuildMesh does not activate the object again, so a caller that
// reuses it has to do so.
void CurveMeshBuilder::Clear() {
  nodeList.clear();
  gameObject()->SetActive(false);
}

bool CurveMeshBuilder::BuildMesh() {
  if (nodeList.size() < 2) return false;
  if (smooth < 1) {
    GameUtils::LogError("CurveMeshBuilder.BuildMesh: smooth must be at least 1, not " + std::to_string(smooth));
    return false;
  }
  std::vector<Vector2> p = nodeList;
  p.reserve(p.size() + 2);
  // Closes the loop unless the caller already repeated the first node; a second copy would add an
  // interval of zero length.
  if (!SameNode(p.front(), p.back())) p.push_back(p.front());
  // Runs the ribbon 0.05 past its start along the first edge, so its end overlaps its beginning.
  // Nodes A, B, C become A, B, C, A and this extra point: 4 intervals, or 4 * smooth + 1 curve
  // points.
  p.push_back(p[0] + (p[1] - p[0]).normalized() * 0.05f);
  // Sampled as an open curve because the closing point is already in p.
  const auto curve = CalculateCurve(p, smooth, false);
  const auto sides = GetVertices(curve, width * 0.5f);
  auto uv = GetVerticesUV(curve);

  std::vector<Vector3> vertices;
  vertices.reserve(sides.size());
  // Node y becomes world z, which lays the ribbon flat at y = 0.
  for (const auto& s : sides) vertices.push_back({s.x, 0, s.y});
  std::vector<int> triangles;
  // Each of the n curve points has 2 vertices, and 6 * (n - 1) indices equal 3 * 2n - 6. At least
  // 3 curve points exist here, so the unsigned subtraction cannot wrap.
  triangles.reserve(vertices.size() * 3 - 6);
  for (size_t k = 0; k + 1 < curve.size(); ++k) {
    const int j = static_cast<int>(2 * k);
    // Even indices are left, odd ones right. The winding makes the cross product of each
    // triangle's first two edges point along +y.
    triangles.insert(triangles.end(), {j, j + 2, j + 1, j + 1, j + 2, j + 3});
  }
  auto mf = meshFilter.lock();
  if (!mf) errors::NullReference("CurveMeshBuilder.BuildMesh: the object has no mesh filter");
  auto mesh = OwnMesh(mf);
  // The old triangles must go before the vertices change, as they could refer past the end of a
  // shorter list.
  mesh->Clear();
  mesh->setVertices(std::move(vertices));
  mesh->setTriangles(triangles);
  mesh->setUv(std::move(uv));
  mesh->RecalculateNormals();
  // Exports after the mesh is complete. The result is ignored on purpose: MeshToFile logs its own
  // failure and the build still returns true.
  if (isExporter) ObjExporter::MeshToFile(mf, FileUtils::PersistentDataPath(exporterName + ".obj", false), 1);
  return true;
}

std::vector<Vector2> CurveMeshBuilder::CalculateCurve(const std::vector<Vector2>& points, int32_t smooth,
                                                      bool curveClose) {
  std::vector<Vector2> out;
  const int count = static_cast<int>(points.size());
  // An open list of count points has count - 1 intervals; a closed one has one more, leading from
  // the last point back to the first.
  const int n = curveClose ? count : count - 1;
  if (n <= 0 || smooth < 0) return out;
  out.reserve(static_cast<size_t>(n) * static_cast<size_t>(smooth) + 1);
  const float step = smooth > 0 ? 1.0f / static_cast<float>(smooth) : 0.0f;
  for (int i = 0; i < n; ++i) {
    const Vector2& p1 = points[i];
    int i2 = i + 1, i3 = i + 2;
    Vector2 p0, p2, p3;
    if (curveClose) {
      // With 4 closed points, interval 3 runs from point 3 to point 0, with points 2 and 1 as
      // outer neighbours.
      if (i2 >= count) i2 -= count;
      if (i3 >= count) i3 -= count;
      p0 = i == 0 ? points[n - 1] : points[i - 1];
      p2 = points[i2];
      p3 = points[i3];
    } else {
      // At an open end the missing neighbour is replaced by the end point itself, so no point
      // outside the list is read.
      p0 = i == 0 ? p1 : points[i - 1];
      p2 = points[i2];
      p3 = i3 < count ? points[i3] : p2;
    }
    // Coefficients of p1 + a1 t + a2 t² + a3 t³, which is p1 at t = 0 and p2 at t = 1. On one axis
    // with p0 = p1 = 0, p2 = 1 and p3 = 2 they are 0.5, 1 and -0.5, so t = 0.5 gives 0.4375.
    const Vector2 a1 = (p2 - p0) * 0.5f;
    const Vector2 a2 = p0 - p1 * 2.5f + p2 * 2.0f - p3 * 0.5f;
    const Vector2 a3 = (-p0 + p1 * 3.0f - p2 * 3.0f + p3) * 0.5f;
    float t = 0;
    // t is summed step by step, so the last sample can miss the node by a rounding error. With
    // smooth = 1 only the nodes themselves are sampled.
    for (int s = 0; s <= smooth; ++s, t += step) {
      // The start of a later interval is the end of the one before. Emitting it twice would make a
      // segment without direction, and GetVertices could not offset it.
      if (i > 0 && s == 0) continue;
      out.push_back(p1 + (a1 + (a2 + a3 * t) * t) * t);
    }
  }
  return out;
}

std::vector<CurveMeshBuilder::CurveSegment2D> CurveMeshBuilder::GetSegments(const std::vector<Vector2>& points) {
  std::vector<CurveSegment2D> segs;
  if (points.size() < 2) return segs;
  segs.reserve(points.size() - 1);
  for (size_t k = 0; k + 1 < points.size(); ++k) segs.push_back({points[k], points[k + 1]});
  return segs;
}

// Shifts each segment sideways by expands to both sides, then joins neighbouring copies where
// their lines cross. For (0,0), (1,0), (1,1) and expands 0.1 the corner gives left (0.9, 0.1) and
// right (1.1, -0.1), keeping the full width around the bend.
std::vector<Vector2> CurveMeshBuilder::GetVertices(const std::vector<Vector2>& points, float expands) {
  const auto segs = GetSegments(points);
  std::vector<Vector2> out;
  if (segs.empty()) return out;
  std::vector<CurveSegment2D> left, right;
  left.reserve(segs.size());
  right.reserve(segs.size());
  for (const auto& s : segs) {
    const Vector2 d = s.SegmentVector();
    // The direction turned 90° counterclockwise, so plus m is the left side when looking along the
    // curve.
    const Vector2 m = Vector2(-d.y, d.x).normalized() * expands;
    left.push_back({s.point1 + m, s.point2 + m});
    right.push_back({s.point1 - m, s.point2 - m});
  }
  // Computed once for all joints, so the lambda needs no trigonometry per vertex.
  const float sinLimit = std::sin(0.1f * engine::kDeg2Rad);
  auto side = [sinLimit](const std::vector<CurveSegment2D>& copies, size_t k) {
    if (k == 0) return copies[0].point1;
    if (k == copies.size()) return copies.back().point2;
    Vector2 x;
    // Nearly straight joints and near reversals have no stable crossing, since the divisor
    // approaches zero. The start of the next copy is used instead.
    return Intersect(copies[k - 1], copies[k], x, sinLimit) ? x : copies[k].point1;
  };
  out.reserve(2 * points.size());
  for (size_t k = 0; k <= segs.size(); ++k) {
    out.push_back(side(left, k));
    out.push_back(side(right, k));
  }
  return out;
}

std::vector<Vector2> CurveMeshBuilder::GetVerticesUV(const std::vector<Vector2>& points) const {
  std::vector<Vector2> out;
  out.reserve(points.size() * 2);
  // The polyline length up to each point, then u from it.
  std::vector<float> upTo(points.size(), 0.0f);
  // A running sum keeps this linear in the number of points.
  for (size_t k = 1; k < points.size(); ++k) upTo[k] = upTo[k - 1] + Vector2::Distance(points[k - 1], points[k]);
  const float total = points.empty() ? 0.0f : upTo.back();
  for (size_t k = 0; k < points.size(); ++k) {
    const float along = upTo[k];
    float u;
    if (k == 0) u = 0;
    else if (k + 1 == points.size()) u = uvTiling;
    else u = uvTiling * along / total;
    // Left gets v = 1 and right v = 0, in the order GetVertices emits them.
    out.push_back({u, 1});
    out.push_back({u, 0});
  }
  return out;
}

bool CurveMeshBuilder::TryCalculateLinesIntersection(const CurveSegment2D& segment1, const CurveSegment2D& segment2,
                                                     Vector2& intersection, float angleLimit) {
  // angleLimit is in degrees and must stay between 0 and 90, because the sine test cannot tell
  // 120° from 60°.
  return Intersect(segment1, segment2, intersection, std::sin(angleLimit * engine::kDeg2Rad));
}

// ---- ObjExporter ---------------------------------------------------------------------------------

std::string ObjExporter::MeshToString(const std::shared_ptr<engine::MeshFilter>& mf, const Vector3& scale) {
  if (!mf) errors::NullReference();
  auto mesh = mf->mesh();
  const std::string name = mf->gameObject()->name();
  const auto& vs = mesh->vertices();
  const auto& uvs = mesh->uv();
  std::vector<std::vector<int>> subs;
  size_t indices = 0;
  for (int k = 0; k < mesh->subMeshCount(); ++k) {
    subs.push_back(mesh->GetTriangles(k));
    indices += subs.back().size();
  }
  // Vertices used by the second submesh keep their raw uvs; the others get the material's tiling
  // baked in. The flags are sized by vertex and looked up by uv index, so there must not be more
  // uvs than vertices.
  std::vector<bool> logo(vs.size(), false);
  if (subs.size() > 1)
    for (int i : subs[1]) logo[static_cast<size_t>(i)] = true;
  // The "_MainTex" scale and offset of the object's renderer material, read when first needed.
  bool haveTex = false;
  Vector2 texScale(1, 1), texOffset(0, 0);

  // Written into a buffer sized for the longest text (a float takes at most 15 characters, an
  // index at most 11), then cut to what was written.
  std::string out;
  // Room per line: a vertex needs at most 50 characters of its 52, a uv 35 of 36, a face 74 of 76.
  // put copies without a bounds check, so longer or additional text needs these figures raised.
  out.resize(32 + name.size() + vs.size() * 52 + uvs.size() * 36 + subs.size() * 26 + indices / 3 * 76);
  char* p = out.data();
  char* const end = out.data() + out.size();
  auto put = [&p](std::string_view text) {
    std::memcpy(p, text.data(), text.size());
    p += text.size();
  };
  auto num = [&p, end](float v) { p = std::to_chars(p, end, v).ptr; };
  auto index = [&p, end](int v) { p = std::to_chars(p, end, v).ptr; };
  put("mtllib design.mtl\ng ");
  put(name);
  *p++ = '\n';
  for (const auto& v : vs) {
    put("v ");
    num(scale.x * v.x);
    *p++ = ' ';
    // y and z are swapped, which turns the ground plane x/z into x/y. scale.y therefore applies to
    // the mesh's z and scale.z to its y.
    num(scale.y * v.z);
    *p++ = ' ';
    num(scale.z * v.y);
    *p++ = '\n';
  }
  *p++ = '\n';
  for (size_t i = 0; i < uvs.size(); ++i) {
    Vector2 uv = uvs[i];
    if (!logo[i]) {
      // The material is looked up only once a uv needs it, so a mesh without such uvs exports even
      // when its renderer has none.
      if (!haveTex) {
        auto r = mf->gameObject()->GetComponent<engine::Renderer>();
        auto mat = r ? r->sharedMaterial() : nullptr;
        if (!mat) errors::NullReference("ObjExporter.MeshToString: the object's renderer has no material");
        texScale = mat->GetTextureScale("_MainTex");
        texOffset = mat->GetTextureOffset("_MainTex");
        haveTex = true;
      }
      // For example, u = 0.5 with scale 2 and offset 0.25 is written as 1.25.
      uv = Vector2(uv.x * texScale.x + texOffset.x, uv.y * texScale.y + texOffset.y);
    }
    put("vt ");
    num(uv.x);
    *p++ = ' ';
    num(uv.y);
    *p++ = '\n';
  }
  for (size_t k = 0; k < subs.size(); ++k) {
    *p++ = '\n';
    if (k == 0) put("usemtl Material_design\n");
    else if (k == 1) put("usemtl Material_logo\n");
    const auto& tris = subs[k];
    for (size_t t = 0; t + 2 < tris.size(); t += 3) {
      *p++ = 'f';
      for (int c = 0; c < 3; ++c) {
        *p++ = ' ';
        // OBJ counts from 1, and position and uv share one index: triangle 0, 2, 1 becomes "f 1/1
        // 3/3 2/2".
        index(tris[t + c] + 1);
        *p++ = '/';
        index(tris[t + c] + 1);
      }
      *p++ = '\n';
    }
  }
  out.resize(static_cast<size_t>(p - out.data()));
  return out;
}

bool ObjExporter::MeshToFile(const std::shared_ptr<engine::MeshFilter>& mf, const std::string& filename, float scale) {
  // Negating x together with the y/z swap amounts to a rotation, so the triangles keep their
  // winding. At scale 1 the vertex (1, 0, 2) is written as "v -1 2 0".
  const std::string text = MeshToString(mf, Vector3(-scale, scale, scale));
  std::string why;
  // Replaced whole (never a half-written file), without waiting for the device: an export is
  // a file to look at, not state the game reads back.
  if (ShareUtils::WriteFileReplacing(filename, text, &why, false)) return true;
  GameUtils::LogError("ObjExporter.MeshToFile: cannot write " + filename + ": " + why);
  return false;
}

// ---- MeshUtils -------------------------------------------------------------------------------------

void MeshUtils::CreateMesh(const std::shared_ptr<engine::MeshFilter>& filter, float width, float height,
                           int32_t segmentWidth, int32_t segmentHeight) {
  // Checked before the null test, so bad counts are logged even without a holder. It also keeps
  // zero out of the divisions below.
  if (segmentWidth < 1 || segmentHeight < 1) {
    GameUtils::LogError("MeshUtils.CreateMesh: segment counts must be at least 1, not " + std::to_string(segmentWidth) +
                        " x " + std::to_string(segmentHeight));
    return;
  }
  if (!filter) return;
  auto mesh = OwnMesh(filter);
  // Each row has one more vertex than segments, and vertex (r, c) sits at r * cols + c. The flag's
  // 1 x 10 segments give 2 columns, 11 rows, 22 vertices and 60 indices.
  const int cols = segmentWidth + 1;
  const size_t count = static_cast<size_t>(cols) * static_cast<size_t>(segmentHeight + 1);
  std::vector<Vector3> v;
  std::vector<Vector2> uv;
  v.reserve(count);
  uv.reserve(count);
  const float sw = static_cast<float>(segmentWidth), sh = static_cast<float>(segmentHeight);
  for (int r = 0; r <= segmentHeight; ++r)
    for (int c = 0; c < cols; ++c) {
      v.push_back({width / sw * static_cast<float>(c), 0, height / sh * static_cast<float>(r)});
      uv.push_back({static_cast<float>(c) / sw, static_cast<float>(r) / sh});
    }
  std::vector<int> t;
  t.reserve(static_cast<size_t>(segmentWidth) * static_cast<size_t>(segmentHeight) * 6);
  for (int r = 0; r < segmentHeight; ++r)
    for (int c = 0; c < segmentWidth; ++c) {
      // b is the quad's near left corner and top the vertex one row further along z. With 2
      // columns, row 1 has b = 2 and top = 4.
      const int b = r * cols + c, top = (r + 1) * cols + c;
      t.insert(t.end(), {b, top + 1, b + 1, b, top, top + 1});
    }
  Assign(*mesh, std::move(v), std::move(uv), t);
}

void MeshUtils::CreateMapLineMesh(const std::shared_ptr<engine::MeshFilter>& filter, float tileWidth, float tileHeight,
                                  int32_t tileNum) {
  if (tileNum < 0) {
    GameUtils::LogError("MeshUtils.CreateMapLineMesh: tileNum must not be negative, not " + std::to_string(tileNum));
    return;
  }
  // A null holder raises an error here, whereas RefreshMapLineMesh returns quietly.
  if (!filter) errors::NullReference();
  BuildMapLine(*OwnMesh(filter), tileWidth, tileHeight, tileNum);
}

void MeshUtils::RefreshMapLineMesh(const std::shared_ptr<engine::MeshFilter>& filter, float tileWidth,
                                   float tileHeight, int32_t tileNum) {
  if (tileNum < 0) {
    GameUtils::LogError("MeshUtils.RefreshMapLineMesh: tileNum must not be negative, not " + std::to_string(tileNum));
    return;
  }
  // sharedMesh is tested first, so a refresh never creates a mesh for a holder without one.
  if (!filter || !filter->sharedMesh()) return;
  BuildMapLine(*filter->mesh(), tileWidth, tileHeight, tileNum);
}

// ---- FlagWave ----------------------------------------------------------------------------------------

void FlagWave::Awake() {
  meshFilter = gameObject()->GetComponent<engine::MeshFilter>();
  meshRenderer = gameObject()->GetComponent<engine::MeshRenderer>();
  // These must match the segments passed below plus one each, 1 + 1 and 10 + 1, because Update
  // derives rows from them.
  sWidth = 2;
  sHeight = 11;
  MeshUtils::CreateMesh(meshFilter.lock(), 0.72f, 0.8f, 1, 10);
}

void FlagWave::Update() {
  auto mesh = meshFilter->mesh();
  wave_.assign(mesh->vertices().begin(), mesh->vertices().end());
  // floor(0.7 * 11) is 7, so rows 8 to 10 stay still.
  const float lastRow = std::floor(0.7f * sHeight);
  const float time = engine::Time::time();
  for (size_t i = 0; i < wave_.size(); ++i) {
    const float row = std::floor(static_cast<float>(i) / sWidth);
    // Vertices are stored row by row, so the first one past the limit ends the work: index 15 is
    // row 7 and moves, index 16 is row 8 and stops the loop.
    if (row > lastRow) break;
    // y is set outright from the time, so nothing accumulates between frames, and both vertices of
    // a row move together. The factor 100 shifts the phase by about 0.53 radians per row once
    // whole turns are removed; the motion repeats about every 2.1 seconds.
    wave_[i].y = 0.03f * std::sin(wave_[i].z + 3 * time + 100 * (sHeight - row));
  }
  mesh->setVertices(wave_);
  mesh->RecalculateNormals();
  mesh->RecalculateBounds();
}

void FlagWave::SetFlag(const std::shared_ptr<engine::Texture>& flagBgTex, const std::shared_ptr<engine::Texture>& flagTex) {
  auto mat = meshRenderer->material();
  if (!mat) errors::NullReference("FlagWave.SetFlag: the flag's renderer has no material");
  mat->SetTexture("_FlagBgTex", flagBgTex);
  mat->SetTexture("_FlagTex", flagTex);
}

void FlagWave::SetFlag(const std::shared_ptr<engine::Texture>& flagTex) {
  auto mat = meshRenderer->material();
  if (!mat) errors::NullReference("FlagWave.SetFlag: the flag's renderer has no material");
  // "_FlagTex" is left alone and keeps whatever an earlier two-texture call put there.
  mat->SetTexture("_FlagBgTex", flagTex);
}
