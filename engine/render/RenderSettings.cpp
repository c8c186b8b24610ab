/*
 * Keeps scene-wide render state in process-wide variables and records immediate-mode drawing
 * without drawing it. The lightmap table, quality state and GL state sit in function-local
 * statics, built on first use, so other static initialisers may use them. A GL primitive is built
 * in order: Begin opens it with the current matrix, Vertex3 appends with the current colour, End
 * closes it. Nothing here takes a lock, so callers must not change this state from several threads
 * at once.
 */
#include "engine/render/RenderSettings.h"

#include <string>

namespace engine {

namespace {
std::vector<LightmapData>& Lightmaps() {
  static std::vector<LightmapData> l;
  return l;
}
struct QualityState {
  int level = 2;
  bool expensive = true;
  int changes = 0;
};
QualityState& Quality() {
  static QualityState q;
  return q;
}
struct GLState {
  std::vector<GL::Primitive> recorded;
  std::vector<GL::Matrix> stack;
  GL::Matrix matrix = GL::Matrix::Identity;
  engine::Color color = engine::Color::white();
  // True implies recorded is not empty: Begin sets it just before appending a primitive, and a
  // reset clears both together.
  bool open = false;
};
GLState& G() {
  static GLState g;
  return g;
}
}  // namespace

const std::vector<LightmapData>& LightmapSettings::lightmaps() { return Lightmaps(); }
void LightmapSettings::setLightmaps(std::vector<LightmapData> maps) { Lightmaps() = std::move(maps); }
void LightmapSettings::ResetForTests() { Lightmaps().clear(); }

bool RenderSettings::fog = false;
Color RenderSettings::fogColor{0.5f, 0.5f, 0.5f, 1.0f};
FogMode RenderSettings::fogMode = FogMode::ExponentialSquared;
float RenderSettings::fogDensity = 0.01f;
float RenderSettings::fogStartDistance = 0.0f;
float RenderSettings::fogEndDistance = 300.0f;
float RenderSettings::haloStrength = 0.5f;
float RenderSettings::flareFadeSpeed = 3.0f;
float RenderSettings::flareStrength = 1.0f;
Color RenderSettings::ambientLight{0.2f, 0.2f, 0.2f, 1.0f};

// Repeats the initialisers above, so a changed default must be changed in both places or tests
// start from other values than the program.
void RenderSettings::ResetForTests() {
  fog = false;
  fogColor = {0.5f, 0.5f, 0.5f, 1.0f};
  fogMode = FogMode::ExponentialSquared;
  fogDensity = 0.01f;
  fogStartDistance = 0.0f;
  fogEndDistance = 300.0f;
  haloStrength = 0.5f;
  flareFadeSpeed = 3.0f;
  flareStrength = 1.0f;
  ambientLight = {0.2f, 0.2f, 0.2f, 1.0f};
}

const std::vector<std::string>& QualitySettings::names() {
  static const std::vector<std::string> n{"Low", "Medium", "High"};
  return n;
}
int QualitySettings::GetQualityLevel() { return Quality().level; }
void QualitySettings::SetQualityLevel(int index, bool applyExpensiveChanges) {
  // With three presets, 0 to 2 pass; -1 or 3 also leaves the expensive flag and the change count
  // as they were.
  if (index < 0 || index >= static_cast<int>(names().size())) return;
  auto& q = Quality();
  q.level = index;
  q.expensive = applyExpensiveChanges;
  // Counts accepted calls, so setting the current level again still adds one.
  ++q.changes;
}
bool QualitySettings::lastApplyExpensiveChanges() { return Quality().expensive; }
int QualitySettings::changeCount() { return Quality().changes; }
void QualitySettings::ResetForTests() { Quality() = QualityState(); }

void GL::PushMatrix() { G().stack.push_back(G().matrix); }
void GL::PopMatrix() {
  auto& g = G();
  if (g.stack.empty()) return;
  g.matrix = g.stack.back();
  g.stack.pop_back();
}
void GL::LoadPixelMatrix() { G().matrix = Matrix::Pixel; }
void GL::LoadOrtho() { G().matrix = Matrix::Ortho; }
void GL::LoadIdentity() { G().matrix = Matrix::Identity; }

void GL::Begin(int mode) {
  if (mode != LINES && mode != LINE_STRIP && mode != TRIANGLES && mode != TRIANGLE_STRIP && mode != QUADS)
    errors::Argument("GL.Begin: unknown mode " + std::to_string(mode));
  auto& g = G();
  g.open = true;
  // The matrix is copied here, so LoadOrtho after Begin affects the next primitive, not this one.
  g.recorded.push_back({mode, g.matrix, {}});
}
void GL::Color(const engine::Color& c) { G().color = c; }
void GL::Vertex3(float x, float y, float z) {
  auto& g = G();
  if (!g.open) return;
  // Colour is stored per vertex and outlives End, so one primitive can mix colours.
  g.recorded.back().vertices.push_back({{x, y, z}, g.color});
}
void GL::End() { G().open = false; }
const std::vector<GL::Primitive>& GL::recorded() { return G().recorded; }
int GL::matrixDepth() { return static_cast<int>(G().stack.size()); }
void GL::ResetForTests() { G() = GLState(); }

}  // namespace engine
