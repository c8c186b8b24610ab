/*
 * Drives a recording MonoEmbody through frames, activation changes and scene loads, and compares
 * the callbacks that its MonoAdapter forwards. The creation flag decides whether the adapter's
 * object survives a scene load or is destroyed with the old scene.
 */
#include "core/MonoAdapter.h"
#include "core/tests/CoreFakes.h"
#include "engine/runtime/SceneManager.h"

using namespace coretest;

namespace {

class MonoAdapterTest : public CoreTest {};

// Logs each callback by name, so a test can compare order and count as well as presence.
struct Embody : MonoEmbody {
  std::vector<std::string> calls;
  void Start() override { calls.push_back("Start"); }
  void OnEnable() override { calls.push_back("OnEnable"); }
  void OnDisable() override { calls.push_back("OnDisable"); }
  void Update() override { calls.push_back("Update"); }
  void LateUpdate() override { calls.push_back("LateUpdate"); }
  void OnDestroy() override { calls.push_back("OnDestroy"); }
};

TEST_F(MonoAdapterTest, ForwardsStartFirstAndNeverEnableOrDisable) {
  auto me = std::make_shared<Embody>();
  EXPECT_EQ(me->transform(), nullptr);
  auto adapter = MonoAdapter::CreateMonoAdapter(me, "WarFog", true);
  ASSERT_TRUE(me->gameObject());
  EXPECT_EQ(me->gameObject()->name(), "WarFog");
  EXPECT_EQ(me->transform(), me->gameObject()->transform());
  Frame();
  Frame();
  // Start comes once, before the first Update; OnEnable is missing although the object was active.
  EXPECT_EQ(me->calls, (std::vector<std::string>{"Start", "Update", "LateUpdate", "Update", "LateUpdate"}));
  me->calls.clear();
  me->gameObject()->SetActive(false);
  Frame();
  me->gameObject()->SetActive(true);
  // Checked before another frame runs, so reactivation alone must forward nothing, and neither did
  // the inactive frame.
  EXPECT_TRUE(me->calls.empty());
  ASSERT_TRUE(engine::SceneManager::LoadSceneFromText(R"({"name":"Next","objects":[]})", "Next"));
  Frame();
  EXPECT_EQ(me->calls, (std::vector<std::string>{"Update", "LateUpdate"}));  // kept across the load
}

TEST_F(MonoAdapterTest, SceneLoadDestroysOnceThenTransformIsNull) {
  auto me = std::make_shared<Embody>();
  MonoAdapter::CreateMonoAdapter(me, "WarFog", false);
  Frame();
  me->calls.clear();
  ASSERT_TRUE(engine::SceneManager::LoadSceneFromText(R"({"name":"Next","objects":[]})", "Next"));
  Frame();
  Frame();
  // The second frame shows that OnDestroy is not repeated.
  EXPECT_EQ(me->calls, (std::vector<std::string>{"OnDestroy"}));
  EXPECT_EQ(me->transform(), nullptr);
  EXPECT_TRUE(me->gameObjectDestroyed());
}

TEST_F(MonoAdapterTest, NullTargetForwardsNothing) {
  auto me = std::make_shared<Embody>();
  auto adapter = MonoAdapter::CreateMonoAdapter(me, "x", false);
  // Cleared before the first frame, so not even Start gets through. The embody still holds its
  // game object, which lets the test destroy it and see that OnDestroy is dropped too.
  adapter->setTarget(nullptr);
  Frame();
  engine::Object::DestroyImmediate(me->gameObject());
  EXPECT_TRUE(me->calls.empty());
  EXPECT_THROW(MonoAdapter::CreateMonoAdapter(nullptr, "y", false), ScriptError);
}

}  // namespace
