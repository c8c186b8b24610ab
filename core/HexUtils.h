#pragma once
// Static geometry of the world-map grid. Two layouts exist side by side:
// - the current one (GridToWorld, WorldToGrid): cell centres on a square lattice of pitch
//   gridWidth, only cells with x + y even are used, each cell the diamond around its centre;
// - the "Old" hexagonal column layout (GridToWorldOld, WorldToGridOld), to which the vertex
//   offsets and the neighbourhood tables belong.
// On the ground plane px runs with x and py against y: py = -gridWidth * y.
//
// Float-to-int conversions truncate towards zero through checked::ToInt32, so a zero cell
// size (before SetSize, or gridHeight, which nothing sets) raises OverflowException instead
// of producing an undefined value.
#include <climits>
#include <cmath>
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "engine/math/Math.h"
#include "engine/value/Value.h"

class HexUtils {
 public:
  static inline float gridSize = 0;
  static inline float gridWidth = 0;
  static inline float gridHeight = 0;  // half a row of the Old layout; nothing sets it
  static inline float gridOdd = 0;
  static inline float gridEven = 0;
  static inline float gridRadius = 0;
  // Neighbourhood offsets of the Old layout as flattened (dx, dy) pairs: even* for a cell in
  // an even column, radix* for an odd one. Data for the scripts, which may replace them.
  static std::vector<int32_t> even1, even2, even3, even4, radix1, radix2, radix3;
  // Side 1..6 -> vertex offset of a cell outline; filled by the first SetSize only.
  static std::map<int32_t, engine::Vector2> vertexDict;

  static void SetSize(float size);
  static float GridSize() { return gridSize; }
  static float GridRadius() { return gridRadius; }
  // (0, 0) for a side outside 1..6.
  static engine::Vector2 GetVertexOff(int32_t side);

  // Results are (px, py) and (gx, gy): the out-parameters of the conversions.
  static std::pair<float, float> GridToWorld(int32_t x, int32_t y);
  static std::pair<int32_t, int32_t> WorldToGrid(float x, float y);
  static std::pair<float, float> GridToWorldOld(int32_t x, int32_t y);
  static std::pair<int32_t, int32_t> WorldToGridOld(float x, float y);

  // Back to the values at load (empty offsets, zero sizes, the tables as shipped).
  static void ResetForTests();

 private:
  // Truncation towards zero; checked::ToInt32 raises for what does not fit.
  static int32_t Trunc(double v) {
    if (!(v > -2147483649.0 && v < 2147483648.0)) return checked::ToInt32(v);
    return static_cast<int32_t>(v);
  }
  // WorldToGrid's odd cell next to the end of int32, where a neighbour may not fit.
  static std::pair<int32_t, int32_t> NearestAtInt32Edge(float x, float y, int32_t c, int32_t e);
  // The same for a float: the floats that fit are those in [-2^31, 2^31).
  static int32_t Trunc(float v) {
    if (!(v >= -2147483648.0f && v < 2147483648.0f)) return checked::ToInt32(v);
    return static_cast<int32_t>(v);
  }
};

// Inline: map code converts many points per frame.
inline std::pair<int32_t, int32_t> HexUtils::WorldToGrid(float x, float y) {
  const float w = gridWidth;
  const int32_t c = Trunc((w / 2 + x) / w);
  const int32_t e = Trunc((w / 2 - y) / w);
  if (((static_cast<int64_t>(c) + e) & 1) == 0) return {c, e};
  // An odd cell: the nearest of the four neighbours; ties keep the earlier candidate.
  const float px = x, py = -y;
  if (c > INT32_MIN && c < INT32_MAX && e > INT32_MIN && e < INT32_MAX) {
    // Every neighbour fits in int32.
    const int32_t near[4][2] = {{c - 1, e}, {c, e + 1}, {c + 1, e}, {c, e - 1}};
    float best = 100000.0f;
    int32_t bx = 0, by = 0;
    for (const auto& cand : near) {
      const float dx = static_cast<float>(cand[0]) * w - px;
      const float dy = static_cast<float>(cand[1]) * w - py;
      const float d = std::sqrt(dx * dx + dy * dy);
      if (d < best) {
        best = d;
        bx = cand[0];
        by = cand[1];
      }
    }
    return {bx, by};
  }
  return NearestAtInt32Edge(x, y, c, e);
}

// One cell record of the scripts: side types packed 5 bits apart in l (side i in bits
// 5i..5i+3). SetLType adds, so a side is set once after Clear.
struct HexData {
  int32_t x = 0;
  int32_t y = 0;
  int32_t l = 0;
  std::vector<int32_t> c;

  // The shift count is 5i modulo 32 and the addition wraps around in 32 bits.
  void SetLType(int32_t i, int32_t t);
  // (l >> 5i) & 15 with an arithmetic shift of the signed value.
  int32_t GetLType(int32_t i) const;
  void Clear();
};
