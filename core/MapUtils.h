#pragma once
// Static helpers of the world map: its size and bound, the camera's view rectangle, point and
// segment tests against rectangles, minimap conversions, the text key of a map position and
// the square-spiral order of positions around a centre. Conversions to int truncate through
// checked::ToInt32 (OverflowException on a zero divisor or a value outside int32).
#include <cstdint>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "engine/math/Math.h"

class MapUtils {
 public:
  static constexpr int32_t MaxPosX = 1280;
  static constexpr int32_t MaxPosY = 2560;
  static inline bool isBigMap = true;
  static inline float rectLeftTopX = 0, rectLeftTopY = 0, rectRightBottomX = 0, rectRightBottomY = 0;
  static inline float floorWidth = 320, floorHeight = 320;
  static inline float floorOffsetX = 0, floorOffsetY = 0;
  static inline float worldMapGridWidth = 2, worldMapGridHeight = 2;

  static float MiniMapScale() { return isBigMap ? 0.00333f : 0.01f; }
  // (left px, top py, right px, bottom py) with a margin of 3: (-3, 3, 1283, -2563).
  static engine::Vector4 GetSceneBound();

  static std::pair<float, float> RectGridToWorld(int32_t x, int32_t y, float width, float height);
  static std::pair<int32_t, int32_t> RectWorldToGrid(float x, float y, float width, float height);
  static bool IsPointRect(float x, float y, float rectLeftTopX, float rectLeftTopY, float rectRightBottomX,
                          float rectRightBottomY);
  static bool IsLineIntersectRect(float lineX0, float lineY0, float lineX1, float lineY1, float rectLeftTopX,
                                  float rectLeftTopY, float rectRightBottomX, float rectRightBottomY);
  static std::pair<float, float> MiniMapGridToWorld(int32_t gx, int32_t gy);
  static std::pair<int32_t, int32_t> MiniMapWorldToGrid(float px, float py);

  // "x_y_kdm" and back; V2P raises IndexOutOfRangeException with fewer than three parts and
  // FormatException / OverflowException on a part that is not an int32.
  static std::string P2V(int32_t posX, int32_t posY, int32_t kdmId);
  static std::tuple<int32_t, int32_t, int32_t> V2P(const std::string& v);

  // The spiral's positions as flattened (x, y) pairs, and fold: the length of the arm that
  // holds the last position.
  static std::vector<int32_t> GetWorldMapData(int32_t count, int32_t& fold);

  static void ResetForTests();
};
