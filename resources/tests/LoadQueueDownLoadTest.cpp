// The load queue with its default components: the Loader and the threaded DownLoad slots on
// the "Loader" object, against a loopback content server.
#include <chrono>
#include <functional>
#include <span>
#include <thread>

#include "core/HashUtils.h"
#include "engine/object/GameObject.h"
#include "engine/web/testing/TestHttpServer.h"
#include "resources/update/DownLoad.h"
#include "resources/FileUtils.h"
#include "resources/LoadManager.h"
#include "resources/Loader.h"
#include "resources/ResourceManager.h"
#include "resources/tests/ResTestSupport.h"

namespace {

// Runs frames and queue ticks until pred holds, for at most 10 s of real time (the downloads
// run on worker threads).
bool TicksUntil(const std::function<void()>& tick, const std::function<bool()>& pred) {
  // The deadline is taken from the steady clock in real time and not from the engine's clock,
  // because the worker threads don't wait for engine frames.
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // The condition is checked before the first tick, so one that already holds returns true without
  // running a frame. The deadline is looked at only after the condition has failed.
  while (!pred()) {
    if (std::chrono::steady_clock::now() > end) return false;
    tick();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

}  // namespace

class LoadQueueDownLoadTest : public restest::ResTest {
 protected:
  void SetUp() override {
    restest::ResTest::SetUp();
    // These three keep static state that outlives a test, so they are reset here as well as in
    // TearDown.
    ResourceManager::ResetForTests();
    LoadManager::ResetForTests();
    DownLoad::ResetForTests();
  }
  void TearDown() override {
    // Find gives nothing when a test has already destroyed the object, as the first one does. The
    // object goes before the resets so that no worker is still running while they happen.
    if (auto go = engine::GameObject::Find("Loader")) engine::Object::DestroyImmediate(go);  // joins the workers
    LoadManager::ResetForTests();
    DownLoad::ResetForTests();
    FileUtils::WebPath.clear();
    ResourceManager::ResetForTests();
    restest::ResTest::TearDown();
  }
};

TEST_F(LoadQueueDownLoadTest, InitBuildsTheLoaderObjectWithOneOrTwoDownloadSlots) {
  for (bool two : {true, false}) {
    LoadManager::ResetForTests();
    // The flag has to be set before Init, which is where the slots get built.
    LoadManager::useDown2 = two;
    LoadManager::Instance().Init(nullptr);
    auto go = engine::GameObject::Find("Loader");
    ASSERT_TRUE(go);
    EXPECT_TRUE(go->GetComponent<Loader>());
    EXPECT_EQ(go->GetComponents<DownLoad>().size(), two ? 2u : 1u);
    // Without this, Find in the second pass could return the first pass's object with its two
    // slots.
    engine::Object::DestroyImmediate(go);
  }
}

TEST_F(LoadQueueDownLoadTest, AWebTextIsDownloadedThenLoadedFromThePersistentFolder) {
  engine::testing::TestHttpServer server;
  ResourceManager::Install();
  const std::string body = "key=value";
  auto rc = std::make_shared<ResourceConfig>();
  rc->id = "GameConfig";
  rc->path = "cfg/";
  rc->extension = ".txt";
  // Hash and size are computed from the served body (nine bytes here), so the entry describes
  // exactly what the server sends.
  rc->hash = HashUtils::MD5(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(body.data()), body.size()));
  rc->size = static_cast<int32_t>(body.size());
  rc->pathType = LoadPathType::Web;
  ResourceManager::Instance().Add(rc);
  // The same hashed relative path serves as the URL suffix and, further down, as the file name
  // under the persistent folder.
  server.ServeBody("/cdn/" + rc->resPathWithMd5(), body);
  FileUtils::WebPath = server.Url("/cdn/");

  auto& q = LoadManager::Instance();
  q.Init(nullptr);
  std::vector<bool> results;
  // Each call is appended, so the comparison with a single true would also catch a repeated
  // callback.
  q.LoadWithResult({"GameConfig"}, [&](bool ok) { results.push_back(ok); });
  ASSERT_TRUE(TicksUntil(
      [&] {
        Frame();
        q.Update();
      },
      [&] { return !results.empty(); }));
  EXPECT_EQ(results, std::vector<bool>{true});
  EXPECT_EQ(Read(persistent / rc->resPathWithMd5()), body);
  auto reg = ResourceManager::Instance().Find("GameConfig");
  ASSERT_TRUE(reg);
  // The entry was added as Web; finding it as PersistentDataPath shows that later loads will use
  // the downloaded file.
  EXPECT_EQ(reg->pathType, LoadPathType::PersistentDataPath);
  EXPECT_EQ(ResourceManager::GetResource<std::string>("GameConfig").value_or(""), body);
}
