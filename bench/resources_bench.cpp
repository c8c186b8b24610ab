// Bundle naming: ns per name of ResourcesRelativeFileToAssetBundleName against a memcpy of the
// same length into a ready buffer. The program also counts heap allocations per name (one is
// the budget: the returned text) and fails when a call makes more.
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "bench/BenchRatio.h"
#include "resources/AssetBundleLoadUtility.h"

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

}  // namespace

int main(int argc, char** argv) {
  return benchratio::Main(argc, argv,
                          {benchratio::Ratio{"bundle name / memcpy of the same length (ns per name)", "BM_BundleName",
                                             "BM_MemcpySameLength", 0, true}});
}
