// Downloading a large file from the loopback test server: the web driver (streamed into a
// file, ticked as the frame loop would tick it) against curl's own command-line transfer of
// the same file in the same run. Prints the time ratio driver / curl against its goal (at most
// 1.5: near curl).
#include <benchmark/benchmark.h>

#include <string>

#include "bench/BenchCurl.h"
#include "bench/BenchRatio.h"
#include "engine/web/WebDriver.h"
#include "engine/web/testing/TestHttpServer.h"

extern char** environ;

namespace {
constexpr size_t kSize = 64u * 1024 * 1024;

engine::testing::TestHttpServer& Server() { return benchcurl::BigBodyServer(kSize); }

void BM_WebDriverDownload(benchmark::State& state) {
  std::string url = Server().Url("/big.ab");
  for (auto _ : state) {
    engine::HttpRequest rq;
    rq.url = url;
    rq.downloadPath = "/dev/null";
    bool done = false;
    bool ok = false;
    engine::HttpCallbacks cb;
    cb.onDone = [&](engine::HttpResponse& r) {
      done = true;
      ok = r.ok() && r.bytesReceived == static_cast<int64_t>(kSize);
    };
    engine::WebDriver::Instance().Start(rq, cb);
    while (!done) {
      engine::WebDriver::Instance().Wait(10);
      engine::WebDriver::Instance().Tick();
    }
    if (!ok) state.SkipWithError("download failed");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kSize));
}

void BM_CurlCommandLine(benchmark::State& state) {
  std::string url = Server().Url("/big.ab");
  benchcurl::RunCurlIterations(state, url, "/dev/null", static_cast<int64_t>(kSize));
}

}  // namespace

BENCHMARK(BM_WebDriverDownload)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
BENCHMARK(BM_CurlCommandLine)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);

int main(int argc, char** argv) {
  int rc = benchratio::Main(argc, argv,
                            {{"web driver / curl command line (64 MiB loopback download)",
                              "BM_WebDriverDownload/min_time:1.000/real_time",
                              "BM_CurlCommandLine/min_time:1.000/real_time", 1.5, true}});
  engine::WebDriver::ResetForTests();
  return rc;
}
