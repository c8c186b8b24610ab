#pragma once
// Scene-wide render state kept as data: the lightmap table, fog and flare settings, the
// quality presets, and GL immediate-mode drawing, which is recorded (nothing is drawn).
// Each has a ResetForTests (called by ResetRenderForTests).
#include <memory>
#include <string>
#include <vector>

#include "engine/math/Math.h"
#include "engine/render/Texture.h"

namespace engine {

struct LightmapData {
  std::shared_ptr<Texture2D> lightmapColor;
  std::shared_ptr<Texture2D> lightmapDir;
};

class LightmapSettings {
 public:
  static const std::vector<LightmapData>& lightmaps();
  static void setLightmaps(std::vector<LightmapData> maps);
  static void ResetForTests();
};

enum class FogMode : int { Linear = 1, Exponential = 2, ExponentialSquared = 3 };

class RenderSettings {
 public:
  static bool fog;
  static Color fogColor;
  static FogMode fogMode;
  static float fogDensity;
  static float fogStartDistance;
  static float fogEndDistance;
  static float haloStrength;
  static float flareFadeSpeed;
  static float flareStrength;
  static Color ambientLight;
  static void ResetForTests();
};

// The project's quality presets, in order: "Low", "Medium", "High".
class QualitySettings {
 public:
  static const std::vector<std::string>& names();
  static int GetQualityLevel();
  // An index outside the presets leaves the level unchanged.
  static void SetQualityLevel(int index, bool applyExpensiveChanges = true);
  // Whether the last level change applied expensive changes.
  static bool lastApplyExpensiveChanges();
  static int changeCount();
  static void ResetForTests();
};

// Immediate-mode drawing, recorded as primitives with the matrix in effect.
class GL {
 public:
  static constexpr int LINES = 1;
  static constexpr int LINE_STRIP = 2;
  static constexpr int TRIANGLES = 4;
  static constexpr int TRIANGLE_STRIP = 5;
  static constexpr int QUADS = 7;
  enum class Matrix : int { Identity = 0, Pixel = 1, Ortho = 2 };
  struct Vertex {
    Vector3 position;
    Color color;
  };
  struct Primitive {
    int mode = 0;
    Matrix matrix = Matrix::Identity;
    std::vector<Vertex> vertices;
  };

  static void PushMatrix();
  // Without a matching PushMatrix: nothing (the matrix stays).
  static void PopMatrix();
  static void LoadPixelMatrix();
  static void LoadOrtho();
  static void LoadIdentity();
  // Starts a primitive; a Begin while one is open ends the open one first. An unknown mode
  // raises ArgumentException.
  static void Begin(int mode);
  static void Color(const engine::Color& c);
  // Outside Begin/End: nothing.
  static void Vertex3(float x, float y, float z);
  static void Vertex(const Vector3& v) { Vertex3(v.x, v.y, v.z); }
  // Without Begin: nothing.
  static void End();
  static const std::vector<Primitive>& recorded();
  static int matrixDepth();
  static void ResetForTests();
};

}  // namespace engine
