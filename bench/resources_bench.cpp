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

namespace {
std::atomic<long long> g_allocs{0};
}  // namespace

// The counting operator new below hands out malloc memory that its operator delete frees;
// GCC cannot see that they belong together once both are inlined.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

void* operator new(std::size_t n) {
  g_allocs.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

using AssetBundleSystem::AssetBundleLoadUtility;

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
  long long before = g_allocs.load();
  long long calls = 0;
  for (auto _ : state) {
    for (const auto& n : names) {
      std::string s = AssetBundleLoadUtility::ResourcesRelativeFileToAssetBundleName(n);
      benchmark::DoNotOptimize(s.data());
    }
    calls += static_cast<long long>(names.size());
  }
  double perName = static_cast<double>(g_allocs.load() - before) / static_cast<double>(calls ? calls : 1);
  state.counters["allocs_per_name"] = perName;
  if (perName > 1.0) state.SkipWithError("more than one allocation per name");
  state.SetItemsProcessed(calls);
}

void BM_MemcpySameLength(benchmark::State& state) {
  const auto names = Names();
  std::vector<size_t> lengths;
  for (const auto& n : names) lengths.push_back(AssetBundleLoadUtility::ResourcesRelativeFileToAssetBundleName(n).size());
  std::vector<char> buf(4096);
  long long calls = 0;
  for (auto _ : state) {
    for (size_t i = 0; i < names.size(); ++i) {
      // The source is the input name, padded: the reference moves as many bytes as a name has.
      std::memcpy(buf.data(), names[i].data(), std::min(lengths[i], names[i].size()));
      if (lengths[i] > names[i].size()) std::memcpy(buf.data() + names[i].size(), names[i].data(), lengths[i] - names[i].size());
      benchmark::DoNotOptimize(buf.data());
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
constexpr int kRequests = 1000;

std::string BundleName(int i) { return "assets/bench/b" + std::to_string(i) + ".ab"; }
std::string AssetName(int b, int a) {
  return "assets/bench/b" + std::to_string(b) + "/asset" + std::to_string(a) + ".txt";
}

// The package: 200 bundles of five text assets; bundles 0-9 form a chain (each depends on the
// next) and every other bundle depends on bundle 0.
struct BenchPackage {
  fs::path root;
  fs::path inner;
  std::vector<std::string> files;
  std::shared_ptr<engine::ManualClock> clock = std::make_shared<engine::ManualClock>();

  BenchPackage() {
    root = fs::temp_directory_path() / ("resources_bench_" + std::to_string(::getpid()));
    fs::remove_all(root);
    engine::ApplicationConfig cfg;
    cfg.packageFolder = (root / "package").string();
    cfg.persistentFolder = (root / "persistent").string();
    fs::create_directories(cfg.persistentFolder);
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
      fs::create_directories(p.parent_path());
      const auto bytes = engine::bundle::WriteBundle(std::move(entries));
      std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                               static_cast<std::streamsize>(bytes.size()));
      files.push_back(p.string());
      nlohmann::ordered_json deps = nlohmann::ordered_json::array();
      if (b < kChain - 1) deps.push_back(BundleName(b + 1));
      if (b >= kChain) deps.push_back(BundleName(0));
      const std::string name = BundleName(b);
      bundles.push_back({{"name", name},
                         {"hash", engine::Hash128::Md5(std::vector<uint8_t>(name.begin(), name.end())).ToString()},
                         {"dependencies", deps}});
    }
    const std::string manifest = nlohmann::ordered_json{{"bundles", bundles}}.dump();
    const auto mbytes = engine::bundle::WriteBundle({{"AssetBundleManifest", engine::bundle::AssetKind::Manifest,
                                                      engine::bundle::TextEncoding::Utf8, "",
                                                      std::vector<uint8_t>(manifest.begin(), manifest.end())}});
    std::ofstream(inner / "assetbundles", std::ios::binary)
        .write(reinterpret_cast<const char*>(mbytes.data()), static_cast<std::streamsize>(mbytes.size()));
  }
  ~BenchPackage() {
    std::error_code ec;
    fs::remove_all(root, ec);
  }
  void Frame() {
    clock->Advance(1.0 / 60.0);
    engine::Engine::Instance().Step();
  }
};

BenchPackage& Package() {
  static BenchPackage p;
  return p;
}

// The bundle and asset name of request i, made once.
struct RequestNames {
  std::vector<std::string> bundle, asset;
  RequestNames() {
    for (int i = 0; i < kRequests; ++i) {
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
  results.clear();
  for (size_t i = 0; i < count; ++i)
    results.push_back(loader.LoadAssetAsync(names.bundle[i], names.asset[i], kTextAsset,
                                            static_cast<LoadPriority>(i % 3)));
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
  for (size_t i = 0; i < results.size(); ++i) objects.push_back(results[i]->GetAsset(names.asset[i]));
  for (auto& r : results) loader.recycleLoadRet(r);
  for (auto& o : objects) loader.UnloadAsset(o, false);
  loader.OnUpdate();
  objects.clear();
  results.clear();
}

AssetBundleLoader& BenchLoader() {
  BenchPackage& pkg = Package();
  static AssetBundleLoader loader;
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
  results.reserve(kRequests);
  objects.reserve(kRequests);
  (void)Names1000();
  long long frames = 0, runs = 0;
  const long long before = g_allocs.load();
  for (auto _ : state) {
    frames += RunRequests(loader, results);
    GiveBack(loader, results, objects);
    ++runs;
  }
  if (loader.RelativeFileToInfo().size() != 1) state.SkipWithError("bundles left open after the give-back");
  const double perRun = static_cast<double>(frames) / static_cast<double>(runs ? runs : 1);
  state.counters["frames"] = perRun;
  // Frames per CPU second, inverted: CPU seconds per frame.
  state.counters["cpu_s_per_frame"] =
      benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["allocs_per_request"] =
      static_cast<double>(g_allocs.load() - before) / static_cast<double>(runs * kRequests);
}

// The loader's own path: every bundle open and every object read, so each request is served
// from the record and given back. With more results out at once than the pools keep (100),
// the rest are made anew; at 100 the pools serve every request.
void BM_AsyncLoadsWarm(benchmark::State& state) {
  const size_t count = static_cast<size_t>(state.range(0));
  AssetBundleLoader& loader = BenchLoader();
  std::vector<std::shared_ptr<engine::AssetObject>> held;
  for (int b = 0; b < kBundles; ++b)
    for (int a = 0; a < kAssetsPerBundle; ++a) held.push_back(loader.LoadAsset(BundleName(b), AssetName(b, a), "TextAsset"));
  std::vector<AssetBundleLoader::Result> results;
  std::vector<std::shared_ptr<engine::AssetObject>> objects;
  results.reserve(kRequests);
  objects.reserve(kRequests);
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
  for (auto& o : held) loader.UnloadAsset(o, false);
}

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
BENCHMARK(BM_AsyncLoadsWarm)->Arg(kRequests)->Arg(100)->Unit(benchmark::kMillisecond);

}  // namespace

// The loader opens and checks every bundle, decodes 1,000 assets and keeps the counts of an
// eleven-record chain; ten raw reads of the same files is its budget.
constexpr double RATIO_GOAL = 10;

int main(int argc, char** argv) {
  return benchratio::Main(argc, argv,
                          {benchratio::Ratio{"bundle name / memcpy of the same length (ns per name)", "BM_BundleName",
                                             "BM_MemcpySameLength", 0, true},
                           benchratio::Ratio{"1,000 async loads over 200 bundles / raw read of the 200 files",
                                             "BM_AsyncLoads1000", "BM_RawRead200", RATIO_GOAL, true},
                           benchratio::Ratio{"1,000 loads of objects already read / raw read of the 200 files", "BM_AsyncLoadsWarm/1000",
                                             "BM_RawRead200", 0, true}});
}
