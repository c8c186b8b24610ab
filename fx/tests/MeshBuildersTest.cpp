// Run-time meshes: the Catmull-Rom ribbon (closing, overshoot, sampling, mitres, arc-length
// UVs, refused counts), its OBJ text and file, the segmented plane, the march-line strip in
// both forms, the waving flag cloth and the Lua glue of the builders.
#include "fx/MeshBuilders.h"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "engine/lua/LuaState.h"
#include "engine/luaglue/BindingSets.h"
#include "engine/object/GameObject.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/Texture.h"
#include "engine/runtime/Application.h"
#include "engine/runtime/Log.h"
#include "engine/runtime/PlayerPrefs.h"
#include "engine/runtime/Time.h"
#include "fx/FxBindings.h"
#include "fx/tests/FxTestSupport.h"

namespace {

namespace fs = std::filesystem;
using engine::Mesh;
using engine::MeshFilter;
using engine::Vector2;
using engine::Vector3;

using fxtest::ExpectNear;

// Cuts an index list down to its first two triangles. Taking the smaller of 6 and the size keeps
// the iterator within a shorter or empty list.
std::vector<int> First6(const std::vector<int>& t) { return {t.begin(), t.begin() + std::min<size_t>(6, t.size())}; }

// Fixture for the mesh tests. Each test gets its own folder for exported files, removed again in
// TearDown, and Ribbon() supplies an object that is ready to build.
class MeshBuildersTest : public fxtest::FxTest {
 protected:
  void SetUp() override {
    FxTest::SetUp();
    // The random number in the name keeps test processes that run at the same time out of each
    // other's folders.
    dir = fs::temp_directory_path() / ("meshbuilders_" + std::to_string(std::random_device{}()));
    fs::create_directories(dir);
  }
  void TearDown() override {
    FxTest::TearDown();
    std::error_code ec;
    // The overload with an error code does not throw, so a folder that can't be removed does not
    // fail the test.
    fs::remove_all(dir, ec);
  }
  // An object with a mesh filter, a renderer with a material and a ribbon builder.
  std::shared_ptr<CurveMeshBuilder> Ribbon(const std::string& name = "Ribbon") {
    auto go = engine::GameObject::Create(name);
    go->AddComponent<MeshFilter>();
    go->AddComponent<engine::MeshRenderer>()->setSharedMaterial(std::make_shared<engine::Material>("Ribbon", "Unlit/Texture"));
    return go->AddComponent<CurveMeshBuilder>();
  }
  std::shared_ptr<Mesh> MeshOf(const std::shared_ptr<engine::Component>& c) {
    // Reads the shared mesh, so tests look at the very object the builder writes to and not at a
    // copy.
    return c->gameObject()->GetComponent<MeshFilter>()->sharedMesh();
  }
  std::string ReadFile(const fs::path& p) {
    // Binary mode keeps line endings as they are on disk, so the text can be compared character by
    // character.
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }

  fs::path dir;
};

// ---- the ribbon -------------------------------------------------------------------------------

TEST_F(MeshBuildersTest, TheRibbonClosesItsLoopOnceAndRunsPastItsStart) {
  struct Case {
    std::vector<Vector2> nodes;
    int smooth;
    size_t points;
  } cases[] = {
      {{{0, 0}, {1, 0}}, 1, 4},                  // closed back to (0,0), then (0.05,0)
      {{{0, 0}, {1, 0}, {1, 1}, {0, 0}}, 1, 5},  // already closed: only the overshoot
      {{{0, 0}, {1, 0}, {1, 1}}, 2, 9},          // 4 intervals of 2 steps
  };
  for (const auto& c : cases) {
    auto b = Ribbon();
    b->AddNodeList(c.nodes);
    b->smooth = c.smooth;
    ASSERT_TRUE(b->BuildMesh());
    auto mesh = MeshOf(b);
    // Every curve point yields a left and a right vertex, and every gap between two points yields
    // two triangles, hence 6 * (points - 1) indices.
    EXPECT_EQ(mesh->vertexCount(), static_cast<int>(2 * c.points)) << c.nodes.size();
    EXPECT_EQ(mesh->triangles().size(), 6 * c.points - 6) << c.nodes.size();
    EXPECT_EQ(mesh->uv().size(), 2 * c.points);
  }
  // Two nodes: the last curve point is the 0.05 overshoot, the triangles pair the sides.
  auto b = Ribbon();
  b->AddNodeList({{0, 0}, {1, 0}});
  ASSERT_TRUE(b->BuildMesh());
  auto mesh = MeshOf(b);
  const auto& v = mesh->vertices();
  // Point i owns vertices 2i (left) and 2i + 1 (right), so 6 and 7 belong to the fourth point, the
  // overshoot.
  EXPECT_NEAR(v[6].x, 0.05f, 1e-6);
  EXPECT_NEAR(v[6].z, 0.05f, 1e-6);   // left side at +half width
  EXPECT_NEAR(v[7].z, -0.05f, 1e-6);  // right side
  // The 2D nodes are laid on the ground: their second coordinate becomes z, and y stays 0.
  for (const auto& p : v) EXPECT_EQ(p.y, 0);
  const std::vector<int> first = {0, 2, 1, 1, 2, 3};
  EXPECT_EQ(First6(mesh->triangles()), first);
  EXPECT_EQ(mesh->triangles().size(), 18u);
}

TEST_F(MeshBuildersTest, CatmullRomSamplingPassesThroughTheNodes) {
  const std::vector<Vector2> p = {{0, 0}, {2, 1}, {3, 4}, {5, 4}};
  auto open = CurveMeshBuilder::CalculateCurve(p, 4, false);
  ASSERT_EQ(open.size(), 13u);  // 3 intervals x 4 + 1
  // With 4 steps per interval, every fourth sample has to fall on a node.
  for (size_t i = 0; i < p.size(); ++i) ExpectNear(open[4 * i], p[i], 1e-4f);
  auto closed = CurveMeshBuilder::CalculateCurve(p, 2, true);
  ASSERT_EQ(closed.size(), 9u);  // 4 intervals, the last back to the first node
  ExpectNear(closed.back(), p[0], 1e-4f);
  EXPECT_EQ(CurveMeshBuilder::CalculateCurve(p, 1, false), p);  // smooth 1 is the polyline
  // A single node has no interval to sample, so the result is empty instead of one point.
  EXPECT_TRUE(CurveMeshBuilder::CalculateCurve({{1, 1}}, 3, false).empty());
  // A sample between nodes: the standard Catmull-Rom midpoint of the second interval.
  const Vector2 mid = (p[1] + p[2]) * 0.5625f - (p[0] + p[3]) * 0.0625f;
  ExpectNear(open[6], mid, 1e-4f);
}

// The segments are treated as endless lines, so a crossing outside both still counts: y = 0 and y
// = 1 + 0.05x meet at x = -20. Lines within 0.1 degrees of parallel, in the same or opposite
// direction, are refused, as their crossing would lie extremely far away.
TEST_F(MeshBuildersTest, OffsetLinesMeetInAMitreUnlessNearlyParallel) {
  using Seg = CurveMeshBuilder::CurveSegment2D;
  struct Case {
    Seg a, b;
    bool hit;
    Vector2 at;
  } cases[] = {
      {{{0, 1}, {2, 1}}, {{1, 0}, {1, 3}}, true, {1, 1}},                    // perpendicular
      {{{0, 0}, {1, 1}}, {{2, 0}, {1, 1}}, true, {1, 1}},                    // 90° the other way
      {{{0, 0}, {1, 0}}, {{0, 1}, {1, 1}}, false, {0, 0}},                   // parallel: c = 0
      {{{0, 0}, {1, 0}}, {{0, 1}, {1000, 1.5f}}, false, {0, 0}},             // 0.03° apart
      {{{0, 0}, {1, 0}}, {{0, 1}, {-1000, 1.5f}}, false, {0, 0}},            // 179.97°
      {{{0, 0}, {1, 0}}, {{0, 1}, {10, 1.5f}}, true, {-20, 0}},              // 2.9°: still a mitre
  };
  for (const auto& c : cases) {
    // Starts at a value no case expects. On a miss the result must be (0, 0), so this also shows
    // that the output is cleared and not left alone.
    Vector2 x(9, 9);
    EXPECT_EQ(CurveMeshBuilder::TryCalculateLinesIntersection(c.a, c.b, x, 0.1f), c.hit) << c.at.x;
    ExpectNear(x, c.at, 1e-3f);
  }
  // A right-angle turn of width 2: the inner and outer corners are the mitre points.
  auto corner = CurveMeshBuilder::GetVertices({{0, 0}, {2, 0}, {2, 2}}, 1);
  ASSERT_EQ(corner.size(), 6u);
  ExpectNear(corner[2], {1, 1});   // left (inner)
  ExpectNear(corner[3], {3, -1});  // right (outer)
  // Nearly straight (within 0.1°): the second segment's own offset start, no mitre.
  auto straight = CurveMeshBuilder::GetVertices({{0, 0}, {1, 0}, {2001, 1}}, 1);
  // The second segment runs along (2000, 1), so its left normal is (-1, 2000) scaled to length 1,
  // added to the shared node.
  ExpectNear(straight[2], Vector2(1, 0) + Vector2(-1, 2000).normalized());
}

TEST_F(MeshBuildersTest, TextureCoordinatesFollowTheArcLength) {
  auto b = Ribbon();
  b->uvTiling = 2;
  // The pieces are 1, 2 and 1 long, 4 in all. With a tiling of 2 the node at distance 3 gets u = 2
  // * 3 / 4 = 1.5, so the texture does not stretch on longer pieces. The left side has v = 1 and
  // the right side 0.
  auto uv = b->GetVerticesUV({{0, 0}, {1, 0}, {3, 0}, {3, 1}});
  const float u[] = {0, 0.5f, 1.5f, 2};
  ASSERT_EQ(uv.size(), 8u);
  for (int i = 0; i < 4; ++i) {
    ExpectNear(uv[2 * i], {u[i], 1});
    ExpectNear(uv[2 * i + 1], {u[i], 0});
  }
}

TEST_F(MeshBuildersTest, RefusedBuildsKeepThePreviousMesh) {
  engine::LogCapture log;
  auto b = Ribbon();
  b->AddNodeList({{0, 0}, {1, 0}});
  ASSERT_TRUE(b->BuildMesh());
  // Declared without a reference, so this is a copy that later builds can't change.
  const auto before = MeshOf(b)->vertices();
  for (int smooth : {0, -3}) {
    b->smooth = smooth;
    EXPECT_FALSE(b->BuildMesh()) << smooth;
    EXPECT_EQ(MeshOf(b)->vertices(), before);
  }
  // One error for each of the two bad smooth values. The same count at the end shows that too few
  // nodes are refused silently.
  EXPECT_EQ(log.Count(engine::LogType::Error), 2u);
  b->smooth = 1;
  b->Remove(1);
  EXPECT_FALSE(b->BuildMesh());  // one node: no error, nothing built
  EXPECT_EQ(MeshOf(b)->vertices(), before);
  EXPECT_EQ(log.Count(engine::LogType::Error), 2u);
}

TEST_F(MeshBuildersTest, NodesAreInsertedRemovedAndCleared) {
  auto b = Ribbon();
  EXPECT_FALSE(b->IsUsed());
  // An index of -1 appends. An index equal to the current size is also valid and appends, as the
  // third call shows, while anything beyond the size raises.
  b->AddNode({1, 1}, -1);
  b->AddNode({0, 0}, 0);
  b->AddNode({2, 2}, 2);
  EXPECT_EQ(b->nodeList, (std::vector<Vector2>{{0, 0}, {1, 1}, {2, 2}}));
  EXPECT_THROW(b->AddNode({5, 5}, 4), ScriptError);
  // For removal the limit is one lower: with three nodes the last valid index is 2.
  EXPECT_THROW(b->Remove(3), ScriptError);
  b->Remove(1);
  EXPECT_EQ(b->nodeList, (std::vector<Vector2>{{0, 0}, {2, 2}}));
  EXPECT_TRUE(b->IsUsed());
  auto mat = std::make_shared<engine::Material>("Road", "Unlit/Color");
  b->SetRender(mat);
  EXPECT_EQ(b->gameObject()->GetComponent<engine::MeshRenderer>()->sharedMaterial(), mat);
  b->Clear();
  EXPECT_FALSE(b->IsUsed());
  // Clear also switches the object off, so an emptied ribbon does not go on showing its old mesh.
  EXPECT_FALSE(b->gameObject()->activeSelf());
}

// ---- OBJ export -------------------------------------------------------------------------------

TEST_F(MeshBuildersTest, TheObjTextOfOneTriangle) {
  auto go = engine::GameObject::Create("Design");
  auto mf = go->AddComponent<MeshFilter>();
  auto mat = std::make_shared<engine::Material>("Design", "Unlit/Texture");
  mat->SetTextureScale("_MainTex", {2, 3});
  mat->SetTextureOffset("_MainTex", {0.5f, 0.25f});
  go->AddComponent<engine::MeshRenderer>()->setSharedMaterial(mat);
  auto mesh = std::make_shared<Mesh>();
  mesh->setVertices({{1, 2, 3}, {-4, 0.5f, 6}, {0, 0, -1.25f}});
  mesh->setUv({{0, 0}, {1, 0}, {0.5f, 1}});
  mesh->setTriangles({0, 1, 2});
  mf->setMesh(mesh);
  // Each vertex is scaled and written as x, z, y, so (1, 2, 3) with x scaled by -1 becomes -1 3 2.
  // The "-0" comes from multiplying 0 by -1 and belongs to the text. UVs become uv * scale +
  // offset, such as 0.5 * 2 + 0.5 = 1.5 and 1 * 3 + 0.25 = 3.25. Face indices start at 1.
  const std::string expected =
      "mtllib design.mtl\n"
      "g Design\n"
      "v -1 3 2\n"
      "v 4 6 0.5\n"
      "v -0 -1.25 0\n"
      "\n"
      "vt 0.5 0.25\n"
      "vt 2.5 0.25\n"
      "vt 1.5 3.25\n"
      "\n"
      "usemtl Material_design\n"
      "f 1/1 2/2 3/3\n";
  EXPECT_EQ(ObjExporter::MeshToString(mf, {-1, 1, 1}), expected);

  // The file holds the same text with the scale (-s, s, s); it is replaced whole.
  const auto path = dir / "design.obj";
  {
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // the export replaces the file.
    std::ofstream(path) << "an older and much longer export that must not survive the new one\n";
  }
  EXPECT_TRUE(ObjExporter::MeshToFile(mf, path.string(), 1));
  EXPECT_EQ(ReadFile(path), expected);
  // The export must not leave its temporary file next to the finished one.
  EXPECT_FALSE(fs::exists(path.string() + ".tmp"));
}

TEST_F(MeshBuildersTest, TheLogoSubmeshKeepsItsRawCoordinatesAndLaterSubmeshesHaveNoMaterialLine) {
  auto go = engine::GameObject::Create("Badge");
  auto mf = go->AddComponent<MeshFilter>();
  auto mat = std::make_shared<engine::Material>("Badge", "Unlit/Texture");
  mat->SetTextureScale("_MainTex", {2, 2});
  go->AddComponent<engine::MeshRenderer>()->setSharedMaterial(mat);
  auto mesh = std::make_shared<Mesh>();
  mesh->setVertices({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}});
  mesh->setUv({{0.25f, 0.25f}, {0.25f, 0.25f}, {0.25f, 0.25f}, {0.25f, 0.25f}});
  mesh->setSubMeshCount(3);
  mesh->SetTriangles({0, 1, 2}, 0);
  mesh->SetTriangles({1, 3, 2}, 1);
  mesh->SetTriangles({0, 3, 1}, 2);
  mf->setMesh(mesh);
  const std::string text = ObjExporter::MeshToString(mf, {1, 1, 1});
  const std::string tail =
      "vt 0.5 0.5\n"
      "vt 0.25 0.25\n"
      "vt 0.25 0.25\n"
      "vt 0.25 0.25\n"
      "\n"
      "usemtl Material_design\n"
      "f 1/1 2/2 3/3\n"
      "\n"
      "usemtl Material_logo\n"
      "f 2/2 4/4 3/3\n"
      "\n"
      "f 1/1 4/4 2/2\n";
  // Guards the subtraction in the next line: with a shorter text the unsigned result would wrap
  // round and substr would throw.
  ASSERT_GE(text.size(), tail.size());
  EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
}

TEST_F(MeshBuildersTest, AnExportThatCannotBeWrittenIsLoggedAndTheBuildStillCounts) {
  engine::ApplicationConfig cfg;
  // The builder writes its export under the persistent folder, so this has to be configured before
  // the first build with isExporter set.
  cfg.persistentFolder = dir.string();
  engine::Application::Configure(cfg);
  auto b = Ribbon("Road");
  b->AddNodeList({{0, 0}, {1, 0}, {1, 1}});
  b->isExporter = true;
  b->exporterName = "road";
  ASSERT_TRUE(b->BuildMesh());
  const std::string text = ReadFile(dir / "road.obj");
  // rfind with position 0 can only match at the very start, so this is a test for the prefix. The
  // group carries the object's name, while the material library name stays fixed.
  EXPECT_EQ(text.rfind("mtllib design.mtl\ng Road\nv ", 0), 0u);
  EXPECT_EQ(text, ObjExporter::MeshToString(b->gameObject()->GetComponent<MeshFilter>(), {-1, 1, 1}));

  // A plain file where the export's folder should be.
  { std::ofstream(dir / "blocked") << "x"; }
  engine::LogCapture log;
  // "blocked" is a plain file, so a folder of that name can't be used and the write must fail. The
  // build itself still succeeds and reports true.
  b->exporterName = "blocked/road";
  EXPECT_TRUE(b->BuildMesh());
  EXPECT_EQ(log.Count(engine::LogType::Error), 1u);
  EXPECT_EQ(log.CountContaining("blocked/road.obj"), 1u);
  // Three nodes, the closing point and the overshoot make 5 curve points, hence 10 vertices.
  EXPECT_EQ(MeshOf(b)->vertexCount(), 10);
  // Called directly, the exporter reports the same kind of failure through its return value.
  EXPECT_FALSE(ObjExporter::MeshToFile(b->gameObject()->GetComponent<MeshFilter>(), (dir / "blocked" / "x.obj").string(), 1));
}

// ---- plane and march line -----------------------------------------------------------------------

TEST_F(MeshBuildersTest, TheSegmentedPlaneAndItsRefusedCounts) {
  auto go = engine::GameObject::Create("Cloth");
  auto mf = go->AddComponent<MeshFilter>();
  // A grid of 1 by 10 cells has 2 * 11 = 22 vertices and 10 * 6 = 60 indices. Vertices run along x
  // first, so number 3 is the right end of the second row, at z = 0.8 / 10 = 0.08.
  MeshUtils::CreateMesh(mf, 0.72f, 0.8f, 1, 10);
  auto mesh = mf->sharedMesh();
  ASSERT_TRUE(mesh);
  EXPECT_EQ(mesh->vertexCount(), 22);
  EXPECT_EQ(mesh->triangles().size(), 60u);
  EXPECT_EQ(mesh->vertices()[3].x, 0.72f);
  EXPECT_NEAR(mesh->vertices()[3].z, 0.08f, 1e-6);
  ExpectNear(mesh->uv()[21], {1, 1});
  ExpectNear(mesh->uv()[2], {0, 0.1f});
  EXPECT_EQ(First6(mesh->triangles()),
            (std::vector<int>{0, 3, 1, 0, 2, 3}));
  EXPECT_EQ(mesh->normals().size(), 22u);
  // A smaller plane into the same mesh.
  MeshUtils::CreateMesh(mf, 1, 1, 2, 1);
  // The pointer fetched earlier shows the new size, so the plane was written into the existing
  // mesh and no new one was attached.
  EXPECT_EQ(mesh->vertexCount(), 6);
  EXPECT_EQ(mesh->triangles().size(), 12u);

  engine::LogCapture log;
  const auto before = mesh->vertices();
  // Both counts must be at least 1. Each bad pair logs one error and leaves the mesh as it was.
  for (auto [w, h] : {std::pair{0, 10}, {1, 0}, {-1, 5}}) {
    MeshUtils::CreateMesh(mf, 1, 1, w, h);
    EXPECT_EQ(mesh->vertices(), before) << w << "x" << h;
  }
  EXPECT_EQ(log.Count(engine::LogType::Error), 3u);
  MeshUtils::CreateMesh(nullptr, 1, 1, 1, 1);  // no holder: nothing
}

// A preference of 0 draws one quad for the whole line; other values, here 1 and 7, use a strip of
// cells. The strip has 2 * (tiles + 1) vertices and 6 * tiles indices, so 3 tiles give 8 and 18,
// and 0 tiles leave 2 vertices and no triangle.
TEST_F(MeshBuildersTest, TheMarchLineFollowsThePreference) {
  struct Case {
    int pref, tiles, vertices, indices;
    float length;
  } cases[] = {{0, 3, 4, 6, 3}, {0, 0, 4, 6, 0}, {1, 3, 8, 18, 3}, {1, 0, 2, 0, 0}, {7, 2, 6, 12, 2}};
  for (const auto& c : cases) {
    engine::PlayerPrefs::SetInt("MapLineUseOldMeshMethod", c.pref);
    auto mf = engine::GameObject::Create("Line")->AddComponent<MeshFilter>();
    MeshUtils::CreateMapLineMesh(mf, 0.5f, 1.5f, c.tiles);
    auto mesh = mf->sharedMesh();
    ASSERT_TRUE(mesh);
    EXPECT_EQ(mesh->vertexCount(), c.vertices) << c.pref << "/" << c.tiles;
    EXPECT_EQ(static_cast<int>(mesh->triangles().size()), c.indices) << c.pref << "/" << c.tiles;
    float maxZ = 0;
    for (const auto& v : mesh->vertices()) {
      // The line is centred on x = 0, so a width of 0.5 puts every vertex at 0.25 to one side or
      // the other.
      EXPECT_EQ(std::fabs(v.x), 0.25f);
      maxZ = std::max(maxZ, v.z);
    }
    // Both forms must reach the same length, the number of tiles times the tile length of 1.5.
    EXPECT_FLOAT_EQ(maxZ, c.length * 1.5f);
  }
  engine::PlayerPrefs::SetInt("MapLineUseOldMeshMethod", 0);
  auto mf = engine::GameObject::Create("Line")->AddComponent<MeshFilter>();
  MeshUtils::CreateMapLineMesh(mf, 1, 1, 4);
  auto mesh = mf->sharedMesh();
  // The quad's corners are numbered round its edge, unlike the row order of the strip, so the two
  // forms have different index lists.
  EXPECT_EQ(mesh->triangles(), (std::vector<int>{0, 2, 1, 0, 3, 2}));
  ExpectNear(mesh->uv()[2], {1, 4});  // the texture repeats once per tile
  // The per-tile form into the same mesh, then fewer tiles.
  engine::PlayerPrefs::SetInt("MapLineUseOldMeshMethod", 1);
  // The preference is read on each call, so a refresh can turn a quad into a strip of 2 * (4 + 1)
  // = 10 vertices within the same mesh.
  MeshUtils::RefreshMapLineMesh(mf, 1, 1, 4);
  EXPECT_EQ(mesh->vertexCount(), 10);
  EXPECT_EQ(First6(mesh->triangles()),
            (std::vector<int>{0, 3, 1, 0, 2, 3}));
  MeshUtils::RefreshMapLineMesh(mf, 1, 1, 1);
  EXPECT_EQ(mesh->vertexCount(), 4);

  engine::LogCapture log;
  // A negative count is refused by both calls with one error each, whereas 0 tiles is accepted
  // above.
  MeshUtils::CreateMapLineMesh(mf, 1, 1, -1);
  MeshUtils::RefreshMapLineMesh(mf, 1, 1, -2);
  EXPECT_EQ(mesh->vertexCount(), 4);
  EXPECT_EQ(log.Count(engine::LogType::Error), 2u);
  // Refresh needs a mesh.
  auto bare = engine::GameObject::Create("Bare")->AddComponent<MeshFilter>();
  MeshUtils::RefreshMapLineMesh(bare, 1, 1, 2);
  // Create gives a holder its mesh; Refresh only rewrites one that is already there and leaves an
  // empty holder empty.
  EXPECT_FALSE(bare->sharedMesh());
}

// ---- the flag -------------------------------------------------------------------------------------

TEST_F(MeshBuildersTest, TheFlagWavesItsUpperRowsWithTheGameTime) {
  auto go = engine::GameObject::Create("Flag");
  go->AddComponent<MeshFilter>();
  go->AddComponent<engine::MeshRenderer>()->setSharedMaterial(std::make_shared<engine::Material>("Flag", "Unlit/Texture"));
  auto flag = go->AddComponent<FlagWave>();
  // sWidth and sHeight count vertices, not cells: 2 by 11 vertices is the plane of 1 by 10 cells.
  // It is already built when AddComponent returns.
  EXPECT_EQ(flag->sWidth, 2);
  EXPECT_EQ(flag->sHeight, 11);
  auto mesh = go->GetComponent<MeshFilter>()->sharedMesh();
  ASSERT_EQ(mesh->vertexCount(), 22);
  Frames(3, 0.25);
  const float t = engine::Time::time();
  // Makes sure the clock has moved on, so that the wave is checked at a time other than zero.
  ASSERT_GT(t, 0.4f);
  const auto& v = mesh->vertices();
  for (int i = 0; i < 22; ++i) {
    const int row = i / 2;
    // Rows 0 to 7 follow the sine, with the row number shifting the phase, and rows 8 to 10 stay
    // flat. Only y is animated, so z can be read back from the mesh for the expected value.
    const float want = row <= 7 ? 0.03f * std::sin(v[i].z + 3 * t + 100.0f * (11 - row)) : 0.0f;
    EXPECT_NEAR(v[i].y, want, 1e-6) << i;
  }
  EXPECT_NE(v[0].y, 0.0f);
  EXPECT_NEAR(v[21].z, 0.8f, 1e-6);
}

// SetFlag must work on a copy of the material; otherwise every flag with the same shared material
// would show this flag's textures.
TEST_F(MeshBuildersTest, FlagTexturesGoToTheFlagsOwnMaterial) {
  auto go = engine::GameObject::Create("Flag");
  go->AddComponent<MeshFilter>();
  auto renderer = go->AddComponent<engine::MeshRenderer>();
  auto shared = std::make_shared<engine::Material>("Flag", "Unlit/Texture");
  renderer->setSharedMaterial(shared);
  auto flag = go->AddComponent<FlagWave>();
  auto bg = std::make_shared<engine::Texture2D>(4, 4);
  auto emblem = std::make_shared<engine::Texture2D>(4, 4);
  flag->SetFlag(bg, emblem);
  // Fetched once and used for all later checks, so these also show that further calls write to the
  // same copy and don't make a new one.
  auto mat = renderer->sharedMaterial();
  EXPECT_NE(mat, shared);
  EXPECT_EQ(mat->GetTexture("_FlagBgTex"), bg);
  EXPECT_EQ(mat->GetTexture("_FlagTex"), emblem);
  // With one argument only the background changes; the emblem set before is kept. Passing null
  // below clears the background in the same way.
  flag->SetFlag(emblem);
  EXPECT_EQ(mat->GetTexture("_FlagBgTex"), emblem);
  flag->SetFlag(nullptr);
  EXPECT_FALSE(mat->GetTexture("_FlagBgTex"));
  EXPECT_EQ(mat->GetTexture("_FlagTex"), emblem);
  EXPECT_FALSE(shared->GetTexture("_FlagBgTex"));
}

// ---- Lua ----------------------------------------------------------------------------------------------

TEST_F(MeshBuildersTest, LuaBuildsPlanesAndMarchLinesIntoAHolder) {
  engine::lua::BindingSets sets;
  engine::lua::AddEngineBindings(sets);
  AddFxBindings(sets);
  auto lua = std::make_unique<engine::lua::LuaState>();
  sets.RegisterAll(*lua);
  auto go = engine::GameObject::Create("Holder");
  auto mf = go->AddComponent<MeshFilter>();
  auto other = go->AddComponent<engine::MeshRenderer>();
  // Both components go in as engine::Object pointers, so the binding has to find out the real type
  // when it is called.
  lua->setGlobal("mf", Value(std::static_pointer_cast<engine::Object>(mf)));
  lua->setGlobal("r", Value(std::static_pointer_cast<engine::Object>(other)));
  lua->doString("MeshUtils.CreateMesh(mf, 1, 1, 2, 3)");
  // A grid of 2 by 3 cells has 3 * 4 = 12 vertices.
  EXPECT_EQ(mf->sharedMesh()->vertexCount(), 12);
  lua->doString("MeshUtils.CreateMapLineMesh(mf, 1, 2, 5)");
  EXPECT_EQ(mf->sharedMesh()->vertexCount(), 4);
  // Vertex 2 is at the far end of the quad: 5 tiles of length 2 reach z = 10.
  EXPECT_FLOAT_EQ(mf->sharedMesh()->vertices()[2].z, 10);
  try {
    lua->doString("MeshUtils.CreateMesh(r, 1, 1, 2, 3)");
    FAIL() << "a renderer is not a holder";
  } catch (const ScriptError& e) {
    // The message has to name the function that was called, so a script author can tell which call
    // got the wrong kind of object.
    EXPECT_NE(std::string(e.what()).find("MeshUtils.CreateMesh"), std::string::npos) << e.what();
  }
  lua.reset();
}

}  // namespace
