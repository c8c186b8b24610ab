/*
 * Drives the resource facade with a loader whose loads end only when a test says so, and runs the
 * waiting queue and the load scheduler directly. A request goes from the facade to HandLoader,
 * which keeps a handle in the loading state. Finish sets the outcome, and the next facade OnUpdate
 * calls back and gives the handle to RecycleLoader. The facade and the pools are static state, and
 * exact ids and pool counts are checked, so the tests need them fresh at the start. The last tests
 * check which path, extension and type AssetsManager hands to the loader.
 */
#include <stdexcept>

#include "engine/assets/Assets.h"
#include "resources/AssetsManager.h"
#include "resources/ResourcesManager.h"
#include "resources/SystemMemory.h"
#include "resources/tests/ResTestSupport.h"

namespace restest {
namespace {

using engine::bundle::TextEncoding;

// A loader whose handles the test finishes; gives handles out of s_pool and takes them back.
class HandLoader : public ResourcesLoaderBase {
 public:
  // In order of request; Finish takes an index into this list, so the third load is index 2.
  std::vector<Result> handles;
  std::vector<std::string> calls;
  int recycled = 0;
  void Init(const std::string&, const std::string&, int32_t) override {}
  // Blocking loads, here and for sprites, give null; only the asynchronous path yields handles.
  std::shared_ptr<engine::AssetObject> LoadResources(const std::string&, const std::string&, const std::string&,
                                                     AssetLoadedEvents) override {
    return nullptr;
  }
  Result AsyncLoadResources(const std::string& rel, const std::string& ext, const std::string& type,
                            LoadPriority priority, AssetLoadedEvents) override {
    calls.push_back(rel + ext + " as " + type);
    // Prefers a pooled handle. The cast gives null for an empty result or another type, and then a
    // new handle is made.
    auto h = std::dynamic_pointer_cast<AsyncResourcesLoadResult>(s_pool().alloc());
    if (!h) h = std::make_shared<AsyncResourcesLoadResult>();
    h->m_relativeFile = rel;
    h->m_loadPriority = priority;
    h->m_state = AssetBundleLoadState::e_loading;
    handles.push_back(h);
    return h;
  }
  std::shared_ptr<engine::AssetObject> LoadSpriteFromAtlas(const std::string&, const std::string&, const std::string&,
                                                           AssetLoadedEvents) override {
    return nullptr;
  }
  Result AsyncLoadSpriteFromAtlas(const std::string& rel, const std::string& ext, const std::string&,
                                  LoadPriority p, AssetLoadedEvents e) override {
    return AsyncLoadResources(rel, ext, "Sprite", p, e);
  }
  void UnloadResources(const std::shared_ptr<engine::AssetObject>&) override {}
  void UnloadBundleByName(const std::string&) override {}
  // Handles given back wait in the recycle list until this flush moves them to s_pool, so one
  // recycled after the loader's tick is reusable only from the next tick.
  void OnUpdate() override { flushRecycled(); }
  void RecycleLoader(const Result& r) override {
    ++recycled;
    addToRecycle(r);
  }
  void Release() override {}
  void Finish(size_t i, std::shared_ptr<engine::AssetObject> obj) {
    handles[i]->m_asset = std::move(obj);
    // obj is empty after the move, so m_asset decides: an object gives e_loaded and null gives
    // e_invalid.
    handles[i]->m_state = obj || handles[i]->m_asset ? AssetBundleLoadState::e_loaded : AssetBundleLoadState::e_invalid;
  }
};

class FacadeQueueTest : public ResTest {
 protected:
  void SetUp() override {
    ResTest::SetUp();
    loader = std::make_shared<HandLoader>();
    facade().SetLoader(loader);
    asset = std::make_shared<engine::TextAsset>("a", B("x"), TextEncoding::Utf8);
  }
  void TearDown() override {
    SystemMemory::SetMBForTests(std::nullopt);
    ResTest::TearDown();
  }
  ResourcesManager& facade() { return ResourcesManager::instance(); }
  // Requests a TextAsset and returns the processor id. The item carries the file name through to
  // the callback, which sees the result in its Obj.
  int32_t Load(const std::string& rel, std::function<void(const std::shared_ptr<LoadAssetItem>&)> cb) {
    auto item = std::make_shared<LoadAssetItem>();
    item->FileName = rel;
    return facade().AsyncLoadResource(rel, ".txt", "TextAsset", item, LoadPriority::eNormal, std::move(cb),
                                      AssetLoadedEvents::none);
  }
  std::shared_ptr<HandLoader> loader;
  std::shared_ptr<engine::TextAsset> asset;
};

TEST_F(FacadeQueueTest, OperationsBeforeInitAreErrorsExceptTheTaskCount) {
  ResourcesManager::ResetForTests();
  auto& f = ResourcesManager::instance();
  // Must not throw: the task count may be set while the facade has no loader, as after the reset
  // above.
  f.SetLoadingTaskCnt(10);
  EXPECT_EQ(coretest::ErrorType([&] { f.OnUpdate(); }), "InvalidOperationException");
  EXPECT_EQ(coretest::ErrorType([&] { f.LoadGameObject("a", AssetLoadedEvents::none); }), "InvalidOperationException");
  EXPECT_EQ(coretest::ErrorType([&] { f.UnloadResourceByName("a"); }), "InvalidOperationException");
  EXPECT_EQ(coretest::ErrorType([&] { Load("a", nullptr); }), "InvalidOperationException");
}

TEST_F(FacadeQueueTest, ProcessorIdsStartAtOneAndAreNeverReused) {
  std::vector<std::string> got;
  auto cb = [&](const std::shared_ptr<LoadAssetItem>& i) { got.push_back(i->FileName + (i->Obj ? "+" : "-")); };
  EXPECT_EQ(Load("a", cb), 1);
  EXPECT_EQ(Load("b", cb), 2);
  loader->Finish(0, asset);
  // A failed load still calls back, with a null Obj, which the lambda records as "b-"; it is also
  // logged once.
  loader->Finish(1, nullptr);
  facade().OnUpdate();
  EXPECT_EQ(got, (std::vector<std::string>{"a+", "b-"}));
  EXPECT_EQ(Logged("async load resources failed b"), 1u);
  EXPECT_EQ(facade().LiveProcessorCount(), 0u);
  EXPECT_EQ(ResourcesManager::asyncLoadProcessorPool().Count(), 2u);
  // Two processors lie in the pool by now, yet the id counter goes on to 3, so an old id can't
  // name a later load.
  EXPECT_EQ(Load("c", cb), 3) << "pooled processors get fresh ids";
  EXPECT_EQ(loader->recycled, 2);
}

TEST_F(FacadeQueueTest, ACancelledLoadNeverCallsBackAndIsGoneAfterTheNextStep) {
  int calls = 0;
  const int32_t id = Load("a", [&](const std::shared_ptr<LoadAssetItem>&) { ++calls; });
  facade().CancelAsyncLoadProcessor(id);
  // Finished on purpose, so the callback would be due in the next step if the cancel were ignored.
  loader->Finish(0, asset);
  // Cancelling leaves the processor in place; the next OnUpdate removes it.
  EXPECT_TRUE(facade().HasProcessor(id));
  facade().OnUpdate();
  EXPECT_FALSE(facade().HasProcessor(id));
  EXPECT_EQ(calls, 0);
}

TEST_F(FacadeQueueTest, AThrowingCallbackStillGivesBackItsHandleAndProcessor) {
  Load("a", [&](const std::shared_ptr<LoadAssetItem>&) { throw std::runtime_error("view script failed"); });
  int later = 0;
  Load("b", [&](const std::shared_ptr<LoadAssetItem>&) { ++later; });
  loader->Finish(0, asset);
  // The exception leaves OnUpdate, which is why reclaiming the processor falls to the next step.
  // Load "b" is still unfinished here and must survive this.
  EXPECT_THROW(facade().OnUpdate(), std::runtime_error);
  EXPECT_EQ(loader->recycled, 1) << "the handle went back despite the error";
  loader->Finish(1, asset);
  // This step flushes the first handle to s_pool before "b" calls back, so the handle of "b" is
  // recycled too late for that flush and the pool holds 1.
  facade().OnUpdate();
  EXPECT_EQ(later, 1);
  EXPECT_EQ(facade().LiveProcessorCount(), 0u) << "the thrower's processor is reclaimed in the next step";
  EXPECT_EQ(ResourcesLoaderBase::s_pool().Count(), 1u) << "the thrower's handle is in s_pool; the other reaches it next tick";
}

TEST_F(FacadeQueueTest, ACallbackThatCancelsItselfAndStartsANewLoadInsideTheStep) {
  int32_t self = 0, started = 0;
  int first = 0, second = 0;
  // self is captured by reference: Load returns the id before the callback can run, as that
  // happens in OnUpdate.
  self = Load("a", [&](const std::shared_ptr<LoadAssetItem>&) {
    ++first;
    facade().CancelAsyncLoadProcessor(self);
    started = Load("n", [&](const std::shared_ptr<LoadAssetItem>&) { ++second; });
  });
  int other = 0;
  // Its callback must run in the same step, though the one before it changes the set of
  // processors.
  Load("b", [&](const std::shared_ptr<LoadAssetItem>&) { ++other; });
  loader->Finish(0, asset);
  loader->Finish(1, asset);
  facade().OnUpdate();
  EXPECT_EQ(first, 1);
  EXPECT_EQ(other, 1);
  EXPECT_EQ(started, 3);
  EXPECT_TRUE(facade().HasProcessor(started));
  // The load started inside the callback is the third request, so its handle is at index 2. It was
  // still loading in the first step and had to outlive it.
  loader->Finish(2, asset);
  facade().OnUpdate();
  EXPECT_EQ(second, 1);
  EXPECT_EQ(facade().LiveProcessorCount(), 0u);
  EXPECT_EQ(facade().theQueue().Count(), 0u);
}

// A waiting object that records what it is told.
class Waiter : public IAsyncObject {
 public:
  std::vector<std::string> seen;
  void updateForItem(const Handle& h) override { seen.push_back("ok " + h->m_relativeFile); }
  void updateForBadResource(const Handle& h) override { seen.push_back("bad " + h->m_relativeFile); }
};

TEST_F(FacadeQueueTest, AWaiterReportsTheHigherPriorityFirst) {
  auto w = std::make_shared<Waiter>();
  AsyncObjectQueue q;
  auto h2 = std::make_shared<AsyncResourcesLoadResult>();
  h2->m_relativeFile = "two", h2->m_loadPriority = LoadPriority::eHigh;
  auto h0 = std::make_shared<AsyncResourcesLoadResult>();
  h0->m_relativeFile = "zero", h0->m_loadPriority = LoadPriority::eLow;
  h2->m_state = h0->m_state = AssetBundleLoadState::e_loading;
  w->WaitforResource(h2, &q);
  w->WaitforResource(h0, &q);
  // The list is kept with the lower priority first, whatever the order of adding, while reports
  // run from the high end: h2 before h0.
  ASSERT_EQ(w->m_waitResources, (std::vector<IAsyncObject::Handle>{h0, h2}));
  h2->m_state = AssetBundleLoadState::e_loaded;
  h0->m_state = AssetBundleLoadState::e_invalid;
  // One pass reports both, and with nothing left to wait for the waiter leaves the queue and its
  // m_queue is cleared.
  q.UpdateWaitResources();
  EXPECT_EQ(w->seen, (std::vector<std::string>{"ok two", "bad zero"}));
  EXPECT_EQ(q.Count(), 0u);
  EXPECT_EQ(w->m_queue, nullptr);
}

TEST_F(FacadeQueueTest, SchedulerOrderLimitAndFailedStarts) {
  AsyncLoaderUpdater u;
  std::vector<std::string> started, failed;
  // Returning false means the start failed; the scheduler then logs it and calls onLoadFailed.
  u.doLoad = [&](const AsyncLoaderUpdater::Result& r) {
    if (r->m_relativeFile == "bad") return false;
    started.push_back(r->m_relativeFile);
    return true;
  };
  // False means not finished yet, so started loads keep their slots.
  u.updateLoadRet = [](const AsyncLoaderUpdater::Result&) { return false; };
  u.onLoadFailed = [&](const AsyncLoaderUpdater::Result& r) { failed.push_back(r->m_relativeFile); };
  auto make = [](const char* f, LoadPriority p) {
    auto r = std::make_shared<AsyncLoadResult>();
    r->m_relativeFile = f;
    r->m_loadPriority = p;
    return r;
  };
  // Higher priority starts first and equal priorities keep their order of insertion: two, first1,
  // second1, then bad, whose start fails.
  u.insertWait(make("first1", LoadPriority::eNormal));
  u.insertWait(make("two", LoadPriority::eHigh));
  u.insertWait(make("second1", LoadPriority::eNormal));
  u.insertWait(make("bad", LoadPriority::eLow));
  // A second wait for a file name is refused even at another priority.
  EXPECT_EQ(coretest::ErrorType([&] { u.insertWait(make("two", LoadPriority::eLow)); }), "InvalidOperationException");
  u.OnUpdate();
  EXPECT_EQ(started, (std::vector<std::string>{"two", "first1", "second1"}));
  EXPECT_EQ(failed, (std::vector<std::string>{"bad"}));
  EXPECT_EQ(Logged("load asset failed ! path : bad"), 1u);

  AsyncLoaderUpdater one;
  // With one slot, "bad" goes first and fails, x takes the slot and y stays waiting, hence one
  // loading and one waiting.
  one.setMaxLoadingCnt(1);
  one.doLoad = u.doLoad;
  one.onLoadFailed = u.onLoadFailed;
  one.updateLoadRet = [](const AsyncLoaderUpdater::Result&) { return false; };
  started.clear();
  one.insertWait(make("bad", LoadPriority::eHigh));
  one.insertWait(make("x", LoadPriority::eNormal));
  one.insertWait(make("y", LoadPriority::eNormal));
  one.OnUpdate();
  EXPECT_EQ(started, (std::vector<std::string>{"x"})) << "a failed start takes no slot";
  EXPECT_EQ(one.loadingCount(), 1u);
  EXPECT_EQ(one.waitingCount(), 1u);
}

TEST_F(FacadeQueueTest, AssetsManagerLoadsByKindAndName) {
  std::shared_ptr<LoadAssetItem> got;
  AssetsManager::Instance().LoadAssetItemsAsync(AssetType::GameUI, "Main/HeroView",
                                                [&](const std::shared_ptr<LoadAssetItem>& i) { got = i; });
  ASSERT_EQ(loader->calls.size(), 1u);
  // The name is lowercased for the path, while the item keeps the spelling the caller gave.
  EXPECT_EQ(loader->calls[0], "assets/resource/ui/prefabs/main/heroview.prefab as GameObject");
  loader->Finish(0, asset);
  facade().OnUpdate();
  ASSERT_TRUE(got);
  EXPECT_EQ(got->FileName, "Main/HeroView");
  EXPECT_EQ(got->assetType, AssetType::GameUI);
  EXPECT_EQ(got->Obj, asset);
  EXPECT_EQ(coretest::ErrorType([&] { AssetsManager::Instance().LoadAssetItemsAsync("NoSuchKind", "x", nullptr); }),
            "ArgumentException");
  EXPECT_FALSE(AssetsManager::Instance().LoadAssetItemByNames(AssetType::Lua, "Main"));
}

TEST_F(FacadeQueueTest, EveryKindHasItsFolderExtensionAndEngineType) {
  // One expected kind: enum number, name, folder, extension and the type asked of the loader. The
  // number is pinned too, so reordering the enum fails here.
  struct Row {
    int v;
    const char* name;
    const char* dir;
    const char* ext;
    const char* type;
  };
  const Row rows[] = {
      {0, "ExcelDataBytesFile", "assets/resource/configs/config/", ".txt", "TextAsset"},
      {1, "ExcelDataLanguageFile", "assets/resource/configlanguage/", ".txt", "Object"},
      {2, "GameUI", "assets/resource/ui/prefabs/", ".prefab", "GameObject"},
      {3, "Font", "assets/resource/ui/font/english/", ".ttf", "Object"},
      {4, "ParticleForBattle", "assets/resource/effectforbattle/", ".prefab", "GameObject"},
      {5, "ParticleForUI", "assets/resource/effect/", ".prefab", "GameObject"},
      {6, "Spine", "assets/resource/spine/", ".prefab", "GameObject"},
      {7, "Music", "assets/resource/sound/music/", ".ogg", "Object"},
      {8, "Sound", "assets/resource/sound/sound/", ".ogg", "AudioClip"},
      {9, "Lua", "assets/resource/lua/", ".asset", "Object"},
      {10, "SpriteAtlas", "assets/resource/sprite/map/", ".asset", "Object"},
      {11, "UGUIAtlas", "assets/resource/ui/atlas/", ".prefab", "Object"},
      {12, "TexturePack", "assets/resource/ui/texturepack/", ".png", "Object"},
      {13, "Map", "assets/resource/map/", ".prefab", "Object"},
      {14, "Home", "assets/resource/home/", ".prefab", "Object"},
      {15, "HotDll", "assets/resource/configs/", ".bytes", "Object"},
      {16, "Battle", "assets/resource/battle/", ".prefab", "Object"},
      {17, "HomeSprite", "assets/resource/sprite/home/", ".jpg", "Object"},
      {18, "SpriteAtlasNew", "assets/resource/unityspriteatlas/", ".spriteatlas", "Object"},
      {19, "BattleGroundSprite", "assets/resource/sprite/battleground/", ".png", "Object"},
      {20, "Pve", "assets/resource/levelmap/", ".prefab", "Object"},
      {21, "MapModel", "assets/resource/map/roles/", ".prefab", "Object"},
      {22, "SweetAsset", "assets/resource/sweet/", ".prefab", "Object"},
      {23, "PlayerGuideAsset", "assets/resource/eventenginedata/playerguide/", ".asset", "Object"},
      {24, "VideoAsset", "assets/resource/video/", ".mp4", "Object"},
      {25, "TimelineAsset", "assets/resource/timeline/", ".prefab", "Object"},
      {26, "SLGPVEBattleAsset", "assets/resource/slgpvebattle/", ".prefab", "Object"},
      {27, "ResourceSprite", "assets/resource/sprite/", ".png", "Object"},
      {28, "LevelMapSprite", "assets/resource/sprite/levelmap/floorsprite/", ".jpg", "Object"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const auto kind = static_cast<AssetType>(r.v);
    EXPECT_EQ(AssetTypeFromName(r.name), kind);
    EXPECT_STREQ(AssetTypeName(kind), r.name);
    EXPECT_STREQ(AssetsManager::GetAssetType(kind), r.type);
    // Emptied so the size check sees this row's request alone. The load is never finished, so the
    // null callback isn't reached.
    loader->calls.clear();
    AssetsManager::Instance().LoadAssetItemsAsync(kind, "N", nullptr);
    // Kind 10 adds "_config": "N" becomes assets/resource/sprite/map/n_config.asset.
    const std::string name = r.v == 10 ? "n_config" : "n";
    ASSERT_EQ(loader->calls.size(), 1u);
    EXPECT_EQ(loader->calls[0], std::string(r.dir) + name + r.ext + " as " + r.type);
  }
  // The lookup is case-sensitive: "GameUI" is known, "gameUI" is not.
  EXPECT_FALSE(TryAssetTypeFromName("gameUI"));
}

}  // namespace
}  // namespace restest
