/*
 * Runs the update check through the real load queue instead of a recorded one. The first fixture
 * drives the queue with fake downloads and a fake loader in simulated time; the second uses the
 * queue's own loader and worker threads against a loopback server. In both, a table of changed
 * entries becomes a download list, the queue works through it, and the continuation and a time
 * report follow. The managers are singletons, so set-up and tear-down reset them, and workers must
 * be joined before that happens.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <span>
#include <string>
#include <thread>

#include "core/Global.h"
#include "core/HashUtils.h"
#include "engine/web/WebDriver.h"
#include "engine/web/testing/TestHttpServer.h"
#include "resources/update/CheckVersionManager.h"
#include "resources/update/DownLoad.h"
#include "resources/FileUtils.h"
#include "resources/tests/LoadQueueSupport.h"

namespace {

class CheckVersionLoadQueueTest : public loadqtest::LoadQueueTest {
 protected:
  void SetUp() override {
    LoadQueueTest::SetUp();
    CheckVersionManager::ResetForTests();
    // With an empty function set, the list goes to the load manager itself, which is why the test
    // can find the progress id "update" there.
    CheckVersionManager::SetLoadQueue({});
  }
  void TearDown() override {
    CheckVersionManager::ResetForTests();
    LoadQueueTest::TearDown();
  }
};

TEST_F(CheckVersionLoadQueueTest, TheOtaListRunsThroughTheLoadQueueUnderTheUpdateProgressId) {
  InitQueue();
  Global::isFirstRun = false;
  auto& cvm = CheckVersionManager::Instance();
  int ran = 0;
  cvm.callBack = [&] { ++ran; };
  cvm.resourceFullName = "ResourceFull_t.txt";
  cvm.LoadResourceCallBack(std::string("uiNew GameRes/UI/View/ .bytes 0 2048 h1 0 0\n"));
  EXPECT_EQ(Global::loadStep, 1);
  EXPECT_TRUE(cvm.isDownloading);
  EXPECT_EQ(Q().GetProgressMap().id, "update");
  int i = 0;
  // Simulated time moves 0.1 per pass, so the loop gives up after 20 simulated seconds. Each pass
  // completes whatever has been started before the tick, because the tick is what lets the queue
  // notice the results and start the next item.
  for (; i < 200 && ran == 0; ++i) {
    for (auto& d : downs)
      if (d->IsLoad()) d->Succeed();
    if (fakeLoader && fakeLoader->current) fakeLoader->Finish(LoadState::Success);
    Tick(0.1);
  }
  ASSERT_EQ(ran, 1) << i;
  EXPECT_FALSE(cvm.isDownloading);
  ASSERT_FALSE(downs.empty());
  EXPECT_EQ(downs[0]->started, (std::vector<std::string>{"uiNew"}));
  ASSERT_EQ(rootObj->reports.size(), 1u);
  EXPECT_EQ(rootObj->reports[0][0], (std::pair<std::string, std::string>{"eventKey", "otaTime"}));
  // The size is reported in units of 1048576 bytes with two decimals: 2048 / 1048576 is about
  // 0.002 and prints as 0.00.
  EXPECT_EQ(rootObj->reports[0][4], (std::pair<std::string, std::string>{"otaSize", "0.00"}));
}

// The whole road with the queue's own loader and threaded download slots against a loopback
// content server: table name, full table, OTA download, continuation.
class CheckVersionContentServerTest : public restest::ResTest {
 protected:
  void SetUp() override {
    restest::ResTest::SetUp();
    ResourceManager::ResetForTests();
    LoadManager::ResetForTests();
    DownLoad::ResetForTests();
    CheckVersionManager::ResetForTests();
    CheckVersionManager::SetLoadQueue({});
    engine::AttachWebToEngine();
    rootObj = std::make_shared<coretest::FakeRoot>();
    Services::SetRoot(rootObj);
  }
  void TearDown() override {
    // The loader object goes first because destroying it joins the worker threads; resetting the
    // managers earlier would pull state away from threads still using it.
    if (auto go = engine::GameObject::Find("Loader")) engine::Object::DestroyImmediate(go);  // joins the workers
    LoadManager::ResetForTests();
    DownLoad::ResetForTests();
    CheckVersionManager::ResetForTests();
    engine::WebDriver::ResetForTests();
    server.Stop();
    FileUtils::WebPath.clear();
    ResourceManager::ResetForTests();
    restest::ResTest::TearDown();
  }
  // Frames and queue ticks until pred holds, for at most 10 s of real time (the downloads run
  // on worker threads).
  bool TicksUntil(const std::function<bool()>& pred) {
    // The steady clock keeps the limit independent of changes to the system time. The condition is
    // tested before the deadline, so a result that is already there counts even when the time is
    // up.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!pred()) {
      if (std::chrono::steady_clock::now() > end) return false;
      // One pass serves the three parties in turn: the web driver collects replies, the frame lets
      // engine objects run, and the queue update acts on what both produced. Leaving one out would
      // stall the chain until the deadline.
      engine::WebDriver::Instance().Wait(1);
      Frame();
      LoadManager::Instance().Update();
      std::this_thread::yield();
    }
    return true;
  }
  engine::testing::TestHttpServer server;
  std::shared_ptr<coretest::FakeRoot> rootObj;
};

TEST_F(CheckVersionContentServerTest, AChangedTableEntryIsDownloadedVerifiedAndRegisteredBeforeTheCheckFinishes) {
  Global::_isRelease = true;
  Global::isFirstRun = false;
  ResourceManager::Install();
  const std::string body = "key=value";
  // The hash is taken over the exact bytes served. The same value goes into the table and into the
  // file name, so the request path and the content check both depend on it.
  const std::string md5 =
      HashUtils::MD5(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(body.data()), body.size()));
  const std::string table = "GameConfig cfg/ .txt 0 " + std::to_string(body.size()) + " " + md5 + " 0 0\n";
  // The reply t1 selects the table name, giving ResourceFull_t1.txt in the next line.
  server.ServeBody("/and/ResourceMd5.txt", "t1");
  server.ServeBody("/and/ResourceFull_t1.txt", table);
  server.ServeBody("/and/cfg/GameConfig_" + md5 + ".txt", body);
  FileUtils::WebPath = server.Url("/and/");
  LoadManager::Instance().Init(nullptr);

  int ran = 0;
  CheckVersionManager::Instance().CheckResourceUpdate([&] { ++ran; });
  ASSERT_TRUE(TicksUntil([&] { return ran == 1; }));
  EXPECT_EQ(Read(persistent / ("cfg/GameConfig_" + md5 + ".txt")), body);
  EXPECT_EQ(Read(persistent / "ResourceFull_t1.txt"), table);
  // The entry is absent until the queue has stored the file, so finding it with the persistent
  // path type shows that registration happened before the continuation ran.
  auto reg = ResourceManager::Instance().Find("GameConfig");
  ASSERT_TRUE(reg);
  EXPECT_EQ(reg->pathType, LoadPathType::PersistentDataPath);
  EXPECT_FALSE(CheckVersionManager::Instance().isDownloading);
  ASSERT_EQ(rootObj->reports.size(), 1u);
  EXPECT_EQ(rootObj->reports[0][0].second, "otaTime");
  EXPECT_EQ(Global::loadStep, 1);
}

}  // namespace
