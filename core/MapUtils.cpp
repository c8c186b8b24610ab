/*
 * Converts between grid and world positions, tests points and segments against rectangles, packs
 * positions into text keys and lists cells in a spiral. The minimap conversions scale the results
 * or inputs of HexUtils, and the rectangular ones work from the cell size passed in. Apart from
 * ResetForTests, the functions here change no shared map state.
 */
#include "core/MapUtils.h"

#include "core/Global.h"
#include "core/HexUtils.h"
#include "engine/value/ScriptError.h"
#include "engine/value/Value.h"

engine::Vector4 MapUtils::GetSceneBound() {
  return engine::Vector4(-3.0f, 3.0f, static_cast<float>(MaxPosX + 3), static_cast<float>(-(MaxPosY + 3)));
}

std::pair<float, float> MapUtils::RectGridToWorld(int32_t x, int32_t y, float width, float height) {
  return {static_cast<float>(x) * width, static_cast<float>(y) * height};
}

std::pair<int32_t, int32_t> MapUtils::RectWorldToGrid(float x, float y, float width, float height) {
  // With a height of 320, a y of -640 divides to -2 and gives row 2.
  const int32_t gx = checked::ToInt32(x / width);
  // Negated in 64 bits: the negation of the smallest int32 is not an int32 and raises.
  const int64_t gy = -static_cast<int64_t>(checked::ToInt32(y / height));
  return {gx, checked::ToInt32(static_cast<double>(gy))};
}

bool MapUtils::IsPointRect(float x, float y, float left, float top, float right, float bottom) {
  // Edges count as inside. World y grows upwards, so top must not be below bottom, or no point
  // matches.
  return x >= left && x <= right && y <= top && y >= bottom;
}

bool MapUtils::IsLineIntersectRect(float x0, float y0, float x1, float y1, float left, float top, float right,
                                   float bottom) {
  // The sign of f tells on which side of the endless line through both ends a point lies; zero is
  // on it.
  auto f = [&](float px, float py) { return (y0 - y1) * px + (x1 - x0) * py + (x0 * y1 - y0 * x1); };
  auto straddles = [](float a, float b) { return (a >= 0 && b <= 0) || (a <= 0 && b >= 0); };
  // If neither diagonal has its ends on opposite sides, the line misses the rectangle. A segment
  // of zero length gives zero everywhere, passes here and is decided by the range tests below.
  if (!straddles(f(left, top), f(right, bottom)) && !straddles(f(left, bottom), f(right, top))) return false;
  const float minX = left < right ? left : right, maxX = left < right ? right : left;
  const float minY = top < bottom ? top : bottom, maxY = top < bottom ? bottom : top;
  // The line may cross where the segment does not reach: for a rectangle from 0 to 2 on both axes,
  // (3,3)-(4,4) passes the diagonal test and is rejected by maxX.
  if (x0 < minX && x1 < minX) return false;
  if (x0 > maxX && x1 > maxX) return false;
  if (y0 > maxY && y1 > maxY) return false;
  if (y0 < minY && y1 < minY) return false;
  return true;
}

std::pair<float, float> MapUtils::MiniMapGridToWorld(int32_t gx, int32_t gy) {
  auto [px, py] = HexUtils::GridToWorld(gx, gy);
  return {px * MiniMapScale(), py * MiniMapScale()};
}

std::pair<int32_t, int32_t> MapUtils::MiniMapWorldToGrid(float px, float py) {
  return HexUtils::WorldToGrid(px / MiniMapScale(), py / MiniMapScale());
}

std::string MapUtils::P2V(int32_t posX, int32_t posY, int32_t kdmId) {
  return std::to_string(posX) + "_" + std::to_string(posY) + "_" + std::to_string(kdmId);
}

std::tuple<int32_t, int32_t, int32_t> MapUtils::V2P(const std::string& v) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (true) {
    const size_t at = v.find('_', start);
    parts.push_back(v.substr(start, at == std::string::npos ? std::string::npos : at - start));
    if (at == std::string::npos) break;
    start = at + 1;
  }
  // "7_-2_5" gives 7, -2 and 5. Parts after the third are ignored; fewer than three raise an
  // error.
  if (parts.size() < 3) errors::IndexOutOfRange();
  return {Global::ParseInt32(parts.at(0)), Global::ParseInt32(parts.at(1)), Global::ParseInt32(parts.at(2))};
}

std::vector<int32_t> MapUtils::GetWorldMapData(int32_t count, int32_t& fold) {
  // A count of 1 or less returns just the origin, with fold 0.
  fold = count > 1 ? 1 : 0;
  std::vector<int32_t> list{0, 0};
  if (fold == 0) return list;
  list.reserve(2 * (static_cast<size_t>(count) + 1));
  static constexpr int32_t kDir[4][2] = {{1, 0}, {0, 1}, {-1, 0}, {0, -1}};
  int32_t x = 0, y = 0, dir = 0, left = fold, armsOfLength = 0;
  // Each step adds one x, y pair after the origin. A count of 4 gives (0,0), (1,0), (1,1), (0,1),
  // (-1,1) and leaves fold at 2, the length of the last arm begun.
  for (int32_t step = 0; step < count; ++step) {
    if (left == 0) {  // turn; after a y arm the x arm is one longer
      dir = (dir + 1) & 3;
      if (++armsOfLength == 2) {
        armsOfLength = 0;
        ++fold;
      }
      left = fold;
    }
    x += kDir[dir][0];
    y += kDir[dir][1];
    --left;
    list.push_back(x);
    list.push_back(y);
  }
  return list;
}

void MapUtils::ResetForTests() {
  isBigMap = true;
  rectLeftTopX = rectLeftTopY = rectRightBottomX = rectRightBottomY = 0;
  floorWidth = floorHeight = 320;
  floorOffsetX = floorOffsetY = 0;
  worldMapGridWidth = worldMapGridHeight = 2;
}
