// Run-time meshes, each against its reference:
//  - a ribbon build (Catmull-Rom sampling, mitred sides, arc-length UVs, mesh assignment and
//    normals) and the curve sampling alone, against a plain Catmull-Rom loop into a reserved
//    vector over the same points (points per second, goal <= 2x);
//  - the OBJ export of a 10,000-vertex mesh to a file against formatting the same numbers with
//    std::to_chars into a buffer and one fwrite (goal <= 1.5x);
//  - 100 waving flags per frame against a raw loop of the same sines, normals and bounds over
//    plain arrays (goal <= 2x).
#include <benchmark/benchmark.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/BenchRatio.h"
#include "engine/object/GameObject.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/RenderTypes.h"
#include "engine/runtime/Clock.h"
#include "engine/runtime/Engine.h"
#include "engine/runtime/Time.h"
#include "fx/MeshBuilders.h"

namespace {

using engine::Vector2;
using engine::Vector3;

// With 64 nodes and 8 steps per segment the closed curve has 66 control points, 65 segments and
// 521 sampled points.
constexpr int kNodes = 64;
constexpr int kSmooth = 8;
constexpr int kFlags = 100;
constexpr int kObjSide = 100;  // a kObjSide x kObjSide vertex grid

// Engine set-up for one benchmark run. Declare it before any game object: locals are destroyed in
// reverse order, so the objects' handles are released before the destructor resets the engine. The
// clock is a member so that a benchmark can advance time by hand.
struct World {
  std::shared_ptr<engine::ManualClock> clock = std::make_shared<engine::ManualClock>();
  World() {
    engine::Engine::ResetForTests(clock);
    engine::RegisterRenderTypes();
  }
  ~World() { engine::Engine::ResetForTests(); }
};

// A ring of radii 10 and 8 whose x is shifted by 0, 0.3 or 0.6 in turn, which makes the spacing
// uneven. Node 0 is (10, 0) and node 16 is about (0.3, 8). The start is not repeated at the end.
std::vector<Vector2> Nodes() {
  std::vector<Vector2> n;
  for (int i = 0; i < kNodes; ++i) {
    const float a = 6.2831853f * static_cast<float>(i) / kNodes;
    n.push_back({10 * std::cos(a) + (i % 3) * 0.3f, 8 * std::sin(a)});
  }
  return n;
}

// The control points BuildMesh samples: the closed loop and its 0.05 overshoot.
std::vector<Vector2> ClosedPoints() {
  auto p = Nodes();
  p.push_back(p.front());
  // The extra point lies 0.05 along the first edge, so the segment that closes the loop has a
  // following point in the direction in which the curve began.
  p.push_back(p[0] + (p[1] - p[0]).normalized() * 0.05f);
  return p;
}

// Every segment adds kSmooth points and the very first point adds one: (66 - 1) * 8 + 1 = 521. It
// serves both as the item count of the three curve benchmarks and as the reserve of the plain
// loop.
size_t CurvePoints() { return (ClosedPoints().size() - 1) * kSmooth + 1; }

void BM_RibbonBuild(benchmark::State& state) {
  World w;
  auto go = engine::GameObject::Create("Ribbon");
  go->AddComponent<engine::MeshFilter>();
  go->AddComponent<engine::MeshRenderer>();
  auto b = go->AddComponent<CurveMeshBuilder>();
  b->AddNodeList(Nodes());
  b->smooth = kSmooth;
  // The same builder rebuilds its mesh in every pass; creating the object and adding the nodes is
  // not timed.
  for (auto _ : state) benchmark::DoNotOptimize(b->BuildMesh());
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(CurvePoints()));
}
BENCHMARK(BM_RibbonBuild);

void BM_CurveSampling(benchmark::State& state) {
  const auto p = ClosedPoints();
  for (auto _ : state) {
    // The result is a new object in every pass, while the plain loop refills one vector, so the
    // ratio includes the cost of returning a curve.
    auto c = CurveMeshBuilder::CalculateCurve(p, kSmooth, false);
    benchmark::DoNotOptimize(c.data());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(CurvePoints()));
}
BENCHMARK(BM_CurveSampling);

void BM_PlainCatmullRom(benchmark::State& state) {
  const auto p = ClosedPoints();
  std::vector<Vector2> out;
  out.reserve(CurvePoints());
  const int n = static_cast<int>(p.size()) - 1;
  for (auto _ : state) {
    // clear keeps the capacity reserved above, so the timed loop does not allocate.
    out.clear();
    for (int i = 0; i < n; ++i) {
      // The ends have no outer neighbour and repeat their own end point. Segment 0 uses p[0] as
      // p0, and segment 64 uses p[65] as p3 because index 66 would be past the end.
      const Vector2 p0 = p[i == 0 ? 0 : i - 1], p1 = p[i], p2 = p[i + 1], p3 = p[i + 2 < n + 1 ? i + 2 : i + 1];
      // Later segments start at step 1, since their step 0 is the last point of the segment
      // before. That gives 9 + 64 * 8 = 521 points without duplicates at the joins.
      for (int s = i == 0 ? 0 : 1; s <= kSmooth; ++s) {
        const float t = static_cast<float>(s) / kSmooth, t2 = t * t, t3 = t2 * t;
        // The Catmull-Rom polynomial, which passes through its inner points: t = 0 yields p1, and
        // at t = 1 the terms in p0, p1 and p3 cancel and leave p2.
        out.push_back((p1 * 2.0f + (p2 - p0) * t + (p0 * 2.0f - p1 * 5.0f + p2 * 4.0f - p3) * t2 +
                       (-p0 + p1 * 3.0f - p2 * 3.0f + p3) * t3) *
                      0.5f);
      }
    }
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(CurvePoints()));
}
BENCHMARK(BM_PlainCatmullRom);

// ---- OBJ export ---------------------------------------------------------------------------

std::shared_ptr<engine::MeshFilter> GridHolder() {
  auto go = engine::GameObject::Create("Grid");
  auto mf = go->AddComponent<engine::MeshFilter>();
  auto mat = std::make_shared<engine::Material>("Grid", "Unlit/Texture");
  // BM_ToCharsFwrite multiplies its texture coordinates by 2 to match this scale. Change both
  // together, or the two sides no longer format the same numbers.
  mat->SetTextureScale("_MainTex", {2, 2});
  go->AddComponent<engine::MeshRenderer>()->setSharedMaterial(mat);
  // The last two arguments count cells, so 99 by 99 cells give 100 by 100 vertices.
  MeshUtils::CreateMesh(mf, 12.5f, 7.25f, kObjSide - 1, kObjSide - 1);
  return mf;
}

// The process id in the name keeps two runs at the same time from writing to one file, and the
// prefix separates the two export benchmarks.
std::string TempFile(const char* name) {
  return (std::filesystem::temp_directory_path() / (std::string(name) + std::to_string(::getpid()) + ".obj")).string();
}

void BM_ObjExport(benchmark::State& state) {
  World w;
  auto mf = GridHolder();
  const std::string path = TempFile("objexport_");
  // Writes to the same path in every pass; the file is removed after timing.
  for (auto _ : state) benchmark::DoNotOptimize(ObjExporter::MeshToFile(mf, path, 1));
  std::filesystem::remove(path);
}
BENCHMARK(BM_ObjExport);

void BM_ToCharsFwrite(benchmark::State& state) {
  World w;
  auto mf = GridHolder();
  auto mesh = mf->sharedMesh();
  // The arrays are copied out before the loop, so reading them from the mesh is not part of the
  // reference time.
  const auto vs = mesh->vertices();
  const auto uvs = mesh->uv();
  const auto tris = mesh->triangles();
  const std::string path = TempFile("objraw_");
  // Must hold the whole text of the file: put and the single-character writes move p forward
  // without comparing it with end. Longer lines or extra records need a larger allowance here.
  std::vector<char> buf(vs.size() * 48 + uvs.size() * 32 + tris.size() * 16 + 256);
  for (auto _ : state) {
    char* p = buf.data();
    char* end = buf.data() + buf.size();
    auto put = [&](const char* s) {
      while (*s) *p++ = *s++;
    };
    // std::to_chars returns the position after its last character, which becomes the next write
    // position. No terminating zero is written.
    auto num = [&](float f) { p = std::to_chars(p, end, f).ptr; };
    auto inum = [&](int i) { p = std::to_chars(p, end, i).ptr; };
    put("mtllib design.mtl\ng Grid\n");
    for (const auto& v : vs) {
      put("v ");
      // Positions are written with x negated and y and z exchanged: a vertex (1, 2, 3) becomes "v
      // -1 3 2".
      num(-v.x);
      *p++ = ' ';
      num(v.z);
      *p++ = ' ';
      num(v.y);
      *p++ = '\n';
    }
    *p++ = '\n';
    for (const auto& uv : uvs) {
      put("vt ");
      num(uv.x * 2);
      *p++ = ' ';
      num(uv.y * 2);
      *p++ = '\n';
    }
    put("\nusemtl Material_design\n");
    for (size_t t = 0; t + 2 < tris.size(); t += 3) {
      *p++ = 'f';
      for (int c = 0; c < 3; ++c) {
        *p++ = ' ';
        // OBJ indices start at 1, so triangle 0, 1, 2 becomes "f 1/1 2/2 3/3". One number serves
        // for position and texture coordinate, which relies on the two arrays running in parallel.
        inum(tris[t + c] + 1);
        *p++ = '/';
        inum(tris[t + c] + 1);
      }
      *p++ = '\n';
    }
    // Opening, writing and closing are inside the timed loop because the export they are compared
    // with also produces a file in each pass.
    FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(buf.data(), 1, static_cast<size_t>(p - buf.data()), f);
    std::fclose(f);
  }
  std::filesystem::remove(path);
}
BENCHMARK(BM_ToCharsFwrite);

// ---- flags ------------------------------------------------------------------------------------

void BM_FlagWaves(benchmark::State& state) {
  World w;
  std::vector<std::shared_ptr<FlagWave>> flags;
  for (int i = 0; i < kFlags; ++i) {
    auto go = engine::GameObject::Create("Flag");
    go->AddComponent<engine::MeshFilter>();
    go->AddComponent<engine::MeshRenderer>();
    flags.push_back(go->AddComponent<FlagWave>());
  }
  for (auto _ : state) {
    // One step of a thirtieth of a second per frame, taken before the updates, so all the flags in
    // a frame see the same clock.
    w.clock->Advance(1.0 / 30);
    for (auto& f : flags) f->Update();
  }
}
BENCHMARK(BM_FlagWaves);

void BM_RawFlagLoop(benchmark::State& state) {
  World w;
  // The same cloth as plain arrays: 22 vertices, 60 indices, normals and bounds.
  auto go = engine::GameObject::Create("Cloth");
  auto mf = go->AddComponent<engine::MeshFilter>();
  // One cell by ten gives 2 * 11 = 22 vertices and 10 * 2 * 3 = 60 indices. The normals array
  // below is sized for these 22, so a different grid needs a different size there.
  MeshUtils::CreateMesh(mf, 0.72f, 0.8f, 1, 10);
  const auto tris = mf->sharedMesh()->triangles();
  struct Cloth {
    std::vector<Vector3> v, n;
    Vector3 lo, hi;
  };
  // Each cloth gets its own copy of the vertices and normals, while the index list is shared
  // because it does not change.
  std::vector<Cloth> cloths(kFlags, Cloth{mf->sharedMesh()->vertices(), std::vector<Vector3>(22), {}, {}});
  double time = 0;
  for (auto _ : state) {
    time += 1.0 / 30;
    const float t = static_cast<float>(time);
    for (auto& c : cloths) {
      // Moves the first 16 vertices, eight rows of two, and leaves the last three rows still. Both
      // vertices of a row share a phase offset, from 1100 in row 0 to 400 in row 7. The height is
      // assigned and not added, so it does not drift over time.
      for (int i = 0; i < 16; ++i) {
        const int row = i / 2;
        c.v[i].y = 0.03f * std::sin(c.v[i].z + 3 * t + 100.0f * (11 - row));
      }
      // The face loop adds to the normals, so last frame's values must be cleared first.
      for (auto& n : c.n) n = Vector3();
      for (size_t i = 0; i + 2 < tris.size(); i += 3) {
        // The cross product is left at its own length, twice the triangle's area, so larger faces
        // weigh more in the vertex normals. Normalizing comes after all faces are summed.
        const Vector3 face = Vector3::Cross(c.v[tris[i + 1]] - c.v[tris[i]], c.v[tris[i + 2]] - c.v[tris[i]]);
        c.n[tris[i]] += face;
        c.n[tris[i + 1]] += face;
        c.n[tris[i + 2]] += face;
      }
      for (auto& n : c.n) n = n.normalized();
      // Starting from a real vertex keeps the box tight; starting from zero would wrongly include
      // the origin.
      c.lo = c.hi = c.v[0];
      for (const auto& v : c.v) {
        c.lo = {std::min(c.lo.x, v.x), std::min(c.lo.y, v.y), std::min(c.lo.z, v.z)};
        c.hi = {std::max(c.hi.x, v.x), std::max(c.hi.y, v.y), std::max(c.hi.z, v.z)};
      }
    }
    benchmark::DoNotOptimize(cloths.data());
  }
}
BENCHMARK(BM_RawFlagLoop);

}  // namespace

int main(int argc, char** argv) {
  // BM_PlainCatmullRom is the reference for two ratios, so a change to it moves both the full
  // build and the sampling figure.
  return benchratio::Main(
      argc, argv,
      {benchratio::Ratio{"a ribbon build (64 nodes, smooth 8) / a plain Catmull-Rom loop into a reserved vector",
                         "BM_RibbonBuild", "BM_PlainCatmullRom", 2.0, true},
       benchratio::Ratio{"the ribbon's curve sampling alone / the same plain loop", "BM_CurveSampling",
                         "BM_PlainCatmullRom", 2.0, true},
       benchratio::Ratio{"OBJ export of 10,000 vertices to a file / std::to_chars into a buffer and one fwrite",
                         "BM_ObjExport", "BM_ToCharsFwrite", 1.5, true},
       benchratio::Ratio{"100 waving flags per frame / a raw loop of the same sines, normals and bounds",
                         "BM_FlagWaves", "BM_RawFlagLoop", 2.0, true}});
}
