// Lua glue of the mesh builders and the curved line: MeshUtils' plane and march-line builders
// (holders cross as components) and DrawLineRender's members.
#include "engine/lua/Binding.h"
#include "engine/luaglue/BindingSets.h"
#include "engine/render/Mesh.h"
#include "fx/FxBindings.h"
#include "fx/LineDrawers.h"
#include "fx/MeshBuilders.h"

namespace {

using engine::lua::ClassBuilder;
using ComponentPtr = std::shared_ptr<engine::Component>;

// A holder argument: null stays null; a component of another kind raises naming the member.
std::shared_ptr<engine::MeshFilter> Holder(const ComponentPtr& c, const char* member) {
  // Tested before the cast because casting a null pointer also gives null, and a missing holder
  // would then be reported as one of the wrong kind.
  if (!c) return nullptr;
  auto f = std::dynamic_pointer_cast<engine::MeshFilter>(c);
  // The member name leads the message, as in "MeshUtils.CreateMesh: the component is not a
  // MeshFilter", so a script error shows which call was wrong.
  if (!f) errors::InvalidCast(std::string(member) + ": the component is not a MeshFilter");
  return f;
}

void RegisterMeshUtils(engine::lua::LuaState& s) {
  engine::lua::StaticBuilder(s, "MeshUtils")
      .function("CreateMesh",
                [](ComponentPtr filter, float width, float height, int32_t segmentWidth, int32_t segmentHeight) {
                  // Holder runs while the arguments are evaluated, so a component of the wrong
                  // kind raises before CreateMesh is entered.
                  MeshUtils::CreateMesh(Holder(filter, "MeshUtils.CreateMesh"), width, height, segmentWidth,
                                        segmentHeight);
                })
      .function("CreateMapLineMesh", [](ComponentPtr filter, float tileWidth, float tileHeight, int32_t tileNum) {
        MeshUtils::CreateMapLineMesh(Holder(filter, "MeshUtils.CreateMapLineMesh"), tileWidth, tileHeight, tileNum);
      });
}

void RegisterDrawLineRender(engine::lua::LuaState& s) {
  using D = DrawLineRender;
  using engine::Vector3;
  // The properties read and write the fields directly, without going through SetPoints or
  // SetColor. Reading testPoints copies the vector, so a script that edits the list has to assign
  // it back, and that assignment replaces all the points.
  ClassBuilder<D>(s, "DrawLineRender")
      .base<engine::Component>()
      .method("SetPoints", [](D& d, Vector3 start, Vector3 mid, Vector3 end) { d.SetPoints(start, mid, end); })
      .method("SetColor", [](D& d, engine::Color c) { d.SetColor(c); })
      .property("lineWidth", [](const D& d) { return d.lineWidth; }, [](D& d, float v) { d.lineWidth = v; })
      .property("lineColor", [](const D& d) { return d.lineColor; }, [](D& d, engine::Color v) { d.lineColor = v; })
      .property("maxCount", [](const D& d) { return d.maxCount; }, [](D& d, int32_t v) { d.maxCount = v; })
      .property("testPoints", [](const D& d) { return d.testPoints; },
                [](D& d, std::vector<Vector3> v) { d.testPoints = std::move(v); })
      .property("reCalculate", [](const D& d) { return d.reCalculate; }, [](D& d, bool v) { d.reCalculate = v; });
}

}  // namespace

// MeshUtils becomes a static table and DrawLineRender a component class; AddFxBindings calls this
// to include both.
void AddMeshBuilderBindings(engine::lua::BindingSets& sets) {
  sets.Add("MeshUtils", RegisterMeshUtils);
  sets.Add("DrawLineRender", RegisterDrawLineRender);
}
