// The asset-bundle loader: dependencies opened before reads, reference counts and closing,
// merged and prioritised asynchronous requests, pooled results, scrambled bundles, failures.
#include <gtest/gtest.h>

#include "engine/render/Texture.h"
#include "engine/value/ScriptError.h"
#include "resources/AssetBundleLoader.h"
#include "resources/EncryptionStream.h"
#include "resources/update/BundleFileList.h"
#include "resources/update/ResourcesUpdateManager.h"
#include "resources/tests/BundleTestSupport.h"

namespace restest {
namespace {

using AssetBundleSystem::AssetBundleLoader;
using AssetBundleSystem::AsyncLoadAssetResult;

// Relative bundle names. The same string is the manifest key, the key that Ref looks up and the
// path below inner() or outer() on disk.
constexpr const char* kA = "assets/a.ab";
constexpr const char* kB = "assets/b.ab";
constexpr const char* kC = "assets/c.ab";
constexpr const char* kD = "assets/d.ab";

// Each test writes its bundle files and the manifest first and then calls Init. A manifest written
// after Init is not seen until ReloadManifest runs.
class AssetBundleLoaderTest : public BundleTest {
 protected:
  // The loader is destroyed first, while the state it works on still exists. The static resets
  // follow, so that a key set by one test does not reach the next, and the base fixture is torn
  // down last.
  void TearDown() override {
    loader.reset();
    AssetBundleLoader::ResetForTests();
    StreamEncryption::ResetForTests();
    BundleTest::TearDown();
  }
  // May be called again within a test: the new loader is built before the assignment destroys the
  // old one, and whatever was queued in the old one is dropped. The limit is the number of
  // requests that may be loading at the same time.
  AssetBundleLoader& Init(int32_t limit = 30) {
    loader = std::make_unique<AssetBundleLoader>();
    loader->Init(paths().outerResourcesPath, paths().innerResourcesPath, limit);
    return *loader;
  }
  // One frame: the engine's asynchronous work, then the loader's tick.
  void Step() {
    // The engine's work runs before the tick, so the tick of the same Step can see reads that have
    // just finished. A read that this tick starts needs a further Step to finish.
    Frame();
    loader->OnUpdate();
  }
  // Returns true for a failed request too, because isDone also covers e_invalid; callers that care
  // check m_state or the object. The frame bound turns a request that hangs into a failed
  // assertion. Nothing is stepped when the result is done already.
  bool StepUntilDone(const AssetBundleLoader::Result& r, int maxFrames = 20) {
    for (int i = 0; i < maxFrames && !r->isDone(); ++i) Step();
    return r->isDone();
  }
  // The bundle's count, or -1 when it is not open.
  int Ref(const std::string& bundle) const {
    // Uses find and not indexing, so that asking about a closed bundle cannot add an entry for it.
    auto& t = loader->RelativeFileToInfo();
    auto it = t.find(bundle);
    return it == t.end() ? -1 : it->second->RefCount();
  }
  // Asks the engine and not the loader's table, so it also catches a bundle opened twice or left
  // open after the loader forgot it. Only the package's copy under inner() is counted.
  size_t OpenCopies(const std::string& bundle) const {
    size_t n = 0;
    for (auto& b : engine::AssetBundle::GetAllLoadedAssetBundles())
      if (b->source() == (inner() / bundle).string()) ++n;
    return n;
  }
  // Bundle name -> "x" + name text entries.
  void WriteTexts(const std::string& bundle, std::vector<std::string> names) {
    // Each entry's text is derived from its name: "assets/a/x.txt" holds "text assets/a/x.txt".
    std::vector<EntryInput> e;
    for (auto& n : names) e.push_back(TextEntry(n, "text " + n));
    WriteBundle(bundle, std::move(e));
  }

  // Null until Init is called, and null again after a reset in the middle of a test.
  std::unique_ptr<AssetBundleLoader> loader;
};

TEST_F(AssetBundleLoaderTest, MaterialInADependentBundleLoadsSyncAndAsync) {
  WriteBundle("assets/tex.ab", {TextureEntry("assets/tex/main.png")});
  WriteBundle("assets/mat.ab", {MaterialEntry("assets/mat/m.mat", "assets/tex/main.png")});
  // The material refers to its texture by asset path only; this manifest entry is what tells the
  // loader to open the texture's bundle as well.
  WriteManifest({{"assets/mat.ab", {"assets/tex.ab"}}, {"assets/tex.ab", {}}});
  Init();
  auto m = loader->LoadAsset("assets/mat.ab", "assets/mat/m.mat", "Material");
  ASSERT_TRUE(m) << "the texture's bundle is opened first";
  EXPECT_EQ(Ref("assets/mat.ab"), 1);
  EXPECT_EQ(Ref("assets/tex.ab"), 1);
  // Only the material is given back, yet both bundles close: the material's bundle holds the
  // reference on the texture's bundle and gives it up when it closes.
  loader->UnloadAsset(m, false);
  EXPECT_EQ(Ref("assets/mat.ab"), -1);
  EXPECT_EQ(Ref("assets/tex.ab"), -1);

  auto r = loader->LoadAssetAsync("assets/mat.ab", "assets/mat/m.mat", "Material", LoadPriority::eNormal);
  ASSERT_TRUE(StepUntilDone(r));
  EXPECT_EQ(r->m_state, AssetBundleLoadState::e_loaded);
  auto am = r->GetAsset("assets/mat/m.mat");
  ASSERT_TRUE(am) << "dependencies open before the read starts";
  EXPECT_EQ(am->typeName(), "Material");
  EXPECT_EQ(Ref("assets/mat.ab"), 1);
  EXPECT_EQ(Ref("assets/tex.ab"), 1);
  // Recycling the result and giving back the object are separate duties. The bundle's reference
  // belongs to the object, so both bundles stay open until UnloadAsset.
  loader->recycleLoadRet(r);
  loader->UnloadAsset(am, false);
  EXPECT_EQ(Ref("assets/tex.ab"), -1);
}

// Reference counts step by step; every load that yields an object holds exactly one.
TEST_F(AssetBundleLoaderTest, ReferenceCountSequences) {
  WriteTexts(kA, {"assets/a/x.txt", "assets/a/y.txt"});
  WriteTexts(kB, {"assets/b/z.txt"});
  // Since kA depends on kB, each reference taken on kA is taken on kB as well, and the two counts
  // move together below.
  WriteManifest({{kA, {kB}}, {kB, {}}});
  Init();

  // A synchronous load of a missing asset holds nothing and closes what it opened.
  EXPECT_FALSE(loader->LoadAsset(kA, "assets/a/missing.txt", "TextAsset"));
  EXPECT_EQ(Ref(kA), -1);
  EXPECT_EQ(Ref(kB), -1);

  // Loaded twice: the first give-back keeps the bundle open, the second closes it.
  auto x1 = loader->LoadAsset(kA, "assets/a/x.txt", "TextAsset");
  auto x2 = loader->LoadAsset(kA, "assets/a/x.txt", "TextAsset");
  ASSERT_TRUE(x1);
  // The second load returns the very same object, not a second copy, but it still adds a reference
  // that must be given back.
  EXPECT_EQ(x1, x2);
  EXPECT_EQ(Ref(kA), 2);
  EXPECT_EQ(Ref(kB), 2);
  EXPECT_FALSE(loader->LoadAsset(kA, "assets/a/missing.txt", "TextAsset"));
  EXPECT_EQ(Ref(kA), 2) << "a missing asset of a held bundle leaves its count";

  // An asynchronous request for an object already read is loaded at once, +1 each.
  auto r = loader->LoadAssetAsync(kA, "assets/a/x.txt", "TextAsset", LoadPriority::eNormal);
  // No Step has run: with the object already in memory the request skips the queue and comes back
  // finished.
  EXPECT_EQ(r->m_state, AssetBundleLoadState::e_loaded);
  EXPECT_EQ(r->GetAsset("assets/a/x.txt"), x1);
  EXPECT_EQ(Ref(kA), 3);
  // The bundle also counts references per object. Here x1 has three, two from the synchronous
  // loads and one from the request, which equals the bundle's own count since no other object is
  // held.
  EXPECT_EQ(loader->InfoOf(x1)->assetsObjRefCount.at(x1), 3);
  loader->recycleLoadRet(r);
  // The recycle above left the count at 3, so two give-backs bring it to 1 and the next one closes
  // both bundles.
  for (int i = 0; i < 2; ++i) loader->UnloadAsset(x1, false);
  EXPECT_EQ(Ref(kA), 1);
  loader->UnloadAsset(x1, false);
  EXPECT_EQ(Ref(kA), -1);
  EXPECT_EQ(Ref(kB), -1);
  // The test still owns a shared pointer to x1, but that keeps only the C++ object alive; the
  // asset itself is unloaded with its bundle.
  EXPECT_TRUE(x1->destroyed()) << "closing unloads every object read from the bundle";
  loader->UnloadAsset(x1, false);  // no longer registered: nothing happens

  // A queued load whose bundle was opened before it started takes one reference, not two.
  auto q = loader->LoadAssetAsync(kA, "assets/a/y.txt", "TextAsset", LoadPriority::eNormal);
  auto x = loader->LoadAsset(kA, "assets/a/x.txt", "TextAsset");
  ASSERT_TRUE(x);
  EXPECT_EQ(Ref(kA), 1);
  ASSERT_TRUE(StepUntilDone(q));
  auto y = q->GetAsset("assets/a/y.txt");
  ASSERT_TRUE(y);
  EXPECT_EQ(Ref(kA), 2);
  EXPECT_EQ(Ref(kB), 2);
  loader->recycleLoadRet(q);
  loader->UnloadAsset(x, false);
  loader->UnloadAsset(y, false);
  EXPECT_EQ(Ref(kA), -1);
  EXPECT_EQ(Ref(kB), -1);

  // A missing asset of an asynchronous load: loaded with no object, nothing held.
  auto m = loader->LoadAssetAsync(kA, "assets/a/missing.txt", "TextAsset", LoadPriority::eNormal);
  // A missing asset is not a failed load: the state is e_loaded and only the object is null.
  // Callers must therefore test the object as well; e_invalid is what a bundle that cannot be
  // opened gives.
  ASSERT_TRUE(StepUntilDone(m));
  EXPECT_EQ(m->m_state, AssetBundleLoadState::e_loaded);
  EXPECT_FALSE(m->GetAsset("assets/a/missing.txt"));
  EXPECT_EQ(Ref(kA), -1);
  loader->recycleLoadRet(m);

  // UnloadBundleByName gives back one reference.
  auto z = loader->LoadAsset(kB, "assets/b/z.txt", "TextAsset");
  EXPECT_EQ(Ref(kB), 1);
  // A bundle that is not open is ignored. The next call gives back the single reference taken for
  // z, so z must not be passed to UnloadAsset afterwards.
  loader->UnloadBundleByName("assets/none.ab");
  loader->UnloadBundleByName(kB);
  EXPECT_EQ(Ref(kB), -1);
}

TEST_F(AssetBundleLoaderTest, MergedRequestsReadTheBundleOnceAndHoldOneReferenceEach) {
  WriteTexts(kA, {"assets/a/x.txt", "assets/a/y.txt"});
  Init();
  // Requests are merged by bundle and not by asset: asking for x and then for y in kA returns one
  // shared result with two holders. The later eHigh does not raise the priority of the request
  // already queued.
  auto r1 = loader->LoadAssetAsync(kA, "assets/a/x.txt", "TextAsset", LoadPriority::eNormal);
  auto r2 = loader->LoadAssetAsync(kA, "assets/a/y.txt", "TextAsset", LoadPriority::eHigh);
  EXPECT_EQ(r1, r2);
  EXPECT_EQ(r1->m_refCount, 2);
  EXPECT_EQ(r1->m_loadPriority, LoadPriority::eNormal) << "the first request's priority stands";
  ASSERT_TRUE(StepUntilDone(r1));
  auto x = r1->GetAsset("assets/a/x.txt");
  auto y = r1->GetAsset("assets/a/y.txt");
  ASSERT_TRUE(x);
  ASSERT_TRUE(y);
  EXPECT_EQ(OpenCopies(kA), 1u) << "one read of the bundle";
  // One reference for x and one for y, although the bundle was opened once.
  EXPECT_EQ(Ref(kA), 2);
  // The shared result has two holders, so it has to be recycled twice, once by each.
  loader->recycleLoadRet(r1);
  loader->recycleLoadRet(r2);
  loader->UnloadAsset(x, false);
  EXPECT_EQ(Ref(kA), 1);
  EXPECT_FALSE(y->destroyed()) << "the other request's object stays loaded";
  loader->UnloadAsset(y, false);
  EXPECT_EQ(Ref(kA), -1);
}

TEST_F(AssetBundleLoaderTest, RequestsGivenBackBeforeTheReadEndsHoldNothing) {
  WriteTexts(kA, {"assets/a/x.txt", "assets/a/y.txt"});
  Init();
  auto r = loader->LoadAssetAsync(kA, "assets/a/x.txt", "TextAsset", LoadPriority::eNormal);
  (void)loader->LoadAssetAsync(kA, "assets/a/y.txt", "TextAsset", LoadPriority::eNormal);
  std::string y = "assets/a/y.txt";
  // The result is shared by both requests, so the asset's name is passed to say which of them
  // gives up. The request for x keeps its claim on the same result.
  loader->recycleLoadRet(r, &y);  // the second request gives up
  Step();
  // Runs until the queue is empty, not merely until the result is done, so that a late reference
  // for y would show up in the count below. Five frames bound the wait.
  for (int i = 0; i < 5 && loader->updater().loadingCount() + loader->updater().waitingCount() > 0; ++i) Step();
  EXPECT_EQ(Ref(kA), 1) << "only the remaining request holds the bundle";
  auto x = r->GetAsset("assets/a/x.txt");
  ASSERT_TRUE(x);
  std::string xs = "assets/a/x.txt";
  loader->recycleLoadRet(r, &xs);
  loader->UnloadAsset(x, false);
  EXPECT_EQ(Ref(kA), -1);

  // Every holder gone while queued: the bundle read ends with nothing held and is closed.
  auto g = loader->LoadAssetAsync(kA, "assets/a/x.txt", "TextAsset", LoadPriority::eNormal);
  // This was the only holder, but the queue still refers to the result, so it cannot be reset or
  // pooled yet. The result r recycled above is not in the pool either, because no tick has run
  // since.
  loader->recycleLoadRet(g, &xs);
  EXPECT_EQ(loader->pooledResults(), 0u) << "not reset while the queue holds it";
  for (int i = 0; i < 5; ++i) Step();
  EXPECT_EQ(Ref(kA), -1);
  EXPECT_EQ(OpenCopies(kA), 0u);
  // At least one and not exactly one, as both r and g may have come back by now.
  EXPECT_GE(loader->pooledResults(), 1u);

  // Given up while queued, then asked for again: the merged request keeps the result.
  auto h = loader->LoadAssetAsync(kA, "assets/a/x.txt", "TextAsset", LoadPriority::eNormal);
  loader->recycleLoadRet(h, &xs);
  // The holder count goes from 1 to 0 and back to 1 while the request waits. Whether to reset must
  // be decided by the count at the time the queue lets go, not by the fact that it once reached 0.
  auto h2 = loader->LoadAssetAsync(kA, "assets/a/x.txt", "TextAsset", LoadPriority::eNormal);
  EXPECT_EQ(h2, h);
  ASSERT_TRUE(StepUntilDone(h2));
  EXPECT_EQ(h2->m_relativeFile, kA) << "not reset under its new holder";
  ASSERT_TRUE(h2->GetAsset("assets/a/x.txt"));
  // The withdrawn request adds nothing, so the count is 1 and not 2.
  EXPECT_EQ(Ref(kA), 1);
}

TEST_F(AssetBundleLoaderTest, DiamondDependenciesCloseOnce) {
  WriteTexts(kA, {"assets/a/x.txt"});
  WriteTexts(kB, {"assets/b/x.txt"});
  WriteTexts(kC, {"assets/c/x.txt"});
  WriteTexts(kD, {"assets/d/x.txt"});
  // kD is reached twice, through kB and through kC, but one load of kA takes a single reference on
  // it. Were it counted per path, kD would stand at 2 and could stay open after the one give-back.
  WriteManifest({{kA, {kB, kC}}, {kB, {kD}}, {kC, {kD}}, {kD, {}}});
  Init();
  auto x = loader->LoadAsset(kA, "assets/a/x.txt", "TextAsset");
  ASSERT_TRUE(x);
  EXPECT_EQ(Ref(kA), 1);
  EXPECT_EQ(Ref(kB), 1);
  EXPECT_EQ(Ref(kC), 1);
  EXPECT_EQ(Ref(kD), 1);
  loader->UnloadAsset(x, false);
  for (const char* b : {kA, kB, kC, kD}) EXPECT_EQ(Ref(b), -1) << b;
  // The counts above come from the loader's table; this asks the engine whether the bundles were
  // really closed.
  for (const char* b : {kA, kB, kC, kD}) EXPECT_EQ(OpenCopies(b), 0u) << b;
}

TEST_F(AssetBundleLoaderTest, CyclicManifestTerminates) {
  WriteTexts(kA, {"assets/a/x.txt"});
  WriteTexts(kB, {"assets/b/x.txt"});
  // kA needs kB and kB needs kA, so a walk that did not remember the bundles it is visiting would
  // never end.
  WriteManifest({{kA, {kB}}, {kB, {kA}}});
  Init();
  // Drops what Init logged, so that the count of cycle messages covers this one load.
  log->Clear();
  auto x = loader->LoadAsset(kA, "assets/a/x.txt", "TextAsset");
  ASSERT_TRUE(x);
  EXPECT_EQ(Ref(kA), 1);
  EXPECT_EQ(Ref(kB), 1);
  EXPECT_EQ(Logged("bundle dependency cycle"), 1u);
  auto r = loader->LoadAssetAsync(kB, "assets/b/x.txt", "TextAsset", LoadPriority::eNormal);
  ASSERT_TRUE(StepUntilDone(r));
  // Either bundle of the cycle depends on the other, so loading from kB adds one reference to
  // both, just as loading from kA did.
  EXPECT_EQ(Ref(kA), 2);
  EXPECT_EQ(Ref(kB), 2);
  // The object is taken from the result before the result is recycled, because the last recycle
  // resets it.
  loader->UnloadAsset(r->GetAsset("assets/b/x.txt"), false);
  loader->recycleLoadRet(r);
  EXPECT_EQ(Ref(kA), 1);
  EXPECT_EQ(Ref(kB), 1);
  loader->UnloadAsset(x, false);
  EXPECT_EQ(Ref(kA), -1);
  EXPECT_EQ(Ref(kB), -1);
}

TEST_F(AssetBundleLoaderTest, SyncLoadWhileTheAsyncReadIsInFlightGivesNull) {
  WriteTexts(kA, {"assets/a/x.txt"});
  Init();
  auto r = loader->LoadAssetAsync(kA, "assets/a/x.txt", "TextAsset", LoadPriority::eNormal);
  // One Step starts the read without finishing it, which leaves the bundle locked.
  Step();
  EXPECT_TRUE(loader->IsLocked(kA));
  // A synchronous load cannot wait for the read in flight, and opening the file again would make a
  // second copy, so it returns null. The caller can ask again once the lock is gone, as done
  // below.
  EXPECT_FALSE(loader->LoadAsset(kA, "assets/a/x.txt", "TextAsset"));
  ASSERT_TRUE(StepUntilDone(r));
  EXPECT_FALSE(loader->IsLocked(kA));
  auto x = loader->LoadAsset(kA, "assets/a/x.txt", "TextAsset");
  EXPECT_EQ(x, r->GetAsset("assets/a/x.txt"));
  EXPECT_EQ(Ref(kA), 2);
  EXPECT_EQ(OpenCopies(kA), 1u);
}

TEST_F(AssetBundleLoaderTest, PriorityOrderAndLoweredLimit) {
  // kD is deliberately not written, so the request for it below fails once it starts.
  for (int i = 0; i < 40; ++i) WriteTexts("assets/n" + std::to_string(i) + ".ab", {"assets/x.txt"});
  WriteTexts(kA, {"assets/x.txt"});
  WriteTexts(kB, {"assets/x.txt"});
  WriteTexts(kC, {"assets/x.txt"});
  // With one slot the order of starting becomes visible. Requests arrive as low, high, normal,
  // high2 and start as high, high2, normal, low: by priority first, then by arrival.
  Init(1);
  auto low = loader->LoadAssetAsync(kA, "assets/x.txt", "TextAsset", LoadPriority::eLow);
  auto high = loader->LoadAssetAsync(kB, "assets/x.txt", "TextAsset", LoadPriority::eHigh);
  auto normal = loader->LoadAssetAsync(kC, "assets/x.txt", "TextAsset", LoadPriority::eNormal);
  auto high2 = loader->LoadAssetAsync(kD, "assets/x.txt", "TextAsset", LoadPriority::eHigh);
  Step();
  EXPECT_EQ(high->m_state, AssetBundleLoadState::e_loading);
  EXPECT_EQ(high2->m_state, AssetBundleLoadState::e_waiting);
  EXPECT_EQ(normal->m_state, AssetBundleLoadState::e_waiting);
  EXPECT_EQ(low->m_state, AssetBundleLoadState::e_waiting);
  ASSERT_TRUE(StepUntilDone(high));
  Step();
  // Both states are accepted because the missing file may already have failed the request in the
  // Step that started it.
  EXPECT_TRUE(high2->isDone() || high2->m_state == AssetBundleLoadState::e_loading) << "equal priority: first come";
  EXPECT_EQ(normal->m_state, AssetBundleLoadState::e_waiting);
  // Stops as soon as the normal request is done, so the check that follows shows that the low one
  // was not started ahead of it.
  ASSERT_TRUE(StepUntilDone(normal));
  EXPECT_FALSE(low->isDone());
  ASSERT_TRUE(StepUntilDone(low));
  EXPECT_EQ(high2->m_state, AssetBundleLoadState::e_invalid) << "assets/d.ab does not exist";

  Init(30);
  std::vector<AssetBundleLoader::Result> rs;
  for (int i = 0; i < 40; ++i)
    rs.push_back(loader->LoadAssetAsync("assets/n" + std::to_string(i) + ".ab", "assets/x.txt", "TextAsset",
                                        LoadPriority::eNormal));
  Step();
  EXPECT_EQ(loader->updater().loadingCount(), 30u);
  EXPECT_EQ(loader->updater().waitingCount(), 10u);
  // A lower limit does not cancel what is running. The 30 started requests finish, and nothing new
  // starts while the number loading is at or above 10.
  loader->SetLoadingTaskCnt(10);
  EXPECT_EQ(Logged("max ab loading cnt 10"), 1u);
  EXPECT_EQ(loader->updater().maxLoadingCnt(), 10);
  // A slot freed in one tick is filled in the next. The loop therefore ends with 0 loading and 10
  // still waiting, and the extra Step after it starts those 10.
  while (loader->updater().loadingCount() > 0) {
    EXPECT_EQ(loader->updater().waitingCount(), 10u) << "nothing starts while 10 or more are started";
    Step();
  }
  Step();
  EXPECT_EQ(loader->updater().waitingCount(), 0u);
  EXPECT_EQ(loader->updater().loadingCount(), 10u);
}

TEST_F(AssetBundleLoaderTest, ResultsReturnToThePoolAtTheEndOfTheFrame) {
  WriteTexts(kA, {"assets/a/x.txt"});
  Init();
  // Reading the object first makes the request below finish at once and stay out of the queue, so
  // that recycling can reset its result immediately.
  auto x = loader->LoadAsset(kA, "assets/a/x.txt", "TextAsset");
  auto r = loader->LoadAssetAsync(kA, "assets/a/x.txt", "TextAsset", LoadPriority::eNormal);
  ++r->m_refCount;  // a second holder
  loader->recycleLoadRet(r);
  EXPECT_EQ(r->m_relativeFile, kA) << "a holder remains";
  loader->recycleLoadRet(r);
  EXPECT_TRUE(r->m_relativeFile.empty()) << "reset at once when out of the queue";
  EXPECT_TRUE(r->m_assetsToLoad.empty());
  // The reset and the return to the pool are separate steps. Until the tick, a new request cannot
  // be handed the object that was given back in this frame.
  EXPECT_EQ(loader->pooledResults(), 0u) << "back in the pool only at the end of the frame";
  loader->OnUpdate();
  EXPECT_EQ(loader->pooledResults(), 1u);
  auto again = loader->LoadAssetAsync(kA, "assets/a/x.txt", "TextAsset", LoadPriority::eNormal);
  EXPECT_EQ(again, r) << "the pooled result is reused";
  EXPECT_EQ(loader->pooledResults(), 0u);
}

TEST_F(AssetBundleLoaderTest, ScrambledCodeBundleOpensThroughTheUnscrambler) {
  // The file is scrambled with the same key that the loader will read it with. The key is set
  // before the loader touches the bundle, since a different one would make the file unreadable.
  StreamEncryption::SetEncryKey(0x01020304u);
  std::vector<uint8_t> bytes = engine::bundle::WriteBundle({TextEntry("assets/resource/lua/main.txt", "lua")});
  ScrambleInPlace(bytes, 0x01020304u);
  Write(inner() / "assets/resource/lua/gamelua.ab", bytes);
  Init();
  auto t = std::dynamic_pointer_cast<engine::TextAsset>(
      loader->LoadAsset("assets/resource/lua/gamelua.ab", "assets/resource/lua/main.txt", "TextAsset"));
  ASSERT_TRUE(t);
  EXPECT_EQ(t->text(), "lua");
  // Closes the bundle, so that the asynchronous request below has to open and unscramble the file
  // again and does not find the object in memory.
  loader->UnloadAsset(t, false);
  auto r = loader->LoadAssetAsync("assets/resource/lua/gamelua.ab", "assets/resource/lua/main.txt", "TextAsset",
                                  LoadPriority::eHigh);
  ASSERT_TRUE(StepUntilDone(r));
  ASSERT_TRUE(r->GetAsset("assets/resource/lua/main.txt"));
  EXPECT_EQ(Ref("assets/resource/lua/gamelua.ab"), 1);
}

TEST_F(AssetBundleLoaderTest, FailuresAreReportedAndHoldNothing) {
  Init();
  EXPECT_FALSE(loader->LoadAsset(kA, "assets/a/x.txt", "TextAsset"));
  // With neither copy present, the path reported is the one in the package.
  EXPECT_EQ(Logged("load ab " + (inner() / kA).string() + " fail!"), 1u);

  // A corrupt file read asynchronously fails through the failure handler.
  Write(inner() / kB, std::string("not a bundle at all"));
  auto r = loader->LoadAssetAsync(kB, "assets/b/x.txt", "TextAsset", LoadPriority::eNormal);
  ASSERT_TRUE(StepUntilDone(r));
  EXPECT_EQ(r->m_state, AssetBundleLoadState::e_invalid);
  EXPECT_FALSE(loader->IsLocked(kB));
  EXPECT_EQ(Ref(kB), -1);

  // A scrambled bundle that cannot be opened does not start.
  auto s = loader->LoadAssetAsync("assets/resource/configs/battle_project.ab", "x", "TextAsset", LoadPriority::eNormal);
  Step();
  EXPECT_EQ(s->m_state, AssetBundleLoadState::e_invalid);
  EXPECT_EQ(Logged("解析失败：  "), 1u);
  EXPECT_EQ(Logged("load asset failed ! path : assets/resource/configs/battle_project.ab"), 1u);
  EXPECT_FALSE(loader->LoadAsset("assets/resource/configs/battle_project.ab", "x", "TextAsset"));
  // The log was not cleared, so the counts add up: one message from the asynchronous attempt and
  // one from the synchronous one.
  EXPECT_EQ(Logged("解析失败：  "), 2u);
}

// A persistent copy that is refused (it does not open, or its listed asset cannot be read) is
// deleted and forgotten by the hot update's local list, and the package's copy is read in the
// same load, for the scrambled code bundle (synchronous and asynchronous) and a plain bundle
// read asynchronously.
TEST_F(AssetBundleLoaderTest, ARefusedPersistentCopyIsSetAsideAndThePackageCopyIsRead) {
  constexpr const char* kLua = "assets/resource/lua/gamelua.ab";
  constexpr const char* kMain = "assets/resource/lua/main.txt";
  const std::vector<uint8_t> plain = engine::bundle::WriteBundle({TextEntry(kMain, "package lua--")});
  std::vector<uint8_t> scrambled = plain;
  // This test sets no key and scrambles with the one in force, which is also the one the loader
  // will use.
  ScrambleInPlace(scrambled, StreamEncryption::encryKey());
  std::vector<uint8_t> flippedData = scrambled, flippedEnd = scrambled;
  // One bit of the tenth byte from the end changes, while the length and all other bytes stay as
  // they were. Only a check of the content can tell such a copy from a good one.
  flippedData[flippedData.size() - 10] ^= 0x01;  // in the text
  flippedEnd.back() ^= 0x01;                     // in the padding after it
  // One refused copy: its bytes go to the persistent folder under the code bundle's name, and
  // async selects which load path has to cope with it.
  struct Case {
    const char* name;
    std::vector<uint8_t> persistent;
    bool async;
  } cases[] = {{"not a bundle", B("garbage"), false},
               {"a changed text byte", flippedData, false},
               {"a changed last byte", flippedEnd, false},
               {"not a bundle, read asynchronously", B("garbage"), true},
               {"a changed text byte, read asynchronously", flippedData, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Both files are written again for each case, because the case before it deleted the
    // persistent copy. The persistent copy is tried before the package's, so the bad bytes are met
    // first.
    Write(inner() / kLua, scrambled);
    Write(outer() / kLua, c.persistent);
    // An uninvolved persistent bundle: its entry in the list has to survive when the refused one
    // is removed.
    Write(outer() / "assets/other.ab", engine::bundle::WriteBundle({TextEntry("assets/other.txt", "o")}));
    OrderedNameMap<std::string> updated;
    updated.Set(kLua, "m1");
    updated.Set("assets/other.ab", "m2");
    ASSERT_TRUE(BundleFileList::WriteFileReplacing(paths().updateInnerFileList,
                                                   BundleFileList::WriteUpdateInnerFileList(updated, {})));
    Init();
    std::shared_ptr<engine::TextAsset> t;
    if (c.async) {
      auto r = loader->LoadAssetAsync(kLua, kMain, "TextAsset", LoadPriority::eNormal);
      ASSERT_TRUE(StepUntilDone(r));
      t = std::dynamic_pointer_cast<engine::TextAsset>(r->GetAsset(kMain));
    } else {
      t = std::dynamic_pointer_cast<engine::TextAsset>(loader->LoadAsset(kLua, kMain, "TextAsset"));
    }
    ASSERT_TRUE(t);
    EXPECT_EQ(t->text(), "package lua--");
    // The attempt on the refused copy leaves no reference behind; the single one belongs to the
    // package's copy.
    EXPECT_EQ(Ref(kLua), 1);
    EXPECT_FALSE(fs::exists(outer() / kLua)) << "the refused copy stayed";
    auto list = BundleFileList::ParseUpdateInnerFileList(Read(paths().updateInnerFileList));
    ASSERT_TRUE(list);
    // Two entries were written and one is left. If the code bundle's entry stayed, the list would
    // claim a persistent copy that no longer exists.
    EXPECT_EQ(*list, (std::vector<std::pair<std::string, std::string>>{{"assets/other.ab", "m2"}}));
    EXPECT_EQ(Logged("refused bundle " + (outer() / kLua).string() + " deleted"), 1u);
    // Each case starts afresh. The loader goes before the engine state it uses, the update manager
    // is reset along with its view of the list, and the log is cleared so that the deletion
    // message is counted per case.
    loader.reset();
    engine::AssetBundle::ResetForTests();
    ResourcesUpdateManager::ResetForTests();
    log->Clear();
  }

  // A plain bundle whose persistent copy does not open, read asynchronously.
  WriteTexts(kA, {"assets/a/x.txt"});
  Write(outer() / kA, std::string("not a bundle"));
  Init();
  auto r = loader->LoadAssetAsync(kA, "assets/a/x.txt", "TextAsset", LoadPriority::eNormal);
  ASSERT_TRUE(StepUntilDone(r));
  EXPECT_TRUE(r->GetAsset("assets/a/x.txt"));
  EXPECT_FALSE(fs::exists(outer() / kA));

  // A package copy that is refused is never deleted.
  Write(inner() / kB, std::string("not a bundle"));
  EXPECT_FALSE(loader->LoadAsset(kB, "assets/b/x.txt", "TextAsset"));
  EXPECT_TRUE(fs::exists(inner() / kB));

  // An intact persistent copy asked for an asset of another type, or for a name it does not
  // hold, gives nothing and stays.
  WriteBundle(kC, {TextEntry("assets/c/x.txt", "c")}, /*persistent=*/true);
  EXPECT_FALSE(loader->LoadAsset(kC, "assets/c/x.txt", "Texture2D"));
  EXPECT_FALSE(loader->LoadAsset(kC, "assets/c/none.txt", "TextAsset"));
  auto wrongType = loader->LoadAssetAsync(kC, "assets/c/x.txt", "Texture2D", LoadPriority::eNormal);
  ASSERT_TRUE(StepUntilDone(wrongType));
  EXPECT_FALSE(wrongType->GetAsset("assets/c/x.txt"));
  EXPECT_TRUE(fs::exists(outer() / kC));
  // Loading the right name with the right type shows that the refusals above left the bundle
  // usable, not merely present on disk.
  EXPECT_TRUE(loader->LoadAsset(kC, "assets/c/x.txt", "TextAsset"));
  ResourcesUpdateManager::ResetForTests();
}

TEST_F(AssetBundleLoaderTest, ManifestHashesAndReload) {
  Init();
  EXPECT_FALSE(loader->manifest());
  EXPECT_FALSE(loader->GetAssetBundleHash(kA)) << "no manifest";
  // Written after Init, so the loader knows nothing of it until the reload.
  WriteManifest({{kA, {}}});
  loader->ReloadManifest();
  ASSERT_TRUE(loader->manifest());
  // The expected value is the MD5 of the bundle's name, not of its content; no file for kA exists
  // in this test.
  EXPECT_EQ(loader->GetAssetBundleHash(kA), engine::Hash128::Md5(B(kA)).ToString());
  EXPECT_FALSE(loader->GetAssetBundleHash(kB)) << "an unknown bundle has no hash, never the all-zero text";
  // The manifest is itself read from a bundle, which stays open with one reference while the
  // manifest is in use.
  EXPECT_EQ(Ref("assetbundles"), 1);

  // An update writes a persistent copy; the reload closes the old manifest and takes it.
  Write(outer() / "assetbundles", ManifestBundle({{kA, {kB}}, {kB, {}}}));
  // Kept so that the test can see the old manifest object destroyed by the reload.
  auto old = loader->manifest();
  loader->ReloadManifest();
  EXPECT_TRUE(old->destroyed());
  ASSERT_TRUE(loader->manifest());
  EXPECT_EQ(loader->manifest()->GetDirectDependencies(kA), std::vector<std::string>{kB});
  // Still 1 and not 2: the reload gave back the old manifest's reference before taking the new
  // one.
  EXPECT_EQ(Ref("assetbundles"), 1);
}

TEST_F(AssetBundleLoaderTest, DispatcherSlots) {
  AssetBundleSystem::AssetsEventDispatcher d;
  int calls = 0;
  std::string got;
  int id = d.addEventListener(AssetLoadedEvents::e_HDHeroInfo,
                              [&](const std::string& rf, const std::string& remote, const auto&, bool ok) {
                                ++calls;
                                got = rf + "|" + remote + "|" + (ok ? "1" : "0");
                              });
  // Key 1 is the numeric value of e_HDHeroInfo, so this reaches the listener just added.
  EXPECT_TRUE(d.dispatchEvent(1, "a", "b", nullptr, true));
  EXPECT_EQ(got, "a|b|1");
  EXPECT_FALSE(d.dispatchEvent(0, "a", "b", nullptr, true)) << "empty slot";
  // Keys just outside the valid slots 0 and 1. Dispatching to them quietly returns false, whereas
  // adding or removing a listener there throws.
  for (int key : {2, -1}) {
    EXPECT_FALSE(d.dispatchEvent(key, "a", "b", nullptr, true)) << key;
    EXPECT_THROW(d.addEventListener(static_cast<AssetLoadedEvents>(key), {}), ScriptError) << key;
    EXPECT_THROW(d.removeEventListener(static_cast<AssetLoadedEvents>(key), id), ScriptError) << key;
  }
  // Only the first dispatch reached the listener; the empty slot and the keys out of range did
  // not.
  EXPECT_EQ(calls, 1);
  d.removeEventListener(AssetLoadedEvents::e_HDHeroInfo, id);
  EXPECT_EQ(d.listenerCount(AssetLoadedEvents::e_HDHeroInfo), 0u);
  EXPECT_FALSE(d.dispatchEvent(1, "a", "b", nullptr, true));
  // Removing a listener from a slot that is already empty is logged with the slot's number and
  // does not throw.
  d.removeEventListener(AssetLoadedEvents::e_HDHeroInfo, id);
  EXPECT_EQ(Logged("没有这个事件定义:1"), 1u);
}

}  // namespace
}  // namespace restest
