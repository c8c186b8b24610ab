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
// Writes its lifecycle calls to the shared log under its id, so one list shows the order across
// objects.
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
    // Scene files name components by text, so the type and its id field must be registered before
    // a scene that uses them is loaded.
    TypeRegistry::Instance().Register<SceneProbe>("SceneProbe", "MonoBehaviour").Field("id", &SceneProbe::id);
    // The log is shared between tests, so entries of an earlier test are dropped first.
    Log().clear();
    // The test name is part of the folder name, which keeps the tests of this fixture apart.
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
  // Builds the JSON of one object with one probe; Probe("a", "A") gives an object named a whose
  // probe logs "A.Awake".
  static std::string Probe(const std::string& obj, const std::string& id) {
    return R"({"name": ")" + obj + R"(", "components": [{"type": "SceneProbe", "fields": {"id": ")" + id + R"("}}]})";
  }
  std::filesystem::path dir;
};

TEST_F(SceneManagerTest, SingleLoadReplacesAllButKeptObjects) {
  Write("Login", R"({"objects": [)" + Probe("a", "A") + "," + Probe("b", "B") + "]}");
  Write("Home", R"({"objects": [)" + Probe("h", "H") + "]}");
  SceneManager::SetSceneFolder(dir.string());
  std::vector<std::string> loaded;
  // Also writes to the shared log, so the callback's place among Awake and OnDestroy can be
  // checked.
  SceneManager::AddSceneLoaded([&](const Scene& s, LoadSceneMode) { loaded.push_back(s.name); Log().push_back("loaded:" + s.name); });
  ASSERT_TRUE(SceneManager::LoadScene("Login"));
  EXPECT_EQ(SceneManager::GetActiveScene().name, "Login");
  auto kept = GameObject::Create("GameLooper");
  Object::DontDestroyOnLoad(kept);
  auto keptChild = GameObject::Create("child");
  keptChild->transform()->SetParent(kept->transform(), false);
  // Called on a child, this keeps the whole tree under kept, so the child is still found below its
  // parent after the load.
  Object::DontDestroyOnLoad(keptChild);  // applies to its root
  Log().clear();
  ASSERT_TRUE(SceneManager::LoadScene("Home"));
  // The old objects go first, in scene order, then the new one wakes, and the callback comes last.
  // The kept objects have no probe, so they are checked separately below.
  EXPECT_EQ(Log(), (V{"A.OnDestroy", "B.OnDestroy", "H.Awake", "loaded:Home"}));
  EXPECT_EQ(SceneManager::GetActiveScene().name, "Home");
  EXPECT_TRUE(static_cast<bool>(*kept));
  EXPECT_EQ(GameObject::Find("GameLooper/child"), keptChild);
  EXPECT_EQ(GameObject::Find("a"), nullptr);
  EXPECT_EQ(loaded, (V{"Login", "Home"}));
}

TEST_F(SceneManagerTest, AdditiveKeepsObjectsAndBadSceneChangesNothing) {
  LogCapture capture;
  Write("Base", R"({"objects": [)" + Probe("a", "A") + "]}");
  Write("Extra", R"({"objects": [)" + Probe("x", "X") + "]}");
  // The component type is not registered, so the scene cannot be built although its JSON is valid.
  Write("Broken", R"({"objects": [{"name": "z", "components": [{"type": "Nope"}]}]})");
  // A full path works without a scene folder, and the scene takes its name from the file without
  // the extension.
  ASSERT_TRUE(SceneManager::LoadScene((dir / "Base.json").string()));
  ASSERT_TRUE(SceneManager::LoadScene((dir / "Extra.json").string(), LoadSceneMode::Additive));
  // An additive load does not change the active scene.
  EXPECT_EQ(SceneManager::GetActiveScene().name, "Base");
  EXPECT_NE(GameObject::Find("a"), nullptr);
  EXPECT_NE(GameObject::Find("x"), nullptr);
  Log().clear();
  // A default load would replace the current objects, so the failure has to be found before any of
  // them is destroyed.
  EXPECT_FALSE(SceneManager::LoadScene((dir / "Broken.json").string()));
  EXPECT_FALSE(SceneManager::LoadScene("NoSuchScene"));
  EXPECT_TRUE(Log().empty());  // nothing destroyed
  EXPECT_NE(GameObject::Find("a"), nullptr);
  // Each failed load names its scene in exactly one log entry.
  EXPECT_EQ(capture.CountContaining("Broken.json"), 1u);
  EXPECT_EQ(capture.CountContaining("NoSuchScene"), 1u);
}

TEST_F(SceneManagerTest, ASceneDocumentThatIsNotAnObjectIsRefusedAndChangesNothing) {
  ASSERT_TRUE(SceneManager::LoadSceneFromText(R"({"name": "Base", "objects": [)" + Probe("a", "A") + "]}", "Base"));
  Write("Single", Probe("s", "S"));  // one object as the whole scene stays a valid form
  ASSERT_TRUE(SceneManager::LoadScene((dir / "Single.json").string(), LoadSceneMode::Additive));
  EXPECT_NE(GameObject::Find("s"), nullptr);
  Log().clear();
  struct Case {
    const char* text;
    const char* kind;
  };
  // The second word is the kind expected in the message. The array holding an object is refused as
  // well, so x must not exist at the end.
  for (const Case& c : {Case{"[]", "array"}, Case{"[{\"name\": \"x\"}]", "array"}, Case{"\"scene\"", "string"},
                        Case{"3", "number"}, Case{"null", "null"}}) {
    LogCapture capture;
    EXPECT_FALSE(SceneManager::LoadSceneFromText(c.text, "Next")) << c.text;
    ASSERT_EQ(capture.Count(LogType::Error), 1u) << c.text;
    EXPECT_NE(capture.entries()[0].condition.find(std::string("Next: a scene document must be a JSON object, not ") + c.kind),
              std::string::npos)
        << capture.entries()[0].condition;
    // The same text goes through a file too, so both ways of loading must refuse it.
    Write("Listed", c.text);
    EXPECT_FALSE(SceneManager::LoadScene((dir / "Listed.json").string())) << c.text;
  }
  // Covers all the refused loads together, since the log was cleared before the loop.
  EXPECT_TRUE(Log().empty());  // nothing destroyed
  EXPECT_EQ(SceneManager::GetActiveScene().name, "Base");
  EXPECT_NE(GameObject::Find("a"), nullptr);
  EXPECT_EQ(GameObject::Find("x"), nullptr);
}
