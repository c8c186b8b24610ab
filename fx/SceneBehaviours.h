#pragma once
// Small rendering components that scene templates carry: PrefabLightmapData brings a
// template's baked lightmaps and fog into the scene it is placed in, LightmapManager replaces
// the scene's lightmap table from texture lists, EasyWater scrolls a water material's textures,
// Rotato_OBJ spins its object and CopyFollow runs a follow callback after every frame.
#include <functional>
#include <memory>
#include <vector>

#include "engine/math/Math.h"
#include "engine/object/Component.h"
#include "engine/object/Object.h"
#include "engine/render/RenderSettings.h"
#include "engine/render/Renderer.h"
#include "engine/render/Texture.h"

namespace engine {
class Renderer;
class MeshRenderer;
class Texture2D;
}  // namespace engine

class PrefabLightmapData : public engine::MonoBehaviour {
 public:
  struct RendererInfo {
    engine::Handle<engine::Renderer> renderer;
    int32_t lightmapIndex = 0;
    engine::Vector4 lightmapOffsetScale{1, 1, 0, 0};
  };

  std::vector<RendererInfo> m_RendererInfo;
  std::vector<std::shared_ptr<engine::Texture2D>> m_Lightmaps;
  std::vector<std::shared_ptr<engine::Texture2D>> m_Lightmaps_dir;
  bool m_isFog = false;
  engine::Color m_fogColor;
  engine::FogMode m_fogMode = engine::FogMode::ExponentialSquared;
  float m_fogDensity = 0;
  float m_haloStrength = 0;
  float m_flareFadeSpeed = 0;
  float m_flareStrength = 0;

  // Runs on wake and again before the first frame: each run appends the template's lightmaps
  // once more and points the renderers at the newest copy.
  void Awake() override { UpdateLightData(); }
  void Start() override { UpdateLightData(); }

  // Applies the fog settings, then (with renderer records) appends the lightmaps after the
  // scene's current entries and re-points the renderers.
  void UpdateLightData();
  // Each record's renderer gets lightmap index lightmapOffsetIndex + lightmapIndex and the
  // record's scale-offset (a missing renderer raises as any engine call on it does).
  static void ApplyRendererInfo(const std::vector<RendererInfo>& infos, int32_t lightmapOffsetIndex);
};

class LightmapManager {
 public:
  // One table entry per texture, each with that texture as colour lightmap.
  static void SetLightmap(const std::vector<std::shared_ptr<engine::Texture2D>>& farList);
  // The same with nearList as direction lightmaps, entry by entry; lists of different
  // lengths log "灯光贴图数量不对." and leave the table as it was.
  static void SetLightmap(const std::vector<std::shared_ptr<engine::Texture2D>>& farList,
                          const std::vector<std::shared_ptr<engine::Texture2D>>& nearList);
};

class EasyWater : public engine::MonoBehaviour {
 public:
  engine::Vector2 texture1Speed, texture2Speed, bumpMap1Speed, bumpMap2Speed, distortSpeed;
  engine::Handle<engine::MeshRenderer> meshRenderer;

  // Takes its object's mesh renderer and sets every speed to (0.005, 0.005).
  void Awake() override;
  // Texture offsets = seconds since start-up x speed, on the renderer's own material.
  void Update() override;
};

class Rotato_OBJ : public engine::MonoBehaviour {
 public:
  engine::Vector3 rotate;  // degrees per second about the object's own axes
  void Update() override;
};

class CopyFollow : public engine::MonoBehaviour {
 public:
  using FollowDelegate = std::function<void()>;
  FollowDelegate followDelegate;
  void LateUpdate() override;
};

// Registers the components above, the mesh builders and the line drawers with the type table.
void RegisterSceneFxTypes();
