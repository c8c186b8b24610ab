// Templates through the object tree reader, and scenes by name from the package and from
// bundles: single and additive, synchronous and asynchronous with progress, bad files refused.
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "engine/assets/SceneLoader.h"
#include "engine/assets/tests/AssetTestUtil.h"
#include "engine/runtime/Application.h"
#include "engine/runtime/Log.h"
#include "engine/runtime/SceneManager.h"
#include "engine/runtime/TestSupport.h"

using namespace assettest;
using namespace engine;

namespace {

// Starts each test with no bundles, no mounted resources and a clean SceneManager, then installs
// the bundle scene lookup. The two log members capture separately: log takes asset messages,
// engineLog the engine's.
class SceneTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    Reset();
    Debug::ResetForTests();
    SceneManager::ResetForTests();
    SceneLoader::Install();
  }
  void TearDown() override {
    Reset();
    SceneLoader::ResetForTests();
    SceneManager::ResetForTests();
    // One test changes the application's package folder, which must not carry over to the next.
    Application::ResetForTests();
    EngineTest::TearDown();
  }
  // Runs before and after each test, because scenes are found by name among loaded bundles and a
  // leftover bundle could answer a later lookup.
  static void Reset() {
    AssetBundle::ResetForTests();
    Resources::ResetForTests();
    AssetAsyncQueue::Instance().ResetForTests();
  }
  // Login and Home are valid, and Home has no "name" key, so its name has to come from the entry
  // path. Broken is well-formed JSON with an unknown key, while Cut ends in the middle of its
  // JSON.
  std::shared_ptr<AssetBundle> Scenes() {
    return AssetBundle::LoadFromMemory(bundle::WriteBundle({
        E("Scenes/Login.scene", AssetKind::Scene, B(R"({"name":"Login","objects":[{"name":"LoginRoot","children":[{"name":"Panel"}]}]})")),
        E("Scenes/Home.scene", AssetKind::Scene, B(R"({"objects":[{"name":"HomeRoot"}]})")),
        E("Scenes/Broken.scene", AssetKind::Scene, B(R"({"objects":[{"name":"A","wings":3}]})")),
        E("Scenes/Cut.scene", AssetKind::Scene, B(R"({"objects":[{"name":"A")")),
    }));
  }
  AssetLogCapture log;
  LogCapture engineLog;
};

TEST_F(SceneTest, TemplatesInstantiateAndBadTreesAreRefused) {
  // One good tree and three refused for different reasons: an unknown component type, an unknown
  // key, and two root objects where a template needs a single one.
  auto b = AssetBundle::LoadFromMemory(bundle::WriteBundle({
      E("assets/ui/view.prefab", AssetKind::Template, B(R"({"name":"View","children":[{"name":"Bg"},{"name":"Button"}]})")),
      E("assets/ui/unknown.prefab", AssetKind::Template, B(R"({"name":"X","components":[{"type":"NoSuchComponent"}]})")),
      E("assets/ui/badkey.prefab", AssetKind::Template, B(R"({"name":"X","colour":1})")),
      E("assets/ui/two.prefab", AssetKind::Template, B(R"([{"name":"A"},{"name":"B"}])")),
  }));
  ASSERT_TRUE(b);
  auto view = b->LoadAsset<Template>("assets/ui/view.prefab");
  ASSERT_TRUE(view);
  ASSERT_TRUE(view->gameObject());
  // The template's own object stays outside the scene; only what Instantiate returns enters it.
  EXPECT_FALSE(view->gameObject()->isInScene());
  auto copy = view->Instantiate();
  ASSERT_TRUE(copy);
  EXPECT_TRUE(copy->isInScene());
  EXPECT_EQ(copy->transform()->childCount(), 2);
  EXPECT_TRUE(GameObject::Find(copy->name() + "/Button"));

  for (const char* bad : {"assets/ui/unknown.prefab", "assets/ui/badkey.prefab", "assets/ui/two.prefab"}) {
    SCOPED_TRACE(bad);
    // Cleared on each pass so that the size check below means exactly one error for this asset.
    log.errors.clear();
    EXPECT_FALSE(b->LoadAsset(bad));
    ASSERT_EQ(log.errors.size(), 1u);
    // The message has to name both the asset and its bundle; one loaded from memory reports itself
    // as 'memory'.
    EXPECT_NE(log.errors[0].find(std::string("'") + bad + "' from bundle 'memory'"), std::string::npos);
  }
  // The single root is the copy of View made above.
  EXPECT_TRUE(GameObject::SceneRoots().size() == 1);  // nothing partly built entered the scene

  // Passing true destroys the loaded assets too. The view pointer stays non-null, but its object
  // reads as false, and Instantiate then returns null and logs instead of throwing.
  b->Unload(true);
  EXPECT_FALSE(*view);
  EXPECT_FALSE(view->Instantiate());
  EXPECT_TRUE(log.Has("has been unloaded"));
  EXPECT_TRUE(*copy);  // instances in the scene are not part of the bundle
}

TEST_F(SceneTest, SingleAndAdditiveLoadsByNameKeepPersistentObjects) {
  auto scenes = Scenes();
  // Map lives in a bundle of its own so it can be unloaded later while Login and Home stay
  // available.
  auto map = AssetBundle::LoadFromMemory(
      bundle::WriteBundle({E("Scenes/Map.scene", AssetKind::Scene, B(R"({"objects":[{"name":"MapRoot"}]})"))}));
  ASSERT_TRUE(scenes && map);
  ASSERT_TRUE(SceneManager::LoadScene("Login"));
  EXPECT_EQ(SceneManager::GetActiveScene().name, "Login");
  auto login = GameObject::Find("LoginRoot");
  ASSERT_TRUE(login);
  auto keeper = GameObject::Create("Game");
  // Must be marked before the next single load, which destroys the objects of the current scene.
  Object::DontDestroyOnLoad(keeper);

  ASSERT_TRUE(SceneLoader::LoadScene("home"));  // names compare ignoring case
  // The active name takes the entry's spelling, "Home", not the "home" that was asked for.
  EXPECT_EQ(SceneManager::GetActiveScene().name, "Home");
  EXPECT_FALSE(*login);
  EXPECT_TRUE(*keeper);
  ASSERT_TRUE(SceneManager::LoadScene("Map", LoadSceneMode::Additive));
  EXPECT_TRUE(GameObject::Find("HomeRoot"));
  EXPECT_TRUE(GameObject::Find("MapRoot"));

  // A scene of an unloaded bundle is gone.
  map->Unload(true);
  EXPECT_FALSE(SceneManager::LoadScene("Map"));
  EXPECT_TRUE(GameObject::Find("HomeRoot"));
}

TEST_F(SceneTest, BadOrMissingScenesChangeNothing) {
  auto scenes = Scenes();
  // A good scene goes in first, so a failed load has something it could wrongly destroy.
  ASSERT_TRUE(SceneManager::LoadScene("Home"));
  auto home = GameObject::Find("HomeRoot");
  for (const char* bad : {"Broken", "Cut", "Nowhere"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(SceneLoader::LoadScene(bad));
    // The same name goes through both entry points: the loader directly, and the manager using the
    // installed lookup.
    EXPECT_FALSE(SceneManager::LoadScene(bad));
    // Checks the original object, so a reload that made a new HomeRoot would not pass.
    EXPECT_TRUE(*home);
    EXPECT_EQ(SceneManager::GetActiveScene().name, "Home");
  }
  EXPECT_TRUE(log.Has("Scene 'Nowhere' couldn't be loaded"));
  EXPECT_GE(engineLog.Count(LogType::Error), 2u);
  // "A" is the object named in both Broken and Cut; its absence shows that no part of a bad tree
  // was added.
  EXPECT_FALSE(GameObject::Find("A"));
}

TEST_F(SceneTest, AsyncLoadReportsProgressAndWaitsForActivation) {
  auto scenes = Scenes();
  ASSERT_TRUE(SceneManager::LoadScene("Login"));
  auto op = SceneLoader::LoadSceneAsync("Home");
  // Cleared before the first frame, as the load could otherwise activate as soon as its data is
  // ready.
  op->allowSceneActivation = false;
  EXPECT_FLOAT_EQ(op->progress(), 0.0f);
  Frame();  // the engine loop steps asset work
  // 0.9 means loaded but not activated. The last step to 1.0 comes with the activation.
  EXPECT_FLOAT_EQ(op->progress(), 0.9f);
  // More frames must neither finish the load nor touch the current scene while activation is held
  // back.
  Frames(3);
  EXPECT_FALSE(op->isDone());
  EXPECT_TRUE(GameObject::Find("LoginRoot"));
  op->allowSceneActivation = true;
  bool called = false;
  op->OnCompleted([&](AsyncOperation&) { called = true; });
  Frame();
  ASSERT_TRUE(op->isDone());
  EXPECT_TRUE(called);
  EXPECT_TRUE(op->succeeded());
  EXPECT_FLOAT_EQ(op->progress(), 1.0f);
  EXPECT_EQ(SceneManager::GetActiveScene().name, "Home");
  EXPECT_FALSE(GameObject::Find("LoginRoot"));

  auto additive = SceneLoader::LoadSceneAsync("Login", LoadSceneMode::Additive);
  // Broken and Nowhere use the default single mode, which would clear the scene on success. Since
  // they fail, the objects of Home and of the additive Login must both survive.
  auto broken = SceneLoader::LoadSceneAsync("Broken");
  auto missing = SceneLoader::LoadSceneAsync("Nowhere");
  Frames(2);
  EXPECT_TRUE(additive->succeeded());
  EXPECT_TRUE(GameObject::Find("HomeRoot"));
  EXPECT_TRUE(GameObject::Find("LoginRoot"));
  EXPECT_TRUE(broken->isDone());
  EXPECT_FALSE(broken->succeeded());
  EXPECT_TRUE(missing->isDone());
  EXPECT_FALSE(missing->succeeded());
  EXPECT_TRUE(GameObject::Find("HomeRoot"));
}

TEST_F(SceneTest, PackageScenesMountFromTheApplicationFolder) {
  auto dir = std::filesystem::temp_directory_path() / ("gc_scene_pkg_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  auto bytes = bundle::WriteBundle({E("Scenes/Login.scene", AssetKind::Scene, B(R"({"objects":[{"name":"PkgRoot"}]})")),
                                    E("Text/hello", AssetKind::Text, B("hi"))});
  std::ofstream(dir / Resources::kBuiltinFileName, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  // Starts from the current configuration so that only the package folder changes.
  ApplicationConfig cfg = Application::config();
  cfg.packageFolder = dir.string();
  Application::Configure(cfg);
  // There is no Mount call here: the built-in bundle is found through the configured package
  // folder.
  EXPECT_TRUE(SceneManager::LoadScene("Login"));
  EXPECT_TRUE(GameObject::Find("PkgRoot"));
  EXPECT_TRUE(Resources::Load<TextAsset>("Text/hello"));
  // Scene files of the package folder still load once the bundle lookup is installed.
  std::ofstream(dir / "Start.json") << R"({"objects":[{"name":"FileRoot"}]})";
  // Installing again with a folder adds plain scene files to the lookup; the name "Start" comes
  // from the file name.
  SceneLoader::Install(dir.string());
  EXPECT_TRUE(SceneManager::LoadScene("Start"));
  EXPECT_TRUE(GameObject::Find("FileRoot"));
  EXPECT_EQ(SceneManager::GetActiveScene().name, "Start");
  std::filesystem::remove_all(dir);
}

}  // namespace
