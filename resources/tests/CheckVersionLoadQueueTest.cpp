#include <gtest/gtest.h>

#include <string>

#include "core/Global.h"
#include "resources/CheckVersionManager.h"
#include "resources/tests/LoadQueueSupport.h"

namespace {

class CheckVersionLoadQueueTest : public loadqtest::LoadQueueTest {
 protected:
  void SetUp() override {
    LoadQueueTest::SetUp();
    CheckVersionManager::ResetForTests();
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
  EXPECT_EQ(rootObj->reports[0][4], (std::pair<std::string, std::string>{"otaSize", "0.00"}));
}

}  // namespace
