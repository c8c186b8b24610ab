// World scenes: the path search corner to corner on a 500 x 500 grid graph against a plain
// breadth-first search over an int array (the stack relaxation is checked for identical paths
// at 100 x 100 and timed there against the breadth-first form); 1M WorldToGrid against an
// inline loop of the same arithmetic; 200 fog rectangle rebuilds against a memcpy of their
// vertex and colour bytes.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "bench/BenchRatio.h"
#include "core/BFS.h"
#include "core/HexUtils.h"
#include "engine/runtime/Engine.h"
#include "scenes/WarFog.h"

namespace {

// A 4-neighbour grid graph with ids y * n + x.
BFS Grid(int n) {
  // Neighbours go in as left, right, up, down, and the border tests keep ids inside the grid. With
  // n = 3, id 4 gets 3, 5, 1, 7 and corner 0 gets only 1 and 3. Without the x tests, the last cell
  // of a row would be linked to the first cell of the next.
  BFS g;
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      std::vector<int32_t> nb;
      if (x > 0) nb.push_back(y * n + x - 1);
      if (x + 1 < n) nb.push_back(y * n + x + 1);
      if (y > 0) nb.push_back((y - 1) * n + x);
      if (y + 1 < n) nb.push_back((y + 1) * n + x);
      g.Add(std::make_shared<BFSEntity>(y * n + x, std::move(nb)));
    }
  return g;
}

void BM_BfsGet500(benchmark::State& state) {
  // The graph is built before the loop, so its 250,000 shared_ptr nodes and neighbour vectors are
  // not part of the timing.
  BFS g = Grid(500);
  for (auto _ : state) benchmark::DoNotOptimize(g.Get(0, 500 * 500 - 1));
}

// The reference: a plain breadth-first search over int arrays, then the walk back.
void BM_PlainArrayBfs500(benchmark::State& state) {
  const int n = 500, count = n * n;
  // Both arrays are allocated once. A cell enters the queue only while its distance is negative,
  // so count slots are enough and tail cannot run past the end.
  std::vector<int> dist(static_cast<size_t>(count)), queue(static_cast<size_t>(count));
  for (auto _ : state) {
    // -1 marks a cell as unvisited, so the distances must be refilled on every pass. The queue
    // needs no clearing because head and tail restart at 0.
    std::fill(dist.begin(), dist.end(), -1);
    int head = 0, tail = 0;
    queue[static_cast<size_t>(tail++)] = 0;
    dist[0] = 0;
    while (head < tail) {
      const int v = queue[static_cast<size_t>(head++)], x = v % n, y = v / n;
      // -1 stands for a missing neighbour. At v = 499 (x = 499, y = 0) the right-hand entry is -1,
      // not 500, which is the start of the next row.
      const int nb[4] = {x > 0 ? v - 1 : -1, x + 1 < n ? v + 1 : -1, y > 0 ? v - n : -1, y + 1 < n ? v + n : -1};
      for (int m : nb)
        if (m >= 0 && dist[static_cast<size_t>(m)] < 0) {
          dist[static_cast<size_t>(m)] = dist[static_cast<size_t>(v)] + 1;
          queue[static_cast<size_t>(tail++)] = m;
        }
    }
    // The path is collected from the far corner back to cell 0, the one cell with distance 0,
    // which ends the walk. Corner to corner it holds 499 + 499 + 1 = 999 cells.
    std::vector<int> path{count - 1};
    for (int v = count - 1; dist[static_cast<size_t>(v)] > 0;) {
      const int x = v % n, y = v / n;
      const int nb[4] = {x > 0 ? v - 1 : -1, x + 1 < n ? v + 1 : -1, y > 0 ? v - n : -1, y + 1 < n ? v + n : -1};
      for (int m : nb)
        if (m >= 0 && dist[static_cast<size_t>(m)] == dist[static_cast<size_t>(v)] - 1) {
          // The break has to follow at once: v has moved, so the remaining entries of nb would be
          // compared with the distance of the new cell.
          v = m;
          break;
        }
      path.push_back(v);
    }
    benchmark::DoNotOptimize(path);
  }
}

void BM_BfsGet100(benchmark::State& state) {
  BFS g = Grid(100);
  for (auto _ : state) benchmark::DoNotOptimize(g.Get(0, 100 * 100 - 1));
}

void BM_BfsStackRelaxation100(benchmark::State& state) {
  BFS g = Grid(100);
  // The comparison runs once, outside the timing. A mismatch marks the benchmark as failed before
  // its loop starts, so no time is reported for a differing path.
  if (g.GetByStackRelaxation(0, 9999) != g.Get(0, 9999)) state.SkipWithError("the two forms give different paths");
  for (auto _ : state) benchmark::DoNotOptimize(g.GetByStackRelaxation(0, 100 * 100 - 1));
}

constexpr int kPoints = 1000000;

std::vector<float> Points() {
  std::vector<float> p(2 * kPoints);
  for (int k = 0; k < kPoints; ++k) {
    // x and y are stored in pairs. Because 1280 and 2560 are both even, column k % 1280 and row k
    // % 2560 + 1 have opposite parity, so in the inline loop these points all miss the early exit
    // and go through the four-candidate search.
    p[2 * static_cast<size_t>(k)] = static_cast<float>(k % 1280) + 0.37f;
    p[2 * static_cast<size_t>(k) + 1] = -static_cast<float>(k % 2560) - 0.61f;
  }
  return p;
}

void BM_WorldToGrid1M(benchmark::State& state) {
  // The size is static state of HexUtils and has to equal w in the inline loop, or the two would
  // do different arithmetic.
  HexUtils::SetSize(1);
  const auto p = Points();
  for (auto _ : state) {
    int64_t sum = 0;
    for (int k = 0; k < kPoints; ++k) {
      auto [gx, gy] = HexUtils::WorldToGrid(p[2 * static_cast<size_t>(k)], p[2 * static_cast<size_t>(k) + 1]);
      sum += gx + gy;
    }
    benchmark::DoNotOptimize(sum);
  }
}

// The same arithmetic inline, with unchecked truncation.
void BM_InlineWorldToGrid1M(benchmark::State& state) {
  const auto p = Points();
  const float w = 1;
  for (auto _ : state) {
    int64_t sum = 0;
    for (int k = 0; k < kPoints; ++k) {
      const float x = p[2 * static_cast<size_t>(k)], y = p[2 * static_cast<size_t>(k) + 1];
      // Rows grow as y falls, hence the minus. The operands are positive for these points, so
      // truncation equals floor. For k = 3, x = 3.37 and y = -3.61 give c = 3 and e = 4.
      const int c = static_cast<int>((w / 2 + x) / w), e = static_cast<int>((w / 2 - y) / w);
      if (((c + e) & 1) == 0) {
        sum += c + e;
        continue;
      }
      // An odd c + e is not a valid cell, so the nearest of the four even-sum neighbours wins. For
      // c = 3, e = 4 the distances are about 1.42, 1.44, 0.74 and 0.71, which picks (3, 3).
      const int cand[4][2] = {{c - 1, e}, {c, e + 1}, {c + 1, e}, {c, e - 1}};
      float best = 100000;
      int bx = 0, by = 0;
      for (const auto& q : cand) {
        const float dx = static_cast<float>(q[0]) * w - x, dy = static_cast<float>(q[1]) * w + y;
        const float d = std::sqrt(dx * dx + dy * dy);
        if (d < best) {
          best = d;
          bx = q[0];
          by = q[1];
        }
      }
      sum += bx + by;
    }
    benchmark::DoNotOptimize(sum);
  }
}

constexpr int kSpots = 200;

void BM_FogRectRebuild200(benchmark::State& state) {
  std::vector<WarFog::FogSpot> spots(kSpots);
  for (auto& s : spots) {
    s.setShape(WarFog::ShapeType::Rect);
    s.setSizeX(10);
    s.setSizeZ(6);
    s._color = engine::Color32{255, 255, 255, 255};
    s.fadePer = 1;
    // This first call keeps buffer growth out of the timed loop, which then repeats the rebuild
    // with unchanged sizes.
    s.UpdateMesh();  // the buffers reach their size once
  }
  for (auto _ : state) {
    for (auto& s : spots) s.UpdateMesh();
    benchmark::DoNotOptimize(spots.back().verts().data());
  }
}

void BM_FogRectMemcpy200(benchmark::State& state) {
  WarFog::FogSpot one;
  one.setShape(WarFog::ShapeType::Rect);
  one.setSizeX(10);
  one.setSizeZ(6);
  one.fadePer = 1;
  // The mesh must be built before the destination vectors are created, since they take their
  // lengths from it.
  one.UpdateMesh();
  std::vector<engine::Vector3> verts(one.verts().size());
  std::vector<engine::Color> colors(one.colors().size());
  std::vector<int> tris(one.triangles().size());
  for (auto _ : state) {
    // One source and one destination are reused for all 200 rounds. The triangle indices are
    // copied along with the vertices and colours.
    for (int k = 0; k < kSpots; ++k) {
      std::memcpy(verts.data(), one.verts().data(), verts.size() * sizeof(engine::Vector3));
      std::memcpy(colors.data(), one.colors().data(), colors.size() * sizeof(engine::Color));
      std::memcpy(tris.data(), one.triangles().data(), tris.size() * sizeof(int));
      // Tells the compiler that the copied memory may be read, so it cannot drop the repeated
      // identical copies.
      benchmark::ClobberMemory();
    }
  }
}

BENCHMARK(BM_BfsGet500)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainArrayBfs500)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BfsGet100)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BfsStackRelaxation100)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WorldToGrid1M)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InlineWorldToGrid1M)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FogRectRebuild200)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FogRectMemcpy200)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  using benchratio::Ratio;
  // Benchmarks are paired by name strings, which the compiler cannot check: renaming a function
  // above means changing its string here too.
  return benchratio::Main(
      argc, argv,
      {
          Ratio{"BFS.Get 500x500 corner to corner / plain int-array BFS", "BM_BfsGet500", "BM_PlainArrayBfs500", 5},
          Ratio{"stack relaxation / BFS.Get, 100x100 (speed-up)", "BM_BfsStackRelaxation100", "BM_BfsGet100", 10, false},
          Ratio{"1M WorldToGrid / inline loop", "BM_WorldToGrid1M", "BM_InlineWorldToGrid1M", 2},
          Ratio{"200 fog rect rebuilds / memcpy of their bytes", "BM_FogRectRebuild200", "BM_FogRectMemcpy200", 10},
      });
}
