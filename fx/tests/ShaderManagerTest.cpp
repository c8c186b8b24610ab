/*
 * Checks how shaders are gathered, found by name and put on UI graphics and renderers. Shaders
 * come from two sources: a holder template fetched through the resource loader, which InitShaders
 * reads and warms up, and asset bundles or lists handed to AddAb. Find asks the engine first and
 * then the holder. The second fixture reuses the first one's loader and adds a small object tree,
 * on which SetEffect works on graphics and SetEffectRender on renderers; these two treat inactive
 * objects and the None type differently.
 */
#include "fx/ShaderManager.h"

#include <gtest/gtest.h>

#include "core/GameUtils.h"
#include "core/Global.h"
#include "engine/assets/AssetBundle.h"
#include "engine/assets/Assets.h"
#include "engine/assets/BundleFormat.h"
#include "engine/canvas/CanvasUI.h"
#include "engine/object/GameObject.h"
#include "engine/render/Renderer.h"
#include "engine/runtime/Log.h"
#include "fx/tests/FxTestSupport.h"

namespace {

using engine::GameObject;
using engine::Shader;

class ShaderManagerTest : public fxtest::FxTest {
 protected:
  void SetUp() override {
    FxTest::SetUp();
    // A new loader for each test starts without assets, so the holder is missing unless the test
    // places one.
    loader = std::make_shared<fxtest::RecordingLoader>();
    ResourcesManager::instance().SetLoader(loader);
  }
  // A holder template with the given shaders (and a variant collection when asked).
  std::shared_ptr<ShadersHolder> PlaceHolder(std::vector<std::shared_ptr<Shader>> shaders,
                                             std::shared_ptr<engine::ShaderVariantCollection> svc = nullptr) {
    auto root = GameObject::CreateTemplate("shadersholder");
    auto h = root->AddComponent<ShadersHolder>();
    h->List = std::move(shaders);
    h->svc = svc;
    // InitShaders asks the loader for this path. Calling the helper again within a test would
    // replace the holder placed before.
    loader->assets[ShaderManager::kHolderPath] = std::make_shared<engine::Template>("shadersholder", nullptr, root);
    return h;
  }
  std::shared_ptr<fxtest::RecordingLoader> loader;
};

TEST_F(ShaderManagerTest, InitShadersKeepsTheFirstShaderOfANameAndWarmsUp) {
  auto a = std::make_shared<Shader>("Quorvane/RoleShader", 2000);
  auto b = std::make_shared<Shader>("Quorvane/RoleShader", 3000);
  auto c = std::make_shared<Shader>("UI/White", 3000);
  // Four list entries give two known shaders: the null is skipped and the second one with the same
  // name is dropped, so the first keeps its place.
  PlaceHolder({a, nullptr, b, c});
  engine::LogCapture log;
  // The counter is static and keeps growing over the process, so the tests compare it with a value
  // taken beforehand and not with a fixed number.
  const int warmups = Shader::warmupCount();
  ShaderManager::InitShaders();
  ASSERT_NE(ShaderManager::shaderHolder(), nullptr);
  EXPECT_EQ(ShaderManager::shaderHolder()->size(), 2u);
  EXPECT_EQ(ShaderManager::FindShader("Quorvane/RoleShader"), a);
  EXPECT_EQ(Shader::warmupCount(), warmups + 1);
  EXPECT_EQ(log.CountContaining("******load shader hold "), 1u);
  EXPECT_EQ(log.CountContaining("******warmup shader hold "), 1u);
  EXPECT_EQ(log.Count(engine::LogType::Error), 0u);
}

TEST_F(ShaderManagerTest, InitShadersWarmsTheVariantCollectionWhenSet) {
  auto svc = std::make_shared<engine::ShaderVariantCollection>();
  PlaceHolder({}, svc);
  engine::LogCapture log;
  const int warmups = Shader::warmupCount();
  ShaderManager::InitShaders();
  EXPECT_TRUE(svc->isWarmedUp());
  // With a variant collection set, only the collection is warmed; the general warm-up must not run
  // as well, so the counter stands still.
  EXPECT_EQ(Shader::warmupCount(), warmups);
  EXPECT_EQ(log.CountContaining("******warmup shader svc "), 1u);
}

TEST_F(ShaderManagerTest, MissingHolderOrComponentLeavesHolderNullWithoutError) {
  {
    engine::LogCapture log;
    // No holder template was placed, so the load finds nothing. The load line is still logged, but
    // the holder map stays null and no error appears.
    ShaderManager::InitShaders();
    EXPECT_EQ(ShaderManager::shaderHolder(), nullptr);
    EXPECT_EQ(log.CountContaining("******load shader hold "), 1u);
    EXPECT_EQ(log.Count(engine::LogType::Error), 0u);
  }
  {
    // Here the template loads but has no holder component. The outcome is the same null map, and
    // warming up is skipped too.
    auto root = GameObject::CreateTemplate("shadersholder");
    loader->assets[ShaderManager::kHolderPath] = std::make_shared<engine::Template>("shadersholder", nullptr, root);
    engine::LogCapture log;
    const int warmups = Shader::warmupCount();
    ShaderManager::InitShaders();
    EXPECT_EQ(ShaderManager::shaderHolder(), nullptr);
    EXPECT_EQ(Shader::warmupCount(), warmups);
    EXPECT_EQ(log.Count(engine::LogType::Error), 0u);
    EXPECT_EQ(log.CountContaining("******warmup"), 0u);
  }
}

TEST_F(ShaderManagerTest, FindLooksAtTheEngineThenTheHolderAndLogsAMiss) {
  // Shares its name with a shader the engine already knows, to show which source wins when both
  // have it.
  auto own = std::make_shared<Shader>("Particles/Additive", 1);
  PlaceHolder({own, std::make_shared<Shader>("Holder/Only", 1)});
  ShaderManager::InitShaders();
  EXPECT_EQ(ShaderMgr::Find("Particles/Additive"), Shader::Find("Particles/Additive"));  // the engine's wins
  EXPECT_NE(ShaderMgr::Find("Particles/Additive"), own);
  EXPECT_EQ(ShaderMgr::Find("Holder/Only")->name(), "Holder/Only");
  engine::LogCapture log;
  // A miss gives null and exactly one error, so callers have to check the result before they build
  // a material from it.
  EXPECT_EQ(ShaderMgr::Find("No/Such"), nullptr);
  EXPECT_EQ(log.CountContaining("###shader not find No/Such"), 1u);
  EXPECT_EQ(log.Count(engine::LogType::Error), 1u);
}

TEST_F(ShaderManagerTest, AddAbKeepsTheLastShaderOfANameAndLogsInBatchesOfTwenty) {
  Global::isLog = true;
  std::vector<std::shared_ptr<Shader>> shaders;
  for (int i = 0; i < 45; ++i) shaders.push_back(std::make_shared<Shader>("S/" + std::to_string(i), 2000));
  // Has the same name as one of the 45 shaders but is another object, so the map can show which of
  // the two it kept.
  auto later = std::make_shared<Shader>("S/3", 2500);
  shaders.push_back(nullptr);
  engine::LogCapture log;
  ShaderMgr::AddAb(shaders);
  ASSERT_EQ(log.entries().size(), 3u);
  auto lines = [](const std::string& t) { return std::count(t.begin(), t.end(), '\n'); };
  EXPECT_EQ(log.entries()[0].condition.rfind("**** Shaders ****\nS/0\n", 0), 0u);
  // Each name ends in a line break, and the title line appears only in the first batch: 1 + 20 =
  // 21 lines, then 20, then the remaining 5. The null entry adds no line.
  EXPECT_EQ(lines(log.entries()[0].condition), 21);
  EXPECT_EQ(lines(log.entries()[1].condition), 20);
  EXPECT_EQ(lines(log.entries()[2].condition), 5);
  EXPECT_EQ(log.CountContaining("**** Shaders ****"), 1u);
  ShaderMgr::AddAb({later});
  // The size stays at 45 because the new shader takes over the existing key. This is the opposite
  // of InitShaders, where the first shader of a name is kept.
  EXPECT_EQ(ShaderMgr::sdic().size(), 45u);
  EXPECT_EQ(ShaderMgr::sdic().at("S/3"), later);
}

TEST_F(ShaderManagerTest, AShaderBundleMakesItsShadersKnownByName) {
  using engine::bundle::AssetKind;
  using engine::bundle::TextEncoding;
  auto entry = [](const std::string& name, const std::string& json) {
    return engine::bundle::EntryInput{name, AssetKind::Shader, TextEncoding::Utf8, "",
                                      std::vector<uint8_t>(json.begin(), json.end())};
  };
  // Two shader entries and one text entry go in. Only the shaders may end up in the map, and they
  // are keyed by the name inside the JSON, not by the entry name.
  auto ab = engine::AssetBundle::LoadFromMemory(engine::bundle::WriteBundle(
      {entry("a.shader", R"({"shader": "Bundle/Glow", "renderQueue": 3100})"),
       entry("b.shader", R"({"shader": "Bundle/Plain"})"),
       {"readme", AssetKind::Text, TextEncoding::Utf8, "", {'x'}}}));
  ASSERT_TRUE(ab);
  ShaderMgr::AddAb(ab);
  ASSERT_EQ(ShaderMgr::sdic().size(), 2u);
  EXPECT_EQ(ShaderMgr::sdic().at("Bundle/Glow")->renderQueue(), 3100);
  // The bundle's shader is known to the engine as well, so both lookups return the same object.
  // Its JSON gives no render queue, which leaves it at 2000.
  EXPECT_EQ(ShaderMgr::Find("Bundle/Plain"), Shader::Find("Bundle/Plain"));
  EXPECT_EQ(Shader::Find("Bundle/Plain")->renderQueue(), 2000);
  // A shader entry without a name is refused at load.
  auto bad = engine::AssetBundle::LoadFromMemory(engine::bundle::WriteBundle({entry("c.shader", R"({"renderQueue": 1})")}));
  engine::LogCapture log;
  // The bundle itself loads; it is the single asset that comes back empty.
  EXPECT_FALSE(bad->LoadAsset("c.shader", "Shader"));
}

// Adds a tree with one case for each rule: a plain image, text mesh graphics that must be skipped,
// an inactive branch, and a renderer with two materials of which one already uses the fill shader.
class ShaderEffectTest : public ShaderManagerTest {
 protected:
  void SetUp() override {
    ShaderManagerTest::SetUp();
    for (const char* n : {"UGUI/ImageGray", "Spine/Skeleton Fill2", "Spine/SkeletonGraphic"}) Shader::Register(n, 3000);
    root = GameObject::Create("root");
    image = root->AddComponent<engine::Image>();
    auto child = GameObject::Create("child");
    child->transform()->SetParent(root->transform(), false);
    tmp = child->AddComponent<engine::TextMeshProUGUI>();
    sub = child->AddComponent<engine::TMP_SubMeshUI>();
    auto hidden = GameObject::Create("hidden");
    hidden->transform()->SetParent(root->transform(), false);
    hiddenImage = hidden->AddComponent<engine::Image>();
    hiddenRenderer = hidden->AddComponent<engine::MeshRenderer>();
    hiddenRenderer->setSharedMaterial(std::make_shared<engine::Material>(Shader::Find("Standard")));
    // Deactivated after its components have been added, so the graphic and the renderer exist but
    // sit on an inactive object.
    hidden->SetActive(false);
    renderer = root->AddComponent<engine::MeshRenderer>();
    renderer->setSharedMaterials({std::make_shared<engine::Material>(Shader::Find("Spine/Skeleton Fill2")),
                                  std::make_shared<engine::Material>(Shader::Find("Standard"))});
  }
  std::shared_ptr<GameObject> root;
  std::shared_ptr<engine::Image> image, hiddenImage;
  std::shared_ptr<engine::TextMeshProUGUI> tmp;
  std::shared_ptr<engine::TMP_SubMeshUI> sub;
  std::shared_ptr<engine::MeshRenderer> renderer, hiddenRenderer;
};

TEST_F(ShaderEffectTest, SetEffectGivesActiveGraphicsOwnMaterialsAndSkipsTextMesh) {
  ShaderManager::SetEffect(root->transform(), ShaderType::ColorFill);
  ASSERT_TRUE(image->materialOverride());
  EXPECT_EQ(image->materialOverride()->shader()->name(), "Spine/Skeleton Fill2");
  EXPECT_TRUE(image->materialOverride()->IsKeywordEnabled("_STRAIGHT_ALPHA_INPUT"));
  EXPECT_FALSE(tmp->materialOverride());
  EXPECT_FALSE(sub->materialOverride());
  EXPECT_FALSE(hiddenImage->materialOverride());
  auto first = image->materialOverride();
  ShaderManager::SetEffect(root->transform(), ShaderType::Gray);
  EXPECT_NE(image->materialOverride(), first);  // one new material per call and graphic
  EXPECT_FALSE(image->materialOverride()->IsKeywordEnabled("_STRAIGHT_ALPHA_INPUT"));
  // Both numbers lie outside the table of types. The graphic keeps the very same material, so a
  // bad type neither clears the effect nor makes a new material.
  for (int bad : {11, -1}) {
    auto m = image->materialOverride();
    ShaderManager::SetEffect(root->transform(), static_cast<ShaderType>(bad));
    EXPECT_EQ(image->materialOverride(), m) << bad;
  }
  // None removes the override, and the graphic falls back to the default material shared by
  // graphics.
  ShaderManager::SetEffect(root->transform(), ShaderType::None);
  EXPECT_FALSE(image->materialOverride());
  EXPECT_EQ(image->material(), engine::Graphic::defaultGraphicMaterial());
}

TEST_F(ShaderEffectTest, SetEffectRenderReachesInactiveRenderersAndLeavesMatchingMaterials) {
  ShaderManager::SetEffectRender(root->transform(), static_cast<int>(ShaderType::ColorFill));
  auto mats = renderer->materials();
  ASSERT_EQ(mats.size(), 2u);
  // The keyword is off because a material already on the wanted shader is passed over completely.
  // Only materials that change shader get the keyword, as the second one does.
  EXPECT_FALSE(mats[0]->IsKeywordEnabled("_STRAIGHT_ALPHA_INPUT"));  // already on the shader
  EXPECT_EQ(mats[1]->shader()->name(), "Spine/Skeleton Fill2");
  EXPECT_TRUE(mats[1]->IsKeywordEnabled("_STRAIGHT_ALPHA_INPUT"));
  // Unlike SetEffect, this call reaches renderers on inactive objects.
  EXPECT_EQ(hiddenRenderer->materials()[0]->shader()->name(), "Spine/Skeleton Fill2");
  // None, and types outside the table, change nothing.
  for (int t : {0, 11, -1}) ShaderManager::SetEffectRender(root->transform(), t);
  EXPECT_EQ(hiddenRenderer->materials()[0]->shader()->name(), "Spine/Skeleton Fill2");
  // There is no way back through None here, so the shader changes only when another valid type is
  // asked for. The first material, passed over before, now differs from the wanted shader and is
  // switched too.
  ShaderManager::SetEffectRender(root->transform(), static_cast<int>(ShaderType::Gray));
  EXPECT_EQ(renderer->materials()[0]->shader()->name(), "UGUI/ImageGray");
}

}  // namespace
