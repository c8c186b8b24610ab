// The cinematic's scene state driven through the machine and the real sequencer: the instant
// cover, the previous state's second Exit, the scene "Anim" with its logic on "Main", and the
// two-phase exit that ends the logic.
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>

#include "core/LanguageManager.h"
#include "engine/render/Animation.h"
#include "engine/render/Animator.h"
#include "shell/tests/DevViewsTestSupport.h"
#include "shell/tests/SceneStatesTestSupport.h"
#include "shell/views/cinematic/AnimSceneState.h"
#include "shell/views/cinematic/AnimSecneLogic.h"

namespace {

using engine::GameObject;
using scenetest::Journal;

// The scene file: "Main" with its logic over the two sets, their cameras and the dragon. Scene
// files hold no clips, so the test gives the sets theirs when the scene has loaded.
constexpr const char* kAnimScene = R"({"name": "Anim", "objects": [{"name": "Main",
  "components": [{"type": "AnimSecneLogic"}],
  "children": [
    {"name": "MiniMap", "components": [{"type": "Animation"}], "children": [{"name": "Camera1"}]},
    {"name": "Home", "components": [{"type": "Animation"}], "children": [
      {"name": "Camera2"}, {"name": "Camera3"}, {"name": "Camera4"}, {"name": "Camera5"}, {"name": "Camera6"},
      {"name": "GameObject", "children": [{"name": "Dragon_yanbi", "components": [{"type": "Animator"}]}]}]}]}]})";

// The same scene without the logic component.
constexpr const char* kBareScene = R"({"name": "Anim", "objects": [{"name": "Main"}]})";

class AnimSceneStateTest : public scenetest::SceneTest {
 protected:
  void SetUp() override {
    SceneTest::SetUp();
    RegisterCinematicTypes();
    LanguageManager::Instance().LoadLanguageText("Preface\x07" "once<br>upon\n");
    loadedId = engine::SceneManager::AddSceneLoaded([](const engine::Scene& s, engine::LoadSceneMode) {
      if (s.name == "Anim") GiveClips();
    });
    MountPreface();
  }
  void TearDown() override {
    engine::SceneManager::RemoveSceneLoaded(loadedId);
    engine::Resources::ResetForTests();
    std::error_code ec;
    std::filesystem::remove(builtinFile, ec);
    SceneTest::TearDown();
  }
  // The built-in preface template.
  void MountPreface() {
    const auto bytes = engine::bundle::WriteBundle({devviews::Entry(
        "Prefabs/UI/StartAnimUI", engine::bundle::AssetKind::Template, devviews::TemplateJson("StartAnimUI"))});
    builtinFile = std::filesystem::temp_directory_path() /
                  ("animstate_" + std::to_string(std::random_device{}()) + "_" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".bundle");
    std::ofstream(builtinFile, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(engine::Resources::Mount(builtinFile.string()));
  }
  // A loaded bundle holding the scene "Anim" (replacing the one loaded before).
  void SceneContent(const char* sceneText) {
    if (animBundle) animBundle->Unload(true);
    animBundle = engine::AssetBundle::LoadFromMemory(
        engine::bundle::WriteBundle({devviews::Entry("Scenes/Anim.scene", engine::bundle::AssetKind::Scene, sceneText)}));
    ASSERT_TRUE(animBundle);
  }
  static void GiveClips() {
    auto main = GameObject::Find("Main");
    if (!main || !main->transform()->Find("MiniMap")) return;
    main->transform()->Find("MiniMap")->gameObject()->GetComponent<engine::Animation>()->AddClip(
        std::make_shared<engine::AnimationClip>("Camera1", 2.0f), "Camera1");
    auto home = main->transform()->Find("Home")->gameObject()->GetComponent<engine::Animation>();
    for (int n = 2; n <= 5; ++n)
      home->AddClip(std::make_shared<engine::AnimationClip>("Camera" + std::to_string(n), 2.0f), "Camera" + std::to_string(n));
  }
  std::shared_ptr<AnimSecneLogic> Logic() const {
    auto main = GameObject::Find("Main");
    return main ? main->GetComponent<AnimSecneLogic>() : nullptr;
  }

  std::shared_ptr<engine::AssetBundle> animBundle;
  std::filesystem::path builtinFile;
  int loadedId = 0;
};

TEST_F(AnimSceneStateTest, EnteringCoversAtOnceLoadsAnimAndStartsTheSceneLogic) {
  SceneContent(kAnimScene);
  auto login = Probe(SceneState::Login, "Login");
  EnterAndSettle(SceneState::Login, 0.5);
  auto anim = std::make_shared<AnimSceneState>();
  fsm->Add(99, anim);  // the game registers no id for it; the test gives it one
  journal.clear();
  fsm->State(99);
  EXPECT_EQ(csm->animType(), eChangeAnim::Mask);
  Run(1.0);
  ASSERT_EQ(ActiveScene(), "Anim");
  // The first Exit at the switch, the second once covered, before the scene is in place.
  EXPECT_EQ(Count("Exit Login"), 2u);
  EXPECT_LT(IndexOf("1007 Anim"), IndexOf("Exit Login", IndexOf("1007 Anim")));
  EXPECT_EQ(Logged("enter Anim"), 1u);

  auto logic = Logic();
  ASSERT_TRUE(logic);
  ASSERT_TRUE(logic->animControl);
  EXPECT_EQ(logic->animControl->CurrentId(), 1);
  EXPECT_TRUE(GameObject::Find("Main")->transform()->Find("MiniMap/Camera1")->gameObject()->activeSelf());
  ASSERT_TRUE(logic->startAnimUI);
  EXPECT_EQ(logic->startAnimUI->preface, "once\nupon");

  // Leaving: the switch's Exit keeps the scene logic, the next state's second Exit ends it.
  auto control = logic->animControl;
  auto overlay = logic->startAnimUI->go;
  Probe(SceneState::Home, "Home");
  fsm->State(SceneState::Home);
  EXPECT_TRUE(anim->isExit);
  EXPECT_FALSE(control->disposed());
  fsm->GetPrevState()->Exit();
  EXPECT_FALSE(anim->isExit);
  EXPECT_TRUE(control->disposed());
  EXPECT_FALSE(logic->animControl);
  EXPECT_FALSE(logic->startAnimUI);
  Step();
  EXPECT_TRUE(overlay->destroyed());
  EXPECT_EQ(Logged("exit Anim"), 2u);
}

TEST_F(AnimSceneStateTest, ASceneWithoutTheLogicOrAStateDroppedMidwayStartsNothing) {
  SceneContent(kBareScene);
  {
    auto anim = std::make_shared<AnimSceneState>();
    anim->Enter(Value());
    Run(1.0);
    ASSERT_EQ(ActiveScene(), "Anim");
    EXPECT_TRUE(GameObject::Find("Main"));
    anim->Exit();
    anim->Exit();  // the ending call finds no logic: nothing to end
  }
  // The full scene, but the state is gone before the cover and the load come back.
  SceneContent(kAnimScene);
  auto anim = std::make_shared<AnimSceneState>();
  anim->Enter(Value());
  anim.reset();
  Run(1.0);
  ASSERT_EQ(ActiveScene(), "Anim");
  auto logic = Logic();
  ASSERT_TRUE(logic);
  EXPECT_FALSE(logic->animControl);
  EXPECT_FALSE(logic->startAnimUI);
}

TEST_F(AnimSceneStateTest, EnteringNeedsTheSequencerAndSharedOwnership) {
  AnimSceneState unowned;
  EXPECT_EQ(coretest::ErrorType([&] { unowned.Enter(Value()); }), "InvalidOperationException");
  game.reset();
  engine::Object::DestroyImmediate(GameObject::Find("Game"));
  ASSERT_EQ(ChangeSceneManager::instance, nullptr);
  auto anim = std::make_shared<AnimSceneState>();
  EXPECT_EQ(coretest::ErrorType([&] { anim->Enter(Value()); }), "NullReferenceException");
}

}  // namespace
