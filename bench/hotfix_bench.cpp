// The hot-fix host's entry operation (argument boxing, the resolved-entry check, the call
// guard) against invoking the same resolved method directly.
#include <benchmark/benchmark.h>

#include <fstream>
#include <iterator>

#include "bench/BenchRatio.h"
#include "core/Global.h"
#include "scripting/hotfix/HotFixManager.h"

namespace {

// Loads the demo assembly once, on first use, and shares the loaded manager between two benchmarks
// that call the same method with the same argument, one through the manager and one directly. The
// main function compares them and then resets the manager.
HotFixManager& Loaded() {
  static bool once = [] {
    Global::loadMode = LoadAssetMode::LocalAssetBundle;
    // Set before Init, which needs it to load. The requested name is ignored: any request gets the
    // demo assembly's bytes.
    HotFixManager::SetBundleSource([](const std::string&) {
      std::ifstream in(HOTFIX_DEMO_DLL, std::ios::binary);
      return std::optional(std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
    });
    HotFixManager::Instance().Init();
    return true;
  }();
  (void)once;
  return HotFixManager::Instance();
}

void BM_HotFixEntry(benchmark::State& state) {
  auto& m = Loaded();
  if (!m.methodRefreshRallyBtn) state.SkipWithError("the demo assembly did not load");
  for (auto _ : state) m.RefreshRallyBtn(false);
}

void BM_DirectInvoke(benchmark::State& state) {
  auto& m = Loaded();
  if (!m.methodRefreshRallyBtn) state.SkipWithError("the demo assembly did not load");
  const engine::il::Method method = *m.methodRefreshRallyBtn;
  // The arguments are built anew on each pass, so this side also pays for wrapping the bool.
  for (auto _ : state) benchmark::DoNotOptimize(method.Invoke(Args{Value(false)}));
}

BENCHMARK(BM_HotFixEntry);
BENCHMARK(BM_DirectInvoke);

}  // namespace

int main(int argc, char** argv) {
  int rc = benchratio::Main(argc, argv,
                            {benchratio::Ratio{"hot-fix entry operation / direct invoke of the entry", "BM_HotFixEntry",
                                               "BM_DirectInvoke", 1.25}});
  HotFixManager::ResetForTests();  // unloads the domain before the runtime's exit
  return rc;
}
