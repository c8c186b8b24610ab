// The bundle resources loader: regular content through the bundle loader, sprites from atlas
// bundles, on-demand content after its download (against a fake remote-resource manager),
// pooled results and the facade.
#include <gtest/gtest.h>

#include "core/Global.h"
#include "resources/ABResourcesLoader.h"
#include "resources/AssetDataBaseLoader.h"
#include "resources/tests/BundleTestSupport.h"

namespace restest {
namespace {

using AssetBundleSystem::ABResourcesLoader;
using AssetBundleSystem::AssetBundleLoader;

// On-demand assets by asset name -> remote file; downloads are finished by the test.
class FakeRemote : public IRemoteResourcesManager {
 public:
  // An asset name missing from this map is regular content, read from bundles without a download.
  std::map<std::string, std::string> remoteOf;
  // Remote files that count as already downloaded; DeliverHero adds to it.
  std::set<std::string> local;
  std::map<std::string, std::shared_ptr<DownLoadRequest>> requests;  // by remote file
  std::set<std::string> withoutDependencies;  // remote files DownLoadFile refuses
  // Counts new requests, not calls: three loads of one remote file leave it at 1.
  int created = 0;

  std::optional<std::string> AssetNameToRemoteFile(const std::string& assetName) const override {
    auto it = remoteOf.find(assetName);
    if (it == remoteOf.end()) return std::nullopt;
    return it->second;
  }
  bool IsInLocal(const std::string& remoteFile) const override { return local.count(remoteFile) != 0; }
  std::shared_ptr<DownLoadRequest> DownLoadFile(const std::string& relativeFile, const std::string& assetName,
                                                const std::string& assetType, AssetLoadedEvents msg) override {
    auto remote = AssetNameToRemoteFile(assetName);
    // Returns before requests is touched, so a refused file leaves no empty slot in the map.
    if (!remote || withoutDependencies.count(*remote)) return nullptr;
    // The first call creates a null slot and fills it through this reference. Later calls for the
    // same remote file get that request back, still with the first caller's event and type.
    auto& req = requests[*remote];
    if (!req) {
      ++created;
      req = std::make_shared<DownLoadRequest>();
      req->m_assetName = assetName;
      req->m_relativeFile = relativeFile;
      req->m_remoteFile = *remote;
      req->m_assetType = assetType;
      req->m_msg = msg;
    }
    return req;
  }
};

// One asset under its three names: the path callers ask for, the remote file it maps to, and the
// bundle holding it, which is the remote path with .ab as its extension.
constexpr const char* kHeroAsset = "assets/resource/hero/h1.txt";
constexpr const char* kHeroRemote = "assets/resource_add/hd/h1.txt";
constexpr const char* kHeroBundle = "assets/resource_add/hd/h1.ab";

class ABResourcesLoaderTest : public BundleTest {
 protected:
  // Leaves Init to each test, so that a test can write its in-package bundles first.
  void SetUp() override {
    BundleTest::SetUp();
    remote = std::make_shared<FakeRemote>();
    remote->remoteOf[kHeroAsset] = kHeroRemote;
    loader = std::make_shared<ABResourcesLoader>();
    loader->SetRemoteResourcesManager(remote);
  }
  void TearDown() override {
    // The fixture's loader goes before the bundle loader's state is reset. That state, the result
    // pool and the load mode are all static, so whatever is left in them would reach the next
    // test.
    loader.reset();
    AssetBundleLoader::ResetForTests();
    ResourcesLoaderBase::s_pool().gc();
    Global::loadMode = LoadAssetMode::None;
    BundleTest::TearDown();
  }
  void Init() { loader->Init(paths().innerResourcesPath, paths().outerResourcesPath, 30); }
  // One tick: the frame advances first, then the loader looks at what has finished.
  void Step() {
    Frame();
    loader->OnUpdate();
  }
  // The condition is tested before each step, so one that already holds costs no frame. The final
  // call decides the result, which is false when maxFrames steps were not enough.
  bool StepUntil(const std::function<bool()>& done, int maxFrames = 20) {
    for (int i = 0; i < maxFrames && !done(); ++i) Step();
    return done();
  }
  int Ref(const std::string& bundle) {
    auto& t = loader->abLoader().RelativeFileToInfo();
    auto it = t.find(bundle);
    // -1 means the bundle has no entry in the table, which keeps it apart from an entry whose
    // count is 0.
    return it == t.end() ? -1 : it->second->RefCount();
  }
  // The downloaded hero bundle in the persistent folder, and the request succeeded.
  void DeliverHero(DownloadState state = DownloadState::Succeed) {
    // The bundle is written and marked local before the state changes, because the tick that sees
    // Succeed goes on to load from it. Any other state changes the request alone.
    if (state == DownloadState::Succeed) {
      WriteBundle(kHeroBundle, {TextEntry(kHeroRemote, "hero")}, true);
      remote->local.insert(kHeroRemote);
    }
    // at() throws when no load has asked for the hero yet, so a load must come before the
    // delivery. The loader notices the new state at its next OnUpdate.
    remote->requests.at(kHeroRemote)->m_state = state;
  }

  std::shared_ptr<FakeRemote> remote;
  std::shared_ptr<ABResourcesLoader> loader;
};

TEST_F(ABResourcesLoaderTest, RegularContentSyncAndAsync) {
  // Lower-cased; the bundle name has the space as an underscore, the asset name keeps it.
  WriteBundle("assets/resource/ui/prefabs/login_view.ab", {TextEntry("assets/resource/ui/prefabs/login view.txt", "v")});
  Init();
  auto t = loader->LoadResources("Assets/Resource/UI/Prefabs/Login View", ".txt", "TextAsset", AssetLoadedEvents::none);
  ASSERT_TRUE(t);
  EXPECT_EQ(Ref("assets/resource/ui/prefabs/login_view.ab"), 1);

  auto r = loader->AsyncLoadResources("assets/resource/ui/prefabs/login view", ".txt", "TextAsset",
                                      LoadPriority::eNormal, AssetLoadedEvents::none);
  // Even for an object already in memory the call only queues the result; the next tick completes
  // it.
  EXPECT_EQ(r->m_state, AssetBundleLoadState::e_waiting);
  Step();
  EXPECT_EQ(r->m_state, AssetBundleLoadState::e_loaded) << "an object already read";
  EXPECT_EQ(r->asset(), t);
  EXPECT_EQ(Ref("assets/resource/ui/prefabs/login_view.ab"), 2);
  loader->RecycleLoader(r);
  // The count is 2 here, one for the sync load and one for the async one, and each gets its own
  // UnloadResources. With the last holder gone the bundle leaves the table, so Ref gives -1.
  loader->UnloadResources(t);
  loader->UnloadResources(t);
  EXPECT_EQ(Ref("assets/resource/ui/prefabs/login_view.ab"), -1);

  // The extension is not part of the bundle name, so this asks the same existing bundle for an
  // asset it does not contain.
  auto missing = loader->AsyncLoadResources("assets/resource/ui/prefabs/login view", ".json", "TextAsset",
                                            LoadPriority::eNormal, AssetLoadedEvents::none);
  ASSERT_TRUE(StepUntil([&] { return missing->isDone(); }));
  EXPECT_EQ(missing->m_state, AssetBundleLoadState::e_invalid) << "a missing asset fails the outer result";
  EXPECT_FALSE(missing->asset());
}

TEST_F(ABResourcesLoaderTest, EmptyPathsAndAtlases) {
  Init();
  // Each call returns true when the load was refused as expected, and message is the text it must
  // log.
  struct Case {
    std::function<bool()> call;
    const char* message;
  };
  const std::vector<Case> cases = {
      {[&] { return !loader->LoadResources("", ".txt", "TextAsset", AssetLoadedEvents::none); },
       "sync load res by null path"},
      {[&] { return !loader->LoadSpriteFromAtlas("", ".png", "common", AssetLoadedEvents::none); },
       "sync load sprite by null path"},
      {[&] { return !loader->LoadSpriteFromAtlas("a", ".png", "", AssetLoadedEvents::none); },
       "sync load sprite by null atlas"},
      {[&] {
         // An async load refused at once still returns a result object, already invalid without a
         // tick, so callers can test its state instead of a null pointer.
         auto r = loader->AsyncLoadResources("", ".txt", "TextAsset", LoadPriority::eLow, AssetLoadedEvents::none);
         return r->m_state == AssetBundleLoadState::e_invalid && r->m_relativeFile.empty();
       },
       "async load res by null path"},
      {[&] {
         auto r = loader->AsyncLoadSpriteFromAtlas("", ".png", "c", LoadPriority::eLow, AssetLoadedEvents::none);
         return r->isDone();
       },
       "async load sprite by null path"},
      {[&] {
         auto r = loader->AsyncLoadSpriteFromAtlas("a", ".png", "", LoadPriority::eLow, AssetLoadedEvents::none);
         return r->isDone();
       },
       "async load sprite by null atlas"},
  };
  for (const Case& c : cases) {
    // Cleared for each case, so the count of 1 below belongs to this call alone.
    log->Clear();
    EXPECT_TRUE(c.call()) << c.message;
    EXPECT_EQ(Logged(c.message), 1u) << c.message;
  }
}

TEST_F(ABResourcesLoaderTest, SpritesComeFromTheAtlasBundleAndMustBeExactlySprites) {
  WriteBundle("assets/resource/atlas/common.ab",
              {TextureEntry("assets/resource/ui/tex.png"), SpriteEntry("assets/resource/ui/icon.sprite", "assets/resource/ui/tex.png")});
  Init();
  // The atlas name, lower-cased, selects the bundle atlas/common.ab, while the path only names the
  // asset inside it; that is why a path under ui is found in an atlas bundle.
  auto s = loader->LoadSpriteFromAtlas("Assets/Resource/UI/icon", ".sprite", "Common", AssetLoadedEvents::none);
  ASSERT_TRUE(s);
  EXPECT_EQ(s->typeName(), "Sprite");
  // The texture was read before under its name; asked for as a sprite it is not one.
  ASSERT_TRUE(loader->abLoader().LoadAsset("assets/resource/atlas/common.ab", "assets/resource/ui/tex.png", "Object"));
  EXPECT_FALSE(loader->LoadSpriteFromAtlas("assets/resource/ui/tex", ".png", "common", AssetLoadedEvents::none));

  auto r = loader->AsyncLoadSpriteFromAtlas("assets/resource/ui/icon", ".sprite", "common", LoadPriority::eHigh,
                                            AssetLoadedEvents::none);
  ASSERT_TRUE(StepUntil([&] { return r->isDone(); }));
  EXPECT_EQ(r->asset(), s);
}

TEST_F(ABResourcesLoaderTest, SyncLoadOfOnDemandContentDeliversThroughItsEventOnly) {
  Init();
  // hd records the event the load is started with and none records a different one, so a delivery
  // sent to the wrong event shows up.
  std::vector<std::string> hd, none;
  loader->EventDispatcher().addEventListener(
      AssetLoadedEvents::e_HDHeroInfo, [&](const std::string& rf, const std::string& rem, const auto& asset, bool ok) {
        // Recorded as relative file, remote file, asset and success; both paths arrive lower-cased
        // and without their extension.
        hd.push_back(rf + "|" + rem + "|" + (asset ? "asset" : "null") + "|" + (ok ? "ok" : "fail"));
      });
  loader->EventDispatcher().addEventListener(AssetLoadedEvents::none,
                                             [&](const std::string& rf, auto&&...) { none.push_back(rf); });
  // The sync call cannot wait for a download, so it returns null and starts one; the asset then
  // comes only through the event.
  EXPECT_FALSE(loader->LoadResources("Assets/Resource/Hero/h1", ".txt", "TextAsset", AssetLoadedEvents::e_HDHeroInfo));
  EXPECT_EQ(remote->created, 1);
  EXPECT_EQ(loader->downloadCount(), 1u);
  // A tick while the download is still pending must deliver nothing.
  Step();
  EXPECT_TRUE(hd.empty());
  DeliverHero();
  ASSERT_TRUE(StepUntil([&] { return !hd.empty(); }));
  EXPECT_EQ(hd, std::vector<std::string>{"assets/resource/hero/h1|assets/resource_add/hd/h1|asset|ok"});
  EXPECT_TRUE(none.empty());
  // Both lists must be empty: the download has ended, and so has the bundle load that followed it.
  EXPECT_EQ(loader->downloadCount(), 0u);
  EXPECT_EQ(loader->loadingCount(), 0u);
  EXPECT_EQ(Ref(kHeroBundle), 1) << "the listener holds the delivered asset";

  // Now downloaded: a load reads it from the remote bundle under the remote file's name.
  auto t = std::dynamic_pointer_cast<engine::TextAsset>(
      loader->LoadResources("assets/resource/hero/h1", ".txt", "TextAsset", AssetLoadedEvents::none));
  ASSERT_TRUE(t);
  EXPECT_EQ(t->text(), "hero");
}

TEST_F(ABResourcesLoaderTest, AsyncLoadsOfOneRemoteFileShareOneDownload) {
  Init();
  // Three results wait for one file: a and b stay to the end, while gone is given back before the
  // download finishes.
  auto a = loader->AsyncLoadResources("assets/resource/hero/h1", ".txt", "TextAsset", LoadPriority::eHigh,
                                      AssetLoadedEvents::none);
  auto b = loader->AsyncLoadResources("assets/resource/hero/h1", ".txt", "TextAsset", LoadPriority::eLow,
                                      AssetLoadedEvents::none);
  auto gone = loader->AsyncLoadResources("assets/resource/hero/h1", ".txt", "TextAsset", LoadPriority::eLow,
                                         AssetLoadedEvents::none);
  EXPECT_EQ(remote->created, 1);
  EXPECT_EQ(loader->downloadCount(), 1u);
  for (auto& r : {a, b, gone}) {
    EXPECT_EQ(r->m_state, AssetBundleLoadState::e_downLoading);
    // The result carries the remote file without its extension, not the path asked for, since that
    // is what will be loaded after the download.
    EXPECT_EQ(r->m_relativeFile, "assets/resource_add/hd/h1");
  }
  loader->RecycleLoader(gone);  // given back while waiting
  Step();
  EXPECT_EQ(a->m_state, AssetBundleLoadState::e_downLoading);
  DeliverHero();
  Step();
  // A finished download only turns the results into ordinary waiting loads; reading the bundle
  // takes further ticks.
  EXPECT_EQ(a->m_state, AssetBundleLoadState::e_waiting);
  EXPECT_EQ(b->m_state, AssetBundleLoadState::e_waiting) << "both in the tick that sees the download succeed";
  EXPECT_EQ(gone->m_state, AssetBundleLoadState::e_invalid);
  EXPECT_TRUE(gone->m_relativeFile.empty()) << "untouched by the download";
  ASSERT_TRUE(StepUntil([&] { return a->isDone() && b->isDone(); }));
  EXPECT_EQ(a->m_state, AssetBundleLoadState::e_loaded);
  EXPECT_EQ(a->asset(), b->asset());
  ASSERT_TRUE(a->asset());

  // A failed download fails every result waiting for it.
  remote->remoteOf["assets/resource/hero/h2.txt"] = "assets/resource_add/hd/h2.txt";
  auto f = loader->AsyncLoadResources("assets/resource/hero/h2", ".txt", "TextAsset", LoadPriority::eLow,
                                      AssetLoadedEvents::none);
  // Set directly, as DeliverHero handles only the hero file; no bundle is written because a failed
  // download must not lead to a load.
  remote->requests.at("assets/resource_add/hd/h2.txt")->m_state = DownloadState::Fail;
  Step();
  EXPECT_EQ(f->m_state, AssetBundleLoadState::e_invalid);
  EXPECT_EQ(loader->downloadCount(), 0u);
  // No download request: failed at once.
  remote->remoteOf["assets/resource/hero/h3.txt"] = "assets/resource_add/hd/h3.txt";
  remote->withoutDependencies.insert("assets/resource_add/hd/h3.txt");
  // DownLoadFile returns null for this file, so there is nothing to wait for and the result is
  // done without a Step.
  auto n = loader->AsyncLoadResources("assets/resource/hero/h3", ".txt", "TextAsset", LoadPriority::eLow,
                                      AssetLoadedEvents::none);
  EXPECT_TRUE(n->isDone());
}

TEST_F(ABResourcesLoaderTest, ResultGivenBackMidLoadReturnsToThePoolWhenItsLoadEnds) {
  WriteBundle("assets/resource/a.ab", {TextEntry("assets/resource/a.txt", "a")});
  Init();
  auto r = loader->AsyncLoadResources("assets/resource/a", ".txt", "TextAsset", LoadPriority::eNormal,
                                      AssetLoadedEvents::none);
  // Counted after the load has taken its result, so the return of that result shows as exactly one
  // more.
  const size_t pooled = ResourcesLoaderBase::s_pool().Count();
  // This step gets the load under way, so that the result is given back in the middle of it rather
  // than while still queued.
  Step();
  loader->RecycleLoader(r);
  EXPECT_EQ(r->m_relativeFile, "assets/resource/a") << "not reset while loading";
  int frames = 0;
  // The frame limit keeps a load that never ends from hanging the test; the check after the loop
  // then fails instead.
  while (loader->loadingCount() > 0 && frames++ < 20) {
    // Checked before each step, so a return to the pool while the load is still running would be
    // caught.
    EXPECT_EQ(ResourcesLoaderBase::s_pool().Count(), pooled);
    Step();
  }
  EXPECT_EQ(loader->loadingCount(), 0u);
  EXPECT_EQ(ResourcesLoaderBase::s_pool().Count(), pooled + 1) << "back in the pool in the tick it finished";
  EXPECT_TRUE(r->m_relativeFile.empty());
  EXPECT_EQ(Ref("assets/resource/a.ab"), -1) << "nobody took the object, so nothing holds the bundle";
}

TEST_F(ABResourcesLoaderTest, ReleaseLeavesEverythingAsItIs) {
  WriteBundle("assets/resource/a.ab", {TextEntry("assets/resource/a.txt", "a")});
  Init();
  auto t = loader->LoadResources("assets/resource/a", ".txt", "TextAsset", AssetLoadedEvents::none);
  auto r = loader->AsyncLoadResources("assets/resource/a", ".txt", "TextAsset", LoadPriority::eNormal,
                                      AssetLoadedEvents::none);
  loader->Release();
  // One holder is the sync load and the other the async result, which counts although it is still
  // waiting. Release drops neither, and the queued load stays in the list.
  EXPECT_EQ(Ref("assets/resource/a.ab"), 2);
  EXPECT_EQ(r->m_state, AssetBundleLoadState::e_waiting);
  EXPECT_EQ(loader->loadingCount(), 1u);
}

TEST_F(ABResourcesLoaderTest, ResultKeptPastItsLoaderIsResetSafely) {
  WriteBundle("assets/resource/a.ab", {TextEntry("assets/resource/a.txt", "a")});
  Init();
  auto r = loader->AsyncLoadResources("assets/resource/a", ".txt", "TextAsset", LoadPriority::eNormal,
                                      AssetLoadedEvents::none);
  ASSERT_TRUE(StepUntil([&] { return r->isDone(); }));
  // Keeps the inner result alive through its own pointer, so that its count can be read after the
  // outer result has let go of it.
  auto inner = std::dynamic_pointer_cast<AssetBundleSystem::ASyncLoadFromABResult>(r)->m_result;
  loader.reset();  // the facade replaced its loader
  r->reset();      // the caller's give-back reaches no loader
  EXPECT_FALSE(std::dynamic_pointer_cast<AssetBundleSystem::ASyncLoadFromABResult>(r)->m_result);
  // The count stays at 1 because giving back goes through the loader, and the loader is gone.
  EXPECT_EQ(inner->m_refCount, 1) << "nothing left to give the holder back to";
}

TEST_F(ABResourcesLoaderTest, FacadeCreatesTheLoaderOfTheLoadMode) {
  WriteBundle("assets/resource/a.ab", {TextEntry("assets/resource/a.txt", "a")});
  auto& facade = ResourcesManager::instance();
  facade.Init(30);
  ASSERT_TRUE(std::dynamic_pointer_cast<ABResourcesLoader>(facade.loader())) << "LocalAssetBundle unless set";
  auto t = facade.LoadResource<engine::TextAsset>("assets/resource/a", ".txt", AssetLoadedEvents::none);
  ASSERT_TRUE(t);
  // The caller supplies the item; the callback receives an item whose Obj must be the same object
  // the sync load returned.
  auto item = std::make_shared<LoadAssetItem>();
  int delivered = 0;
  facade.AsyncLoadResource<engine::TextAsset>("assets/resource/a", ".txt", item, LoadPriority::eNormal,
                                              [&](const std::shared_ptr<LoadAssetItem>& i) {
                                                ++delivered;
                                                EXPECT_EQ(i->Obj, t);
                                              },
                                              AssetLoadedEvents::none);
  EXPECT_EQ(delivered, 0) << "delivered at a tick";
  // Runs on for five ticks instead of stopping at the first delivery, so a callback repeated in a
  // later tick would raise the count above 1. The facade is ticked directly because Step updates
  // the fixture's own loader.
  for (int i = 0; i < 5; ++i) {
    Frame();
    facade.OnUpdate();
  }
  EXPECT_EQ(delivered, 1);

  // The mode takes effect at Init, so the facade is initialised again to swap its loader. TearDown
  // sets the mode back to None.
  Global::loadMode = LoadAssetMode::Editor;
  facade.Init(30);
  EXPECT_TRUE(std::dynamic_pointer_cast<AssetDataBaseLoader>(facade.loader()));
}

}  // namespace
}  // namespace restest
