#pragma once
// The fog of war: a fog plane whose material samples a one-channel render texture into which
// a private orthographic camera draws the fog spots (small meshes on layer 31); where a spot
// is drawn the fog opens. The material also takes one circular hole ("_holeV") and one
// rectangle ("_rectV"). Spots fade in after they are added, are pooled on a stack, and a
// removed spot fades out x0.25 per frame and is hidden below 0.01 (the fourth frame).
//
// A process-wide singleton on a host object "WarFog" that is not kept across scene loads: the
// first call after a load builds a fresh fog with ids from 1. The fog area is 200 x 100 units,
// (px, py) mapping to texture coordinates (px/200 + 0.5, py/100 + 0.5). Main thread only.
#include <cstdint>
#include <map>
#include <memory>
#include <stack>
#include <string>
#include <vector>

#include "core/MonoAdapter.h"
#include "engine/math/Math.h"

namespace engine {
class Camera;
class Material;
class Mesh;
class MeshRenderer;
class RenderTexture;
class Transform;
}  // namespace engine

class WarFog : public MonoEmbody {
 public:
  static constexpr float Width = 200;
  static constexpr float Height = 100;
  static constexpr float FadeSpeed = 0.25f;

  enum class ShapeType { Circle = 0, Rect = 1 };

  class BaseFogSpot {};
  class FogSpot : public BaseFogSpot {
   public:
    static constexpr int GeometryComplex = 360;
    static constexpr float FadeIn = 1, FadeOut = 1;

    int32_t _id = 0;
    std::shared_ptr<engine::Transform> _trans;
    engine::Color32 _color{0, 0, 0, 0};
    float FadeInTime = 1;
    float FadeOutTime = 1;
    bool _dirty = true;
    float SoftEdge_outer = 0.5f;
    float SoftEdge_inner = 0.5f;
    float tickTime = 0;
    float fadePer = -1;
    float curPer = 0;
    std::shared_ptr<engine::Mesh> _mesh;
    std::shared_ptr<engine::GameObject> _spot;

    // The spot object on the layer "WarFog" under root, with its own mesh and the spot material.
    void Init(const std::shared_ptr<engine::Transform>& root, const std::shared_ptr<engine::Material>& material);
    void Reset() {
      _dirty = true;
      tickTime = 0;
      fadePer = -1;
    }
    float size() const { return _size; }
    void setSize(float v);
    float sizeX() const { return _sizeX; }
    void setSizeX(float v);
    float sizeZ() const { return _sizeZ; }
    void setSizeZ(float v);
    ShapeType shape() const { return _shape; }
    void setShape(ShapeType s);
    float scale() const { return _scale; }
    void setScale(float s);
    void setDirty(bool d) { _dirty = d; }
    void Update();
    void UpdateMesh();

    // The build buffers, kept between rebuilds.
    const std::vector<engine::Vector3>& verts() const { return _verts; }
    const std::vector<engine::Color>& colors() const { return _colors; }
    const std::vector<int>& triangles() const { return _triangles; }

   private:
    float _scale = 1;
    ShapeType _shape = ShapeType::Circle;
    float _size = 0, _sizeX = 0, _sizeZ = 0;
    std::vector<engine::Vector3> _verts;
    std::vector<engine::Color> _colors;
    std::vector<int> _triangles;
  };

  // The singleton, made when there is none or its host no longer exists.
  static std::shared_ptr<WarFog> Instance();
  // Forgets the singleton without touching its objects (tests).
  static void ResetForTests();

  bool Enable() const;
  void SetEnable(bool enable);
  void SetInXY(bool inxy);
  int32_t AddRect(int32_t id, float px, float py, float wid, float hgt, float inner, float outter, float alpha,
                  float fadeIn);
  int32_t AddFog(ShapeType type, int32_t id, float px, float py, float wid, float hgt, float inner, float outter,
                 float alpha, float fadeIn);
  // Sets "_holeV" to (px/200 + .5, py/100 + .5, hgt/200, wid/100); returns -1.
  int32_t SetCircle(int32_t id, float px, float py, float wid, float hgt, float inner, float outter, float alpha,
                    float fadeIn);
  void SetCircleRect(float lb_x, float lb_y, float tr_x, float tr_y);
  void RemoveFog(int32_t id);
  void ClearAllSpots();

  int32_t AddSpot(int32_t id, const std::shared_ptr<engine::Transform>& trans, float size, float alpha);
  int32_t AddSpot(int32_t id, const std::shared_ptr<engine::Transform>& trans, float sizeX, float sizeZ, float alpha);
  void ModifySpot(int32_t id, const std::shared_ptr<engine::Transform>& trans, float size);
  void DelSpot(int32_t id);
  void HighLightSpot(int32_t id);
  void ClearHighLightSpot();
  void SetFogColor(float r, float g, float b, float a);
  void SetCloudMaterial();
  int32_t NextID() { return _nextID++; }
  void OnRestartGame();

  void Update() override;

  // State the tests read.
  bool useCloud = false;
  std::shared_ptr<engine::RenderTexture> _rTex;
  std::shared_ptr<engine::GameObject> _FogMesh;
  std::shared_ptr<engine::MeshRenderer> _meshRender;
  std::shared_ptr<engine::Camera> _cam;
  std::shared_ptr<engine::Material> _FogMat;
  std::shared_ptr<engine::Material> _CloudMat;
  std::shared_ptr<engine::Material> _SpotMat;
  std::shared_ptr<engine::GameObject> spotRoot;
  std::map<int32_t, std::shared_ptr<FogSpot>> _actives;
  std::vector<std::shared_ptr<FogSpot>> _dead;
  std::stack<std::shared_ptr<FogSpot>> _cache;
  int32_t _nextID = 1;

 private:
  void Init();
  void SetFogMaterial();
  std::shared_ptr<FogSpot> CreateFogSpot(int32_t id);
  std::vector<int32_t> highLightIds_;
};

// The fog calls of the script facade (LuaUtils.SetFogInit ... RemoveFog); each takes
// WarFog::Instance(), creating the fog when needed. The facade registers them for Lua.
namespace FogFacade {
void SetFogInit();
void SetFogEnable(bool setEnable);
void SetFogClear();
int32_t SetFogPos(float centerx, float centery, float width, float height, float fadeInTime, float inner, float outer);
int32_t SetPointPos(int32_t id, float centerx, float centery, float width, float height, float fadeInTime, float inner,
                    float outer);
void SetPointRect(float lb_x, float lb_y, float tr_x, float tr_y);
void RemoveFog(int32_t id);
}  // namespace FogFacade
