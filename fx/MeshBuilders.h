#pragma once
// Meshes built at run time: CurveMeshBuilder turns ground-plane nodes into a closed ribbon along
// a Catmull-Rom curve (optionally exported as Wavefront OBJ text by ObjExporter), MeshUtils
// builds the segmented flag plane and the world-map march-line strip, and FlagWave waves a
// flag cloth every frame and carries the alliance flag textures.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/math/Math.h"
#include "engine/object/Component.h"
#include "engine/object/Object.h"
#include "engine/render/Mesh.h"

namespace engine {
class Material;
class MeshFilter;
class MeshRenderer;
class Texture;
}  // namespace engine

class CurveMeshBuilder : public engine::MonoBehaviour {
 public:
  struct CurveSegment2D {
    engine::Vector2 point1, point2;
    engine::Vector2 SegmentVector() const { return point2 - point1; }
  };

  std::vector<engine::Vector2> nodeList;  // x is world x, y is world z
  int32_t smooth = 1;                     // curve points per node interval
  float width = 0.1f;
  float uvTiling = 1;                     // u at the end of the ribbon
  bool isExporter = false;                // write an OBJ file after each build
  std::string exporterName;               // file name of the export, without extension
  engine::Handle<engine::MeshFilter> meshFilter;
  engine::Handle<engine::MeshRenderer> meshRenderer;

  void Awake() override;

  // index -1 appends; any other index inserts before that position (ArgumentOutOfRange
  // outside 0..count).
  void AddNode(const engine::Vector2& position, int32_t index);
  void AddNodeList(const std::vector<engine::Vector2>& list);
  // ArgumentOutOfRange outside 0..count-1.
  void Remove(int32_t index);
  bool IsUsed() const { return !nodeList.empty(); }
  void SetRender(const std::shared_ptr<engine::Material>& mat);
  // Empties the nodes and deactivates the object.
  void Clear();
  // Rebuilds the ribbon from the nodes. False (mesh unchanged) with fewer than 2 nodes, and with
  // smooth < 1 after an error log. An export that cannot be written is logged; the build still
  // counts.
  bool BuildMesh();
  // Catmull-Rom sampling: intervals x smooth + 1 points (an empty list for no interval).
  static std::vector<engine::Vector2> CalculateCurve(const std::vector<engine::Vector2>& points, int32_t smooth,
                                                     bool curveClose);

  // The steps of a build, public for the tests and the benchmarks.
  static std::vector<CurveSegment2D> GetSegments(const std::vector<engine::Vector2>& points);
  // Side vertices, left and right interleaved, mitred where the offset lines cross.
  static std::vector<engine::Vector2> GetVertices(const std::vector<engine::Vector2>& points, float expands);
  std::vector<engine::Vector2> GetVerticesUV(const std::vector<engine::Vector2>& points) const;
  static bool TryCalculateLinesIntersection(const CurveSegment2D& segment1, const CurveSegment2D& segment2,
                                            engine::Vector2& intersection, float angleLimit);
};

class ObjExporter {
 public:
  // The OBJ text of the holder's mesh to `filename` (created or replaced whole). False after
  // an error log when the file cannot be written.
  static bool MeshToFile(const std::shared_ptr<engine::MeshFilter>& mf, const std::string& filename, float scale);
  static std::string MeshToString(const std::shared_ptr<engine::MeshFilter>& mf, const engine::Vector3& scale);
};

class MeshUtils {
 public:
  // A plane of segmentWidth x segmentHeight quads in x/z; counts below 1 are refused with an
  // error log and leave the mesh unchanged. A null holder builds nothing.
  static void CreateMesh(const std::shared_ptr<engine::MeshFilter>& filter, float width, float height,
                         int32_t segmentWidth, int32_t segmentHeight);
  // The march-line strip along +z, one quad or per-tile quads as the preference
  // "MapLineUseOldMeshMethod" says; creates the holder's mesh when it has none. A negative
  // tileNum is refused with an error log.
  static void CreateMapLineMesh(const std::shared_ptr<engine::MeshFilter>& filter, float tileWidth, float tileHeight,
                                int32_t tileNum);
  // The same into an existing mesh; nothing without a holder or a mesh.
  static void RefreshMapLineMesh(const std::shared_ptr<engine::MeshFilter>& filter, float tileWidth,
                                 float tileHeight, int32_t tileNum);
};

class FlagWave : public engine::MonoBehaviour {
 public:
  engine::Handle<engine::MeshFilter> meshFilter;
  engine::Handle<engine::MeshRenderer> meshRenderer;
  float sWidth = 0;   // vertices per cloth row
  float sHeight = 0;  // cloth rows

  // Finds the holder and the renderer and builds the 0.72 x 0.8 cloth of 1 x 10 segments.
  void Awake() override;
  // Waves rows 0 to 7 with a sine of the vertex's z and the game time.
  void Update() override;
  void SetFlag(const std::shared_ptr<engine::Texture>& flagBgTex, const std::shared_ptr<engine::Texture>& flagTex);
  // Sets "_FlagBgTex" (null clears the slot).
  void SetFlag(const std::shared_ptr<engine::Texture>& flagTex);

 private:
  std::vector<engine::Vector3> wave_;  // reused between frames
};
