/*
 * Converts between cell indices and ground-plane points, for the square lattice and the Old
 * columns, and packs side types into one integer. SetSize derives the shared static sizes that the
 * conversions read, so it has to come first. The neighbourhood tables exist as constants and as
 * replaceable members, so that ResetForTests can restore them.
 */
#include "core/HexUtils.h"

#include <cmath>

#include "engine/value/ScriptError.h"
#include "engine/value/Value.h"

namespace {

// The cell itself, then its six neighbours. Odd columns are shifted by half a row, so the side
// neighbours have dy -1 and 0 here but 0 and 1 in kRadix1.
const std::vector<int32_t> kEven1 = {0, 0, 0, -1, 1, -1, 1, 0, 0, 1, -1, 0, -1, -1};
const std::vector<int32_t> kRadix1 = {0, 0, 0, -1, 1, 0, 1, 1, 0, 1, -1, 1, -1, 0};
// The pairs of kEven1, the twelve cells around them, then the corners of the 5 by 5 block.
const std::vector<int32_t> kEven2 = {0, 0, 0, -1, 1, -1, 1, 0, 0, 1, -1, 0, -1, -1, 0, -2, 1, -2, 2, -1, 2, 0, 2, 1,
                                     1, 1, 0, 2, -1, 1, -2, 1, -2, 0, -2, -1, -1, -2, 2, 2, 2, -2, -2, -2, -2, 2};
const std::vector<int32_t> kRadix2 = {0, 0, 0, -1, 1, 0, 1, 1, 0, 1, -1, 1, -1, 0, 0, -2, 1, -1, 2, -1, 2, 0, 2, 1,
                                      1, 2, 0, 2, -1, 2, -2, 1, -2, 0, -2, -1, -1, -1, 2, 2, 2, -2, -2, -2, -2, 2};
const std::vector<int32_t> kEven3 = {
    0, 0, 0, -1, 1, -1, 1, 0, 0, 1, -1, 0, -1, -1, 0, -2, 1, -2, 2, -1, 2, 0, 2, 1, 1, 1, 0, 2, -1, 1,
    -2, 1, -2, 0, -2, -1, -1, -2, 0, -3, 1, -3, 2, -2, 3, -2, 3, -1, 3, 0, 3, 1, 2, 2, 1, 2, 0, 3, -1, 2,
    -2, 2, -3, 1, -3, 0, -3, -1, -3, -2, -2, -2, -1, -3, 2, -3, 3, -3, 3, 2, 2, 3, -2, 3, -3, 2, -3, -3, -2, -3};
const std::vector<int32_t> kRadix3 = {
    0, 0, 0, -1, 1, 0, 1, 1, 0, 1, -1, 1, -1, 0, 0, -2, 1, -1, 2, -1, 2, 0, 2, 1, 1, 2, 0, 2, -1, 2,
    -2, 1, -2, 0, -2, -1, -1, -1, 0, -3, 1, -2, 2, -2, 3, -1, 3, 0, 3, 1, 3, 2, 2, 2, 1, 3, 0, 3, -1, 3,
    -2, 2, -3, 2, -3, 1, -3, 0, -3, -1, -2, -2, -1, -2, 2, -3, 3, -2, 3, 3, 2, 3, -2, 3, -3, 3, -3, -2, -2, -3};
const std::vector<int32_t> kEven4 = {0, -1, 1, -1, 1, 0, 0, 1, -1, 0, -1, -1, 0, -2, 1, -2,
                                     2, -1, 1, 1, 0, 2, -1, 1, -2, 1, -2, 0, -2, -1, -1, -2};

}  // namespace

std::vector<int32_t> HexUtils::even1 = kEven1;
std::vector<int32_t> HexUtils::even2 = kEven2;
std::vector<int32_t> HexUtils::even3 = kEven3;
std::vector<int32_t> HexUtils::even4 = kEven4;
std::vector<int32_t> HexUtils::radix1 = kRadix1;
std::vector<int32_t> HexUtils::radix2 = kRadix2;
std::vector<int32_t> HexUtils::radix3 = kRadix3;
std::map<int32_t, engine::Vector2> HexUtils::vertexDict;

void HexUtils::SetSize(float size) {
  gridSize = size;
  gridWidth = gridSize;
  // Bisector thresholds for WorldToGridOld: width 4 and height 3 would give 3.5 and 12.5.
  gridOdd = (gridWidth * gridWidth - gridHeight * gridHeight) * 0.5f;
  gridEven = (gridWidth * gridWidth + gridHeight * gridHeight) * 0.5f;
  gridRadius = gridHeight * 0.8f;
  if (!vertexDict.empty()) return;  // only the first call fills the offsets
  constexpr double kDeg = 3.14159265358979323846 / 180.0;
  for (int32_t k = 1; k <= 6; ++k) {
    // Sine gives x, so angles run from the y axis: size 1 puts side 1 at about (0.475, 0.823).
    const double theta = (30.0 + 60.0 * (k - 1)) * kDeg;
    const float r = gridSize - 0.05f;
    vertexDict[k] = engine::Vector2(static_cast<float>(std::sin(theta)) * r, static_cast<float>(std::cos(theta)) * r);
  }
}

engine::Vector2 HexUtils::GetVertexOff(int32_t side) {
  // Indexing with [] would insert a missing side, and SetSize would then take the map as filled.
  auto it = vertexDict.find(side);
  return it == vertexDict.end() ? engine::Vector2() : it->second;
}

std::pair<float, float> HexUtils::GridToWorld(int32_t x, int32_t y) {
  return {gridWidth * static_cast<float>(x), -(gridWidth * static_cast<float>(y))};
}

std::pair<int32_t, int32_t> HexUtils::NearestAtInt32Edge(float x, float y, int32_t c, int32_t e) {
  const float w = gridWidth;
  const float px = x, py = -y;
  // In 64 bits c - 1 and e + 1 cannot wrap at the ends of int32.
  const int64_t cands[4][2] = {{int64_t(c) - 1, e}, {c, int64_t(e) + 1}, {int64_t(c) + 1, e}, {c, int64_t(e) - 1}};
  float best = 100000.0f;
  int64_t bx = 0, by = 0;
  for (const auto& cand : cands) {
    const float dx = static_cast<float>(cand[0]) * w - px;
    const float dy = static_cast<float>(cand[1]) * w - py;
    const float d = std::sqrt(dx * dx + dy * dy);
    if (d < best) {
      best = d;
      // A neighbour just outside int32 cannot be named; the checked narrowing raises.
      bx = Trunc(static_cast<double>(cand[0]));
      by = Trunc(static_cast<double>(cand[1]));
    }
  }
  return {static_cast<int32_t>(bx), static_cast<int32_t>(by)};
}

std::pair<float, float> HexUtils::GridToWorldOld(int32_t x, int32_t y) {
  return {gridWidth * static_cast<float>(x),
          -(gridHeight * static_cast<float>(x & 1) + 2 * gridHeight * static_cast<float>(y))};
}

std::pair<int32_t, int32_t> HexUtils::WorldToGridOld(float x, float y) {
  int64_t gx = checked::ToInt32(x / gridWidth);
  const int32_t r = checked::ToInt32(-y / gridHeight);
  const float dx = x - gridWidth * static_cast<float>(gx);
  const float dy = -y - gridHeight * static_cast<float>(r);
  // Each box of one column by one half row has cell centres at two opposite corners. The sign of
  // the projection past their bisector picks the column: with width 4 and height 3, the point (3,
  // -2) gives 12 + 6 > 12.5, so gx becomes 1.
  if (((gx + r) & 1) != 0) {
    if (dx * gridWidth - dy * gridHeight > gridOdd) gx += 1;
  } else {
    if (dx * gridWidth + dy * gridHeight > gridEven) gx += 1;
  }
  // Needs the final gx: even columns round the half row up, odd ones down. Half row 5 in column 1
  // gives row 2.
  const int64_t gy = ((gx % 2 == 0 ? 1 : 0) + static_cast<int64_t>(r)) >> 1;
  return {checked::ToInt32(static_cast<double>(gx)), static_cast<int32_t>(gy)};
}

void HexUtils::ResetForTests() {
  gridSize = gridWidth = gridHeight = gridOdd = gridEven = gridRadius = 0;
  even1 = kEven1;
  even2 = kEven2;
  even3 = kEven3;
  even4 = kEven4;
  radix1 = kRadix1;
  radix2 = kRadix2;
  radix3 = kRadix3;
  // A map left filled would make the next SetSize keep the old offsets.
  vertexDict.clear();
}

void HexData::SetLType(int32_t i, int32_t t) {
  // Type 3 on side 1 adds 3 << 5 = 96, which GetLType reads back as 3. Sides 0 to 5 stay apart for
  // types 0 to 15; side 7 would shift by 3, into the bits of side 0.
  const uint32_t shift = (5u * static_cast<uint32_t>(i)) & 31u;
  l = static_cast<int32_t>(static_cast<uint32_t>(l) + (static_cast<uint32_t>(t) << shift));
}

int32_t HexData::GetLType(int32_t i) const {
  const uint32_t shift = (5u * static_cast<uint32_t>(i)) & 31u;
  return (l >> shift) & 15;
}

void HexData::Clear() {
  x = y = l = 0;
  c.clear();
}
