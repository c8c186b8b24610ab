// The template lightmaps and fog, the lightmap table from texture lists, the water scroll, the
// spinning object and the after-frame follow callback.
#include "fx/SceneBehaviours.h"

#include "engine/object/GameObject.h"
#include "engine/object/Transform.h"
#include "engine/render/Material.h"
#include "engine/render/Renderer.h"
#include "engine/render/Texture.h"
#include "engine/runtime/Log.h"
#include "engine/runtime/Time.h"
#include "fx/tests/FxTestSupport.h"

namespace {

using engine::LightmapSettings;
using engine::RenderSettings;
using engine::Texture2D;
using engine::Vector2;
using engine::Vector3;

class SceneBehavioursTest : public fxtest::FxTest {
 protected:
  static std::shared_ptr<Texture2D> Tex(const std::string& name) {
    auto t = std::make_shared<Texture2D>(2, 2);
    t->setName(name);
    return t;
  }
  // Names are the prefix plus the index, such as scene0 and scene1. The tests recognise table
  // entries by these names, so the order of the table can be checked.
  static std::vector<std::shared_ptr<Texture2D>> Texs(const std::string& prefix, int n) {
    std::vector<std::shared_ptr<Texture2D>> out;
    for (int i = 0; i < n; ++i) out.push_back(Tex(prefix + std::to_string(i)));
    return out;
  }
};

// Behaviour that counts its updates, for the follow order.
class Counter : public engine::MonoBehaviour {
 public:
  int updates = 0;
  void Update() override { ++updates; }
};

TEST_F(SceneBehavioursTest, ATemplatesLightmapsAreAppendedOnWakeAndAgainBeforeItsFirstFrame) {
  LightmapManager::SetLightmap(Texs("scene", 3), Texs("sceneDir", 3));
  auto root = engine::GameObject::Create("Template");
  // Kept inactive while the component is filled in, because it applies its lightmaps as soon as
  // the object wakes. Activated earlier, it would run with empty lists.
  root->SetActive(false);
  auto a = engine::GameObject::Create("A");
  a->transform()->SetParent(root->transform(), false);
  auto ra = a->AddComponent<engine::MeshRenderer>();
  auto b = engine::GameObject::Create("B");
  b->transform()->SetParent(root->transform(), false);
  auto rb = b->AddComponent<engine::MeshRenderer>();
  auto data = root->AddComponent<PrefabLightmapData>();
  data->m_Lightmaps = Texs("tpl", 2);
  data->m_Lightmaps_dir = Texs("tplDir", 2);
  using Info = PrefabLightmapData::RendererInfo;
  // Each entry pairs a renderer with an index into the template's own lightmaps. The component
  // adds the table size found before appending: 3 + 1 = 4 on waking, then 5 + 1 = 6 for the first
  // renderer and 5 + 0 = 5 for the second.
  data->m_RendererInfo = {Info{engine::Handle<engine::Renderer>(ra), 1, {0.5f, 0.5f, 0.25f, 0}},
                          Info{engine::Handle<engine::Renderer>(rb), 0, {1, 1, 0, 0.5f}}};
  root->SetActive(true);  // wakes: 3 + 2
  EXPECT_EQ(LightmapSettings::lightmaps().size(), 5u);
  EXPECT_EQ(ra->lightmapIndex, 4);
  Frame();  // before the first frame: + 2 more
  const auto& table = LightmapSettings::lightmaps();
  ASSERT_EQ(table.size(), 7u);
  EXPECT_EQ(ra->lightmapIndex, 6);
  EXPECT_EQ(rb->lightmapIndex, 5);
  EXPECT_EQ(ra->lightmapScaleOffset, engine::Vector4(0.5f, 0.5f, 0.25f, 0));
  EXPECT_EQ(rb->lightmapScaleOffset, engine::Vector4(1, 1, 0, 0.5f));
  // The template's pair appears twice because both runs append and neither replaces. The renderers
  // end up pointing at the later pair, in slots 5 and 6.
  const char* names[] = {"scene0", "scene1", "scene2", "tpl0", "tpl1", "tpl0", "tpl1"};
  for (size_t i = 0; i < 7; ++i) EXPECT_EQ(table[i].lightmapColor->name(), names[i]) << i;
  EXPECT_EQ(table[6].lightmapDir->name(), "tplDir1");
  EXPECT_EQ(table[0].lightmapDir->name(), "sceneDir0");
  Frames(3);
  EXPECT_EQ(LightmapSettings::lightmaps().size(), 7u);  // only the two runs
}

TEST_F(SceneBehavioursTest, FogIsAppliedAndATemplateWithoutRenderersLeavesTheTable) {
  LightmapManager::SetLightmap(Texs("scene", 2));
  // Starts from a density that differs from the template's 0.02, so the check further down can
  // only pass if the value was really written.
  RenderSettings::fogDensity = 0.5f;
  auto go = engine::GameObject::Create("Fog");
  go->SetActive(false);
  auto data = go->AddComponent<PrefabLightmapData>();
  data->m_isFog = true;
  data->m_fogColor = engine::Color(0.1f, 0.2f, 0.3f, 1);
  data->m_fogMode = engine::FogMode::Linear;
  data->m_fogDensity = 0.02f;
  data->m_haloStrength = 0.3f;
  data->m_flareFadeSpeed = 4;
  data->m_flareStrength = 0.7f;
  data->m_Lightmaps = Texs("tpl", 1);
  data->m_Lightmaps_dir = Texs("tplDir", 1);
  go->SetActive(true);
  EXPECT_TRUE(RenderSettings::fog);
  EXPECT_EQ(RenderSettings::fogColor, engine::Color(0.1f, 0.2f, 0.3f, 1));
  EXPECT_EQ(RenderSettings::fogMode, engine::FogMode::Linear);
  EXPECT_EQ(RenderSettings::fogDensity, 0.02f);
  EXPECT_EQ(RenderSettings::haloStrength, 0.3f);
  EXPECT_EQ(RenderSettings::flareFadeSpeed, 4);
  EXPECT_EQ(RenderSettings::flareStrength, 0.7f);
  // The template brings one lightmap but lists no renderers, so nothing would use it and the table
  // keeps the two scene entries.
  EXPECT_EQ(LightmapSettings::lightmaps().size(), 2u);
  // Fog off: only the switch changes.
  data->m_isFog = false;
  data->m_fogDensity = 0.9f;
  // Called directly to apply the changed fields again. The density of 0.9 is ignored while fog is
  // off, so the setting from the first run remains.
  data->UpdateLightData();
  EXPECT_FALSE(RenderSettings::fog);
  EXPECT_EQ(RenderSettings::fogDensity, 0.02f);
}

TEST_F(SceneBehavioursTest, TheLightmapTableFromTextureLists) {
  LightmapManager::SetLightmap(Texs("far", 2));
  ASSERT_EQ(LightmapSettings::lightmaps().size(), 2u);
  EXPECT_EQ(LightmapSettings::lightmaps()[1].lightmapColor->name(), "far1");
  // With only one list given, the entries have a colour map and an empty direction map.
  EXPECT_FALSE(LightmapSettings::lightmaps()[1].lightmapDir);
  LightmapManager::SetLightmap(Texs("far", 3), Texs("near", 3));
  ASSERT_EQ(LightmapSettings::lightmaps().size(), 3u);
  EXPECT_EQ(LightmapSettings::lightmaps()[2].lightmapDir->name(), "near2");
  engine::LogCapture log;
  // The lists differ in length, 1 against 2, so they cannot be paired. The call logs one error and
  // leaves the three entries from the call before untouched.
  LightmapManager::SetLightmap(Texs("far", 1), Texs("near", 2));
  EXPECT_EQ(LightmapSettings::lightmaps().size(), 3u);
  EXPECT_EQ(log.CountContaining("灯光贴图数量不对."), 1u);
  EXPECT_EQ(log.Count(engine::LogType::Error), 1u);
}

TEST_F(SceneBehavioursTest, WaterScrollsItsOwnMaterialAtTheForcedSpeed) {
  auto go = engine::GameObject::Create("Water");
  auto shared = std::make_shared<engine::Material>("Water", "Unlit/Texture");
  auto renderer = go->AddComponent<engine::MeshRenderer>();
  renderer->setSharedMaterial(shared);
  go->SetActive(false);
  auto water = go->AddComponent<EasyWater>();
  // The component overwrites this when it wakes, so a speed stored in a template has no effect and
  // 0.005 is used on both axes.
  water->texture1Speed = Vector2(3, 3);  // as a template held it
  go->SetActive(true);
  EXPECT_EQ(water->texture1Speed, Vector2(0.005f, 0.005f));
  Frames(40, 0.25);
  const float t = engine::Time::time();
  ASSERT_NEAR(t, 10, 1e-4);
  auto mat = renderer->material();
  ASSERT_NE(mat, shared);
  for (const char* name : {"_Texture1", "_Texture2", "_BumpMap1", "_BumpMap2", "_DistortionMap"}) {
    // The offset is speed times game time: 0.005 * 10 = 0.05 on both axes, for each of the five
    // texture slots.
    EXPECT_NEAR(mat->GetTextureOffset(name).x, 0.05f, 1e-6) << name;
    EXPECT_NEAR(mat->GetTextureOffset(name).y, 0.05f, 1e-6) << name;
  }
  // Scrolling must stay on the renderer's own copy. Moving the shared material would shift the
  // texture on other objects that use it.
  EXPECT_EQ(shared->GetTextureOffset("_Texture1"), Vector2(0, 0));
}

TEST_F(SceneBehavioursTest, ASpinTurnsAboutTheObjectsOwnAxis) {
  auto go = engine::GameObject::Create("Spin");
  // The tilt separates own axes from world axes. Own X now points along world +Y, so a quarter
  // turn about own Y brings forward to (0, 1, 0); about world Y it would end at (1, 0, 0).
  go->transform()->setEulerAngles(Vector3(0, 0, 90));  // own Y now points along world -X
  go->AddComponent<Rotato_OBJ>()->rotate = Vector3(0, 90, 0);
  // Ten frames of 0.1 s make one second, and the rotation is in degrees per second, so the object
  // turns by 90 degrees.
  Frames(10, 0.1);
  // A quarter turn about its own Y: its forward axis goes from +Z to its own +X.
  const Vector3 f = go->transform()->forward();
  EXPECT_NEAR(f.x, 0, 1e-4);
  EXPECT_NEAR(f.y, 1, 1e-4);
  EXPECT_NEAR(f.z, 0, 1e-4);
}

TEST_F(SceneBehavioursTest, TheFollowCallbackRunsAfterEveryUpdateOfTheFrame) {
  // Created before the counter, so creation order alone would let it run first. The values 1 and 2
  // seen by the callback show that it runs after the counter's update in both frames.
  auto follow = engine::GameObject::Create("Copy")->AddComponent<CopyFollow>();
  Frame();  // no callback: nothing
  auto counter = engine::GameObject::Create("Mover")->AddComponent<Counter>();
  std::vector<int> seen;
  follow->followDelegate = [&] { seen.push_back(counter->updates); };
  Frames(2);
  EXPECT_EQ(seen, (std::vector<int>{1, 2}));
}

}  // namespace
