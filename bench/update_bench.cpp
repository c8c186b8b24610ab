// Resource-table comparison: CheckVersionManager.LoadResourceCallBack over a full table of N
// changed entries (every entry contained-joined under the persistent folder and looked up there,
// sorted into download-now, background or download-at-use) against the registry's plain parse
// of the same text into a map, and against that parse plus, per entry, the one contained join
// and file lookup every entry needs (the path guard resolves the root and the joined name
// through the file system, which dominates). The goal is on the second ratio: the sorting itself
// costs little beside the lookups it must make.
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "bench/BenchRatio.h"
#include "core/Global.h"
#include "core/Singleton.h"
#include "engine/runtime/Application.h"
#include "engine/runtime/Clock.h"
#include "engine/runtime/Engine.h"
#include "engine/runtime/Log.h"
#include "resources/CPathManager.h"
#include "resources/update/CheckVersionManager.h"
#include "resources/FileUtils.h"
#include "resources/ResourceManager.h"

namespace {

namespace fs = std::filesystem;

struct Folders {
  fs::path root;
  std::shared_ptr<engine::ManualClock> clock = std::make_shared<engine::ManualClock>();
  Folders() {
    root = fs::temp_directory_path() / ("update_bench_" + std::to_string(::getpid()));
    fs::remove_all(root);
    engine::ApplicationConfig cfg;
    cfg.packageFolder = (root / "package").string();
    cfg.persistentFolder = (root / "persistent").string();
    fs::create_directories(cfg.persistentFolder);
    engine::Engine::ResetForTests(clock);
    engine::Application::Configure(cfg);
    Singleton<CPathManager>::Instance().InitPath("");
    Global::isFirstRun = false;
    // The load queue is not measured: the OTA list and background entries are only counted.
    CheckVersionManager::SetLoadQueue({[](const CheckVersionManager::ResourceList&, CheckVersionManager::LoadCallBack,
                                          const std::string&) {},
                                       [](const std::shared_ptr<ResourceConfig>&) {}});
  }
  ~Folders() {
    std::error_code ec;
    fs::remove_all(root, ec);
  }
};

Folders& Env() {
  static Folders f;
  return f;
}

// N entries over the kinds the sorting distinguishes: views now, buildings background or at
// use, language tables, never-now codes.
std::string Table(int n) {
  const char* paths[] = {"GameRes/UI/View/", "GameRes/Map/", "GameRes/Config/", "GameRes/UI/Atlas/"};
  std::string text;
  for (int i = 0; i < n; ++i) {
    text += "res" + std::to_string(i) + " " + paths[i % 4] + " .ab " + (i % 4 == 2 ? "6" : "1") + " " +
            std::to_string(1000 + i) + " 0123456789abcdef0123456789abcdef 0 " + (i % 7 == 0 ? "-9999" : "0") + "\n";
  }
  return text;
}

void BM_TableComparison(benchmark::State& state) {
  Env();
  const std::string text = Table(static_cast<int>(state.range(0)));
  Global::isLog = false;
  for (auto _ : state) {
    state.PauseTiming();
    CheckVersionManager::ResetForTests();
    ResourceManager::ResetForTests();
    // Half the ids are registered already (background candidates).
    for (int i = 0; i < state.range(0); i += 2)
      ResourceManager::Instance().Add("res" + std::to_string(i), "GameRes/Map/", ".ab")->hash = "old";
    CheckVersionManager::Instance().resourceFullName = "";
    state.ResumeTiming();
    CheckVersionManager::Instance().LoadResourceCallBack(text);
    benchmark::DoNotOptimize(CheckVersionManager::Instance().totalSize);
  }
  Global::isLog = true;
}

void BM_TableParse(benchmark::State& state) {
  const std::string text = Table(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    ResourceManager::ResourceMap map;
    ResourceManager::ParserResource(text, map);
    benchmark::DoNotOptimize(map.size());
  }
}

void BM_TableParseAndLookup(benchmark::State& state) {
  Env();
  const std::string text = Table(static_cast<int>(state.range(0)));
  const std::string root = Singleton<CPathManager>::Instance().persistentDataPath;
  for (auto _ : state) {
    ResourceManager::ResourceMap map;
    ResourceManager::ParserResource(text, map);
    size_t present = 0;
    for (const auto& [id, rc] : map) {
      auto path = FileUtils::ContainedPath(root, FileUtils::ResourceFileName(rc->path, rc->id, rc->hash, rc->extension));
      std::error_code ec;
      if (path && fs::is_regular_file(*path, ec)) ++present;
    }
    benchmark::DoNotOptimize(present);
  }
}

BENCHMARK(BM_TableComparison)->Arg(4000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TableParse)->Arg(4000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TableParseAndLookup)->Arg(4000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  return benchratio::Main(argc, argv,
                          {{"table comparison / plain table parse, N=4000", "BM_TableComparison/4000",
                            "BM_TableParse/4000", 0},
                           {"table comparison / parse with one contained lookup per entry, N=4000",
                            "BM_TableComparison/4000", "BM_TableParseAndLookup/4000", 1.5}});
}
