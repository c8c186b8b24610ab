/*
 * Writes baked lighting and fog into the engine's global render settings and drives small
 * per-frame effects on water, spinning objects and followers. The lightmap table is the shared
 * state: PrefabLightmapData stores a copy of it extended at the end, while LightmapManager puts a
 * fresh table in its place, so an index given to a renderer holds only while the entries before it
 * stay. The engine's Awake, Start, Update and LateUpdate calls start the component work.
 * RegisterSceneFxTypes makes these components, the mesh builders and the line drawers known by
 * name.
 */
#include "fx/SceneBehaviours.h"

#include "core/GameUtils.h"
#include "engine/object/GameObject.h"
#include "engine/object/TypeRegistry.h"
#include "engine/object/Transform.h"
#include "engine/render/Material.h"
#include "engine/render/Renderer.h"
#include "engine/render/Texture.h"
#include "engine/runtime/Time.h"
#include "engine/value/ScriptError.h"
#include "fx/LineDrawers.h"
#include "fx/MeshBuilders.h"

using engine::LightmapData;
using engine::LightmapSettings;
using engine::RenderSettings;

void PrefabLightmapData::UpdateLightData() {
  // Written even when false, so a template without fog turns the scene's fog off; the colour, halo
  // and flare settings then keep their former values.
  RenderSettings::fog = m_isFog;
  if (m_isFog) {
    RenderSettings::fogColor = m_fogColor;
    RenderSettings::fogMode = m_fogMode;
    RenderSettings::fogDensity = m_fogDensity;
    RenderSettings::haloStrength = m_haloStrength;
    RenderSettings::flareFadeSpeed = m_flareFadeSpeed;
    RenderSettings::flareStrength = m_flareStrength;
  }
  // Without records no renderer would use the new entries, so the table is left alone; the fog has
  // been applied by now.
  if (m_RendererInfo.empty()) return;
  const auto& current = LightmapSettings::lightmaps();
  // The count before appending is the offset for the template's own indices: with 3 entries in the
  // scene, a record with index 1 gets 4, where m_Lightmaps[1] lands.
  const auto n = static_cast<int32_t>(current.size());
  std::vector<LightmapData> table;
  table.reserve(current.size() + m_Lightmaps.size());
  table.insert(table.end(), current.begin(), current.end());
  for (size_t i = 0; i < m_Lightmaps.size(); ++i) {
    LightmapData d;
    d.lightmapColor = m_Lightmaps[i];
    // One direction lightmap per colour lightmap: a shorter list is an authoring fault.
    if (i >= m_Lightmaps_dir.size()) errors::IndexOutOfRange();
    d.lightmapDir = m_Lightmaps_dir[i];
    table.push_back(std::move(d));
  }
  ApplyRendererInfo(m_RendererInfo, n);
  LightmapSettings::setLightmaps(std::move(table));
}

void PrefabLightmapData::ApplyRendererInfo(const std::vector<RendererInfo>& infos, int32_t lightmapOffsetIndex) {
  for (const auto& info : infos) {
    auto& r = *info.renderer;
    r.lightmapIndex = lightmapOffsetIndex + info.lightmapIndex;
    r.lightmapScaleOffset = info.lightmapOffsetScale;
  }
}

void LightmapManager::SetLightmap(const std::vector<std::shared_ptr<engine::Texture2D>>& farList) {
  std::vector<LightmapData> table(farList.size());
  // Only the colour lightmap is filled in, and an empty list leaves the scene with an empty table.
  for (size_t i = 0; i < farList.size(); ++i) table[i].lightmapColor = farList[i];
  LightmapSettings::setLightmaps(std::move(table));
}

void LightmapManager::SetLightmap(const std::vector<std::shared_ptr<engine::Texture2D>>& farList,
                                  const std::vector<std::shared_ptr<engine::Texture2D>>& nearList) {
  // The loop below reads nearList with farList's index, so the lengths must match.
  if (farList.size() != nearList.size()) {
    GameUtils::LogError("灯光贴图数量不对.");
    return;
  }
  std::vector<LightmapData> table(farList.size());
  for (size_t i = 0; i < farList.size(); ++i) {
    table[i].lightmapColor = farList[i];
    table[i].lightmapDir = nearList[i];
  }
  LightmapSettings::setLightmaps(std::move(table));
}

void EasyWater::Awake() {
  meshRenderer = gameObject()->GetComponent<engine::MeshRenderer>();
  // Replaces whatever the five speed fields held, so a different speed lasts only if it is set
  // after Awake.
  const engine::Vector2 speed(0.005f, 0.005f);
  texture1Speed = texture2Speed = bumpMap1Speed = bumpMap2Speed = distortSpeed = speed;
}

void EasyWater::Update() {
  auto mat = meshRenderer->material();
  if (!mat) return;
  // Offsets come from the total time and are not summed up, so a skipped frame causes no drift:
  // 0.005 after 100 seconds gives 0.5. Changing a speed while running makes the texture jump,
  // since the new value applies to the whole elapsed time.
  const float t = engine::Time::time();
  auto scaled = [t](const engine::Vector2& v) { return engine::Vector2(t * v.x, t * v.y); };
  mat->SetTextureOffset("_Texture1", scaled(texture1Speed));
  mat->SetTextureOffset("_Texture2", scaled(texture2Speed));
  mat->SetTextureOffset("_BumpMap1", scaled(bumpMap1Speed));
  mat->SetTextureOffset("_BumpMap2", scaled(bumpMap2Speed));
  mat->SetTextureOffset("_DistortionMap", scaled(distortSpeed));
}

void Rotato_OBJ::Update() { transform()->Rotate(rotate * engine::Time::deltaTime(), engine::Space::Self); }

void CopyFollow::LateUpdate() {
  // Calling an empty std::function throws, so an object without a callback has to be skipped.
  if (followDelegate) followDelegate();
}

// ---- type table ------------------------------------------------------------------------------------

void RegisterSceneFxTypes() {
  auto& r = engine::TypeRegistry::Instance();
  r.Register<PrefabLightmapData>("PrefabLightmapData", "MonoBehaviour")
      .Field("m_isFog", &PrefabLightmapData::m_isFog)
      .Field("m_fogColor", &PrefabLightmapData::m_fogColor)
      .Field("m_fogDensity", &PrefabLightmapData::m_fogDensity)
      .Field("m_haloStrength", &PrefabLightmapData::m_haloStrength)
      .Field("m_flareFadeSpeed", &PrefabLightmapData::m_flareFadeSpeed)
      .Field("m_flareStrength", &PrefabLightmapData::m_flareStrength);
  r.Register<EasyWater>("EasyWater", "MonoBehaviour")
      .Field("texture1Speed", &EasyWater::texture1Speed)
      .Field("texture2Speed", &EasyWater::texture2Speed)
      .Field("bumpMap1Speed", &EasyWater::bumpMap1Speed)
      .Field("bumpMap2Speed", &EasyWater::bumpMap2Speed)
      .Field("distortSpeed", &EasyWater::distortSpeed);
  r.Register<Rotato_OBJ>("Rotato_OBJ", "MonoBehaviour").Field("rotate", &Rotato_OBJ::rotate);
  // The callback is a std::function and is not listed as a field, so code has to assign it.
  r.Register<CopyFollow>("CopyFollow", "MonoBehaviour");
  r.Register<CurveMeshBuilder>("CurveMeshBuilder", "MonoBehaviour")
      .Field("smooth", &CurveMeshBuilder::smooth)
      .Field("width", &CurveMeshBuilder::width)
      .Field("uvTiling", &CurveMeshBuilder::uvTiling)
      .Field("isExporter", &CurveMeshBuilder::isExporter)
      .Field("exporterName", &CurveMeshBuilder::exporterName);
  r.Register<FlagWave>("FlagWave", "MonoBehaviour");
  r.Register<DrawLineRender>("DrawLineRender", "MonoBehaviour")
      .Field("lineWidth", &DrawLineRender::lineWidth)
      .Field("lineColor", &DrawLineRender::lineColor)
      .Field("maxCount", &DrawLineRender::maxCount)
      .Field("reCalculate", &DrawLineRender::reCalculate);
  r.Register<DrawLine>("DrawLine", "MonoBehaviour");
  r.Register<DrawRect>("DrawRect", "MonoBehaviour");
}
