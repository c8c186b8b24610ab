// Bundle naming: ns per name of ResourcesRelativeFileToAssetBundleName against a memcpy of the
// same length into a ready buffer. The program also counts heap allocations per name (one is
// the budget: the returned text) and fails when a call makes more.
//
// Asynchronous loads: 1,000 requests over 200 bundles that all depend on a ten-deep chain,
// advanced frame by frame until every result is finished, then given back so every bundle
// closes; against a raw read of the same 200 files. Counters: frames to completion, time per
// frame, allocations per request (the cold run includes the engine's bundle opens and asset
// decoding; the warm run, with bundles open and objects read, is the loader's own path).
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "bench/BenchRatio.h"
#include "engine/assets/Assets.h"
#include "engine/assets/BundleFormat.h"
#include "engine/assets/Hash128.h"
#include "engine/runtime/Application.h"
#include "engine/runtime/Clock.h"
#include "engine/runtime/Engine.h"
#include "resources/AssetBundleLoadUtility.h"
#include "resources/AssetBundleLoader.h"
#include "resources/ResourceManager.h"
#include "resources/ResourcesManager.h"

namespace {
// Constant-initialised, so it is ready even for allocations made while other static objects are
// being constructed.
std::atomic<long long> g_allocs{0};
}  // namespace

// The counting operator new below hands out malloc memory that its operator delete frees;
// GCC cannot see that they belong together once both are inlined.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

// Replaces the global operator new, so allocations by the engine and the benchmark library are
// counted as well; the default array form also comes through here. Relaxed order is enough because
// only the total matters.
void* operator new(std::size_t n) {
  g_allocs.fetch_add(1, std::memory_order_relaxed);
  // A request of zero bytes must still give a usable non-null pointer, and malloc(0) may return
  // null, so one byte is asked for.
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
// Memory from the replaced operator new comes from malloc, so both the plain and the sized delete
// must hand it to free.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

using AssetBundleSystem::AssetBundleLoadUtility;

// Cycles five folders against two stems, mixing upper case, spaces and underscores. Name 6 is
// "assets/resource/effect/Hero Portrait 47514": 6 % 5 picks the folder, 6 % 3 == 0 the stem, and 6
// * 7919 the number.
std::vector<std::string> Names() {
  std::vector<std::string> out;
  const char* kinds[] = {"assets/resource/ui/prefabs/", "assets/resource/effect/", "Config/", "assets/Resource/Sound/Music/",
                         "GameRes/UI/Atlas/"};
  for (int i = 0; i < 256; ++i) {
    std::string n = kinds[i % 5];
    n += (i % 3 == 0) ? "Hero Portrait " : "LoginView_";
    n += std::to_string(i * 7919);
    out.push_back(n);
  }
  return out;
}

void BM_BundleName(benchmark::State& state) {
  const auto names = Names();
  // Read after the names are built, so their allocations stay out of the count.
  long long before = g_allocs.load();
  long long calls = 0;
  for (auto _ : state) {
    for (const auto& n : names) {
      std::string s = AssetBundleLoadUtility::ResourcesRelativeFileToAssetBundleName(n);
      benchmark::DoNotOptimize(s.data());
    }
    calls += static_cast<long long>(names.size());
  }
  // An average over the run: ten passes are 2,560 calls, and 2,560 allocations give exactly 1.0,
  // which passes. The fallback divisor avoids dividing by zero when no call was made.
  double perName = static_cast<double>(g_allocs.load() - before) / static_cast<double>(calls ? calls : 1);
  state.counters["allocs_per_name"] = perName;
  if (perName > 1.0) state.SkipWithError("more than one allocation per name");
  state.SetItemsProcessed(calls);
}

void BM_MemcpySameLength(benchmark::State& state) {
  const auto names = Names();
  std::vector<size_t> lengths;
  // The lengths come from real conversions, done here so that only the copies are timed.
  for (const auto& n : names) lengths.push_back(AssetBundleLoadUtility::ResourcesRelativeFileToAssetBundleName(n).size());
  std::vector<char> buf(4096);
  long long calls = 0;
  for (auto _ : state) {
    for (size_t i = 0; i < names.size(); ++i) {
      // The source is the input name, padded: the reference moves as many bytes as a name has.
      std::memcpy(buf.data(), names[i].data(), std::min(lengths[i], names[i].size()));
      // A bundle name longer than its input is completed by copying from the start of the input
      // again: for 40 characters in and 43 out, 40 bytes and then 3. The extra part must not
      // exceed the input's length.
      if (lengths[i] > names[i].size()) std::memcpy(buf.data() + names[i].size(), names[i].data(), lengths[i] - names[i].size());
      benchmark::DoNotOptimize(buf.data());
      // Makes the compiler treat the buffer as read, so the copies cannot be dropped as dead
      // writes.
      benchmark::ClobberMemory();
    }
    calls += static_cast<long long>(names.size());
  }
  state.SetItemsProcessed(calls);
}

BENCHMARK(BM_BundleName);
BENCHMARK(BM_MemcpySameLength);

// ---------------------------------------------------------------------------------------
// Asynchronous loads over 200 bundles.

namespace fs = std::filesystem;
using AssetBundleSystem::AssetBundleLoader;

constexpr int kBundles = 200;
constexpr int kChain = 10;
constexpr int kAssetsPerBundle = 5;
// Equals kBundles * kAssetsPerBundle, so a full run asks for each asset exactly once. Changing one
// of the three breaks that.
constexpr int kRequests = 1000;

// The package writer, the manifest and the requests all take their names from here and from
// AssetName, so what is asked for matches what was written.
std::string BundleName(int i) { return "assets/bench/b" + std::to_string(i) + ".ab"; }
std::string AssetName(int b, int a) {
  return "assets/bench/b" + std::to_string(b) + "/asset" + std::to_string(a) + ".txt";
}

// The package: 200 bundles of five text assets; bundles 0-9 form a chain (each depends on the
// next) and every other bundle depends on bundle 0.
struct BenchPackage {
  // The process id in the folder name keeps two runs at the same time apart, and leftovers under
  // that name are removed first.
  fs::path root;
  fs::path inner;
  std::vector<std::string> files;
  // Shared with the engine, so engine time moves only when Frame advances it.
  std::shared_ptr<engine::ManualClock> clock = std::make_shared<engine::ManualClock>();

  BenchPackage() {
    root = fs::temp_directory_path() / ("resources_bench_" + std::to_string(::getpid()));
    fs::remove_all(root);
    engine::ApplicationConfig cfg;
    cfg.packageFolder = (root / "package").string();
    cfg.persistentFolder = (root / "persistent").string();
    fs::create_directories(cfg.persistentFolder);
    // The reset comes before Configure, so the folders are applied to the engine that the
    // benchmarks will use.
    engine::Engine::ResetForTests(clock);
    engine::Application::Configure(cfg);
    inner = root / "package/StreamingAssets/resource/android/assetbundles";
    nlohmann::ordered_json bundles = nlohmann::ordered_json::array();
    const std::string text(600, 'x');
    for (int b = 0; b < kBundles; ++b) {
      std::vector<engine::bundle::EntryInput> entries;
      for (int a = 0; a < kAssetsPerBundle; ++a)
        entries.push_back({AssetName(b, a), engine::bundle::AssetKind::Text, engine::bundle::TextEncoding::Utf8, "",
                           std::vector<uint8_t>(text.begin(), text.end())});
      const fs::path p = inner / BundleName(b);
      // Bundle names contain folders, which must exist before the file stream can create the file.
      fs::create_directories(p.parent_path());
      const auto bytes = engine::bundle::WriteBundle(std::move(entries));
      // The stream is a temporary, so the file is flushed and closed at the end of this statement,
      // before anything reads it.
      std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                               static_cast<std::streamsize>(bytes.size()));
      files.push_back(p.string());
      nlohmann::ordered_json deps = nlohmann::ordered_json::array();
      // Bundles 0 to 8 depend on the next one and bundle 9 on none. From bundle 10 on each depends
      // on bundle 0, so opening bundle 50 brings in the ten of the chain: eleven records in all.
      if (b < kChain - 1) deps.push_back(BundleName(b + 1));
      if (b >= kChain) deps.push_back(BundleName(0));
      const std::string name = BundleName(b);
      // The hash is taken from the bundle's name, not its content, which is enough to give each
      // bundle a different one.
      bundles.push_back({{"name", name},
                         {"hash", engine::Hash128::Md5(std::vector<uint8_t>(name.begin(), name.end())).ToString()},
                         {"dependencies", deps}});
    }
    // The manifest can be written only now that all bundles are listed; it is itself a bundle,
    // with a single entry.
    const std::string manifest = nlohmann::ordered_json{{"bundles", bundles}}.dump();
    const auto mbytes = engine::bundle::WriteBundle({{"AssetBundleManifest", engine::bundle::AssetKind::Manifest,
                                                      engine::bundle::TextEncoding::Utf8, "",
                                                      std::vector<uint8_t>(manifest.begin(), manifest.end())}});
    std::ofstream(inner / "assetbundles", std::ios::binary)
        .write(reinterpret_cast<const char*>(mbytes.data()), static_cast<std::streamsize>(mbytes.size()));
  }
  ~BenchPackage() {
    std::error_code ec;
    // The error_code form reports failure without throwing, which matters in a destructor.
    fs::remove_all(root, ec);
  }
  // The clock moves first, so that the step sees 1/60 s gone by.
  void Frame() {
    clock->Advance(1.0 / 60.0);
    engine::Engine::Instance().Step();
  }
};

// Built on first use and removed at program exit. Callers take it before their timed loop, so
// writing the files is not measured.
BenchPackage& Package() {
  static BenchPackage p;
  return p;
}

// The bundle and asset name of request i, made once.
struct RequestNames {
  // Parallel lists: index i in both belongs to the same request.
  std::vector<std::string> bundle, asset;
  RequestNames() {
    for (int i = 0; i < kRequests; ++i) {
      // Requests walk through all bundles before moving to the next asset: request 437 is bundle
      // 37 (437 % 200) and asset 2 (437 / 200).
      const int b = i % kBundles;
      bundle.push_back(BundleName(b));
      asset.push_back(AssetName(b, (i / kBundles) % kAssetsPerBundle));
    }
  }
};
const RequestNames& Names1000() {
  static const RequestNames n;
  return n;
}
const std::string kTextAsset = "TextAsset";

// Issues the 1,000 requests and steps frames until all are finished; returns the frames.
int RunRequests(AssetBundleLoader& loader, std::vector<AssetBundleLoader::Result>& results,
                size_t count = kRequests) {
  BenchPackage& pkg = Package();
  const RequestNames& names = Names1000();
  // Clearing keeps the reserved capacity, so refilling the list does not allocate. The count must
  // not exceed kRequests, the number of prepared names.
  results.clear();
  for (size_t i = 0; i < count; ++i)
    results.push_back(loader.LoadAssetAsync(names.bundle[i], names.asset[i], kTextAsset,
                                            static_cast<LoadPriority>(i % 3)));
  // The engine steps first and the loader updates after it, so operations finished in this frame
  // can be picked up in the same round. Results that are all done at once give 0 frames.
  int frames = 0;
  for (;;) {
    bool all = true;
    for (const auto& r : results)
      if (!r->isDone()) {
        all = false;
        break;
      }
    if (all) break;
    pkg.Frame();
    loader.OnUpdate();
    ++frames;
  }
  return frames;
}

// Gives every load back: objects first (their references), then the result holders.
void GiveBack(AssetBundleLoader& loader, std::vector<AssetBundleLoader::Result>& results,
              std::vector<std::shared_ptr<engine::AssetObject>>& objects) {
  objects.clear();
  const RequestNames& names = Names1000();
  // Assets are fetched before the results are recycled, as a recycled holder may be used again for
  // another request. Result i must still belong to name i, the order in which RunRequests filled
  // the list.
  for (size_t i = 0; i < results.size(); ++i) objects.push_back(results[i]->GetAsset(names.asset[i]));
  for (auto& r : results) loader.recycleLoadRet(r);
  for (auto& o : objects) loader.UnloadAsset(o, false);
  // The update runs after both the recycling and the unloading, so the loader can act on them
  // before the next run starts.
  loader.OnUpdate();
  objects.clear();
  results.clear();
}

// The loader is shared by the cold and warm benchmarks. Package is called first, so its static is
// complete before the loader's; statics are destroyed in reverse, so the loader goes away before
// the files are deleted.
AssetBundleLoader& BenchLoader() {
  BenchPackage& pkg = Package();
  static AssetBundleLoader loader;
  // Init must run once only, although each benchmark that needs the loader calls this function.
  static bool init = false;
  if (!init) {
    init = true;
    loader.Init((pkg.root / "persistent/android/assetbundles").string(), pkg.inner.string(), 30);
  }
  return loader;
}

void BM_AsyncLoads1000(benchmark::State& state) {
  AssetBundleLoader& loader = BenchLoader();
  std::vector<AssetBundleLoader::Result> results;
  std::vector<std::shared_ptr<engine::AssetObject>> objects;
  // Reserved ahead, so that growth of these lists does not show up as allocations per request.
  results.reserve(kRequests);
  objects.reserve(kRequests);
  (void)Names1000();
  long long frames = 0, runs = 0;
  // Taken after the loader, the lists and the names are ready, so their setup is left out of the
  // count.
  const long long before = g_allocs.load();
  for (auto _ : state) {
    frames += RunRequests(loader, results);
    GiveBack(loader, results, objects);
    ++runs;
  }
  // One record is expected to remain after everything is given back; more means that some load
  // still holds a bundle.
  if (loader.RelativeFileToInfo().size() != 1) state.SkipWithError("bundles left open after the give-back");
  const double perRun = static_cast<double>(frames) / static_cast<double>(runs ? runs : 1);
  state.counters["frames"] = perRun;
  // Frames per CPU second, inverted: CPU seconds per frame.
  state.counters["cpu_s_per_frame"] =
      benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  // Covers both issuing and giving back: 3,000,000 allocations over 1,000 runs would be 3 per
  // request.
  state.counters["allocs_per_request"] =
      static_cast<double>(g_allocs.load() - before) / static_cast<double>(runs * kRequests);
}

// The loader's own path: every bundle open and every object read, so each request is served
// from the record and given back. With more results out at once than the pools keep (100),
// the rest are made anew; at 100 the pools serve every request.
void BM_AsyncLoadsWarm(benchmark::State& state) {
  // Comes from the registered arguments, 1,000 or 100, and must stay within the prepared names.
  const size_t count = static_cast<size_t>(state.range(0));
  AssetBundleLoader& loader = BenchLoader();
  std::vector<std::shared_ptr<engine::AssetObject>> held;
  // Holding all 1,000 assets keeps their bundles in use, so the give-back after each run cannot
  // close them and the next run finds them open.
  for (int b = 0; b < kBundles; ++b)
    for (int a = 0; a < kAssetsPerBundle; ++a) held.push_back(loader.LoadAsset(BundleName(b), AssetName(b, a), "TextAsset"));
  std::vector<AssetBundleLoader::Result> results;
  std::vector<std::shared_ptr<engine::AssetObject>> objects;
  results.reserve(kRequests);
  objects.reserve(kRequests);
  // One full round before the count is read lets first-time allocations, such as filling the
  // pools, happen outside the measurement.
  RunRequests(loader, results, count);
  GiveBack(loader, results, objects);
  long long runs = 0;
  const long long before = g_allocs.load();
  for (auto _ : state) {
    RunRequests(loader, results, count);
    GiveBack(loader, results, objects);
    ++runs;
  }
  state.counters["allocs_per_request"] =
      static_cast<double>(g_allocs.load() - before) / static_cast<double>(runs * static_cast<long long>(count));
  // The loader outlives this benchmark, so the references taken above are released here.
  for (auto& o : held) loader.UnloadAsset(o, false);
}

// Reads the bundle files to the end in blocks of 64 KiB, without parsing. The manifest is not in
// the list, so it is not part of the reference.
void BM_RawRead200(benchmark::State& state) {
  BenchPackage& pkg = Package();
  std::vector<char> buf(1 << 16);
  for (auto _ : state) {
    size_t total = 0;
    for (const std::string& f : pkg.files) {
      std::FILE* fp = std::fopen(f.c_str(), "rb");
      if (!fp) {
        state.SkipWithError("cannot read a bundle file");
        return;
      }
      size_t n;
      while ((n = std::fread(buf.data(), 1, buf.size(), fp)) > 0) total += n;
      std::fclose(fp);
    }
    benchmark::DoNotOptimize(total);
  }
}

BENCHMARK(BM_AsyncLoads1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawRead200)->Unit(benchmark::kMillisecond);
// The argument becomes part of the benchmark's name: main refers to the first as
// BM_AsyncLoadsWarm/1000, while the run of 100 has no ratio.
BENCHMARK(BM_AsyncLoadsWarm)->Arg(kRequests)->Arg(100)->Unit(benchmark::kMillisecond);

// ---------------------------------------------------------------------------------------
// Resource table: ParserResource of a 20,000-line table against a raw read of the same file
// split into lines with memchr.

const std::string& TableFile() {
  // Written once on first use; the stream closes when the lambda returns, so the file is complete
  // before its path is handed out.
  static const std::string path = [] {
    std::string p = (fs::temp_directory_path() / ("resources_bench_table_" + std::to_string(::getpid()) + ".txt")).string();
    std::ofstream out(p, std::ios::binary);
    const char* paths[] = {"GameRes/UI/View/", "GameRes/Effect/", "GameRes/Map/", "./", "GameRes/Config/"};
    for (int i = 0; i < 20000; ++i) {
      out << "res_" << i << ' ' << paths[i % 5] << (i % 7 == 0 ? " .txt " : " .ab ") << (i % 7) << ' '
          << (i % 3 == 0 ? -(1000 + i) : 1000 + i) << " 0f0e1d2c3b4a59687766554433221100 " << (i % 200) << ' '
          << (i % 1000) << "\r\n";
    }
    return p;
  }();
  return path;
}

// Binary mode keeps the CR characters. A file that cannot be opened gives an empty text, which the
// entry check of the parse benchmark then reports.
std::string ReadWhole(const std::string& path) {
  std::string text;
  std::FILE* fp = std::fopen(path.c_str(), "rb");
  if (!fp) return text;
  char buf[1 << 16];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, fp)) > 0) text.append(buf, n);
  std::fclose(fp);
  return text;
}

// Reading the file is timed here as in the reference, so the ratio compares parse against split on
// top of equal input cost. Each iteration fills a new map.
void BM_ParseTable20000(benchmark::State& state) {
  const std::string& path = TableFile();
  size_t entries = 0;
  for (auto _ : state) {
    const std::string text = ReadWhole(path);
    ResourceManager::ResourceMap map;
    ResourceManager::ParserResource(text, map);
    entries = map.size();
    benchmark::DoNotOptimize(map);
  }
  // The names res_0 to res_19999 are all different, so a dropped or merged line shows as a smaller
  // map.
  if (entries != 20000) state.SkipWithError("the table did not parse into 20,000 entries");
}

void BM_RawSplit20000(benchmark::State& state) {
  const std::string& path = TableFile();
  for (auto _ : state) {
    const std::string text = ReadWhole(path);
    size_t lines = 0;
    const char* p = text.data();
    const char* end = p + text.size();
    while (p < end) {
      const void* nl = std::memchr(p, '\n', static_cast<size_t>(end - p));
      // Without a further newline the rest of the text counts as the last line.
      const char* e = nl ? static_cast<const char*>(nl) : end;
      // Skips empty lines; a line holding only a CR would still count.
      if (e > p) ++lines;
      p = e + 1;
    }
    benchmark::DoNotOptimize(lines);
  }
}

BENCHMARK(BM_ParseTable20000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawSplit20000)->Unit(benchmark::kMillisecond);

// ---------------------------------------------------------------------------------------
// Facade ticks: 1,000 callback loads whose handles all finish before one frame, and the idle
// frame with nothing waiting.

class FinishedLoader : public ResourcesLoaderBase {
 public:
  // One asset serves all handles, so finishing a load costs no decoding and the tick measures the
  // facade's own work.
  std::shared_ptr<engine::AssetObject> asset =
      std::make_shared<engine::TextAsset>("a", std::vector<uint8_t>{'x'}, engine::bundle::TextEncoding::Utf8);
  // Handles given out and not yet finished; FinishAll completes and empties the list.
  std::vector<Result> open;
  void Init(const std::string&, const std::string&, int32_t) override {}
  std::shared_ptr<engine::AssetObject> LoadResources(const std::string&, const std::string&, const std::string&,
                                                     AssetLoadedEvents) override {
    return nullptr;
  }
  Result AsyncLoadResources(const std::string& rel, const std::string&, const std::string&, LoadPriority p,
                            AssetLoadedEvents) override {
    // A handle is reused from the pool when it has one of this type; a null from the pool or from
    // the cast leads to a new one. The fields are then set again, since a reused handle may carry
    // those of its last load.
    auto h = std::dynamic_pointer_cast<AsyncResourcesLoadResult>(s_pool().alloc());
    if (!h) h = std::make_shared<AsyncResourcesLoadResult>();
    h->m_relativeFile = rel;
    h->m_loadPriority = p;
    // The handle stays in the loading state until FinishAll, so the benchmark decides when it
    // completes.
    h->m_state = AssetBundleLoadState::e_loading;
    open.push_back(h);
    return h;
  }
  std::shared_ptr<engine::AssetObject> LoadSpriteFromAtlas(const std::string&, const std::string&, const std::string&,
                                                           AssetLoadedEvents) override {
    return nullptr;
  }
  Result AsyncLoadSpriteFromAtlas(const std::string& rel, const std::string& ext, const std::string& t, LoadPriority p,
                                  AssetLoadedEvents e) override {
    // Sprites take the same path, so both kinds of load behave alike here.
    return AsyncLoadResources(rel, ext, t, p, e);
  }
  void UnloadResources(const std::shared_ptr<engine::AssetObject>&) override {}
  void UnloadBundleByName(const std::string&) override {}
  // Handles passed to RecycleLoader are queued and dealt with here, in the loader's update, not at
  // the moment they are returned.
  void OnUpdate() override { flushRecycled(); }
  void RecycleLoader(const Result& r) override { addToRecycle(r); }
  void Release() override {}
  void FinishAll() {
    for (auto& h : open) {
      // The asset is set before the state, so a handle marked as loaded already has its asset.
      h->m_asset = asset;
      h->m_state = AssetBundleLoadState::e_loaded;
    }
    open.clear();
  }
};

// Issuing and finishing the loads happens while timing is paused; the measured part is the single
// OnUpdate that delivers all 1,000.
void BM_Tick1000Finishing(benchmark::State& state) {
  auto& facade = ResourcesManager::instance();
  auto loader = std::make_shared<FinishedLoader>();
  facade.SetLoader(loader);
  std::vector<std::string> files;
  // The names have no extension, as it is passed separately in the call.
  for (int i = 0; i < 1000; ++i) files.push_back("assets/bench/item" + std::to_string(i));
  auto item = std::make_shared<LoadAssetItem>();
  // The callbacks hold this counter by reference, so none of them may still be waiting when the
  // function returns.
  long long delivered = 0;
  for (auto _ : state) {
    state.PauseTiming();
    for (const auto& f : files)
      (void)facade.AsyncLoadResource(f, ".txt", "Object", item, LoadPriority::eNormal,
                                     [&](const std::shared_ptr<LoadAssetItem>&) { ++delivered; }, AssetLoadedEvents::none);
    loader->FinishAll();
    state.ResumeTiming();
    facade.OnUpdate();
  }
  // Each callback must run once: after 50 iterations the count has to be 50,000.
  if (delivered != 1000 * static_cast<long long>(state.iterations())) state.SkipWithError("not every load was delivered");
  if (facade.LiveProcessorCount() != 0) state.SkipWithError("processors left over");
  // The facade is a singleton that outlives the benchmark, so the loader is detached before the
  // next one sets its own.
  facade.SetLoader(nullptr);
}

// The loader has no loads open, so this is the fixed cost of a tick, the floor for the frame with
// 1,000 deliveries.
void BM_TickIdle(benchmark::State& state) {
  auto& facade = ResourcesManager::instance();
  facade.SetLoader(std::make_shared<FinishedLoader>());
  for (auto _ : state) facade.OnUpdate();
  facade.SetLoader(nullptr);
}

// The two are printed in different units: 1 in the tick's column equals 1,000 in the idle one.
BENCHMARK(BM_Tick1000Finishing)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TickIdle)->Unit(benchmark::kNanosecond);

}  // namespace

// The loader opens and checks every bundle, decodes 1,000 assets and keeps the counts of an
// eleven-record chain; ten raw reads of the same files is its budget.
constexpr double RATIO_GOAL = 10;

// Names must match the registered ones, including the argument suffix. Only the cold loads have a
// goal: if the raw read takes 2 ms, a ratio of 10 allows 20 ms. Ratios with 0 are printed without
// one.
int main(int argc, char** argv) {
  return benchratio::Main(argc, argv,
                          {benchratio::Ratio{"bundle name / memcpy of the same length (ns per name)", "BM_BundleName",
                                             "BM_MemcpySameLength", 0, true},
                           benchratio::Ratio{"1,000 async loads over 200 bundles / raw read of the 200 files",
                                             "BM_AsyncLoads1000", "BM_RawRead200", RATIO_GOAL, true},
                           benchratio::Ratio{"1,000 loads of objects already read / raw read of the 200 files", "BM_AsyncLoadsWarm/1000",
                                             "BM_RawRead200", 0, true},
                           benchratio::Ratio{"20,000-line resource table parse / raw read + memchr line split",
                                             "BM_ParseTable20000", "BM_RawSplit20000", 0, true},
                           // The frame budget is 0.5 ms: read BM_Tick1000Finishing's time (us) against 500.
                           benchratio::Ratio{"frame with 1,000 objects finishing / idle frame", "BM_Tick1000Finishing",
                                             "BM_TickIdle", 0, true}});
}
