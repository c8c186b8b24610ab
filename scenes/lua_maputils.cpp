// Lua glue of the map grid: HexUtils and MapUtils, every member the scripts reach. The
// conversions return their out-parameters as further results (px, py = HexUtils.GridToWorld(x, y)).
#include "core/HexUtils.h"
#include "core/MapUtils.h"
#include "engine/lua/Binding.h"
#include "scenes/ScenesBindings.h"

namespace {

using engine::lua::Results;
using engine::lua::StaticBuilder;
using IntList = std::vector<int32_t>;


// Publishes the static functions and fields of two C++ classes to Lua as two global tables,
// HexUtils and MapUtils. Nothing is stored on the Lua side: property accessors hold a pointer to
// the C++ static or name it directly, so scripts and engine code share one set of values.
// AddScenesBindings is the way in; it adds this registration under a name and then calls the two
// sibling functions that add the controller and target camera sets.
void RegisterMapGrid(engine::lua::LuaState& s) {
  StaticBuilder hex(s, "HexUtils");
  hex.function("SetSize", &HexUtils::SetSize)
      .function("GetVertexOff", &HexUtils::GetVertexOff)
      .function("GridToWorld", [](int32_t x, int32_t y) { auto [px, py] = HexUtils::GridToWorld(x, y); return Results(px, py); })
      .function("GridToWorldOld", [](int32_t x, int32_t y) { auto [px, py] = HexUtils::GridToWorldOld(x, y); return Results(px, py); })
      .function("WorldToGrid", [](float x, float y) { auto [gx, gy] = HexUtils::WorldToGrid(x, y); return Results(gx, gy); })
      .function("WorldToGridOld", [](float x, float y) { auto [gx, gy] = HexUtils::WorldToGridOld(x, y); return Results(gx, gy); })
      .function("GridRadius", &HexUtils::GridRadius)
      .function("GridSize", &HexUtils::GridSize);
  // Only this lookup array is local; the pointers in it lead to statics, so the accessors built
  // from them stay valid after this function returns.
  const std::pair<const char*, IntList*> tables[] = {
      {"even1", &HexUtils::even1},   {"even2", &HexUtils::even2},   {"even3", &HexUtils::even3},
      {"even4", &HexUtils::even4},   {"radix1", &HexUtils::radix1}, {"radix2", &HexUtils::radix2},
      {"radix3", &HexUtils::radix3},
  };
  for (const auto& [name, table] : tables) {
    // A plain local is taken because the lambdas capture it by value; capturing the loop's
    // reference instead would leave them pointing into the finished array. The getter returns a
    // copy of the vector, so changing an element of the result does not reach HexUtils until the
    // whole list is assigned back.
    IntList* t = table;
    hex.property(name, [t] { return *t; }, [t](IntList v) { *t = std::move(v); });
  }

  StaticBuilder map(s, "MapUtils");
  map.property("MaxPosX", [] { return MapUtils::MaxPosX; })
      .property("MaxPosY", [] { return MapUtils::MaxPosY; })
      .property("MiniMapScale", &MapUtils::MiniMapScale);
  const std::pair<const char*, float*> floats[] = {
      {"rectLeftTopX", &MapUtils::rectLeftTopX},         {"rectLeftTopY", &MapUtils::rectLeftTopY},
      {"rectRightBottomX", &MapUtils::rectRightBottomX}, {"rectRightBottomY", &MapUtils::rectRightBottomY},
      {"floorWidth", &MapUtils::floorWidth},             {"floorHeight", &MapUtils::floorHeight},
      {"floorOffsetX", &MapUtils::floorOffsetX},         {"floorOffsetY", &MapUtils::floorOffsetY},
      {"worldMapGridWidth", &MapUtils::worldMapGridWidth}, {"worldMapGridHeight", &MapUtils::worldMapGridHeight},
  };
  for (const auto& [name, field] : floats) {
    float* f = field;
    // A write stores the float and does nothing else, so a script that changes the rectangle or
    // floor sets each field itself.
    map.property(name, [f] { return *f; }, [f](float v) { *f = v; });
  }
  map.property("isBigMap", [] { return MapUtils::isBigMap; }, [](bool v) { MapUtils::isBigMap = v; })
      .function("GetSceneBound", &MapUtils::GetSceneBound)
      .function("RectGridToWorld",
                [](int32_t x, int32_t y, float w, float h) { auto [px, py] = MapUtils::RectGridToWorld(x, y, w, h); return Results(px, py); })
      .function("RectWorldToGrid",
                [](float x, float y, float w, float h) { auto [gx, gy] = MapUtils::RectWorldToGrid(x, y, w, h); return Results(gx, gy); })
      .function("IsPointRect", &MapUtils::IsPointRect)
      .function("IsLineIntersectRect", &MapUtils::IsLineIntersectRect)
      .function("MiniMapGridToWorld", [](int32_t gx, int32_t gy) { auto [px, py] = MapUtils::MiniMapGridToWorld(gx, gy); return Results(px, py); })
      .function("MiniMapWorldToGrid", [](float px, float py) { auto [gx, gy] = MapUtils::MiniMapWorldToGrid(px, py); return Results(gx, gy); })
      .function("P2V", &MapUtils::P2V)
      .function("V2P", [](std::string v) { auto [x, y, k] = MapUtils::V2P(v); return Results(x, y, k); })
      .function("GetWorldMapData", [](int32_t count) {
        // GetWorldMapData fills fold by reference, so it comes back as the second result after the
        // list: list, fold = MapUtils.GetWorldMapData(count).
        int32_t fold = 0;
        IntList list = MapUtils::GetWorldMapData(count, fold);
        return Results(std::move(list), fold);
      });
}

}  // namespace

void AddScenesBindings(engine::lua::BindingSets& sets) {
  sets.Add("MapGrid", RegisterMapGrid);
  AddSceneControllerBindings(sets);
  AddTargetCameraBindings(sets);
}
