// A 100 MB bundle downloaded from the loopback test server through the download queue
// (DownloadManager -> NewDownloader: 1 MiB fragments written to a temporary file, renamed into
// place, the queue and the web driver ticked as the frame loop ticks them) against the curl
// command line writing the same file (`curl -s -f -o file url`) in the same run. Prints the
// time ratio queue / curl against its goal (at most 1.5).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "bench/BenchCurl.h"
#include "bench/BenchRatio.h"
#include "core/Global.h"
#include "engine/web/WebDriver.h"
#include "engine/web/testing/TestHttpServer.h"
#include "resources/update/DownloadManager.h"

extern char** environ;

namespace {
constexpr size_t kSize = 100u * 1000 * 1000;

engine::testing::TestHttpServer& Server() { return benchcurl::BigBodyServer(kSize); }

std::string Target(const char* name) {
  static const std::filesystem::path dir = [] {
    auto d = std::filesystem::temp_directory_path() / ("download_bench_" + std::to_string(::getpid()));
    std::filesystem::create_directories(d);
    return d;
  }();
  return (dir / name).string();
}

void BM_DownloadManager(benchmark::State& state) {
  std::string url = Server().Url("/big.ab");
  std::string save = Target("queue.ab");
  DownloadManager& dm = DownloadManager::Instance();
  for (auto _ : state) {
    auto task = dm.Download(url, save);
    while (task->state != DownloadState::Succeed && task->state != DownloadState::Fail) {
      dm.OnUpdate();
      engine::WebDriver::Instance().Wait(1);
      engine::WebDriver::Instance().Tick();
    }
    if (task->state != DownloadState::Succeed || std::filesystem::file_size(save) != kSize) {
      state.SkipWithError("download failed");
      break;
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kSize));
}

void BM_CurlCommandLine(benchmark::State& state) {
  std::string url = Server().Url("/big.ab");
  std::string save = Target("curl.ab");
  benchcurl::RunCurlIterations(state, url, save, static_cast<int64_t>(kSize));
}

}  // namespace

BENCHMARK(BM_DownloadManager)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_CurlCommandLine)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

int main(int argc, char** argv) {
  Global::isLog = false;  // the per-fragment progress lines are not part of the measurement
  int rc = benchratio::Main(argc, argv,
                            {{"download queue / curl command line (100 MB loopback download to a file)",
                              "BM_DownloadManager/min_time:2.000/real_time",
                              "BM_CurlCommandLine/min_time:2.000/real_time", 1.5, true}});
  DownloadManager::ResetForTests();
  engine::WebDriver::ResetForTests();
  std::error_code ec;
  std::filesystem::remove_all(std::filesystem::path(Target("x")).parent_path(), ec);
  return rc;
}
