// Scene loads: kept objects survive, the others are destroyed in order, callbacks run.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "engine/object/GameObject.h"
#include "engine/object/TypeRegistry.h"
#include "engine/object/tests/Recorder.h"
#include "engine/runtime/Log.h"
#include "engine/runtime/SceneManager.h"
#include "engine/runtime/TestSupport.h"

using namespace engine;
using enginetest::Log;
using V = std::vector<std::string>;

namespace {
class SceneProbe : public MonoBehaviour {
 public:
  std::string id;
  void Awake() override { Log().push_back(id + ".Awake"); }
  void OnDestroy() override { Log().push_back(id + ".OnDestroy"); }
};
}  // namespace

class SceneManagerTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    TypeRegistry::Instance().Register<SceneProbe>("SceneProbe", "MonoBehaviour").Field("id", &SceneProbe::id);
    Log().clear();
    dir = std::filesystem::temp_directory_path() /
          ("scenes_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir);
  }
  void TearDown() override {
    std::filesystem::remove_all(dir);
    EngineTest::TearDown();
  }
  void Write(const std::string& name, const std::string& text) { std::ofstream(dir / (name + ".json")) << text; }
  static std::string Probe(const std::string& obj, const std::string& id) {
    return R"({"name": ")" + obj + R"(", "components": [{"type": "SceneProbe", "fields": {"id": ")" + id + R"("}}]})";
  }
  std::filesystem::path dir;
};

TEST_F(SceneManagerTest, SingleLoadReplacesAllButKeptObjects) {
  Write("Login", "[" + Probe("a", "A") + "," + Probe("b", "B") + "]");
  Write("Home", "[" + Probe("h", "H") + "]");
  SceneManager::SetSceneFolder(dir.string());
  std::vector<std::string> loaded;
  SceneManager::AddSceneLoaded([&](const Scene& s, LoadSceneMode) { loaded.push_back(s.name); Log().push_back("loaded:" + s.name); });
  ASSERT_TRUE(SceneManager::LoadScene("Login"));
  EXPECT_EQ(SceneManager::GetActiveScene().name, "Login");
  auto kept = GameObject::Create("GameLooper");
  Object::DontDestroyOnLoad(kept);
  auto keptChild = GameObject::Create("child");
  keptChild->transform()->SetParent(kept->transform(), false);
  Object::DontDestroyOnLoad(keptChild);  // applies to its root
  Log().clear();
  ASSERT_TRUE(SceneManager::LoadScene("Home"));
  EXPECT_EQ(Log(), (V{"A.OnDestroy", "B.OnDestroy", "H.Awake", "loaded:Home"}));
  EXPECT_EQ(SceneManager::GetActiveScene().name, "Home");
  EXPECT_TRUE(static_cast<bool>(*kept));
  EXPECT_EQ(GameObject::Find("GameLooper/child"), keptChild);
  EXPECT_EQ(GameObject::Find("a"), nullptr);
  EXPECT_EQ(loaded, (V{"Login", "Home"}));
}

TEST_F(SceneManagerTest, AdditiveKeepsObjectsAndBadSceneChangesNothing) {
  LogCapture capture;
  Write("Base", "[" + Probe("a", "A") + "]");
  Write("Extra", "[" + Probe("x", "X") + "]");
  Write("Broken", R"([{"name": "z", "components": [{"type": "Nope"}]}])");
  ASSERT_TRUE(SceneManager::LoadScene((dir / "Base.json").string()));
  ASSERT_TRUE(SceneManager::LoadScene((dir / "Extra.json").string(), LoadSceneMode::Additive));
  EXPECT_EQ(SceneManager::GetActiveScene().name, "Base");
  EXPECT_NE(GameObject::Find("a"), nullptr);
  EXPECT_NE(GameObject::Find("x"), nullptr);
  Log().clear();
  EXPECT_FALSE(SceneManager::LoadScene((dir / "Broken.json").string()));
  EXPECT_FALSE(SceneManager::LoadScene("NoSuchScene"));
  EXPECT_TRUE(Log().empty());  // nothing destroyed
  EXPECT_NE(GameObject::Find("a"), nullptr);
  EXPECT_EQ(capture.CountContaining("Broken.json"), 1u);
  EXPECT_EQ(capture.CountContaining("NoSuchScene"), 1u);
}
