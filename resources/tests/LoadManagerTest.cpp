// The load queue on a frame loop with a scripted loader and scripted download slots.
#include <random>

#include "resources/tests/LoadQueueSupport.h"

using loadqtest::LoadQueueTest;

namespace {

std::vector<std::shared_ptr<ResourceConfig>> Entries(const std::vector<int32_t>& priorities) {
  std::vector<std::shared_ptr<ResourceConfig>> out;
  for (size_t i = 0; i < priorities.size(); ++i) {
    auto rc = std::make_shared<ResourceConfig>();
    rc->id = std::string(1, static_cast<char>('A' + i));
    rc->priority = priorities[i];
    out.push_back(rc);
  }
  return out;
}

std::string Ids(const std::vector<std::shared_ptr<ResourceConfig>>& list) {
  std::string s;
  for (const auto& e : list) s += e->id;
  return s;
}

}  // namespace

// The prescribed quicksort plus reversal fixes the order of equal priorities.
TEST(LoadQueueSort, EqualPrioritiesFollowThePrescribedPartition) {
  struct Case {
    std::vector<int32_t> priorities;
    std::string expected;
  } cases[] = {
      {{5, 5}, "BA"},
      {{5, 5, 5}, "CBA"},
      {{1, 2, 3}, "CBA"},
      {{3, 2, 1}, "ABC"},
      {{2, 1, 2}, "CAB"},
      {{1, 2, 1, 2}, "DBCA"},
      {{7}, "A"},
  };
  for (const auto& c : cases) {
    auto list = Entries(c.priorities);
    LoadManager::SortByPriority(list);
    EXPECT_EQ(Ids(list), c.expected);
  }
}

TEST(LoadQueueSort, RandomListsEndHighestFirst) {
  std::mt19937 rng(7);
  for (int round = 0; round < 50; ++round) {
    std::vector<int32_t> pr(1 + rng() % 60);
    for (auto& p : pr) p = static_cast<int32_t>(rng() % 8) - 3;
    auto list = Entries(std::vector<int32_t>(pr.begin(), pr.end()));
    LoadManager::SortByPriority(list);
    for (size_t i = 1; i < list.size(); ++i) ASSERT_GE(list[i - 1]->priority, list[i]->priority);
  }
}

TEST_F(LoadQueueTest, ARequestWhoseResourcesAreLoadedCallsBackOnTheNextTick) {
  InitQueue();
  auto a = Reg("a");
  a->setData(std::make_shared<ResourceConfig::DataMap>());
  int calls = 0;
  EXPECT_FALSE(Q().Load(std::vector<std::string>{"a"}, [&] { ++calls; }));
  EXPECT_EQ(calls, 0);
  Tick();
  EXPECT_EQ(calls, 1);
  Tick();
  EXPECT_EQ(calls, 1);
  EXPECT_TRUE(Q().CbList().empty());
}

TEST_F(LoadQueueTest, TwoSingleContinuationsInOneFrameRunOnlyTheSecond) {
  InitQueue();
  std::vector<std::string> ran;
  EXPECT_TRUE(Q().Load("ExcelDataBytesFile", "x", [&] { ran.push_back("first"); }));
  EXPECT_TRUE(Q().Load("ExcelDataBytesFile", "y", [&] { ran.push_back("second"); }));
  for (int i = 0; i < 4; ++i) {
    Tick();
    if (fakeLoader->current) fakeLoader->Finish(LoadState::Success);
  }
  EXPECT_EQ(ran, std::vector<std::string>{"second"});
  EXPECT_EQ(bus->Count("1001 x"), 1u);
  EXPECT_EQ(bus->Count("1001 y"), 1u);
}

TEST_F(LoadQueueTest, LoadingLaterOutranksEarlierAndWaitsForTheLoadSlot) {
  InitQueue();
  Reg("a");
  Reg("b");
  Q().Load(std::vector<std::string>{"a"}, nullptr);
  clock().Advance(2.0);
  Q().Load(std::vector<std::string>{"b"}, nullptr);
  EXPECT_EQ(WaitingIds(), (std::vector<std::string>{"b", "a"}));
  Tick();
  EXPECT_EQ(fakeLoader->started, std::vector<std::string>{"b"});
  EXPECT_EQ(WaitingIds(), std::vector<std::string>{"a"});
  Tick();
  EXPECT_EQ(fakeLoader->started.size(), 1u);  // one load at a time
}

TEST_F(LoadQueueTest, FourFailedAttemptsSendFour999ThenTheRequestGetsFalse) {
  InitQueue();
  Reg("bad");
  Reg("ok");
  std::vector<bool> results;
  Q().LoadWithResult({"bad", "ok"}, [&](bool r) { results.push_back(r); });
  for (int i = 0; i < 20 && results.empty(); ++i) {
    Tick();
    if (fakeLoader->current) fakeLoader->Finish(fakeLoader->current->id == "bad" ? LoadState::Fail : LoadState::Success);
  }
  EXPECT_EQ(bus->Count("999 bad"), 4u);
  EXPECT_EQ(bus->Count("1001 bad"), 0u);
  EXPECT_EQ(bus->Count("1001 ok"), 1u);
  ASSERT_EQ(results, std::vector<bool>{false});
  EXPECT_EQ(std::count(fakeLoader->started.begin(), fakeLoader->started.end(), "bad"), 4);
  std::vector<std::string> loss;
  for (const auto& e : platform->events)
    if (e.find("bad") != std::string::npos) loss.push_back(e);
  EXPECT_EQ(loss, (std::vector<std::string>{"custom_loss fail_bad 1", "custom_loss fail_bad 1",
                                            "custom_loss fail_bad 1", "custom_loss failskip_bad 1"}));
  EXPECT_EQ(Logged("加载失败，跳过res/bad.bytes"), 1u);
  EXPECT_TRUE(rootObj->gmLogs.empty());
}

TEST_F(LoadQueueTest, ResourceFullSendsItsGMStepWhenItIsSkipped) {
  InitQueue();
  Reg("ResourceFull");
  Q().Load(std::vector<std::string>{"ResourceFull"}, nullptr);
  for (int i = 0; i < 10; ++i) {
    Tick();
    if (fakeLoader->current) fakeLoader->Finish(LoadState::Fail);
  }
  EXPECT_EQ(rootObj->gmLogs, std::vector<int32_t>{101021});
}

TEST_F(LoadQueueTest, ALoadRunningMoreThanTenSecondsIsOneFailedAttempt) {
  InitQueue();
  Reg("slow");
  Q().Load(std::vector<std::string>{"slow"}, nullptr);
  Tick();
  ASSERT_EQ(fakeLoader->started.size(), 1u);
  clock().Advance(9.9);
  Tick();
  EXPECT_EQ(bus->Count("999 slow"), 0u);
  clock().Advance(0.2);
  Tick();
  EXPECT_EQ(bus->Count("999 slow"), 1u);
  EXPECT_EQ(Logged("loader timeout."), 1u);
  EXPECT_EQ(fakeLoader->closes, 1);
  EXPECT_EQ(Q().LoadResList().size() + (Q().LoadingRes() ? 1u : 0u), 1u);  // queued again
}

TEST_F(LoadQueueTest, WithoutTheSecondSlotASecondWebEntryWaitsForSlotOne) {
  LoadManager::useDown2 = false;
  InitQueue();
  ASSERT_EQ(downs.size(), 1u);
  Reg("w1", LoadPathType::Web);
  Reg("w2", LoadPathType::Web);
  Q().Load(std::vector<std::string>{"w1", "w2"}, nullptr);
  Tick();
  EXPECT_EQ(downs[0]->started.size(), 1u);
  EXPECT_EQ(Q().LoadResList().size(), 1u);
  Tick();
  EXPECT_EQ(downs[0]->started.size(), 1u);
  downs[0]->Succeed();
  Tick();  // slot 1 freed, the first entry queued again as a local load, the second downloaded
  EXPECT_EQ(downs[0]->started.size(), 2u);
}

TEST_F(LoadQueueTest, TwoSlotsDownloadTwoWebEntriesAtOnce) {
  InitQueue();
  ASSERT_EQ(downs.size(), 2u);
  Reg("w1", LoadPathType::Web);
  Reg("w2", LoadPathType::Web);
  Q().Load(std::vector<std::string>{"w1", "w2"}, nullptr);
  Tick();
  EXPECT_EQ(downs[0]->started.size(), 1u);
  EXPECT_EQ(downs[1]->started.size(), 1u);
}

TEST_F(LoadQueueTest, AForegroundDownloadIsLoadedFromThePersistentFolderBeforeItsRequestEnds) {
  InitQueue();
  auto w = Reg("w", LoadPathType::Web);
  int done = 0;
  Q().Load(std::vector<std::string>{"w"}, [&] { ++done; });
  Tick();
  ASSERT_EQ(downs[0]->started, std::vector<std::string>{"w"});
  downs[0]->Succeed();
  Tick();
  EXPECT_EQ(bus->Count("1305 3"), 1u);
  EXPECT_EQ(w->pathType, LoadPathType::PersistentDataPath);
  EXPECT_EQ(fakeLoader->started, std::vector<std::string>{"w"});
  EXPECT_EQ(done, 0);
  EXPECT_EQ(downs[0]->closes, std::vector<bool>{false});  // closed keeping its thread
  fakeLoader->Finish(LoadState::Success);
  Tick();
  EXPECT_EQ(done, 1);
}

TEST_F(LoadQueueTest, DownloadFailuresRetryUpToMaxErrorTimeThenFailTheRequest) {
  InitQueue();
  auto w = Reg("w", LoadPathType::Web);
  w->maxErrorTime = 1;
  std::vector<bool> results;
  Q().LoadWithResult({"w"}, [&](bool r) { results.push_back(r); });
  Tick();
  downs[0]->Fail();
  Tick();  // first failure: retried, weak-network tip shown
  EXPECT_EQ(view->shown, std::vector<std::string>{"UI_WeakNetworkTips 3"});
  EXPECT_EQ(w->errorNum, 1);
  EXPECT_FALSE(w->downLoadFail);
  ASSERT_EQ(rootObj->reports.size(), 1u);
  // The keyed report: two pairs, so its event name is "custom_loss".
  using Field = std::pair<std::string, std::string>;
  const std::vector<Field> want{{"eventKey", "downloadfile_fail"}, {"eventValue", "w"}, {"eventName", "custom_loss"},
                                {"errorNum", "0"}};
  ASSERT_EQ(rootObj->reports[0].size(), 5u);
  EXPECT_EQ(std::vector<Field>(rootObj->reports[0].begin(), rootObj->reports[0].begin() + 4), want);
  EXPECT_EQ(rootObj->reports[0][4].first, "time");
  // The retry started again in a free slot.
  size_t starts = downs[0]->started.size() + downs[1]->started.size();
  EXPECT_EQ(starts, 2u);
  auto& d = downs[0]->current ? *downs[0] : *downs[1];
  d.Fail();
  Tick();
  EXPECT_TRUE(w->downLoadFail);
  EXPECT_EQ(bus->Count("1305 3"), 1u);
  EXPECT_EQ(results, std::vector<bool>{false});
  EXPECT_FALSE(Q().LoadResult());
  EXPECT_EQ(Logged("pass download res/w.bytes"), 1u);
  EXPECT_EQ(platform->events,
            (std::vector<std::string>{"custom_loss failonce_downloadfile 1", "custom_loss fail_downloadfile 1"}));
}

TEST_F(LoadQueueTest, TheWeakNetworkTipIsNotShownOnceLoadingHasFinished) {
  Global::isFinish = true;
  InitQueue();
  Reg("w", LoadPathType::Web);
  Q().Load(std::vector<std::string>{"w"}, nullptr);
  Tick();
  downs[0]->Fail();
  Tick();
  EXPECT_TRUE(view->shown.empty());
}

TEST_F(LoadQueueTest, BackgroundWebEntriesAreDroppedWhileAutoIsOffAndFilesAreNeverDownloadedTwice) {
  InitQueue();
  auto bg = Reg("bg", LoadPathType::Web);
  std::vector<std::shared_ptr<ResourceConfig>> list{bg};
  Q().Load(list, nullptr);
  bg->SetAutoLoadMode(true);
  Tick();
  EXPECT_TRUE(Q().LoadResList().empty());
  EXPECT_TRUE(downs[0]->started.empty());

  // Two entries that share one versioned file: the second is dropped.
  auto a = Reg("same", LoadPathType::Web);
  auto twin = std::make_shared<ResourceConfig>(*a);
  Q().Load(std::vector<std::shared_ptr<ResourceConfig>>{a, twin}, nullptr);
  Tick();
  EXPECT_EQ(downs[0]->started.size() + downs[1]->started.size(), 1u);
  EXPECT_TRUE(Q().LoadResList().empty());
  EXPECT_TRUE(Q().DownDic().count(a->resPathWithMd5()));
}

TEST_F(LoadQueueTest, ClearLoadingResKeepsRunningWorkAndBackgroundEntries) {
  InitQueue();
  Reg("local");
  Reg("web", LoadPathType::Web);
  Reg("wait1");
  Reg("wait2");
  auto bg = Reg("bg");
  Q().Load(std::vector<std::string>{"local", "web"}, nullptr);
  Tick();
  ASSERT_TRUE(Q().LoadingRes());
  ASSERT_TRUE(Q().DownloadRes1());
  Q().Load(std::vector<std::string>{"wait1", "wait2"}, nullptr);
  Q().Load(std::vector<std::shared_ptr<ResourceConfig>>{bg}, nullptr);
  bg->SetAutoLoadMode(true);
  Q().ClearLoadingRes();
  EXPECT_EQ(WaitingIds(), std::vector<std::string>{"bg"});
  EXPECT_TRUE(Q().LoadingRes());
  EXPECT_TRUE(Q().DownloadRes1());
  EXPECT_EQ(Logged("**** ClearLoad ****"), 1u);
}

TEST_F(LoadQueueTest, AnEmptyEntryListKeepsNoContinuation) {
  InitQueue();
  int calls = 0;
  Q().Load(std::vector<std::shared_ptr<ResourceConfig>>{}, [&] { ++calls; });
  EXPECT_FALSE(Q().HasLoadCallBack());
  Tick();
  EXPECT_EQ(calls, 0);
}

TEST_F(LoadQueueTest, TheSingleContinuationWaitsForForegroundDownloadsOnly) {
  InitQueue();
  auto fg = Reg("fg", LoadPathType::Web);
  int calls = 0;
  Q().Load("ExcelDataBytesFile", "fg", [&] { ++calls; });
  Tick();
  ASSERT_TRUE(Q().DownloadRes1());
  Tick();
  EXPECT_EQ(calls, 0);  // a foreground download holds it up
  fg->SetAutoLoadMode(true);  // the same slot now holds background work
  Tick();
  EXPECT_EQ(calls, 1);
}

TEST_F(LoadQueueTest, ProgressFollowsThePidAndTheSingleContinuationClearsIt) {
  InitQueue();
  Reg("a");
  Reg("b");
  bool ran = false;
  Q().Load(std::vector<std::string>{"a", "b"}, nullptr, "update");
  EXPECT_EQ(Q().GetProgressMap().id, "update");
  EXPECT_FLOAT_EQ(Q().GetProgress(), 0.0f);
  Tick();
  fakeLoader->progressValue = 0.5f;
  Tick();
  EXPECT_FLOAT_EQ(Q().GetProgress(), 25.0f);
  fakeLoader->Finish(LoadState::Success);
  Tick();
  EXPECT_FLOAT_EQ(Q().GetProgress(), 50.0f);
  Q().Load("ExcelDataBytesFile", "b", [&] { ran = true; });
  fakeLoader->Finish(LoadState::Success);
  Tick();
  Tick();
  EXPECT_TRUE(ran);
  EXPECT_TRUE(Q().GetProgressMap().id.empty());
  EXPECT_FLOAT_EQ(Q().GetProgress(), 0.0f);
}

TEST_F(LoadQueueTest, ANodeContinuationMayLoadAgainAndAThrowingOneIsLogged) {
  InitQueue();
  auto a = Reg("a");
  auto b = Reg("b");
  a->setData(std::make_shared<ResourceConfig::DataMap>());
  b->setData(std::make_shared<ResourceConfig::DataMap>());
  std::vector<std::string> ran;
  Q().Load(std::vector<std::string>{"a"}, [&] {
    ran.push_back("outer");
    Q().Load(std::vector<std::string>{"b"}, [&] { ran.push_back("inner"); });
  });
  Q().LoadWithResult({"a"}, [&](bool) { throw std::runtime_error("boom"); });
  Tick();
  EXPECT_EQ(ran, (std::vector<std::string>{"outer", "inner"}));  // appended nodes run in the same pass
  EXPECT_TRUE(Q().CbList().empty());
  EXPECT_EQ(Logged("boom"), 1u);
}

TEST_F(LoadQueueTest, NodesWaitingOnDroppedEntriesStayPending) {
  InitQueue();
  Reg("a");
  Reg("b");
  int calls = 0;
  Q().Load(std::vector<std::string>{"a", "b"}, [&] { ++calls; });
  Q().RemoveWaitLoadRes("b");
  for (int i = 0; i < 5; ++i) {
    Tick();
    if (fakeLoader->current) fakeLoader->Finish(LoadState::Success);
  }
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(Q().CbList().size(), 1u);
  Q().ClearCallBacks();
  EXPECT_TRUE(Q().CbList().empty());
}

TEST_F(LoadQueueTest, ANullAssetCountsAsLoaded) {
  InitQueue();
  Reg("n");
  std::vector<bool> results;
  Q().LoadWithResult({"n"}, [&](bool r) { results.push_back(r); });
  Tick();
  fakeLoader->Finish(LoadState::Success, /*withData=*/false);
  Tick();
  EXPECT_EQ(bus->Count("1001 n"), 1u);
  EXPECT_EQ(results, std::vector<bool>{true});
}

TEST_F(LoadQueueTest, PauseStopsTheTick) {
  InitQueue();
  Reg("a");
  Q().Load(std::vector<std::string>{"a"}, nullptr);
  Q().PauseLoad();
  Tick();
  EXPECT_TRUE(fakeLoader->started.empty());
  Q().ResumeLoad();
  Tick();
  EXPECT_EQ(fakeLoader->started.size(), 1u);
}

TEST_F(LoadQueueTest, AnEntryInASlotIsNotQueuedTwice) {
  InitQueue();
  Reg("a");
  Q().Load(std::vector<std::string>{"a"}, nullptr);
  Tick();
  ASSERT_TRUE(Q().LoadingRes());
  EXPECT_FALSE(Q().Load(std::vector<std::string>{"a"}, nullptr));
  EXPECT_TRUE(Q().LoadResList().empty());
  EXPECT_EQ(Logged("a 正在加载或下载"), 1u);
}

// A second request for a resource that is already waiting, loading or downloading queues
// nothing new, but its continuation waits for that one load like the first request's.
TEST_F(LoadQueueTest, ARequestJoiningAWaitingLoadingOrDownloadingResourceWaitsForItsLoad) {
  InitQueue();
  enum class Where { Waiting, Loading, Downloading };
  for (Where where : {Where::Waiting, Where::Loading, Where::Downloading}) {
    const std::string id = "r" + std::to_string(static_cast<int>(where));
    SCOPED_TRACE(id);
    auto r = Reg(id, where == Where::Downloading ? LoadPathType::Web : LoadPathType::StreamingAssetsPath);
    auto other = Reg("other" + id);
    int first = 0, second = 0;
    if (where == Where::Waiting) {
      Q().Load(std::vector<std::string>{other->id}, nullptr);
      Tick();
      ASSERT_TRUE(Q().LoadingRes() == other);
    }
    Q().Load(std::vector<std::string>{id}, [&] { ++first; });
    if (where != Where::Waiting) Tick();
    switch (where) {
      case Where::Waiting: ASSERT_EQ(WaitingIds(), std::vector<std::string>{id}); break;
      case Where::Loading: ASSERT_TRUE(Q().LoadingRes() == r); break;
      case Where::Downloading: ASSERT_TRUE(Q().DownloadRes1() == r); break;
    }
    const size_t before = Q().LoadResList().size();
    Q().Load(std::vector<std::string>{id}, [&] { ++second; });
    EXPECT_EQ(Q().LoadResList().size(), before) << "queued twice";
    for (int i = 0; i < 3; ++i) Tick();
    EXPECT_EQ(second, 0) << "ran while its resource was missing";
    if (where == Where::Waiting) {
      fakeLoader->Finish(LoadState::Success);  // other: r takes the load slot
      Tick();
    }
    if (where == Where::Downloading) {
      downs[0]->Succeed();
      Tick();  // downloaded, then loaded from the persistent folder
    }
    EXPECT_EQ(second, 0);
    ASSERT_TRUE(Q().LoadingRes() == r);
    fakeLoader->Finish(LoadState::Success);
    Tick();
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 1);
    EXPECT_TRUE(Q().CbList().empty());
  }
}

TEST_F(LoadQueueTest, ClearForRepairEmptiesTheQueueAndStopsTheWorkers) {
  InitQueue();
  Reg("local");
  Reg("web", LoadPathType::Web);
  Reg("more");
  Q().Load(std::vector<std::string>{"local", "web", "more"}, nullptr);
  Tick();
  Q().ClearForRepair();
  EXPECT_TRUE(Q().LoadResList().empty());
  EXPECT_FALSE(Q().LoadingRes());
  EXPECT_FALSE(Q().DownloadRes1());
  EXPECT_TRUE(Q().DownDic().empty());
  EXPECT_EQ(downs[0]->closes, std::vector<bool>{true});
  EXPECT_EQ(fakeLoader->closes, 1);
  EXPECT_EQ(Q().CbList().size(), 1u);
}

TEST_F(LoadQueueTest, CoreLoadsThroughTheServiceSeam) {
  LoadManager::Install();
  InitQueue();
  Reg("a");
  Services::LoadQueue().Load(std::vector<std::string>{"a"});
  EXPECT_EQ(WaitingIds(), std::vector<std::string>{"a"});
}

TEST_F(LoadQueueTest, ATimedOutDownloadCountsAsAFailedAttempt) {
  InitQueue();
  auto w = Reg("w", LoadPathType::Web);
  Q().Load(std::vector<std::string>{"w"}, nullptr);
  Tick();
  downs[0]->progressValue = 0.3f;
  Tick();  // still transferring: nothing happens
  EXPECT_EQ(w->errorNum, 0);
  downs[0]->timedOut = true;
  Tick();
  EXPECT_EQ(Logged("download timeout."), 1u);
  EXPECT_EQ(w->errorNum, 1);
  EXPECT_EQ(downs[0]->closes, std::vector<bool>{true});  // the worker is stopped
  EXPECT_EQ(downs[0]->started, (std::vector<std::string>{"w", "w"}));  // retried at once
}

TEST_F(LoadQueueTest, OnDemandRequestsRegisterMissingIdsAndQueriesReportTheirState) {
  InitQueue();
  auto have = Reg("have");
  have->setData(std::make_shared<ResourceConfig::DataMap>());
  auto broken = Reg("broken");
  broken->downLoadFail = true;
  EXPECT_TRUE(Q().LoadNew({{"fresh", "ExcelDataBytesFile"}, {"have", "ExcelDataBytesFile"}}, nullptr));
  ASSERT_TRUE(ResourceManager::Instance().Find("fresh"));
  EXPECT_EQ(WaitingIds(), std::vector<std::string>{"fresh"});
  EXPECT_EQ(Q().DGetWaitLoadRes(), "fresh\n");
  Q().Load(std::vector<std::string>{"unregistered"}, nullptr);  // skipped, not registered
  EXPECT_FALSE(ResourceManager::Instance().Find("unregistered"));
  EXPECT_EQ(WaitingIds(), std::vector<std::string>{"fresh"});

  struct Case {
    std::map<std::string, std::string> ids;
    bool allLoaded, anyDownloadError;
    std::string incomplete;
  } cases[] = {
      {{}, true, false, ""},
      {{{"have", ""}}, true, false, ""},
      {{{"have", ""}, {"fresh", ""}}, false, false, "fresh\n"},
      {{{"broken", ""}, {"nope", ""}}, false, true, "broken\nnope\n"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Q().IsResourceAllLoad(c.ids), c.allLoaded);
    EXPECT_EQ(Q().IsResourceAllHasDownloadError(c.ids), c.anyDownloadError);
    EXPECT_EQ(Q().GetUnCompleteResources(c.ids), c.incomplete);
  }
}

TEST_F(LoadQueueTest, ASynchronousLoadOfAMissingAssetGivesNullAndQueuesNothing) {
  InitQueue();
  EXPECT_EQ(Q().LoadSync("ExcelDataBytesFile", "nothing_here"), nullptr);
  EXPECT_EQ(Logged("资源加载失败: nothing_here"), 1u);
  EXPECT_TRUE(ResourceManager::Instance().Find("nothing_here"));
  EXPECT_TRUE(Q().LoadResList().empty());
  EXPECT_TRUE(bus->got.empty());
}
