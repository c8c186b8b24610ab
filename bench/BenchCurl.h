#pragma once
// The reference transfer of the download benchmarks: curl's command line fetching `url` into
// `outPath`, once per benchmark iteration (CURL_BIN is set by bench/CMakeLists.txt).
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <string>

namespace benchcurl {

inline void RunCurlIterations(benchmark::State& state, const std::string& url, const std::string& outPath,
                              int64_t bytesPerIteration) {
  for (auto _ : state) {
    const char* argv[] = {CURL_BIN, "-s", "-f", "-o", outPath.c_str(), url.c_str(), nullptr};
    pid_t pid = 0;
    if (posix_spawn(&pid, CURL_BIN, nullptr, nullptr, const_cast<char**>(argv), environ) != 0) {
      state.SkipWithError("cannot start curl");
      break;
    }
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) state.SkipWithError("curl failed");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * bytesPerIteration);
}

}  // namespace benchcurl
